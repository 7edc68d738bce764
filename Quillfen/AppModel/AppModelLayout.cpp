/*
 * Maps each desktop module to the two model properties that hold its layout: whether it is shown
 * and on which side it stands. The mapping is written once, in the const overloads; the others
 * call these and take the const off the result. `AppModel::LayoutHost` reads and sets both
 * properties through these methods, so layout operations can work with a module value without
 * knowing the member behind it. A new module needs a case in both switches.
 */
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelLayoutHost.h"

#include "Quillfen/Dashboard/DesktopModuleSettings.h"

namespace quillfen {

Observable<bool>& AppModel::visibilityProperty(DesktopModule module)
{
    // `std::as_const` picks the const overload; without it this method would call itself without
    // end. Taking the const off is allowed because the model is not const in this overload, so the
    // member referred to can be changed.
    return const_cast<Observable<bool>&>(std::as_const(*this).visibilityProperty(module));
}

// The result refers to the member itself, not to a copy, so it is valid only as long as the model.
const Observable<bool>& AppModel::visibilityProperty(DesktopModule module) const
{
    switch (module) {
    case DesktopModule::clock:
        return showsClockModule;
    case DesktopModule::temperature:
        return showsTemperatureModule;
    case DesktopModule::systemMetrics:
        return showsSystemMetricsModule;
    case DesktopModule::calculator:
        return showsCalculatorModule;
    case DesktopModule::audioVisualizer:
        return showsAudioVisualizerModule;
    case DesktopModule::audioRecorder:
        return showsAudioRecorderModule;
    case DesktopModule::synthesizer:
        return showsSynthesizerModule;
    case DesktopModule::djDeck:
        return showsDJDeckModule;
    case DesktopModule::audioClipEditor:
        return showsAudioClipEditorModule;
    case DesktopModule::videoEditor:
        return showsVideoEditorModule;
    case DesktopModule::imageEditor:
        return showsImageEditorModule;
    case DesktopModule::weather:
        return showsWeatherModule;
    case DesktopModule::moon:
        return showsMoonModule;
    case DesktopModule::tides:
        return showsTidesModule;
    case DesktopModule::earthquakes:
        return showsEarthquakesModule;
    case DesktopModule::flightTracker:
        return showsFlightTrackerModule;
    case DesktopModule::xFeed:
        return showsXFeedModule;
    case DesktopModule::podcasts:
        return showsPodcastsModule;
    case DesktopModule::calendar:
        return showsCalendarModule;
    case DesktopModule::notepad:
        return showsNotepadModule;
    case DesktopModule::todoList:
        return showsTodoListModule;
    case DesktopModule::aiChat:
        return showsAIChatModule;
    case DesktopModule::vocabularyStudy:
        return showsVocabularyStudyModule;
    // Leaves the switch for the return at the end, which also gives the function a result for a
    // value without a case. A module missing from the list would therefore share the documents
    // flag, and hiding one would hide the other.
    case DesktopModule::documents:
        break;
    }
    return showsDocumentsModule;
}

Observable<DesktopSide>& AppModel::sideProperty(DesktopModule module)
{
    return const_cast<Observable<DesktopSide>&>(std::as_const(*this).sideProperty(module));
}

// Built like `visibilityProperty`, and the two must cover the same modules: one listed only there
// would be shown by its own flag but moved along with the documents.
const Observable<DesktopSide>& AppModel::sideProperty(DesktopModule module) const
{
    switch (module) {
    case DesktopModule::clock:
        return clockSide;
    case DesktopModule::temperature:
        return temperatureSide;
    case DesktopModule::systemMetrics:
        return systemMetricsSide;
    case DesktopModule::calculator:
        return calculatorSide;
    case DesktopModule::audioVisualizer:
        return audioVisualizerSide;
    case DesktopModule::audioRecorder:
        return audioRecorderSide;
    case DesktopModule::synthesizer:
        return synthesizerSide;
    case DesktopModule::djDeck:
        return djDeckSide;
    case DesktopModule::audioClipEditor:
        return audioClipEditorSide;
    case DesktopModule::videoEditor:
        return videoEditorSide;
    case DesktopModule::imageEditor:
        return imageEditorSide;
    case DesktopModule::weather:
        return weatherSide;
    case DesktopModule::moon:
        return moonSide;
    case DesktopModule::tides:
        return tidesSide;
    case DesktopModule::earthquakes:
        return earthquakesSide;
    case DesktopModule::flightTracker:
        return flightTrackerSide;
    case DesktopModule::xFeed:
        return xFeedSide;
    case DesktopModule::podcasts:
        return podcastsSide;
    case DesktopModule::calendar:
        return calendarSide;
    case DesktopModule::notepad:
        return notepadSide;
    case DesktopModule::todoList:
        return todoListSide;
    case DesktopModule::aiChat:
        return aiChatSide;
    case DesktopModule::vocabularyStudy:
        return vocabularyStudySide;
    // Uses the return at the end, which is also what a value without a case would get.
    case DesktopModule::documents:
        break;
    }
    return documentsSide;
}

} // namespace quillfen
