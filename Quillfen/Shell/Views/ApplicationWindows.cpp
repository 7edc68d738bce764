#include "Quillfen/Shell/Views/ApplicationWindows.h"

#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"
#include "Quillfen/Shell/Views/TrayHostWatcher.h"

#include "Quillfen/AIChat/HostedServiceKeychainStore.h"
#include "Quillfen/AIChatWindow/Views/AIChatPanelAIControl.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/AIChatWindow/Views/AIMediaAccessDialogs.h"
#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"
#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/AIWorkspace/Views/AIMemoryManagerView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/ClipEditor/AudioClipEditorAIControl.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/DJDeck/DJDeckAIControl.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/ModuleDocumentationViews.h"
#include "Quillfen/Dashboard/Views/ScreenPlacement.h"
#include "Quillfen/Documents/Views/DocumentsRegistration.h"
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"
#include "Quillfen/EarthData/Views/EarthquakeDetailView.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"
#include "Quillfen/Onboarding/Views/TourPanel.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Podcasts/PodcastAIControl.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/Views/PodcastSettingsSection.h"
#include "Quillfen/Podcasts/Views/PodcastsRegistration.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"
#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/HalvaneAudioSelfTest.h"
#include "Quillfen/Shell/ProgramUpdates.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Shell/Views/AnimatedDesktopWallpapers.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/Shell/Views/DesktopWallpaperLayers.h"
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"
#include "Quillfen/Shell/Views/ProgramUsageAnalytics.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "Quillfen/Shell/Views/UsagePrivacySettings.h"
#include "Quillfen/Shell/WindowIdentifiers.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthFullDesktopKeyboard.h"
#include "Quillfen/Synth/Views/SynthFileDialogs.h"
#include "Quillfen/Synth/Views/SynthesizerViewsRegistration.h"
#include "Quillfen/SynthStudio/Views/SynthStudioViewMakers.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/SystemCards/Views/TemperatureHistoryView.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/Views/AIVideoInspectionDialog.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerAIControl.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "Quillfen/Vocabulary/Views/VocabularyAIControl.h"
#include "Quillfen/Wallpapers/Views/WallpaperAIControl.h"
#include "Quillfen/Weather/JMAForecastArea.h"
#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/Weather/Views/WeatherAIControl.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/XFeed/Views/XFeedAIControl.h"
#include "Quillfen/XFeed/Views/XFeedRegistration.h"
#include "core/history/TemperatureHistoryStore.h"
#include "platform/Appearance/PortalSystemAppearance.h"
#include "platform/Audio/EchoCancellation.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "platform/Midi/AlsaMidiSystem.h"
#include "platform/SleepEvents/DBusSleepEvents.h"
#include "platform/SpeechRecognition/PocketSphinxSpeechRecognizer.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

QUILLFEN_LOGGING_CATEGORY(lcApplicationWindows, "App")

namespace quillfen {

namespace {

// The main window: after its first frame it finishes the program's launch (once); every later
// showing connects the model to the lifecycle again.
class MainWindow final : public QWidget {
public:
    MainWindow(std::function<void()> onFirstFrame, std::function<void()> onShow)
        : m_onFirstFrame(std::move(onFirstFrame))
        , m_onShow(std::move(onShow))
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_onFirstFrame) {
            // A window that is never drawn (mapped minimised, say) still finishes the launch.
            QTimer::singleShot(firstFrameFallback, this, [this] { finishFirstFrame(); });
        }
        if (m_onShow) {
            m_onShow();
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (m_onFirstFrame) {
            // Once this frame is on the screen, on the next turn of the event loop.
            QTimer::singleShot(0, this, [this] { finishFirstFrame(); });
        }
    }

public:
    // Told when the window comes back from being minimised.
    std::function<void()> onRestore;

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && !isMinimized() && onRestore) {
            onRestore();
        }
    }

private:
    static constexpr std::chrono::milliseconds firstFrameFallback{1000};

    void finishFirstFrame()
    {
        if (m_onFirstFrame) {
            std::exchange(m_onFirstFrame, nullptr)();
        }
    }

    std::function<void()> m_onFirstFrame;
    std::function<void()> m_onShow;
};

} // namespace

