#include "Quillfen/Foundation/TaskHandle.h"

#include "Quillfen/Foundation/ManualClock.h"

#include "Quillfen/Foundation/CancelledTasks.h"

#include "Quillfen/Foundation/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <vector>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcTasks, "Tasks")

namespace {

// The tokens of the tasks that have started and not yet ended (main thread only).
std::list<CancellationToken>& runningTokens()
{
    static std::list<CancellationToken> tokens;
    return tokens;
}

int cancelledRunningCount()
{
    const auto& tokens = runningTokens();
    return static_cast<int>(std::count_if(
        tokens.begin(), tokens.end(), [](const CancellationToken& token) { return token.isCancelled(); }));
}

// Turns the event loop until `done` holds or `timeout` has passed.
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    if (QCoreApplication::instance() == nullptr)
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeout.count()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) {
            QThread::msleep(1);
        }
    }
    return done();
}

} // namespace

struct TaskHandle::State {
    CancellationSource source;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

struct FinishWait {
    std::shared_ptr<void> keep;
    bool* finished;
    std::vector<std::coroutine_handle<>>* waiters;

    bool await_ready() const noexcept { return *finished; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept { }
};

} // namespace

TaskHandle TaskHandle::start(Body body)
{
    TaskHandle handle;
    handle.m_state = std::make_shared<State>();
    // The coroutine owns its copy of the body (and with it the body's captures) until it ends.
    run(std::move(body), handle.m_state);
    return handle;
}

QCoro::Task<> TaskHandle::run(Body body, std::shared_ptr<State> state)
{
    // Named locals, not temporaries, inside co_await: GCC 12 destroys a class-type temporary that
    // is an argument in a co_await expression twice.
    const CancellationToken token = state->source.token();
    const auto registered = runningTokens().insert(runningTokens().end(), token);
    try {
        QCoro::Task<> task = body(token);
        co_await task;
    } catch (const std::exception& error) {
        qCWarning(lcTasks, "A task ended with an exception: %s", error.what());
    } catch (...) {
        qCWarning(lcTasks, "A task ended with an exception");
    }
    runningTokens().erase(registered);
    state->finished = true;
    const auto waiters = std::move(state->waiters);
    state->waiters.clear();
    for (const auto waiter : waiters)
        waiter.resume();
}

int TaskHandle::runningCount()
{
    return static_cast<int>(runningTokens().size());
}

bool TaskHandle::drain(std::chrono::milliseconds timeout)
{
    return runEventLoopUntil([] { return runningTokens().empty(); }, timeout);
}

bool drainCancelledTasks(std::chrono::milliseconds timeout)
{
    // Cancelled sleeps of manual clocks end here, so that tests without an application end their tasks too.
    const auto done = [] {
        ManualClock::resumeAllCancelledSleepers();
        return cancelledRunningCount() == 0;
    };
    return runEventLoopUntil(done, timeout);
}

void TaskHandle::cancel() const
{
    if (m_state)
        m_state->source.cancel();
}

bool TaskHandle::isCancelled() const
{
    return m_state && m_state->source.isCancelled();
}

bool TaskHandle::isFinished() const
{
    return m_state && m_state->finished;
}

CancellationToken TaskHandle::token() const
{
    return m_state ? m_state->source.token() : CancellationToken();
}

QCoro::Task<> TaskHandle::finished() const
{
    if (!m_state)
        co_return;
    const std::shared_ptr<State> state = m_state;
    FinishWait wait{state, &state->finished, &state->waiters};
    co_await wait;
}

} // namespace quillfen
