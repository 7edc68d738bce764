#pragma once

#include "Quillfen/AIChat/AIChatConnection.h"
#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/ChatSessionModelInterface.h"
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIChat/ModelVoiceAndKeyInterfaces.h"
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/AppModel/AppModelServices.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/DJDeck/DJAIMixState.h"
#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopDisplayMode.h"
#include "Quillfen/Dashboard/DesktopLayoutOperations.h"
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/HalvaneThemeColor.h"
#include "Quillfen/Documents/DocumentAIConnection.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/EarthData/AviationstackAPIKeyStore.h"
#include "Quillfen/EarthData/EarthDataRecords.h"
#include "Quillfen/EarthData/FlightTrackerRefreshInterval.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Planner/CalendarDayEntry.h"
#include "Quillfen/Planner/CalendarSyncService.h"
#include "Quillfen/Planner/DayEntryTurns.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SystemCards/CalculatorState.h"
#include "Quillfen/SystemCards/DesktopClockStyle.h"
#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorPreviewFrames.h"
#include "Quillfen/Visualizer/AudioVisualizerPreset.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Vocabulary/VocabularyModelCatalog.h"
#include "Quillfen/Vocabulary/VocabularyStudyModel.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintStyle.h"
#include "Quillfen/Wallpapers/HalvaneWallpaperStyle.h"
#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"
#include "Quillfen/Weather/WeatherRecords.h"
#include "Quillfen/WeatherMaps/JMARadarFrame.h"
#include "Quillfen/XFeed/XAPITokenStore.h"
#include "Quillfen/XFeed/XFeedRefreshInterval.h"
#include "Quillfen/XFeed/XPostFeed.h"
#include "core/power/PowerController.h"
#include "core/power/Session.h"
#include "core/sensors/SystemMetrics.h"
#include "core/sensors/SystemMetricsReader.h"
#include "core/sensors/TemperatureReading.h"
#include "core/sensors/TemperatureSample.h"
#include "platform/LoginItem/LoginItemService.h"
#include "platform/Process/ProcessLauncher.h"
#include "platform/ResourceUsage/HalvaneResourceUsage.h"
#include "platform/ResourceUsage/ResourceUsageReading.h"
#include "platform/SleepEvents/SleepEvents.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

class ImageEditorModel;
class AudioSystem;
class MidiSystem;
class DJControllerMIDI;
class DJDeckCoordinator;
class DJDeckPlayer;
class AppModelAIControl;
class CalendarStore;
class SystemMetricsWorker;
class XAIRealtimeVoiceAudioIO;
class XAIRealtimeVoiceModel;
class WebSocketTransport;
class HttpTransport;
class DesktopPictureSetter;
class ScreenProvider;

// What the program entry gives the application model, in the order it makes them (the first ten),
// followed by this system's stand-ins for the platform facilities the model uses. Anything left empty
// gets the machine's own (or, for services that are not built yet, one that reports itself as not
// available); tests give fakes.
// The place the weather, tide, earthquake, moon and map cards show: its name, coordinates, time zone
// and country code (empty when unknown).
struct WeatherPlace {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::string timeZoneIdentifier;
    std::string countryCode;

    bool operator==(const WeatherPlace&) const = default;
};

struct AppModelServices {
    std::shared_ptr<SettingsStore> defaults; // the standard domain; an in-memory one when empty
    std::shared_ptr<TemperatureHistoryPersisting> historyStore;
    std::shared_ptr<PowerControlling> powerController;
    std::chrono::milliseconds powerRestorationRetryInterval{2000};
    std::shared_ptr<CPULoadSimulator> cpuLoadSimulator;
    std::shared_ptr<SystemMetricsReader> systemMetricsReader;
    std::shared_ptr<ResourceUsageReading> resourceUsageReader; // this program's own, from procfs, when empty
    std::optional<HostedServiceClient> billingClient; // one with the default arguments when empty
    std::shared_ptr<ReminderNotificationScheduling> reminderNotifications; // in memory only when empty
    std::shared_ptr<PodcastClientProtocol> podcastClient;
    std::shared_ptr<TemperatureReading> sensor; // the machine's temperature sensor when empty

    std::shared_ptr<Clock> clock;
    std::shared_ptr<ProcessLauncher> processLauncher;
    std::shared_ptr<LoginItemService> loginItemService;
    std::shared_ptr<KeychainItems> keychain; // no keyring (every secret absent) when empty
    // Whether the construction leaves the work the first window does not need for later: reading which
    // keys the desktop keyring holds (reaching it can take a while; it may have to be started) and
    // opening the synthesizer's MIDI input. The program does it once its first window is on the screen
    // (`finishDeferredStartup`).
    bool defersStartupWork = false;
    // When the computer sleeps, its screens go dark or the session is switched away; started with the
    // periodic work (after the first window when it is deferred). Never any when empty.
    std::shared_ptr<SleepEvents> sleepEvents;
    std::shared_ptr<SpeechRecognizer> speechRecognizer; // dictation reports it unavailable when empty
    std::shared_ptr<AudioSystem> audioSystem; // the synthesizer's sound; it reports no output when empty
    // The recorder's file calls: the system's when empty (tests give a disk that fails or stalls).
    std::shared_ptr<RecorderFileOperations> recorderFileOperations;
    std::shared_ptr<MidiSystem> midiSystem; // the synthesizer's MIDI input; none when empty
    std::shared_ptr<UsageEventRecording> usageEvents;
    std::shared_ptr<CalendarStore> calendarStore; // no system calendar when empty
    // Vocabulary study: where catalogue pages come from and the recorded-audio client (made when the
    // first clip is needed), the hosted service's when empty; and the player of the recorded
    // pronunciations (they report that no sound system is available when empty).
    VocabularyCatalogPageFetcher vocabularyCatalogPages;
    std::function<VocabularyRecordedAudioClient()> makeVocabularyRecordedAudioClient;
    std::shared_ptr<VocabularyClipPlayer> vocabularyClipPlayer;
    // The domain that the vocabulary card store and the audio recorder use whatever `defaults` is;
    // `defaults` when empty.
    std::shared_ptr<SettingsStore> standardDefaults;
    // Opens one of the two older domains read-only; no value when it cannot be opened. By default the
    // older domains' files beside the file of `defaults` (none for an in-memory `defaults`).
    std::function<std::unique_ptr<SettingsStore>(const std::string& domain)> openLegacyDomain;
    // `$XDG_DATA_HOME/com.quillfen.Halvane` when empty (applicationDataFolder); when that folder belongs
    // to another user or others can write to it, a new owner-only temporary folder for this run, and
    // the model's `errorMessage` says so.
    std::string applicationSupportDirectory;
    // The watchdog program; found next to the running program when empty.
    std::optional<std::string> watchdogExecutable;
    // Shows the given files or folders selected in the desktop's file manager (the assistant's reveal
    // actions), calling `notShown` (when given) once nothing could show them; nothing is shown when empty.
    std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)> revealInFileManager;
    // Asks the user for media files the assistant may import; every request is refused when empty.
    std::shared_ptr<AIMediaAccessPrompter> mediaAccessPrompter;
    // Asks whether the assistant may look at the edited video; none refuses every request not remembered.
    std::shared_ptr<AIVideoInspectionPrompter> videoInspectionPrompter;
    // Makes the assistant's chat session (given the workspace folder); the stand-in when empty.
    std::function<std::unique_ptr<AIChatSessionModeling>(const std::string& workspaceRoot)> makeAIChatSession;
    // Place search and the computer's own place; the online geocoder with its offline cities and
    // GeoClue on the system bus when empty.
    std::shared_ptr<OpenMeteoGeocodingClient> weatherGeocoder;
    std::shared_ptr<OneShotLocationProvider> locationProvider;
    // The realtime voice conversation's microphone and player (the sound system of `audioSystem`, with
    // echo cancellation, when empty) and its network (the machine's when empty).
    std::function<std::unique_ptr<XAIRealtimeVoiceAudioIO>()> makeRealtimeVoiceAudioIO;
    std::shared_ptr<WebSocketTransport> realtimeVoiceSockets;
    std::shared_ptr<HttpTransport> realtimeVoiceHttp;
    // The desktop picture that the plain wallpapers set (the session's own, remembering the picture from
    // before in the application folder, when empty) and the screens it is set on (the window system's
    // when empty).
    std::shared_ptr<DesktopPictureSetter> desktopPicture;
    std::shared_ptr<ScreenProvider> screens;
};

