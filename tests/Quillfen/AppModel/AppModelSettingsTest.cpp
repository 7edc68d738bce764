/*
 * These tests check how the model's settings behave when assigned: what is written to the settings
 * store, what is normalised first, which effects run and what a later start reads back.
 * Assignments go through the model's observable properties; the results are read from the
 * fixture's store, from the properties and from HandlerLog, which counts calls to the shell's
 * handlers. Restart tests destroy the model and build another on the same store or files. Several
 * tests plant stored values that do not read, and follow the original into the "Unreadable" folder
 * before anything replaces it.
 */
#include "AppModelTestSupport.h"

#include "Quillfen/DJDeck/DJControllerMIDI.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Planner/CalendarDayEntry.h"
#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

// Puts today's card in the store and shows it, as the card does on an ordinary start (no request).
void showStoredVocabularyCard(AppModel& model)
{
    // The card is saved under the model's own day and difficulty, the same pair that loadDailyCard
    // is given below. With any other pair the lookup would not be for this card.
    const VocabularyDifficulty difficulty = model.vocabularyDifficulty.peek();
    VocabularyStudyCard card{
        "apple", "りんご", "りんご", "An apple.", "りんご。", VocabularyCatalogSource{"tk-reference-382", 1, "r1", 1}};
    auto& study = model.vocabularyStudy();
    VocabularyDailyCardStore(study.dailyCardStore())
        .save({vocabularyDayID(model.now.peek(), QTimeZone::systemTimeZone()), difficulty, card});
    study.loadDailyCard(model.now.peek(), difficulty);
    // A fatal failure leaves this helper, not the test that called it. The check makes sure there
    // is a card, as a later "the card is gone" would prove nothing without one.
    ASSERT_EQ(study.card.peek(), card);
}

using testing::HandlerLog;
using testing::ModelFixture;

// A change of every setting, and how to recognise it after a restart.
struct SettingChange {
    const char* name;
    std::function<void(AppModel&)> assign;
    // Empty for changes that flip whatever value they find and so have no fixed result. The
    // restart test skips those here and compares them with values it recorded before the restart.
    std::function<bool(const AppModel&)> holds;
};

