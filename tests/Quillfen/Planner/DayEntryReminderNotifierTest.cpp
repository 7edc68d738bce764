// A mirrored day entry's reminder on desktops with and without Evolution's alarm notifier: a real
// Evolution Data Server on a private session bus with a private home, python-dbusmock's notification
// daemon (whose call log counts what was shown) and, for the desktop that has it, evolution-alarm-notify
// on a virtual display, as GNOME starts it.

#include "PlannerTestSupport.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Planner/ReminderNotificationService.h"
#include "platform/Notifications/FreedesktopNotifications.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <csignal>
#include <filesystem>
#include <sstream>

namespace quillfen::dayentryremindernotifiertest {

using namespace std::chrono_literals;
using plannertesting::PlannerTestModel;

constexpr const char* alarmNotifier = "/usr/libexec/evolution-data-server/evolution-alarm-notify";

bool nameHasOwner(const std::string& busAddress, const std::string& name)
{
    testing::Subprocess ask(
        {"/usr/bin/dbus-send", "--bus=" + busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
        {}, true);
    for (auto line = ask.readLine(5s); line; line = ask.readLine(5s)) {
        if (line->find("boolean true") != std::string::npos) {
            return true;
        }
    }
    return false;
}

Date realNow()
{
    return Date::fromUnix(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// One desktop: Evolution Data Server in a home of its own, a notification server and, where asked,
// Evolution's alarm notifier.
class Desktop {
public:
    explicit Desktop(bool withAlarmNotifier)
    {
        if (!evolution.startBus()) {
            return;
        }
        const std::string busAddress = evolution.bus->address();
        server = std::make_unique<testing::Subprocess>(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock",
                                                           "--template", "notification_daemon", "-l", log()},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", busAddress}});
        if (!testing::waitUntil([&] { return nameHasOwner(busAddress, "org.freedesktop.Notifications"); }, 20s)) {
            return;
        }
        if (withAlarmNotifier) {
            testing::VirtualDisplaySetup setup;
            setup.windowManager = false;
            display = std::make_unique<testing::VirtualDisplay>(setup);
            if (!display->ready()) {
                return;
            }
            auto environment = display->environment();
            environment["DBUS_SESSION_BUS_ADDRESS"] = busAddress;
            notifier = std::make_unique<testing::Subprocess>(std::vector<std::string>{alarmNotifier}, environment);
            if (!testing::waitUntil(
                    [&] { return nameHasOwner(busAddress, "org.gnome.Evolution-alarm-notify"); }, 60s)) {
                return;
            }
        }
        ready = evolution.openStore();
    }
    ~Desktop()
    {
        if (notifier) {
            notifier->kill(SIGTERM);
            notifier->waitForExit(10s);
        }
    }

    std::string log() const { return evolution.home.file("notifications.log"); }
    // The Notify calls the server got whose summary or body holds `text`.
    std::vector<std::string> shown(const std::string& text) const
    {
        std::vector<std::string> found;
        if (!std::filesystem::exists(log())) {
            return found;
        }
        std::istringstream lines(testing::readFile(log()));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" Notify ") != std::string::npos && line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    plannertesting::PrivateEvolution evolution;
    std::unique_ptr<testing::Subprocess> server;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::Subprocess> notifier;
    bool ready = false;
};

// With sync on, the day entry's reminder is shown once by the program itself: on a desktop without
// Evolution's alarm notifier (KDE, XFCE, a bare session) as on one with it (GNOME), where an alarm of the
// mirrored event would be shown a second time. On the notifier's desktop a control event of the user's
// own, its alarm due just after the entry's reminder, shows that the notifier was watching the moment.
// (Each desktop in a test process of its own: the bus connections of a process outlive one bus.)
void expectTheEntrysReminderShownOnce(bool withAlarmNotifier)
{
    if (!plannertesting::PrivateEvolution::isInstalled() || !std::filesystem::exists(alarmNotifier)) {
        SKIP_WITHOUT_PEER() << "Evolution Data Server is not installed (tools/install-deps installs it).";
    }
    plannertesting::ensureWidgetApplication();
    Desktop desktop(withAlarmNotifier);
    if (!desktop.ready) {
        SKIP_WITHOUT_PEER() << "Evolution Data Server, its alarm notifier or python3-dbusmock did not start.";
    }
    auto reminders = std::make_shared<ReminderNotificationService>(
        std::make_shared<SystemClock>(), std::make_shared<FreedesktopNotifications>(), std::string());
    reminders->start();
    {
        PlannerTestModel fixture(nullptr, desktop.evolution.store, reminders);
        AppModel& model = *fixture.model;
        fixture.clock->setNow(realNow());
        model.now = fixture.clock->now();
        fixture.run(model.setCalendarSyncEnabled(true));
        ASSERT_TRUE(model.syncsCalendarEntriesToEvolution.peek()) << model.calendarSyncFeedback.peek().value_or("");

        const Date reminder = realNow() + 10;
        fixture.run(model.saveCalendarEntry("Call the plumber", realNow(), reminder));
        ASSERT_EQ(model.calendarSyncFeedback.peek(), "Saved to the system calendar.");
        ASSERT_FALSE(model.errorMessage.peek()) << *model.errorMessage.peek();
        if (withAlarmNotifier) {
            CalendarStoreEvent control;
            control.calendarId = model.selectedEvolutionCalendarIdentifier.peek();
            control.title = "Control event";
            control.startDate = reminder + 3600;
            control.endDate = reminder + 7200;
            control.alarms = {reminder + 2};
            ASSERT_TRUE(plannertesting::settled(desktop.evolution.store->saveEvent(control)));
        }

        testing::runEventsWhile([&] { return desktop.shown("Call the plumber").empty(); });
        if (withAlarmNotifier) {
            testing::runEventsWhile([&] { return desktop.shown("Control event").empty(); });
            ASSERT_EQ(desktop.shown("Control event").size(), 1u) << "the notifier shows the user's own alarms";
        }
        const auto shown = desktop.shown("Call the plumber");
        ASSERT_EQ(shown.size(), 1u) << testing::readFile(desktop.log());
        EXPECT_NE(shown[0].find("\"Zentrova\""), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("\"Calendar reminder\" \"Call the plumber\""), std::string::npos) << shown[0];
    }
    reminders.reset();
    TaskHandle::drain(5s);
}

TEST(DayEntryReminderNotifierTest, AMirroredEntrysReminderIsShownOnceWithoutEvolutionsAlarmNotifier)
{
    expectTheEntrysReminderShownOnce(false);
}

TEST(DayEntryReminderNotifierTest, AMirroredEntrysReminderIsShownOnceBesideEvolutionsAlarmNotifier)
{
    expectTheEntrysReminderShownOnce(true);
}

} // namespace quillfen::dayentryremindernotifiertest
