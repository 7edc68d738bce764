/*
 * Exercises the clocks and cancellable tasks that periodic work is built on. A task runs until it
 * sleeps on a clock; the sleep then yields true when its time has come and false when it was
 * cancelled or its clock went away. With the manual clock time moves when a test calls advance, so
 * order and counts are exact, while the system clock tests need the application's event loop.
 * Several tests watch weak pointers to prove that an ended task releases what its frame held.
 */
#include "Quillfen/Foundation/Clock.h"
#include "KitTestApplication.h"
#include "Quillfen/Foundation/CancelledTasks.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// A loop like the models' periodic tasks: sleeps `period`, then records the time, until cancelled.
TaskHandle startLoop(Clock& clock, std::chrono::seconds period, std::string name, std::vector<std::string>& log)
{
    // The clock and the log are captured by reference and must outlive the loop; the name is
    // copied because the parameter is gone once this function returns.
    return TaskHandle::start([&clock, period, name, &log](CancellationToken token) -> QCoro::Task<> {
        while (co_await clock.sleep(period, token)) {
            // Logs whole seconds since the instant a default ManualClock starts at, so "clock@1"
            // is one second into the test.
            log.push_back(name + "@" + std::to_string(int(clock.now().sinceReference - 788918400.0)));
        }
        log.push_back(name + " ended");
    });
}

TEST(ManualClockTest, AdvancingResumesDueSleepersInDeadlineOrder)
{
    std::vector<std::string> log; // outlives the clock, which ends the loops when it goes
    ManualClock clock;
    auto clockTask = startLoop(clock, 1s, "clock", log);
    auto metricsTask = startLoop(clock, 2s, "metrics", log);
    auto temperatureTask = startLoop(clock, 60s, "temperature", log);
    EXPECT_EQ(clock.sleeperCount(), 3);

    // Time moves from deadline to deadline, not straight to the end: the 1 s loop wakes at 1, logs
    // that time and starts a new sleep, which falls due within the same advance.
    clock.advance(2s);
    // Both due at 2 s: the metrics loop began its sleep first.
    EXPECT_EQ(log, (std::vector<std::string>{"clock@1", "metrics@2", "clock@2"}));
    log.clear();

    clock.advance(500ms);
    EXPECT_TRUE(log.empty());
    // Brings the time from 2.5 s to 59 s, just short of the 60 s deadline. The 1 s loop wakes 57
    // times and the 2 s loop 28 times.
    clock.advance(56s + 500ms);
    EXPECT_EQ(log.size(), 57u + 28u); // 3 s ... 59 s and 4 s ... 58 s
    log.clear();
    // The current sleeps began at 0 s, 58 s and 59 s, which gives the order below.
    clock.advance(1s);
    // At 60 s all three are due; they run in the order they began their current sleep.
    EXPECT_EQ(log, (std::vector<std::string>{"temperature@60", "metrics@60", "clock@60"}));
    EXPECT_FALSE(clockTask.isFinished());

    for (auto* task : {&clockTask, &metricsTask, &temperatureTask})
        task->cancel();
}

TEST(ManualClockTest, CancelledSleepersResumeWithFalseAtTheNextAdvance)
{
    std::vector<std::string> log; // outlives the clock, which ends the loops when it goes
    ManualClock clock;
    auto task = startLoop(clock, 1s, "clock", log);
    clock.advance(1s);
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(task.isFinished()); // not resumed inside cancel()
    // Advancing by nothing is enough to resume a cancelled sleeper, though its deadline at 2 s has
    // not come.
    clock.advance(0s);
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(log, (std::vector<std::string>{"clock@1", "clock ended"}));
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(ManualClockTest, CancelledSleepersResumeOnTheEventLoop)
{
    testing::kitTestApplication();
    std::vector<std::string> log; // outlives the clock, which ends the loops when it goes
    ManualClock clock;
    auto task = startLoop(clock, 60s, "temperature", log);
    task.cancel();
    // The manual time is never moved here: cancelling alone must get the sleeper resumed by the
    // event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(task.isFinished());
}

TEST(ManualClockTest, ASleeperHoldingTheLastReferenceMayEndTheClockAsItWakes)
{
    testing::kitTestApplication();
    for (const bool cancelled : {false, true}) {
        auto clock = std::make_shared<ManualClock>();
        // After the reset below the task holds the one strong reference, so a plain pointer is
        // needed to call advance. It is valid until the sleeper wakes; the clock is then destroyed
        // while its own advance is still running, so that method must not touch its members
        // afterwards.
        ManualClock* const raw = clock.get();
        const std::weak_ptr<ManualClock> weak = clock;
        auto task = TaskHandle::start(
            [clock](CancellationToken token) -> QCoro::Task<> { co_await clock->sleep(1s, token); });
        clock.reset();
        if (cancelled) {
            task.cancel();
            EXPECT_TRUE(drainCancelledTasks(5s));
        } else {
            raw->advance(2s);
        }
        EXPECT_TRUE(task.isFinished()) << cancelled;
        EXPECT_TRUE(weak.expired()) << cancelled;
    }
}

TEST(ManualClockTest, SleepWithACancelledTokenReturnsAtOnce)
{
    ManualClock clock;
    CancellationSource source;
    source.cancel();
    // Starts as true so that the false checked below must have come from the sleep. No advance is
    // needed, as the task never suspends.
    bool result = true;
    auto task = TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        const CancellationToken cancelled = source.token();
        result = co_await clock.sleep(1s, cancelled);
    });
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(result);
}

