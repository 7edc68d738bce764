/*
 * Supplies the default settings, loads the stored ones into observable properties, and attaches
 * the handlers that write later changes back and pass them on to the layout, wallpaper, audio and
 * assistant code. registeredDefaults, readSettings and installChangeHandlers are tied together by
 * key strings and raw values, so a renamed key or a new range has to be carried through wherever
 * it appears. To-dos and calendar entries take a longer route: a stored list that does not read is
 * set aside first, and saving waits until that has worked. To-do saves are also merged within one
 * turn of the event loop, so saveStoredListsForTermination has to run at shutdown to write what is
 * still pending.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

// Keys of the settings without a property of their own.
constexpr const char* xFeedKindKey = "xFeedKind";
// Read together with xFeedKind as a fallback for xFeedHashtag and xFeedMentionUsername; no change
// handler here writes either key, so they stay as found.
constexpr const char* xFeedSearchTermKey = "xFeedSearchTerm";
constexpr const char* aiManagedVoiceSelectionKey = "aiManagedVoiceSelection";
constexpr const char* hasShownWallpaperRecommendationKey = "halvaneHasShownWallpaperRecommendation";

// The lower bound is above zero, so a tint that is switched on keeps some opacity; switching it
// off is the job of the tint style, not of this number.
constexpr double minimumTintOpacity = 0.05;
constexpr double maximumTintOpacity = 0.8;

// Translated at each call rather than held in a constant, because the result depends on the
// translators installed at that moment. The default dictionary and the reading fallback both use
// it, so they agree within one language.
QString tokyoName()
{
    return QCoreApplication::translate("AppModel", "Tokyo, Japan");
}

// NaN needs its own branch: comparisons with it are false, so std::clamp would hand it straight
// back. Thus 0.0 gives 0.05, 1.0 gives 0.8, 0.22 is unchanged and NaN gives 0.05.
double clampedTintOpacity(double value)
{
    return std::isnan(value) ? minimumTintOpacity : std::clamp(value, minimumTintOpacity, maximumTintOpacity);
}

// Clamps while the value is still 64 bits wide and narrows afterwards. With the range 2 to 8, a
// stored 4294967298 gives 8; narrowed first, it would typically wrap to 2 and look valid. The
// minimum must not exceed the maximum.
int clampedInt(std::int64_t value, int minimum, int maximum)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, minimum, maximum));
}

// Saturates instead of wrapping: 3000000000 becomes the largest int, not a negative number.
int toInt(std::int64_t value)
{
    return clampedInt(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// A missing text becomes an empty data value, so a caller that writes the result replaces the
// stored value even when encoding gave nothing.
SettingsData encodedOrEmpty(const std::optional<std::string>& text)
{
    return text ? settingsData(*text) : SettingsData{};
}

// Gives nullopt when the configuration cannot be written as JSON text; the caller passes that
// through encodedOrEmpty and so stores empty data.
std::optional<std::string> animatedWallpaperData(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    auto text = encodeJsonText(configuration.toJson());
    if (!text) {
        return std::nullopt;
    }
    return std::move(text).value();
}

} // namespace

// MARK: Registration

SettingsDictionary AppModel::registeredDefaults()
{
    // The dictionary is just built and returned here; nothing is written to the store. Several
    // defaults are repeated as fallbacks in readSettings, and the two have to be kept in step.
    SettingsDictionary defaults;
    // Assigning through insert_or_assign means that a key set twice keeps the later value, whereas
    // a plain insert would keep the earlier one.
    const auto set
        = [&](const std::string& key, SettingsValue value) { defaults.insert_or_assign(key, std::move(value)); };
    // Appearance, wallpaper and tint.
    set("usesDarkDesktopAppearance", false);
    set("halvaneThemeColor", encodedOrEmpty(HalvaneThemeColor::defaultColor().storedData()));
    set("automaticallyMatchesSystemWallpaperAppearance", true);
    set("desktopWallpaperTintStyle", "off");
    set("desktopWallpaperTintScope", "fullScreen");
    set("desktopWallpaperTintOpacity", 0.22);
    // Dashboard and layout.
    set("showsDesktopTemperaturePanel", true);
    set("snapsDesktopColumnsToGrid", true);
    set("desktopDisplayMode", "builtInOnly");
    set("desktopCorner", "topRight");
    set("desktopModuleOrder", SettingsValue(rawValues(normalizedModuleOrder(std::vector<DesktopModule>{}))));
    set("activeDesktopPresetIndex", 0);
    set("externalDesktopPresetIndex", 1);
    set("desktopPresetNames", SettingsValue(std::vector<std::string>{"", "", ""}));
    set("placesNotepadOppositeSide", true);
    // Module visibility (the image editor's flag is not registered).
    for (const DesktopModule module : allDesktopModules()) {
        if (module == DesktopModule::imageEditor) {
            continue;
        }
        // Six modules start out shown: clock, temperature, system metrics, weather, calendar and
        // AI chat. A module added to allDesktopModules gets false here unless it is named in this
        // condition.
        const bool shown = module == DesktopModule::clock || module == DesktopModule::temperature
            || module == DesktopModule::systemMetrics || module == DesktopModule::weather
            || module == DesktopModule::calendar || module == DesktopModule::aiChat;
        set(std::string(showsModuleKey(module)), shown);
    }
    // Clock.
    set("clockStyle", "digital");
    set("analogClockFace", "classic");
    set("clockFontDesign", "rounded");
    set("clockFontWeight", "ultraLight");
    set("clockFormat", "twentyFourHour");
    set("clockTimeZoneIdentifiers", SettingsValue(std::vector<std::string>{currentTimeZoneIdentifier()}));
    set("showsTimeZoneConverter", false);
    // Media modules.
    set("djScratchSensitivity", 0.7);
    set("audioVisualizerPreset", "columns");
    set("audioVisualizerColorMode", "grayscale");
    set("audioVisualizerIsDetached", false);
    // Weather.
    set("weatherLocationName", tokyoName().toStdString());
    set("weatherLatitude", 35.6762);
    set("weatherLongitude", 139.6503);
    set("weatherTimeZoneIdentifier", "Asia/Tokyo");
    set("weatherCountryCode", "");
    set("weatherForecastDays", 2);
    // Calendar and notepad.
    set("syncsCalendarEntriesToApple", false);
    set("selectedAppleCalendarIdentifier", "");
    set("desktopNote", "");
    // Feeds.
    set("earthquakeDisplayCount", 4);
    set("flightTrackerIdentifier", "");
    set("flightTrackerRefreshInterval", 0);
    set("xFeedDisplayCount", 4);
    set("xFeedRefreshInterval", 0);
    set(xFeedKindKey, "hashtag");
    set(xFeedSearchTermKey, "");
    // Vocabulary and assistant.
    set("vocabularyDifficulty", "intermediate");
    set("aiChatIsDetached", false);
    set("aiProvider", "openAI");
    set(aiManagedVoiceSelectionKey, "gpt-realtime-2.1-mini");
    set("automaticallyEndsIdleVoiceMode", true);
    set("openAIModel", "gpt-5.6-bramble");
    set("anthropicModel", "claude-sonnet-5");
    set("xAIModel", "grok-4.5");
    set("openAIReasoningLevel", "medium");
    set("anthropicReasoningLevel", "high");
    set("xAIReasoningLevel", "high");
    set("halvaneOpenAIReasoningLevel", "low");
    set("halvaneAnthropicReasoningLevel", "low");
    set("halvaneXAIReasoningLevel", "low");
    set("keepsAILocalHistory", true);
    // Keep-awake sessions and temperature history.
    set("closedLidByDefault", true);
    set("allowsDisplaySleepByDefault", true);
    set("stopAtHighTemperature", true);
    set("highTemperatureThreshold", 45.0);
    set("retentionDays", 30);
    return defaults;
}

// MARK: Reading

void AppModel::readSettings(const std::optional<SettingsData>& storedAnimatedWallpaper)
{
    // Where an application object exists, this has to run on that object's thread. Without one the
    // check passes, so the settings can also be read before the application is created.
    Q_ASSERT(
        QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread());
    SettingsStore& store = *m_defaults;
    const auto readBool = [&](const char* key) { return store.boolValue(key); };
    const auto readString = [&](const char* key) { return store.stringValue(key); };
    // Missing text and text that fromRaw does not know both end in the fallback, so a stored value
    // from an unknown set of names cannot leave a property without a value. The return type is
    // deduced from both returns, so the fallback must have exactly the type that fromRaw's
    // optional holds.
    const auto readEnum = [&](const char* key, auto fromRaw, auto fallback) {
        const auto stored = store.readString(key);
        if (stored.found()) {
            if (const auto value = fromRaw(*stored.value)) {
                return *value;
            }
        }
        return fallback;
    };
    // Gives nullopt when the key does not read as data. Calendar entries and to-dos look at
    // storedValue as well, which lets them tell a key that is absent from one that holds something
    // of another type.
    const auto readData = [&](const char* key) -> std::optional<std::string> {
        const auto stored = store.readData(key);
        if (!stored.found()) {
            return std::nullopt;
        }
        return settingsDataString(*stored.value);
    };

    // From here on the order of statements matters in places: later properties are derived by
    // peeking at earlier ones. The wallpaper needs the appearance flag, module sides need the
    // corner, and weatherPlace needs the five weather fields.
    appFontSize.initialize(readEnum("appFontSize", appFontSizeFromRawValue, AppFontSize::standard));
    closedLidByDefault.initialize(readBool("closedLidByDefault"));
    allowsDisplaySleepByDefault.initialize(readBool("allowsDisplaySleepByDefault"));
    stopAtHighTemperature.initialize(readBool("stopAtHighTemperature"));
    highTemperatureThreshold.initialize(store.doubleValue("highTemperatureThreshold"));
    // The stored number is 64 bits wide; toInt holds it at the limits of int, but no narrower
    // range is applied to the days.
    retentionDays.initialize(toInt(store.integerValue("retentionDays")));
    showsDesktopTemperaturePanel.initialize(readBool("showsDesktopTemperaturePanel"));
    usesDarkDesktopAppearance.initialize(readBool("usesDarkDesktopAppearance"));
    halvaneThemeColor.initialize(HalvaneThemeColor::fromStoredData(readData("halvaneThemeColor")));
    automaticallyMatchesSystemWallpaperAppearance.initialize(readBool("automaticallyMatchesSystemWallpaperAppearance"));
    desktopWeatherWallpaper.initialize(
        readEnum("desktopWeatherWallpaper", desktopWeatherWallpaperModeFromRawValue, DesktopWeatherWallpaperMode::off));
    desktopWallpaperTintStyle.initialize(
        readEnum("desktopWallpaperTintStyle", desktopWallpaperTintStyleFromRawValue, DesktopWallpaperTintStyle::off));
    // A two-way choice: the exact text moduleStacks selects that scope, and anything else, a
    // missing value included, means full screen. The clock style and clock format below are read
    // in the same manner.
    desktopWallpaperTintScope.initialize(
        readString("desktopWallpaperTintScope") == std::optional<std::string>("moduleStacks")
            ? DesktopWallpaperTintScope::moduleStacks
            : DesktopWallpaperTintScope::fullScreen);
    // Stored numbers can lie outside the range, so they pass through the same clamp that
    // installChangeHandlers gives the property as its normalizer.
    desktopWallpaperTintOpacity.initialize(clampedTintOpacity(store.doubleValue("desktopWallpaperTintOpacity")));

    // The animated wallpaper: the stored configuration, else the first-run choice.
    DesktopAnimatedWallpaperConfiguration wallpaper;
    // A stored configuration that is present but does not parse or decode leaves the
    // default-constructed wallpaper. It does not fall through to the first-run choice, so damaged
    // data cannot switch the fractal terrain on.
    if (storedAnimatedWallpaper) {
        if (auto json = parseJsonText(settingsDataString(*storedAnimatedWallpaper))) {
            if (auto decoded = DesktopAnimatedWallpaperConfiguration::fromJson(json.value())) {
                wallpaper = std::move(decoded).value();
            }
        }
    } else if (store.boolValue(hasShownWallpaperRecommendationKey)
        && automaticallyMatchesSystemWallpaperAppearance.peek()) {
        // Reached when no configuration was passed in, the recommendation flag is stored as true
        // and the automatic appearance is on. That last condition is peeked from its property,
        // which is why it has to be initialized further up. The choice is put in the property and
        // not written to the store here.
        wallpaper.isEnabled = true;
        wallpaper.animation = DesktopWallpaperAnimation::fractalTerrain;
    }
    desktopAnimatedWallpaper.initialize(wallpaper);

    snapsDesktopColumnsToGrid.initialize(readBool("snapsDesktopColumnsToGrid"));
    desktopDisplayMode.initialize(
        readEnum("desktopDisplayMode", desktopDisplayModeFromRawValue, DesktopDisplayMode::builtInOnly));
    desktopCorner.initialize(readEnum("desktopCorner", desktopCornerFromRawValue, DesktopCorner::topRight));

    // Sides in declaration order, the image editor's flag between its side and the documents' side.
    const bool notepadOpposite = store.boolValue(std::string(DesktopLayoutKeys::placesNotepadOppositeSide));
    // The fallback side depends on the corner just read and on the notepad flag, so this may not
    // move above either of them. The temporary string behind c_str() lives until the end of the
    // full expression, which covers the whole of readEnum's use of it.
    const auto readSide = [&](DesktopModule module) {
        const DesktopSide fallback = defaultDesktopSide(module, desktopCorner.peek(), notepadOpposite);
        sideProperty(module).initialize(
            readEnum(std::string(sideKey(module)).c_str(), desktopSideFromRawValue, fallback));
    };
    for (const DesktopModule module :
        {DesktopModule::clock, DesktopModule::temperature, DesktopModule::systemMetrics, DesktopModule::calculator,
            DesktopModule::audioVisualizer, DesktopModule::audioRecorder, DesktopModule::synthesizer,
            DesktopModule::djDeck, DesktopModule::audioClipEditor, DesktopModule::videoEditor, DesktopModule::weather,
            DesktopModule::moon, DesktopModule::tides, DesktopModule::earthquakes, DesktopModule::flightTracker,
            DesktopModule::xFeed, DesktopModule::podcasts, DesktopModule::calendar, DesktopModule::notepad,
            DesktopModule::todoList, DesktopModule::aiChat, DesktopModule::imageEditor}) {
        // The modules are named one by one instead of taken from allDesktopModules, so a new
        // module needs an entry here; installChangeHandlers, in contrast, picks it up from that
        // list.
        readSide(module);
    }
    showsImageEditorModule.initialize(readBool("showsImageEditorModule"));
    readSide(DesktopModule::documents);
    readSide(DesktopModule::vocabularyStudy);

    // An absent or unreadable order becomes an empty list, which the same normalizer turns into
    // the order that registeredDefaults uses. There is therefore one source for the default order.
    const auto storedOrder = store.readStringList(std::string(DesktopLayoutKeys::desktopModuleOrder));
    desktopModuleOrder.initialize(normalizedModuleOrder(storedOrder.valueOr({})));

    showsClockModule.initialize(readBool("showsClockModule"));
    clockStyle.initialize(readString("clockStyle") == std::optional<std::string>("analog")
            ? DesktopClockStyle::analog
            : DesktopClockStyle::digital);
    analogClockFace.initialize(
        readEnum("analogClockFace", desktopAnalogClockFaceFromRawValue, DesktopAnalogClockFace::classic));
    clockFontDesign.initialize(
        readEnum("clockFontDesign", desktopClockFontDesignFromRawValue, DesktopClockFontDesign::rounded));
    clockFontWeight.initialize(
        readEnum("clockFontWeight", desktopClockFontWeightFromRawValue, DesktopClockFontWeight::ultraLight));
    clockFormat.initialize(readString("clockFormat") == std::optional<std::string>("twelveHour")
            ? DesktopClockFormat::twelveHour
            : DesktopClockFormat::twentyFourHour);
    // The stored list goes through the normalizer together with the current time zone, the same
    // zone that makes up the registered default.
    clockTimeZoneIdentifiers.initialize(normalizedClockTimeZoneIdentifiers(
        readStoredStringList(store, "clockTimeZoneIdentifiers", m_applicationSupportDirectory, m_clock->now()),
        currentTimeZoneIdentifier()));
    showsTimeZoneConverter.initialize(readBool("showsTimeZoneConverter"));
    // These flags are read in a hand-written list; the rest are read singly or in the second loop
    // further down. A new module's visibility has to be added to one of them, or its property is
    // not initialized here.
    for (const DesktopModule module :
        {DesktopModule::temperature, DesktopModule::systemMetrics, DesktopModule::calculator,
            DesktopModule::audioVisualizer, DesktopModule::audioRecorder, DesktopModule::synthesizer,
            DesktopModule::djDeck, DesktopModule::audioClipEditor, DesktopModule::videoEditor}) {
        visibilityProperty(module).initialize(readBool(std::string(showsModuleKey(module)).c_str()));
    }
    // NaN is caught before std::clamp, which would let it through, and becomes the lower bound.
    // Otherwise the range is 0.35 to 1.4: a stored 2.0 reads as 1.4, 0 reads as 0.35, and the
    // registered 0.7 stays.
    const double sensitivity = store.doubleValue("djScratchSensitivity");
    djScratchSensitivity.initialize(std::isnan(sensitivity) ? 0.35 : std::clamp(sensitivity, 0.35, 1.4));
    audioVisualizerPreset.initialize(
        readEnum("audioVisualizerPreset", audioVisualizerPresetFromRawValue, AudioVisualizerPreset::columns));
    audioVisualizerColorMode.initialize(readEnum(
        "audioVisualizerColorMode", audioVisualizerColorModeFromRawValue, AudioVisualizerColorMode::grayscale));
    audioVisualizerIsDetached.initialize(readBool("audioVisualizerIsDetached"));
    showsWeatherModule.initialize(readBool("showsWeatherModule"));
    weatherLocationName.initialize(readString("weatherLocationName").value_or(tokyoName().toStdString()));
    weatherLatitude.initialize(store.doubleValue("weatherLatitude"));
    weatherLongitude.initialize(store.doubleValue("weatherLongitude"));
    weatherTimeZoneIdentifier.initialize(readString("weatherTimeZoneIdentifier").value_or(currentTimeZoneIdentifier()));
    weatherCountryCode.initialize(readString("weatherCountryCode").value_or(""));
    // Gathers the five location fields into one value, so it must follow their initialization.
    // Later changes to a single field go through syncWeatherPlace instead.
    weatherPlace.initialize(WeatherPlace{weatherLocationName.peek(), weatherLatitude.peek(), weatherLongitude.peek(),
        weatherTimeZoneIdentifier.peek(), weatherCountryCode.peek()});
    // Between 2 and 5 days: a stored 0 reads as 2, and 14 reads as 5.
    weatherForecastDays.initialize(clampedInt(store.integerValue("weatherForecastDays"), 2, 5));
    showsCalendarModule.initialize(readBool("showsCalendarModule"));
    CalendarEntries entries;
    // The raw stored value is asked for first, so a key that holds something other than data still
    // enters this branch and is treated as unreadable instead of absent.
    if (const auto stored = store.storedValue("calendarEntries")) {
        // Entries that do not read are kept aside as they were; while they cannot be, they are never
        // saved over (the changes stay in memory and are saved once they are kept).
        const auto data = readData("calendarEntries");
        // A failure with an empty message stands for a value that is not data at all, so that case
        // and a failed decode meet in the one else branch below.
        auto decoded
            = data ? decodeCalendarEntries(*data) : Result<CalendarEntries, std::string>(Failure(std::string()));
        if (decoded) {
            entries = std::move(decoded).value();
        } else {
            // The raw value is handed over, not the decoded text, so even a value of the wrong
            // type can be kept. The entries in memory start out empty in this case, which is why
            // saveCalendarEntries has to ask before it writes.
            m_unreadableCalendarEntries.keep(m_applicationSupportDirectory, "calendarEntries", *stored, m_clock->now());
        }
    }
    calendarEntries.initialize(std::move(entries));
    // The property and its stored key have different names here and on the next line. The key
    // strings have to match those in registeredDefaults and in the change handlers, or the setting
    // would be written under one name and read under another.
    syncsCalendarEntriesToEvolution.initialize(readBool("syncsCalendarEntriesToApple"));
    selectedEvolutionCalendarIdentifier.initialize(readString("selectedAppleCalendarIdentifier").value_or(""));
    showsMoonModule.initialize(readBool("showsMoonModule"));
    showsTidesModule.initialize(readBool("showsTidesModule"));
    showsEarthquakesModule.initialize(readBool("showsEarthquakesModule"));
    earthquakeDisplayCount.initialize(clampedInt(store.integerValue("earthquakeDisplayCount"), 2, 8));
    // Not a stored setting: each reading of the settings starts with no earthquake selected.
    selectedEarthquakeEvent.initialize(std::nullopt);
    showsFlightTrackerModule.initialize(readBool("showsFlightTrackerModule"));
    flightTrackerIdentifier.initialize(readString("flightTrackerIdentifier").value_or(""));
    // The interval is stored as a number of minutes. A number that matches no known interval falls
    // back to manual instead of being rounded to a neighbour; the change handler writes the same
    // unit through minutes().
    flightTrackerRefreshInterval.initialize(
        flightTrackerRefreshIntervalFromMinutes(store.integerValue("flightTrackerRefreshInterval"))
            .value_or(FlightTrackerRefreshInterval::manual));
    showsXFeedModule.initialize(readBool("showsXFeedModule"));
    showsPodcastsModule.initialize(readBool("showsPodcastsModule"));
    {
        // The X query, also from the two older keys.
        const bool mentions = readString(xFeedKindKey) == std::optional<std::string>("mentions");
        // One older search term served both kinds of query, so the older kind decides which of the
        // two properties inherits it. With the kind mentions and the term abc, the hashtag becomes
        // empty and the username becomes abc; with the kind hashtag it is the reverse.
        const std::string searchTerm = readString(xFeedSearchTermKey).value_or("");
        // The newer key wins whenever it reads as text, even as empty text, so a hashtag that was
        // cleared on purpose is not filled again from the older term.
        xFeedHashtag.initialize(readString("xFeedHashtag").value_or(mentions ? std::string() : searchTerm));
        xFeedMentionUsername.initialize(
            readString("xFeedMentionUsername").value_or(mentions ? searchTerm : std::string()));
    }
    xFeedDisplayCount.initialize(clampedInt(store.integerValue("xFeedDisplayCount"), 2, 6));
    xFeedRefreshInterval.initialize(xFeedRefreshIntervalFromMinutes(store.integerValue("xFeedRefreshInterval"))
                                        .value_or(XFeedRefreshInterval::manual));
    for (const DesktopModule module : {DesktopModule::notepad, DesktopModule::todoList, DesktopModule::aiChat,
             DesktopModule::documents, DesktopModule::vocabularyStudy}) {
        visibilityProperty(module).initialize(readBool(std::string(showsModuleKey(module)).c_str()));
    }
    vocabularyDifficulty.initialize(
        readEnum("vocabularyDifficulty", vocabularyDifficultyFromRawValue, VocabularyDifficulty::intermediate));
    aiChatIsDetached.initialize(readBool("aiChatIsDetached"));
    aiProvider.initialize(readEnum("aiProvider", aiProviderFromRawValue, AIProvider::openAI));
    // A missing selection is passed on as empty text, which leaves the choice of a default to
    // aiRealtimeVoiceSelectionFromStored.
    aiRealtimeVoiceSelection.initialize(
        aiRealtimeVoiceSelectionFromStored(readString(aiManagedVoiceSelectionKey).value_or("")));
    automaticallyEndsIdleVoiceMode.initialize(readBool("automaticallyEndsIdleVoiceMode"));
    // The one-time rewrite of an older stored voice name.
    if (store.stringValue(aiManagedVoiceSelectionKey) == std::optional<std::string>("gpt-realtime-mini")) {
        // The property above has already been read from the old name, so this changes the stored
        // text alone. Afterwards the comparison no longer matches, which is what makes the rewrite
        // happen once.
        store.setValue(aiManagedVoiceSelectionKey, "gpt-realtime-2.1-mini");
    }
    // The three model names repeat those in registeredDefaults; a new default model has to be
    // entered in both places. Stored names are taken as they are, with no check against a list.
    openAIModel.initialize(readString("openAIModel").value_or("gpt-5.6-bramble"));
    anthropicModel.initialize(readString("anthropicModel").value_or("claude-sonnet-5"));
    xAIModel.initialize(readString("xAIModel").value_or("grok-4.5"));
    openAIReasoningLevel.initialize(
        readEnum("openAIReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::medium));
    anthropicReasoningLevel.initialize(
        readEnum("anthropicReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::high));
    xAIReasoningLevel.initialize(readEnum("xAIReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::high));
    halvaneOpenAIReasoningLevel.initialize(
        readEnum("halvaneOpenAIReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::low));
    halvaneAnthropicReasoningLevel.initialize(
        readEnum("halvaneAnthropicReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::low));
    halvaneXAIReasoningLevel.initialize(
        readEnum("halvaneXAIReasoningLevel", aiReasoningLevelFromRawValue, AIReasoningLevel::low));
    keepsAILocalHistory.initialize(readBool("keepsAILocalHistory"));
    desktopNote.initialize(readString("desktopNote").value_or(""));
    std::vector<DesktopTodoItem> items;
    if (const auto stored = store.storedValue("todoItems")) {
        // Every to-do that reads is kept; the stored list as it was is kept aside first.
        const auto data = readData("todoItems");
        // A stored value that is not data counts as an incomplete, empty list, so it takes the
        // same path as a list with damaged items: kept aside first, then replaced.
        auto decoded = data ? decodeReadableDesktopTodoItems(*data) : ReadableElements<DesktopTodoItem>{{}, false};
        items = std::move(decoded.elements);
        if (!decoded.complete) {
            // The order protects the dropped items: the shortened list is written after the full
            // stored value has been kept, and not at all when keeping it fails. If writing came
            // first, items that do not read would be gone for good.
            if (m_unreadableTodoItems.keep(m_applicationSupportDirectory, "todoItems", *stored, m_clock->now())) {
                // When the readable items cannot be encoded, the stored list stays as it was, and
                // the properties still get the items that were read.
                if (const auto encoded = encodeDesktopTodoItems(items)) {
                    store.setValue("todoItems", settingsData(*encoded));
                }
            }
        }
    }
    // Asked for just when no unreadable list is held. A list that comes back replaces the items
    // read from the store as a whole; the two are not merged.
    if (!m_unreadableTodoItems.isHeld()) {
        if (auto kept = takeUnsavedTodoItems()) {
            items = std::move(*kept);
        }
    }
    todoItems.initialize(std::move(items));
    // Starts out in agreement with the held state, so the user interface can tell from the first
    // moment that changes are staying in memory. saveTodoItemsNow keeps it current afterwards.
    todoItemsAreUnsaved.initialize(m_unreadableTodoItems.isHeld());
    // A held list is tried again on its own, not only at the next change.
    m_unreadableTodoItems.retryWhileHeld(m_clock, [this] { saveTodoItemsNow(); });
    m_unreadableCalendarEntries.retryWhileHeld(m_clock, [this] { saveCalendarEntries(); });
}

// The stored list's text, byte for byte what encodeDesktopTodoItems writes (nlohmann's compact dump:
// each object's keys in sorted order, strings escaped as it escapes them), written straight into one
// buffer: a long list is saved at every change, and building a JSON tree of ten thousand objects to dump
// it cost some forty times more. An item with a reminder (its date a number in the dump's own form) or
// with text that is not valid UTF-8 (replaced as the dump replaces it) is written by the dump itself.
struct AppModel::TodoItemsEncoding {
    // Kept between calls so that its capacity can be reused: clearing the text normally leaves the
    // memory in place, and the next save of a list of similar length hardly needs to allocate.
    std::string buffer;

    // Accepts well-formed UTF-8 only: no cut-off sequences, overlong forms, surrogates or values
    // beyond U+10FFFF. Empty text is valid. The check guards appendEscaped, which copies bytes
    // from 0x80 upward without looking at them.
    static bool isValidUTF8(const std::string& text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const auto byte = static_cast<unsigned char>(text[at]);
            std::size_t length = 0;
            if (byte < 0x80) {
                ++at;
                continue;
            }
            // Two-byte sequences start at 0xC2, because 0xC0 and 0xC1 could only begin overlong
            // forms of plain ASCII characters; those fall through to the final return false.
            if (byte >= 0xC2 && byte <= 0xDF) {
                length = 2;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                length = 3;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                length = 4;
            } else {
                return false;
            }
            // Checked before the following bytes are read: a text that ends in the middle of a
            // character is refused, and the indexing below stays inside the string.
            if (at + length > text.size()) {
                return false;
            }
            const auto second = static_cast<unsigned char>(text[at + 1]);
            // Four lead bytes narrow the range of the second byte. After 0xE0 and 0xF0 the raised
            // minimum refuses overlong forms; after 0xED the lowered maximum refuses surrogates,
            // and after 0xF4 values above U+10FFFF. So E2 82 AC passes, while ED A0 80 fails
            // because A0 is above 9F.
            const unsigned char low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high) {
                return false;
            }
            // The second byte is already checked, so this starts at the third; for a two-byte
            // character the loop does not run.
            for (std::size_t next = 2; next < length; ++next) {
                const auto continuation = static_cast<unsigned char>(text[at + next]);
                if (continuation < 0x80 || continuation > 0xBF) {
                    return false;
                }
            }
            at += length;
        }
        return true;
    }

    // The id as the stored form writes it: upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
    void appendUuid(const QUuid& id)
    {
        static const char* const digits = "0123456789ABCDEF";
        // Writes exactly count digits, highest first, with leading zeros kept. For the value 0x2F
        // and a count of 4 the shifts are 12, 8, 4 and 0, which gives 002F. The shift must be
        // signed, since the loop ends when it goes below zero.
        const auto appendHex = [this](std::uint64_t value, int count) {
            for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) {
                buffer += digits[(value >> shift) & 0xF];
            }
        };
        appendHex(id.data1, 8);
        buffer += '-';
        appendHex(id.data2, 4);
        buffer += '-';
        appendHex(id.data3, 4);
        buffer += '-';
        // The fourth group is held as two separate bytes in QUuid: 0x9A and 0x01 combine to
        // 0x9A01. The first is widened before it is shifted.
        appendHex((std::uint64_t(id.data4[0]) << 8) | id.data4[1], 4);
        buffer += '-';
        // The last six bytes are collected into one 48-bit number, first byte highest, so that the
        // twelve digits come out in byte order. A 32-bit integer would lose the first two bytes.
        std::uint64_t node = 0;
        for (int index = 2; index < 8; ++index) {
            node = (node << 8) | id.data4[index];
        }
        appendHex(node, 12);
    }

    // Expects text that has passed isValidUTF8. Quotes, backslashes and control characters are
    // escaped, and other bytes go through unchanged, so characters outside ASCII stay as UTF-8
    // instead of becoming escapes.
    void appendEscaped(const std::string& text)
    {
        // Lower case here, unlike the digits of the id: the two forms have to match what the dump
        // writes for each.
        static const char* const hex = "0123456789abcdef";
        buffer += '"';
        for (const char c : text) {
            switch (c) {
            case '"':
                buffer += "\\\"";
                break;
            case '\\':
                buffer += "\\\\";
                break;
            case '\b':
                buffer += "\\b";
                break;
            case '\f':
                buffer += "\\f";
                break;
            case '\n':
                buffer += "\\n";
                break;
            case '\r':
                buffer += "\\r";
                break;
            case '\t':
                buffer += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    buffer += "\\u00";
                    buffer += hex[static_cast<unsigned char>(c) >> 4];
                    buffer += hex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    buffer += c;
                }
            }
        }
        buffer += '"';
    }

    // Gives nullopt as soon as one item cannot be written, so the caller stores either the whole
    // list or nothing new. An empty list gives a pair of brackets.
    std::optional<std::string> encode(const std::vector<DesktopTodoItem>& items)
    {
        // Needed at the start and not just at the end: the finished text of the last call is still
        // in the buffer, or half a list if that call gave up.
        buffer.clear();
        buffer += '[';
        for (const DesktopTodoItem& item : items) {
            // A size above 1 means that something already follows the opening bracket. Testing the
            // buffer instead of an index serves both ways of writing an item.
            if (buffer.size() > 1) {
                buffer += ',';
            }
            if (item.reminderDate || !isValidUTF8(item.text)) {
                auto text = encodeJsonText(desktopTodoItemToJson(item));
                if (!text) {
                    return std::nullopt;
                }
                buffer += text.value();
                continue;
            }
            // The keys have to stay in sorted order, id, isCompleted, text, to match the dump. The
            // id is written without its closing quote, which comes with the next literal.
            buffer += "{\"id\":\"";
            appendUuid(item.id);
            buffer += item.isCompleted ? "\",\"isCompleted\":true,\"text\":" : "\",\"isCompleted\":false,\"text\":";
            appendEscaped(item.text);
            buffer += '}';
        }
        buffer += ']';
        // Returns a copy; moving the buffer out would give away the capacity it is kept for.
        return buffer;
    }
};

void AppModel::saveTodoItemsSoon()
{
    // The first change in a turn is saved at once, and later ones just mark the list as changed
    // until the queued call runs. Five changes in one turn therefore cause two saves: one for the
    // first change and one for the state after the fifth.
    if (m_todoItemsSaveQueued) {
        m_todoItemsChangedSinceSave = true;
        return;
    }
    saveTodoItemsNow();
    m_todoItemsSaveQueued = true;
    // Queued, so it runs after the current event has been handled. With this as the context
    // object, Qt drops the call if the model is destroyed first, so the lambda does not run on a
    // dead object.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before saving, so that a change made from inside the save is handled as a
            // new first change and not left waiting for a call that has already run.
            m_todoItemsSaveQueued = false;
            if (m_todoItemsChangedSinceSave) {
                saveTodoItemsNow();
            }
        },
        Qt::QueuedConnection);
}

void AppModel::saveTodoItemsNow(bool relayout)
{
    m_todoItemsChangedSinceSave = false;
    // A stored list that could not be set aside is never saved over.
    const bool wasUnsaved = todoItemsAreUnsaved.peek();
    // Asked anew on each save, since an earlier attempt to set the stored list aside may have
    // failed and a later one may succeed. The flag is updated before the write so that it reflects
    // this attempt.
    todoItemsAreUnsaved = !m_unreadableTodoItems.maySave(m_clock->now());
    if (!todoItemsAreUnsaved.peek()) {
        // Created at the first save and reused after that. A shared pointer lets the header get by
        // with a declaration of the type, because the deleter is fixed here, where the type is
        // complete.
        if (!m_todoItemsEncoding) {
            m_todoItemsEncoding = std::make_shared<TodoItemsEncoding>();
        }
        // If encoding fails, the stored list keeps its previous content; the change is then in
        // memory alone.
        if (const auto data = m_todoItemsEncoding->encode(todoItems.peek())) {
            m_defaults->setValue("todoItems", settingsData(*data));
        }
    }
    // The layout is refreshed when the unsaved state flips in either direction, not on ordinary
    // saves. Callers that do not want the layout touched pass false.
    if (relayout && wasUnsaved != todoItemsAreUnsaved.peek()) {
        refreshLayout();
    }
}

void AppModel::saveCalendarEntries()
{
    // Entries that could not be set aside are never saved over.
    if (!m_unreadableCalendarEntries.maySave(m_clock->now())) {
        return;
    }
    if (const auto data = encodeCalendarEntries(calendarEntries.peek())) {
        m_defaults->setValue("calendarEntries", settingsData(*data));
    }
}

void AppModel::saveStoredListsForTermination()
{
    // The queued save may not get its turn once the event loop is ending, so a change that is
    // still waiting for it is written directly. Without a pending change the stored list is
    // already up to date or held.
    if (m_todoItemsChangedSinceSave) {
        saveTodoItemsNow();
    }
    // Held lists get one last attempt at once instead of waiting for their next scheduled retry.
    // This comes after the pending save, so that the newest items are the ones in play.
    m_unreadableTodoItems.retryNow();
    m_unreadableCalendarEntries.retryNow();
    m_podcastCatcher->saveHeldSubscriptions();
}

int AppModel::visibleHalvaneReadoutCount() const
{
    // Counts the readouts that are switched on, from 0 to 3; with CPU and storage on and memory
    // off it gives 2.
    return int(showsHalvaneCPU.get()) + int(showsHalvaneMemory.get()) + int(showsHalvaneStorage.get());
}

void AppModel::applyIdleVoiceModeSetting()
{
    // A reference, because the settings below have to reach the voice model's own timer and not a
    // copy of it.
    XAIRealtimeVoiceIdleTimer& timer = m_xAIRealtimeVoice->idleTimer;
    // 180 seconds when the setting is on, no timeout when it is off. The restart follows the
    // assignment so that the new limit takes effect for a timer that is already in use.
    timer.timeout = automaticallyEndsIdleVoiceMode.peek() ? std::optional(std::chrono::seconds(180)) : std::nullopt;
    timer.restart();
}

// MARK: Change effects

void AppModel::refreshLayout()
{
    // Handlers are optional: until one has been assigned, a change is saved and the layout call
    // does nothing. The other handlers in this code are tested in the same way before they are
    // called.
    if (desktopMonitorConfigurationHandler) {
        desktopMonitorConfigurationHandler();
    }
}

void AppModel::syncLayout()
{
    m_layoutOperations.syncLayout();
}

void AppModel::applyTint()
{
    // Style, opacity and scope are passed together, so the receiver gets a complete state even if
    // a single one of them changed. When several change in a row, the earlier calls carry a
    // mixture of new and old values.
    if (desktopWallpaperTintHandler) {
        desktopWallpaperTintHandler(
            desktopWallpaperTintStyle.peek(), desktopWallpaperTintOpacity.peek(), desktopWallpaperTintScope.peek());
    }
}

void AppModel::recordUsage(const UsageEvent& event)
{
    // Recording is optional: without a store for usage events the event is dropped without notice.
    if (m_usageEvents) {
        m_usageEvents->record(event, m_clock->now());
    }
}

double AppModel::notepadCardHeight(const std::string& text) const
{
    // The fixed part of 23 and the text both grow with the font scale. The text part is capped at
    // the height of a full stack of lines: at scale 1, with a text of 40 and a cap of 100, the
    // card is 63 high, and with a text of 130 it is 123.
    const double s = scale(appFontSize.peek());
    return 23 * s
        + std::min(measuredNoteHeight(noteLead(text, noteCardLineLimit), s, noteCardLineLimit),
            measuredLineStackHeight(noteCardLineLimit, s));
}

void AppModel::hideModuleEffects(DesktopModule module)
{
    // Called from the visibility handlers after the flag has been stored and the layout synced. It
    // ends what a hidden module could keep doing unseen, such as playing sound or holding the full
    // desktop view.
    switch (module) {
    case DesktopModule::audioRecorder:
        m_audioRecorder->stopPlayback();
        break;
    case DesktopModule::synthesizer:
        synthesizerIsExpanded.set(false);
        // The full view is left just when this module occupies it; hiding one module must not
        // close another that is shown full. The two editors below make the same test.
        if (fullDesktopModule.peek() == DesktopModule::synthesizer) {
            exitFullDesktopModule();
        }
        break;
    case DesktopModule::djDeck:
        // Controller input is switched off first and the automatic mix is stopped before the decks
        // are paused, so by the time of the pause neither has been left on to act on them.
        djControllerMIDI().setEnabled(false);
        m_djCoordinator->stopDJAIMix();
        m_djDeck->pause();
        m_djScratchDeck->pause();
        djDeckIsExpanded.set(false);
        break;
    case DesktopModule::audioClipEditor:
        m_audioClipEditor->pause();
        audioClipEditorIsExpanded.set(false);
        if (fullDesktopModule.peek() == DesktopModule::audioClipEditor) {
            exitFullDesktopModule();
        }
        break;
    case DesktopModule::videoEditor:
        m_videoEditor->pause();
        videoEditorIsExpanded.set(false);
        if (fullDesktopModule.peek() == DesktopModule::videoEditor) {
            exitFullDesktopModule();
        }
        break;
    case DesktopModule::podcasts:
        m_podcastCatcher->stop();
        break;
    case DesktopModule::aiChat:
        m_aiChatDictation->cancel();
        m_xAIRealtimeVoice->stop();
        break;
    case DesktopModule::vocabularyStudy:
        m_vocabularyStudy->reset();
        break;
    // Modules not named above need nothing beyond the layout change.
    default:
        break;
    }
}

void AppModel::installChangeHandlers()
{
    // The handlers hold this plain pointer and own nothing, so the store has to live as long as
    // the properties that can call them.
    SettingsStore* store = m_defaults.get();
    // Handlers receive the previous value as their argument; the new one is taken from the
    // property with peek(). This and writeRaw are captured by copy, since both are gone once this
    // method returns.
    const auto write = [store](const char* key, SettingsValue value) { store->setValue(key, std::move(value)); };
    // The view is copied into a string of its own before it is stored, so the stored value does
    // not depend on the lifetime of the raw name.
    const auto writeRaw = [write](const char* key, std::string_view raw) { write(key, std::string(raw)); };

    appFontSize.setChangeHandler([this, writeRaw](const AppFontSize&) {
        writeRaw("appFontSize", rawValue(appFontSize.peek()));
        refreshLayout();
    });
    usesDarkDesktopAppearance.setChangeHandler(
        [this, write](const bool&) { write("usesDarkDesktopAppearance", usesDarkDesktopAppearance.peek()); });
    halvaneThemeColor.setChangeHandler([this, write](const HalvaneThemeColor&) {
        write("halvaneThemeColor", encodedOrEmpty(halvaneThemeColor.peek().storedData()));
    });
    automaticallyMatchesSystemWallpaperAppearance.setChangeHandler([this, write](const bool&) {
        const bool value = automaticallyMatchesSystemWallpaperAppearance.peek();
        write("automaticallyMatchesSystemWallpaperAppearance", value);
        if (automaticWallpaperAppearanceHandler) {
            automaticWallpaperAppearanceHandler(value);
        }
    });

    // Wallpaper and tint.
    desktopWeatherWallpaper.setChangeHandler([this, writeRaw](const DesktopWeatherWallpaperMode& previous) {
        const DesktopWeatherWallpaperMode mode = desktopWeatherWallpaper.peek();
        writeRaw("desktopWeatherWallpaper", rawValue(mode));
        // The tint preset is applied on entering the full-screen mode, which is what the previous
        // value is needed for. A tint adjusted afterwards is kept until the mode is left and
        // entered again.
        if (mode == DesktopWeatherWallpaperMode::fullScreen && previous != DesktopWeatherWallpaperMode::fullScreen) {
            // Going through set runs the handlers of the tint properties, which save the new
            // values and apply the tint. The style follows the present appearance, so the style
            // handler below, which sets the appearance from the style, arrives at the same light
            // or dark value.
            desktopWallpaperTintStyle.set(
                usesDarkDesktopAppearance.peek() ? DesktopWallpaperTintStyle::dark : DesktopWallpaperTintStyle::white);
            desktopWallpaperTintScope.set(DesktopWallpaperTintScope::fullScreen);
            desktopWallpaperTintOpacity.set(0.22);
        }
        if (desktopWeatherWallpaperHandler) {
            desktopWeatherWallpaperHandler();
        }
    });
    desktopWallpaperTintStyle.setChangeHandler([this, writeRaw](const DesktopWallpaperTintStyle&) {
        const DesktopWallpaperTintStyle style = desktopWallpaperTintStyle.peek();
        writeRaw("desktopWallpaperTintStyle", rawValue(style));
        // A dark or other active style also decides the desktop's appearance. Off says nothing
        // about light or dark, so the appearance then stays as it is.
        if (style != DesktopWallpaperTintStyle::off) {
            usesDarkDesktopAppearance.set(style == DesktopWallpaperTintStyle::dark);
        }
        applyTint();
    });
    desktopWallpaperTintScope.setChangeHandler([this, writeRaw](const DesktopWallpaperTintScope&) {
        writeRaw("desktopWallpaperTintScope", rawValue(desktopWallpaperTintScope.peek()));
        applyTint();
    });
    // The same bounds as on reading, now for changes made at run time; the handler below therefore
    // stores a value that is already in range.
    desktopWallpaperTintOpacity.setNormalizer(clampedTintOpacity);
    desktopWallpaperTintOpacity.setChangeHandler([this, write](const double&) {
        write("desktopWallpaperTintOpacity", desktopWallpaperTintOpacity.peek());
        applyTint();
    });
    // Normalized before the handler sees it, so the stored text and the configuration given to the
    // wallpaper handler are the same.
    desktopAnimatedWallpaper.setNormalizer(
        [](const DesktopAnimatedWallpaperConfiguration& configuration) { return configuration.normalized(); });
    desktopAnimatedWallpaper.setChangeHandler([this, write](const DesktopAnimatedWallpaperConfiguration&) {
        write("desktopAnimatedWallpaper", encodedOrEmpty(animatedWallpaperData(desktopAnimatedWallpaper.peek())));
        if (desktopAnimatedWallpaperHandler) {
            desktopAnimatedWallpaperHandler(desktopAnimatedWallpaper.peek());
        }
        reevaluateSystemAudioCapture();
    });

    // Dashboard and layout.
    showsDesktopTemperaturePanel.setChangeHandler([this, write](const bool&) {
        const bool shown = showsDesktopTemperaturePanel.peek();
        write("showsDesktopTemperaturePanel", shown);
        if (desktopMonitorVisibilityHandler) {
            desktopMonitorVisibilityHandler(shown);
        }
        reevaluateSystemAudioCapture();
        // The synthesizer is active when the whole panel and its own module are both shown. The
        // visibility handler further down tests the same pair, so whichever of the two changes
        // last gives the right result.
        m_synthesizer->setActive(shown && showsSynthesizerModule.peek());
        if (!shown) {
            m_audioRecorder->stopPlayback();
        }
    });
    snapsDesktopColumnsToGrid.setChangeHandler([this, write](const bool&) {
        write("snapsDesktopColumnsToGrid", snapsDesktopColumnsToGrid.peek());
        if (desktopMonitorGridSnappingHandler) {
            desktopMonitorGridSnappingHandler(snapsDesktopColumnsToGrid.peek());
        }
    });
    desktopDisplayMode.setChangeHandler([this, writeRaw](const DesktopDisplayMode&) {
        writeRaw("desktopDisplayMode", rawValue(desktopDisplayMode.peek()));
        refreshLayout();
    });
    desktopCorner.setChangeHandler([this, writeRaw](const DesktopCorner&) {
        writeRaw("desktopCorner", rawValue(desktopCorner.peek()));
        if (desktopMonitorPositionHandler) {
            desktopMonitorPositionHandler(desktopCorner.peek());
        }
    });
    desktopModuleOrder.setChangeHandler([this, write](const std::vector<DesktopModule>&) {
        write("desktopModuleOrder", SettingsValue(rawValues(desktopModuleOrder.peek())));
        syncLayout();
    });
    for (const DesktopModule module : allDesktopModules()) {
        // The handler keeps this pointer, which works because the property belongs to the model
        // and not to the loop. The key below is an owned string for the same reason: the handler
        // outlives this pass of the loop.
        Observable<bool>* visibility = &visibilityProperty(module);
        const std::string visibilityKey(showsModuleKey(module));
        visibility->setChangeHandler([this, module, visibilityKey, visibility, store](const bool&) {
            const bool shown = visibility->peek();
            store->setValue(visibilityKey, shown);
            // The flag is stored and the layout synced before the module's effects are ended, so
            // exitFullDesktopModule and the other calls in hideModuleEffects already meet the new
            // visibility.
            syncLayout();
            if (module == DesktopModule::audioVisualizer) {
                reevaluateSystemAudioCapture();
            }
            if (module == DesktopModule::synthesizer) {
                m_synthesizer->setActive(showsSynthesizerModule.peek() && showsDesktopTemperaturePanel.peek());
            }
            if (!shown) {
                hideModuleEffects(module);
            }
        });
        Observable<DesktopSide>* moduleSide = &sideProperty(module);
        const std::string key(sideKey(module));
        moduleSide->setChangeHandler([this, key, moduleSide, store](const DesktopSide&) {
            store->setValue(key, std::string(rawValue(moduleSide->peek())));
            syncLayout();
        });
    }
    for (auto [property, key] :
        {std::pair{&showsHalvaneCPU, "showsHalvaneCPU"}, std::pair{&showsHalvaneMemory, "showsHalvaneMemory"},
            std::pair{&showsHalvaneStorage, "showsHalvaneStorage"}}) {
        // Plain copies of the pair's members: before C++20 a lambda may not capture the names of a
        // structured binding. The loops over models, reasoning levels and flags below do it for
        // the same reason.
        Observable<bool>* readout = property;
        const char* readoutKey = key;
        readout->setChangeHandler([this, readout, readoutKey, write](const bool&) {
            write(readoutKey, readout->peek());
            syncLayout();
        });
    }

    // Clock.
    clockStyle.setChangeHandler([this, writeRaw](const DesktopClockStyle&) {
        writeRaw("clockStyle", rawValue(clockStyle.peek()));
        syncLayout();
    });
    analogClockFace.setChangeHandler([this, writeRaw](const DesktopAnalogClockFace&) {
        writeRaw("analogClockFace", rawValue(analogClockFace.peek()));
        syncLayout();
    });
    clockFontDesign.setChangeHandler([this, writeRaw](const DesktopClockFontDesign&) {
        writeRaw("clockFontDesign", rawValue(clockFontDesign.peek()));
        syncLayout();
    });
    clockFontWeight.setChangeHandler([this, writeRaw](const DesktopClockFontWeight&) {
        writeRaw("clockFontWeight", rawValue(clockFontWeight.peek()));
        syncLayout();
    });
    clockFormat.setChangeHandler([this, writeRaw](const DesktopClockFormat&) {
        writeRaw("clockFormat", rawValue(clockFormat.peek()));
        syncLayout();
    });
    clockTimeZoneIdentifiers.setChangeHandler([this, write](const std::vector<std::string>&) {
        write("clockTimeZoneIdentifiers", SettingsValue(clockTimeZoneIdentifiers.peek()));
        refreshLayout();
    });
    showsTimeZoneConverter.setChangeHandler([this, write](const bool&) {
        write("showsTimeZoneConverter", showsTimeZoneConverter.peek());
        // Switching the converter off also clears its live state, so a shifted time does not
        // remain in force without the control that would reset it. Switching it on leaves that
        // state alone.
        if (!showsTimeZoneConverter.peek()) {
            isTimeZoneConverterActive.set(false);
            timeZoneConverterOffsetMinutes.set(0.0);
        }
        refreshLayout();
    });

    // Media modules.
    djScratchSensitivity.setChangeHandler(
        [this, write](const double&) { write("djScratchSensitivity", djScratchSensitivity.peek()); });
    audioVisualizerPreset.setChangeHandler([this, writeRaw](const AudioVisualizerPreset&) {
        writeRaw("audioVisualizerPreset", rawValue(audioVisualizerPreset.peek()));
    });
    audioVisualizerColorMode.setChangeHandler([this, writeRaw](const AudioVisualizerColorMode&) {
        writeRaw("audioVisualizerColorMode", rawValue(audioVisualizerColorMode.peek()));
    });
    audioVisualizerIsDetached.setChangeHandler([this, write](const bool&) {
        write("audioVisualizerIsDetached", audioVisualizerIsDetached.peek());
        refreshLayout();
    });

    // Weather (the location keys are written by the location operations).
    weatherLocationName.setChangeHandler([this](const std::string&) { syncWeatherPlace(); });
    weatherLatitude.setChangeHandler([this](const double&) { syncWeatherPlace(); });
    weatherLongitude.setChangeHandler([this](const double&) { syncWeatherPlace(); });
    weatherTimeZoneIdentifier.setChangeHandler([this](const std::string&) { syncWeatherPlace(); });
    weatherCountryCode.setChangeHandler([this](const std::string&) { syncWeatherPlace(); });
    weatherForecastDays.setChangeHandler([this, write](const int&) {
        write("weatherForecastDays", weatherForecastDays.peek());
        refreshLayout();
    });

    // Calendar, notepad and to-dos.
    syncsCalendarEntriesToEvolution.setChangeHandler(
        [this, write](const bool&) { write("syncsCalendarEntriesToApple", syncsCalendarEntriesToEvolution.peek()); });
    selectedEvolutionCalendarIdentifier.setChangeHandler([this, write](const std::string&) {
        write("selectedAppleCalendarIdentifier", selectedEvolutionCalendarIdentifier.peek());
    });
    calendarEntries.setChangeHandler([this](const CalendarEntries&) { saveCalendarEntries(); });
    // The flag is shared and lives on the heap because the handler calls itself through set: the
    // nested call has to see the value that the outer one has set, also if the handler has been
    // copied.
    desktopNote.setChangeHandler([this, store, reverting = std::make_shared<bool>(false)](const std::string& previous) {
        // A note the settings file cannot hold (with room left for every other setting) is refused: it
        // goes back to what is stored, announced, and says it is full until it is changed again.
        if (!*reverting && !store->setValue("desktopNote", desktopNote.peek(), SettingsStore::roomForOtherSettings)) {
            *reverting = true;
            // This runs the handler again with the flag raised. The nested call skips the write,
            // since the store still holds this text, leaves the full marker alone, and refreshes
            // the layout if the height differs.
            desktopNote.set(std::string(previous));
            *reverting = false;
            // Set after the nested call, and followed by a return because that call has already
            // compared the heights.
            desktopNoteIsFull = true;
            return;
        }
        // An accepted change takes the full marker away again; the nested call of a refused one
        // must not.
        if (!*reverting) {
            desktopNoteIsFull = false;
        }
        // Heights are compared, not texts, so typing within a line, or beyond the line limit of
        // the card, does not refresh the layout.
        if (notepadCardHeight(previous) != notepadCardHeight(desktopNote.peek())) {
            refreshLayout();
        }
    });
    todoItems.setChangeHandler([this](const std::vector<DesktopTodoItem>& previous) {
        saveTodoItemsSoon();
        // Adding or removing an item changes the length of the list and so the layout; ticking an
        // item or editing its text is saved without a refresh.
        if (previous.size() != todoItems.peek().size()) {
            refreshLayout();
        }
    });

    // Feeds.
    earthquakeDisplayCount.setNormalizer([](const int& count) { return std::clamp(count, 2, 8); });
    earthquakeDisplayCount.setChangeHandler([this, write](const int&) {
        write("earthquakeDisplayCount", earthquakeDisplayCount.peek());
        refreshLayout();
    });
    flightTrackerIdentifier.setChangeHandler(
        [this, write](const std::string&) { write("flightTrackerIdentifier", flightTrackerIdentifier.peek()); });
    flightTrackerRefreshInterval.setChangeHandler([this, write](const FlightTrackerRefreshInterval&) {
        // Stored as a number of minutes, the form that flightTrackerRefreshIntervalFromMinutes
        // turns back into an interval on reading.
        write("flightTrackerRefreshInterval", minutes(flightTrackerRefreshInterval.peek()));
    });
    xFeedHashtag.setChangeHandler([this, write](const std::string&) {
        write("xFeedHashtag", xFeedHashtag.peek());
        refreshLayout();
    });
    xFeedMentionUsername.setChangeHandler([this, write](const std::string&) {
        write("xFeedMentionUsername", xFeedMentionUsername.peek());
        refreshLayout();
    });
    xFeedDisplayCount.setNormalizer([](const int& count) { return std::clamp(count, 2, 6); });
    xFeedDisplayCount.setChangeHandler(
        [this, write](const int&) { write("xFeedDisplayCount", xFeedDisplayCount.peek()); });
    xFeedRefreshInterval.setChangeHandler([this, write](const XFeedRefreshInterval&) {
        write("xFeedRefreshInterval", minutes(xFeedRefreshInterval.peek()));
    });

    // Vocabulary and assistant.
    vocabularyDifficulty.setChangeHandler([this, writeRaw](const VocabularyDifficulty&) {
        writeRaw("vocabularyDifficulty", rawValue(vocabularyDifficulty.peek()));
        // The study state is reset after the new difficulty has been stored, so questions chosen
        // for the old level do not carry over.
        m_vocabularyStudy->reset();
        refreshLayout();
    });
    aiChatIsDetached.setChangeHandler([this, write](const bool&) {
        write("aiChatIsDetached", aiChatIsDetached.peek());
        refreshLayout();
    });
    aiProvider.setChangeHandler(
        [this, writeRaw](const AIProvider&) { writeRaw("aiProvider", rawValue(aiProvider.peek())); });
    aiRealtimeVoiceSelection.setChangeHandler([this, writeRaw](const AIRealtimeVoiceSelection&) {
        // What is stored is the identifier of the model, which has to be text that
        // aiRealtimeVoiceSelectionFromStored recognizes at the next start.
        writeRaw(aiManagedVoiceSelectionKey, quillfen::modelIdentifier(aiRealtimeVoiceSelection.peek()));
    });
    automaticallyEndsIdleVoiceMode.setChangeHandler([this, write](const bool&) {
        write("automaticallyEndsIdleVoiceMode", automaticallyEndsIdleVoiceMode.peek());
        // Takes effect at once: the idle timer gets its new limit and is restarted, instead of
        // waiting for the next voice session.
        applyIdleVoiceModeSetting();
    });
    for (auto [property, key] : {std::pair{&openAIModel, "openAIModel"}, std::pair{&anthropicModel, "anthropicModel"},
             std::pair{&xAIModel, "xAIModel"}}) {
        Observable<std::string>* model = property;
        const char* modelKey = key;
        model->setChangeHandler([model, modelKey, write](const std::string&) { write(modelKey, model->peek()); });
    }
    for (auto [property, key] : {std::pair{&openAIReasoningLevel, "openAIReasoningLevel"},
             std::pair{&anthropicReasoningLevel, "anthropicReasoningLevel"},
             std::pair{&xAIReasoningLevel, "xAIReasoningLevel"},
             std::pair{&halvaneOpenAIReasoningLevel, "halvaneOpenAIReasoningLevel"},
             std::pair{&halvaneAnthropicReasoningLevel, "halvaneAnthropicReasoningLevel"},
             std::pair{&halvaneXAIReasoningLevel, "halvaneXAIReasoningLevel"}}) {
        Observable<AIReasoningLevel>* level = property;
        const char* levelKey = key;
        level->setChangeHandler(
            [level, levelKey, writeRaw](const AIReasoningLevel&) { writeRaw(levelKey, rawValue(level->peek())); });
    }
    keepsAILocalHistory.setChangeHandler([this, write](const bool&) {
        write("keepsAILocalHistory", keepsAILocalHistory.peek());
        // The chat session is told directly as well, since storing the flag alone would not change
        // how the running session treats its history.
        m_aiChatSession->setLocalHistoryEnabled(keepsAILocalHistory.peek());
    });

    // Keep-awake sessions and temperature history.
    for (auto [property, key] : {std::pair{&closedLidByDefault, "closedLidByDefault"},
             std::pair{&allowsDisplaySleepByDefault, "allowsDisplaySleepByDefault"},
             std::pair{&stopAtHighTemperature, "stopAtHighTemperature"}}) {
        Observable<bool>* flag = property;
        const char* flagKey = key;
        flag->setChangeHandler([flag, flagKey, write](const bool&) { write(flagKey, flag->peek()); });
    }
    highTemperatureThreshold.setChangeHandler(
        [this, write](const double&) { write("highTemperatureThreshold", highTemperatureThreshold.peek()); });
    retentionDays.setChangeHandler([this, write](const int&) { write("retentionDays", retentionDays.peek()); });

    // Live state.
    session.setChangeHandler([this](const std::optional<Session>& previous) {
        // The layout depends on whether there is a session, not on which one: starting or ending
        // one refreshes it, while replacing or updating a running one does not.
        if (previous.has_value() != session.peek().has_value()) {
            refreshLayout();
        }
    });
    errorMessage.setChangeHandler([this](const std::optional<std::string>& previous) {
        // Clearing the message or setting the same text again is not counted, so one lasting error
        // is recorded once.
        if (errorMessage.peek() && errorMessage.peek() != previous) {
            // The clock and expanded values are the same for whatever error occurs and do not say
            // where it came from; the kind is what marks the event.
            recordUsage(UsageEvent{
                UsageEvent::Kind::applicationError, DesktopModule::clock, DesktopModuleUsageEvent::expanded});
        }
    });
    // These states affect the layout but are not written to the store by their handlers, so they
    // do not carry over to the next start through this code.
    for (Observable<bool>* flag : {&isReorderingDesktopModules, &isTimeZoneConverterActive, &synthesizerIsExpanded,
             &djDeckIsExpanded, &audioClipEditorIsExpanded, &videoEditorIsExpanded, &weatherDashboardShowsForecast}) {
        flag->setChangeHandler([this](const bool&) { refreshLayout(); });
    }
    fullDesktopModule.setChangeHandler([this](const std::optional<DesktopModule>&) { refreshLayout(); });
    expandedDesktopModule.setChangeHandler([this](const std::optional<DesktopModule>&) { refreshLayout(); });
    for (Observable<std::optional<double>>* measured : {&vocabularyStudyDashboardHeight, &weatherDashboardHeight}) {
        measured->setChangeHandler([this, measured](const std::optional<double>& previous) {
            // An equal height leaves the layout alone, which keeps repeated measurements from
            // causing repeated refreshes. Going from no height to 120 counts as a change, as does
            // 120 to 121; 120 to 120 does not.
            if (previous != measured->peek()) {
                refreshLayout();
            }
        });
    }
}

} // namespace quillfen
