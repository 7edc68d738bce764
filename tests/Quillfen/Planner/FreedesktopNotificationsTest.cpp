// Reminders shown through a notification server on a private session bus: python-dbusmock's notification
// daemon stands in for the desktop's (its call log tells what was shown), and tests/peers'
// silent_notification_server.py for one that takes the name and never answers.

#include "PlannerTestSupport.h"

#include "Quillfen/Planner/ReminderNotificationService.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "platform/Notifications/FreedesktopNotifications.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace quillfen::freedesktopnotificationstest {

using namespace std::chrono_literals;

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plannertesting::ensureWidgetApplication();
        if (!bus.ok()) {
            SKIP_WITHOUT_PEER() << "A private session bus cannot be started here.";
        }
        testing::Subprocess probe({"/usr/bin/python3", "-c", "import dbusmock, dbus, gi"});
        if (probe.waitForExit(30s) != std::optional<int>(0)) {
            SKIP_WITHOUT_PEER() << "python3-dbusmock is not installed (tools/install-deps installs it).";
        }
    }
    void TearDown() override { TaskHandle::drain(2s); }

    // python-dbusmock's notification daemon, logging to `log`, with the capabilities given (its own,
    // which read markup in bodies, when none are).
    void startServer(const std::string& log = "calls.log", const std::optional<std::string>& capabilities = {})
    {
        std::vector<std::string> command{
            "/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", folder.file(log)};
        if (capabilities) {
            command.insert(command.end(), {"-p", nlohmann::json{{"capabilities", *capabilities}}.dump()});
        }
        server = std::make_unique<testing::Subprocess>(
            command, std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        ASSERT_TRUE(waitForName(true)) << "python3-dbusmock's notification daemon did not start";
    }

    void startSilentServer()
    {
        silent = std::make_unique<testing::Subprocess>(
            std::vector<std::string>{"/usr/bin/python3",
                std::string(QUILLFEN_PEERS_DIR) + "/silent_notification_server.py", folder.file("silent.log")},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, true);
        const auto said = silent->readLine(30s);
        ASSERT_EQ(said, std::optional<std::string>("ready"));
    }

    void stopServer(std::unique_ptr<testing::Subprocess>& process)
    {
        process->kill(SIGTERM);
        process->waitForExit(10s);
        process.reset();
        ASSERT_TRUE(waitForName(false));
    }

    bool waitForName(bool owned)
    {
        const std::string busAddress = bus.address();
        return testing::waitUntil(
            [&] {
                testing::Subprocess ask(
                    {"/usr/bin/dbus-send", "--bus=" + busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.freedesktop.Notifications"},
                    {}, true);
                for (auto line = ask.readLine(2s); line; line = ask.readLine(2s)) {
                    if (line->find(owned ? "boolean true" : "boolean false") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            20s);
    }

    std::unique_ptr<ReminderNotificationService> makeService()
    {
        auto service = std::make_unique<ReminderNotificationService>(
            clock, std::make_shared<FreedesktopNotifications>(), folder.file("pending-reminders.json"));
        service->start();
        return service;
    }

    void schedule(ReminderNotificationService& service, const std::string& identifier, const std::string& body,
        Date date, const std::string& title = "TO DO reminder")
    {
        bool done = false;
        auto body_ = [&]() -> QCoro::Task<> {
            auto scheduling = service.scheduleReminder(identifier, title, body, date);
            auto answer = co_await std::move(scheduling);
            EXPECT_TRUE(answer);
            done = true;
        };
        auto task = body_();
        ASSERT_TRUE(done);
    }

    // The lines of a call log that name `method`.
    std::vector<std::string> calls(const std::string& log = "calls.log", const std::string& method = " Notify ")
    {
        std::vector<std::string> found;
        if (!std::filesystem::exists(folder.file(log))) {
            return found;
        }
        std::istringstream lines(testing::readFile(folder.file(log)));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(method) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Runs the event loop (on which the calls are answered) until `condition` holds; the condition.
    static bool runUntil(const std::function<bool()>& condition)
    {
        testing::runEventsWhile([&] { return !condition(); });
        return condition();
    }

    testing::TemporaryDirectory folder;
    testing::PrivateBus bus;
    testing::ScopedEnvironment address{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    std::unique_ptr<testing::Subprocess> server;
    std::unique_ptr<testing::Subprocess> silent;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(FreedesktopNotificationsTest, AReminderDueInOneSecondIsShownWithItsText)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto service = makeService();
    schedule(*service, "halvane.todo.a", "Buy milk", clock->now() + 1);
    EXPECT_TRUE(calls().empty());
    clock->advance(1s);
    ASSERT_TRUE(runUntil([&] { return !calls().empty(); }));
    const std::string call = calls().front();
    EXPECT_NE(call.find("Zentrova"), std::string::npos) << call;
    EXPECT_NE(call.find("TO DO reminder"), std::string::npos) << call;
    EXPECT_NE(call.find("Buy milk"), std::string::npos) << call;
    EXPECT_TRUE(runUntil([&] { return service->pending().empty(); }));
}

TEST_F(FreedesktopNotificationsTest, AReplacedReminderIsShownOnce)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto service = makeService();
    schedule(*service, "halvane.todo.a", "first text", clock->now() + 5);
    schedule(*service, "halvane.todo.a", "second text", clock->now() + 6);
    clock->advance(10s);
    ASSERT_TRUE(runUntil([&] { return service->pending().empty(); }));
    const auto shown = calls();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("second text"), std::string::npos);
}

TEST_F(FreedesktopNotificationsTest, AReminderThatFellDueBeforeARestartIsShownAtStart)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        auto service = makeService();
        schedule(*service, "halvane.calendar.2026-01-01", "Due while away", clock->now() + 60);
    }
    EXPECT_TRUE(calls().empty());
    clock->setNow(clock->now() + 3600);
    auto restarted = makeService();
    ASSERT_TRUE(runUntil([&] { return !calls().empty(); }));
    EXPECT_NE(calls().front().find("Due while away"), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return restarted->pending().empty(); }));
}

