/*
 * Brings stored settings up to date at start through three steps that runMigrations runs in a
 * fixed order. Values from older settings domains are copied in first, then the notepad placement
 * is set, then the app font size is derived from the clock font size. The last step reads keys the
 * first may have just copied, so it has to follow it. The first two steps record completion under
 * marker keys in the same store, while the third takes a stored app font size as its sign that
 * nothing is left to do.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/Logging.h"

#include <cmath>

namespace quillfen {

QUILLFEN_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {

// Both markers count by their presence: the checks ask whether a value is stored, not whether it
// is true.
constexpr const char* legacyMigrationMarker = "halvaneLegacyMigrationComplete";
constexpr const char* notepadPlacementMigrationMarker = "halvaneNotepadPlacementDefaultMigrationComplete";

} // namespace

// Only keys in this list are taken over from older domains. A key added here later does not reach
// a store that already carries the legacy marker, because the copy is not run there again.
const std::vector<std::string>& AppModel::legacyDefaultsKeys()
{
    static const std::vector<std::string> keys{"appFontSize", "closedLidByDefault", "allowsDisplaySleepByDefault",
        "stopAtHighTemperature", "highTemperatureThreshold", "retentionDays", "showsDesktopTemperaturePanel",
        "usesDarkDesktopAppearance", "halvaneThemeColor", "automaticallyMatchesSystemWallpaperAppearance",
        "desktopWallpaperTintStyle", "desktopWallpaperTintScope", "desktopWallpaperTintOpacity",
        "snapsDesktopColumnsToGrid", "desktopCorner", "clockSide", "temperatureSide", "systemMetricsSide",
        "calculatorSide", "synthesizerSide", "weatherSide", "moonSide", "tidesSide", "earthquakesSide",
        "flightTrackerSide", "xFeedSide", "podcastsSide", "calendarSide", "notepadSide", "todoListSide",
        "imageEditorSide", "documentsSide", "vocabularyStudySide", "showsClockModule", "clockStyle", "analogClockFace",
        "clockFontDesign", "clockFontSize", "clockFontWeight", "clockFormat", "clockTimeZoneIdentifiers",
        "showsTimeZoneConverter", "showsTemperatureModule", "showsSystemMetricsModule", "showsCalculatorModule",
        "showsAudioVisualizerModule", "showsAudioRecorderModule", "showsSynthesizerModule", "audioVisualizerPreset",
        "audioVisualizerColorMode", "audioVisualizerIsDetached", "showsWeatherModule", "weatherLocationName",
        "weatherLatitude", "weatherLongitude", "weatherTimeZoneIdentifier", "weatherCountryCode", "weatherForecastDays",
        "showsCalendarModule", "calendarEntries", "syncsCalendarEntriesToApple", "selectedAppleCalendarIdentifier",
        "showsMoonModule", "showsTidesModule", "showsEarthquakesModule", "earthquakeDisplayCount",
        "showsFlightTrackerModule", "flightTrackerIdentifier", "flightTrackerRefreshInterval", "showsXFeedModule",
        "showsPodcastsModule", "showsNotepadModule", "showsTodoListModule", "showsAIChatModule",
        "showsImageEditorModule", "showsDocumentsModule", "showsVocabularyStudyModule", "vocabularyDifficulty",
        "aiChatIsDetached", "aiChatSide", "aiProvider", "aiManagedVoiceSelection", "openAIModel", "anthropicModel",
        "xAIModel", "openAIReasoningLevel", "anthropicReasoningLevel", "xAIReasoningLevel", "keepsAILocalHistory",
        "placesNotepadOppositeSide", "desktopNote", "todoItems"};
    return keys;
}

// For one key the first source in the list that holds a value wins, so the caller's order decides
// between domains. A null source is skipped.
void AppModel::migrateLegacyDefaults(SettingsStore& defaults, const std::vector<SettingsStore*>& olderDomains)
{
    if (defaults.hasStoredValue(legacyMigrationMarker)) {
        return;
    }
    for (const std::string& key : legacyDefaultsKeys()) {
        // A value already in the current store is kept, which also makes it harmless to repeat a
        // run that was interrupted halfway.
        if (defaults.hasStoredValue(key)) {
            continue;
        }
        for (const SettingsStore* source : olderDomains) {
            if (auto value = source ? source->storedValue(key) : std::nullopt) {
                defaults.setValue(key, std::move(*value));
                break;
            }
        }
    }
    // Written last, so a run that stops before this line is taken up again at the next start.
    defaults.setValue(legacyMigrationMarker, true);
}

void AppModel::migrateNotepadPlacementDefault(SettingsStore& defaults)
{
    if (defaults.hasStoredValue(notepadPlacementMigrationMarker)) {
        return;
    }
    // Overwrites whatever is stored, including a value the legacy copy has just brought in. The
    // marker limits this to one time, so a later choice by the user stays.
    defaults.setValue(std::string(DesktopLayoutKeys::placesNotepadOppositeSide), true);
    defaults.setValue(notepadPlacementMigrationMarker, true);
}

void AppModel::migrateClockFontSize(SettingsStore& defaults)
{
    // An app font size that is already stored, copied or chosen, wins over one derived from the
    // clock.
    if (defaults.hasStoredValue("appFontSize")) {
        return;
    }
    const auto stored = defaults.storedValue("clockFontSize");
    if (!stored) {
        return;
    }
    // A number as it is, a numeric string converted, anything else 0.
    const double points = stored->toDouble();
    // 50 points correspond to scale 1, so a stored 60 gives 1.2 and the size nearest to that is
    // saved. A value that is not a number gives scale 0.
    const AppFontSize size = appFontSizeNearestToScale(points / 50.0);
    defaults.setValue("appFontSize", std::string(rawValue(size)));
}

void AppModel::runMigrations()
{
    if (!m_defaults->hasStoredValue(legacyMigrationMarker)) {
        std::vector<std::unique_ptr<SettingsStore>> opened;
        // These plain pointers stay valid because the vector above owns the stores until the copy
        // is done.
        std::vector<SettingsStore*> sources;
        std::vector<std::string> unreadable;
        for (const char* domain : {SettingsStore::tillowmarkDomain, SettingsStore::quillfenDomain}) {
            if (!m_openLegacyDomain) {
                // Without an opener both lists stay empty, so the copy below finds no sources and
                // just sets the marker.
                break;
            }
            if (auto store = m_openLegacyDomain(domain)) {
                // The pointer is taken before the move on the next line, which leaves the local
                // one null.
                sources.push_back(store.get());
                opened.push_back(std::move(store));
            } else {
                unreadable.emplace_back(domain);
            }
        }
        // An older domain that cannot be read now may be readable at a later start (a damaged file
        // put right, a permission mended): nothing is taken over and the migration stays unmarked
        // until every older domain reads, so that the earlier domain still comes first then.
        if (unreadable.empty()) {
            migrateLegacyDefaults(*m_defaults, sources);
        } else {
            for (const std::string& domain : unreadable) {
                qCWarning(lcAppModel,
                    "The older settings domain %s cannot be read; its settings are taken over at a later start",
                    domain.c_str());
            }
        }
    }
    migrateNotepadPlacementDefault(*m_defaults);
    migrateClockFontSize(*m_defaults);
}

} // namespace quillfen
