#include "Quillfen/Foundation/Clock.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <memory>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcClock, "Clock")

namespace {

// One timer wait on the main thread's event loop, finished by the timer or by a cancellation. The
// cancellation reaches the wait through the event loop, so a timer that was already due may fire
// first: a wait whose token is cancelled by the time it resumes never completes, whichever came first.
struct TimerWait {
    struct State {
        std::coroutine_handle<> handle;
        CancellationToken token;
        bool done = false;
        bool completed = false;
        CancellationRegistration registration;

        void finish(bool result)
        {
            if (done)
                return;
            done = true;
            completed = result && !token.isCancelled();
            registration.reset();
            handle.resume();
        }
    };

    std::chrono::milliseconds duration;
    CancellationToken token;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        state->token = token;
        QObject* loop = QCoreApplication::instance();
        // The timer's functor keeps the state alive until it fires, also after a cancellation.
        QTimer::singleShot(duration, Qt::PreciseTimer, loop, [state = state] { state->finish(true); });
        std::weak_ptr<State> weak = state;
        state->registration = token.onCancel([weak, loop] {
            QMetaObject::invokeMethod(
                loop,
                [weak] {
                    if (auto current = weak.lock())
                        current->finish(false);
                },
                Qt::QueuedConnection);
        });
    }

    bool await_resume() const noexcept { return state->completed && !token.isCancelled(); }
};

} // namespace

Date SystemClock::now() const
{
    return Date::now();
}

MonotonicTime SystemClock::monotonicNow() const
{
    return std::chrono::steady_clock::now();
}

QCoro::Task<bool> SystemClock::sleep(std::chrono::nanoseconds duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    if (QCoreApplication::instance() == nullptr) {
        qCWarning(lcClock, "A sleep needs a running application event loop");
        co_return false;
    }
    // Qt timers take an int of milliseconds: wait longer sleeps out in parts, rounding up.
    constexpr std::chrono::milliseconds longestPart{std::numeric_limits<int>::max() / 2};
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::nanoseconds(0)));
    do {
        const auto part = std::min(remaining, longestPart);
        TimerWait wait{part, token};
        if (!co_await wait)
            co_return false;
        remaining -= part;
    } while (remaining.count() > 0);
    co_return true;
}

QCoro::Task<> repeatAfterEachRun(Clock& clock, std::chrono::nanoseconds period, CancellationToken token,
    std::weak_ptr<bool> alive, std::function<QCoro::Task<>()> step)
{
    while (true) {
        const bool slept = co_await clock.sleep(period, token);
        if (!slept || !alive.lock()) {
            co_return;
        }
        co_await step();
        if (!alive.lock() || token.isCancelled()) {
            co_return;
        }
    }
}

void runOnceWhileAlive(std::weak_ptr<bool> alive, std::function<QCoro::Task<>()> step)
{
    TaskHandle::start([alive = std::move(alive), step = std::move(step)](CancellationToken) -> QCoro::Task<> {
        if (alive.lock()) {
            co_await step();
        }
    });
}

} // namespace quillfen
