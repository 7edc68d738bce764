/*
 * Checks what an AppModel holds right after construction: with an empty settings store, with
 * single stored values, with keys that act together, with keychain items, and with its feature
 * models in place. State goes into a ModelFixture first and makeModel comes after it, because
 * construction reads the fixture's settings store and keychain. Properties are read with peek(),
 * and where start-up writes, keeps or removes a key the fixture's store is checked as well. A
 * fresh fixture for a case keeps the values of one case from reaching the next.
 */
#include "AppModelTestSupport.h"

#include "Quillfen/DJDeck/DJControllerMIDI.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "platform/SleepEvents/FakeSleepEvents.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <functional>
#include <limits>

namespace quillfen {
namespace {

using testing::ModelFixture;

// registeredDefaults is called without a model, so this pins the table itself. The next test pins
// what a model makes of it.
TEST(AppModelConstructionTest, RegistersEightyFiveDefaults)
{
    const SettingsDictionary defaults = AppModel::registeredDefaults();
    // The lines below name just a few keys, so the count is what notices a default added or
    // dropped elsewhere. Registering a new key means raising it.
    EXPECT_EQ(defaults.size(), 85u);
    // Keys that are read but never registered.
    for (const char* key : {"appFontSize", "desktopWeatherWallpaper", "desktopAnimatedWallpaper",
             "showsImageEditorModule", "desktopLayoutPresets", "calendarEntries", "todoItems", "xFeedHashtag",
             "xFeedMentionUsername", "showsHalvaneCPU", "clockSide", "notepadSide"}) {
        // The absence matters because the model must supply its own fallback for such a key:
        // appFontSize is not in the table, yet an empty store still gives AppFontSize::standard in
        // the next test. count is used since at throws for a missing key.
        EXPECT_EQ(defaults.count(key), 0u) << key;
    }
    EXPECT_EQ(defaults.at("aiManagedVoiceSelection"), SettingsValue("gpt-realtime-2.1-mini"));
    // This default depends on the machine that runs the test, so it is compared with a fresh call
    // and not with a fixed zone name. It is a list with one entry, not a plain string.
    EXPECT_EQ(
        defaults.at("clockTimeZoneIdentifiers"), SettingsValue(std::vector<std::string>{currentTimeZoneIdentifier()}));
    EXPECT_EQ(defaults.at("retentionDays"), SettingsValue(30));
    EXPECT_EQ(defaults.at("highTemperatureThreshold"), SettingsValue(45.0));
}

TEST(AppModelConstructionTest, EmptyStoreGivesTheRegisteredDefaults)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    // The lambdas below capture this reference, so the model must stay alive until the loop over
    // the cases has run.
    const AppModel& m = *model;