ApplicationWindows::ApplicationWindows(
    std::function<bool()> trayProbe, std::shared_ptr<KeychainItems> keychain, QObject* parent)
    : QObject(parent)
    , m_trayProbe(std::move(trayProbe))
{
    // The cards' content, before any dashboard is built.
    registerSystemCards();
    registerAIChatWindowCards();
    // Earthquakes and tides take the agency's data inside its forecast areas, looked up in the list the
    // forecast and the warnings share (decoded now, on its worker, and again only when the file changes;
    // no usable area file, no place inside).
    JMAForecastAreaStore::shared()->prepare();
    EarthDataCardServices earthData;
    earthData.inJapanForecastDomain = [](double latitude, double longitude) -> QCoro::Task<bool> {
        const auto areas = co_await JMAForecastAreaStore::shared()->areas();
        co_return areas&& JMAForecastArea::area(latitude, longitude, *areas.value()).has_value();
    };
    earthData.openWindow = [this](const std::string& identifier) { openWindow(QString::fromStdString(identifier)); };
    registerEarthDataCards(earthData);
    // One tide source for every tide card, made when the first card is (its stations stay cached).
    const auto tideClient = std::make_shared<std::shared_ptr<RegionalTideClient>>();
    registerTideCard([this, tideClient, inJapan = earthData.inJapanForecastDomain] {
        if (!*tideClient) {
            auto transport = std::make_shared<NetworkHttpTransport>();
            const SettingsStore* settings = m_model ? &m_model->defaults() : nullptr;
            *tideClient = std::make_shared<RegionalTideClient>(
                std::make_shared<JMATideService>(transport, JMATideService::configuredBaseURL(settings)),
                std::make_shared<NOAATideService>(transport, NOAATideService::configuredBaseURL(settings)), inJapan);
        }
        return *tideClient;
    });
    registerWeatherCards();
    registerPlannerCards();
    registerAstronomyCards();
    registerVocabularyCards();
    registerPodcastCards();
    registerPodcastSettingsSection();
    registerXFeedCards();
    registerAudioVisualizerCard();
    registerSynthesizerCards();
    // The synthesizer's large views show the studio's track workspace, and its drum pads on a drum-kit
    // track, in the colours of the desktop's appearance and at the chosen text size, as the cards around it.
    installSynthStudioViewMakers([this] { return m_model && m_model->usesDarkDesktopAppearance.peek(); },
        [this] { return m_model ? scale(m_model->appFontSize.peek()) : 1.0; });
    registerRecorderCards();
    registerAudioClipEditorCards();
    registerDJDeckCards();
    registerImageEditorCards();
    registerVideoEditorFullDesktopPage();
    registerDocumentsFullDesktopPage();

    // The services the model receives, in their order; the model makes everything else itself.
    AppModelServices services;
    auto defaults = SettingsStore::open(SettingsStore::standardDomain);
    if (defaults) {
        services.defaults = std::shared_ptr<SettingsStore>(std::move(defaults.value()));
    } else {
        qCWarning(lcApplicationWindows) << "The settings cannot be opened; this run keeps them in memory only.";
    }
    services.historyStore
        = std::make_shared<TemperatureHistoryStoreAdapter>(std::make_shared<TemperatureHistoryStore>());
    services.powerController = std::make_shared<SharedPowerController>(std::make_shared<PowerController>());
    services.powerRestorationRetryInterval = std::chrono::seconds(2);
    services.usageEvents = std::make_shared<SharedUsageAnalyticsRecording>();
    services.cpuLoadSimulator = std::make_shared<CPULoadSimulator>();
    services.systemMetricsReader = std::make_shared<SystemMetricsReader>();
    // The hosted service's device identity lives in the same keyring as the user's keys.
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(keychain);
    services.billingClient = HostedServiceClient();
    services.reminderNotifications = makeSystemReminderNotifications();
    services.calendarStore = makeSystemCalendarStore();
    services.podcastClient
        = std::make_shared<PodcastClient>(nullptr, PodcastClient::configuredDirectoryURL(services.defaults.get()));
    services.keychain = std::move(keychain);
    services.defersStartupWork = true; // done once the first window is shown
    services.revealInFileManager = FileManagerReveal::sessionRevealTellingFailure();
    services.mediaAccessPrompter = std::make_shared<AIMediaAccessDialogPrompter>();
    services.videoInspectionPrompter = std::make_shared<AIVideoInspectionDialogPrompter>();
    services.audioSystem = std::make_shared<PulseAudioSystem>();
    services.vocabularyClipPlayer = std::make_shared<AudioVocabularyClipPlayer>(services.audioSystem);
    services.midiSystem = std::make_shared<AlsaMidiSystem>();
    // One watcher of the desktop's sleep and wake for the model and the usage summary.
    auto sleepEvents = std::make_shared<DBusSleepEvents>();
    services.sleepEvents = sleepEvents;
    services.speechRecognizer = std::make_shared<PocketSphinxSpeechRecognizer>(
        [](std::function<void()> work) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        },
        "/usr/share/pocketsphinx/model/en-us", services.audioSystem);

    // The lifecycle exists before the model, as the program's lifecycle does.
    ApplicationLifecycle::Options options;
    // The Dera Dovodov keyboard plays the model's synthesizer once there is one.
    options.panels = std::make_unique<DashboardDesktopPanels>(std::make_shared<SynthFullDesktopKeyboard>(
        [this]() -> SynthesizerService* { return m_model ? &m_model->synthesizer() : nullptr; }));
    // The weather wallpaper and the tint over the desktop picture, and the animated wallpaper below the
    // dashboard columns.
    options.wallpapers = std::make_unique<DesktopWallpaperLayers>(
        std::make_shared<QtScreenProvider>(), sleepEvents, std::make_unique<AnimatedDesktopWallpapers>(sleepEvents));
    options.updates = makeProgramUpdateController(services.defaults);
    options.analytics = makeProgramUsageAnalytics(services.defaults, sleepEvents);
    options.actions.openWindow = [this](const QString& identifier) { openWindow(identifier); };
    options.actions.openSettings = [this] { openWindow(QString::fromLatin1(WindowIdentifiers::settings)); };
    options.actions.terminate = [] { QCoreApplication::quit(); };
    options.startAudioSelfTest = [this, audio = services.audioSystem] { runAudioSelfTest(audio); };
    options.appearance = std::make_shared<PortalSystemAppearance>();
    // A new user's first start opens the guided tour with the first-run setup.
    options.hasFirstRunTour = true;
    options.tour = &sharedDesktopOnboarding();
    m_lifecycle = std::make_unique<ApplicationLifecycle>(std::move(options));
    m_model = std::make_unique<AppModel>(std::move(services));
    // The synthesizer studio's session and mix panels are the desktop's file dialogs.
    m_model->synthesizer().setFilePanels(std::make_shared<SynthFileDialogs>());
    // The image editor opens, exports and pastes through the desktop's dialogs and clipboard.
    installImageEditorDesktopServices(m_model->imageEditor());
    registerSystemCardsAIControl(m_model->aiControl().registry(), *m_model);
    registerEarthDataAIControl(m_model->aiControl().registry(), *m_model, earthData);
    registerSynthesizerAIControl(
        m_model->aiControl().registry(), m_model->synthesizer(),
        [model = m_model.get()] {
            return model->showsSynthesizerModule.peek() && model->showsDesktopTemperaturePanel.peek();
        },
        &m_model->aiFileAccessBroker());
    registerWeatherAIControl(m_model->aiControl().registry(), *m_model);
    registerPlannerAIControlWith(m_model->aiControl().registry(), *m_model);
    registerAstronomyAIControl(m_model->aiControl().registry(), *m_model);
    registerVocabularyAIControl(m_model->aiControl().registry(), *m_model);
    registerAudioVisualizerAIControl(m_model->aiControl().registry(), *m_model);
    registerAIChatWindowAIControl(m_model->aiControl().registry(), *m_model);
    registerPodcastAIControl(m_model->aiControl().registry(), m_model->podcastCatcher());
    registerXFeedAIControl(m_model->aiControl().registry(), *m_model);
    {
        // The media modules' commands reach the user's granted files, the newest recording and the
        // assistant's workspace.
        registerAudioClipEditorAIControl(m_model->aiControl().registry(), m_model->audioClipEditor(),
            {&m_model->aiFileAccessBroker(), &m_model->audioRecorder(), AIWorkspaceService::defaultRootURL()});
        registerAudioRecorderAIControl(m_model->aiControl().registry(), *m_model);
        registerDJDeckAIControl(m_model->aiControl().registry(), m_model->djCoordinator(),
            {&m_model->aiFileAccessBroker(), &m_model->audioRecorder()});
    }
    registerVideoEditorAIControl(m_model->aiControl().registry(), m_model->videoEditor(), {},
        {&m_model->aiFileAccessBroker(), &m_model->aiVideoInspectionPermissionBroker(),
            AIWorkspaceService::defaultRootURL(), &m_model->audioRecorder()});
    registerWallpaperAIControl(m_model->aiControl().registry());
}