// Called twice by the restart test, once to assign and once to check with a fresh list. Every
// value must therefore come out the same on both calls, which is why ids and dates are written out
// and not generated.
std::vector<SettingChange> settingChanges()
{
    // This configuration has to come back exactly as assigned, so it must be one that the
    // setting's normalisation leaves alone. An enabled generated animation without a scene, for
    // instance, would be switched off.
    DesktopAnimatedWallpaperConfiguration wallpaper;
    wallpaper.isEnabled = true;
    wallpaper.animation = DesktopWallpaperAnimation::glassOrbits;
    wallpaper.glassOrbCount = 9;
    CalendarEntries entries{
        {"2026-03-04", CalendarDayEntry{"Dentist", std::string("EVT-1"), Date::fromReference(800000000)}}};
    DesktopTodoItem todo;
    // A fixed id, because the check compares whole items and the second call of this function has
    // to build an equal one.
    todo.id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    todo.text = "Buy tea";
    todo.reminderDate = Date::fromReference(800000100);
    // Normalising an empty list gives the full standard order. Reversed, it still names every
    // module, so it differs from the default without needing to be completed.
    std::vector<DesktopModule> order = normalizedModuleOrder(std::vector<DesktopModule>{});
    std::reverse(order.begin(), order.end());

    std::vector<SettingChange> changes{
        {"appFontSize", [](AppModel& m) { m.appFontSize = AppFontSize::large; },
            [](const AppModel& m) { return m.appFontSize.peek() == AppFontSize::large; }},
        {"theme colour",
            [](AppModel& m) {
                m.halvaneThemeColor = HalvaneThemeColor{0.1, 0.2, 0.3};
            },
            [](const AppModel& m) {
                return m.halvaneThemeColor.peek() == HalvaneThemeColor{0.1, 0.2, 0.3};
            }},
        {"automatic matching", [](AppModel& m) { m.automaticallyMatchesSystemWallpaperAppearance = false; },
            [](const AppModel& m) { return !m.automaticallyMatchesSystemWallpaperAppearance.peek(); }},
        {"weather wallpaper", [](AppModel& m) { m.desktopWeatherWallpaper = DesktopWeatherWallpaperMode::centered; },
            [](const AppModel& m) {
                return m.desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::centered;
            }},
        {"tint style (and the dark desktop)",
            [](AppModel& m) { m.desktopWallpaperTintStyle = DesktopWallpaperTintStyle::dark; },
            [](const AppModel& m) {
                return m.desktopWallpaperTintStyle.peek() == DesktopWallpaperTintStyle::dark
                    && m.usesDarkDesktopAppearance.peek();
            }},
        {"tint scope", [](AppModel& m) { m.desktopWallpaperTintScope = DesktopWallpaperTintScope::moduleStacks; },
            [](const AppModel& m) {
                return m.desktopWallpaperTintScope.peek() == DesktopWallpaperTintScope::moduleStacks;
            }},
        {"tint opacity", [](AppModel& m) { m.desktopWallpaperTintOpacity = 0.5; },
            [](const AppModel& m) { return m.desktopWallpaperTintOpacity.peek() == 0.5; }},
        {"animated wallpaper", [wallpaper](AppModel& m) { m.desktopAnimatedWallpaper = wallpaper; },
            [wallpaper](const AppModel& m) { return m.desktopAnimatedWallpaper.peek() == wallpaper; }},
        {"dashboard hidden", [](AppModel& m) { m.showsDesktopTemperaturePanel = false; },
            [](const AppModel& m) { return !m.showsDesktopTemperaturePanel.peek(); }},
        {"grid snapping", [](AppModel& m) { m.snapsDesktopColumnsToGrid = false; },
            [](const AppModel& m) { return !m.snapsDesktopColumnsToGrid.peek(); }},
        {"display mode", [](AppModel& m) { m.desktopDisplayMode = DesktopDisplayMode::separate; },
            [](const AppModel& m) { return m.desktopDisplayMode.peek() == DesktopDisplayMode::separate; }},
        {"corner", [](AppModel& m) { m.desktopCorner = DesktopCorner::bottomLeft; },
            [](const AppModel& m) { return m.desktopCorner.peek() == DesktopCorner::bottomLeft; }},
        {"module order", [order](AppModel& m) { m.desktopModuleOrder = order; },
            [order](const AppModel& m) { return m.desktopModuleOrder.peek() == order; }},
        {"readouts",
            [](AppModel& m) {
                // The check expects exactly two visible readouts and memory hidden, so it also
                // relies on memory being off by default.
                m.showsHalvaneCPU = true;
                m.showsHalvaneStorage = true;
            },
            [](const AppModel& m) { return m.visibleHalvaneReadoutCount() == 2 && !m.showsHalvaneMemory.peek(); }},
        {"clock",
            [](AppModel& m) {
                m.clockStyle = DesktopClockStyle::analog;
                m.analogClockFace = DesktopAnalogClockFace::roman;
                m.clockFontDesign = DesktopClockFontDesign::serif;
                m.clockFontWeight = DesktopClockFontWeight::medium;
                m.clockFormat = DesktopClockFormat::twelveHour;
                m.clockTimeZoneIdentifiers = std::vector<std::string>{"Europe/Paris", "UTC"};
                m.showsTimeZoneConverter = true;
            },
            [](const AppModel& m) {
                return m.clockStyle.peek() == DesktopClockStyle::analog
                    && m.analogClockFace.peek() == DesktopAnalogClockFace::roman
                    && m.clockFontDesign.peek() == DesktopClockFontDesign::serif
                    && m.clockFontWeight.peek() == DesktopClockFontWeight::medium
                    && m.clockFormat.peek() == DesktopClockFormat::twelveHour
                    && m.clockTimeZoneIdentifiers.peek() == std::vector<std::string>{"Europe/Paris", "UTC"}
                && m.showsTimeZoneConverter.peek();
            }},
        {"media",
            [](AppModel& m) {
                m.djScratchSensitivity = 1.1;
                m.audioVisualizerPreset = AudioVisualizerPreset::halo;
                m.audioVisualizerColorMode = AudioVisualizerColorMode::colors;
                m.audioVisualizerIsDetached = true;
            },
            [](const AppModel& m) {
                return m.djScratchSensitivity.peek() == 1.1
                    && m.audioVisualizerPreset.peek() == AudioVisualizerPreset::halo
                    && m.audioVisualizerColorMode.peek() == AudioVisualizerColorMode::colors
                    && m.audioVisualizerIsDetached.peek();
            }},
        {"forecast days", [](AppModel& m) { m.weatherForecastDays = 4; },
            [](const AppModel& m) { return m.weatherForecastDays.peek() == 4; }},
        {"calendar", [](AppModel& m) { m.selectedEvolutionCalendarIdentifier = std::string("cal-1"); },
            [](const AppModel& m) { return m.selectedEvolutionCalendarIdentifier.peek() == "cal-1"; }},
        {"calendar entries", [entries](AppModel& m) { m.calendarEntries = entries; },
            [entries](const AppModel& m) { return m.calendarEntries.peek() == entries; }},
        {"note", [](AppModel& m) { m.desktopNote = std::string("Call Ana\nat 5"); },
            [](const AppModel& m) { return m.desktopNote.peek() == "Call Ana\nat 5"; }},
        {"to-dos", [todo](AppModel& m) { m.todoItems = std::vector<DesktopTodoItem>{todo}; },
            [todo](const AppModel& m) { return m.todoItems.peek().size() == 1 && m.todoItems.peek()[0] == todo; }},
        {"feeds",
            [](AppModel& m) {
                // Numbers in this group lie inside the limits that assignment enforces (2 to 8
                // earthquakes, 2 to 6 feed entries). A value outside them would be stored changed,
                // and the check after the restart would fail.
                m.earthquakeDisplayCount = 6;
                m.flightTrackerIdentifier = std::string("NH1");
                m.flightTrackerRefreshInterval = FlightTrackerRefreshInterval::sixtyMinutes;
                m.xFeedHashtag = std::string("qt");
                m.xFeedMentionUsername = std::string("kde");
                m.xFeedDisplayCount = 5;
                m.xFeedRefreshInterval = XFeedRefreshInterval::fifteenMinutes;
            },
            [](const AppModel& m) {
                return m.earthquakeDisplayCount.peek() == 6 && m.flightTrackerIdentifier.peek() == "NH1"
                    && m.flightTrackerRefreshInterval.peek() == FlightTrackerRefreshInterval::sixtyMinutes
                    && m.xFeedHashtag.peek() == "qt" && m.xFeedMentionUsername.peek() == "kde"
                    && m.xFeedDisplayCount.peek() == 5
                    && m.xFeedRefreshInterval.peek() == XFeedRefreshInterval::fifteenMinutes;
            }},
        {"assistant",
            [](AppModel& m) {
                m.vocabularyDifficulty = VocabularyDifficulty::expert;
                m.aiChatIsDetached = true;
                m.aiProvider = AIProvider::xAI;
                m.aiRealtimeVoiceSelection = AIRealtimeVoiceSelection::xAI;
                m.automaticallyEndsIdleVoiceMode = false;
                m.openAIModel = std::string("o-model");
                m.anthropicModel = std::string("a-model");
                m.xAIModel = std::string("x-model");
                m.openAIReasoningLevel = AIReasoningLevel::xhigh;
                m.anthropicReasoningLevel = AIReasoningLevel::low;
                m.xAIReasoningLevel = AIReasoningLevel::max;
                m.halvaneOpenAIReasoningLevel = AIReasoningLevel::high;
                m.halvaneAnthropicReasoningLevel = AIReasoningLevel::medium;
                m.halvaneXAIReasoningLevel = AIReasoningLevel::xhigh;
                m.keepsAILocalHistory = false;
            },
            [](const AppModel& m) {
                return m.vocabularyDifficulty.peek() == VocabularyDifficulty::expert && m.aiChatIsDetached.peek()
                    && m.aiProvider.peek() == AIProvider::xAI
                    && m.aiRealtimeVoiceSelection.peek() == AIRealtimeVoiceSelection::xAI
                    && !m.automaticallyEndsIdleVoiceMode.peek() && m.openAIModel.peek() == "o-model"
                    && m.anthropicModel.peek() == "a-model" && m.xAIModel.peek() == "x-model"
                    && m.openAIReasoningLevel.peek() == AIReasoningLevel::xhigh
                    && m.anthropicReasoningLevel.peek() == AIReasoningLevel::low
                    && m.xAIReasoningLevel.peek() == AIReasoningLevel::max
                    && m.halvaneOpenAIReasoningLevel.peek() == AIReasoningLevel::high
                    && m.halvaneAnthropicReasoningLevel.peek() == AIReasoningLevel::medium
                    && m.halvaneXAIReasoningLevel.peek() == AIReasoningLevel::xhigh && !m.keepsAILocalHistory.peek();
            }},
        {"sessions",
            [](AppModel& m) {
                // The threshold has a fraction, so a store that kept it as a whole number would be
                // noticed.
                m.closedLidByDefault = false;
                m.allowsDisplaySleepByDefault = false;
                m.stopAtHighTemperature = false;
                m.highTemperatureThreshold = 50.5;
                m.retentionDays = 14;
            },
            [](const AppModel& m) {
                return !m.closedLidByDefault.peek() && !m.allowsDisplaySleepByDefault.peek()
                    && !m.stopAtHighTemperature.peek() && m.highTemperatureThreshold.peek() == 50.5
                    && m.retentionDays.peek() == 14;
            }},
    };
    // Going through the list of modules means that a new module is covered without a change here.
    // The lambdas capture the module by value because they are called after the loop has ended.
    for (const DesktopModule module : allDesktopModules()) {
        const std::string name(rawValue(module));
        // Flips the current value, so the change is a real one whatever the module's default is.
        // It also means that applying the list twice would undo it.
        changes.push_back({"visibility",
            [module](AppModel& m) { m.visibilityProperty(module).set(!m.visibilityProperty(module).peek()); },
            nullptr});
        // Moves the module to the other side in the same relative way, again with no fixed result
        // to check against.
        changes.push_back(
            {"side", [module](AppModel& m) { m.sideProperty(module).set(oppositeSide(m.sideProperty(module).peek())); },
                nullptr});
    }
    return changes;
}