// The application model: the one main-thread object through which the status item, the desktop
// panels and cards, the Settings window and the assistant read and change the application's state.
//
// Every observable member is an `Observable` with the assignment rule: a write is announced to
// observers only when the value differs, but a setting's change handler (which writes the setting's
// key and then runs its side effects) runs on every assignment. Settings that must stay in range are
// normalised before anything is written. The members are declared in the order the model constructs
// them.
//
// The model reaches the shell's panels and wallpapers only through the thirteen handler closures the
// application lifecycle installs after construction; until then every handler call is skipped, and the
// settings are still written.
//
// The notepad's change handler measures the note with the dashboard's font, so assigning `desktopNote`
// needs a QGuiApplication (the program has one; tests make one on the offscreen platform).
//
// The model's work is split by concern: AppModel.cpp (construction), AppModelSettings.cpp (defaults,
// reads and change handlers), AppModelMigrations.cpp, AppModelStartup.cpp (start-up steps, keys,
// cached feeds, presets, callbacks, system-audio capture), AppModelLayout.cpp (the layout host),
// AppModelPowerRestoration.cpp (lid restoration and the watchdog), AppModelPeriodicTasks.cpp (the
// three loops and thermal safety), AppModelSession.cpp (keep-awake sessions), AppModelTermination.cpp,
// AppModelUpdateWorkspace.cpp and AppModelLaunchAtLogin.cpp.
class AppModel final : public QObject {
    Q_OBJECT

public:
    explicit AppModel(AppModelServices services, QObject* parent = nullptr);
    ~AppModel() override;

    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Reads which of the X token and the flight tracker key the keyring holds into `hasXAPIToken` and
    // `hasAviationstackAPIKey`, and for which providers it holds an assistant key into
    // `configuredAIProviders` (a failed read counts as absent; the keys themselves are read again at each
    // send). The assistant's keys are looked up at start too, so that the chat card and the settings say
    // at once whether a key is stored. The construction does it, unless its services defer the start-up
    // work; the audio self-test run reads nothing.
    void readStoredKeyPresence();
    // The start-up work the services deferred: the keyring reads and the synthesizer's MIDI input. Once.
    void finishDeferredStartup();

    // MARK: Members, in declaration order

    Observable<AppFontSize> appFontSize{AppFontSize::standard};
    Observable<std::optional<Session>> session;
    Observable<Date> now;
    Observable<TemperatureHistory> samples;
    Observable<std::optional<TemperatureSample>> latestSample;
    // Whether this machine has a battery temperature sensor at all, as the sensor says at the start and
    // with each sample. Without one, no battery reading will come (a desktop computer): what waits
    // for readings says so instead of waiting.
    Observable<bool> hasBatteryTemperatureSensor{true};
    Observable<std::optional<std::string>> errorMessage;
    Observable<std::optional<std::string>> safetyMessage;
    Observable<std::optional<SystemMetrics>> systemMetrics;
    // Nothing the program shows can be seen: the screens are dark, the computer sleeps or the session
    // is switched away. What only feeds the eye pauses meanwhile (the system metrics readings, the
    // battery temperature card's spinner); the temperature sampling and the session go on.
    Observable<bool> screensAreDark{false};
    Observable<HalvaneResourceUsage, ObservableAnnouncement::always> halvaneResourceUsage;
    Observable<bool> showsHalvaneCPU;
    Observable<bool> showsHalvaneMemory;
    Observable<bool> showsHalvaneStorage;

private:
    // Shared with the reading thread of a metrics refresh in flight.
    std::shared_ptr<ResourceUsageReading> m_halvaneResourceReader;

public:
    Observable<bool> isLaunchAtLoginEnabled{false};
    Observable<bool> showsDesktopTemperaturePanel;
    Observable<bool> usesDarkDesktopAppearance;
    Observable<HalvaneThemeColor> halvaneThemeColor;
    Observable<bool> automaticallyMatchesSystemWallpaperAppearance;
    Observable<DesktopWeatherWallpaperMode> desktopWeatherWallpaper{DesktopWeatherWallpaperMode::off};
    std::function<void()> desktopWeatherWallpaperHandler;
    Observable<DesktopWallpaperTintStyle> desktopWallpaperTintStyle{DesktopWallpaperTintStyle::off};
    Observable<DesktopWallpaperTintScope> desktopWallpaperTintScope{DesktopWallpaperTintScope::fullScreen};
    Observable<double> desktopWallpaperTintOpacity{0.22};
    Observable<DesktopAnimatedWallpaperConfiguration> desktopAnimatedWallpaper;
    Observable<bool> snapsDesktopColumnsToGrid;
    Observable<DesktopDisplayMode> desktopDisplayMode{DesktopDisplayMode::builtInOnly};
    Observable<int> connectedExternalDisplayCount{0};
    Observable<int> activeDesktopPresetIndex{0};
    Observable<int> externalDesktopPresetIndex{1};
    Observable<QStringList> desktopPresetNames;
    // Replacing a slot is announced every time, with no equality test.
    Observable<std::vector<DesktopLayoutPreset>, ObservableAnnouncement::always> desktopLayoutPresets;

private:
    bool m_isApplyingDesktopPreset = false;

public:
    Observable<DesktopCorner> desktopCorner{DesktopCorner::topRight};
    Observable<DesktopSide> clockSide;
    Observable<DesktopSide> temperatureSide;
    Observable<DesktopSide> systemMetricsSide;
    Observable<DesktopSide> calculatorSide;
    Observable<DesktopSide> audioVisualizerSide;
    Observable<DesktopSide> audioRecorderSide;
    Observable<DesktopSide> synthesizerSide;
    Observable<DesktopSide> djDeckSide;
    Observable<DesktopSide> audioClipEditorSide;
    Observable<DesktopSide> videoEditorSide;
    Observable<DesktopSide> weatherSide;
    Observable<DesktopSide> moonSide;
    Observable<DesktopSide> tidesSide;
    Observable<DesktopSide> earthquakesSide;
    Observable<DesktopSide> flightTrackerSide;
    Observable<DesktopSide> xFeedSide;
    Observable<DesktopSide> podcastsSide;
    Observable<DesktopSide> calendarSide;
    Observable<DesktopSide> notepadSide;
    Observable<DesktopSide> todoListSide;
    Observable<DesktopSide> aiChatSide;
    Observable<DesktopSide> imageEditorSide;
    Observable<bool> showsImageEditorModule;
    ImageEditorModel& imageEditor() { return *m_imageEditor; }

private:
    std::unique_ptr<ImageEditorModel> m_imageEditor;

public:
    Observable<DesktopSide> documentsSide;
    Observable<DesktopSide> vocabularyStudySide;
    Observable<std::vector<DesktopModule>> desktopModuleOrder;
    Observable<bool> isReorderingDesktopModules{false};
    Observable<std::optional<DesktopModule>> fullDesktopModule;
    Observable<std::optional<DesktopModule>> expandedDesktopModule;
    Observable<std::optional<DesktopSide>> desktopReorderingControlSide;
    Observable<bool> showsClockModule;
    Observable<DesktopClockStyle> clockStyle{DesktopClockStyle::digital};
    Observable<DesktopAnalogClockFace> analogClockFace{DesktopAnalogClockFace::classic};
    Observable<DesktopClockFontDesign> clockFontDesign{DesktopClockFontDesign::rounded};
    Observable<DesktopClockFontWeight> clockFontWeight{DesktopClockFontWeight::ultraLight};
    Observable<DesktopClockFormat> clockFormat{DesktopClockFormat::twentyFourHour};
    Observable<std::vector<std::string>> clockTimeZoneIdentifiers;
    Observable<bool> showsTimeZoneConverter;
    Observable<bool> isTimeZoneConverterActive{false};
    Observable<std::optional<Date>> timeZoneConverterAnchorDate;
    Observable<double> timeZoneConverterOffsetMinutes{0.0};
    Observable<bool> showsTemperatureModule;
    Observable<bool> showsSystemMetricsModule;
    Observable<bool> showsCalculatorModule;
    Observable<bool> showsAudioVisualizerModule;
    Observable<bool> showsAudioRecorderModule;
    Observable<bool> showsSynthesizerModule;
    Observable<bool> synthesizerIsExpanded{false};
    Observable<bool> showsDJDeckModule;
    Observable<bool> djDeckIsExpanded{false};
    Observable<double> djScratchSensitivity{0.7};
    Observable<DJDeckRoleAssignment> djDeckRoleAssignment{DJDeckRoleAssignment::standard};
    Observable<double> djCrossfaderPosition{0.5};
    Observable<std::vector<double>> djChannelVolumes{std::vector<double>{1.0, 1.0}};
    // Created on first use; lives as long as the model.
    DJControllerMIDI& djControllerMIDI();
    bool hasDJControllerMIDI() const;
    // The two decks together: crossfader, tempo match, snare alignment, hand-over and the assisted mix.
    DJDeckCoordinator& djCoordinator() { return *m_djCoordinator; }
    const DJDeckCoordinator& djCoordinator() const { return *m_djCoordinator; }

