// Reminders shown through a notification server: python-dbusmock's notification daemon on a private
// session bus stands in for the desktop's, and its call log tells what was shown.

#include "PlannerTestSupport.h"

#include "Quillfen/Planner/ReminderNotificationService.h"
#include "platform/Notifications/FreedesktopNotifications.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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
        server = std::make_unique<testing::Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l",
                folder.file("calls.log")},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        const std::string busAddress = bus.address();
        const bool registered = testing::waitUntil(
            [&] {
                testing::Subprocess ask(
                    {"/usr/bin/dbus-send", "--bus=" + busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.freedesktop.Notifications"},
                    {}, true);
                for (auto line = ask.readLine(2s); line; line = ask.readLine(2s)) {
                    if (line->find("boolean true") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            10s);
        if (!registered) {
            SKIP_WITHOUT_PEER()
                << "python3-dbusmock's notification daemon did not start (tools/install-deps installs it).";
        }
    }
    void TearDown() override { TaskHandle::drain(2s); }

    std::unique_ptr<ReminderNotificationService> makeService()
    {
        auto service = std::make_unique<ReminderNotificationService>(
            clock, std::make_shared<FreedesktopNotifications>(), folder.file("pending-reminders.json"));
        service->start();
        return service;
    }

    void schedule(
        ReminderNotificationService& service, const std::string& identifier, const std::string& body, Date date)
    {
        bool done = false;
        auto body_ = [&]() -> QCoro::Task<> {
            auto scheduling = service.scheduleReminder(identifier, "TO DO reminder", body, date);
            auto answer = co_await std::move(scheduling);
            EXPECT_TRUE(answer);
            done = true;
        };
        auto task = body_();
        ASSERT_TRUE(done);
    }

    // The Notify calls the server logged, one line each.
    std::vector<std::string> notifyCalls()
    {
        std::vector<std::string> calls;
        if (!std::filesystem::exists(folder.file("calls.log"))) {
            return calls;
        }
        std::istringstream log(testing::readFile(folder.file("calls.log")));
        for (std::string line; std::getline(log, line);) {
            if (line.find(" Notify ") != std::string::npos) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    testing::TemporaryDirectory folder;
    testing::PrivateBus bus;
    testing::ScopedEnvironment address{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    std::unique_ptr<testing::Subprocess> server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(FreedesktopNotificationsTest, AReminderDueInOneSecondIsShownWithItsText)
{
    auto service = makeService();
    schedule(*service, "halvane.todo.a", "Buy milk", clock->now() + 1);
    EXPECT_TRUE(notifyCalls().empty());
    clock->advance(1s);
    ASSERT_TRUE(testing::waitUntil([&] { return !notifyCalls().empty(); }, 5s));
    const std::string call = notifyCalls().front();
    EXPECT_NE(call.find("Zentrova"), std::string::npos) << call;
    EXPECT_NE(call.find("TO DO reminder"), std::string::npos) << call;
    EXPECT_NE(call.find("Buy milk"), std::string::npos) << call;
}

TEST_F(FreedesktopNotificationsTest, AReplacedReminderIsShownOnce)
{
    auto service = makeService();
    schedule(*service, "halvane.todo.a", "first text", clock->now() + 5);
    schedule(*service, "halvane.todo.a", "second text", clock->now() + 6);
    clock->advance(10s);
    ASSERT_TRUE(testing::waitUntil([&] { return !notifyCalls().empty(); }, 5s));
    QCoreApplication::processEvents();
    const auto calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("second text"), std::string::npos);
}

TEST_F(FreedesktopNotificationsTest, AReminderThatFellDueBeforeARestartIsShownAtStart)
{
    {
        auto service = makeService();
        schedule(*service, "halvane.calendar.2026-01-01", "Due while away", clock->now() + 60);
    }
    EXPECT_TRUE(notifyCalls().empty());
    clock->setNow(clock->now() + 3600);
    auto restarted = makeService();
    ASSERT_TRUE(testing::waitUntil([&] { return !notifyCalls().empty(); }, 5s));
    EXPECT_NE(notifyCalls().front().find("Due while away"), std::string::npos);
    EXPECT_TRUE(restarted->pending().empty());
}

} // namespace quillfen::freedesktopnotificationstest