TEST(AppModelSettingsTest, EverySettingPersistsAcrossANewModelOnTheSameFiles)
{
    testing::ensureModelTestApplication();
    testing::TemporaryDirectory directory;
    ModelFixture fixture;
    std::map<DesktopModule, std::pair<bool, DesktopSide>> expectedModules;
    DesktopLayoutPreset liveBefore;
    {
        // The first store and model live in this inner block. The second half of the test opens
        // the same folder anew, so what it reads has come through the file and not from memory.
        fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
        auto model = fixture.makeModel();
        for (const SettingChange& change : settingChanges()) {
            change.assign(*model);
        }
        // Recorded after all the changes are made, not along the way, because assigning one
        // setting can change another: the tint style also sets the dark appearance.
        for (const DesktopModule module : allDesktopModules()) {
            expectedModules[module] = {model->visibilityProperty(module).peek(), model->sideProperty(module).peek()};
        }
        liveBefore = model->currentDesktopLayout();
        EXPECT_EQ(model->desktopLayoutPresets.peek()[0], liveBefore) << "the active preset follows the live layout";
        // The model goes before the store is synchronised, so nothing is left that could write to
        // the store after the file is brought up to date.
        model.reset();
        ASSERT_TRUE(fixture.defaults->synchronize());
    }
    // Replaces the store object with one that reads the file again.
    fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
    auto model = fixture.makeModel();
    // The second list is built from the same constants, so each remaining check compares the
    // loaded value with the one assigned before the restart.
    for (const SettingChange& change : settingChanges()) {
        if (change.holds) {
            EXPECT_TRUE(change.holds(*model)) << change.name;
        }
    }
    for (const DesktopModule module : allDesktopModules()) {
        SCOPED_TRACE(std::string(rawValue(module)));
        EXPECT_EQ(model->visibilityProperty(module).peek(), expectedModules[module].first);
        EXPECT_EQ(model->sideProperty(module).peek(), expectedModules[module].second);
    }
    // The layout is compared as a whole too, which covers what the separate module checks do not
    // look at.
    EXPECT_EQ(model->currentDesktopLayout(), liveBefore);
    EXPECT_EQ(model->desktopLayoutPresets.peek()[0], liveBefore);
}

// A settings file with a value that cannot be read keeps every other value, and the user is told once,
// in the window, which settings went back to their defaults and where the file as it was is kept.
TEST(AppModelSettingsTest, ADamagedSettingsFileIsToldOnceAtStart)
{
    testing::TemporaryDirectory directory;
    // The null inside the zone list is what cannot be read. The valid number beside it shows that
    // the damage stays confined to its own key.
    testing::writeFile(SettingsStore::filePath(directory.path(), SettingsStore::standardDomain),
        R"({"retentionDays": 7, "clockTimeZoneIdentifiers": ["Asia/Tokyo", null]})");
    ModelFixture fixture;
    fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
    {
        auto model = fixture.makeModel();
        EXPECT_EQ(model->retentionDays.peek(), 7);
        const auto message = model->errorMessage.peek();
        ASSERT_TRUE(message);
        // The user has to learn both which setting was lost and where the old file is kept, so the
        // message must contain the key and the path.
        EXPECT_NE(message->find("clockTimeZoneIdentifiers"), std::string::npos) << *message;
        EXPECT_NE(message->find(*fixture.defaults->setAsidePath()), std::string::npos) << *message;
        model.reset();
        // Writes the repaired settings out. The next open then meets a file that reads whole, and
        // that is why the second start has nothing to tell.
        ASSERT_TRUE(fixture.defaults->synchronize());
    }
    fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
    auto model = fixture.makeModel();
    EXPECT_EQ(model->retentionDays.peek(), 7);
    EXPECT_FALSE(model->errorMessage.peek());
}

// A world-clock list with an element that is not a zone's name keeps every name, and the list as it
// was is kept aside before the names that read replace it.
TEST(AppModelSettingsTest, AWorldClockListThatDoesNotReadWholeKeepsEveryNameAndItsValueAside)
{
    testing::TemporaryDirectory support;
    ModelFixture fixture;
    // The number between the two names is the element that is not a name. It stands in the middle
    // so that the test also shows that reading goes on after it.
    const SettingsValue stored(
        SettingsArray{SettingsValue("Europe/Paris"), SettingsValue(7), SettingsValue("Asia/Tokyo")});
    fixture.defaults->setValue("clockTimeZoneIdentifiers", stored);
    AppModelServices services = fixture.makeServices();
    services.applicationSupportDirectory = support.path();
    // The services are copied, not moved, because a second model is built from them below.
    auto model = std::make_unique<AppModel>(services);

    const std::vector<std::string> names{"Europe/Paris", "Asia/Tokyo"};
    EXPECT_EQ(model->clockTimeZoneIdentifiers.peek(), names);
    // The store already holds the shortened list right after construction, without any assignment
    // by the test.
    EXPECT_EQ(fixture.defaults->storedValue("clockTimeZoneIdentifiers"), SettingsValue(names));
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(support.file("Unreadable"))) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    // The kept file's name begins with the settings key and a space, which lets someone find the
    // value that belongs to a setting.
    EXPECT_TRUE(kept[0].filename().string().starts_with("clockTimeZoneIdentifiers "));
    // The copy is a settings file in its own right: parsed again, it gives one key with the stored
    // value, including the number that was dropped.
    EXPECT_EQ(parseSettingsFile(testing::readFile(kept[0].string())).value(),
        (SettingsDictionary{{"clockTimeZoneIdentifiers", stored}}));

    // The first model is destroyed before the second is made; as one assignment they would exist
    // side by side for a moment, on the same store and folder.
    model.reset();
    model = std::make_unique<AppModel>(services);
    EXPECT_EQ(model->clockTimeZoneIdentifiers.peek(), names);
    // The second start reads the list that was saved by the first, finds nothing wrong with it and
    // must not add another copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(support.file("Unreadable")),
                  std::filesystem::directory_iterator()),
        1)
        << "the names that read are kept once";
}

