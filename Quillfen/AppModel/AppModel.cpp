/*
 * Assembles the application's model from the services it is given and takes it down again. The
 * constructor first completes the services, then builds the feature models around one clock and
 * shared stores, loads the settings into its members, and at last starts the periodic and calendar
 * work. Steps depend on earlier ones, so their order is part of the design. Callbacks that can
 * outlive the model hold a QPointer to it, and the destructor saves pending to-do changes, cancels
 * tasks and gives closed-lid sleep back. The assistant's control and the documents are made on
 * first use.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Documents/DocumentArchiveConnection.h"
#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "Quillfen/Documents/LocalDocumentFormFiller.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/HostedVocabularyRequests.h"

#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/AppModel/AppModelLayoutHost.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/ImageEditor/ImageEditorFolder.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/Planner/ReminderNotificationService.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "core/AtomicFile.h"
#include "core/history/TemperatureHistoryStore.h"
#include "core/sensors/LaptopTemperatureSensor.h"
#include "platform/Audio/EchoCancellation.h"
#include "platform/Calendar/CalendarStore.h"
#include "platform/DesktopPicture/DesktopPicture.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/XdgAutostartLoginItemService.h"
#include "platform/Notifications/FreedesktopNotifications.h"
#include "platform/Process/WatchdogLocator.h"
#include "platform/ResourceUsage/HalvaneResourceReader.h"
#include "platform/SpeechRecognition/UnavailableSpeechRecognizer.h"
#include "platform/Video/VideoMedia.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <cstdlib>
#include <filesystem>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcAppModel, "AppModel")

namespace {

// The file manager's reveal of several items as a reveal of one (a file or a folder).
std::function<void(const std::string&, std::function<void()>)> revealingOne(
    std::function<void(const std::vector<std::filesystem::path>&, std::function<void()>)> reveal)
{
    // The item becomes a list of one: "/a/b.wav" is revealed as {"/a/b.wav"}. The wrapped function
    // is called without a check, so callers wrap it only after testing that there is one.
    return [reveal = std::move(reveal)](const std::string& item, std::function<void()> notShown) {
        reveal({std::filesystem::path(item)}, std::move(notShown));
    };
}

// `$XDG_DATA_HOME/com.quillfen.Halvane` (applicationDataFolder) when it is safe to use. A folder that
// belongs to another user or that others can write to is refused: the run then keeps its files in a
// new owner-only temporary folder, and `notice` says so.
std::string defaultApplicationSupportDirectory(std::optional<std::string>& notice)
{
    const std::string folder = applicationDataFolder();
    const auto safe = checkPrivateFolder(folder);
    if (safe) {
        return folder;
    }
    std::error_code error;
    // mkdtemp rewrites the six X's in place and creates the folder for the owner alone, hence a
    // writable string rather than a literal. With "/tmp" as the temporary folder, the pattern is
    // "/tmp/com.quillfen.Halvane-XXXXXX". When the temporary folder itself cannot be found,
    // nothing is made.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "com.quillfen.Halvane-XXXXXX").string();
    const char* made = error ? nullptr : ::mkdtemp(pattern.data());
    // A path is returned even when no folder could be made: the callers append "/AI Workspace" or
    // "/Documents" to it, and an empty string would turn those into folders at the root of the
    // file system.
    const std::string stand = made ? std::string(made) : "/nonexistent/com.quillfen.Halvane";
    qCWarning(
        lcAppModel, "Data folder refused: %s This run keeps its files in %s.", safe.error().c_str(), stand.c_str());
    notice = safe.error() + " Files made in this run are kept in " + stand + " and are not found at the next start.";
    return stand;
}

// Fills what the program entry left empty.
AppModelServices completed(AppModelServices services, std::optional<std::string>& dataFolderNotice)
{
    // The order of these fallbacks matters, since later ones read earlier ones: the legacy opener
    // and the podcast client use `defaults`, the reminder notifications use `clock`, and the
    // desktop picture uses `applicationSupportDirectory`. A service that was given is kept as it
    // is. Some, such as `audioSystem` and `speechRecognizer`, may stay empty and are handled where
    // they are used.
    if (!services.defaults) {
        services.defaults = SettingsStore::inMemory();
    }
    // Without a separate standard store both names mean the same object, so a value written
    // through one is seen through the other.
    if (!services.standardDefaults) {
        services.standardDefaults = services.defaults;
    }
    if (!services.openLegacyDomain) {
        const std::string path = services.defaults->path();
        // Older domains are looked for beside the settings file: for "/x/conf/app.json" the folder
        // is "/x/conf". A store without a path has no such folder, and the opener then stays
        // empty.
        if (!path.empty()) {
            const std::string directory = std::filesystem::path(path).parent_path().string();
            services.openLegacyDomain = [directory](const std::string& domain) -> std::unique_ptr<SettingsStore> {
                // Opened read-only, so that looking at an older domain cannot change it. A failure
                // is logged and becomes null, which the caller has to expect.
                auto opened = SettingsStore::openReadOnly(domain, directory);
                if (!opened) {
                    qCWarning(lcAppModel, "The older settings domain %s cannot be read: %s", domain.c_str(),
                        opened.error().message().c_str());
                    return nullptr;
                }
                return std::move(opened).value();
            };
        }
    }
    if (!services.historyStore) {
        services.historyStore
            = std::make_shared<TemperatureHistoryStoreAdapter>(std::make_shared<TemperatureHistoryStore>());
    }
    if (!services.powerController) {
        services.powerController = std::make_shared<SharedPowerController>(std::make_shared<PowerController>());
    }
    if (!services.cpuLoadSimulator) {
        services.cpuLoadSimulator = std::make_shared<CPULoadSimulator>();
    }
    if (!services.systemMetricsReader) {
        services.systemMetricsReader = std::make_shared<SystemMetricsReader>();
    }
    if (!services.resourceUsageReader) {
        services.resourceUsageReader = std::make_shared<HalvaneResourceReader>();
    }
    if (!services.billingClient) {
        services.billingClient.emplace();
    }
    if (!services.podcastClient) {
        services.podcastClient
            = std::make_shared<PodcastClient>(nullptr, PodcastClient::configuredDirectoryURL(services.defaults.get()));
    }
    if (!services.sensor) {
        services.sensor = std::make_shared<LaptopTemperatureSensor>();
    }
    if (!services.clock) {
        services.clock = std::make_shared<SystemClock>();
    }
    if (!services.processLauncher) {
        services.processLauncher = std::make_shared<PosixProcessLauncher>();
    }
    if (!services.loginItemService) {
        services.loginItemService = std::make_shared<XdgAutostartLoginItemService>(currentExecutablePath());
    }
    if (!services.keychain) {
        services.keychain = std::make_shared<UnavailableKeychainItems>();
    }
    // Only an empty folder name leads to the ownership check and perhaps to a notice. A folder
    // given by the caller is taken without that check, and the notice stays unset.
    if (services.applicationSupportDirectory.empty()) {
        services.applicationSupportDirectory = defaultApplicationSupportDirectory(dataFolderNotice);
    }
    if (!services.reminderNotifications) {
        services.reminderNotifications = std::make_shared<ReminderNotificationService>(
            services.clock, std::make_shared<FreedesktopNotifications>(), std::string());
    }
    if (!services.desktopPicture) {
        services.desktopPicture = makeSystemDesktopPictureSetter(
            services.applicationSupportDirectory + "/Wallpapers/previous-desktop-picture");
    }
    if (!services.screens) {
        services.screens = std::make_shared<QtScreenProvider>();
    }
    if (!services.calendarStore) {
        services.calendarStore = std::make_shared<UnavailableCalendarStore>();
    }
    return services;
}

// The voice conversation asks for the microphone the way dictation does; with no recognizer (tests
// that give none) there is nothing to refuse it.
XAIRealtimeVoiceModel::MicrophoneAccessRequester realtimeVoiceMicrophoneAccessRequester(
    std::shared_ptr<SpeechRecognizer> recognizer)
{
    using Access = XAIRealtimeVoiceModel::MicrophoneAccess;
    // An awaitable for one microphone request. It lives in the frame of the coroutine that awaits
    // it, so the `this` held by the callback stays valid while that coroutine is suspended.
    struct Answer {
        std::shared_ptr<SpeechRecognizer> recognizer;
        Access access = Access::authorized;
        // Without a recognizer the coroutine does not suspend at all, and `access` keeps its
        // initial value, authorized.
        bool await_ready() const noexcept { return !recognizer; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The answer may come at once, inside the request: the waiter resumes on the next turn.
            recognizer->requestMicrophoneAccess([this, handle](MicrophoneAccess answer) {
                // The answer is stored before the resumption is queued, so `await_resume` finds it
                // in place.
                access = answer == MicrophoneAccess::denied  ? Access::denied
                    : answer == MicrophoneAccess::restricted ? Access::restricted
                                                             : Access::authorized;
                // Queued on the application object, the resumption runs on that object's thread,
                // whichever thread the answer came on. The handle may be resumed once per
                // suspension, so this relies on the recognizer answering a request once.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            });
        }
        Access await_resume() const noexcept { return access; }
    };
    return [recognizer = std::move(recognizer)]() -> QCoro::Task<Access> {
        // Copies the recognizer into the coroutine's own frame before the first suspension. The
        // capture belongs to the lambda object, which the coroutine does not keep alive; nothing
        // after the await reads it.
        Answer answer{recognizer};
        co_return co_await answer;
    };
}

} // namespace

// Builds the model in numbered steps whose order must be kept. Objects of step 1 may capture
// `this`, but members set in step 2, such as `m_defaults` and `m_usageEvents`, are still empty
// then, so those callbacks may use them only later. The migrations run before the settings are
// read, so that the reading finds the migrated values; the tasks start last, when the members they
// work on are filled. The layout operations refer to the layout host, which therefore has to be
// made first.
AppModel::AppModel(AppModelServices given, QObject* parent)
    : QObject(parent)
    , m_layoutHost(std::make_unique<LayoutHost>(*this))
    , m_layoutOperations(*m_layoutHost)
{
    std::optional<std::string> dataFolderNotice;
    // From here on `services` is the one to use: `given` has been moved from.
    AppModelServices services = completed(std::move(given), dataFolderNotice);
    // Set before anything else because nearly all the models below are handed this clock; sharing
    // one lets a substituted clock drive them together.
    m_clock = services.clock;

    // 1. Member values and the objects made with them, in declaration order.
    now.initialize(m_clock->now());
    m_halvaneResourceReader = services.resourceUsageReader;
    m_imageEditor = std::make_unique<ImageEditorModel>(
        imageEditorSessionFolder(services.applicationSupportDirectory), services.clock);
    m_locationProvider
        = services.locationProvider ? services.locationProvider : std::make_shared<OneShotLocationProvider>();
    m_weatherClient
        = services.weatherGeocoder ? services.weatherGeocoder : std::make_shared<OpenMeteoGeocodingClient>();
    m_calendarSyncService = std::make_unique<CalendarSyncService>(services.calendarStore);
    m_keychain = services.keychain;
    m_defersStartupWork = services.defersStartupWork;
    m_sleepEvents = services.sleepEvents;
    m_aiAPIKeyStore = AIAPIKeyStore{};
    // The three key stores share one keychain object, so they all read and write the same set of
    // secrets.
    m_aiAPIKeyStore.keychain = m_keychain;
    m_xAPITokenStore.keychain = m_keychain;
    m_aviationstackAPIKeyStore.keychain = m_keychain;
    if (services.makeAIChatSession) {
        m_aiChatSession = services.makeAIChatSession(services.applicationSupportDirectory + "/AI Workspace");
    }
    // Tests the result rather than the factory: with no factory, or with one that returned null,
    // the usual session is built here.
    if (!m_aiChatSession) {
        AIChatSessionServices chatServices;
        chatServices.clock = m_clock;
        chatServices.revealInFileManager = services.revealInFileManager;
        chatServices.recordChatErrorEvent = [this](Date date) {
            // `m_usageEvents` is assigned in step 2, after this callback is made, and may be null
            // even then. The member is looked up at each error, so recording begins once it is
            // set.
            if (m_usageEvents) {
                m_usageEvents->record(
                    UsageEvent{UsageEvent::Kind::chatError, DesktopModule::clock, DesktopModuleUsageEvent::expanded},
                    date);
            }
        };
        m_aiChatSession = std::make_unique<AIChatSessionModel>(
            services.applicationSupportDirectory + "/AI Workspace", true, std::move(chatServices));
    }
    m_aiChatDictation = std::make_unique<AIChatDictationModel>(
        services.speechRecognizer ? services.speechRecognizer : std::make_shared<UnavailableSpeechRecognizer>(),
        m_clock);
    {
        XAIRealtimeVoiceModel::Services voice;
        voice.audioIO = services.makeRealtimeVoiceAudioIO
            ? services.makeRealtimeVoiceAudioIO()
            : std::make_unique<RealtimeVoiceDeviceAudioIO>(services.audioSystem, EchoCancellation::system());
        // Passed on even when null. Dictation above gets an unavailable recognizer in that case,
        // while this requester takes null to mean that nothing refuses the microphone.
        voice.microphoneAccessRequester = realtimeVoiceMicrophoneAccessRequester(services.speechRecognizer);
        voice.connection.http
            = services.realtimeVoiceHttp ? services.realtimeVoiceHttp : std::make_shared<NetworkHttpTransport>();
        voice.connection.sockets
            = services.realtimeVoiceSockets ? services.realtimeVoiceSockets : makeNetworkWebSocketTransport();
        voice.connection.clock = m_clock;
        voice.recordVoiceError = [this] {
            if (m_usageEvents) {
                m_usageEvents->record(
                    UsageEvent{UsageEvent::Kind::voiceError, DesktopModule::clock, DesktopModuleUsageEvent::expanded},
                    m_clock->now());
            }
        };
        m_xAIRealtimeVoice = std::make_unique<XAIRealtimeVoiceModel>(std::move(voice));
    }
    // Assigned before the models below because they receive plain pointers from
    // `m_standardDefaults.get()`. Those pointers do not keep the store alive; this member does,
    // and it has to hold the store for as long as the models use it.
    m_standardDefaults = services.standardDefaults;
    {
        // Nothing is fetched or read here: the catalogue asks for pages, and the recorded-audio client
        // (with its transport) is made, only when a card or a clip is first needed.
        VocabularyStudyServices vocabulary;
        VocabularyCatalogPageFetcher pages = services.vocabularyCatalogPages;
        if (!pages) {
            // The fallback fetches through this model's own method. The lambda holds a plain
            // `this`, so the study model that keeps it must not fetch once this model has gone.
            pages = [this](VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation) {
                return vocabularyCatalogPage(difficulty, offset, std::move(cancellation));
            };
        }
        vocabulary.catalog = std::make_shared<VocabularyCatalogClient>(std::move(pages), m_standardDefaults.get());
        vocabulary.makeRecordedAudioClient = services.makeVocabularyRecordedAudioClient;
        if (!vocabulary.makeRecordedAudioClient) {
            // Making the client is put off, and that matters for more than speed: `m_defaults` is
            // still null at this point. The lambda reads the member when it runs, so it must not
            // be called before step 2 has filled it.
            vocabulary.makeRecordedAudioClient = [this] {
                return VocabularyRecordedAudioClient{hostedVocabularyAudioResolver(),
                    std::make_shared<NetworkHttpTransport>(), m_clock,
                    VocabularyObjectStoreOrigin::configured(m_defaults.get()),
                    [this](std::string text, CancellationToken cancellation) {
                        return vocabularySpeech(std::move(text), std::move(cancellation));
                    }};
            };
        }
        vocabulary.player = services.vocabularyClipPlayer;
        vocabulary.clock = m_clock;
        vocabulary.wordHistoryDefaults = m_standardDefaults.get();
        vocabulary.unreadableDataFolder = services.applicationSupportDirectory;
        m_vocabularyStudy = std::make_unique<VocabularyStudyModel>(
            VocabularyDailyCardStore{m_standardDefaults.get(), VocabularyDailyCardStore::standardKey},
            std::move(vocabulary));
    }
    m_astronomyWorkspace = std::make_unique<AstronomyWorkspaceModel>(m_clock->now(), m_clock);
    calculator.initialize(CalculatorState{});
    {
        SystemAudioVisualizerService::Services visualizer;
        visualizer.audio = services.audioSystem;
        visualizer.clock = m_clock;
        m_systemAudioVisualizer = std::make_unique<SystemAudioVisualizerService>(std::move(visualizer));
    }
    {
        AudioRecorderService::Dependencies recorder;
        recorder.audio = services.audioSystem;
        recorder.clock = services.clock;
        // The program lists the inputs when the recorder's card shows or a recording starts, so the sound
        // server's libraries load on first use, not at start.
        recorder.refreshesInputsAtCreation = !services.defersStartupWork;
        // Left alone when none are given, so that the writer keeps the operations its options
        // start with.
        if (services.recorderFileOperations)
            recorder.writerOptions.operations = services.recorderFileOperations;
        if (services.revealInFileManager) {
            recorder.revealInFileManager = revealingOne(services.revealInFileManager);
        }
        m_audioRecorder = std::make_unique<AudioRecorderService>(
            AudioRecordingLibrary::defaultRootURL(services.applicationSupportDirectory), m_standardDefaults.get(),
            std::move(recorder));
    }
    {
        DJDeckPlayerServices decks;
        decks.audio = services.audioSystem;
        decks.clock = m_clock;
        // Two separate players made from the same services: both play through one audio system and
        // follow one clock.
        m_djDeck = std::make_unique<DJDeckPlayer>(decks);
        m_djScratchDeck = std::make_unique<DJDeckPlayer>(decks);
        // The coordinator is handed the two players themselves and the mixer members of this
        // model, so the players must exist first and must not be replaced while it is in use.
        m_djCoordinator = std::make_unique<DJDeckCoordinator>(*m_djDeck, *m_djScratchDeck,
            DJDeckMixerState{showsDJDeckModule, djDeckRoleAssignment, djCrossfaderPosition, djChannelVolumes,
                djAIMixState, djLastSnareAlignment, djScratchSensitivity},
            m_clock, services.midiSystem);
    }
    {
        AudioClipEditorModel::Dependencies editor;
        editor.clock = m_clock;
        editor.audio = services.audioSystem;
        m_audioClipEditor = std::make_unique<AudioClipEditorModel>(std::move(editor));
    }
    {
        // The media layer opens its backend module with the first import or preview build, not here.
        const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
        VideoEditorRenderEngine::Dependencies render;
        render.media = media;
        // The preview plays through the audio layer (silently without one) and shows its frames in
        // `videoEditorPreviewFrames`, which the viewer follows.
        m_videoEditorAudio = services.audioSystem;
        // The player gets a plain pointer to the audio system, null when there is none;
        // `m_videoEditorAudio`, set just before, is what holds the object.
        render.player = makeVideoEditorCompositionPlayer(
            *media, m_videoEditorAudio.get(), m_clock, videoEditorFrameSink(videoEditorPreviewFrames));
        // The same media object serves the preview, the export and the editor. The engine is
        // shared because the editor keeps it as its preview engine while this block still has to
        // connect it below.
        auto engine = std::make_shared<VideoEditorRenderEngine>(std::move(render));
        VideoEditorMovieExportEngine::Dependencies exporting;
        exporting.media = media;
        VideoEditorModel::Dependencies editor;
        editor.clock = m_clock;
        editor.media = media;
        editor.previewEngine = engine;
        editor.exportEngine = std::make_shared<VideoEditorMovieExportEngine>(std::move(exporting));
        m_videoEditor = std::make_unique<VideoEditorModel>(
            VideoEditorModel::defaultProjectDirectory(services.applicationSupportDirectory), std::move(editor));
        // Engine and editor need each other. The engine is made first, as one of the editor's
        // dependencies, and receives the editor's live states and meter only now that the editor
        // exists. These are plain pointers into `m_videoEditor`, so the engine must not use them
        // after the editor has gone.
        engine->setLiveStates(&m_videoEditor->previewCropState, &m_videoEditor->previewColorState());
        engine->setOutputMeter(m_videoEditor->outputMeter());
        // Asked anew at each call: with 0 users the meters count as hidden, with 1 or more as
        // shown.
        engine->setMetersShown([editor = m_videoEditor.get()] { return editor->meterUsers.peek() >= 1; });
    }

    // 2. The given services.
    m_defaults = services.defaults;
    m_sensor = services.sensor;
    // The sensor is asked once, here; the answer is kept for the readouts.
    hasBatteryTemperatureSensor.initialize(m_sensor->hasBatteryTemperatureSensor());
    m_historyStore = services.historyStore;
    m_powerController = services.powerController;
    m_powerRestorationRetryInterval = services.powerRestorationRetryInterval;
    m_cpuLoadSimulator = services.cpuLoadSimulator;
    m_processLauncher = services.processLauncher;
    m_loginItemService = services.loginItemService;
    m_usageEvents = services.usageEvents;
    m_openLegacyDomain = services.openLegacyDomain;
    m_applicationSupportDirectory = services.applicationSupportDirectory;
    // What saves cut off by a kill left behind (each save writes a temporary beside its file first).
    if (!m_applicationSupportDirectory.empty()) {
        removeInterruptedSaves(m_applicationSupportDirectory);
    }
    // An in-memory store has no path, hence no folder to clear.
    if (!m_defaults->path().empty()) {
        removeInterruptedSaves(std::filesystem::path(m_defaults->path()).parent_path().string(), 0);
    }
    m_revealInFileManager = services.revealInFileManager;
    m_desktopPicture = services.desktopPicture;
    m_screens = services.screens;
    m_watchdogExecutable = services.watchdogExecutable;

    // 3. The own-process readouts, read before the defaults are registered.
    showsHalvaneCPU.initialize(m_defaults->boolValue("showsHalvaneCPU"));
    // Like its neighbours, this has to stay above `registerDefaults` in step 8: at this point a
    // setting that was not stored cannot be answered by a registered default.
    showsHalvaneMemory.initialize(m_defaults->boolValue("showsHalvaneMemory"));
    showsHalvaneStorage.initialize(m_defaults->boolValue("showsHalvaneStorage"));

    // 4. The remaining given services.
    m_systemMetricsReader = services.systemMetricsReader;
    m_billingClient = services.billingClient;
    m_reminderNotifications = services.reminderNotifications;

    // 5. Models made with the model's own settings domain.
    m_podcastCatcher = std::make_unique<PodcastCatcherModel>(m_defaults.get(), services.podcastClient,
        makeAudioFilePodcastPlayer(services.audioSystem), m_applicationSupportDirectory, m_clock);
    // This and the other models of step 5 take `m_defaults.get()`, so they cannot move up into
    // step 1, where it is null.
    m_synthesizer = std::make_unique<SynthesizerService>(m_defaults.get(),
        SynthesizerService::Services{services.audioSystem, services.midiSystem, m_clock, services.defersStartupWork, {},
            services.applicationSupportDirectory + "/Synth Studio.quilloop"});
    m_aiFileAccessBroker = std::make_unique<AIFileAccessBroker>(m_defaults.get(), services.mediaAccessPrompter);
    m_aiVideoInspectionPermissionBroker = std::make_unique<AIVideoInspectionPermissionBroker>(
        m_defaults.get(), "aiVideoInspectionAlwaysAllowed", services.videoInspectionPrompter);

    // 6. The one-time migrations of older settings.
    runMigrations();

    // What the user is told once about where the settings and files are kept: values lost to a
    // damaged settings file, a folder that cannot be used.
    std::string notices = m_defaults->takeNotice().value_or("");
    // Joins the notices with one space: "A." and "B." give "A. B.", while a folder notice alone
    // gets no leading space. They share one message because a second `set` would replace the
    // first.
    if (dataFolderNotice) {
        notices += (notices.empty() ? "" : " ") + *dataFolderNotice;
    }
    if (!notices.empty()) {
        errorMessage.set(notices);
    }
    // A settings save that fails (a full disk) is said, not only logged; the store keeps the values
    // and saves them once it can.
    m_defaults->setSaveFailureHandler([self = QPointer<AppModel>(this)](const std::string& message) {
        // The store is shared and can outlive the model. The QPointer turns null when the model is
        // destroyed, and a later failure is then ignored here.
        if (self)
            self->errorMessage.set(message);
    });

    // 7. The stored animated wallpaper (decoded with the other settings).
    std::optional<SettingsData> storedAnimatedWallpaper;
    // The optional stays empty when nothing is stored, and `readSettings` receives it that way.
    if (const auto stored = m_defaults->readData("desktopAnimatedWallpaper"); stored.found()) {
        storedAnimatedWallpaper = *stored.value;
    }

    // 8. The registered defaults.
    m_defaults->registerDefaults(registeredDefaults());

    // 9. Every setting, stored straight into its member.
    readSettings(storedAnimatedWallpaper);
    // Installed after the settings are in their members, so that loading a value does not run the
    // handler meant for a change to it.
    installChangeHandlers();

    // 10-14.
    readProvidersAndKeys();
    readCachedFeeds();
    readPresets();

    // 15-16. The assistant follows its switches.
    m_aiChatSession->setLocalHistoryEnabled(keepsAILocalHistory.peek());
    applyIdleVoiceModeSetting();

    // 17. Callbacks of the voice model, the now-playing service and the recorder.
    installCallbacks();

    // 18. Closed-lid sleep back on, in case an earlier run ended during a session.
    if (auto restored = m_powerController->restoreClosedLidSleep(); !restored) {
        // A refusal does not stop the start: the error is handed on, and the restoration goes on
        // beside the rest of the launch.
        beginPowerRestoration(restored.error(), false, std::nullopt);
    }

    // 19-21.
    refreshLaunchAtLoginStatus();
    startPeriodicTasks();
    // Tasks can still be running after the model has gone: the program entry destroys the model
    // first and drains the tasks afterwards. Each task therefore holds a QPointer and tests it
    // before its first use of the model.
    QPointer<AppModel> self(this);
    TaskHandle::start([self](CancellationToken) -> QCoro::Task<> {
        if (self) {
            co_await self->refreshEvolutionCalendarAccess();
        }
    });
    // Each change of the calendar starts a task of its own. The handler is set last, when the
    // model is ready to follow a change, and the destructor takes it off the store, which others
    // may share.
    m_calendarSyncService->store().setChangeHandler([self] {
        TaskHandle::start([self](CancellationToken) -> QCoro::Task<> {
            if (self) {
                co_await self->followEvolutionCalendarChange();
            }
        });
    });
}

// Takes the outward connections down before the members go. The calendar handler is removed first
// so that no new task starts, pending to-do changes are saved while their members are intact, and
// the tasks are cancelled before power control is stopped.
AppModel::~AppModel()
{
    m_calendarSyncService->store().setChangeHandler({});
    // The to-do changes of this turn that wait for its end to be saved.
    if (m_todoItemsChangedSinceSave) {
        // Saved at once, since the end of the turn that would have done it comes too late for this
        // object. No new layout is asked for, as the model is going away.
        saveTodoItemsNow(/*relayout=*/false);
    }
    // The power restoration task is among these: it has to be cancelled before `stop` below makes
    // its own attempt, so that no retry follows it.
    for (TaskHandle* task : {&m_clockTask, &m_temperatureTask, &m_systemMetricsTask, &m_powerRestorationTask}) {
        task->cancel();
    }
    for (auto& [id, task] : m_todoReminderRescheduleTasks) {
        task.cancel();
    }
    // Closed-lid sleep back on; when that is refused the watchdog stays to restore it after we are gone.
    if (m_powerController->stop()) {
        terminateCrashWatchdog();
    } else {
        // Lets go of this object's hold on the watchdog without calling `terminateCrashWatchdog`.
        m_crashWatchdog.reset();
    }
    // Handlers refer to members: none may run while the members go.
    desktopMonitorConfigurationHandler = nullptr;
}

