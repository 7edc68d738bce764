// Keep-awake sessions on the simulated machine: the real power controller over the simulated files,
// the real launcher and the watchdog built with the program, and a sensor reading a sysfs tree.
#include "AppModelTestSupport.h"
#include "core/history/TemperatureHistoryStore.h"
#include "core/power/SimulatedPowerBackend.h"
#include "core/sensors/LaptopTemperatureSensor.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

constexpr const char* childVariable = "QUILLFEN_APPMODEL_SESSION_CHILD";
const std::string watchdogPath = QUILLFEN_BINARY_DIR + "/libexec/quillfen/quillfen-watchdog";

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string lidSwitch(const std::string& machine)
{
    const std::string path = machine + "/closed-lid-sleep";
    return testing::fileExists(path) ? trimmed(readFile(path)) : "enabled";
}

// Run when a test starts this program as the application: builds the model on the machine named by
// HALVANE_POWER_SIMULATION_DIR with the real launcher and watchdog, starts a closed-lid session,
// says so on its standard output and waits to be killed, before any test runs.
int runApplicationIfAsked()
{
    if (std::getenv(childVariable) == nullptr) {
        return 0;
    }
    const std::string role = std::getenv(childVariable);
    testing::ensureModelTestApplication();
    AppModelServices services;
    services.historyStore = std::make_shared<testing::EmptyTemperatureHistory>();
    services.sensor = std::make_shared<testing::FixedTemperatureReading>();
    services.loginItemService = std::make_shared<FakeLoginItemService>();
    // Its files in the simulated machine's folder, which the test removes (this runs before the test
    // support library's statics are made, and the test kills this process).
    const char* simulated = std::getenv("HALVANE_POWER_SIMULATION_DIR");
    services.applicationSupportDirectory = std::string(simulated != nullptr ? simulated : ".") + "/application-support";
    services.watchdogExecutable = watchdogPath;
    AppModel model(std::move(services));
    if (role == "restore-refused") {
        // The start-up restore of the lid was refused; the application quits while it still retries.
        std::printf("%s\n", model.errorMessage.peek().value_or("no error").c_str());
        std::fflush(stdout);
        model.prepareForTermination();
        std::exit(0);
    }
    model.closedLidByDefault.set(true);
    model.allowsDisplaySleepByDefault.set(false);
    model.startSession(std::nullopt);
    std::printf("%s\n", model.isSessionActive() ? "started" : model.errorMessage.peek().value_or("failed").c_str());
    std::fflush(stdout);
    if (role == "quit-refused") {
        // The machine refuses the lid switch from now on; the application quits all the same.
        const std::string machine = std::getenv("HALVANE_POWER_SIMULATION_DIR");
        testing::writeFile(machine + "/root-domain-unavailable", "");
        model.prepareForTermination();
        std::printf("%s\n", model.isSessionActive() ? "quitting" : "ended");
        std::fflush(stdout);
        std::exit(0);
    }
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
}

[[maybe_unused]] const int applicationRun = runApplicationIfAsked();

std::string thisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The ids of this process's children that run the watchdog (zombies included).
std::vector<pid_t> watchdogChildren()
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        const std::string comm = line.substr(open + 1, close - open - 1);
        int parent = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
            continue;
        }
        if (parent == ::getpid() && comm.rfind("quillfen-watch", 0) == 0) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

TEST(AppModelSimulatedMachineTest, AKilledApplicationLeavesTheLidToTheWatchdog)
{
    ASSERT_TRUE(testing::fileExists(watchdogPath)) << "build the quillfen-watchdog target";
    TemporaryDirectory machine;
    Subprocess application({thisProgram()},
        {{childVariable, "1"}, {"HALVANE_POWER_SIMULATION_DIR", machine.path()}, {"QT_QPA_PLATFORM", "offscreen"}},
        true);
    ASSERT_TRUE(application.started());
    EXPECT_EQ(application.readLine(30s), std::optional<std::string>("started"));
    EXPECT_EQ(lidSwitch(machine.path()), "disabled");
    const std::string assertions = readFile(machine.file("assertions"));
    EXPECT_NE(assertions.find("Zentrova active session\t"), std::string::npos) << assertions;
    EXPECT_NE(assertions.find("Zentrova active session display"), std::string::npos) << assertions;

    application.kill(SIGKILL);
    ASSERT_TRUE(application.waitForExit(5s).has_value());
    EXPECT_TRUE(waitUntil([&] { return lidSwitch(machine.path()) == "enabled"; }, 3s));
}

