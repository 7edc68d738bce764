/*
 * Drives the dashboard's column editing functions, its column header state and two layout helpers
 * against a real model, with no widgets built here. The tests that need a model build their own
 * DashboardModelFixture, set a starting layout with arrange() where it matters, call the free
 * functions or a DashboardColumnHeaderState, then read the result back from the model. Column
 * contents are read through order(), so a check covers sequence as well as membership. Steps
 * within a test build on one another: later expectations rely on the layout and flags left by
 * earlier calls.
 */
#include "DashboardModelFixture.h"

#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using testing::DashboardModelFixture;
using M = DesktopModule;
constexpr auto L = DesktopSide::left;
constexpr auto R = DesktopSide::right;
constexpr auto primary = DesktopDisplayContext::primary;

// Fixes the display context to primary, the same one the edits below are made in. Comparing the
// returned vector with a literal list fails on a wrong position as well as on a missing or extra
// module.
std::vector<M> order(const AppModel& model, DesktopSide side)
{
    return columnModules(model, side, primary);
}

TEST(DashboardColumnEditing, ColumnsListTheirModulesInOrderWithoutTheDetachedChat)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::weather, R}, {M::aiChat, L}, {M::notepad, L}, {M::moon, R}});
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::clock, M::aiChat, M::notepad}));
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::weather, M::moon}));

    // Detaching treats the two modules differently. The chat drops out of its column, leaving
    // clock and notepad in their old order, while the detached visualizer is still listed.
    f.model->aiChatIsDetached.set(true);
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::clock, M::notepad}));
    f.model->audioVisualizerIsDetached.set(true);
    f.model->setModule(M::audioVisualizer, true, primary);
    // The visualizer was not part of the arranged layout, so its side is asked from the model
    // instead of assumed; on that side it must come last.
    EXPECT_EQ(order(*f.model, f.model->side(M::audioVisualizer)).back(), M::audioVisualizer);
}

// Entering arrange mode stores the side that holds the controls, and leaving it clears the stored
// side. Between the two, the stored side wins over the one the current layout would give.
TEST(DashboardColumnEditing, ArrangeModePinsTheControlColumnUntilItEnds)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::weather, R}});
    EXPECT_EQ(arrangeControlSide(*f.model, primary), R);

    toggleArrangeMode(*f.model, primary);
    EXPECT_TRUE(f.model->isReorderingDesktopModules.peek());
    EXPECT_EQ(f.model->desktopReorderingControlSide.peek(), R);

    // Emptying the right column while arranging keeps the controls there.
    ASSERT_TRUE(dropDraggedModule(*f.model, {"weather"}, std::nullopt, L, primary));
    // With the right column now empty, the layout alone would give the left side, as the last
    // check of this test shows for the same arrangement. Only the stored side keeps the answer on
    // the right here.
    EXPECT_EQ(arrangeControlSide(*f.model, primary), R);

    toggleArrangeMode(*f.model, primary);
    EXPECT_FALSE(f.model->isReorderingDesktopModules.peek());
    EXPECT_EQ(f.model->desktopReorderingControlSide.peek(), std::nullopt);
    EXPECT_EQ(arrangeControlSide(*f.model, primary), L);
}

TEST(DashboardColumnEditing, DropsMoveModulesOrAreRefused)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::calendar, L}, {M::weather, R}, {M::moon, R}});

    // One drop: the dragged module names, and the tile it lands on. A target of nullopt stands for
    // the add-module bar.
    struct Case {
        QStringList dropped;
        std::optional<M> target;
    };
    // The refused drops are an empty list, a name that matches no module, a module dropped on
    // itself, and an empty name on the add-module bar.
    for (const Case& refused :
        {Case{{}, M::clock}, Case{{"notAModule"}, M::clock}, Case{{"clock"}, M::clock}, Case{{""}, std::nullopt}}) {
        EXPECT_FALSE(dropDraggedModule(*f.model, refused.dropped, refused.target, L, primary))
            << refused.dropped.join(",").toStdString();
    }
    // A refused drop must also leave the column as it was, not merely return false.
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::clock, M::calendar}));

    // Weather dropped on the clock tile of the other column goes directly before it, on that side.
    EXPECT_TRUE(dropDraggedModule(*f.model, {"weather", "moon"}, M::clock, L, primary));
    // Two names were dropped but only the first, weather, moved; moon stays in the right column,
    // as the next check confirms.
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::weather, M::clock, M::calendar}));
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::moon}));

    // On the add-module bar of its own column: to the end of that column.
    EXPECT_TRUE(dropDraggedModule(*f.model, {"weather"}, std::nullopt, L, primary));
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::clock, M::calendar, M::weather}));
}