    Observable<DJAIMixState> djAIMixState;
    Observable<std::optional<DJDeckSnareAlignment>> djLastSnareAlignment;
    Observable<bool> showsAudioClipEditorModule;
    Observable<bool> audioClipEditorIsExpanded{false};
    Observable<bool> showsVideoEditorModule;
    Observable<bool> videoEditorIsExpanded{false};
    // The frame the video editor's preview shows (none without a picture); the viewer follows it.
    VideoEditorPreviewFrames videoEditorPreviewFrames;
    Observable<AudioVisualizerPreset> audioVisualizerPreset{AudioVisualizerPreset::columns};
    Observable<AudioVisualizerColorMode> audioVisualizerColorMode{AudioVisualizerColorMode::grayscale};
    Observable<bool> audioVisualizerIsDetached;
    Observable<bool> showsWeatherModule;
    Observable<std::string> weatherLocationName;
    Observable<double> weatherLatitude;
    Observable<double> weatherLongitude;
    Observable<std::string> weatherTimeZoneIdentifier;
    Observable<std::string> weatherCountryCode;
    // The five parts above as one value, told once for each change of place, after every part holds the
    // new place: what the cards, the wallpaper and the maps that follow the place observe (a new place
    // written part by part would otherwise be seen as several places, some of them half old). A write
    // of one part alone is a change of place too.
    Observable<WeatherPlace> weatherPlace;
    Observable<int> weatherForecastDays{2};
    Observable<std::optional<std::string>> weatherLocationFeedback;
    Observable<bool> isUpdatingWeatherLocation{false};
    // Searches a place by name and applies it; the feedback says how it went ("Enter at least two
    // characters.", the geocoder's message, or "Weather set to %@.").
    // The plain grey desktop picture: ends automatic matching when asked to, switches the cards to the
    // style's appearance, then writes the picture into the application folder's "Wallpapers" and sets it
    // on every screen; the written file. A failure puts the appearance back and gives the error's
    // description. The first success also stores the animated wallpaper's default settings when none
    // are stored yet.
    QCoro::Task<Result<std::string, std::string>> applyDesktopWallpaper(
        HalvaneWallpaperStyle style, bool disablesAutomaticMatching);