// A damaged stored to-do list whose copy cannot be set aside (its "Unreadable" folder a link out of the
// profile, or a file) is never saved over: changes stay in memory and the model says so, at this start
// and the next. Once the folder can be had, the next change keeps the copy and saves the list.
TEST(AppModelSettingsTest, ADamagedToDoListThatCannotBeSetAsideIsNotSavedOver)
{
    // The first item reads and the second does not, because its id is not a UUID. One item is
    // therefore usable, while saving it would lose the other.
    const std::string damaged
        = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Buy tea","isCompleted":false},)"
          R"({"id":"nope","text":"lost?","isCompleted":false}])";
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link" : "a file");
        testing::TemporaryDirectory support;
        testing::TemporaryDirectory outside;
        const std::string unreadable = support.file("Unreadable");
        if (asLink) {
            // The folder's name leads out of the profile through a link. Following it would put
            // the user's data in a place the profile does not own.
            ASSERT_EQ(::symlink(outside.path().c_str(), unreadable.c_str()), 0);
        } else {
            // A plain file has the folder's name, so the folder cannot be created.
            testing::writeFile(unreadable, "");
        }
        ModelFixture fixture;
        fixture.defaults->setValue("todoItems", settingsData(damaged));
        AppModelServices services = fixture.makeServices();
        services.applicationSupportDirectory = support.path();
        // Reads the store anew on each call, so the comparisons below see what is stored at that
        // moment.
        const auto stored = [&] { return settingsDataString(*fixture.defaults->storedValue("todoItems")->asData()); };
        // The second round is a restart on the unchanged store. It finds one item again, because
        // the item added in the first round was kept in memory only.
        for (int start = 0; start < 2; ++start) {
            auto model = std::make_unique<AppModel>(services);
            ASSERT_EQ(model->todoItems.peek().size(), 1u);
            EXPECT_EQ(model->todoItems.peek()[0].text, "Buy tea");
            EXPECT_TRUE(model->todoItemsAreUnsaved.peek());
            model->addTodoItem("Call home");
            EXPECT_EQ(model->todoItems.peek().size(), 2u) << "the change is kept in memory";
            EXPECT_TRUE(model->todoItemsAreUnsaved.peek());
            EXPECT_EQ(stored(), damaged);
        }
        EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << "nothing left the profile";

        // Removes the link itself and not the folder it points to, or the plain file in the other
        // case. The name is then free for a real folder.
        std::filesystem::remove(unreadable);
        auto model = std::make_unique<AppModel>(services);
        // The copy is kept at start now, and the list that read replaces it.
        EXPECT_FALSE(model->todoItemsAreUnsaved.peek());
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(unreadable)) {
            kept.push_back(testing::readFile(entry.path().string()));
        }
        // One copy, identical to the stored text byte for byte, with the item that did not read
        // still in it.
        EXPECT_EQ(kept, std::vector<std::string>{damaged});
        model->addTodoItem("Call home");
        // With the hold gone a change reaches the store again: what is stored decodes to the list
        // the model shows.
        EXPECT_EQ(decodeDesktopTodoItems(stored()).value(), model->todoItems.peek());
    }
}

// The copy that could not be set aside at start is set aside by the first change once it can be: the
// list is then saved with the change.
TEST(AppModelSettingsTest, AHeldToDoListIsSetAsideAndSavedByTheNextChangeOnceItCanBe)
{
    testing::TemporaryDirectory support;
    const std::string unreadable = support.file("Unreadable");
    testing::writeFile(unreadable, "");
    ModelFixture fixture;
    // No item of this list reads, so the model starts with an empty one. That is why exactly one
    // item is expected after the addition.
    const std::string damaged = R"([{"id":"nope"}])";
    fixture.defaults->setValue("todoItems", settingsData(damaged));
    AppModelServices services = fixture.makeServices();
    services.applicationSupportDirectory = support.path();
    auto model = std::make_unique<AppModel>(services);
    ASSERT_TRUE(model->todoItemsAreUnsaved.peek());
    // The obstacle goes while the model is running, so no new start can be what resolves the hold.
    std::filesystem::remove(unreadable);
    // This change first sets the damaged text aside and then saves the list. The reverse order
    // would overwrite the only original before a copy existed.
    model->addTodoItem("Water the plants");
    EXPECT_FALSE(model->todoItemsAreUnsaved.peek());
    const auto decoded
        = decodeDesktopTodoItems(settingsDataString(*fixture.defaults->storedValue("todoItems")->asData()));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded.value().size(), 1u);
    EXPECT_EQ(decoded.value()[0].text, "Water the plants");
    // The count is a fatal check because the next line takes the first entry of the folder, which
    // must exist to be dereferenced.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(unreadable), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(testing::readFile(std::filesystem::directory_iterator(unreadable)->path().string()), damaged);
}

