/*
 * Builds models over fakes and keeps a single offscreen Qt application for the whole test program.
 * A fixture makes sure of the application first and then fills the services from its own members,
 * so a test replaces a member before it asks for services or a model. Models from one fixture
 * share its settings, clock, launcher and power backend; that is how a test steers a model and
 * sees what it did. The fixture's end waits for tasks still running, and the application goes
 * after the last test.
 */
#include "AppModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"

#include <QGuiApplication>
#include <clocale>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::testing {

namespace {

// Qt keeps referring to the argument count and vector for as long as the application lives, so
// they are not locals of the function that creates it.
int argc = 1;
char programName[] = "appmodel_tests";
char* argv[] = {programName, nullptr};
// Stays null when the program already had an application, so the teardown deletes only one that
// was made here.
QGuiApplication* application = nullptr;

// The application goes before the program ends, so that its fonts are released.
class ModelTestEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

// The initializer registers the environment before `main` runs; the variable has no other use.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new ModelTestEnvironment);

} // namespace

void ensureModelTestApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application = new QGuiApplication(argc, argv);
    // Has to follow the constructor, which on Unix sets the C locale from the user's environment
    // and would undo an earlier call.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
}

void RecordingUsageEvents::record(const UsageEvent& event, Date)
{
    events.push_back(event);
}

ModelFixture::~ModelFixture()
{
    // The body runs before the members are destroyed, so tasks that are still ending can use the
    // clock and the fakes.
    TaskHandle::drain(std::chrono::seconds(5));
}

ModelFixture::ModelFixture()
    : defaults(SettingsStore::inMemory())
{
    ensureModelTestApplication();
}

std::unique_ptr<AppModel> ModelFixture::makeModel()
{
    return std::make_unique<AppModel>(makeServices());
}

AppModelServices ModelFixture::makeServices()
{
    AppModelServices services;
    services.defaults = defaults;
    services.historyStore = historyStore ? historyStore : std::make_shared<EmptyTemperatureHistory>();
    // The wrapper is new for each call, but the controller inside is the fixture's, so all its
    // models act on one backend.
    services.powerController = std::make_shared<SharedPowerController>(powerController);
    services.sensor = sensor ? sensor : std::make_shared<FixedTemperatureReading>();
    services.resourceUsageReader = resourceUsageReader;
    services.systemMetricsReader = systemMetricsReader;
    services.sleepEvents = sleepEvents;
    services.makeAIChatSession = makeAIChatSession;
    services.clock = clock;
    services.processLauncher = launcher;
    services.loginItemService = loginItems;
    services.keychain = keychain;
    services.usageEvents = usage;
    services.applicationSupportDirectory = processScratchFolder("quillfen-test-support");
    services.watchdogExecutable = "/nonexistent/quillfen-watchdog";
    // Captures copies of both collections: the function stays valid without the fixture, and
    // changes made to them after this call do not reach it.
    services.openLegacyDomain = [domains = olderDomains, unreadable = unreadableOlderDomains](
                                    const std::string& domain) -> std::unique_ptr<SettingsStore> {
        if (unreadable.contains(domain)) {
            return nullptr;
        }
        // Each opening fills a new store, so what is written to one is not there when the domain
        // is opened again.
        auto store = SettingsStore::inMemory(domain);
        if (const auto it = domains.find(domain); it != domains.end()) {
            for (const auto& [key, value] : it->second) {
                store->setValue(key, value);
            }
        }
        return store;
    };
    return services;
}

// The handlers hold a pointer to this log, so it must stay alive and in place as long as the model
// may call them.
void HandlerLog::install(AppModel& model)
{
    model.desktopMonitorConfigurationHandler = [this] { ++configuration; };
    model.desktopMonitorVisibilityHandler = [this](bool shown) { visibility.push_back(shown); };
    model.desktopMonitorPositionHandler = [this](DesktopCorner corner) { positions.push_back(corner); };
    model.desktopMonitorGridSnappingHandler = [this](bool snaps) { gridSnapping.push_back(snaps); };
    model.desktopWeatherWallpaperHandler = [this] { ++weatherWallpaper; };
    model.desktopWallpaperTintHandler
        = [this](DesktopWallpaperTintStyle style, double opacity, DesktopWallpaperTintScope scope) {
              tints.emplace_back(style, opacity, scope);
          };
    model.desktopAnimatedWallpaperHandler
        = [this](const DesktopAnimatedWallpaperConfiguration& wallpaper) { animatedWallpapers.push_back(wallpaper); };
    model.automaticWallpaperAppearanceHandler = [this](bool on) { automaticAppearance.push_back(on); };
}

void drainEvents()
{
    // Handling one event can queue the next, which a single pass may leave behind. Three passes
    // cover short chains, not endless ones.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

PowerControlError lidRefusedError()
{
    return PowerControlError::clamshellUpdateFailed(PowerStatus::notPrivileged);
}

} // namespace quillfen::testing
