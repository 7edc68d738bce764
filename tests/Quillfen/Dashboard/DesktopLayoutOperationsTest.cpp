/*
 * Drives DesktopLayoutOperations through a fake host and checks the resulting layout, what gets
 * stored and the order of the steps. The fake's setters for visibility, side and order change its
 * state, log the write and call syncLayout on the same operations object, so control loops back
 * into the code under test. That sync copies the live layout into the active preset slot, stores
 * the presets and refreshes, unless the applying flag is up. The fixture first fills the three
 * presets from the live layout and then clears the log, so a test starts with an empty record.
 */
#include "Quillfen/Dashboard/DesktopLayoutOperations.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace quillfen {
namespace {

using M = DesktopModule;
using S = DesktopSide;
using X = DesktopDisplayContext;

std::string str(std::string_view view)
{
    return std::string(view);
}

// The model's side of the layout, as the application model keeps it: each assignment writes its key and
// runs its change reaction, and every step is logged so that tests can check what happened in which order.
class FakeLayoutModel : public DesktopLayoutHost {
public:
    // Starts with every module on its default side for the top right corner, six modules shown and
    // the built-in order. Sides need an entry for each module, because moduleSide reads them with
    // at().
    FakeLayoutModel()
    {
        for (const DesktopModule module : allDesktopModules()) {
            sides[module] = defaultDesktopSide(module, DesktopCorner::topRight, true);
        }
        for (const DesktopModule module :
            {M::clock, M::temperature, M::systemMetrics, M::weather, M::calendar, M::aiChat}) {
            shows[module] = true;
        }
        const auto& all = allDesktopModules();
        order.assign(all.begin(), all.end());
    }

    DesktopLayoutOperations ops{*this};

    // A module without an entry counts as hidden.
    std::map<DesktopModule, bool> shows;
    std::map<DesktopModule, DesktopSide> sides;
    std::vector<DesktopModule> order;
    // Large presentation of the modules that have a flag name; the weather and the calculator, for
    // example, go through expanded instead.
    std::map<DesktopModule, bool> flags;
    std::optional<DesktopModule> expanded;
    std::optional<DesktopModule> full;
    DesktopDisplayMode mode = DesktopDisplayMode::builtInOnly;
    // The live layout belongs to slot active; external is the slot that external displays use in
    // the separate mode. They start apart, and a test that wants them shared has to set that up.
    int active = 0;
    int external = 1;
    QStringList names{"", "", ""};
    std::vector<DesktopLayoutPreset> presets;
    // While this is true syncLayout does nothing, which lets one operation change several values
    // and sync once at the end.
    bool applying = false;

    // What was written to the settings store, and the log of every step.
    std::map<std::string, std::string> written;
    std::vector<std::string> log;
    int refreshes = 0;