TEST(ManualClockTest, DestroyingTheClockReleasesItsSleepers)
{
    std::vector<std::string> log;
    // Declared outside the block so that the handle can still be asked after the clock is gone.
    // The loop ends because its pending sleep yields false.
    TaskHandle task;
    {
        ManualClock clock;
        task = startLoop(clock, 1s, "clock", log);
    }
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(log, std::vector<std::string>{"clock ended"});
}

TEST(ManualClockTest, WallTimeJumpsDoNotMoveSleeps)
{
    ManualClock clock(Date::fromReference(1000));
    bool woke = false;
    auto task
        = TaskHandle::start([&](CancellationToken token) -> QCoro::Task<> { woke = co_await clock.sleep(2s, token); });
    const auto start = clock.monotonicNow();
    // Moves the wall time from 1000 to 5000 and leaves the monotonic time alone. Deadlines are
    // kept in monotonic time, so the sleep is still due 2 s after its start, not at once.
    clock.setNow(Date::fromReference(5000));
    clock.advance(1s);
    EXPECT_FALSE(woke);
    EXPECT_EQ(clock.now(), Date::fromReference(5001));
    EXPECT_EQ(clock.monotonicNow() - start, 1s);
    ASSERT_TRUE(clock.nextDeadline());
    EXPECT_EQ(*clock.nextDeadline() - start, 2s);
    clock.advance(1s);
    EXPECT_TRUE(woke);
    EXPECT_FALSE(clock.nextDeadline());
}

// A sleep of zero still suspends. If it completed inline, a loop with a zero period would never
// give control back.
TEST(ManualClockTest, ZeroSleepIsDueAtTheNextAdvance)
{
    ManualClock clock;
    bool woke = false;
    auto task
        = TaskHandle::start([&](CancellationToken token) -> QCoro::Task<> { woke = co_await clock.sleep(0s, token); });
    EXPECT_FALSE(woke);
    clock.advance(0s);
    EXPECT_TRUE(woke);
}

TEST(TaskHandleTest, RunsAtOnceUntilItsFirstSuspensionAndCanBeAwaited)
{
    ManualClock clock;
    std::vector<std::string> steps;
    auto task = TaskHandle::start([&](CancellationToken token) -> QCoro::Task<> {
        steps.push_back("started");
        co_await clock.sleep(1s, token);
        steps.push_back("woke");
    });
    EXPECT_EQ(steps, std::vector<std::string>{"started"});
    EXPECT_TRUE(task.isValid());
    EXPECT_FALSE(TaskHandle().isValid());

    bool awaited = false;
    auto waiter = TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        // The waiter suspends on the other task and is resumed within the advance that lets that
        // task finish.
        co_await task.finished();
        awaited = true;
    });
    EXPECT_FALSE(awaited);
    clock.advance(1s);
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(awaited);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "woke"}));
}

TEST(TaskHandleTest, ATaskThatThrowsStillFinishes)
{
    auto task = TaskHandle::start([](CancellationToken) -> QCoro::Task<> {
        throw std::runtime_error("boom");
        // Never reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the plain call instead of ending up in the task.
        co_return;
    });
    EXPECT_TRUE(task.isFinished());
}