// Text from others reaches the server as plain text: its markup escaped for a server that reads markup
// in bodies (and only for one), its directional overrides left out, so that "Pay ‮SSEN 0001‬" cannot
// read as "Pay 1000 NESS".
TEST_F(FreedesktopNotificationsTest, TheServerGetsPlainTextEscapedOnlyWhereItReadsMarkup)
{
    const std::string override = "\u202e";
    const std::string title = "Pay " + override + "SSEN 0001\u202c";
    const std::string body = "<b>Wire</b> & " + override + "7890-6543";
    ASSERT_NO_FATAL_FAILURE(startServer("markup.log"));
    auto service = makeService();
    schedule(*service, "halvane.todo.a", body, clock->now() + 1, title);
    clock->advance(1s);
    ASSERT_TRUE(runUntil([&] { return service->pending().empty(); }));
    ASSERT_EQ(calls("markup.log").size(), 1u);
    const std::string escaped = calls("markup.log").front();
    EXPECT_NE(escaped.find("\"Pay SSEN 0001\" \"&lt;b&gt;Wire&lt;/b&gt; &amp; 7890-6543\""), std::string::npos)
        << escaped;

    // Another server takes the name, one that shows bodies as they are: it is asked what it reads, and
    // the reminder that fell due while there was none is shown there.
    ASSERT_NO_FATAL_FAILURE(stopServer(server));
    schedule(*service, "halvane.todo.b", body, clock->now() + 1, title);
    clock->advance(1s);
    ASSERT_NO_FATAL_FAILURE(startServer("plain.log", "body"));
    ASSERT_TRUE(runUntil([&] { return !calls("plain.log").empty(); }));
    const std::string plain = calls("plain.log").front();
    EXPECT_NE(plain.find("\"Pay SSEN 0001\" \"<b>Wire</b> & 7890-6543\""), std::string::npos) << plain;
    for (const std::string& call : {escaped, plain}) {
        EXPECT_EQ(call.find(override), std::string::npos) << call;
    }
}

// A server that takes the name and never answers: the program's start (the registration of its
// reminders) does not wait for it, no reminder is lost, and each is shown once a server answers.
TEST_F(FreedesktopNotificationsTest, ASilentServerHoldsNoStartAndEveryReminderIsShownOnceAServerAnswers)
{
    const testing::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("data"));
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    nlohmann::json pending = nlohmann::json::array();
    for (int index = 0; index < 20; ++index) {
        pending.push_back({{"identifier", "halvane.todo." + std::to_string(index)}, {"title", "TO DO reminder"},
            {"body", "Errand " + std::to_string(index) + "."},
            {"date", Date::fromUnix(now - 600 + index).sinceReference}});
    }
    const std::string store = ReminderNotificationService::defaultStorePath(folder.file("data/com.quillfen.Halvane"));
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    testing::writeFile(store, nlohmann::json{{"pending", pending}, {"shown", nlohmann::json::object()}}.dump());
    ASSERT_NO_FATAL_FAILURE(startSilentServer());

    const auto registered = makeSystemReminderNotifications();
    auto* service = dynamic_cast<ReminderNotificationService*>(registered.get());
    ASSERT_NE(service, nullptr);
    // Back from the registration while the server holds the call unanswered, with every reminder kept.
    ASSERT_TRUE(runUntil([&] { return !calls("silent.log", "GetCapabilities").empty(); }));
    EXPECT_EQ(service->pending().size(), 20u);

    // The silent server goes and a server that answers takes the name.
    ASSERT_NO_FATAL_FAILURE(stopServer(silent));
    EXPECT_EQ(service->pending().size(), 20u) << "the unanswered calls lose nothing";
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(runUntil([&] { return service->pending().empty(); }));
    const auto shown = calls();
    ASSERT_EQ(shown.size(), 20u);
    for (int index = 0; index < 20; ++index) {
        EXPECT_NE(
            shown[static_cast<std::size_t>(index)].find("\"Errand " + std::to_string(index) + ".\""), std::string::npos)
            << shown[static_cast<std::size_t>(index)];
    }
}

} // namespace quillfen::freedesktopnotificationstest