    void clearLog()
    {
        log.clear();
        written.clear();
        refreshes = 0;
    }

    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    bool showsModule(DesktopModule module) const override
    {
        const auto it = shows.find(module);
        return it != shows.end() && it->second;
    }
    // The value has to be in place before syncLayout runs, because the sync reads the live layout
    // back through this host. Outside an application the log then gets the key's write, the
    // preset's replacement, the presets' write and a refresh.
    void setShowsModule(DesktopModule module, bool visible) override
    {
        shows[module] = visible;
        write(str(showsModuleKey(module)), visible ? "true" : "false");
        ops.syncLayout();
    }
    DesktopSide moduleSide(DesktopModule module) const override { return sides.at(module); }
    void setModuleSide(DesktopModule module, DesktopSide side) override
    {
        sides[module] = side;
        write(str(sideKey(module)), str(rawValue(side)));
        ops.syncLayout();
    }
    std::vector<DesktopModule> desktopModuleOrder() const override { return order; }
    void setDesktopModuleOrder(std::vector<DesktopModule> newOrder) override
    {
        order = std::move(newOrder);
        write("desktopModuleOrder", "");
        ops.syncLayout();
    }
    bool largePresentationFlag(DesktopModule module) const override
    {
        EXPECT_TRUE(largePresentationFlagName(module).has_value());
        const auto it = flags.find(module);
        return it != flags.end() && it->second;
    }
    // Large presentation is no part of a preset, so this refreshes without a sync and no slot is
    // rewritten.
    void setLargePresentationFlag(DesktopModule module, bool value) override
    {
        EXPECT_TRUE(largePresentationFlagName(module).has_value());
        flags[module] = value;
        log.push_back("set " + str(*largePresentationFlagName(module)) + "=" + (value ? "true" : "false"));
        refreshLayout();
    }
    std::optional<DesktopModule> expandedDesktopModule() const override { return expanded; }
    void setExpandedDesktopModule(std::optional<DesktopModule> module) override
    {
        expanded = module;
        log.push_back("set expandedDesktopModule=" + (module ? str(rawValue(*module)) : "nil"));
        refreshLayout();
    }
    std::optional<DesktopModule> fullDesktopModule() const override { return full; }
    void setFullDesktopModule(std::optional<DesktopModule> module) override
    {
        full = module;
        log.push_back("set fullDesktopModule=" + (module ? str(rawValue(*module)) : "nil"));
        refreshLayout();
    }
    DesktopDisplayMode desktopDisplayMode() const override { return mode; }
    int activeDesktopPresetIndex() const override { return active; }
    // Setting an index only changes memory; storing it is a separate call, which is the one that
    // reaches written and the log.
    void setActiveDesktopPresetIndex(int index) override { active = index; }
    int externalDesktopPresetIndex() const override { return external; }
    void setExternalDesktopPresetIndex(int index) override { external = index; }
    QStringList desktopPresetNames() const override { return names; }
    void setDesktopPresetNames(QStringList newNames) override { names = std::move(newNames); }
    std::vector<DesktopLayoutPreset> desktopLayoutPresets() const override { return presets; }
    void setDesktopLayoutPresets(std::vector<DesktopLayoutPreset> newPresets) override
    {
        presets = std::move(newPresets);
        log.push_back("set presets");
    }
    // ASSERT_LT leaves the function when it fails, so an index outside the list is reported and
    // nothing is overwritten.
    void replaceDesktopLayoutPreset(std::size_t index, DesktopLayoutPreset preset) override
    {
        ASSERT_LT(index, presets.size());
        presets[index] = std::move(preset);
        log.push_back("replace preset " + std::to_string(index));
    }
    bool isApplyingDesktopPreset() const override { return applying; }
    void setApplyingDesktopPreset(bool value) override { applying = value; }
    void storeDesktopLayoutPresets(const std::string& data) override { write("desktopLayoutPresets", data); }
    void storeDesktopPresetNames(const QStringList& stored) override
    {
        write("desktopPresetNames", stored.join(QLatin1Char('|')).toStdString());
    }
    void storeActiveDesktopPresetIndex(int index) override { write("activeDesktopPresetIndex", std::to_string(index)); }
    void storeExternalDesktopPresetIndex(int index) override
    {
        write("externalDesktopPresetIndex", std::to_string(index));
    }
    void refreshLayout() override
    {
        ++refreshes;
        log.push_back("refresh");
    }
    void recordModuleUsage(DesktopModule module, DesktopModuleUsageEvent event) override
    {
        log.push_back("usage " + str(rawValue(module)) + " " + str(rawValue(event)));
    }

private:
    // written keeps just the last value of a key, while log keeps one entry for each write, so
    // repeated writes can be counted.
    void write(const std::string& key, const std::string& value)
    {
        written[key] = value;
        log.push_back("write " + key);
    }
};

class DesktopLayoutOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No stored data is passed, so all three slots become copies of the live layout and slot 0
        // matches it from the start.
        model.ops.loadDesktopLayoutPresets(std::nullopt);
        model.clearLog();
    }

    // The rule that runs through these tests: after an operation the active slot equals the live
    // layout. A failed size check returns from this helper only, before the index is used.
    void expectActiveSlotFollowsLiveLayout()
    {
        ASSERT_EQ(model.presets.size(), 3U);
        EXPECT_EQ(model.presets[static_cast<std::size_t>(model.active)], model.ops.currentDesktopLayout());
    }

    // A layout different from the live one: only the moon and tides shown, on the left, tides first.
    static DesktopLayoutPreset otherLayout()
    {
        // Only two modules are named; normalizing completes the order and sides with the others,
        // so the result can be compared with a live layout.
        auto preset = DesktopLayoutPreset::normalizing(
            {M::moon, M::tides}, {{M::moon, S::left}, {M::tides, S::left}}, {M::tides, M::moon});
        return preset;
    }

    FakeLayoutModel model;
};