// A stored list that could not be set aside is tried again on its own: every few seconds while it is
// held, and when the program ends, whether or not anything changes after the obstacle went. Once its
// copy is kept the list is saved, the changes made while it was held with it. The to-dos, the calendar's
// entries and the podcast subscriptions take the same path.
TEST(AppModelSettingsTest, AHeldListIsSetAsideAndSavedOnATimerAndAtTheEndWithoutAnotherChange)
{
    // One kind of stored list: its key, a damaged value, a change to make while it is held, and a
    // test of the stored text that tells whether list and change were saved.
    struct Case {
        const char* key;
        std::string damaged;
        std::function<void(AppModel&)> change;
        std::function<bool(const std::string&)> holdsTheChange;
    };
    // The to-dos keep one readable item and gain one, which makes two. The only calendar entry has
    // a number for its text and is dropped, so the added one is alone. The podcasts get no change
    // at all: one of the two subscriptions remains, which shows that a held list is saved even
    // when nothing was altered.
    const std::vector<Case> cases = {
        {"todoItems",
            R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Buy tea","isCompleted":false},{"id":"nope"}])",
            [](AppModel& model) { model.addTodoItem("Call home"); },
            [](const std::string& stored) {
                const auto items = decodeDesktopTodoItems(stored);
                return items && items.value().size() == 2 && items.value()[1].text == "Call home";
            }},
        {"calendarEntries", R"({"2026-03-07":{"text":5}})",
            [](AppModel& model) {
                // The entry for this day does not exist yet; the index operator creates it inside
                // the mutation.
                model.calendarEntries.mutate([](CalendarEntries& entries) { entries["2026-04-01"].text = "Dentist"; });
            },
            [](const std::string& stored) {
                const auto entries = decodeCalendarEntries(stored);
                return entries && entries.value().size() == 1 && entries.value().at("2026-04-01").text == "Dentist";
            }},
        {"podcastSubscriptions",
            R"([{"id":"https://a/f","title":"A","feedURL":"https://a/f"},)"
            R"({"id":"https://b/f","title":"B","author":"","feedURL":"https://b/f"}])",
            [](AppModel&) {},
            [](const std::string& stored) { return decodePodcastSubscriptions(stored).elements.size() == 1; }},
    };
    for (const Case& list : cases) {
        // Both ways out of the hold are tried for every list: the timer, and the end of the
        // program.
        for (const bool atTheEnd : {false, true}) {
            SCOPED_TRACE(std::string(list.key) + (atTheEnd ? ", at the end" : ", on the timer"));
            testing::TemporaryDirectory support;
            const std::string unreadable = support.file("Unreadable");
            // An empty plain file under the folder's name keeps the copy from being made, as in
            // the tests above.
            testing::writeFile(unreadable, "");
            ModelFixture fixture;
            fixture.defaults->setValue(list.key, settingsData(list.damaged));
            AppModelServices services = fixture.makeServices();
            services.applicationSupportDirectory = support.path();
            auto model = std::make_unique<AppModel>(services);
            const auto stored = [&] { return settingsDataString(*fixture.defaults->storedValue(list.key)->asData()); };
            list.change(*model);
            QCoreApplication::processEvents();
            // Two retry intervals pass with the obstacle still there, so the timer has had its
            // turns and failed. The stored text must be unchanged after that, not just before the
            // first attempt.
            fixture.clock->advance(2 * UnreadableStoredList::retryInterval);
            QCoreApplication::processEvents();
            EXPECT_EQ(stored(), list.damaged) << "never saved over while held";

            std::filesystem::remove(unreadable);
            if (atTheEnd) {
                // The clock does not move in this branch, so the copy and the save have to come
                // from the termination call itself.
                model->prepareForTermination();
            } else {
                // One more interval brings the next retry. It also shows that the earlier failures
                // did not stop the timer.
                fixture.clock->advance(UnreadableStoredList::retryInterval);
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(list.holdsTheChange(stored())) << stored();
            // Both flags are checked for every list, since a list that was never held must not be
            // marked as unsaved either.
            EXPECT_FALSE(model->todoItemsAreUnsaved.peek());
            EXPECT_FALSE(model->podcastCatcher().subscriptionsAreUnsaved.peek());
            ASSERT_TRUE(std::filesystem::is_directory(unreadable));
            std::vector<std::string> kept;
            for (const auto& entry : std::filesystem::directory_iterator(unreadable)) {
                kept.push_back(testing::readFile(entry.path().string()));
            }
            // Repeated failed attempts leave no traces: there is one copy, and it equals the text
            // that was stored at the start.
            EXPECT_EQ(kept, std::vector<std::string>{list.damaged});
        }
    }
}

// The data folder follows the same rule as the settings folder: one that another user owns or that
// others can write to is refused, the run keeps its files in a private folder of its own, and the
// user is told.
TEST(AppModelSettingsTest, ADataFolderOthersControlIsRefused)
{
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool refused;
    } cases[] = {
        {"the user's own", 0700, false, false},
        {"writable by everyone", 0777, false, true},
        {"made by another user", 0700, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing a folder's owner needs superuser rights, so for an ordinary user this case is
        // passed over and the others still run.
        if (c.otherOwner && ::geteuid() != 0)
            continue; // only the superuser can give a folder away
        testing::TemporaryDirectory dataHome;
        const std::string folder = dataHome.file("com.quillfen.Halvane");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // The mode given to mkdir is reduced by the process's umask: with a umask of 022, 0777
        // would become 0755 and the folder would not be writable by everyone. chmod sets the bits
        // exactly.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        testing::ScopedEnvironment variable("XDG_DATA_HOME", dataHome.path());
        ModelFixture fixture;
        AppModelServices services = fixture.makeServices();
        // With no folder given the model has to find its data folder itself, which leads it
        // through XDG_DATA_HOME to the one prepared above.
        services.applicationSupportDirectory.clear();
        auto model = std::make_unique<AppModel>(std::move(services));
        const auto message = model->errorMessage.peek();
        EXPECT_EQ(message.has_value(), c.refused);
        if (message) {
            // The message has to name the refused folder, so that the user knows which one to put
            // right.
            EXPECT_NE(message->find(folder), std::string::npos) << *message;
            const std::string::size_type at = message->find("kept in ");
            ASSERT_NE(at, std::string::npos) << *message;
            // Cuts the replacement folder's path out of the message: it starts 8 characters after
            // the match, the length of "kept in ", and runs to the next space. With the match at
            // 10 and the space at 30 that is 12 characters from position 18. A path with a space
            // in it would be cut short.
            const std::string stand = message->substr(at + 8, message->find(' ', at + 8) - at - 8);
            struct stat info { };
            ASSERT_EQ(::stat(stand.c_str(), &info), 0) << stand;
            // The mask leaves the permission bits alone and drops the file type. The replacement
            // must be open to its owner and nobody else, or it would be no better than the folder
            // that was refused.
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            // The model (and its assistant session, which works in that folder) goes first.
            model.reset();
            std::filesystem::remove_all(stand);
        }
    }
}

// Assigning a setting has three separate results: observers are told only when the value differs,
// while the store is written and the handlers run on every assignment, equal or not. The test
// removes keys first, so that a key found afterwards can only come from the assignment.
TEST(AppModelSettingsTest, AssignmentRuleAnnouncesChangesButAlwaysWritesAndRunsEffects)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);

    int cornerAnnouncements = 0;
    auto cornerObserver = model->desktopCorner.observe([&] { ++cornerAnnouncements; });
    fixture.defaults->removeValue("desktopCorner");
    // The corner is already at the top right, so neither of these two assignments is a change. The
    // position handler still runs for both, which gives the two entries expected below.
    model->desktopCorner = DesktopCorner::topRight;
    model->desktopCorner = DesktopCorner::topRight;
    EXPECT_EQ(cornerAnnouncements, 0);
    EXPECT_EQ(log.positions.size(), 2u);
    EXPECT_EQ(fixture.defaults->storedValue("desktopCorner"), SettingsValue("topRight"));
    model->desktopCorner = DesktopCorner::bottomRight;
    EXPECT_EQ(cornerAnnouncements, 1);
    EXPECT_EQ(log.configuration, 0) << "moving the corner does not refresh the layout";

    // The same value again rewrites the key, re-announces the active preset and refreshes the layout.
    int presetAnnouncements = 0;
    auto presetObserver = model->desktopLayoutPresets.observe([&] { ++presetAnnouncements; });
    int clockAnnouncements = 0;
    auto clockObserver = model->showsClockModule.observe([&] { ++clockAnnouncements; });
    fixture.defaults->removeValue("showsClockModule");
    // The layout presets are removed too, because a visibility setting also updates the active
    // preset and has to write that list again.
    fixture.defaults->removeValue("desktopLayoutPresets");
    // The module is already shown. Its own observers stay silent, yet the preset list is announced
    // once and the layout refreshed once.
    model->showsClockModule = true;
    EXPECT_EQ(clockAnnouncements, 0);
    EXPECT_EQ(presetAnnouncements, 1);
    EXPECT_EQ(log.configuration, 1);
    EXPECT_EQ(fixture.defaults->storedValue("showsClockModule"), SettingsValue(true));
    EXPECT_TRUE(fixture.defaults->hasStoredValue("desktopLayoutPresets"));
}