ApplicationWindows::~ApplicationWindows()
{
    for (auto& [identifier, window] : m_windows) {
        delete window;
    }
    delete m_mainWindow;
}

QWidget& ApplicationWindows::mainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = new MainWindow([this] { finishLaunching(); },
            [this] {
                if (m_finishedLaunching) {
                    m_lifecycle->connect(*m_model);
                }
            });
        m_mainWindow->setObjectName(QString::fromLatin1(WindowIdentifiers::main));
        m_mainWindow->setWindowTitle(shellText("Zentrova"));
        auto* layout = new QVBoxLayout(m_mainWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        TrayPopoverActions actions;
        actions.openWindow = [this](const QString& identifier) { openWindow(identifier); };
        actions.openSettings = [this] { openWindow(QString::fromLatin1(WindowIdentifiers::settings)); };
        actions.terminate = [] { QCoreApplication::quit(); };
        m_mainContent = new TrayPopoverView(*m_model, actions, m_mainWindow);
        // The desktop's Preferences key (Ctrl+,) opens Settings, as the application menu's item would.
        auto* preferences = new QShortcut(QKeySequence::Preferences, m_mainWindow);
        QObject::connect(preferences, &QShortcut::activated, m_mainWindow,
            [this] { openWindow(QString::fromLatin1(WindowIdentifiers::settings)); });
        layout->addWidget(m_mainContent);
        // The window follows its content's size, and its text follows the model's size at once.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // A minimised window takes the new size when it comes back: resized while minimised, the window
        // manager would bring it back unasked, and unpainted until it moved.
        const auto applyFont = [this] {
            if (m_mainContent && m_mainWindow && !m_mainWindow->isMinimized()
                && m_mainContent->property("appFontScale") != QVariant(scale(m_model->appFontSize.peek()))) {
                applyAppFontSize(*m_mainContent, m_model->appFontSize.peek());
            }
        };
        m_model->appFontSize.observe(m_mainWindow, applyFont);
        static_cast<MainWindow*>(m_mainWindow.data())->onRestore = applyFont;
        applyFont();
    }
    return *m_mainWindow;
}

