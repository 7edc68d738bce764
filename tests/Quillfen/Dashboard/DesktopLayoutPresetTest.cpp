/*
 * Pins down the rules of desktop layout presets and of the corner, side, display mode and module
 * setting helpers around them. The layout tests build a preset, either through normalizing() or
 * field by field, then run it through move() or a JSON round trip and compare the complete result.
 * Many expected positions are indices into the order that allDesktopModules() gives, so adding or
 * reordering modules means recalculating them. The remaining tests walk tables of enum values
 * against literal strings and flags. No state is shared between tests, so they can run in any
 * order.
 */
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopDisplayMode.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using M = DesktopModule;
using S = DesktopSide;
using C = DesktopCorner;
using X = DesktopDisplayContext;

// Copies the module list into a vector so that it compares directly with moduleOrder. The
// iterators are not modules themselves, so the braces pick the range constructor rather than
// making a two-element list.
std::vector<DesktopModule> canonical()
{
    const auto& all = allDesktopModules();
    return {all.begin(), all.end()};
}

// Each of the three parts is treated differently. Visibility is kept as given, a side that was not
// given becomes right, and the order keeps the first occurrence of each module before the absent
// ones are appended in canonical order. Here moon, clock, moon becomes moon, clock, temperature
// and so on.
TEST(DesktopLayoutPresetTest, NormalizingCompletesSidesAndRepairsOrder)
{
    const auto preset
        = DesktopLayoutPreset::normalizing({M::clock}, {{M::weather, S::left}}, {M::moon, M::clock, M::moon});
    EXPECT_EQ(preset.visibleModules, std::set<DesktopModule>{M::clock});
    ASSERT_EQ(preset.moduleSides.size(), desktopModuleCount);
    for (const DesktopModule module : allDesktopModules()) {
        EXPECT_EQ(preset.moduleSides.at(module), module == M::weather ? S::left : S::right);
    }
    // An assertion rather than an expectation, because the lines below index the vector and must
    // not run on a shorter one.
    ASSERT_EQ(preset.moduleOrder.size(), desktopModuleCount);
    EXPECT_EQ(preset.moduleOrder[0], M::moon);
    EXPECT_EQ(preset.moduleOrder[1], M::clock);
    EXPECT_EQ(preset.moduleOrder[2], M::temperature);

    EXPECT_EQ(DesktopLayoutPreset::normalizing({}, {}, {}).moduleOrder, canonical());
    // Normalizing is idempotent: a preset that is already complete comes back unchanged.
    EXPECT_EQ(preset.normalized(), preset);
}

