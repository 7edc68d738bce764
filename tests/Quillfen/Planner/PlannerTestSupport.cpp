/*
 * Lets planner tests drive asynchronous model code from plain synchronous test bodies, without
 * real waiting as long as the work sleeps on the manual clock. PlannerTestModel builds an AppModel
 * over replaceable services; its run starts a task and hands control to finish, which alternates
 * between delivering Qt events and moving the clock. FakeReminderScheduler sleeps on that same
 * clock, so its delay ends only when something advances it. PrivateEvolution is the counterpart
 * with a real calendar store, and needs startBus to succeed before openStore.
 */
#include "PlannerTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace quillfen::plannertesting {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("planner_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void processEvents()
{
    // Handling one event can queue another, so a single pass could leave follow-up work undone;
    // each round is capped at 20 ms.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

Date localDate(int year, int month, int day, int hour, int minute, double second)
{
    // QTime takes whole seconds, so the fraction is split off here and added back at the end:
    // 30.25 becomes second 30 plus 0.25.
    const double whole = std::floor(second);
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, static_cast<int>(whole)), Qt::LocalTime);
    return Date::fromUnix(static_cast<double>(local.toSecsSinceEpoch()) + (second - whole));
}

QCoro::Task<Result<void, ReminderFailure>> FakeReminderScheduler::scheduleReminder(
    std::string identifier, std::string title, std::string body, Date date)
{
    calls.push_back("schedule " + identifier + " " + title + " " + body);
    // Copied before the sleep, so a test that changes `failure` during the delay affects later
    // calls and not this one.
    const auto answer = failure;
    if (delay.count() > 0) {
        const CancellationToken never;
        co_await m_clock->sleep(delay, never);
    }
    if (answer) {
        co_return Failure(*answer);
    }
    // Compared after the sleep: with a delay of 1 s, a date half a second ahead at the call is
    // refused.
    if (!(date > m_clock->now())) {
        co_return Failure(ReminderFailure::of(ReminderNotificationError::dateIsNotInFuture));
    }
    co_return Result<void, ReminderFailure>{};
}

void finish(ManualClock& clock, const std::function<bool()>& done)
{
    // At most 2000 steps of 100 ms, so up to 200 s of manual time pass here; `done` is asked
    // before each step, so finished work moves the clock no further.
    for (int step = 0; step < 2000 && !done(); ++step) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    // A real calendar store answers from a thread of its own, in real time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

bool PrivateEvolution::isInstalled()
{
    return std::filesystem::exists(std::string(serviceFolder) + "/org.gnome.evolution.dataserver.Calendar8.service");
}

PrivateEvolution::PrivateEvolution()
{
    for (const char* folder : {"data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(home.file(folder));
    }
    std::filesystem::permissions(home.file("runtime"), std::filesystem::perms::owner_all);
}

bool PrivateEvolution::startBus()
{
    bus = std::make_unique<testing::PrivateBus>(serviceFolder);
    if (!bus->ok()) {
        return false;
    }
    // Set only once the bus runs, so a failed start leaves the session bus address as it was.
    address = std::make_unique<testing::ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", bus->address());
    return true;
}

bool PrivateEvolution::openStore()
{
    ensureWidgetApplication(); // the store answers through the event loop
    store = std::make_shared<EvolutionCalendarStore>();
    return settled(store->settledAuthorizationStatus()) == CalendarAuthorization::fullAccess;
}

PlannerTestModel::PlannerTestModel(std::shared_ptr<SettingsStore> defaults,
    std::shared_ptr<CalendarStore> calendarStore, std::shared_ptr<ReminderNotificationScheduling> given,
    std::string supportDirectory)
{
    ensureWidgetApplication();
    store = std::make_shared<FakeCalendarStore>();
    reminders = std::make_shared<FakeReminderScheduler>(clock);
    AppModelServices services = quillfen::testing::isolatedModelServices(clock,
        supportDirectory.empty() ? (quillfen::testing::processScratchFolder("quillfen-planner-tests"))
                                 : supportDirectory);
    services.defaults = defaults ? std::move(defaults) : SettingsStore::inMemory();
    // Kept before the services move into the model, so that a test can read the settings after the
    // model is gone.
    defaultsStore = services.defaults;
    services.calendarStore = calendarStore ? std::move(calendarStore) : store;
    services.reminderNotifications = given ? std::move(given) : reminders;
    model = std::make_unique<AppModel>(std::move(services));
    processEvents();
}

PlannerTestModel::~PlannerTestModel()
{
    // Destroyed before the drain, so that a live model cannot start new tasks while the old ones
    // are waited for.
    model.reset();
    tasks.drain(std::chrono::seconds(5));
}

void PlannerTestModel::run(QCoro::Task<> task)
{
    bool done = false;
    // The coroutine reaches its captures through this closure, so `body` must stay alive until the
    // task has ended.
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto started = body();
    finish(*clock, [&] { return done; });
}

} // namespace quillfen::plannertesting