TEST(AppModelSettingsTest, NormalisedSettingsNeverStoreOutOfRangeValues)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // One assignment and what must become of it. The property is a pointer into the model, so the
    // table is valid only while the model lives.
    struct IntCase {
        Observable<int>* property;
        const char* key;
        int assigned;
        int expected;
    };
    // The limits differ by setting: earthquakes go from 2 to 8, so 10 becomes 8 and 0 becomes 2,
    // whereas feed entries go from 2 to 6, so 1 becomes 2 and 7 becomes 6. The 3 lies inside and
    // is kept.
    for (const IntCase& c : std::vector<IntCase>{{&model->earthquakeDisplayCount, "earthquakeDisplayCount", 10, 8},
             {&model->earthquakeDisplayCount, "earthquakeDisplayCount", 0, 2},
             {&model->xFeedDisplayCount, "xFeedDisplayCount", 1, 2},
             {&model->xFeedDisplayCount, "xFeedDisplayCount", 7, 6},
             {&model->xFeedDisplayCount, "xFeedDisplayCount", 3, 3}}) {
        c.property->set(c.assigned);
        EXPECT_EQ(c.property->peek(), c.expected) << c.key << " " << c.assigned;
        // Property and store are checked separately, since a value corrected only in memory would
        // come back wrong at the next start.
        EXPECT_EQ(fixture.defaults->storedValue(c.key), SettingsValue(c.expected)) << c.key << " " << c.assigned;
    }
    struct DoubleCase {
        double assigned;
        double expected;
    };
    // The opacity is kept between 0.05 and 0.8. Not-a-number becomes the lower limit; it needs its
    // own case because every ordered comparison with it is false, so a plain range check could let
    // it through.
    for (const DoubleCase& c : std::vector<DoubleCase>{{0.9, 0.8}, {0.01, 0.05}, {nan, 0.05}, {0.22, 0.22}}) {
        log.tints.clear();
        model->desktopWallpaperTintOpacity = c.assigned;
        EXPECT_EQ(model->desktopWallpaperTintOpacity.peek(), c.expected);
        EXPECT_EQ(fixture.defaults->storedValue("desktopWallpaperTintOpacity"), SettingsValue(c.expected));
        // One entry also shows that correcting the value does not count as a second assignment,
        // which would apply the tint twice. The check is fatal because the next line reads that
        // entry.
        ASSERT_EQ(log.tints.size(), 1u) << "the effects run once, with the normal value";
        EXPECT_EQ(std::get<1>(log.tints[0]), c.expected);
    }

    DesktopAnimatedWallpaperConfiguration wallpaper;
    // Two things need correcting at once: an opacity far above its limit, which becomes 0.65, and
    // an enabled generated animation for which no scene exists, which is switched off.
    wallpaper.opacity = 5;
    wallpaper.animation = DesktopWallpaperAnimation::aiGenerated;
    wallpaper.isEnabled = true;
    model->desktopAnimatedWallpaper = wallpaper;
    ASSERT_EQ(log.animatedWallpapers.size(), 1u);
    EXPECT_EQ(log.animatedWallpapers[0].opacity, 0.65);
    EXPECT_FALSE(log.animatedWallpapers[0].isEnabled) << "no generated scene";
    // The handler, the property and the stored data must all have the corrected configuration, not
    // the one that was assigned.
    EXPECT_EQ(model->desktopAnimatedWallpaper.peek(), log.animatedWallpapers[0]);
    const auto stored = fixture.defaults->readData("desktopAnimatedWallpaper");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(nlohmann::json::parse(settingsDataString(*stored.value)).at("opacity"), 0.65);

    // No clamp on assignment for these.
    model->djScratchSensitivity = 3.0;
    // Nine days, a threshold below zero and zero retention days are all stored as given. Code that
    // reads these settings cannot rely on assignment having limited them.
    model->weatherForecastDays = 9;
    model->highTemperatureThreshold = -4.0;
    model->retentionDays = 0;
    EXPECT_EQ(fixture.defaults->storedValue("djScratchSensitivity"), SettingsValue(3.0));
    EXPECT_EQ(fixture.defaults->storedValue("weatherForecastDays"), SettingsValue(9));
    EXPECT_EQ(fixture.defaults->storedValue("highTemperatureThreshold"), SettingsValue(-4.0));
    EXPECT_EQ(fixture.defaults->storedValue("retentionDays"), SettingsValue(0));
}

// Pins the exact form in which settings are stored. Existing settings files contain these keys and
// texts, so a change that makes this test fail would also keep such files from being read as
// before.
TEST(AppModelSettingsTest, StoredForms)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    const SettingsStore& store = *fixture.defaults;
    // The voice choice is stored under a key that differs from the property's name, and as a model
    // identifier instead of the enumerator's name.
    model->aiRealtimeVoiceSelection = AIRealtimeVoiceSelection::openAILive;
    EXPECT_EQ(store.storedValue("aiManagedVoiceSelection"), SettingsValue("gpt-live-1"));
    model->aiRealtimeVoiceSelection = AIRealtimeVoiceSelection::openAI;
    EXPECT_EQ(store.storedValue("aiManagedVoiceSelection"), SettingsValue("gpt-realtime-2.1-mini"));
    // Intervals are stored as a number of minutes, with 0 for manual refreshing.
    model->flightTrackerRefreshInterval = FlightTrackerRefreshInterval::thirtyMinutes;
    EXPECT_EQ(store.storedValue("flightTrackerRefreshInterval"), SettingsValue(30));
    model->flightTrackerRefreshInterval = FlightTrackerRefreshInterval::manual;
    EXPECT_EQ(store.storedValue("flightTrackerRefreshInterval"), SettingsValue(0));
    // An empty list is completed to the full order, so the stored list names all 24 modules.
    // Adding a module changes this count.
    model->desktopModuleOrder = normalizedModuleOrder(std::vector<DesktopModule>{});
    const auto order = store.readStringList("desktopModuleOrder");
    ASSERT_TRUE(order.found());
    EXPECT_EQ(order.value->at(0), "clock");
    EXPECT_EQ(order.value->at(1), "temperature");
    EXPECT_EQ(order.value->size(), 24u);
    model->halvaneThemeColor = HalvaneThemeColor{0.5, 0.25, 1.0};
    const auto color = store.readData("halvaneThemeColor");
    ASSERT_TRUE(color.found());
    // Parsed and compared as JSON, so neither the order of the components nor the spacing of the
    // stored text matters.
    EXPECT_EQ(nlohmann::json::parse(settingsDataString(*color.value)),
        nlohmann::json({{"red", 0.5}, {"green", 0.25}, {"blue", 1.0}}));

    // Changing one day entry in place rewrites the whole dictionary.
    model->calendarEntries = CalendarEntries{{"2026-01-01", CalendarDayEntry{"a", std::nullopt, std::nullopt}}};
    // A change inside the container goes through mutate, which saves the entries just as an
    // assignment does.
    model->calendarEntries.mutate([](CalendarEntries& entries) { entries["2026-01-02"].text = "b"; });
    const auto entries = store.readData("calendarEntries");
    ASSERT_TRUE(entries.found());
    // The optional parts of an entry are left out of the stored text when empty, and are not
    // written as null.
    EXPECT_EQ(nlohmann::json::parse(settingsDataString(*entries.value)),
        nlohmann::json::parse(R"({"2026-01-01":{"text":"a"},"2026-01-02":{"text":"b"}})"));
}