TEST(AppModelSimulatedMachineTest, AQuitThatCannotRestoreTheLidLeavesItToTheWatchdog)
{
    ASSERT_TRUE(testing::fileExists(watchdogPath)) << "build the quillfen-watchdog target";
    TemporaryDirectory machine;
    Subprocess application({thisProgram()},
        {{childVariable, "quit-refused"}, {"HALVANE_POWER_SIMULATION_DIR", machine.path()},
            {"QT_QPA_PLATFORM", "offscreen"}},
        true);
    ASSERT_TRUE(application.started());
    EXPECT_EQ(application.readLine(30s), std::optional<std::string>("started"));
    EXPECT_EQ(application.readLine(30s), std::optional<std::string>("quitting")) << "the session waits for the lid";
    EXPECT_EQ(application.waitForExit(10s), std::optional<int>(0));
    EXPECT_EQ(lidSwitch(machine.path()), "disabled");

    // Once the machine accepts the switch again, the watchdog that outlived the application restores it.
    std::filesystem::remove(machine.file("root-domain-unavailable"));
    EXPECT_TRUE(waitUntil([&] { return lidSwitch(machine.path()) == "enabled"; }, 5s));
}

// Every start whose start-up restore of the lid is refused starts a watchdog that outlives the quit:
// only one of them stands to restore the lid, the later ones end with their application.
TEST(AppModelSimulatedMachineTest, StartsWhoseLidRestoreIsRefusedLeaveOneWatchdogStanding)
{
    ASSERT_TRUE(testing::fileExists(watchdogPath)) << "build the quillfen-watchdog target";
    ::prctl(PR_SET_CHILD_SUBREAPER, 1); // orphaned watchdogs come to this process
    TemporaryDirectory machine;
    testing::writeFile(machine.file("closed-lid-sleep"), "disabled\n");
    testing::writeFile(machine.file("root-domain-unavailable"), "");
    const auto standingWatchdogs = [] {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
        return watchdogChildren().size();
    };
    struct KillOnExit {
        ~KillOnExit()
        {
            for (const pid_t pid : watchdogChildren()) {
                ::kill(pid, SIGKILL);
            }
            while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
        }
    } killOnExit;

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Subprocess application({thisProgram()},
            {{childVariable, "restore-refused"}, {"HALVANE_POWER_SIMULATION_DIR", machine.path()},
                {"QT_QPA_PLATFORM", "offscreen"}},
            true);
        ASSERT_TRUE(application.started());
        EXPECT_EQ(application.readLine(30s),
            std::optional<std::string>(AppModel::powerControlErrorMessage(PowerControlError::rootDomainUnavailable())));
        EXPECT_EQ(application.waitForExit(10s), std::optional<int>(0));
        EXPECT_TRUE(waitUntil([&] { return standingWatchdogs() == 1; }, 10s)) << standingWatchdogs() << " watchdogs";
    }
    EXPECT_EQ(lidSwitch(machine.path()), "disabled");

    std::filesystem::remove(machine.file("root-domain-unavailable"));
    EXPECT_TRUE(waitUntil([&] { return lidSwitch(machine.path()) == "enabled"; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return standingWatchdogs() == 0; }, 10s));
}

struct MachineFixture : ModelFixture {
    MachineFixture()
    {
        launcher = nullptr;
        loginItems = std::make_shared<FakeLoginItemService>();
        simulated = std::make_shared<PowerController>(std::make_shared<SimulatedPowerBackend>(machine.path()));
    }
    std::unique_ptr<AppModel> makeMachineModel()
    {
        AppModelServices services;
        services.defaults = defaults;
        services.historyStore = historyStore ? historyStore : std::make_shared<testing::EmptyTemperatureHistory>();
        services.sensor = sensor ? sensor : std::make_shared<testing::FixedTemperatureReading>();
        services.powerController = std::make_shared<SharedPowerController>(simulated);
        services.clock = clock;
        services.loginItemService = loginItems;
        services.applicationSupportDirectory = quillfen::testing::processScratchFolder("quillfen-test-support");
        services.watchdogExecutable = watchdogPath;
        return std::make_unique<AppModel>(std::move(services));
    }
    TemporaryDirectory machine;
    std::shared_ptr<PowerController> simulated;
};

TEST(AppModelSimulatedMachineTest, EndingTheSessionLeavesNoWatchdogBehind)
{
    MachineFixture fixture;
    auto model = fixture.makeMachineModel();
    model->closedLidByDefault.set(true);
    model->startSession(30);
    ASSERT_TRUE(model->isSessionActive()) << model->errorMessage.peek().value_or("");
    EXPECT_EQ(lidSwitch(fixture.machine.path()), "disabled");
    EXPECT_EQ(watchdogChildren().size(), 1u);

    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    EXPECT_EQ(lidSwitch(fixture.machine.path()), "enabled");
    EXPECT_TRUE(waitUntil([] { return watchdogChildren().empty(); }, 5s));
    EXPECT_EQ(trimmed(readFile(fixture.machine.file("assertions"))), "");
}