TEST_F(DesktopLayoutOperationsTest, StartUpLoadsThreePresetsOrThreeCopiesOfTheLiveLayout)
{
    // A fresh fake starts with the same defaults as the fixture's, so this is also the expected
    // live layout of each model below.
    const DesktopLayoutPreset live = model.ops.currentDesktopLayout();
    const std::string threeOther = encodeDesktopLayoutPresets({otherLayout(), otherLayout(), otherLayout()});
    struct Case {
        const char* name;
        std::optional<std::string> data;
        int active;
        std::vector<DesktopLayoutPreset> expected;
    };
    // The slot named by active is overwritten with the live layout, even when three good presets
    // were stored. Anything other than three decodable presets is dropped as a whole: two stored
    // ones do not survive in part.
    const std::vector<Case> cases{
        {"absent", std::nullopt, 0, {live, live, live}},
        {"undecodable", std::string("[{]"), 0, {live, live, live}},
        {"two presets", encodeDesktopLayoutPresets({otherLayout(), otherLayout()}), 0, {live, live, live}},
        {"three presets, active 0", threeOther, 0, {live, otherLayout(), otherLayout()}},
        {"three presets, active 2", threeOther, 2, {otherLayout(), otherLayout(), live}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLayoutModel fresh;
        fresh.active = c.active;
        fresh.ops.loadDesktopLayoutPresets(c.data);
        EXPECT_EQ(fresh.presets, c.expected);
        ASSERT_TRUE(fresh.written.count("desktopLayoutPresets"));
        // Loading also writes the result back, so what is stored agrees with memory straight away.
        EXPECT_EQ(decodeDesktopLayoutPresets(fresh.written["desktopLayoutPresets"]).value(), c.expected);
        // Loading never applies a preset to the modules.
        EXPECT_EQ(fresh.ops.currentDesktopLayout(), live);
    }

    // Stored presets with broken orders are repaired on load.
    FakeLayoutModel fresh;
    DesktopLayoutPreset broken;
    broken.moduleOrder = {M::moon};
    fresh.ops.loadDesktopLayoutPresets(encodeDesktopLayoutPresets({broken, broken, broken}));
    // Slot 1 is looked at because slot 0 is active and would hold the live layout whatever was
    // stored.
    EXPECT_EQ(fresh.presets[1].moduleOrder.size(), desktopModuleCount);
    EXPECT_EQ(fresh.presets[1].moduleSides.size(), desktopModuleCount);
}

TEST_F(DesktopLayoutOperationsTest, StoredPresetFieldsAreBroughtIntoShape)
{
    EXPECT_EQ(DesktopLayoutOperations::clampedPresetIndex(7), 2);
    EXPECT_EQ(DesktopLayoutOperations::clampedPresetIndex(-1), 0);
    EXPECT_EQ(DesktopLayoutOperations::clampedPresetIndex(1), 1);
    const QString thirty(30, QLatin1Char('x'));
    // The list is made exactly three long: a single name of 30 characters is cut to 24 and
    // followed by two empty ones, and a fourth name is dropped.
    EXPECT_EQ(DesktopLayoutOperations::desktopPresetNamesFromStored({thirty}),
        (QStringList{QString(24, QLatin1Char('x')), "", ""}));
    EXPECT_EQ(
        DesktopLayoutOperations::desktopPresetNamesFromStored({"a", "b", "c", "d"}), (QStringList{"a", "b", "c"}));
}

TEST_F(DesktopLayoutOperationsTest, SelectingTheActiveOrAMissingPresetDoesNothing)
{
    model.ops.selectDesktopPreset(0);
    model.ops.selectDesktopPreset(-5); // clamps to 0, the active one
    EXPECT_TRUE(model.log.empty());

    // With two presets the clamped index 2 is still past the end, so clamping alone is not enough
    // and the size has to be checked too.
    model.presets.resize(2);
    model.ops.selectDesktopPreset(7); // clamps to 2, outside the list
    EXPECT_TRUE(model.log.empty());
    EXPECT_EQ(model.active, 0);
}

TEST_F(DesktopLayoutOperationsTest, SelectingAPresetKeepsTheLeftLayoutAndAppliesTheNewOneOnce)
{
    const DesktopLayoutPreset before = model.ops.currentDesktopLayout();
    model.presets[1] = otherLayout();

    model.ops.selectDesktopPreset(1);

    EXPECT_EQ(model.active, 1);
    EXPECT_EQ(model.written["activeDesktopPresetIndex"], "1");
    // The layout being left is still in slot 0, where a later return finds it.
    EXPECT_EQ(model.presets[0], before);
    EXPECT_EQ(model.ops.currentDesktopLayout(), otherLayout());
    EXPECT_EQ(model.presets[1], otherLayout());
    EXPECT_EQ(model.refreshes, 1); // the reactions during the application skip the refresh...
    EXPECT_EQ(model.count("replace preset 1"), 1); // ...and the sync; the slot is filled once at the end
    EXPECT_FALSE(model.applying);
    EXPECT_EQ(model.order.front(), M::tides);

    // Clamped indexes: 7 selects 2, -1 selects 0.
    model.ops.selectDesktopPreset(7);
    EXPECT_EQ(model.active, 2);
    model.ops.selectDesktopPreset(-1);
    EXPECT_EQ(model.active, 0);
    EXPECT_EQ(model.ops.currentDesktopLayout(), before);
    expectActiveSlotFollowsLiveLayout();
}

TEST_F(DesktopLayoutOperationsTest, PresetNamesTitlesAndRenaming)
{
    model.names = {"", "  Studio \n", ""};
    EXPECT_EQ(model.ops.desktopPresetDisplayName(0), "Preset 1");
    // Trimmed for display only; desktopPresetName gives the stored text with its spaces and line
    // break. An empty name shows as its number counted from 1, and index 9 is clamped to the third
    // slot.
    EXPECT_EQ(model.ops.desktopPresetDisplayName(1), "Studio");
    EXPECT_EQ(model.ops.desktopPresetDisplayName(2), "Preset 3");
    EXPECT_EQ(model.ops.desktopPresetDisplayName(9), "Preset 3");
    EXPECT_EQ(model.ops.desktopPresetName(1), "  Studio \n");
    EXPECT_EQ(model.ops.desktopPresetTitle(X::primary), "ZENTROVA");
    // The external context shows its own preset only in the separate mode.
    EXPECT_EQ(model.ops.desktopPresetTitle(X::external), "ZENTROVA");
    model.mode = DesktopDisplayMode::separate;
    EXPECT_EQ(model.ops.desktopPresetTitle(X::external), "Studio");

    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
    model.ops.renameDesktopPreset(0, thirty);
    EXPECT_EQ(model.names[0], thirty.left(24));
    // Cutting at 24 leaves a to x. The untouched second name keeps its spaces, and the last bar is
    // followed by the empty third name.
    EXPECT_EQ(model.written["desktopPresetNames"], thirty.left(24).toStdString() + "|  Studio \n|");

    model.clearLog();
    model.ops.renameDesktopPreset(0, thirty); // cut to the same stored text
    model.ops.renameDesktopPreset(-3, thirty);
    EXPECT_TRUE(model.written.empty());

    // Characters are counted as the user sees them: a flag is one character.
    QString flags;
    for (int i = 0; i < 30; ++i) {
        // One flag is two regional indicators, each a surrogate pair, so it takes 4 UTF-16 units
        // and 24 flags take 96. Cutting by QString length would keep only 6.
        flags += QStringLiteral("\U0001F1EF\U0001F1F5");
    }
    model.ops.renameDesktopPreset(2, flags);
    EXPECT_EQ(model.names[2], flags.left(24 * 4));
    // Names are not trimmed when stored.
    model.ops.renameDesktopPreset(1, QStringLiteral(" Live "));
    EXPECT_EQ(model.names[1], " Live ");
    model.names.clear();
    model.clearLog();
    model.ops.renameDesktopPreset(0, "x"); // no such slot
    EXPECT_TRUE(model.written.empty());
}

TEST_F(DesktopLayoutOperationsTest, ShowingAndHidingModules)
{
    EXPECT_TRUE(model.ops.setModule(M::clock, true));
    EXPECT_TRUE(model.log.empty());

    // Hiding the expanded DJ deck collapses it before the flag goes.
    model.shows[M::djDeck] = true;
    model.flags[M::djDeck] = true;
    EXPECT_TRUE(model.ops.setModule(M::djDeck, false));
    const std::vector<std::string> expectedStart{"set djDeckIsExpanded=false", "refresh", "write showsDJDeckModule"};
    ASSERT_GE(model.log.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(model.log.begin(), model.log.begin() + 3), expectedStart);
    EXPECT_FALSE(model.shows[M::djDeck]);

    // Hiding the calculator while it is the expanded module clears `expandedDesktopModule`.
    model.shows[M::calculator] = true;
    model.expanded = M::calculator;
    model.ops.setModule(M::calculator, false);
    EXPECT_FALSE(model.expanded);
    expectActiveSlotFollowsLiveLayout();
}

TEST_F(DesktopLayoutOperationsTest, MovingModulesInTheLiveLayout)
{
    // [clock(left), weather(right), notepad(right), moon(left), then the rest on the right].
    for (const DesktopModule module : allDesktopModules()) {
        model.sides[module] = S::right;
    }
    model.sides[M::clock] = S::left;
    model.sides[M::moon] = S::left;
    model.order = normalizedModuleOrder(std::vector<DesktopModule>{M::clock, M::weather, M::notepad, M::moon});

    // Without a target the module goes after the last one of its new side: the moon is the last on
    // the left, so clock, weather, notepad, moon becomes clock, weather, moon, notepad.
    EXPECT_TRUE(model.ops.moveModule(M::notepad, std::nullopt, S::left));
    EXPECT_EQ(std::vector<DesktopModule>(model.order.begin(), model.order.begin() + 4),
        (std::vector<DesktopModule>{M::clock, M::weather, M::moon, M::notepad}));
    EXPECT_EQ(model.sides[M::notepad], S::left);
    EXPECT_EQ(model.written["notepadSide"], "left");

    // Before a target in the other column.
    model.ops.moveModule(M::documents, M::clock, S::left);
    EXPECT_EQ(model.order.front(), M::documents);
    EXPECT_EQ(model.sides[M::documents], S::left);

    // No module on the right: appended at the end. A hidden module can be moved.
    for (const DesktopModule module : allDesktopModules()) {
        model.sides[module] = S::left;
    }
    model.ops.moveModule(M::podcasts, std::nullopt, S::right);
    EXPECT_EQ(model.order.back(), M::podcasts);
    EXPECT_FALSE(model.showsModule(M::podcasts));

    // The order is reassigned even when unchanged, and its reaction runs.
    model.clearLog();
    model.ops.moveModule(M::podcasts, std::nullopt, S::right);
    EXPECT_EQ(model.count("write desktopModuleOrder"), 1);
    EXPECT_EQ(model.count("write podcastsSide"), 0);
    EXPECT_EQ(model.refreshes, 1);
    expectActiveSlotFollowsLiveLayout();
}

TEST_F(DesktopLayoutOperationsTest, SettingASideInAContext)
{
    // Visible with that side already: nothing to do.
    EXPECT_FALSE(model.ops.setModuleSide(M::clock, S::right, X::primary));
    EXPECT_TRUE(model.log.empty());

    // A hidden module is shown by giving it a side, and lands after the last module of that side.
    EXPECT_TRUE(model.ops.setModuleSide(M::tides, S::left, X::primary));
    EXPECT_TRUE(model.shows[M::tides]);
    EXPECT_EQ(model.sides[M::tides], S::left);
    // Visibility, side and order all change here, and each of those setters calls syncLayout, so a
    // single refresh shows that the syncs in between were held back.
    EXPECT_EQ(model.refreshes, 1);
    std::size_t lastLeft = 0;
    for (std::size_t i = 0; i < model.order.size(); ++i) {
        // Tides itself is left out, as it is already on the left and would otherwise count as the
        // last one.
        if (model.order[i] != M::tides && model.sides[model.order[i]] == S::left) {
            lastLeft = i;
        }
    }
    EXPECT_EQ(model.order[lastLeft + 1], M::tides);
    expectActiveSlotFollowsLiveLayout();
}

TEST_F(DesktopLayoutOperationsTest, LargePresentationIsExclusive)
{
    // The calculator is expanded through expandedDesktopModule and the synthesizer through its
    // flag, so expanding one has to clear the other kind of state as well.
    model.expanded = M::calculator;
    model.ops.expandModule(M::synthesizer);
    EXPECT_FALSE(model.expanded);
    EXPECT_TRUE(model.flags[M::synthesizer]);
    EXPECT_EQ(model.count("usage synthesizer expanded"), 1);
    EXPECT_TRUE(model.ops.isModuleExpanded(M::synthesizer));
    EXPECT_FALSE(model.ops.isModuleExpanded(M::calculator));

    model.clearLog();
    model.ops.expandModule(M::synthesizer); // already expanded: no usage event
    EXPECT_EQ(model.count("usage synthesizer expanded"), 0);
    EXPECT_TRUE(model.flags[M::synthesizer]);

    model.ops.expandModule(M::aiChat);
    EXPECT_FALSE(model.flags[M::synthesizer]);
    EXPECT_TRUE(model.flags[M::aiChat]);

    model.ops.expandModule(M::weather);
    EXPECT_EQ(model.expanded, M::weather);
    EXPECT_FALSE(model.flags[M::aiChat]);

    // Collapsing one module leaves another's presentation alone.
    model.ops.collapseModule(M::clock);
    EXPECT_EQ(model.expanded, M::weather);
    model.ops.collapseModule(M::weather);
    EXPECT_FALSE(model.expanded);
}

TEST_F(DesktopLayoutOperationsTest, FullDesktopPresentation)
{
    // Nothing is full, so no value is set, yet the refresh still runs.
    model.ops.exitFullDesktopModule();
    EXPECT_EQ(model.log, (std::vector<std::string>{"refresh"}));

    model.clearLog();
    model.ops.showFullDesktopModule(M::djDeck);
    model.ops.showFullDesktopModule(M::djDeck);
    EXPECT_EQ(model.count("usage djDeck full_desktop"), 1);
    EXPECT_EQ(model.count("set fullDesktopModule=djDeck"), 2);
    model.ops.exitFullDesktopModule();
    EXPECT_FALSE(model.full);
}

TEST_F(DesktopLayoutOperationsTest, SetVisibleModulesAppliesExactlyThatSet)
{
    // Both start hidden while six others are shown, so this has to hide as well as show, under a
    // single refresh.
    model.ops.setVisibleModules({M::notepad, M::documents});
    EXPECT_EQ(model.ops.currentDesktopLayout().visibleModules, (std::set<DesktopModule>{M::notepad, M::documents}));
    EXPECT_EQ(model.refreshes, 1);
    expectActiveSlotFollowsLiveLayout();
}

TEST_F(DesktopLayoutOperationsTest, ExternalDisplaysEditTheirOwnPresetOnlyInSeparateMode)
{
    model.presets[1] = otherLayout();

    // Mirror: the external context edits the live layout.
    model.mode = DesktopDisplayMode::mirror;
    EXPECT_EQ(model.ops.desktopLayout(X::external), model.ops.currentDesktopLayout());
    model.ops.setModule(M::tides, true, X::external);
    EXPECT_TRUE(model.shows[M::tides]);
    model.ops.setModule(M::tides, false, X::external);

    // Separate with the external preset in its own slot: the slot changes, the live layout does not.
    model.mode = DesktopDisplayMode::separate;
    const DesktopLayoutPreset live = model.ops.currentDesktopLayout();
    EXPECT_EQ(model.ops.desktopLayout(X::external), otherLayout());
    EXPECT_EQ(model.ops.desktopPresetIndex(X::external), 1);
    EXPECT_EQ(model.ops.desktopPresetIndex(X::primary), 0);
    model.clearLog();

    EXPECT_TRUE(model.ops.setModule(M::clock, true, X::external));
    EXPECT_TRUE(model.presets[1].visibleModules.count(M::clock));
    EXPECT_EQ(model.count("write desktopLayoutPresets"), 1);
    EXPECT_EQ(model.refreshes, 1);

    // Tides comes first in this slot, so moving the clock before it puts the clock at the front.
    EXPECT_TRUE(model.ops.moveModule(M::clock, M::tides, S::left, X::external));
    EXPECT_EQ(model.presets[1].moduleOrder.front(), M::clock);
    EXPECT_EQ(model.presets[1].side(M::clock), S::left);

    // The clock is visible in this slot and on the left since the move above, so this changes
    // nothing. The weather is hidden there, so giving it a side also shows it.
    EXPECT_FALSE(model.ops.setModuleSide(M::clock, S::left, X::external));
    EXPECT_TRUE(model.ops.setModuleSide(M::weather, S::left, X::external));
    EXPECT_TRUE(model.presets[1].visibleModules.count(M::weather));
    EXPECT_EQ(model.ops.currentDesktopLayout(), live);
    EXPECT_EQ(model.presets[0], live);

    // Selecting a preset on an external display moves only the external index.
    model.clearLog();
    model.ops.selectDesktopPreset(2, X::external);
    EXPECT_EQ(model.external, 2);
    EXPECT_EQ(model.active, 0);
    EXPECT_EQ(model.written["externalDesktopPresetIndex"], "2");
    EXPECT_EQ(model.refreshes, 1);
    EXPECT_EQ(model.ops.currentDesktopLayout(), live);
}

TEST_F(DesktopLayoutOperationsTest, ExternalPresetSharedWithTheBuiltInDisplayEditsBoth)
{
    model.mode = DesktopDisplayMode::separate;
    model.external = 0;
    // Both indexes are 0, so the edit has to reach the live layout as well as the slot; a change
    // to the slot alone would be undone by the next sync from the live layout.
    EXPECT_TRUE(model.ops.setModule(M::clock, false, X::external));
    EXPECT_FALSE(model.shows[M::clock]);
    EXPECT_FALSE(model.presets[0].visibleModules.count(M::clock));
    expectActiveSlotFollowsLiveLayout();

    // An external index outside the presets edits nothing and falls back to the live layout.
    model.presets.resize(1);
    // One preset is left and external points at 2, so there is no slot to edit. Reading falls back
    // to the live layout, but a move must not, or the external display would change the built-in
    // one.
    model.external = 2;
    model.clearLog();
    EXPECT_EQ(model.ops.desktopLayout(X::external), model.ops.currentDesktopLayout());
    model.ops.moveModule(M::moon, std::nullopt, S::left, X::external);
    EXPECT_TRUE(model.log.empty());
}

TEST_F(DesktopLayoutOperationsTest, SyncSkipsWhileApplyingAndOutsideTheList)
{
    model.applying = true;
    model.ops.syncLayout();
    EXPECT_TRUE(model.log.empty());
    model.applying = false;
    // syncActiveDesktopPreset is called directly to show that it checks the index against the
    // three slots itself.
    model.active = 5;
    model.ops.syncActiveDesktopPreset();
    EXPECT_TRUE(model.log.empty());
    model.active = 0;
    model.ops.syncLayout();
    // The slot is replaced before the presets are stored, and the refresh comes last, when memory
    // and store agree.
    EXPECT_EQ(model.log, (std::vector<std::string>{"replace preset 0", "write desktopLayoutPresets", "refresh"}));
}

TEST_F(DesktopLayoutOperationsTest, ActiveSlotFollowsTheLiveLayoutThroughAnyOperations)
{
    // A fixed seed makes a failing run repeat with the same build. Each lambda draws when it is
    // called, and the order in which call arguments are evaluated is up to the compiler, so
    // another one may give other steps.
    std::mt19937 random(20261213);
    const auto module = [&] { return allDesktopModules()[random() % desktopModuleCount]; };
    const auto side = [&] { return random() % 2 ? S::left : S::right; };
    const auto context = [&] { return random() % 2 ? X::primary : X::external; };
    model.mode = DesktopDisplayMode::separate;
    for (int step = 0; step < 400; ++step) {
        switch (random() % 8) {
        case 0:
            model.ops.setModule(module(), random() % 2 == 0, context());
            break;
        case 1:
            // One time in three there is no target, and a drawn target may be the module itself.
            model.ops.moveModule(module(), random() % 3 ? std::optional(module()) : std::nullopt, side(), context());
            break;
        case 2:
            model.ops.setModuleSide(module(), side(), context());
            break;
        case 3:
            // Draws -1 to 3, one beyond the slots at each end, so clamping is covered; it can also
            // bring both indexes to the same slot.
            model.ops.selectDesktopPreset(static_cast<int>(random() % 5) - 1, context());
            break;
        case 4:
            model.ops.expandModule(module());
            break;
        case 5:
            model.ops.setModule(module(), false);
            break;
        case 6:
            model.ops.setVisibleModules({module(), module()});
            break;
        default:
            model.ops.selectDesktopPreset(static_cast<int>(random() % 3));
            break;
        }
        ASSERT_FALSE(model.applying);
        // Checked after every step and with ASSERT, so the run stops at the first step that breaks
        // the rule and prints its number.
        ASSERT_EQ(model.presets[static_cast<std::size_t>(model.active)], model.ops.currentDesktopLayout()) << step;
        // Normalizing a complete order changes nothing, so this catches an order that has lost a
        // module.
        ASSERT_EQ(normalizedModuleOrder(model.order), model.order) << step;
        // What is stored is what the model holds.
        if (model.written.count("desktopLayoutPresets")) {
            const auto stored = decodeDesktopLayoutPresets(model.written["desktopLayoutPresets"]);
            ASSERT_TRUE(stored) << step;
            ASSERT_EQ(stored.value(), model.presets) << step;
        }
    }
}

} // namespace
} // namespace quillfen