TEST(DashboardColumnEditing, AddRemoveAndTheAddMenu)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::weather, R}});
    const auto rightMenu = addableModules(*f.model, R, primary);
    EXPECT_NE(std::find(rightMenu.begin(), rightMenu.end(), M::clock), rightMenu.end());
    EXPECT_EQ(std::find(rightMenu.begin(), rightMenu.end(), M::weather), rightMenu.end());
    // The menu offers what this column does not already hold, including modules placed in the
    // other column: 24 modules less weather gives 23. Adding a module to the program changes this
    // number and the 24 at the end of the test.
    EXPECT_EQ(rightMenu.size(), 23U);

    // Choosing a module of the other column moves it here; a hidden one is shown at the end.
    EXPECT_TRUE(addModuleToColumn(*f.model, M::clock, R, primary));
    EXPECT_TRUE(addModuleToColumn(*f.model, M::moon, R, primary));
    // Moon is already in this column after the previous call, so the second add returns false and
    // must not list it twice.
    EXPECT_FALSE(addModuleToColumn(*f.model, M::moon, R, primary));
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::weather, M::clock, M::moon}));
    EXPECT_TRUE(order(*f.model, L).empty());

    // Removing an expanded module closes it and hides it.
    f.model->expandModule(M::moon);
    removeModuleFromColumn(*f.model, M::moon, primary);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), std::nullopt);
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::weather, M::clock}));

    // Every module in one column: that menu is empty, the other lists all 24.
    std::vector<std::pair<M, DesktopSide>> all;
    for (const M module : allDesktopModules()) {
        all.emplace_back(module, L);
    }
    f.arrange(all);
    EXPECT_TRUE(addableModules(*f.model, L, primary).empty());
    EXPECT_EQ(addableModules(*f.model, R, primary).size(), 24U);
}

TEST(DashboardColumnEditing, TitleButtonExpandsAndCollapses)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::calendar, L}});
    EXPECT_EQ(cardTitleButtonHelp(*f.model, M::clock), QStringLiteral("Expand Clock"));
    toggleExpansion(*f.model, M::clock);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::clock);
    EXPECT_EQ(cardTitleButtonHelp(*f.model, M::clock), QStringLiteral("Close expanded Clock"));
    // Toggling a module that is not the expanded one replaces the expansion in a single step;
    // toggling the expanded one, as next, closes it.
    toggleExpansion(*f.model, M::calendar);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::calendar);
    toggleExpansion(*f.model, M::calendar);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), std::nullopt);
}

// Follows one model through a chain of weather and moon actions, so the event counts are running
// totals: 1 after the first expansion, still 1 after the repeated request, 2 after returning from
// the full desktop.
TEST(DashboardColumnEditing, WeatherAndMoonControls)
{
    DashboardModelFixture f;
    f.arrange({{M::weather, L}, {M::moon, L}, {M::synthesizer, R}, {M::aiChat, R}});
    f.model->synthesizerIsExpanded.set(true);
    f.model->aiChatIsDetached.set(true);

    expandWeather(*f.model);
    EXPECT_FALSE(f.model->synthesizerIsExpanded.peek());
    EXPECT_FALSE(f.model->aiChatIsDetached.peek());
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::weather);
    EXPECT_TRUE(showsWeatherPlaceholder(*f.model));
    EXPECT_EQ(f.expandedEvents(M::weather), 1);

    // The placeholder's main button while weather is already expanded records nothing more.
    f.model->aiChatIsDetached.set(true);
    showWeatherInExpandedPanel(*f.model);
    EXPECT_EQ(f.expandedEvents(M::weather), 1);
    EXPECT_FALSE(f.model->aiChatIsDetached.peek());

    // From the full desktop: it is left, and weather is expanded.
    f.model->collapseModule(std::nullopt);
    openInFullDesktop(*f.model, M::weather);
    EXPECT_TRUE(showsWeatherPlaceholder(*f.model));
    showWeatherInExpandedPanel(*f.model);
    EXPECT_EQ(f.model->fullDesktopModule.peek(), std::nullopt);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::weather);
    EXPECT_EQ(f.expandedEvents(M::weather), 2);

    // The moon replaces weather, and toggling it again collapses only the moon.
    toggleMoonExpansion(*f.model);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::moon);
    // Detached again so that the check after the collapse means something: expanding weather put
    // the chat back, whereas collapsing the moon must leave this flag alone.
    f.model->aiChatIsDetached.set(true);
    toggleMoonExpansion(*f.model);
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), std::nullopt);
    EXPECT_TRUE(f.model->aiChatIsDetached.peek());
    EXPECT_FALSE(showsWeatherPlaceholder(*f.model));
}

