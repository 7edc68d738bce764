// The logind backend against real D-Bus peers: python-dbusmock's logind template on a private bus
// standing in for the system bus, and a screen saver peer on another standing in for the session bus.

#include "core/power/LogindPowerBackend.h"
#include "core/power/PowerController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::ScopedEnvironment;
using testing::Subprocess;

// what, who, why, mode
using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;

// Calls a method with no arguments on `address` and reads an array of structs with `read`.
template <typename Read>
bool callList(const std::string& address, const char* service, const char* path, const char* interface,
    const char* method, const char* signature, Read read)
{
    // Stays null if sd_bus_new fails, so the early return has nothing to free.
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return false;
    }
    // The address and the bus-client flag must be set before sd_bus_start. The flag makes the
    // connection say Hello, which a message bus demands before it routes calls.
    sd_bus_set_address(bus, address.c_str());
    sd_bus_set_bus_client(bus, 1);
    bool ok = false;
    if (sd_bus_start(bus) >= 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The empty types string at the end means the call carries no arguments.
        if (sd_bus_call_method(bus, service, path, interface, method, &error, &reply, "") >= 0) {
            // The array is entered with its element type in parentheses, a struct with its bare
            // fields. For "(ssssuu)", 8 characters long, this skips the first and takes 6, giving
            // "ssssuu".
            const std::string fields(signature + 1, std::strlen(signature) - 2); // inside the parentheses
            ok = sd_bus_message_enter_container(reply, 'a', signature) >= 0;
            // Entering returns 0 once no element is left, which ends the loop. An empty array
            // therefore still counts as success.
            while (ok && sd_bus_message_enter_container(reply, 'r', fields.c_str()) > 0) {
                read(reply);
                // sd-bus refuses to leave a struct with unread fields, so `read` has to consume
                // the whole signature.
                sd_bus_message_exit_container(reply);
            }
        }
        // Both cleanups accept the untouched initial values, so they also serve a call that failed
        // before it had a reply.
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return ok;
}

// Gives nothing when the call fails and an empty list when logind answers without inhibitors.
// SetUp relies on that difference to tell when the mock is up.
std::optional<std::vector<Inhibitor>> logindInhibitors(const std::string& address)
{
    std::vector<Inhibitor> result;
    const bool ok = callList(address, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "ListInhibitors", "(ssssuu)", [&](sd_bus_message* m) {
            // These pointers lead into the message, which callList frees after the loop; the
            // strings are copied into the result before that.
            const char *what, *who, *why, *mode;
            std::uint32_t uid, pid;
            sd_bus_message_read(m, "ssssuu", &what, &who, &why, &mode, &uid, &pid);
            result.emplace_back(what, who, why, mode);
        });
    if (!ok) {
        return std::nullopt;
    }
    // Sorted by the tuple's fields in turn, so a comparison does not depend on the order of the
    // reply. Expected lists must follow the same order: "handle-lid-switch", then "idle", then
    // "idle:sleep".
    std::sort(result.begin(), result.end());
    return result;
}

// Asks the mock itself what it holds, through its own interface rather than the ScreenSaver one.
// The cookie is read but dropped, leaving "application: reason" to compare.
std::optional<std::vector<std::string>> screenSaverInhibits(const std::string& address)
{
    std::vector<std::string> result;
    const bool ok = callList(address, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.DBus.Mock", "ListInhibits", "(uss)", [&](sd_bus_message* m) {
            std::uint32_t cookie;
            const char *application, *reason;
            sd_bus_message_read(m, "uss", &cookie, &application, &reason);
            result.push_back(std::string(application) + ": " + reason);
        });
    return ok ? std::optional(result) : std::nullopt;
}

// A dbusmock peer on a private bus; ready once `probe` answers.
std::unique_ptr<Subprocess> startMock(
    const std::string& address, const std::vector<std::string>& arguments, const std::function<bool()>& probe)
{
    std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Both variables name the same private bus, so the peer lands there whether its template uses
    // the system or the session bus.
    auto mock = std::make_unique<Subprocess>(argv,
        std::map<std::string, std::string>{
            {"DBUS_SYSTEM_BUS_ADDRESS", address}, {"DBUS_SESSION_BUS_ADDRESS", address}});
    // A timeout is recorded as a failure without ending the function, so the caller still receives
    // the process and its cleanup.
    EXPECT_TRUE(testing::waitUntil(probe, 20s)) << "the D-Bus peer did not come up";
    return mock;
}

const Inhibitor systemSleep{"idle:sleep", "Zentrova", "Zentrova active session", "block"};
const Inhibitor lidSwitch{"handle-lid-switch", "Zentrova", "Zentrova active session", "block"};
// The fallback display hold blocks "idle" alone and has its own reason text, which sets it apart
// from the system hold on "idle:sleep".
const Inhibitor idleDisplay{"idle", "Zentrova", "Zentrova active session display", "block"};

class LogindPowerBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus has to run before the mock can join it; a fatal failure here also keeps the test
        // body from running.
        ASSERT_TRUE(systemBus.ok());
        logind = startMock(systemBus.address(), {"--system", "--template", "logind"},
            [this] { return logindInhibitors(systemBus.address()).has_value(); });
    }

    std::vector<Inhibitor> inhibitors()
    {
        return logindInhibitors(systemBus.address()).value_or(std::vector<Inhibitor>{});
    }

    // Polls for up to 3 seconds, since logind drops an inhibitor when its descriptor closes, and
    // that can show in the list a little after the controller returns.
    bool inhibitorsBecome(const std::vector<Inhibitor>& expected)
    {
        return testing::waitUntil([&] { return inhibitors() == expected; }, 3s);
    }

    // Declared before the mock, so it is destroyed after it and the peer never outlives its bus.
    PrivateBus systemBus;
    std::unique_ptr<Subprocess> logind;
};

TEST_F(LogindPowerBackendTest, HoldsAndReleasesInhibitorsWithoutAScreenSaver)
{
    // The session bus has no screen saver: the display hold falls back to logind's idle inhibitor.
    ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address());
    ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", systemBus.address());
    // Created after both overrides, so the backend sees them, and destroyed before they are
    // undone.
    PowerController controller(std::make_shared<LogindPowerBackend>());

    ASSERT_TRUE(controller.start(false, true).ok());
    EXPECT_TRUE(inhibitorsBecome(std::vector<Inhibitor>{lidSwitch, idleDisplay, systemSleep}))
        << "got " << inhibitors().size() << " inhibitors";

    ASSERT_TRUE(controller.stop().ok());
    EXPECT_TRUE(inhibitorsBecome({}));

    // Restoring from a fresh controller of the same process ends the lid inhibitor of another.
    auto shared = std::make_shared<LogindPowerBackend>();
    // The inhibitors live in the backend, not in the controller. Two controllers on one backend
    // can therefore act on the same lid hold.
    PowerController sessionController(shared);
    ASSERT_TRUE(sessionController.start(true, true).ok());
    // The first argument now allows display sleep, so the idle display inhibitor is missing from
    // the list.
    EXPECT_TRUE(inhibitorsBecome(std::vector<Inhibitor>{lidSwitch, systemSleep}));
    PowerController quitController(shared);
    // This controller never started anything, yet it ends the lid hold. The system hold belongs to
    // sessionController and stays.
    ASSERT_TRUE(quitController.restoreClosedLidSleep().ok());
    EXPECT_TRUE(inhibitorsBecome(std::vector<Inhibitor>{systemSleep}));
}

TEST_F(LogindPowerBackendTest, TheDisplayHoldGoesToTheDesktopScreenSaver)
{
    PrivateBus sessionBus;
    ASSERT_TRUE(sessionBus.ok());
    auto screenSaver
        = startMock(sessionBus.address(), {"--template", std::string(QUILLFEN_PEERS_DIR) + "/screensaver_template.py"},
            [&] { return screenSaverInhibits(sessionBus.address()).has_value(); });
    ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address());
    ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", sessionBus.address());
    PowerController controller(std::make_shared<LogindPowerBackend>());

    ASSERT_TRUE(controller.start(false, false).ok());
    // The display hold must not be taken twice: with a screen saver present, logind lists just the
    // system hold.
    EXPECT_TRUE(inhibitorsBecome(std::vector<Inhibitor>{systemSleep}));
    EXPECT_EQ(screenSaverInhibits(sessionBus.address()),
        std::vector<std::string>{"Zentrova: Zentrova active session display"});

    ASSERT_TRUE(controller.stop().ok());
    EXPECT_TRUE(inhibitorsBecome({}));
    // A failed query gives nothing, which differs from an empty vector, so a peer that stopped
    // answering could not pass for a released hold.
    EXPECT_EQ(screenSaverInhibits(sessionBus.address()), std::vector<std::string>{});
}

TEST(LogindPowerBackendUnavailableTest, WithoutLogindTheLidSwitchIsUnavailable)
{
    PrivateBus emptyBus; // a bus on which nobody answers for logind
    ASSERT_TRUE(emptyBus.ok());
    // Two ways to be without logind: a working bus where the name has no owner, and an address
    // that cannot be connected to at all. Both must end in the same errors.
    for (const std::string& address : {emptyBus.address(), std::string("unix:path=/nonexistent/bus")}) {
        ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", address);
        ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", address);
        auto backend = std::make_shared<LogindPowerBackend>();

        // Asked directly, the backend reports the lid error, which a controller's start would not
        // reach here because its system assertion fails first.
        const auto lid = backend->setClosedLidSleepDisabled(true);
        ASSERT_FALSE(lid.ok()) << address;
        EXPECT_EQ(lid.error().errorDescription(),
            "Zentrova could not change the lid switch setting: no login manager (systemd-logind) answers. Make sure "
            "systemd-logind is running, then try again.");

        PowerController controller(backend);
        // The system assertion comes before the lid switch, so its refusal is the error seen
        // although the lid was asked for too.
        const auto started = controller.start(true, true);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), PowerControlError::assertionFailed(PowerStatus::noDevice));
        // Nothing of ours is switched off, so there is nothing to restore.
        EXPECT_TRUE(controller.restoreClosedLidSleep().ok());
    }
}

} // namespace
} // namespace quillfen