DJControllerMIDI& AppModel::djControllerMIDI()
{
    return m_djCoordinator->controller();
}

// Answers through the coordinator's own query, without calling `controller()` as
// `djControllerMIDI` does.
bool AppModel::hasDJControllerMIDI() const
{
    return m_djCoordinator->hasController();
}

// Made on the first call and kept, so later calls return the same object. It works on this model
// by reference and must not be used after it. There is no lock: calls belong on the model's
// thread.
AppModelAIControl& AppModel::aiControl()
{
    if (!m_aiControl) {
        m_aiControl = std::make_unique<AppModelAIControl>(*this);
    }
    return *m_aiControl;
}

// Made on the first call, so a run that does not touch documents does not open the archive. It
// needs the data folder and `m_defaults`, and so cannot be called before step 2 of the
// constructor. As with `aiControl`, there is no lock around the creation.
DocumentsModel& AppModel::documents()
{
    if (!m_documents) {
        m_documents = std::make_unique<DocumentsModel>(
            makeDocumentArchive(m_applicationSupportDirectory + "/Documents",
                std::make_shared<LocalDocumentExtractor>(), std::make_shared<LocalDocumentFormFiller>()),
            m_defaults.get());
        // Without a file manager service both callbacks keep the values the documents model gave
        // them. With one, a folder is opened by the same function that reveals a file.
        if (m_revealInFileManager) {
            m_documents->revealFile = revealingOne(m_revealInFileManager);
            m_documents->openFolder = m_documents->revealFile;
        }
    }
    return *m_documents;
}

} // namespace quillfen