// Being placed in a column is not enough to be active: weather needs to be expanded, while the
// visualizer counts when detached. Full desktop display and a hidden dashboard panel both make
// weather inactive.
TEST(DashboardColumnEditing, ModulePanelIsActiveOnlyWhileShownLargeOnTheShownDashboard)
{
    DashboardModelFixture f;
    f.arrange({{M::audioVisualizer, L}, {M::weather, L}});
    f.model->showsDesktopTemperaturePanel.set(true);
    f.model->audioVisualizerIsDetached.set(true);
    EXPECT_TRUE(isModulePanelActive(*f.model, M::audioVisualizer));
    EXPECT_FALSE(isModulePanelActive(*f.model, M::weather));
    f.model->expandModule(M::weather);
    EXPECT_TRUE(isModulePanelActive(*f.model, M::weather));

    f.model->showFullDesktopModule(M::weather);
    EXPECT_FALSE(isModulePanelActive(*f.model, M::weather));
    f.model->exitFullDesktopModule();
    f.model->showsDesktopTemperaturePanel.set(false);
    EXPECT_FALSE(isModulePanelActive(*f.model, M::weather));
    // Both flags return to the values under which the visualizer was active at the start, so that
    // the false result comes from the module having been switched off.
    f.model->showsDesktopTemperaturePanel.set(true);
    f.model->audioVisualizerIsDetached.set(true);
    f.model->setModule(M::audioVisualizer, false, primary);
    EXPECT_FALSE(isModulePanelActive(*f.model, M::audioVisualizer));
}

TEST(DashboardColumnHeader, RenamingPresets)
{
    DashboardModelFixture f;
    DashboardColumnHeaderState header;
    header.beginPresetRename(*f.model, primary);
    ASSERT_TRUE(header.isEditingPresetName());
    EXPECT_EQ(header.editingPresetIndex(), f.model->activeDesktopPresetIndex.peek());
    header.presetNameDraft = QStringLiteral("  Morning desk with a very long name");
    header.commitPresetRename(*f.model);
    EXPECT_FALSE(header.isEditingPresetName());
    const int active = f.model->activeDesktopPresetIndex.peek();
    // The stored name is cut to 24 characters with the two leading spaces counted, which leaves 22
    // visible ones. The title then drops those spaces, but does not gain two more letters for
    // them.
    EXPECT_EQ(f.model->desktopPresetName(active), QStringLiteral("  Morning desk with a ve"));
    EXPECT_EQ(f.model->desktopPresetTitle(primary), QStringLiteral("Morning desk with a ve"));

    // Escape keeps the old name.
    header.beginPresetRename(*f.model, primary);
    header.presetNameDraft = QStringLiteral("Other");
    header.cancelPresetRename();
    EXPECT_EQ(f.model->desktopPresetName(active), QStringLiteral("  Morning desk with a ve"));

    // An empty name shows the brand and "Preset n" in the selector.
    header.beginPresetRename(*f.model, primary);
    header.presetNameDraft.clear();
    header.commitPresetRename(*f.model);
    EXPECT_EQ(f.model->desktopPresetTitle(primary), QStringLiteral("ZENTROVA"));
    // Preset indexes start at 0 and the displayed number at 1, so index 0 reads "Select Preset 1".
    EXPECT_EQ(presetSelectorHelp(*f.model, active), QStringLiteral("Select Preset %1").arg(active + 1));
}