    QCoro::Task<> searchWeatherLocation(std::string query);
    // Locates the computer once and applies that place, or puts the failure into the feedback.
    QCoro::Task<> useCurrentWeatherLocation();
    // Drops the place's caches, stores the place, lays the panels out again and confirms.
    void applyWeatherLocation(const WeatherLocation& location);
    Observable<bool> showsCalendarModule;
    Observable<CalendarEntries> calendarEntries;
    Observable<bool> syncsCalendarEntriesToEvolution;
    Observable<std::vector<EvolutionCalendarOption>> availableEvolutionCalendars;
    Observable<std::map<std::string, std::vector<EvolutionCalendarEvent>>> evolutionCalendarEventsByDay;
    Observable<std::optional<std::string>> calendarSyncFeedback;
    // What the calendar card says about the system calendar's month beside its days: that the service
    // is away or did not answer (the days keep the events last read), or how many events were not read.
    Observable<std::optional<std::string>> evolutionCalendarNotice;
    Observable<bool> isUpdatingCalendarSync{false};
    Observable<std::string> selectedEvolutionCalendarIdentifier;
    Observable<bool> showsMoonModule;
    Observable<bool> showsTidesModule;
    Observable<bool> showsEarthquakesModule;
    Observable<int> earthquakeDisplayCount{4};
    Observable<std::optional<EarthquakeEvent>> selectedEarthquakeEvent;
    Observable<bool> showsFlightTrackerModule;
    Observable<std::string> flightTrackerIdentifier;
    Observable<FlightTrackerRefreshInterval> flightTrackerRefreshInterval{FlightTrackerRefreshInterval::manual};
    Observable<bool> hasAviationstackAPIKey{false};
    Observable<bool> showsXFeedModule;
    Observable<bool> showsPodcastsModule;
    Observable<std::string> xFeedHashtag;
    Observable<std::string> xFeedMentionUsername;
    Observable<int> xFeedDisplayCount{4};
    Observable<XFeedRefreshInterval> xFeedRefreshInterval{XFeedRefreshInterval::manual};
    Observable<bool> hasXAPIToken{false};
    Observable<bool> showsNotepadModule;
    Observable<bool> showsTodoListModule;
    Observable<bool> showsAIChatModule;
    Observable<bool> showsDocumentsModule;
    Observable<bool> showsVocabularyStudyModule;
    Observable<std::optional<double>> vocabularyStudyDashboardHeight;
    // The height the weather card's content needs in its column (its warnings, its loading rows), as
    // the card measured it; absent until measured. Not stored.
    Observable<std::optional<double>> weatherDashboardHeight;
    // Whether the measured weather card shows a forecast (else only its loading or failure row).
    Observable<bool> weatherDashboardShowsForecast;
    Observable<VocabularyDifficulty> vocabularyDifficulty{VocabularyDifficulty::intermediate};
    Observable<bool> aiChatIsDetached;
    Observable<AIProvider> aiProvider{AIProvider::openAI};
    Observable<AIRealtimeVoiceSelection> aiRealtimeVoiceSelection{AIRealtimeVoiceSelection::openAI};
    Observable<bool> automaticallyEndsIdleVoiceMode;
    Observable<std::string> openAIModel;
    Observable<std::string> anthropicModel;
    Observable<std::string> xAIModel;
    Observable<AIReasoningLevel> openAIReasoningLevel{AIReasoningLevel::medium};
    Observable<AIReasoningLevel> anthropicReasoningLevel{AIReasoningLevel::high};
    Observable<AIReasoningLevel> xAIReasoningLevel{AIReasoningLevel::high};
    Observable<AIReasoningLevel> halvaneOpenAIReasoningLevel{AIReasoningLevel::low};
    Observable<AIReasoningLevel> halvaneAnthropicReasoningLevel{AIReasoningLevel::low};
    Observable<AIReasoningLevel> halvaneXAIReasoningLevel{AIReasoningLevel::low};
    Observable<bool> keepsAILocalHistory{true};
    Observable<std::set<AIProvider>> configuredAIProviders;
    // The providers whose service address is on this computer (a local model server, sent no provider key).
    Observable<std::set<AIProvider>> localAIProviders;
    Observable<std::string> desktopNote;
    // Whether the last change of the note was refused because the settings file could not hold it (the
    // note stays as it was); false again at the next change that is kept. Never saved.
    Observable<bool> desktopNoteIsFull{false};
    Observable<std::vector<DesktopTodoItem>> todoItems;
    // Whether the stored list did not read whole and could not be set aside: its changes stay in memory,
    // the stored list is left as it was, and each change, a try every few seconds and the program's end
    // try again to set it aside and save.
    Observable<bool> todoItemsAreUnsaved;
    Observable<bool> closedLidByDefault;
    Observable<bool> allowsDisplaySleepByDefault;
    Observable<bool> stopAtHighTemperature;
    Observable<double> highTemperatureThreshold;
    Observable<int> retentionDays;

    // Given and owned services and feature models.
    SettingsStore& defaults() const { return *m_defaults; }
    TemperatureReading& sensor() const { return *m_sensor; }
    TemperatureHistoryPersisting& historyStore() const { return *m_historyStore; }
    PowerControlling& powerController() const { return *m_powerController; }
    std::chrono::milliseconds powerRestorationRetryInterval() const { return m_powerRestorationRetryInterval; }
    CPULoadSimulator& cpuLoadSimulator() const { return *m_cpuLoadSimulator; }
    SystemMetricsReader& systemMetricsReader() const { return *m_systemMetricsReader; }
    const HostedServiceClient& billingClient() const { return *m_billingClient; }
    const OpenMeteoGeocodingClient& weatherClient() const { return *m_weatherClient; }
    OneShotLocationProvider& locationProvider() { return *m_locationProvider; }
    CalendarSyncService& calendarSyncService() { return *m_calendarSyncService; }
    ReminderNotificationScheduling& reminderNotifications() const { return *m_reminderNotifications; }
    const AIAPIKeyStore& aiAPIKeyStore() const { return m_aiAPIKeyStore; }
    const XAPITokenStore& xAPITokenStore() const { return m_xAPITokenStore; }
    const AviationstackAPIKeyStore& aviationstackAPIKeyStore() const { return m_aviationstackAPIKeyStore; }
    // Created on first use.
    DocumentsModel& documents();
    // The assistant's control of the application: the router of its read_app_data and control_app
    // calls and the registry the modules add their commands to. Created on first use.
    AppModelAIControl& aiControl();
    AIChatSessionModeling& aiChatSession() { return *m_aiChatSession; }
    AIFileAccessBroker& aiFileAccessBroker() { return *m_aiFileAccessBroker; }
    AIVideoInspectionPermissionBroker& aiVideoInspectionPermissionBroker()
    {
        return *m_aiVideoInspectionPermissionBroker;
    }
    AIChatDictationModel& aiChatDictation() { return *m_aiChatDictation; }
    XAIRealtimeVoiceModel& xAIRealtimeVoice() { return *m_xAIRealtimeVoice; }
    VocabularyStudyModel& vocabularyStudy() { return *m_vocabularyStudy; }
    AstronomyWorkspaceModel& astronomyWorkspace() { return *m_astronomyWorkspace; }
    Observable<CalculatorState> calculator;
    SystemAudioVisualizerService& systemAudioVisualizer() { return *m_systemAudioVisualizer; }
    const SystemAudioVisualizerService& systemAudioVisualizer() const { return *m_systemAudioVisualizer; }
    AudioRecorderService& audioRecorder() { return *m_audioRecorder; }
    const AudioRecorderService& audioRecorder() const { return *m_audioRecorder; }
    // Whether the recorder is recording, following its state changes (for the status item).
    Observable<bool> isRecordingAudio{false};
    SynthesizerService& synthesizer() { return *m_synthesizer; }
    DJDeckPlayer& djDeck() { return *m_djDeck; }
    DJDeckPlayer& djScratchDeck() { return *m_djScratchDeck; }
    AudioClipEditorModel& audioClipEditor() { return *m_audioClipEditor; }
    VideoEditorModel& videoEditor() { return *m_videoEditor; }
    const VideoEditorModel& videoEditor() const { return *m_videoEditor; }
    PodcastCatcherModel& podcastCatcher() { return *m_podcastCatcher; }
    Clock& clock() const { return *m_clock; }

    // Cached feeds (kept for the cards across their re-creation).
    // A forecast as a weather card fetched it for a place.
    struct CachedWeatherForecast {
        ServerlessWeatherForecast forecast;
        Date fetchedAt;
    };
    // The forecasts of the last few places asked for, by `weatherPlaceKey`: a card made again, or a return
    // to a place, within the refresh interval shows the place's own and asks nothing.
    std::map<std::string, CachedWeatherForecast> cachedWeatherForecasts;
    // "<latitude>,<longitude>" (`weatherCoordinateKey`), the key of a place's forecast.
    static std::string weatherPlaceKey(double latitude, double longitude);
    // The kept forecast of the place the weather shows now; nothing when none is kept for it.
    const CachedWeatherForecast* cachedWeatherForecast() const;
    // Keeps `forecast` for `place`, putting away the forecasts of all but the places asked for last.
    void cacheWeatherForecast(const std::string& place, const ServerlessWeatherForecast& forecast, Date fetchedAt);
    std::optional<JMARadarFrame> cachedRadarFrame;
    std::optional<Date> cachedRadarFetchedAt;
    std::optional<TideForecast> cachedTideForecast;
    std::optional<Date> cachedTideFetchedAt;
    // The place the cached tides were asked for ("<latitude>,<longitude>").
    std::string cachedTideRequest;
    std::optional<EarthquakeFeed> cachedEarthquakeFeed;
    std::optional<Date> cachedEarthquakeFetchedAt;
    // The place the cached earthquakes were asked for (the earthquake card's refresh key).
    std::string cachedEarthquakeRequest;
    std::optional<TrackedFlight> cachedTrackedFlight;
    std::optional<XPostFeed> cachedXPostFeed;