    struct Case {
        const char* name;
        // The check is stored as a function and run in the loop, so one failing row is reported by
        // its name and the rows after it still run.
        std::function<bool()> holds;
    };
    const std::vector<Case> cases{
        {"appFontSize standard", [&] { return m.appFontSize.peek() == AppFontSize::standard; }},
        {"closedLidByDefault", [&] { return m.closedLidByDefault.peek(); }},
        {"allowsDisplaySleepByDefault", [&] { return m.allowsDisplaySleepByDefault.peek(); }},
        {"stopAtHighTemperature", [&] { return m.stopAtHighTemperature.peek(); }},
        {"threshold 45", [&] { return m.highTemperatureThreshold.peek() == 45.0; }},
        {"retention 30", [&] { return m.retentionDays.peek() == 30; }},
        {"dashboard shown", [&] { return m.showsDesktopTemperaturePanel.peek(); }},
        {"light appearance", [&] { return !m.usesDarkDesktopAppearance.peek(); }},
        {"theme colour", [&] { return m.halvaneThemeColor.peek() == HalvaneThemeColor::defaultColor(); }},
        {"automatic matching", [&] { return m.automaticallyMatchesSystemWallpaperAppearance.peek(); }},
        {"weather wallpaper off", [&] { return m.desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::off; }},
        {"tint off", [&] { return m.desktopWallpaperTintStyle.peek() == DesktopWallpaperTintStyle::off; }},
        {"tint scope", [&] { return m.desktopWallpaperTintScope.peek() == DesktopWallpaperTintScope::fullScreen; }},
        {"tint opacity", [&] { return m.desktopWallpaperTintOpacity.peek() == 0.22; }},
        {"animated wallpaper",
            [&] { return m.desktopAnimatedWallpaper.peek() == DesktopAnimatedWallpaperConfiguration{}; }},
        {"grid snapping", [&] { return m.snapsDesktopColumnsToGrid.peek(); }},
        {"display mode", [&] { return m.desktopDisplayMode.peek() == DesktopDisplayMode::builtInOnly; }},
        {"corner", [&] { return m.desktopCorner.peek() == DesktopCorner::topRight; }},
        {"clock style", [&] { return m.clockStyle.peek() == DesktopClockStyle::digital; }},
        {"clock face", [&] { return m.analogClockFace.peek() == DesktopAnalogClockFace::classic; }},
        {"clock font", [&] { return m.clockFontDesign.peek() == DesktopClockFontDesign::rounded; }},
        {"clock weight", [&] { return m.clockFontWeight.peek() == DesktopClockFontWeight::ultraLight; }},
        {"clock format", [&] { return m.clockFormat.peek() == DesktopClockFormat::twentyFourHour; }},
        {"clock zones",
            [&] { return m.clockTimeZoneIdentifiers.peek() == std::vector<std::string>{currentTimeZoneIdentifier()}; }},
        {"scratch sensitivity", [&] { return m.djScratchSensitivity.peek() == 0.7; }},
        {"visualizer", [&] { return m.audioVisualizerPreset.peek() == AudioVisualizerPreset::columns; }},
        {"visualizer colours",
            [&] { return m.audioVisualizerColorMode.peek() == AudioVisualizerColorMode::grayscale; }},
        {"weather place", [&] { return m.weatherLocationName.peek() == "Tokyo, Japan"; }},
        {"weather latitude", [&] { return m.weatherLatitude.peek() == 35.6762; }},
        {"weather longitude", [&] { return m.weatherLongitude.peek() == 139.6503; }},
        {"weather zone", [&] { return m.weatherTimeZoneIdentifier.peek() == "Asia/Tokyo"; }},
        {"weather country", [&] { return m.weatherCountryCode.peek().empty(); }},
        {"forecast days", [&] { return m.weatherForecastDays.peek() == 2; }},
        {"earthquakes", [&] { return m.earthquakeDisplayCount.peek() == 4; }},
        {"flight interval",
            [&] { return m.flightTrackerRefreshInterval.peek() == FlightTrackerRefreshInterval::manual; }},
        {"x count", [&] { return m.xFeedDisplayCount.peek() == 4; }},
        {"x query", [&] { return m.xFeedHashtag.peek().empty() && m.xFeedMentionUsername.peek().empty(); }},
        {"vocabulary", [&] { return m.vocabularyDifficulty.peek() == VocabularyDifficulty::intermediate; }},
        {"provider", [&] { return m.aiProvider.peek() == AIProvider::openAI; }},
        {"voice", [&] { return m.aiRealtimeVoiceSelection.peek() == AIRealtimeVoiceSelection::openAI; }},
        {"idle voice", [&] { return m.automaticallyEndsIdleVoiceMode.peek(); }},
        {"models",
            [&] {
                // Several properties share this row, so a failure under "models" does not tell
                // which of the three names differs. The rows for levels, empty content and preset
                // indices work the same way.
                return m.openAIModel.peek() == "gpt-5.6-bramble" && m.anthropicModel.peek() == "claude-sonnet-5"
                    && m.xAIModel.peek() == "grok-4.5";
            }},
        {"levels",
            [&] {
                // The main levels and the halvane levels are separate properties with different
                // start values: medium or high for the first three, low for the other three.
                return m.openAIReasoningLevel.peek() == AIReasoningLevel::medium
                    && m.anthropicReasoningLevel.peek() == AIReasoningLevel::high
                    && m.xAIReasoningLevel.peek() == AIReasoningLevel::high
                    && m.halvaneOpenAIReasoningLevel.peek() == AIReasoningLevel::low
                    && m.halvaneAnthropicReasoningLevel.peek() == AIReasoningLevel::low
                    && m.halvaneXAIReasoningLevel.peek() == AIReasoningLevel::low;
            }},
        {"local history", [&] { return m.keepsAILocalHistory.peek(); }},
        {"no readouts", [&] { return m.visibleHalvaneReadoutCount() == 0; }},
        {"empty content",
            [&] {
                return m.desktopNote.peek().empty() && m.todoItems.peek().empty() && m.calendarEntries.peek().empty();
            }},
        {"no key flags", [&] { return !m.hasXAPIToken.peek() && !m.hasAviationstackAPIKey.peek(); }},
        {"no providers", [&] { return m.configuredAIProviders.peek().empty(); }},
        {"calculator", [&] { return m.calculator.peek() == CalculatorState{}; }},
        {"no session", [&] { return !m.session.peek() && !m.errorMessage.peek(); }},
        {"preset indices",
            [&] { return m.activeDesktopPresetIndex.peek() == 0 && m.externalDesktopPresetIndex.peek() == 1; }},
        {"preset names",
            [&] {
                // Unnamed slots are empty strings in a list of three, not an empty list, so the
                // names line up by index with the three layout presets checked further down.
                return m.desktopPresetNames.peek() == QStringList{"", "", ""};
            }},
        {"module order",
            [&] { return m.desktopModuleOrder.peek() == normalizedModuleOrder(std::vector<DesktopModule>{}); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds()) << c.name;
    }

    // Visibility and sides: the corner side (right) for the corner modules, the other side (left) for
    // the rest, the notepad on the other side since the placement migration ran.
    const std::set<DesktopModule> shown{DesktopModule::clock, DesktopModule::temperature, DesktopModule::systemMetrics,
        DesktopModule::weather, DesktopModule::calendar, DesktopModule::aiChat};
    // Modules left out of this set are expected on the left. It is wider than the shown set:
    // audioVisualizer, moon and tides start hidden but still have the corner side.
    const std::set<DesktopModule> cornerSide{DesktopModule::clock, DesktopModule::temperature,
        DesktopModule::systemMetrics, DesktopModule::audioVisualizer, DesktopModule::weather, DesktopModule::moon,
        DesktopModule::tides, DesktopModule::calendar, DesktopModule::aiChat};
    // Going through allDesktopModules, and not through the two sets, also checks the modules that
    // must stay hidden. A newly added module is therefore expected hidden and on the left until it
    // is entered in the sets above.
    for (const DesktopModule module : allDesktopModules()) {
        SCOPED_TRACE(std::string(rawValue(module)));
        EXPECT_EQ(m.visibilityProperty(module).peek(), shown.count(module) == 1);
        // Right is the expected corner side because desktopCorner starts as topRight, which the
        // table above checks.
        EXPECT_EQ(m.sideProperty(module).peek(), cornerSide.count(module) ? DesktopSide::right : DesktopSide::left);
    }

    // Three identical presets of the live layout, written back.
    ASSERT_EQ(m.desktopLayoutPresets.peek().size(), 3u);
    // The size check has to come first, since this loop would pass without checking anything on an
    // empty list.
    for (const DesktopLayoutPreset& preset : m.desktopLayoutPresets.peek()) {
        EXPECT_EQ(preset, m.currentDesktopLayout());
    }
    // Reads the store directly, because a model that built the presets in memory without saving
    // them would pass the checks above. The found() check must stop the test before stored.value
    // is dereferenced.
    const auto stored = fixture.defaults->readData("desktopLayoutPresets");
    ASSERT_TRUE(stored.found());
    // The stored bytes are decoded and compared with the live list, so a layout field lost in
    // encoding or decoding shows up as a difference.
    EXPECT_EQ(decodeDesktopLayoutPresets(settingsDataString(*stored.value)).value(), m.desktopLayoutPresets.peek());

    // Migrations on a fresh installation: the two markers and the notepad placement; nothing else.
    EXPECT_EQ(fixture.defaults->storedValue("halvaneLegacyMigrationComplete"), SettingsValue(true));
    EXPECT_EQ(fixture.defaults->storedValue("halvaneNotepadPlacementDefaultMigrationComplete"), SettingsValue(true));
    EXPECT_EQ(fixture.defaults->storedValue("placesNotepadOppositeSide"), SettingsValue(true));
    // A default in use is not a stored value: the clock module is shown here although nothing is
    // stored under showsClockModule. If start-up wrote defaults back, the stored copies would win
    // over the registered table from then on.
    EXPECT_FALSE(fixture.defaults->hasStoredValue("appFontSize"));
    EXPECT_FALSE(fixture.defaults->hasStoredValue("showsClockModule"));
}

// Stores one value under one key per row and checks the property that comes of it. Rows with good
// values, such as "extraLarge", stand next to the bad ones, so a model that ignored the store and
// used defaults throughout would fail.
TEST(AppModelConstructionTest, StoredValuesOfWrongTypesOrOutOfRangeFallBack)
{
    struct Case {
        const char* key;
        // The stored type is part of the case. The string "7" read as retentionDays gives 7 and
        // "no" read as showsClockModule gives false, while true stored under the text key
        // openAIModel gives the default model name.
        SettingsValue stored;
        std::function<bool(const AppModel&)> holds;
    };
    // Comparisons with NaN are false, so an ordinary range check can let it through. The expected
    // results are 0.05 for the tint opacity and 0.35 for the scratch sensitivity, not the defaults
    // 0.22 and 0.7.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Names must match in exact spelling: "Large" and "LEFT" give the default. Numbers out of
    // range move to the nearest limit instead: opacity 0.9 becomes 0.8, forecast days 9 become 5,
    // preset index 7 becomes 2 and -1 becomes 0. A weather time zone of the wrong type gives the
    // machine's current zone, although an empty store gives "Asia/Tokyo".
    const std::vector<Case> cases{
        {"appFontSize", "Large", [](const AppModel& m) { return m.appFontSize.peek() == AppFontSize::standard; }},
        {"appFontSize", "extraLarge",
            [](const AppModel& m) { return m.appFontSize.peek() == AppFontSize::extraLarge; }},
        {"appFontSize", 3, [](const AppModel& m) { return m.appFontSize.peek() == AppFontSize::standard; }},
        {"desktopWeatherWallpaper", "FullScreen",
            [](const AppModel& m) { return m.desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::off; }},
        {"desktopWallpaperTintScope", "moduleStacks",
            [](const AppModel& m) {
                return m.desktopWallpaperTintScope.peek() == DesktopWallpaperTintScope::moduleStacks;
            }},
        {"desktopWallpaperTintScope", "sideways",
            [](const AppModel& m) {
                return m.desktopWallpaperTintScope.peek() == DesktopWallpaperTintScope::fullScreen;
            }},
        {"desktopWallpaperTintOpacity", 0.9,
            [](const AppModel& m) { return m.desktopWallpaperTintOpacity.peek() == 0.8; }},
        {"desktopWallpaperTintOpacity", nan,
            [](const AppModel& m) { return m.desktopWallpaperTintOpacity.peek() == 0.05; }},
        {"desktopDisplayMode", "separate",
            [](const AppModel& m) { return m.desktopDisplayMode.peek() == DesktopDisplayMode::separate; }},
        {"desktopCorner", "top-left",
            [](const AppModel& m) { return m.desktopCorner.peek() == DesktopCorner::topRight; }},
        {"clockSide", "LEFT", [](const AppModel& m) { return m.clockSide.peek() == DesktopSide::right; }},
        {"calculatorSide", "right", [](const AppModel& m) { return m.calculatorSide.peek() == DesktopSide::right; }},
        {"clockStyle", "Analog", [](const AppModel& m) { return m.clockStyle.peek() == DesktopClockStyle::digital; }},
        {"clockFormat", "twelveHour",
            [](const AppModel& m) { return m.clockFormat.peek() == DesktopClockFormat::twelveHour; }},
        {"clockTimeZoneIdentifiers",
            std::vector<std::string>{
                "Nowhere/Atlantis", "Europe/Paris", "Asia/Tokyo", "UTC", "America/New_York", "Europe/London"},
            [](const AppModel& m) {
                // Unknown zones are dropped before the list is cut to four. Of the six stored,
                // "Nowhere/Atlantis" goes first and "Europe/London" is the fifth of the rest, so
                // it falls off. Cutting first would leave just Paris, Tokyo and UTC.
                return m.clockTimeZoneIdentifiers.peek()
                    == std::vector<std::string>{"Europe/Paris", "Asia/Tokyo", "UTC", "America/New_York"};
            }},
        {"clockTimeZoneIdentifiers", std::vector<std::string>{"Nowhere/Atlantis"},
            [](const AppModel& m) {
                // When no stored zone is valid the list does not stay empty but gets the current
                // zone, the same result as with an empty store.
                return m.clockTimeZoneIdentifiers.peek() == std::vector<std::string>{currentTimeZoneIdentifier()};
            }},
        {"djScratchSensitivity", 5.0, [](const AppModel& m) { return m.djScratchSensitivity.peek() == 1.4; }},
        {"djScratchSensitivity", nan, [](const AppModel& m) { return m.djScratchSensitivity.peek() == 0.35; }},
        {"weatherForecastDays", 9, [](const AppModel& m) { return m.weatherForecastDays.peek() == 5; }},
        {"earthquakeDisplayCount", 1, [](const AppModel& m) { return m.earthquakeDisplayCount.peek() == 2; }},
        {"xFeedDisplayCount", 10, [](const AppModel& m) { return m.xFeedDisplayCount.peek() == 6; }},
        {"flightTrackerRefreshInterval", 30,
            [](const AppModel& m) {
                // The stored 30 matches an interval and is taken. A number that matches none, such
                // as 20 in the next row, gives manual and not the nearest interval.
                return m.flightTrackerRefreshInterval.peek() == FlightTrackerRefreshInterval::thirtyMinutes;
            }},
        {"xFeedRefreshInterval", 20,
            [](const AppModel& m) { return m.xFeedRefreshInterval.peek() == XFeedRefreshInterval::manual; }},
        {"aiManagedVoiceSelection", "gpt-live-1",
            [](const AppModel& m) {
                // The stored text is a model name, not the name of the enum value: "gpt-live-1"
                // selects openAILive, and "grok-voice-latest" in the next row selects xAI.
                return m.aiRealtimeVoiceSelection.peek() == AIRealtimeVoiceSelection::openAILive;
            }},
        {"aiManagedVoiceSelection", "grok-voice-latest",
            [](const AppModel& m) { return m.aiRealtimeVoiceSelection.peek() == AIRealtimeVoiceSelection::xAI; }},
        {"aiProvider", "anthropic", [](const AppModel& m) { return m.aiProvider.peek() == AIProvider::anthropic; }},
        {"aiProvider", "Anthropic", [](const AppModel& m) { return m.aiProvider.peek() == AIProvider::openAI; }},
        {"openAIReasoningLevel", "max",
            [](const AppModel& m) { return m.openAIReasoningLevel.peek() == AIReasoningLevel::max; }},
        {"anthropicReasoningLevel", "extreme",
            [](const AppModel& m) { return m.anthropicReasoningLevel.peek() == AIReasoningLevel::high; }},
        {"openAIModel", true, [](const AppModel& m) { return m.openAIModel.peek() == "gpt-5.6-bramble"; }},
        {"weatherTimeZoneIdentifier", SettingsData{1, 2},
            [](const AppModel& m) { return m.weatherTimeZoneIdentifier.peek() == currentTimeZoneIdentifier(); }},
        {"desktopModuleOrder", std::vector<std::string>{"moon", "bogus", "clock", "moon"},
            [](const AppModel& m) {
                const auto& order = m.desktopModuleOrder.peek();
                // From moon, bogus, clock, moon the unknown name and the second moon are dropped,
                // which leaves moon and clock in their stored order. The missing modules follow,
                // starting with temperature, until all 24 are there.
                return order.size() == 24 && order[0] == DesktopModule::moon && order[1] == DesktopModule::clock
                    && order[2] == DesktopModule::temperature;
            }},
        {"halvaneThemeColor", settingsData(R"({"red":0.18,"green":0.68,"blue":1.0})"),
            [](const AppModel& m) { return m.halvaneThemeColor.peek() == HalvaneThemeColor::defaultColor(); }},
        {"halvaneThemeColor", settingsData(R"({"red":0.5,"green":0.25,"blue":0})"),
            [](const AppModel& m) {
                // Other channel values than the default's are taken as stored, and a zero channel
                // is valid. The next row stores a plain string under the same key, which gives the
                // default colour.
                return m.halvaneThemeColor.peek() == HalvaneThemeColor{0.5, 0.25, 0};
            }},
        {"halvaneThemeColor", "not data",
            [](const AppModel& m) { return m.halvaneThemeColor.peek() == HalvaneThemeColor::defaultColor(); }},
        {"desktopAnimatedWallpaper", settingsData("{\"isEnabled\":true,\"animation\":\"glassOrbits\"}"),
            [](const AppModel& m) {
                return m.desktopAnimatedWallpaper.peek().isEnabled
                    && m.desktopAnimatedWallpaper.peek().animation == DesktopWallpaperAnimation::glassOrbits;
            }},
        {"desktopAnimatedWallpaper", settingsData("{\"isEnabled\":\"yes\"}"),
            [](const AppModel& m) {
                // A string where a boolean belongs does not count as true. The result is the
                // default configuration.
                return m.desktopAnimatedWallpaper.peek() == DesktopAnimatedWallpaperConfiguration{};
            }},
        {"calendarEntries", settingsData("not json"),
            [](const AppModel& m) { return m.calendarEntries.peek().empty(); }},
        {"calendarEntries", settingsData(R"({"2026-01-02":{"text":"Dentist","reminderDate":789000000}})"),
            [](const AppModel& m) {
                const auto& entries = m.calendarEntries.peek();
                // The size is tested first because at throws for a missing key. The reminder is
                // stored as a plain number, the one that Date::fromReference takes.
                return entries.size() == 1 && entries.at("2026-01-02").text == "Dentist"
                    && entries.at("2026-01-02").reminderDate == Date::fromReference(789000000);
            }},
        {"todoItems", settingsData(R"([{"id":"nope","text":"a","isCompleted":false}])"),
            [](const AppModel& m) { return m.todoItems.peek().empty(); }},
        {"todoItems",
            settingsData(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Buy tea","isCompleted":true}])"),
            [](const AppModel& m) {
                // The row above has the id "nope" and gives an empty list. This one has an id in
                // UUID form and is kept, so the form of the id decides whether the item is loaded.
                return m.todoItems.peek().size() == 1 && m.todoItems.peek()[0].text == "Buy tea"
                    && m.todoItems.peek()[0].isCompleted;
            }},
        {"activeDesktopPresetIndex", 7, [](const AppModel& m) { return m.activeDesktopPresetIndex.peek() == 2; }},
        {"activeDesktopPresetIndex", -1, [](const AppModel& m) { return m.activeDesktopPresetIndex.peek() == 0; }},
        {"externalDesktopPresetIndex", 9, [](const AppModel& m) { return m.externalDesktopPresetIndex.peek() == 2; }},
        {"desktopPresetNames", std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz0123"},
            [](const AppModel& m) {
                // The stored name has 30 characters, 26 letters and 4 digits. It is cut to 24,
                // which ends at x, and the two missing names are filled in as empty strings.
                return m.desktopPresetNames.peek() == QStringList{"abcdefghijklmnopqrstuvwx", "", ""};
            }},
        {"desktopLayoutPresets", settingsData("[]"),
            [](const AppModel& m) {
                // A stored but empty preset list is treated like a missing one: the three slots
                // are filled with the live layout.
                return m.desktopLayoutPresets.peek() == std::vector<DesktopLayoutPreset>(3, m.currentDesktopLayout());
            }},
        {"showsClockModule", "no", [](const AppModel& m) { return !m.showsClockModule.peek(); }},
        {"retentionDays", "7", [](const AppModel& m) { return m.retentionDays.peek() == 7; }},
    };
    for (const Case& c : cases) {
        // Several rows share a key, so the trace narrows a failure down to the key but not to the
        // row.
        SCOPED_TRACE(c.key);
        // A new fixture per row is needed because rows reuse keys and because start-up itself
        // writes to the store, for example the presets and the migration markers.
        ModelFixture fixture;
        fixture.defaults->setValue(c.key, c.stored);
        auto model = fixture.makeModel();
        EXPECT_TRUE(c.holds(*model));
    }
}

// Holds the cases that do not fit the table above, because several keys act together, because the
// store must be checked after start-up, or because a feature model has to follow a setting.
TEST(AppModelConstructionTest, StoredStateAndStartUpRules)
{
    {
        SCOPED_TRACE("the theme colour of an earlier version is shown as the default and left stored");
        ModelFixture fixture;
        // Kept in a variable so that the store can be compared with the same bytes after start-up.
        // Showing another colour must not rewrite the setting.
        const SettingsData old = settingsData(R"({"red":0.08,"green":0.52,"blue":1.0})");
        fixture.defaults->setValue("halvaneThemeColor", old);
        auto model = fixture.makeModel();
        EXPECT_EQ(model->halvaneThemeColor.peek(), HalvaneThemeColor::defaultColor());
        EXPECT_EQ(fixture.defaults->storedValue("halvaneThemeColor"), SettingsValue(old));
    }
    // Once the recommendation is marked as shown and no animated wallpaper is stored, the matching
    // setting decides: true gives fractalTerrain switched on, false gives fluidSilk switched off.
    // The mark is needed for this, since an empty store also has matching on and still gives the
    // default configuration.
    for (const bool matching : {true, false}) {
        SCOPED_TRACE("first-run wallpaper after the recommendation");
        ModelFixture fixture;
        fixture.defaults->setValue("halvaneHasShownWallpaperRecommendation", true);
        fixture.defaults->setValue("automaticallyMatchesSystemWallpaperAppearance", matching);
        auto model = fixture.makeModel();
        EXPECT_EQ(model->desktopAnimatedWallpaper.peek().isEnabled, matching);
        EXPECT_EQ(model->desktopAnimatedWallpaper.peek().animation,
            matching ? DesktopWallpaperAnimation::fractalTerrain : DesktopWallpaperAnimation::fluidSilk);
    }
    {
        SCOPED_TRACE("the older X feed query");
        ModelFixture fixture;
        // The older form has one search term plus a kind that says which field it belongs to. With
        // "mentions", the term "news" goes to the user name and the hashtag stays empty.
        fixture.defaults->setValue("xFeedKind", "mentions");
        fixture.defaults->setValue("xFeedSearchTerm", "news");
        auto model = fixture.makeModel();
        EXPECT_EQ(model->xFeedHashtag.peek(), "");
        EXPECT_EQ(model->xFeedMentionUsername.peek(), "news");
        // The older query is translated in memory. Construction does not store a hashtag under the
        // newer key.
        EXPECT_FALSE(fixture.defaults->hasStoredValue("xFeedHashtag"));
    }
    {
        SCOPED_TRACE("a cached flight of an older version is dropped");
        ModelFixture fixture;
        fixture.defaults->setValue("cachedTrackedFlightVersion", 1);
        fixture.defaults->setValue("cachedTrackedFlight", settingsData(R"({"flight":"NH1"})"));
        // The post feed is stored next to the outdated flight to show that the flight's version
        // has no effect on it.
        fixture.defaults->setValue("cachedXPostFeed",
            settingsData(
                R"({"selection":{"hashtag":"#news","mentionUsername":""},"fetchedAt":1.5,"posts":[{"id":"1","text":"a","createdAt":0,"authorName":"A","authorUsername":"a"}]})"));
        auto model = fixture.makeModel();
        EXPECT_FALSE(model->cachedTrackedFlight);
        EXPECT_FALSE(fixture.defaults->hasStoredValue("cachedTrackedFlight"));
        // Dropping the flight removes its data but not the version key. This checks that some
        // version is stored, not which number.
        EXPECT_TRUE(fixture.defaults->hasStoredValue("cachedTrackedFlightVersion"));
        // The lines below dereference the optional, so the test must stop here if the feed was not
        // loaded.
        ASSERT_TRUE(model->cachedXPostFeed);
        EXPECT_EQ(model->cachedXPostFeed->selection.hashtag, "#news");
        ASSERT_EQ(model->cachedXPostFeed->posts.size(), 1U);
        // The stored post has no image address, so that field may be missing without the feed
        // being refused.
        EXPECT_FALSE(model->cachedXPostFeed->posts[0].authorProfileImageURL);
    }
    {
        SCOPED_TRACE("an X feed that does not decode leaves the cache empty and stays stored");
        ModelFixture fixture;
        // This object lacks the selection and the fetch time that the feed in the earlier case
        // carries, so it cannot be decoded even though it is valid JSON.
        fixture.defaults->setValue("cachedXPostFeed", settingsData(R"({"posts":[]})"));
        auto model = fixture.makeModel();
        EXPECT_FALSE(model->cachedXPostFeed);
        EXPECT_TRUE(fixture.defaults->hasStoredValue("cachedXPostFeed"));
    }
    {
        SCOPED_TRACE("a cached flight of the current version is kept; one that does not decode is not");
        ModelFixture fixture;
        // Version 2 is accepted where version 1 was dropped. The empty departure and arrival
        // objects also show that their details may be missing.
        fixture.defaults->setValue("cachedTrackedFlightVersion", 2);
        fixture.defaults->setValue("cachedTrackedFlight",
            settingsData(
                R"({"requestedIdentifier":"NH1","flightIATA":"NH1","status":"landed","departure":{},"arrival":{},"fetchedAt":1})"));
        auto model = fixture.makeModel();
        ASSERT_TRUE(model->cachedTrackedFlight);
        EXPECT_EQ(model->cachedTrackedFlight->flightIATA, "NH1");
        ModelFixture damaged;
        // The version is right here but the data has none of the expected fields, so the version
        // number alone does not make a flight usable.
        damaged.defaults->setValue("cachedTrackedFlightVersion", 2);
        damaged.defaults->setValue("cachedTrackedFlight", settingsData(R"({"flight":"NH1"})"));
        EXPECT_FALSE(damaged.makeModel()->cachedTrackedFlight);
    }
    {
        SCOPED_TRACE("three stored presets: the active slot takes the live layout");
        ModelFixture fixture;
        DesktopLayoutPreset onlyMoon;
        // A layout with just the moon differs clearly from the start layout, which shows the clock
        // and hides the moon. That tells a slot left as stored from one that was overwritten.
        onlyMoon.visibleModules = {DesktopModule::moon};
        const std::vector<DesktopLayoutPreset> stored(3, onlyMoon);
        fixture.defaults->setValue("desktopLayoutPresets", settingsData(encodeDesktopLayoutPresets(stored)));
        fixture.defaults->setValue("activeDesktopPresetIndex", 1);
        auto model = fixture.makeModel();
        const auto& presets = model->desktopLayoutPresets.peek();
        ASSERT_EQ(presets.size(), 3u);
        // Loaded presets come back normalized, so the comparison needs the normalized form of what
        // was stored. Slots 0 and 2 keep their content because the active index is 1.
        EXPECT_EQ(presets[0], onlyMoon.normalized());
        EXPECT_EQ(presets[1], model->currentDesktopLayout());
        EXPECT_EQ(presets[2], onlyMoon.normalized());
        // The stored active preset is not applied: the settings win.
        EXPECT_TRUE(model->showsClockModule.peek());
    }
    {
        SCOPED_TRACE("local history stored off switches the chat session's history off");
        ModelFixture fixture;
        fixture.defaults->setValue("keepsAILocalHistory", false);
        auto model = fixture.makeModel();
        // The setting has to reach the chat session during construction. Checking the model's own
        // property would not show that it was passed on.
        EXPECT_FALSE(model->aiChatSession().isLocalHistoryEnabled());
    }
    {
        SCOPED_TRACE("idle voice timeout follows its setting");
        ModelFixture fixture;
        fixture.defaults->setValue("automaticallyEndsIdleVoiceMode", false);
        auto model = fixture.makeModel();
        EXPECT_FALSE(model->xAIRealtimeVoice().idleTimer.timeout);
        // With the setting off there is no timeout at all, not a very long one. Switching it on
        // afterwards must reach the existing timer at once, here with 180 seconds, without a new
        // model.
        model->automaticallyEndsIdleVoiceMode.set(true);
        EXPECT_EQ(model->xAIRealtimeVoice().idleTimer.timeout, std::chrono::seconds(180));
    }
}

// The fake keychain records searches and reads in order, so these cases check how start-up reaches
// its flags as well as the flags themselves.
TEST(AppModelConstructionTest, KeychainFlagsAndTheSelfTestRun)
{
    {
        ModelFixture fixture;
        fixture.keychain->store("com.quillfen.Halvane.x-api-token", "bearer-token", "token");
        fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "anthropic", "sk-ant");
        // An item of spaces and a line break exists, so it is found and read, but it must not make
        // xAI a configured provider.
        fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "xAI", "  \n");
        auto model = fixture.makeModel();
        EXPECT_TRUE(model->hasXAPIToken.peek());
        EXPECT_FALSE(model->hasAviationstackAPIKey.peek());
        EXPECT_EQ(model->configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::anthropic})
            << "a blank item is no key";
        // The whole list is compared, so order matters: five searches, and after a successful one
        // the read of that item before the next search. That makes eight entries for three stored
        // items. Another key read at start-up has to be added here.
        EXPECT_EQ(fixture.keychain->calls,
            (std::vector<std::string>{"find com.quillfen.Halvane.x-api-token/bearer-token",
                "read com.quillfen.Halvane.x-api-token/bearer-token",
                "find com.quillfen.Halvane.aviationstack-api-key/access-key",
                "find com.quillfen.Halvane.ai-api-key/openAI", "find com.quillfen.Halvane.ai-api-key/anthropic",
                "read com.quillfen.Halvane.ai-api-key/anthropic", "find com.quillfen.Halvane.ai-api-key/xAI",
                "read com.quillfen.Halvane.ai-api-key/xAI"}))
            << "start-up looks for these items, reads those it found and writes nothing";
    }
    {
        SCOPED_TRACE("the program defers the reads and the sleep watch until its first window is shown");
        ModelFixture fixture;
        fixture.keychain->store("com.quillfen.Halvane.x-api-token", "bearer-token", "token");
        // The test keeps its own shared pointer, so startCount can still be read after the
        // services have been moved into the model.
        auto sleep = std::make_shared<FakeSleepEvents>();
        fixture.sleepEvents = sleep;
        auto services = fixture.makeServices();
        // The flag has to be set before the constructor runs, which is why this case takes the
        // services and builds the model itself instead of calling makeModel.
        services.defersStartupWork = true;
        auto model = std::make_unique<AppModel>(std::move(services));
        EXPECT_TRUE(fixture.keychain->calls.empty());
        EXPECT_FALSE(model->hasXAPIToken.peek());
        EXPECT_EQ(sleep->startCount, 0);
        model->finishDeferredStartup();
        // The second call must do nothing. If it repeated the work, the keychain would record
        // twelve calls instead of six and the sleep watch would have started twice.
        model->finishDeferredStartup(); // once
        EXPECT_TRUE(model->hasXAPIToken.peek());
        EXPECT_EQ(fixture.keychain->calls.size(), 6U) << "five searches and the read of the one item found";
        EXPECT_EQ(sleep->startCount, 1);
    }
    {
        ModelFixture fixture;
        fixture.keychain->store("com.quillfen.Halvane.aviationstack-api-key", "access-key", "key");
        // The item is stored, so the search succeeds and just the read fails. Finding an item is
        // therefore not enough to set the flag.
        fixture.keychain->failRead = -25293;
        auto model = fixture.makeModel();
        EXPECT_FALSE(model->hasAviationstackAPIKey.peek()) << "a failed read counts as absent";
    }
    {
        ::setenv("HALVANE_AUDIO_SELF_TEST_OUTPUT", "/tmp/self-test.wav", 1);
        // The variable is set before the model is built, because construction is where it takes
        // effect, and removed right afterwards so that later tests in the same process do not see
        // it.
        ModelFixture fixture;
        fixture.keychain->store("com.quillfen.Halvane.x-api-token", "bearer-token", "token");
        auto model = fixture.makeModel();
        ::unsetenv("HALVANE_AUDIO_SELF_TEST_OUTPUT");
        // The token is stored, yet no search is recorded: in this mode the keychain is not touched
        // at all, and the flag stays false for that reason.
        EXPECT_TRUE(fixture.keychain->calls.empty());
        EXPECT_FALSE(model->hasXAPIToken.peek());
    }
}

// Checks the wiring between the model and the parts it owns: which store, key names, folder and
// clock they were given.
TEST(AppModelConstructionTest, OwnsItsFeatureModels)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    EXPECT_EQ(
        model->imageEditor().directory(), testing::processScratchFolder("quillfen-test-support") + "/ImageEditor");
    EXPECT_EQ(model->aiVideoInspectionPermissionBroker().alwaysAllowKey, "aiVideoInspectionAlwaysAllowed");
    // Compares addresses, not contents: the part must use the very store object of the fixture.
    // With a store of its own, values set through the fixture would not reach it.
    EXPECT_EQ(model->aiVideoInspectionPermissionBroker().defaults, fixture.defaults.get());
    EXPECT_EQ(model->aiFileAccessBroker().defaults(), fixture.defaults.get());
    EXPECT_TRUE(model->aiFileAccessBroker().grants().empty());
    EXPECT_EQ(model->vocabularyStudy().dailyCardStore().key(), "VocabularyStudy.dailyCard.v1");
    EXPECT_EQ(model->vocabularyStudy().dailyCardStore().defaults(), fixture.defaults.get());
    EXPECT_EQ(model->podcastCatcher().defaults(), fixture.defaults.get());
    // The cast through the client's base type gives null for any other kind of client, so this
    // checks which class was chosen and not merely that there is one.
    EXPECT_NE(dynamic_cast<PodcastClient*>(model->podcastCatcher().client().get()), nullptr)
        << "without a given client the model reaches the directory and feeds itself";
    EXPECT_EQ(model->synthesizer().defaults(), fixture.defaults.get());
    EXPECT_EQ(model->xAPITokenStore().service, "com.quillfen.Halvane.x-api-token");
    EXPECT_EQ(model->aviationstackAPIKeyStore().account, "access-key");
    EXPECT_EQ(model->aiAPIKeyStore().service, "com.quillfen.Halvane.ai-api-key");
    // The date comes from the fixture's clock, so the expected value does not depend on the real
    // time of the run.
    EXPECT_EQ(model->astronomyWorkspace().referenceDate(), fixture.clock->now());
    EXPECT_FALSE(model->hasDJControllerMIDI());
    // Called just for its effect: the first access creates the controller. The check before it
    // must come first, and it also shows that asking hasDJControllerMIDI creates nothing.
    model->djControllerMIDI();
    EXPECT_TRUE(model->hasDJControllerMIDI());
    EXPECT_FALSE(model->documents().isBusy.peek());
    // No handler is installed until the shell connects.
    EXPECT_FALSE(model->desktopMonitorConfigurationHandler);
    EXPECT_FALSE(model->desktopWallpaperTintHandler);
}

} // namespace
} // namespace quillfen