TEST(TaskHandleTest, DrainingCancelledTasksEndsAndFreesThemAndLeavesTheOthersWaiting)
{
    testing::kitTestApplication();
    SystemClock clock;
    // Each body keeps a capture alive while its frame lives.
    const auto startSleeper = [&clock](const std::shared_ptr<int>& capture) {
        return TaskHandle::start(
            [&clock, capture](CancellationToken token) -> QCoro::Task<> { co_await clock.sleep(1h, token); });
    };
    // The weak pointers show whether a frame still exists: once the local pointers are reset, the
    // task's copy is what keeps the value alive.
    auto cancelledCapture = std::make_shared<int>(1);
    auto waitingCapture = std::make_shared<int>(2);
    const std::weak_ptr<int> cancelledFrame = cancelledCapture;
    const std::weak_ptr<int> waitingFrame = waitingCapture;
    TaskHandle cancelled = startSleeper(cancelledCapture);
    TaskHandle waiting = startSleeper(waitingCapture);
    cancelledCapture.reset();
    waitingCapture.reset();
    // Compared as a difference, since tasks from elsewhere may be running too.
    const int before = TaskHandle::runningCount();

    // Nothing cancelled: returns without turning the loop.
    EXPECT_TRUE(drainCancelledTasks(5s));
    EXPECT_EQ(TaskHandle::runningCount(), before);

    cancelled.cancel();
    EXPECT_FALSE(cancelledFrame.expired()) << "a cancelled sleep ends on a later turn of the loop";
    EXPECT_TRUE(drainCancelledTasks(5s));
    EXPECT_TRUE(cancelled.isFinished());
    EXPECT_TRUE(cancelledFrame.expired()) << "the ended task's frame is freed";
    EXPECT_FALSE(waiting.isFinished());
    EXPECT_FALSE(waitingFrame.expired());
    EXPECT_EQ(TaskHandle::runningCount(), before - 1);

    // Ends the second sleeper as well, before the clock it refers to goes out of scope.
    waiting.cancel();
    EXPECT_TRUE(drainCancelledTasks(5s));
    EXPECT_TRUE(waitingFrame.expired());
}

// A model's task that sleeps on a manual clock it shares holds the clock in its frame; once the model
// has gone and cancelled it, only the sleep's end frees both. That must not wait for a loop turn, so
// that suites without an application end such tasks too.
TEST(ManualClockTest, ResumingCancelledSleepersEndsTasksWithoutALoopTurnAndFreesTheirClock)
{
    auto clock = std::make_shared<ManualClock>();
    const std::weak_ptr<ManualClock> weakClock = clock;
    TaskHandle task
        = TaskHandle::start([clock](CancellationToken token) -> QCoro::Task<> { co_await clock->sleep(1h, token); });
    clock.reset();
    ASSERT_FALSE(weakClock.expired()) << "the sleeping frame keeps its clock";

    // A static call, as the test no longer holds the clock. It returns true when it resumed a
    // sleeper and must leave those that aren't cancelled asleep.
    EXPECT_FALSE(ManualClock::resumeAllCancelledSleepers()) << "nothing is cancelled yet";
    task.cancel();
    EXPECT_FALSE(task.isFinished());
    EXPECT_TRUE(ManualClock::resumeAllCancelledSleepers());
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(weakClock.expired()) << "the frame went, and the clock with it";
}

TEST(CancellationTest, CallbacksRunOnceAndRegistrationsCanBeWithdrawn)
{
    CancellationSource source;
    int calls = 0;
    auto kept = source.token().onCancel([&] { ++calls; });
    // Adds 100 so that a call after withdrawal would stand out from a callback that ran twice.
    auto withdrawn = source.token().onCancel([&] { calls += 100; });
    withdrawn.reset();
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    // Registering on a source that is already cancelled runs the callback at once, so a late
    // registration can't miss the cancellation.
    auto late = source.token().onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(SystemClockTest, SleepsForRealOnTheEventLoop)
{
    testing::kitTestApplication();
    SystemClock clock;
    const auto before = clock.monotonicNow();
    const Date wallBefore = clock.now();
    // waitFor turns the event loop until the sleep ends, which is what lets its timer fire.
    EXPECT_TRUE(QCoro::waitFor(clock.sleep(30ms)));
    EXPECT_GE(clock.monotonicNow() - before, 30ms);
    EXPECT_GT(clock.now(), wallBefore);
}

TEST(SystemClockTest, CancellationWakesASleepEarly)
{
    testing::kitTestApplication();
    SystemClock clock;
    CancellationSource source;
    QTimer::singleShot(20ms, [&] { source.cancel(); });
    const auto before = clock.monotonicNow();
    EXPECT_FALSE(QCoro::waitFor(clock.sleep(30s, source.token())));
    // The bound is loose on purpose: far above the 20 ms of the cancellation, to allow for a slow
    // machine, and far below the full 30 s.
    EXPECT_LT(clock.monotonicNow() - before, 10s);
}

TEST(SystemClockTest, ACancelledSleepWhoseTimerIsAlreadyDueNeverCompletes)
{
    // The cancellation reaches the sleep through the event loop: a timer that was due by then may
    // fire first, as when the owner goes in an event handled just before the timer's.
    testing::kitTestApplication();
    SystemClock clock;
    CancellationSource source;
    // Queued before the sleep starts its own zero timer, so both are due at about the same time.
    QTimer::singleShot(0ms, Qt::PreciseTimer, [&] { source.cancel(); });
    // Left empty until the sleep returns, which tells a sleep that never resumed from one that
    // gave false.
    std::optional<bool> woke;
    auto task = TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        const CancellationToken token = source.token();
        woke = co_await clock.sleep(0ms, token);
    });
    QCoro::waitFor(task.finished());
    EXPECT_EQ(woke, std::optional<bool>(false));
}

} // namespace
} // namespace quillfen