// No HandlerLog is installed here, so every effect that would call the shell has no handler to
// call. The assignments must get through that and still reach the store.
TEST(AppModelSettingsTest, WithoutTheShellHandlersSettingsAreStillWritten)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    model->desktopCorner = DesktopCorner::topLeft;
    model->showsDesktopTemperaturePanel = false;
    model->appFontSize = AppFontSize::small;
    EXPECT_EQ(fixture.defaults->storedValue("desktopWeatherWallpaper"), SettingsValue("fullScreen"));
    // The test never assigned the tint. It was written as an effect of choosing the full-screen
    // weather wallpaper, and white is the choice for the light appearance.
    EXPECT_EQ(fixture.defaults->storedValue("desktopWallpaperTintStyle"), SettingsValue("white"));
    EXPECT_EQ(fixture.defaults->storedValue("desktopCorner"), SettingsValue("topLeft"));
    EXPECT_EQ(fixture.defaults->storedValue("showsDesktopTemperaturePanel"), SettingsValue(false));
    EXPECT_EQ(fixture.defaults->storedValue("appFontSize"), SettingsValue("small"));
}

TEST(AppModelSettingsTest, WallpaperAndTintEffects)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);
    // The dark appearance is set first because the full-screen wallpaper picks its tint by it;
    // with the light one the tint would be white.
    model->usesDarkDesktopAppearance = true;
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::centered;
    EXPECT_TRUE(log.tints.empty());
    // Going over to full screen sets style, scope and opacity one after the other, each as an
    // ordinary assignment with its own effects. That is where the three tint calls come from.
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    EXPECT_EQ(model->desktopWallpaperTintStyle.peek(), DesktopWallpaperTintStyle::dark);
    EXPECT_EQ(model->desktopWallpaperTintScope.peek(), DesktopWallpaperTintScope::fullScreen);
    EXPECT_EQ(model->desktopWallpaperTintOpacity.peek(), 0.22);
    EXPECT_EQ(log.tints.size(), 3u) << "each of the three assignments applies the tint";
    EXPECT_EQ(log.weatherWallpaper, 2);
    // The wallpaper handler runs again for the repeated value, which takes its count from 2 to 3.
    // The tint belongs to the change to full screen and is not applied a second time, so a tint
    // the user has altered since would not be overwritten.
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    EXPECT_EQ(log.tints.size(), 3u) << "fullScreen again changes no tint";
    EXPECT_EQ(log.weatherWallpaper, 3);

    // The link from tint to appearance runs through the dark and white styles. "Off" says nothing
    // about either, so the dark appearance from above must survive it.
    model->desktopWallpaperTintStyle = DesktopWallpaperTintStyle::off;
    EXPECT_TRUE(model->usesDarkDesktopAppearance.peek()) << "off leaves the appearance";
    model->desktopWallpaperTintStyle = DesktopWallpaperTintStyle::white;
    EXPECT_FALSE(model->usesDarkDesktopAppearance.peek());
    EXPECT_EQ(fixture.defaults->storedValue("usesDarkDesktopAppearance"), SettingsValue(false));
    // The last tint call carries all three current values: the new style with the opacity and
    // scope that the full-screen wallpaper had set.
    EXPECT_EQ(log.tints.back(),
        std::make_tuple(DesktopWallpaperTintStyle::white, 0.22, DesktopWallpaperTintScope::fullScreen));

    model->automaticallyMatchesSystemWallpaperAppearance = false;
    EXPECT_EQ(log.automaticAppearance, std::vector<bool>{false});
    model->snapsDesktopColumnsToGrid = false;
    EXPECT_EQ(log.gridSnapping, std::vector<bool>{false});
}

// Hiding a card has to end what the card was doing, or sound and recognition would go on with
// nothing on screen to stop them. For each module the test first brings about the running state,
// then hides the module and looks for what is left.
TEST(AppModelSettingsTest, HidingModulesStopsTheirWork)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);

    model->showsSynthesizerModule = true;
    EXPECT_TRUE(model->synthesizer().isActive()) << "shown with the dashboard";
    model->synthesizerIsExpanded = true;
    // The full-desktop view is set to the module about to be hidden, so that hiding has to clear
    // it. The deck below is treated differently and keeps its view.
    model->fullDesktopModule = DesktopModule::synthesizer;
    model->showsSynthesizerModule = false;
    EXPECT_FALSE(model->synthesizer().isActive());
    EXPECT_FALSE(model->synthesizerIsExpanded.peek());
    EXPECT_FALSE(model->fullDesktopModule.peek());

    model->showsDJDeckModule = true;
    model->djDeckIsExpanded = true;
    model->fullDesktopModule = DesktopModule::djDeck;
    // A mix halfway through its blend. Hiding the deck must return it to idle, so that no mix goes
    // on working with two paused decks.
    model->djAIMixState = DJAIMixState{DJAIMixState::Phase::blending, 0.5, {}};
    // The playing flags are set directly, with no track loaded; that is enough to see that hiding
    // resets both decks.
    model->djDeck().isPlaying.set(true);
    model->djScratchDeck().isPlaying.set(true);
    model->showsDJDeckModule = false;
    EXPECT_FALSE(model->djDeckIsExpanded.peek());
    EXPECT_EQ(model->fullDesktopModule.peek(), DesktopModule::djDeck) << "the deck's full-desktop view stays";
    EXPECT_TRUE(model->hasDJControllerMIDI());
    EXPECT_FALSE(model->djControllerMIDI().isEnabled());
    EXPECT_EQ(model->djAIMixState.peek(), DJAIMixState::idle());
    EXPECT_FALSE(model->djDeck().isPlaying.peek()) << "both decks are paused";
    EXPECT_FALSE(model->djScratchDeck().isPlaying.peek());

    model->fullDesktopModule = DesktopModule::videoEditor;
    model->showsVideoEditorModule = true;
    model->videoEditorIsExpanded = true;
    // Pauses are counted from here, because the count is not zero at this point.
    const int videoPauses = model->videoEditor().pauseCount(); // opening the project at start pauses too
    model->showsVideoEditorModule = false;
    EXPECT_EQ(model->videoEditor().pauseCount(), videoPauses + 1);
    EXPECT_FALSE(model->videoEditorIsExpanded.peek());
    EXPECT_FALSE(model->fullDesktopModule.peek());

    model->showsAudioClipEditorModule = false;
    EXPECT_EQ(model->audioClipEditor().pauseCount(), 1) << "hiding, even when already hidden, pauses";
    PodcastRestartState paused;
    // The episode points to a file that does not exist, so nothing can really play. Restoring the
    // state is enough to make it the current episode.
    paused.currentEpisode = PodcastEpisode{"a", "A", {}, "file:///nonexistent/quillfen-test/a.mp3", {}, {}, 60.0};
    paused.currentTime = 12;
    paused.duration = 60;
    model->podcastCatcher().restore(paused);
    // Without this check the test could pass with no episode ever set, as there would be nothing
    // for hiding to end.
    ASSERT_TRUE(model->podcastCatcher().currentEpisode.peek());
    model->showsPodcastsModule = false;
    EXPECT_FALSE(model->podcastCatcher().currentEpisode.peek()) << "hiding the module ends playback";
    EXPECT_EQ(model->podcastCatcher().currentTime.peek(), 0);
    // A failed voice session and, below, a failed dictation each leave a phase and a message
    // behind. Hiding the chat has to clear both, so that no old error shows when the card returns.
    model->xAIRealtimeVoice().fail("Voice test failure");
    model->aiChatDictation().start({}, {});
    ASSERT_EQ(model->aiChatDictation().phase.peek(), AIChatDictationModel::Phase::failed)
        << "no recognizer on this machine";
    model->showsAIChatModule = false;
    EXPECT_EQ(model->aiChatDictation().phase.peek(), AIChatDictationModel::Phase::idle);
    EXPECT_FALSE(model->aiChatDictation().errorMessage.peek());
    EXPECT_EQ(model->xAIRealtimeVoice().phase.peek(), XAIRealtimeVoiceModel::Phase::idle) << "the voice stops";
    EXPECT_FALSE(model->xAIRealtimeVoice().errorMessage.peek());
    showStoredVocabularyCard(*model);
    model->showsVocabularyStudyModule = false;
    EXPECT_FALSE(model->vocabularyStudy().card.peek()) << "hiding resets the vocabulary card";
    // The error text stands as a trace that can be seen without playing anything: stopping the
    // playback clears it.
    model->audioRecorder().playbackError = std::string("Playback is unavailable for this track.");
    model->showsAudioRecorderModule = false;
    EXPECT_FALSE(model->audioRecorder().playbackError.peek()) << "hiding the recorder stops its playback";

    // Hiding the dashboard: visibility handler, the synthesizer off, recording playback stopped, and no
    // layout refresh.
    model->showsSynthesizerModule = true;
    model->audioRecorder().playbackError = std::string("Playback is unavailable for this track.");
    // Taken after the synthesizer was shown, since showing a module refreshes the layout and would
    // otherwise be counted against the dashboard.
    const int refreshes = log.configuration;
    model->showsDesktopTemperaturePanel = false;
    EXPECT_EQ(log.visibility, std::vector<bool>{false});
    EXPECT_FALSE(model->synthesizer().isActive());
    EXPECT_FALSE(model->audioRecorder().playbackError.peek());
    EXPECT_EQ(log.configuration, refreshes);
}