TEST(DesktopLayoutPresetTest, MoveInsertsBeforeTargetOrAfterLastOfSide)
{
    // Orders are written in full so that the placement relative to every module is checked.
    const auto allLeftExcept = [](std::map<DesktopModule, DesktopSide> overrides) {
        // Every module needs an explicit entry here, since one without an entry counts as right.
        // Leaving the others out would change which module is the last of the right side, and with
        // it the expected indices.
        std::map<DesktopModule, DesktopSide> sides;
        for (const DesktopModule module : allDesktopModules()) {
            sides[module] = S::left;
        }
        // Applied after the fill so that the named modules win over the left default.
        for (const auto& [module, side] : overrides) {
            sides[module] = side;
        }
        return sides;
    };
    struct Case {
        const char* name;
        std::map<DesktopModule, DesktopSide> sides;
        DesktopModule module;
        std::optional<DesktopModule> target;
        DesktopSide side;
        // The module's index in the resulting order; the others keep their relative order.
        std::size_t index;
    };
    // There are 24 modules, with clock at 0 and documents at 23. Taking the moved module out first
    // shifts everything behind it down by one: without clock, documents is at 22, so inserting
    // clock in front of it puts clock at 22 and documents back at 23.
    const auto order = canonical();
    // In the last case calendar, the only module on the right, drops from 18 to 17 once clock is
    // out, so clock lands at 18.
    const std::vector<Case> cases{
        // weather goes directly in front of clock, whatever column clock is in.
        {"before target in other column", allLeftExcept({{M::weather, S::right}}), M::weather, M::clock, S::right, 0},
        {"before target later in order", allLeftExcept({}), M::clock, M::documents, S::left, 22},
        // No target: directly after the last module of the side (notepad, at 18 once clock is out).
        {"after last of side", allLeftExcept({{M::temperature, S::right}, {M::notepad, S::right}}), M::clock,
            std::nullopt, S::right, 19},
        // Nobody on the left: the very end.
        {"no module on side", {}, M::weather, std::nullopt, S::left, 23},
        // Before itself: removed first, so the target is missing; goes after the last of its new side.
        {"before itself", allLeftExcept({{M::calendar, S::right}}), M::clock, M::clock, S::right, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so that no move affects the next, and filled in directly
        // without normalizing, which lets a case start with no side entries at all.
        DesktopLayoutPreset preset{{M::clock}, c.sides, order};
        preset.move(c.module, c.target, c.side);
        ASSERT_EQ(preset.moduleOrder.size(), desktopModuleCount);
        EXPECT_EQ(preset.moduleOrder[c.index], c.module);
        EXPECT_EQ(preset.side(c.module), c.side);
        EXPECT_EQ(preset.visibleModules, std::set<DesktopModule>{M::clock});
        // Together with the size check this shows that the module occurs exactly once: erase drops
        // every copy of it, and the 23 that remain must match the canonical order without it.
        auto others = preset.moduleOrder;
        std::erase(others, c.module);
        auto expectedOthers = order;
        std::erase(expectedOthers, c.module);
        EXPECT_EQ(others, expectedOthers);
    }
}

TEST(DesktopLayoutPresetTest, MoveCountsAMissingSideAsRight)
{
    // The last module of the order has no side entry: a right move with no target lands after it.
    DesktopLayoutPreset preset;
    preset.moduleOrder = canonical();
    for (const DesktopModule module : allDesktopModules()) {
        if (module != M::documents) {
            preset.moduleSides[module] = S::left;
        }
    }
    // Removing clock moves documents from 23 to 22, and clock then goes in behind it at 23.
    preset.move(M::clock, std::nullopt, S::right);
    EXPECT_EQ(preset.moduleOrder.back(), M::clock);
    EXPECT_EQ(preset.moduleOrder[22], M::documents);

    // A preset with a broken order is repaired before the move.
    DesktopLayoutPreset broken;
    broken.moduleOrder = {M::moon, M::moon};
    // The repeated moon collapses to one entry at 0 and the absent modules follow. Tides is then
    // taken out and inserted at moon's index, which pushes moon to 1.
    broken.move(M::tides, M::moon, S::left);
    ASSERT_EQ(broken.moduleOrder.size(), desktopModuleCount);
    EXPECT_EQ(broken.moduleOrder[0], M::tides);
    EXPECT_EQ(broken.moduleOrder[1], M::moon);
}

TEST(DesktopLayoutPresetTest, JsonRoundTripsWithSidesAsFlatPairs)
{
    auto preset = DesktopLayoutPreset::normalizing({M::clock, M::notepad}, {{M::clock, S::left}}, {M::notepad});
    const nlohmann::json json = preset.toJson();
    ASSERT_TRUE(json["moduleSides"].is_array());
    // Normalizing gave every module a side, though only clock's was passed in, so 24 modules yield
    // 48 elements: a module name at each even index and its side right after it.
    EXPECT_EQ(json["moduleSides"].size(), 2 * desktopModuleCount);
    EXPECT_EQ(json["moduleSides"][0], "clock");
    EXPECT_EQ(json["moduleSides"][1], "left");
    EXPECT_EQ(json["moduleOrder"][0], "notepad");
    EXPECT_EQ(json["visibleModules"].size(), 2U);

    const auto decoded = DesktopLayoutPreset::fromJson(json);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), preset);

    // Three equal presets must come back as three, so the list encoding may not merge repeats.
    const auto list = decodeDesktopLayoutPresets(encodeDesktopLayoutPresets({preset, preset, preset}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list.value(), (std::vector<DesktopLayoutPreset>{preset, preset, preset}));
}

