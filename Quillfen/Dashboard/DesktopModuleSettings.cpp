/*
 * Answers fixed questions about each module: which settings keys hold its visibility and column,
 * how it is shown large, and which column it falls back to. Nothing here reads or writes a
 * setting; the functions only return names and choices for the caller to apply. The keys come from
 * a table indexed by canonical position, the rest from switches whose default branch takes in
 * every module not listed.
 */
#include "Quillfen/Dashboard/DesktopModuleSettings.h"

#include <array>

namespace quillfen {

namespace {

// The two key names of one module. The views point at string literals, so they stay valid for the
// whole run.
struct Keys {
    std::string_view shows;
    std::string_view side;
};

// Rows must follow the enum order. Too many rows fail to compile, but a missing one would leave
// empty keys at the end. The names are spelled out because they can't be derived from the
// identifiers: djDeck has showsDJDeckModule and aiChat has showsAIChatModule, while their side
// keys keep the lower-case start.
constexpr std::array<Keys, desktopModuleCount> kKeys{{
    {"showsClockModule", "clockSide"},
    {"showsTemperatureModule", "temperatureSide"},
    {"showsSystemMetricsModule", "systemMetricsSide"},
    {"showsCalculatorModule", "calculatorSide"},
    {"showsAudioVisualizerModule", "audioVisualizerSide"},
    {"showsAudioRecorderModule", "audioRecorderSide"},
    {"showsSynthesizerModule", "synthesizerSide"},
    {"showsDJDeckModule", "djDeckSide"},
    {"showsAudioClipEditorModule", "audioClipEditorSide"},
    {"showsVideoEditorModule", "videoEditorSide"},
    {"showsImageEditorModule", "imageEditorSide"},
    {"showsWeatherModule", "weatherSide"},
    {"showsMoonModule", "moonSide"},
    {"showsTidesModule", "tidesSide"},
    {"showsEarthquakesModule", "earthquakesSide"},
    {"showsFlightTrackerModule", "flightTrackerSide"},
    {"showsXFeedModule", "xFeedSide"},
    {"showsPodcastsModule", "podcastsSide"},
    {"showsCalendarModule", "calendarSide"},
    {"showsNotepadModule", "notepadSide"},
    {"showsTodoListModule", "todoListSide"},
    {"showsAIChatModule", "aiChatSide"},
    {"showsVocabularyStudyModule", "vocabularyStudySide"},
    {"showsDocumentsModule", "documentsSide"},
}};

} // namespace

// The lookup is unchecked, so the module must be a declared enumerator; the same holds for
// sideKey.
std::string_view showsModuleKey(DesktopModule module)
{
    return kKeys[canonicalPosition(module)].shows;
}

std::string_view sideKey(DesktopModule module)
{
    return kKeys[canonicalPosition(module)].side;
}

// Six modules are listed and the other 18 take the default, as a newly added module would.
DesktopModuleLargePresentation largePresentation(DesktopModule module)
{
    switch (module) {
    case DesktopModule::audioVisualizer:
    case DesktopModule::aiChat:
        return DesktopModuleLargePresentation::detachedFlag;
    case DesktopModule::synthesizer:
    case DesktopModule::djDeck:
    case DesktopModule::audioClipEditor:
    case DesktopModule::videoEditor:
        return DesktopModuleLargePresentation::expandedFlag;
    default:
        return DesktopModuleLargePresentation::expandedDesktopModule;
    }
}

// Has a name for exactly the modules that largePresentation assigns to a flag. A module that gains
// or loses its own flag must change in both switches and in modulesWithOwnLargePresentationFlag.
std::optional<std::string_view> largePresentationFlagName(DesktopModule module)
{
    switch (module) {
    case DesktopModule::audioVisualizer:
        return "audioVisualizerIsDetached";
    case DesktopModule::aiChat:
        return "aiChatIsDetached";
    case DesktopModule::synthesizer:
        return "synthesizerIsExpanded";
    case DesktopModule::djDeck:
        return "djDeckIsExpanded";
    case DesktopModule::audioClipEditor:
        return "audioClipEditorIsExpanded";
    case DesktopModule::videoEditor:
        return "videoEditorIsExpanded";
    default:
        return std::nullopt;
    }
}

// For a corner on the left, the clock goes left and the calculator to the opposite side, while the
// notepad follows the clock unless the flag is set. A module not listed in the switch lands
// opposite the corner.
DesktopSide defaultDesktopSide(DesktopModule module, DesktopCorner corner, bool placesNotepadOppositeSide)
{
    const DesktopSide cornerSide = side(corner);
    switch (module) {
    case DesktopModule::clock:
    case DesktopModule::temperature:
    case DesktopModule::systemMetrics:
    case DesktopModule::audioVisualizer:
    case DesktopModule::weather:
    case DesktopModule::moon:
    case DesktopModule::tides:
    case DesktopModule::calendar:
    case DesktopModule::aiChat:
        return cornerSide;
    case DesktopModule::notepad:
        return placesNotepadOppositeSide ? oppositeSide(cornerSide) : cornerSide;
    default:
        return oppositeSide(cornerSide);
    }
}

} // namespace quillfen
