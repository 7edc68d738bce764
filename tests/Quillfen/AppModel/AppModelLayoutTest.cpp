/*
 * Drives an AppModel through its desktop layout operations and checks the live properties, the
 * three presets, the settings store and the recorded notifications. Setting a live property flows
 * into the active preset's slot; selecting another preset flows the other way, from slot to live
 * properties. The tests compare desktopLayoutPresets with currentDesktopLayout() to see that both
 * sides agree. Steps within a test build on the state left by earlier ones, so their order
 * matters, while each test starts from its own LayoutFixture.
 */
#include "AppModelTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using testing::HandlerLog;
using testing::ModelFixture;

// The member order matters: model is built by fixture.makeModel(), so fixture has to be declared
// first, and it also outlives the model because members are destroyed in reverse. The log is
// installed in the constructor body, when all three members exist.
struct LayoutFixture {
    LayoutFixture()
        : model(fixture.makeModel())
    {
        log.install(*model);
    }
    ModelFixture fixture;
    std::unique_ptr<AppModel> model;
    HandlerLog log;
};

TEST(AppModelLayoutTest, SelectingAPresetSavesTheLiveLayoutAndAppliesTheOther)
{
    LayoutFixture f;
    AppModel& model = *f.model;
    // Taken before any edit, so it is also what the untouched preset 1 holds: clock shown, moon
    // hidden. The two edits below reverse both values, which makes the later switch visible in
    // either property.
    const DesktopLayoutPreset initial = model.currentDesktopLayout();
    model.showsClockModule = false;
    model.showsMoonModule = true;
    const DesktopLayoutPreset edited = model.currentDesktopLayout();
    EXPECT_EQ(model.desktopLayoutPresets.peek()[0], edited);
    EXPECT_EQ(model.desktopLayoutPresets.peek()[1], initial) << "only the active preset follows the live layout";

    // The edits above may have been counted too; starting from 0 ties the count checked below to
    // the preset switch.
    f.log.configuration = 0;
    model.selectDesktopPreset(1);
    EXPECT_EQ(model.activeDesktopPresetIndex.peek(), 1);
    EXPECT_EQ(f.fixture.defaults->storedValue("activeDesktopPresetIndex"), SettingsValue(1));
    EXPECT_TRUE(model.showsClockModule.peek());
    EXPECT_FALSE(model.showsMoonModule.peek());
    EXPECT_EQ(model.desktopLayoutPresets.peek()[0], edited);
    EXPECT_EQ(model.desktopLayoutPresets.peek()[1], model.currentDesktopLayout());
    EXPECT_EQ(f.log.configuration, 1) << "one re-layout per application";
    EXPECT_EQ(f.fixture.defaults->storedValue("showsMoonModule"), SettingsValue(false)) << "applied values are saved";

    // Selecting the active preset does nothing.
    f.fixture.defaults->removeValue("activeDesktopPresetIndex");
    // With both keys removed, a write by the next call would bring them back, even one that stores
    // the same values.
    f.fixture.defaults->removeValue("desktopLayoutPresets");
    model.selectDesktopPreset(1);
    EXPECT_FALSE(f.fixture.defaults->hasStoredValue("activeDesktopPresetIndex"));
    EXPECT_FALSE(f.fixture.defaults->hasStoredValue("desktopLayoutPresets"));
    EXPECT_EQ(f.log.configuration, 1);

    // An index outside the three slots is clamped, not rejected: 7 becomes 2, the last preset, and
    // -1 becomes 0.
    model.selectDesktopPreset(7);
    EXPECT_EQ(model.activeDesktopPresetIndex.peek(), 2);
    model.selectDesktopPreset(-1);
    EXPECT_EQ(model.activeDesktopPresetIndex.peek(), 0);
    EXPECT_FALSE(model.showsClockModule.peek()) << "preset 0 is the edited layout";
}

