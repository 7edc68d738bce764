/*
 * Lets one coroutine at a time hold a day key and queues the others in order of arrival. take()
 * either marks a free key busy and returns a Turn at once, or parks a waiter, which lives in its
 * own coroutine frame, at the back of the key's queue. Destroying or overwriting a Turn passes the
 * key to the front waiter, or frees it when nobody waits. Turns and parked takes share ownership
 * of the State, so it can outlive the DayEntryTurns object.
 */
#include "Quillfen/Planner/DayEntryTurns.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <set>
#include <utility>

namespace quillfen {

struct DayEntryTurns::State {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool handed = false;
    };
    std::set<std::string> busy;
    std::map<std::string, std::deque<Waiter*>> waiting;
};

DayEntryTurns::Turn::Turn(std::shared_ptr<State> state, std::string dayKey)
    : m_state(std::move(state))
    , m_dayKey(std::move(dayKey))
{
}

DayEntryTurns::Turn::Turn(Turn&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_dayKey(std::move(other.m_dayKey))
{
}

DayEntryTurns::Turn& DayEntryTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
        m_dayKey = std::move(other.m_dayKey);
    }
    return *this;
}

DayEntryTurns::Turn::~Turn()
{
    release();
}

void DayEntryTurns::Turn::release()
{
    // Emptying m_state first makes release() do nothing for a moved-from turn or on a second call.
    const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
    if (!state) {
        return;
    }
    auto queue = state->waiting.find(m_dayKey);
    if (queue == state->waiting.end() || queue->second.empty()) {
        state->busy.erase(m_dayKey);
        if (queue != state->waiting.end()) {
            state->waiting.erase(queue);
        }
        return;
    }
    // The day stays busy: its turn passes to the first that waits, which goes on from the event loop
    // (not inside the end of the write that held it).
    State::Waiter* next = queue->second.front();
    queue->second.pop_front();
    next->handed = true;
    // The handle is copied out because the waiter sits in the suspended coroutine's frame, so the
    // queued call must not go through `next`.
    const std::coroutine_handle<> handle = next->handle;
    if (QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    } else {
        handle.resume();
    }
}

DayEntryTurns::DayEntryTurns()
    : m_state(std::make_shared<State>())
{
}

DayEntryTurns::~DayEntryTurns() = default;

bool DayEntryTurns::isBusy(const std::string& dayKey) const
{
    return m_state->busy.contains(dayKey);
}

QCoro::Task<DayEntryTurns::Turn> DayEntryTurns::take(std::string dayKey)
{
    const std::shared_ptr<State> state = m_state;
    if (state->busy.insert(dayKey).second) {
        co_return Turn(state, dayKey);
    }
    State::Waiter waiter;
    struct Awaiter {
        State::Waiter* waiter;
        bool await_ready() const noexcept { return waiter->handed; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept { }
    };
    // The key stays in `busy` during a handover, so a take() arriving before the chosen waiter
    // resumes still queues here and cannot overtake it.
    state->waiting[dayKey].push_back(&waiter);
    Awaiter awaiter{&waiter};
    co_await awaiter;
    co_return Turn(state, dayKey);
}

} // namespace quillfen