TEST(DesktopLayoutPresetTest, DecodingIsStrictButAcceptsRepeatsAndIncompleteOrders)
{
    // The parse call throws on malformed text, so every text passed here has to be valid JSON;
    // text that is not JSON at all is covered by the list decoder below.
    const auto read = [](const char* text) { return DesktopLayoutPreset::fromJson(nlohmann::json::parse(text)); };

    struct Failing {
        const char* name;
        const char* json;
    };
    const std::vector<Failing> failing{
        {"missing visibleModules", R"({"moduleSides": [], "moduleOrder": []})"},
        {"missing moduleSides", R"({"visibleModules": [], "moduleOrder": []})"},
        {"missing moduleOrder", R"({"visibleModules": [], "moduleSides": []})"},
        {"sides as an object", R"({"visibleModules": [], "moduleSides": {"clock": "left"}, "moduleOrder": []})"},
        {"odd sides", R"({"visibleModules": [], "moduleSides": ["clock"], "moduleOrder": []})"},
        {"unknown side", R"({"visibleModules": [], "moduleSides": ["clock", "middle"], "moduleOrder": []})"},
        {"unknown module", R"({"visibleModules": ["Clock"], "moduleSides": [], "moduleOrder": []})"},
        {"unknown in order", R"({"visibleModules": [], "moduleSides": [], "moduleOrder": ["bogus"]})"},
        {"not an object", R"(["clock"])"},
    };
    for (const Failing& c : failing) {
        SCOPED_TRACE(c.name);
        const auto result = read(c.json);
        // The error may be read only once the result is known to have failed, hence the assertion,
        // which also ends the test at the first text wrongly accepted.
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
    }

    const auto accepted = read(R"({"visibleModules": ["moon", "moon"],
        "moduleSides": ["moon", "left", "moon", "right"], "moduleOrder": ["moon", "moon"]})");
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted.value().visibleModules, std::set<DesktopModule>{M::moon});
    EXPECT_EQ(accepted.value().moduleSides.at(M::moon), S::right); // the last pair wins
    // Decoding does not repair anything: the repeated moon stays in the order until normalized()
    // is called, which then also adds the other 23 modules.
    EXPECT_EQ(accepted.value().moduleOrder, (std::vector<DesktopModule>{M::moon, M::moon}));
    EXPECT_EQ(accepted.value().normalized().moduleOrder.size(), desktopModuleCount);

    EXPECT_FALSE(decodeDesktopLayoutPresets("not json"));
    EXPECT_FALSE(decodeDesktopLayoutPresets("{}"));
    // One incomplete element makes the whole list fail instead of being skipped.
    EXPECT_FALSE(decodeDesktopLayoutPresets(R"([{"visibleModules": []}])"));
}

// Moving a corner changes only its horizontal half: bottomRight moved left is bottomLeft, never
// topLeft, and moving to the side it is already on leaves it alone. Raw values are matched
// case-sensitively.
TEST(DesktopLayoutPresetTest, CornersSidesAndRawValues)
{
    struct Case {
        DesktopCorner corner;
        const char* raw;
        bool top;
        bool right;
        DesktopSide side;
        DesktopCorner movedLeft;
        DesktopCorner movedRight;
    };
    const std::vector<Case> cases{
        {C::topLeft, "topLeft", true, false, S::left, C::topLeft, C::topRight},
        {C::topRight, "topRight", true, true, S::right, C::topLeft, C::topRight},
        {C::bottomLeft, "bottomLeft", false, false, S::left, C::bottomLeft, C::bottomRight},
        {C::bottomRight, "bottomRight", false, true, S::right, C::bottomLeft, C::bottomRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.corner), c.raw);
        EXPECT_EQ(desktopCornerFromRawValue(c.raw), c.corner);
        EXPECT_EQ(isTop(c.corner), c.top);
        EXPECT_EQ(isRight(c.corner), c.right);
        EXPECT_EQ(side(c.corner), c.side);
        EXPECT_EQ(moved(c.corner, S::left), c.movedLeft);
        EXPECT_EQ(moved(c.corner, S::right), c.movedRight);
    }
    EXPECT_FALSE(desktopCornerFromRawValue("TopRight"));
    EXPECT_FALSE(desktopSideFromRawValue("Left"));
    EXPECT_EQ(desktopSideFromRawValue("left"), S::left);
    EXPECT_FALSE(desktopSideFromJson(nlohmann::json("up")));
}