    // Keeps the flight card's last result in memory and stores it (its JSON under
    // "cachedTrackedFlight", with "cachedTrackedFlightVersion" 2).
    void cacheTrackedFlight(const TrackedFlight& flight);
    // Drops the cached flight and removes both keys.
    void clearCachedTrackedFlight();
    // Keeps the X card's last feed in memory and stores its JSON under "cachedXPostFeed" (a feed that
    // cannot be encoded leaves the stored one as it was).
    void cacheXPostFeed(const XPostFeed& feed);
    // Drops the cached X feed and removes its key.
    void clearCachedXPostFeed();

    // The periodic tasks, started at the end of construction. The clock runs while a session does (its
    // ticks move the session's readouts and end it); the metrics loop while the dashboard shows the
    // metrics card; the temperature loop always.
    const TaskHandle& clockTask() const { return m_clockTask; }
    const TaskHandle& temperatureTask() const { return m_temperatureTask; }
    const TaskHandle& systemMetricsTask() const { return m_systemMetricsTask; }

    // Lid-restoration retry state.
    bool hasCrashWatchdog() const { return m_crashWatchdog != nullptr; }
    const TaskHandle& powerRestorationTask() const { return m_powerRestorationTask; }
    bool powerRestorationIsPending() const { return m_powerRestorationIsPending; }
    const std::optional<std::string>& powerRestorationErrorMessage() const { return m_powerRestorationErrorMessage; }
    bool powerRestorationShouldEndSession() const { return m_powerRestorationShouldEndSession; }
    bool animatedWallpaperIsActive() const { return m_animatedWallpaperIsActive; }
    // The shell's wallpaper activity: whether the animated wallpaper runs on some screen. A change
    // re-evaluates whether system audio must be captured.
    void setAnimatedWallpaperIsActive(bool active);
    const std::optional<std::string>& pendingSessionEndReason() const { return m_pendingSessionEndReason; }

    // MARK: Handlers installed by the application lifecycle (nil until it connects the model)

    std::function<void(bool)> desktopMonitorVisibilityHandler;
    std::function<void(DesktopCorner)> desktopMonitorPositionHandler;
    std::function<void()> desktopMonitorConfigurationHandler;
    std::function<void(bool)> desktopMonitorGridSnappingHandler;
    std::function<bool(const DesktopLayoutPreset&, DesktopDisplayContext)> desktopLayoutFitValidator;
    std::function<void()> desktopModuleLimitHandler;
    std::function<void(DesktopSide, const std::string&)> desktopColumnDragBeganHandler;
    std::function<void(DesktopSide, const std::string&)> desktopColumnDragEndedHandler;
    std::function<void(DesktopWallpaperTintStyle, double, DesktopWallpaperTintScope)> desktopWallpaperTintHandler;
    std::function<void(bool)> aiModuleActivityHandler;
    std::function<void(const DesktopAnimatedWallpaperConfiguration&)> desktopAnimatedWallpaperHandler;
    std::function<void(bool)> automaticWallpaperAppearanceHandler;

    // MARK: Settings

    // How many of the three own-process readouts are shown (0...3); each read is recorded.
    int visibleHalvaneReadoutCount() const;
    // Sets the voice idle timer from `automaticallyEndsIdleVoiceMode` without writing the setting.
    void applyIdleVoiceModeSetting();
    // The visibility flag and the column setting of a module.
    Observable<bool>& visibilityProperty(DesktopModule module);
    const Observable<bool>& visibilityProperty(DesktopModule module) const;
    Observable<DesktopSide>& sideProperty(DesktopModule module);
    const Observable<DesktopSide>& sideProperty(DesktopModule module) const;

    // MARK: Assistant model selection and hosted service (AppModelAssistant.cpp)

    // The hosted relay's chat model of the chosen provider.
    std::string activeAIModel() const;
    // The hosted relay's chat model of a provider, whatever model settings are stored.
    static std::string modelIdentifier(AIProvider provider);
    // The reasoning levels the hosted relay offers for a provider, in order.
    static const std::vector<AIReasoningLevel>& hostedReasoningLevels(AIProvider provider);
    // The hosted reasoning setting of the chosen provider.
    AIReasoningLevel activeAIReasoningLevel() const;
    // Stores the level as the chosen provider's hosted reasoning setting when the relay offers it
    // for that provider; otherwise nothing changes.
    void setActiveAIReasoningLevel(AIReasoningLevel level);
    // Whether the hosted service is switched on.
    bool isHostedServiceAvailable() const;
    // The chat model and the reasoning level chosen for a provider's direct connection.
    std::string providerChatModel(AIProvider provider) const;
    AIReasoningLevel providerReasoningLevel(AIProvider provider) const;
    // Whether the assistant can be reached: the chosen provider has a key in the keyring (as last
    // read) or its address is on this computer, or the hosted relay is configured.
    bool isAIChatAvailable() const;
    // Whether a provider can be reached directly: it has a key (as last read), or its address is on this
    // computer, where a server needs none.
    bool isAIProviderUsable(AIProvider provider) const;
    // The connection of the next text turn, read now: the chosen provider's direct connection with
    // its key from the keyring (for a server on this computer only the key typed for it, never the
    // provider's), else the hosted relay where it is configured, else none. A keyring that fails, or a
    // refused address given for the provider, gives its text.
    Result<std::optional<AIChatConnection>, std::string> aiChatConnection() const;
    // The provider's service address as the settings hold it (empty: the environment's or the real
    // service's), and its change: an address that is not acceptable is refused with a sentence and
    // the one in use stays; an empty one goes back to the environment's or the real service's.
    std::string aiProviderAddressSetting(AIProvider provider) const;
    Result<void, std::string> setAIProviderAddress(AIProvider provider, const std::string& address);
    // Records whether a provider's key is in the keyring (after the Settings window saved or removed
    // it).
    void setAIAPIKeyPresent(AIProvider provider, bool present);
    // A provider's key, read now from the keyring: none when the keyring holds none (or, as last read,
    // had none); for a provider whose address is on this computer, the key typed for that server; a keyring that fails,
    // or a refused address given for the provider, gives its text.
    Result<std::optional<std::string>, std::string> providerAPIKey(AIProvider provider) const;
    // The key typed for the server on this computer that the provider's address names, read now from the
    // keyring under that address: none when none was typed, when no keyring runs, or when the provider's
    // address is not on this computer; a keyring that fails, or a stored key holding a control
    // character, gives its text. It is sent to that address alone.
    Result<std::optional<std::string>, std::string> localServerKey(AIProvider provider) const;
    // Vocabulary study's catalogue pages: the hosted catalogue where the hosted service is on, else
    // pages written by the chat provider's model with the user's key (the text naming the key to add
    // when there is none).
    QCoro::Task<VocabularyResult<VocabularyCatalogPage>> vocabularyCatalogPage(
        VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation);
    // The pronunciations where the hosted service is off: OpenAI's speech endpoint with the user's
    // OpenAI key, else the text naming the key; none (the recordings) where the hosted service is on.
    QCoro::Task<std::optional<VocabularyResult<VocabularyAudioClip>>> vocabularySpeech(
        std::string text, CancellationToken cancellation);
    // The connection of a document request: the chosen provider's direct connection with its key (at the
    // low level; for `usesAlternateModel` the provider's lighter model where the address is its own
    // service), else the hosted relay; the message of the chat's own failure (a refused address, a keyring
    // that cannot be read), or of `missingAPIKey` when there is neither.
    Result<DocumentAIConnection, std::string> documentAIConnection(bool usesAlternateModel) const;
    // Waits for the chat history to load, then asks the hosted service for a managed voice session
    // for `aiRealtimeVoiceSelection`; the client's errors are passed on unchanged.
    QCoro::Task<HostedServiceResult<HalvaneManagedVoiceSession>> requestManagedVoiceSession(
        CancellationToken cancellation = {});