void ApplicationWindows::runAudioSelfTest(std::shared_ptr<AudioSystem> audio)
{
    // A small window of its own while the test runs; the program ends once the result is written.
    QWidget* window = makeAudioSelfTestWindow();
    window->show();
    window->raise();
    window->activateWindow();
    const std::string output = qEnvironmentVariable("HALVANE_AUDIO_SELF_TEST_OUTPUT").toStdString();
    TaskHandle::start([this, audio, window, output](CancellationToken) -> QCoro::Task<> {
        HalvaneAudioSelfTest::Services services;
        services.audio = audio.get();
        // The microphone goes through the voice conversation's own audio end, echo canceller included.
        services.makeVoiceAudio = [audio]() -> std::unique_ptr<XAIRealtimeVoiceAudioIO> {
            return std::make_unique<RealtimeVoiceDeviceAudioIO>(audio, EchoCancellation::system());
        };
        services.clock = &m_model->clock();
        services.speak = HalvaneAudioSelfTest::speakWithEspeak;
        services.silenceSynthesizer = [this] { m_model->synthesizer().setActive(false); };
        HalvaneAudioSelfTest test(services);
        co_await test.run(output);
        window->hide();
        window->deleteLater();
        QCoreApplication::quit();
    });
}

void ApplicationWindows::finishLaunching()
{
    if (m_finishedLaunching) {
        return;
    }
    m_finishedLaunching = true;
    // The program's icon (drawn from the symbol) once the first window is on the screen.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(HalvaneBrandIcon::image())));
    // A tray host that starts later (a panel at login) or restarts gets the icon: whether a tray can be
    // used is asked anew whenever one appears, is replaced or goes. The askings run off the main thread:
    // the program goes on without a tray until the first answer comes.
    if (m_trayProbe) {
        auto* trayHosts = new TrayAvailability(m_trayProbe, this);
        connect(trayHosts, &TrayAvailability::answered, this, [this](bool available) {
            m_lifecycle->setTrayAvailable(available);
            emit trayAvailabilityChanged(available);
        });
    }
    m_lifecycle->applicationDidFinishLaunching();
    m_lifecycle->connect(*m_model);
    m_model->finishDeferredStartup();
}