TEST(AppModelLayoutTest, PresetNamesAndTitles)
{
    LayoutFixture f;
    AppModel& model = *f.model;
    // The name is kept and stored exactly as typed; only the display name is trimmed. An empty
    // name displays as its index plus one, so slot 0 reads "Preset 1".
    model.renameDesktopPreset(1, QStringLiteral("  Work  "));
    EXPECT_EQ(model.desktopPresetDisplayName(0), QStringLiteral("Preset 1"));
    EXPECT_EQ(model.desktopPresetDisplayName(1), QStringLiteral("Work"));
    EXPECT_EQ(model.desktopPresetDisplayName(2), QStringLiteral("Preset 3"));
    EXPECT_EQ(model.desktopPresetName(1), QStringLiteral("  Work  "));
    EXPECT_EQ(model.desktopPresetTitle(DesktopDisplayContext::primary), QStringLiteral("ZENTROVA"));
    EXPECT_EQ(f.fixture.defaults->storedValue("desktopPresetNames"),
        SettingsValue(std::vector<std::string>{"", "  Work  ", ""}));

    // Index 9 is clamped to slot 2, and the 30 characters are cut to 24, ending at "x".
    model.renameDesktopPreset(9, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(model.desktopPresetName(2), QStringLiteral("abcdefghijklmnopqrstuvwx"));
    f.fixture.defaults->removeValue("desktopPresetNames");
    // The comparison has to come after the cut: the 30 characters given differ from the stored 24,
    // yet they shorten to the same name.
    model.renameDesktopPreset(2, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_FALSE(f.fixture.defaults->hasStoredValue("desktopPresetNames")) << "the same name writes nothing";
}

TEST(AppModelLayoutTest, MovingModules)
{
    LayoutFixture f;
    AppModel& model = *f.model;
    // Puts all modules on the right first, so that clock and moon are the only ones on the left,
    // whatever the defaults are.
    for (const DesktopModule module : allDesktopModules()) {
        model.sideProperty(module) = DesktopSide::right;
    }
    model.clockSide = DesktopSide::left;
    model.moonSide = DesktopSide::left;
    std::vector<DesktopModule> order{
        DesktopModule::clock, DesktopModule::weather, DesktopModule::notepad, DesktopModule::moon};
    model.desktopModuleOrder = normalizedModuleOrder(order);

    // Without a target the module goes behind the last one on the chosen side. That is moon, so
    // clock, weather, notepad, moon becomes clock, weather, moon, notepad; weather, on the right,
    // keeps its place in the shared order.
    EXPECT_TRUE(model.moveModule(DesktopModule::notepad, std::nullopt, DesktopSide::left));
    const auto& moved = model.desktopModuleOrder.peek();
    EXPECT_EQ(std::vector<DesktopModule>(moved.begin(), moved.begin() + 4),
        (std::vector<DesktopModule>{
            DesktopModule::clock, DesktopModule::weather, DesktopModule::moon, DesktopModule::notepad}));
    EXPECT_EQ(model.notepadSide.peek(), DesktopSide::left);
    EXPECT_EQ(model.desktopLayoutPresets.peek()[0], model.currentDesktopLayout());

    // Before a target; a hidden module can be moved.
    EXPECT_FALSE(model.showsTidesModule.peek());
    // Clock is still at the front of the order, so landing before it makes tides the first entry.
    model.moveModule(DesktopModule::tides, DesktopModule::clock, DesktopSide::left);
    EXPECT_EQ(model.desktopModuleOrder.peek().front(), DesktopModule::tides);
    EXPECT_FALSE(model.showsTidesModule.peek());

    // To a side no module has: at the end.
    for (const DesktopModule module : allDesktopModules()) {
        model.sideProperty(module) = DesktopSide::left;
    }
    model.moveModule(DesktopModule::clock, std::nullopt, DesktopSide::right);
    EXPECT_EQ(model.desktopModuleOrder.peek().back(), DesktopModule::clock);
}

TEST(AppModelLayoutTest, SidesVisibilityAndLargePresentation)
{
    LayoutFixture f;
    AppModel& model = *f.model;
    EXPECT_FALSE(model.setModuleSide(DesktopModule::clock, DesktopSide::right, DesktopDisplayContext::primary));
    // Moon starts hidden, so this one call changes two properties, its side and its visibility.
    EXPECT_TRUE(model.setModuleSide(DesktopModule::moon, DesktopSide::right, DesktopDisplayContext::primary));
    EXPECT_TRUE(model.showsMoonModule.peek()) << "changing the side shows the module";
    EXPECT_EQ(model.moonSide.peek(), DesktopSide::right);

    // The result is true although the clock is already shown in a new model, so it does not tell
    // whether anything changed.
    EXPECT_TRUE(model.setModule(DesktopModule::clock, true));
    std::vector<std::string> sequence;
    // Shown and expanded before the observers are attached, so the sequence holds only what hiding
    // the module triggers. The expanded state has to end first: whoever reacts to the module being
    // hidden then no longer finds it expanded.
    model.showsDJDeckModule = true;
    model.expandModule(DesktopModule::djDeck);
    auto expandedObserver = model.djDeckIsExpanded.observe([&] { sequence.push_back("expanded"); });
    auto shownObserver = model.showsDJDeckModule.observe([&] { sequence.push_back("shown"); });
    model.setModule(DesktopModule::djDeck, false);
    EXPECT_EQ(sequence, (std::vector<std::string>{"expanded", "shown"}));

    f.fixture.usage->events.clear();
    // The calculator is tracked in expandedDesktopModule, the synthesizer in a flag of its own.
    // Expanding the second must clear the first, as the two share no variable that would do so by
    // itself.
    model.expandModule(DesktopModule::calculator);
    model.expandModule(DesktopModule::synthesizer);
    EXPECT_FALSE(model.expandedDesktopModule.peek());
    EXPECT_TRUE(model.synthesizerIsExpanded.peek());
    EXPECT_TRUE(model.isModuleExpanded(DesktopModule::synthesizer));
    model.expandModule(DesktopModule::synthesizer);
    // Calculator and synthesizer give one event each, and the repeated call adds none. A fatal
    // check, because the next line reads index 1.
    ASSERT_EQ(f.fixture.usage->events.size(), 2u) << "only when the module was not already expanded";
    EXPECT_EQ(f.fixture.usage->events[1],
        (UsageEvent{UsageEvent::Kind::moduleUsage, DesktopModule::synthesizer, DesktopModuleUsageEvent::expanded}));
    // For the chat, expanding means detaching. It replaces the expanded synthesizer like any other
    // module, and the detached state is also saved.
    model.expandModule(DesktopModule::aiChat);
    EXPECT_TRUE(model.aiChatIsDetached.peek());
    EXPECT_FALSE(model.synthesizerIsExpanded.peek());
    EXPECT_EQ(f.fixture.defaults->storedValue("aiChatIsDetached"), SettingsValue(true));

    model.showFullDesktopModule(DesktopModule::weather);
    EXPECT_EQ(model.fullDesktopModule.peek(), DesktopModule::weather);
    EXPECT_EQ(f.fixture.usage->events.back().presentation, DesktopModuleUsageEvent::fullDesktop);
    model.exitFullDesktopModule();
    // Counted after the first exit, when no module is full any more, so the difference of 1
    // belongs to the second call alone.
    const int refreshes = f.log.configuration;
    model.exitFullDesktopModule();
    EXPECT_EQ(f.log.configuration, refreshes + 1) << "nothing full still refreshes";

    // The list replaces the whole visible set: modules left out are hidden, including those shown
    // by earlier steps.
    EXPECT_TRUE(model.setVisibleModules({DesktopModule::notepad, DesktopModule::moon}));
    for (const DesktopModule module : allDesktopModules()) {
        EXPECT_EQ(
            model.visibilityProperty(module).peek(), module == DesktopModule::notepad || module == DesktopModule::moon);
    }
}

TEST(AppModelLayoutTest, ExternalDisplaysInTheSeparateMode)
{
    LayoutFixture f;
    AppModel& model = *f.model;
    // In this mode the external display has a preset index of its own, which starts at 1 while the
    // primary display uses 0.
    model.desktopDisplayMode = DesktopDisplayMode::separate;
    EXPECT_EQ(model.desktopPresetIndex(DesktopDisplayContext::external), 1);

    // The external preset is edited in its slot; the live layout stays.
    model.setModule(DesktopModule::clock, false, DesktopDisplayContext::external);
    EXPECT_TRUE(model.showsClockModule.peek());
    EXPECT_EQ(model.desktopLayout(DesktopDisplayContext::external).visibleModules.count(DesktopModule::clock), 0u);
    // Decodes the stored data instead of asking the model, which shows that an edit to a preset
    // that is not live is saved as well.
    const auto stored = f.fixture.defaults->readData("desktopLayoutPresets");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(decodeDesktopLayoutPresets(settingsDataString(*stored.value))
                  .value()[1]
                  .visibleModules.count(DesktopModule::clock),
        0u);

    // Sharing the built-in display's preset, the primary display changes too.
    model.selectDesktopPreset(0, DesktopDisplayContext::external);
    EXPECT_EQ(model.externalDesktopPresetIndex.peek(), 0);
    EXPECT_EQ(f.fixture.defaults->storedValue("externalDesktopPresetIndex"), SettingsValue(0));
    // Slot 0 is now both the external preset and the active one, so the edit has to reach the live
    // properties too; otherwise slot and live layout would differ.
    model.setModule(DesktopModule::weather, false, DesktopDisplayContext::external);
    EXPECT_FALSE(model.showsWeatherModule.peek());
    EXPECT_EQ(model.desktopLayoutPresets.peek()[0], model.currentDesktopLayout());

    // Outside the separate mode every context edits the live layout.
    model.desktopDisplayMode = DesktopDisplayMode::mirror;
    model.setModule(DesktopModule::moon, true, DesktopDisplayContext::external);
    EXPECT_TRUE(model.showsMoonModule.peek());
}

} // namespace
} // namespace quillfen