    // MARK: Layout and presets

    DesktopLayoutPreset currentDesktopLayout() const { return m_layoutOperations.currentDesktopLayout(); }
    void persistDesktopLayoutPresets() { m_layoutOperations.persistDesktopLayoutPresets(); }
    void syncActiveDesktopPreset() { m_layoutOperations.syncActiveDesktopPreset(); }
    DesktopSide side(DesktopModule module) const { return m_layoutOperations.side(module); }
    void setSide(DesktopSide newSide, DesktopModule module) { m_layoutOperations.setSide(newSide, module); }
    bool isModuleExpanded(DesktopModule module) const { return m_layoutOperations.isModuleExpanded(module); }
    void collapseModule(std::optional<DesktopModule> module) { m_layoutOperations.collapseModule(module); }
    void expandModule(DesktopModule module) { m_layoutOperations.expandModule(module); }
    void showFullDesktopModule(DesktopModule module) { m_layoutOperations.showFullDesktopModule(module); }
    void exitFullDesktopModule() { m_layoutOperations.exitFullDesktopModule(); }
    bool setModule(DesktopModule module, bool visible) { return m_layoutOperations.setModule(module, visible); }
    bool moveModule(DesktopModule module, std::optional<DesktopModule> target, DesktopSide toSide)
    {
        return m_layoutOperations.moveModule(module, target, toSide);
    }
    bool setVisibleModules(const std::set<DesktopModule>& modules)
    {
        return m_layoutOperations.setVisibleModules(modules);
    }
    void selectDesktopPreset(int index) { m_layoutOperations.selectDesktopPreset(index); }
    void selectExternalDesktopPreset(int index) { m_layoutOperations.selectExternalDesktopPreset(index); }
    void selectDesktopPreset(int index, DesktopDisplayContext context)
    {
        m_layoutOperations.selectDesktopPreset(index, context);
    }
    int desktopPresetIndex(DesktopDisplayContext context) const
    {
        return m_layoutOperations.desktopPresetIndex(context);
    }
    DesktopLayoutPreset desktopLayout(DesktopDisplayContext context) const
    {
        return m_layoutOperations.desktopLayout(context);
    }
    QString desktopPresetName(int index) const { return m_layoutOperations.desktopPresetName(index); }
    QString desktopPresetDisplayName(int index) const { return m_layoutOperations.desktopPresetDisplayName(index); }
    QString desktopPresetTitle(DesktopDisplayContext context) const
    {
        return m_layoutOperations.desktopPresetTitle(context);
    }
    void renameDesktopPreset(int index, const QString& name) { m_layoutOperations.renameDesktopPreset(index, name); }
    bool setModule(DesktopModule module, bool visible, DesktopDisplayContext context)
    {
        return m_layoutOperations.setModule(module, visible, context);
    }
    bool setModuleSide(DesktopModule module, DesktopSide toSide, DesktopDisplayContext context)
    {
        return m_layoutOperations.setModuleSide(module, toSide, context);
    }
    bool moveModule(
        DesktopModule module, std::optional<DesktopModule> target, DesktopSide toSide, DesktopDisplayContext context)
    {
        return m_layoutOperations.moveModule(module, target, toSide, context);
    }
    void applyDesktopLayout(const DesktopLayoutPreset& layout) { m_layoutOperations.applyDesktopLayout(layout); }
    bool isApplyingDesktopPreset() const { return m_isApplyingDesktopPreset; }

    // MARK: System-audio capture

    // Whether system audio must be captured: not during a voice conversation; otherwise for the
    // visualizer on the shown dashboard, the audio-driven animated wallpaper, or a recording that
    // takes system audio.
    bool needsSystemAudioCapture() const;
    QCoro::Task<> setSystemAudioCaptureActive(bool active);
    // The user's request to start capture (visualizer card, Settings, the assistant): nothing during a
    // voice conversation; otherwise marks capture as user-initiated and starts it.
    QCoro::Task<> startSystemAudioVisualizer();
    // Starts (true) or stops (false) the recorder; starting ends a running voice conversation first.
    // Afterwards the system-audio capture is set to what is needed now, without waiting for it.
    QCoro::Task<> setAudioRecording(bool active);
    // The system-audio service as the recorder sees it.
    RecorderSystemAudio recorderSystemAudio();

    // MARK: World clocks (AppModelClock.cpp)

    // Replaces the zone at `index` with a known one; nothing for an unknown zone or an index outside
    // the list.
    void setClockTimeZone(const std::string& identifier, int index);
    // Appends the suggested zone while fewer than four are listed.
    void addClockTimeZone();
    // Removes the zone at `index` while two or more are listed; below two the converter ends.
    void removeClockTimeZone(int index);
    // Ends a running converter (offset 0, no anchor), or starts one anchored at `now` rounded to the
    // half hour of the first clock's zone.
    void toggleTimeZoneConverter();

    // MARK: Keep-awake session (AppModelSession.cpp)

    // Starts a session ending `minutes` from now, or with no end. Clears `safetyMessage` first, even
    // when a session already runs (then nothing else happens). With `closedLidByDefault` the watchdog
    // is started before the power state changes. Failures show in `errorMessage` (or start the
    // restoration retries when even the undo fails).
    void startSession(std::optional<std::int64_t> minutes);
    // Moves the running session's end to `minutes` after the later of its end and `now`.
    void extendSession(std::int64_t minutes);
    // The stop sequence: releases the power state and ends the session. False when the stop failed and
    // the end waits for a successful retry (`safetyMessage` then says so when a message was given).
    bool endSessionForSafety(std::optional<std::string> message);
    bool isSessionActive() const { return session.peek().has_value(); }
    // "No active session", "Running indefinitely" or the remaining time ("1h 30m").
    std::string sessionStatusText() const;
    // The end's time of day in the locale's short style; none without a session or an end.
    std::optional<std::string> sessionEndTimeText() const;
    // The user text for a failure of the power back end, or of the watchdog launch.
    static std::string powerControlErrorMessage(const PowerControlError& error);
    static std::string powerControlErrorMessage(const ProcessError& error);

    // MARK: Periodic tasks and thermal safety (AppModelPeriodicTasks.cpp)

    // One clock tick: `now` moves on, and a timed session whose end is reached is stopped.
    void clockTick();
    // One system and own-process reading, taken off the main thread.
    QCoro::Task<> refreshSystemMetrics(CancellationToken token = {});
    // One temperature sample: whether the sensor is there, `latestSample`, the thermal-safety rule, then the
    // history.
    QCoro::Task<> sampleTemperature();
    // Ends an active session when the sample's battery is at the threshold (with
    // `stopAtHighTemperature`) or its thermal state is serious or critical.
    void evaluateThermalSafety(const TemperatureSample& sample);
    QCoro::Task<> loadTemperatureHistory();
    QCoro::Task<> clearTemperatureHistory();