// A layout refresh is wanted when a card's height may have changed and not for every edit. The
// test keeps a running count of refreshes, so each expectation builds on the ones before it, and a
// step added in the middle shifts all that follow.
TEST(AppModelSettingsTest, ContentChangesRefreshTheLayoutOnlyWhenTheCardsChangeSize)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);

    DesktopTodoItem item;
    item.text = "a";
    // Going from no items to one changes the card's height, and so does emptying the list again
    // below. Editing the text in between does not.
    model->todoItems = std::vector<DesktopTodoItem>{item};
    EXPECT_EQ(log.configuration, 1);
    model->todoItems.mutate([](std::vector<DesktopTodoItem>& items) { items[0].text = "b"; });
    EXPECT_EQ(log.configuration, 1) << "editing a to-do keeps the card's size";
    model->todoItems = std::vector<DesktopTodoItem>{};
    EXPECT_EQ(log.configuration, 2);

    model->desktopNote = std::string("a");
    EXPECT_EQ(log.configuration, 2) << "one short line keeps the height";
    model->desktopNote = std::string("a\nb");
    EXPECT_EQ(log.configuration, 3) << "a new line grows the card";
    std::string tall;
    // Twenty lines are already more than the fifteen up to which the card grows. This assignment
    // therefore takes it to its full height, and the extra line that follows can add nothing.
    for (int i = 0; i < 20; ++i) {
        tall += "line\n";
    }
    model->desktopNote = tall;
    EXPECT_EQ(log.configuration, 4);
    model->desktopNote = tall + "more\n";
    EXPECT_EQ(log.configuration, 4) << "beyond fifteen lines the height stays";

    // The same height twice gives a single refresh, from 4 to 5: unlike the flags at the end of
    // this test, this value refreshes only when it changes.
    model->vocabularyStudyDashboardHeight = 200.0;
    model->vocabularyStudyDashboardHeight = 200.0;
    EXPECT_EQ(log.configuration, 5);

    model->isTimeZoneConverterActive = true;
    model->timeZoneConverterOffsetMinutes = 90.0;
    // Counted from here, because switching the converter on and moving its offset may have caused
    // refreshes of their own.
    const int before = log.configuration;
    // Hiding the converter also ends its use: it becomes inactive and its offset returns to zero.
    // Otherwise the clocks would go on showing a shifted time with no control left to put it
    // right.
    model->showsTimeZoneConverter = false;
    EXPECT_FALSE(model->isTimeZoneConverterActive.peek());
    EXPECT_EQ(model->timeZoneConverterOffsetMinutes.peek(), 0.0);
    EXPECT_EQ(log.configuration, before + 2) << "the converter's own refresh and the setting's";

    // Two rounds of two assignments make four refreshes, which with the two above gives before +
    // 6. The second round assigns values that are already there and still counts.
    for (int i = 0; i < 2; ++i) {
        model->expandedDesktopModule = std::nullopt;
        model->isReorderingDesktopModules = false;
    }
    EXPECT_EQ(log.configuration, before + 6) << "presentation flags refresh on every assignment";
}

// These properties are the state of the running program. The test looks at what follows from a
// change: a usage event, a layout refresh, a switch passed on to the chat session and a reset of
// the study card.
TEST(AppModelSettingsTest, LiveStateEffects)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    HandlerLog log;
    log.install(*model);

    model->errorMessage = std::string("Zentrova could not do it.");
    // The same text again is not a new failure and adds no usage event. A different text adds one,
    // and clearing the message adds none.
    model->errorMessage = std::string("Zentrova could not do it.");
    EXPECT_EQ(fixture.usage->events.size(), 1u);
    model->errorMessage = std::string("Another failure.");
    EXPECT_EQ(fixture.usage->events.size(), 2u);
    model->errorMessage = std::nullopt;
    EXPECT_EQ(fixture.usage->events.size(), 2u);
    EXPECT_EQ(fixture.usage->events[0].kind, UsageEvent::Kind::applicationError);

    const Session running(fixture.clock->now(), Session::Duration::indefinitely(), true, false);
    // The layout depends on whether there is a session, not on which one. Going from none to one
    // refreshes it, and replacing one by another does not.
    model->session = running;
    EXPECT_EQ(log.configuration, 1);
    model->session = Session(fixture.clock->now(), Session::Duration::indefinitely(), false, false);
    EXPECT_EQ(log.configuration, 1) << "one session replacing another";
    model->session = std::nullopt;
    // Clearing a session that is already gone is no change of presence, so the two assignments
    // together add one refresh.
    model->session = std::nullopt;
    EXPECT_EQ(log.configuration, 2);

    // The setting is passed on to the chat session at once in both directions, without waiting for
    // a new start.
    model->keepsAILocalHistory = false;
    EXPECT_FALSE(model->aiChatSession().isLocalHistoryEnabled());
    model->keepsAILocalHistory = true;
    EXPECT_TRUE(model->aiChatSession().isLocalHistoryEnabled());

    // A card has to be on show first, so that its absence after the change of difficulty means
    // something.
    showStoredVocabularyCard(*model);
    model->vocabularyDifficulty = VocabularyDifficulty::beginner;
    EXPECT_FALSE(model->vocabularyStudy().card.peek()) << "a difficulty change resets the vocabulary card";
}

} // namespace
} // namespace quillfen