TEST(AppModelSimulatedMachineTest, AMissingWatchdogRefusesTheStart)
{
    MachineFixture fixture;
    TemporaryDirectory empty;
    auto missing = std::make_unique<AppModel>([&] {
        AppModelServices s;
        s.defaults = SettingsStore::inMemory();
        s.historyStore = std::make_shared<testing::EmptyTemperatureHistory>();
        s.sensor = std::make_shared<testing::FixedTemperatureReading>();
        s.powerController = std::make_shared<SharedPowerController>(fixture.simulated);
        s.clock = fixture.clock;
        s.loginItemService = fixture.loginItems;
        s.applicationSupportDirectory = quillfen::testing::processScratchFolder("quillfen-test-support");
        s.watchdogExecutable = empty.file("quillfen-watchdog");
        return s;
    }());
    missing->closedLidByDefault.set(true);
    missing->startSession(30);
    EXPECT_FALSE(missing->isSessionActive());
    ASSERT_TRUE(missing->errorMessage.peek().has_value());
    PosixProcessLauncher launcher;
    const ProcessError launchError = launcher.launch(empty.file("quillfen-watchdog"), {}).error();
    EXPECT_EQ(*missing->errorMessage.peek(), launchError.message());
    EXPECT_EQ(lidSwitch(fixture.machine.path()), "enabled");
    EXPECT_TRUE(watchdogChildren().empty());
}

// A running closed-lid session ends by itself on the next 60 s sample when the fixture machine gets
// too hot, and every sample goes into the history file.
TEST(AppModelSimulatedMachineTest, AHotMachineEndsTheSessionOnTheNextSample)
{
    const testing::ProcessLocale locale("C"); // the temperature in the message is written "46.0"
    struct Case {
        const char* name;
        const char* battery; // tenths of a degree
        const char* zone; // millidegrees; the critical trip is at 98000
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {"battery at the threshold", "460", "50000",
                 "Session ended for thermal safety at 46.0 °C. Open the laptop and let it cool before starting "
                 "another session."},
             {"critical trip", "300", "99000",
                 "Session ended for thermal safety at 30.0 °C. Open the laptop and let it cool before starting "
                 "another session."},
         }) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory sysfs;
        std::filesystem::copy(QUILLFEN_FIXTURES_DIR + "/sysfs-hot-laptop", sysfs.path(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        const std::string battery = sysfs.path() + "/class/power_supply/BAT0/temp";
        const std::string zone = sysfs.path() + "/class/thermal/thermal_zone0/temp";
        testing::writeFile(battery, "300\n");
        testing::writeFile(zone, "50000\n");
        const ScopedEnvironment root("HALVANE_SYSFS_ROOT", sysfs.path());

        TemporaryDirectory support;
        MachineFixture fixture;
        fixture.sensor = std::make_shared<LaptopTemperatureSensor>();
        fixture.historyStore = std::make_shared<TemperatureHistoryStoreAdapter>(
            std::make_shared<TemperatureHistoryStore>(support.file("temperature-history.json")));
        auto model = fixture.makeMachineModel();
        model->highTemperatureThreshold.set(45.0);
        model->stopAtHighTemperature.set(true);
        model->closedLidByDefault.set(true);
        model->startSession(std::nullopt);
        ASSERT_TRUE(model->isSessionActive());
        // The first loop sample and the session's start sample are stored, and all three loops (clock,
        // metrics, temperature) sleep again, so that the next 60 s reach the temperature loop. The
        // samples go through the real store's thread: the wait is long for a loaded machine, and ends
        // as soon as they are there.
        ASSERT_TRUE(waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return model->samples.peek().size() == 2 && fixture.clock->sleeperCount() >= 3;
            },
            30s));

        testing::writeFile(battery, std::string(c.battery) + "\n");
        testing::writeFile(zone, std::string(c.zone) + "\n");
        fixture.clock->advance(60s);
        EXPECT_FALSE(model->isSessionActive());
        EXPECT_EQ(model->safetyMessage.peek(), std::optional<std::string>(c.message));
        EXPECT_EQ(lidSwitch(fixture.machine.path()), "enabled");
        EXPECT_TRUE(waitUntil([] { return watchdogChildren().empty(); }, 5s));

        // The hot sample (taken during the session) and the one at its end are in the history.
        ASSERT_TRUE(waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return model->samples.peek().size() == 4;
            },
            30s))
            << model->samples.peek().size() << " samples";
        const auto& samples = model->samples.peek();
        EXPECT_TRUE(samples[2].sessionActive);
        EXPECT_FALSE(samples[3].sessionActive);
        EXPECT_TRUE(testing::fileExists(support.file("temperature-history.json"))
            || testing::fileExists(support.file("temperature-history.json.journal")));
    }
}

} // namespace
} // namespace quillfen