    // MARK: Termination (AppModelTermination.cpp)

    // Stops every engine, saves what must be saved and ends any session. Running it twice is harmless.
    void prepareForTermination();
    // After the preparation, before the model goes: runs the event loop until the assistant's calls still
    // running (a recording, an export, a wait for the user's pick, all cancelled by the preparation) have
    // ended, at most `limit`. False when one is still running: it holds the model, so the program must not
    // resume it once the model is gone.
    bool finishAssistantCallsForTermination(std::chrono::milliseconds limit);

    // MARK: Update workspace (AppModelUpdateWorkspace.cpp)

    // Waits (polling every 0.2 s) until no export, import, studio work, chat turn or document work
    // runs. False when `token` was cancelled first.
    QCoro::Task<bool> waitUntilWorkspaceIsIdle(CancellationToken token = {});
    // Saves the workspace for a relaunch; the failure is the description shown after
    // "Could not save your workspace: ".
    QCoro::Task<Result<void, std::string>> saveUpdateRestartState(CancellationToken token = {});
    // Puts a saved workspace back and removes the record; never fails towards the caller. Without one,
    // puts back the media work kept at the last way out (`saveMediaWorkspace`).
    QCoro::Task<> restoreUpdateRestartState();
    // Keeps the clip editor's timeline, the decks' tracks and the podcast's place for the next start
    // (the termination's preparation calls it, before the engines stop); a failure shows in `errorMessage`.
    void saveMediaWorkspace();
    QCoro::Task<> restoreMediaWorkspace();
    // The same two operations under the names the update controller uses.
    QCoro::Task<Result<void, std::string>> prepareForUpdateRestart(CancellationToken token = {})
    {
        return saveUpdateRestartState(token);
    }
    QCoro::Task<> restoreUpdateWorkspace() { return restoreUpdateRestartState(); }

    // MARK: Launch at login (AppModelLaunchAtLogin.cpp)

    // Registers or unregisters the login item; a failure shows in `errorMessage`. The flag follows the
    // status read afterwards.
    void setLaunchAtLogin(bool enabled);

    // MARK: Lid restoration and watchdog

    // Records a failed stop or restore of the power state, shows its message and retries every
    // `powerRestorationRetryInterval` until a stop succeeds.
    void beginPowerRestoration(const PowerControlError& error, bool endSession, std::optional<std::string> reason);
    void clearPowerRestoration();
    // (Re)starts the watchdog program with this process's id.
    Result<void, ProcessError> launchCrashWatchdog();
    // Ends the running session (watchdog terminated, session cleared, the reason shown).
    void endSession(std::optional<std::string> reason);

    // MARK: Start-up steps that later parts of the model fill in

    void refreshLaunchAtLoginStatus();
    void startPeriodicTasks();
    void startTemperatureSampling(bool loadHistory);
    // Start or stop the clock and the metrics loops as the session, the dashboard and the screens come and go.
    void followClockNeeds();
    // The metrics loop runs for the model's life (the assistant reads the system's load whether the card
    // shows or not); the program's own readouts, which only the card shows, are taken while it shows,
    // and a reading comes at once when it appears.
    void followMetricsVisibility();
    void followSleepEvent(SleepEvent event);
    QCoro::Task<> refreshEvolutionCalendarAccess();

    // MARK: Calendar coordination (AppModelCalendar.cpp)

    // The stored text of the day that holds `date`; empty without an entry. Reads observe.
    std::string calendarEntryText(Date date) const;
    // The stored entry of the day, if any.
    std::optional<CalendarDayEntry> calendarEntry(Date date) const;
    // A non-blank entry or at least one system event on the day.
    bool hasCalendarContent(Date date) const;
    // Mirroring is on and the system calendar grants full access.
    bool isCalendarSyncEffectivelyOn() const;
    QCoro::Task<> saveCalendarEntry(std::string text, Date date, std::optional<Date> reminderDate);
    QCoro::Task<> setCalendarSyncEnabled(bool enabled);
    void selectEvolutionCalendar(const std::string& identifier);
    QCoro::Task<> refreshEvolutionCalendar(Date date);
    QCoro::Task<> syncLocalCalendarEntriesToEvolution();
    // Reads the system calendar's month of `date` into `evolutionCalendarEventsByDay` (a failure keeps
    // the events shown and says why in `evolutionCalendarNotice`).
    QCoro::Task<> reloadEvolutionCalendarEvents(Date date);
    // The system calendar changed (its service went away or returned, a calendar came or went): the
    // month shown last is read again.
    QCoro::Task<> followEvolutionCalendarChange();

    // MARK: To-do operations (AppModelTodos.cpp)

    void addTodoItem(const std::string& text);
    void updateTodoText(const QUuid& id, const std::string& text);
    void toggleTodoCompletion(const QUuid& id);
    // Whether the change took effect.
    QCoro::Task<bool> setTodoReminder(QUuid id, std::optional<Date> date);
    void removeTodoItem(const QUuid& id);
    void removeCompletedTodoItems();
    void moveTodoItem(const QUuid& id, std::optional<QUuid> before);
    QCoro::Task<> rescheduleTodoReminder(DesktopTodoItem item);
    static std::string todoReminderIdentifier(const QUuid& id);

    // The three one-time migrations of older settings (run by the constructor, in this order).
    static void migrateLegacyDefaults(SettingsStore& defaults, const std::vector<SettingsStore*>& olderDomains);
    static void migrateNotepadPlacementDefault(SettingsStore& defaults);
    static void migrateClockFontSize(SettingsStore& defaults);
    // The keys the first migration copies, in copy order.
    static const std::vector<std::string>& legacyDefaultsKeys();
    // The 85 registered defaults, computed now.
    static SettingsDictionary registeredDefaults();

private:
    // The layout operations see the model through this (AppModelLayout.cpp).
    class LayoutHost;
    friend class LayoutHost;