TEST(DashboardColumnHeader, SelectingAPresetStoresThePendingRenameFirst)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}});
    const int active = f.model->activeDesktopPresetIndex.peek();
    // Picks a different valid index whichever preset is active; with three presets, index 2 wraps
    // round to 0.
    const int other = (active + 1) % 3;
    DashboardColumnHeaderState header;
    header.beginPresetRename(*f.model, primary);
    header.presetNameDraft = QStringLiteral("Focus");
    // Selecting the preset that is already active still commits the pending draft, and the active
    // index stays the same.
    header.selectPreset(*f.model, active, primary);
    EXPECT_EQ(f.model->desktopPresetName(active), QStringLiteral("Focus"));
    EXPECT_EQ(f.model->activeDesktopPresetIndex.peek(), active);

    // This layout belongs to the active preset. Going to the other preset and back must bring it
    // back, with moon on the right.
    f.arrange({{M::clock, L}, {M::moon, R}});
    header.selectPreset(*f.model, other, primary);
    EXPECT_EQ(f.model->activeDesktopPresetIndex.peek(), other);
    header.selectPreset(*f.model, active, primary);
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::moon}));
}

TEST(DashboardColumnHeader, SearchOpensTheFirstMatchLarge)
{
    DashboardModelFixture f;
    f.arrange({{M::clock, L}, {M::weather, R}});
    DashboardColumnHeaderState header;

    header.moduleSearchQuery = QStringLiteral("zzzz");
    EXPECT_TRUE(header.searchResults().empty());
    EXPECT_FALSE(header.openModuleFromSearch(*f.model, std::nullopt, primary));
    // A search without a match keeps the typed text, while a successful one clears it.
    EXPECT_EQ(header.moduleSearchQuery, QStringLiteral("zzzz"));

    // A hidden module is added at the end of the left column, then opened large.
    header.moduleSearchQuery = QStringLiteral("moon");
    ASSERT_FALSE(header.searchResults().empty());
    EXPECT_EQ(header.searchResults().front(), M::moon);
    // Passing nullopt opens the first search result; naming a module, as with weather below, opens
    // that one although the query is empty by then.
    EXPECT_TRUE(header.openModuleFromSearch(*f.model, std::nullopt, primary));
    EXPECT_TRUE(header.moduleSearchQuery.isEmpty());
    EXPECT_EQ(order(*f.model, L), (std::vector<M>{M::clock, M::moon}));
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::moon);

    // A module visible on the right is expanded where it is.
    EXPECT_TRUE(header.openModuleFromSearch(*f.model, M::weather, primary));
    EXPECT_EQ(order(*f.model, R), (std::vector<M>{M::weather}));
    EXPECT_EQ(f.model->expandedDesktopModule.peek(), M::weather);
}

// The delay is 0.32 times index over count, with the index capped at the count: 1 of 10 gives
// 0.032, and 12 of 10 gives the same 0.32 as 10 of 10. A true third argument or a count of zero
// gives no delay, so the zero count is never a divisor that matters.
TEST(DashboardColumnView, LaunchRevealDelaysAndGridLines)
{
    EXPECT_DOUBLE_EQ(launchRevealDelay(0, 1, false), 0);
    EXPECT_DOUBLE_EQ(launchRevealDelay(1, 1, false), 0.32);
    EXPECT_DOUBLE_EQ(launchRevealDelay(1, 10, false), 0.032);
    EXPECT_DOUBLE_EQ(launchRevealDelay(10, 10, false), 0.32);
    EXPECT_DOUBLE_EQ(launchRevealDelay(12, 10, false), 0.32);
    EXPECT_DOUBLE_EQ(launchRevealDelay(3, 10, true), 0);
    EXPECT_DOUBLE_EQ(launchRevealDelay(3, 0, false), 0);

    // The lines mirror each other about the middle of the width: 0.5 pairs with 99.5, and 40.5
    // with 59.5, each pair adding up to 100.
    EXPECT_EQ(columnGridLinePositions(100), (std::vector<double>{0.5, 40.5, 59.5, 99.5}));
}

} // namespace
} // namespace quillfen