QWidget* ApplicationWindows::window(const QString& identifier) const
{
    if (identifier == QLatin1String(WindowIdentifiers::main)) {
        return m_mainWindow;
    }
    const auto it = m_windows.find(identifier);
    return it == m_windows.end() ? nullptr : it->second.data();
}

void ApplicationWindows::openWindow(const QString& identifier)
{
    QWidget* existing = window(identifier);
    if (existing == nullptr) {
        existing = makeSceneWindow(identifier);
        if (existing == nullptr) {
            qCWarning(lcApplicationWindows) << "No window is called" << identifier;
            return;
        }
    }
    // Whatever the window manager would choose, the window opens inside its screen.
    if (identifier != QLatin1String(WindowIdentifiers::main) && !existing->isVisible())
        placeWindowOnScreen(*existing);
    existing->show();
    existing->raise();
    existing->activateWindow();
}

QWidget* ApplicationWindows::makeSceneWindow(const QString& identifier)
{
    if (identifier == QLatin1String(WindowIdentifiers::main)) {
        return &mainWindow();
    }
    if (identifier == QLatin1String(WindowIdentifiers::aiMemory)) {
        // Until the Settings window offers it, the sheet is a window of its own over the chat session.
        AIMemoryManagerSession* memories = m_model->aiChatSession().memoryManagerSession();
        if (memories == nullptr) {
            return nullptr;
        }
        auto* sheet = new AIMemoryManagerView(*memories);
        sheet->setModal(false);
        applyAppFontSize(*sheet, m_model->appFontSize.peek());
        m_windows[identifier] = sheet;
        return sheet;
    }
    if (identifier == QLatin1String(WindowIdentifiers::earthquakeMap)) {
        auto* window = new EarthquakeDetailView(*m_model);
        window->setObjectName(identifier);
        window->setWindowTitle(shellText("Earthquake Map"));
        window->resize(640, 500);
        applyAppFontSize(*window, m_model->appFontSize.peek());
        m_windows[identifier] = window;
        return window;
    }
    if (identifier == QLatin1String(WindowIdentifiers::temperatureHistory)) {
        auto* window = new TemperatureHistoryView(*m_model);
        window->setObjectName(identifier);
        window->setWindowTitle(shellText("Temperature History"));
        window->resize(980, 680);
        // The text size and the theme colour's tint follow the model while the window is open.
        const auto applyStyle = [this, window] {
            applyAppFontSize(*window, m_model->appFontSize.peek());
            QPalette colours = window->palette();
            colours.setColor(QPalette::Highlight, themeColor(m_model->halvaneThemeColor.peek()));
            window->setPalette(colours);
        };
        m_model->appFontSize.observe(window, applyStyle);
        m_model->halvaneThemeColor.observe(window, applyStyle);
        applyStyle();
        m_windows[identifier] = window;
        return window;
    }
    if (identifier == QLatin1String(WindowIdentifiers::settings)) {
        auto* window = makeSettingsWindow();
        m_windows[identifier] = window;
        return window;
    }
    return nullptr;
}

