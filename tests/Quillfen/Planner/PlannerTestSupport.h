#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"
#include "platform/Calendar/EvolutionCalendarStore.h"
#include "platform/Calendar/FakeCalendarStore.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::plannertesting {

void ensureWidgetApplication();
void processEvents();

// A moment of the local calendar.
Date localDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

// A reminder scheduler for tests: every call is logged ("schedule <id> <title> <body>", "cancel <id>");
// `failure` is the answer of the next schedule calls, and with `delay` each schedule call waits that long
// on the clock first (so that a test can interleave other calls).
class FakeReminderScheduler final : public ReminderNotificationScheduling {
public:
    explicit FakeReminderScheduler(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    {
    }
    std::vector<std::string> calls;
    std::optional<ReminderFailure> failure;
    std::chrono::milliseconds delay{0};

    QCoro::Task<Result<void, ReminderFailure>> scheduleReminder(
        std::string identifier, std::string title, std::string body, Date date) override;
    void cancelReminder(const std::string& identifier) override { calls.push_back("cancel " + identifier); }

private:
    std::shared_ptr<Clock> m_clock;
};

// An application model over an in-memory settings store, a manual clock, a fake calendar store and the
// fake scheduler, with its start-up work already run.
class PlannerTestModel {
public:
    explicit PlannerTestModel(std::shared_ptr<SettingsStore> defaults = nullptr,
        std::shared_ptr<CalendarStore> calendarStore = nullptr,
        std::shared_ptr<ReminderNotificationScheduling> reminders = nullptr, std::string supportDirectory = {});
    ~PlannerTestModel();

    // Runs a task of the model to its end, advancing the clock when it sleeps.
    template <typename T> T run(QCoro::Task<T> task);
    void run(QCoro::Task<> task);

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeCalendarStore> store;
    std::shared_ptr<FakeReminderScheduler> reminders;
    // The model's settings, which outlive it.
    std::shared_ptr<SettingsStore> defaultsStore;
    quillfen::testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;
};

// Evolution Data Server for one test, started by a private session bus from the machine's service files
// in a private home (its data, settings, cache and run-time folders, which the services the bus starts
// inherit, and settings kept in memory), so that nothing of the user's calendars is touched.
class PrivateEvolution {
public:
    static constexpr const char* serviceFolder = "/usr/share/dbus-1/services";
    static bool isInstalled();

    PrivateEvolution();
    // Starts the bus and makes it this process's session bus; false when it cannot be started.
    bool startBus();
    // Opens the calendar store on the bus; false when the service did not give full access.
    bool openStore();

    testing::TemporaryDirectory home;
    testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", home.file("data")};
    testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", home.file("config")};
    testing::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", home.file("cache")};
    testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", home.file("runtime")};
    testing::ScopedEnvironment settings{"GSETTINGS_BACKEND", std::string("memory")};
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::ScopedEnvironment> address;
    std::shared_ptr<EvolutionCalendarStore> store;
};

// Waits (on the manual clock, in small steps) until `task` has ended.
void finish(ManualClock& clock, const std::function<bool()>& done);

// The result of a store's or service's task, its answer awaited on the event loop (for up to a minute).
template <typename T> T settled(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto body = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    auto running = body();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!result && std::chrono::steady_clock::now() < until) {
        processEvents();
    }
    if (!result) {
        std::abort(); // the store never answered: its own time limits failed
    }
    return std::move(*result);
}

template <typename T> T PlannerTestModel::run(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        result = co_await std::move(task);
        done = true;
    };
    auto started = body();
    finish(*clock, [&] { return done; });
    return std::move(*result);
}

} // namespace quillfen::plannertesting