    // Construction (AppModelStartup.cpp) and settings (AppModelSettings.cpp).
    void runMigrations();
    void readSettings(const std::optional<SettingsData>& storedAnimatedWallpaper);
    void readProvidersAndKeys();
    // The providers' service addresses from the settings (else the environment), and which are local.
    void readProviderAddresses();
    bool m_defersStartupWork = false;
    // Set by the first preparation for termination; later calls return at once.
    bool m_preparedForTermination = false;
    std::shared_ptr<SleepEvents> m_sleepEvents;
    SleepEvents::Subscription m_sleepSubscription;
    std::set<SleepEvent> m_pausedBy; // the suspending events in force
    void readCachedFeeds();
    void readPresets();
    void installCallbacks();
    void installChangeHandlers();
    // `weatherPlace` made from its parts again (told only when it differs); not while a new place is
    // written part by part.
    void syncWeatherPlace();
    bool m_writesWeatherPlace = false;
    // Counts the place searches and location requests: only the newest one's answer is applied.
    std::uint64_t m_weatherLocationRequest = 0;
    void syncLayout();
    void refreshLayout();
    // The to-do list's save: the first change of a turn of the event loop is saved at once, the others
    // of the same turn together at its end (removals that fall together are encoded and written once).
    void saveTodoItemsSoon();
    void saveTodoItemsNow(bool relayout = true);
    bool m_todoItemsSaveQueued = false;
    bool m_todoItemsChangedSinceSave = false;
    // The stored list's writer (AppModelSettings.cpp), which keeps its buffer from one save to the next.
    struct TodoItemsEncoding;
    std::shared_ptr<TodoItemsEncoding> m_todoItemsEncoding;
    void saveCalendarEntries();
    // The stored lists still held (not set aside) and the list changes not yet saved, saved as far as
    // they may be: the program ends.
    void saveStoredListsForTermination();
    // At the end of a run whose settings cannot be saved (a full disk), the to-do list is kept in the
    // session's run-time folder; the next start takes it back into the settings.
    void keepUnsavedTodoItemsForNextStart();
    std::optional<std::vector<DesktopTodoItem>> takeUnsavedTodoItems();
    void recordUsage(const UsageEvent& event);
    void applyTint();
    void reevaluateSystemAudioCapture();
    void hideModuleEffects(DesktopModule module);
    void startPowerRestorationRetries();
    void terminateCrashWatchdog();
    double notepadCardHeight(const std::string& text) const;
    QCoro::Task<> scheduleCalendarReminder(
        std::optional<Date> date, std::string body, std::string identifier, std::string dayKey, QUuid requestID);
    void finishCalendarReminderRequest(const std::string& dayKey, const QUuid& requestID);
    void finishTodoReminderRequest(const QUuid& id, const QUuid& requestID);
    void cancelTodoRescheduleTask(const QUuid& id);
    void forgetTodoReminderBookkeeping(const QUuid& id);

    // The session's one-shot temperature sample at its start and end.
    void startOneShotTemperatureSample();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SettingsStore> m_defaults;
    std::shared_ptr<SettingsStore> m_standardDefaults;
    std::shared_ptr<TemperatureReading> m_sensor;
    std::shared_ptr<TemperatureHistoryPersisting> m_historyStore;
    std::shared_ptr<PowerControlling> m_powerController;
    std::chrono::milliseconds m_powerRestorationRetryInterval;
    std::shared_ptr<CPULoadSimulator> m_cpuLoadSimulator;
    std::shared_ptr<SystemMetricsReader> m_systemMetricsReader;
    std::optional<HostedServiceClient> m_billingClient;
    std::shared_ptr<OpenMeteoGeocodingClient> m_weatherClient;
    std::shared_ptr<OneShotLocationProvider> m_locationProvider;
    std::unique_ptr<CalendarSyncService> m_calendarSyncService;
    std::optional<Date> m_evolutionCalendarMonth; // the month read last
    std::uint64_t m_evolutionCalendarLoads = 0; // readings of a month asked for: only the latest is shown
    // Updates of the mirror asked for (switched on or off, refreshed): only the latest one goes on.
    std::uint64_t m_calendarSyncUpdates = 0;
    DayEntryTurns m_calendarEntryTurns; // one write of a day entry to the system calendar at a time
    std::shared_ptr<ReminderNotificationScheduling> m_reminderNotifications;
    AIAPIKeyStore m_aiAPIKeyStore;
    XAPITokenStore m_xAPITokenStore;
    AviationstackAPIKeyStore m_aviationstackAPIKeyStore;
    std::unique_ptr<DocumentsModel> m_documents;
    // Shows files and folders in the desktop's file manager (the documents model's reveal actions).
    std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)>
        m_revealInFileManager;
    std::unique_ptr<AIChatSessionModeling> m_aiChatSession;
    std::unique_ptr<AIFileAccessBroker> m_aiFileAccessBroker;
    std::unique_ptr<AIVideoInspectionPermissionBroker> m_aiVideoInspectionPermissionBroker;
    std::unique_ptr<AIChatDictationModel> m_aiChatDictation;
    std::unique_ptr<XAIRealtimeVoiceModel> m_xAIRealtimeVoice;
    std::unique_ptr<VocabularyStudyModel> m_vocabularyStudy;
    std::shared_ptr<VocabularyModelCatalog> m_vocabularyModelCatalog;
    std::shared_ptr<HttpTransport> m_vocabularyTransport;
    std::unique_ptr<AstronomyWorkspaceModel> m_astronomyWorkspace;
    std::unique_ptr<SystemAudioVisualizerService> m_systemAudioVisualizer;
    std::unique_ptr<AudioRecorderService> m_audioRecorder;
    std::unique_ptr<SynthesizerService> m_synthesizer;
    std::unique_ptr<DJDeckPlayer> m_djDeck;
    std::unique_ptr<DJDeckPlayer> m_djScratchDeck;
    std::unique_ptr<DJDeckCoordinator> m_djCoordinator;
    std::unique_ptr<AudioClipEditorModel> m_audioClipEditor;
    // The sound system the video editor's preview plays through; it outlives the editor.
    std::shared_ptr<AudioSystem> m_videoEditorAudio;
    std::unique_ptr<VideoEditorModel> m_videoEditor;
    std::unique_ptr<PodcastCatcherModel> m_podcastCatcher;

    TaskHandle m_clockTask;
    TaskHandle m_temperatureTask;
    TaskHandle m_systemMetricsTask;
    bool m_metricsCardShown = false;
    // The thread that takes the metrics readings, made with the first of them.
    std::shared_ptr<SystemMetricsWorker> m_systemMetricsWorker;
    // History requests are numbered as they are made. The store carries them out in that order, so
    // each answer holds everything before it; an answer that comes back after a newer one is stale.
    std::uint64_t m_historyRequests = 0;
    std::uint64_t m_newestHistoryAnswer = 0;
    // Whether the answer to request `number` is the newest so far (and so to be shown).
    bool acceptHistoryAnswer(std::uint64_t number);
    std::map<QUuid, TaskHandle> m_todoReminderRescheduleTasks;
    std::map<QUuid, QUuid> m_todoReminderRequests;
    std::map<std::string, QUuid> m_calendarReminderRequests;
    std::unique_ptr<ChildProcess> m_crashWatchdog;
    TaskHandle m_powerRestorationTask;
    bool m_powerRestorationIsPending = false;
    std::optional<std::string> m_powerRestorationErrorMessage;
    bool m_powerRestorationShouldEndSession = false;
    bool m_animatedWallpaperIsActive = false;
    std::optional<std::string> m_pendingSessionEndReason;

    std::shared_ptr<ProcessLauncher> m_processLauncher;
    std::shared_ptr<LoginItemService> m_loginItemService;
    std::shared_ptr<KeychainItems> m_keychain;
    std::shared_ptr<UsageEventRecording> m_usageEvents;
    std::function<std::unique_ptr<SettingsStore>(const std::string&)> m_openLegacyDomain;
    std::string m_applicationSupportDirectory;
    UnreadableStoredList m_unreadableTodoItems;
    UnreadableStoredList m_unreadableCalendarEntries;
    std::shared_ptr<DesktopPictureSetter> m_desktopPicture;
    std::shared_ptr<ScreenProvider> m_screens;
    std::optional<std::string> m_watchdogExecutable;
    std::unique_ptr<LayoutHost> m_layoutHost;
    DesktopLayoutOperations m_layoutOperations;
    // Refers to the model's members: declared last, so that it goes first.
    std::unique_ptr<AppModelAIControl> m_aiControl;
};

} // namespace quillfen
