#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "core/Date.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace quillfen {

using MonotonicTime = std::chrono::steady_clock::time_point;

// `seconds` as a clock duration (for sleeps whose lengths are given in seconds).
inline std::chrono::nanoseconds secondsDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// Wall time, monotonic time and awaitable sleeps. Models take a Clock in their constructor: the
// application passes a SystemClock, tests a ManualClock, so that no test waits for real.
//
// Sleeps are for coroutines on the main thread's event loop:
//
//     while (co_await clock.sleep(1s, token)) { tick(); }
//
// `co_await sleep(...)` gives true when the time has passed and false when `token` was cancelled
// first (also when it already was). A cancelled sleep resumes from the event loop, never inside the
// call that cancels, so the canceller's stack is never re-entered.
//
// GCC 12 destroys a class-type temporary twice when it is passed by value inside a co_await
// expression (`co_await clock.sleep(1s, source.token())`): pass a named token instead.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Date now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;
    virtual QCoro::Task<bool> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) = 0;
};

// The machine's clocks; sleeps are precise Qt timers on the main thread's event loop (they need a
// QCoreApplication; without one a sleep fails at once, as if cancelled).
class SystemClock final : public Clock {
public:
    Date now() const override;
    MonotonicTime monotonicNow() const override;
    QCoro::Task<bool> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) override;
};

// Runs `step` again and again, each run `period` after the previous one ended, until `token` is
// cancelled or `alive` has expired (both looked at after every wait and every run). For refresh loops
// of models that may go away while they wait.
QCoro::Task<> repeatAfterEachRun(Clock& clock, std::chrono::nanoseconds period, CancellationToken token,
    std::weak_ptr<bool> alive, std::function<QCoro::Task<>()> step);

// Runs `step` once, as a task of its own, unless `alive` has expired by the time it starts. For a
// model's refresh by hand, which may outlive the model's view.
void runOnceWhileAlive(std::weak_ptr<bool> alive, std::function<QCoro::Task<>()> step);

} // namespace quillfen