TEST(DesktopLayoutPresetTest, DisplayModesTitlesAndWhichDisplaysCarryADashboard)
{
    using D = DesktopDisplayMode;
    EXPECT_EQ(title(D::separate), QStringLiteral("Different layout on external displays"));
    EXPECT_EQ(title(D::builtInOnly), QStringLiteral("Built-in display only"));
    EXPECT_EQ(title(X::external), QStringLiteral("External display"));
    for (const D mode : allDesktopDisplayModes) {
        EXPECT_EQ(desktopDisplayModeFromRawValue(rawValue(mode)), mode);
        const auto decoded = desktopDisplayModeFromJson(toJson(mode));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), mode);
    }
    EXPECT_FALSE(desktopDisplayModeFromRawValue("Mirror"));
    EXPECT_FALSE(desktopDisplayContextFromJson(nlohmann::json("internal")));

    // The primary display loses its dashboard in one combination only, externalOnly with an
    // external display connected. Without one it carries the dashboard in every mode, so there is
    // always a place for it. Only separate gives the external display its own preset.
    struct Case {
        DesktopDisplayMode mode;
        bool primaryWithoutExternal;
        bool primaryWithExternal;
        bool external;
        bool externalUsesPreset;
    };
    const std::vector<Case> cases{
        {D::builtInOnly, true, true, false, false},
        {D::mirror, true, true, true, false},
        {D::externalOnly, true, false, true, false},
        {D::separate, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)));
        EXPECT_EQ(carriesDashboard(c.mode, X::primary, false), c.primaryWithoutExternal);
        EXPECT_EQ(carriesDashboard(c.mode, X::primary, true), c.primaryWithExternal);
        EXPECT_EQ(carriesDashboard(c.mode, X::external, true), c.external);
        EXPECT_EQ(usesExternalPreset(c.mode, X::external), c.externalUsesPreset);
        EXPECT_FALSE(usesExternalPreset(c.mode, X::primary));
    }
}

TEST(DesktopLayoutPresetTest, ModuleSettingKeysAndDefaultSides)
{
    // The acronyms are why these names are spelled out: upper-casing just the first letter of
    // djDeck would give showsDjDeckModule.
    EXPECT_EQ(showsModuleKey(M::djDeck), "showsDJDeckModule");
    EXPECT_EQ(showsModuleKey(M::aiChat), "showsAIChatModule");
    EXPECT_EQ(showsModuleKey(M::xFeed), "showsXFeedModule");
    EXPECT_EQ(sideKey(M::vocabularyStudy), "vocabularyStudySide");
    EXPECT_EQ(largePresentationFlagName(M::audioVisualizer), "audioVisualizerIsDetached");
    EXPECT_EQ(largePresentationFlagName(M::videoEditor), "videoEditorIsExpanded");
    // A module with no large presentation has no flag name, so callers must handle an empty
    // result.
    EXPECT_FALSE(largePresentationFlagName(M::calculator));

    // With the top-right corner: corner-side modules right, the others left, the notepad per flag.
    const std::set<DesktopModule> cornerSide{M::clock, M::temperature, M::systemMetrics, M::audioVisualizer, M::weather,
        M::moon, M::tides, M::calendar, M::aiChat};
    for (const DesktopModule module : allDesktopModules()) {
        if (module == M::notepad) {
            continue;
        }
        SCOPED_TRACE(std::string(rawValue(module)));
        const DesktopSide expected = cornerSide.count(module) ? S::right : S::left;
        EXPECT_EQ(defaultDesktopSide(module, DesktopCorner::topRight, true), expected);
        // A corner on the left mirrors the defaults: clock goes right for topRight and left for
        // bottomLeft. The top or bottom half is varied along with it and makes no difference to
        // the expected side.
        EXPECT_EQ(defaultDesktopSide(module, DesktopCorner::bottomLeft, true), oppositeSide(expected));
    }
    EXPECT_EQ(defaultDesktopSide(M::notepad, DesktopCorner::topRight, true), S::left);
    EXPECT_EQ(defaultDesktopSide(M::notepad, DesktopCorner::topRight, false), S::right);
}

} // namespace
} // namespace quillfen