QWidget* ApplicationWindows::makeSettingsWindow()
{
    // The documentation tab opens each module's page in a window of its own.
    if (!m_documentation) {
        m_documentation = std::make_unique<ModuleDocumentationWindows>([this] {
            const auto& theme = m_model->halvaneThemeColor.peek();
            return QColor::fromRgbF(float(theme.red), float(theme.green), float(theme.blue));
        });
        // The open pages take the theme colour as their accent whenever it changes.
        m_model->halvaneThemeColor.observe(m_documentation.get(), [this] { m_documentation->accentChanged(); });
        // Each page's text follows the model's text size while its window is open.
        m_documentation->prepareWindow = [this](QWidget& window) {
            QPointer<QWidget> page(&window);
            const auto applyFont = [this, page] {
                if (page) {
                    applyAppFontSize(*page, m_model->appFontSize.peek());
                }
            };
            m_model->appFontSize.observe(&window, applyFont);
            applyFont();
        };
    }
    SettingsWindowServices services;
    if (AppUpdateController* updates = AppUpdateController::shared()) {
        QPointer<AppUpdateController> controller(updates);
        SettingsWindowServices::Updates controls;
        controls.isConfigured = [controller] { return controller && controller->isConfigured.get(); };
        controls.canCheckForUpdates = [controller] { return controller && controller->canCheckForUpdates.get(); };
        controls.automaticallyChecksForUpdates
            = [controller] { return controller && controller->automaticallyChecksForUpdates.get(); };
        controls.availableVersion
            = [controller] { return controller ? controller->availableVersion.get() : std::optional<std::string>(); };
        controls.statusText = [controller] { return controller ? controller->statusText.get() : QString(); };
        controls.setAutomaticallyChecksForUpdates = [controller](bool on) {
            if (controller) {
                controller->setAutomaticallyChecksForUpdates(on);
            }
        };
        controls.checkForUpdates = [controller] {
            if (controller) {
                controller->checkForUpdates();
            }
        };
        controls.makeUpdateButton = [this, controller](QWidget* parent) -> QWidget* {
            if (!controller) {
                return nullptr;
            }
            auto* button = new DesktopUpdateButton(
                *controller, m_model->halvaneThemeColor.peek(), QStringLiteral("UPDATE"), parent);
            m_model->halvaneThemeColor.observe(
                button, [this, button] { button->setThemeColor(m_model->halvaneThemeColor.peek()); });
            return button;
        };
        services.updates = std::move(controls);
    }
    services.makeUsagePrivacySection = [](QWidget* parent) -> QWidget* {
        UsageAnalytics* analytics = UsageAnalytics::shared();
        return analytics ? new UsagePrivacySettings(*analytics, parent) : nullptr;
    };
    services.makeBrandIcon = [](QWidget* parent) -> QWidget* { return new HalvaneBrandIcon(parent); };
    services.openDocumentation = [this](DesktopModule module) { m_documentation->open(module); };
    services.startTour = [this] { sharedDesktopOnboarding().start(*m_model); };
    services.version = std::string(QUILLFEN_VERSION);
    auto* window = new SettingsView(*m_model, std::move(services));
    window->setObjectName(QString::fromLatin1(WindowIdentifiers::settings));
    // The window's text follows the model's size at once, as every window root's does.
    const auto applyFont = [this, window] { applyAppFontSize(*window, m_model->appFontSize.peek()); };
    m_model->appFontSize.observe(window, applyFont);
    applyFont();
    return window;
}

} // namespace quillfen
