/*
 * Simulates time for coroutines that sleep. Awaiting sleep parks the coroutine as a Sleeper in
 * m_sleepers; advance picks the due ones, moves both clocks to each deadline and resumes it
 * through resume. Cancelling only marks a sleeper, and resumeCancelled ends it later. Resumed code
 * runs inside these calls and may add sleepers, cancel others or destroy the clock, so the loops
 * search the list afresh after each resumption.
 */
#include "Quillfen/Foundation/ManualClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <coroutine>

namespace quillfen {

namespace {

// The clocks that exist now (main thread). Never destroyed: a clock held by an object that ends at the
// program's exit (after this table would have) still takes itself out of it.
std::vector<ManualClock*>& liveClocks()
{
    static auto* clocks = new std::vector<ManualClock*>;
    return *clocks;
}

} // namespace

// One suspended sleep, owned by m_sleepers. result points into the Wait inside the suspended
// coroutine's frame, so it must be written before handle is resumed and not touched afterwards.
struct ManualClock::Sleeper {
    MonotonicTime deadline;
    std::uint64_t sequence = 0;
    std::coroutine_handle<> handle;
    bool* result = nullptr;
    bool cancelled = false;
    CancellationRegistration registration;
};

struct ManualClock::Wait {
    ManualClock* clock;
    MonotonicTime deadline;
    CancellationToken token;
    bool result = false;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto sleeper = std::make_shared<Sleeper>();
        sleeper->deadline = deadline;
        // Breaks ties between equal deadlines: of two sleepers due together, number 4 resumes
        // before number 7.
        sleeper->sequence = clock->m_nextSequence++;
        sleeper->handle = handle;
        sleeper->result = &result;
        clock->m_sleepers.push_back(sleeper);
        // Held weakly, so the cancel callback does not keep alive the sleeper that holds its
        // registration.
        std::weak_ptr<Sleeper> weak = sleeper;
        ManualClock* owner = clock;
        QObject* context = clock->m_context.get();
        sleeper->registration = token.onCancel([weak, owner, context] {
            if (auto current = weak.lock())
                current->cancelled = true;
            // The coroutine is not resumed inside the cancel call. The queued call is bound to
            // m_context, so destroying that object discards it before owner can dangle.
            if (context != nullptr && QCoreApplication::instance() != nullptr) {
                QMetaObject::invokeMethod(
                    context, [owner] { owner->resumeCancelled(); }, Qt::QueuedConnection);
            }
        });
    }

    bool await_resume() const noexcept { return result; }
};

ManualClock::ManualClock(Date start)
    : m_now(start)
    , m_monotonic(std::chrono::hours(1000))
{
    liveClocks().push_back(this);
}

ManualClock::~ManualClock()
{
    std::erase(liveClocks(), this);
    m_context.reset(); // drops queued resumptions that would reach this clock
    // Takes the front each time instead of iterating, since resume removes the entry and the
    // resumed code may change the list.
    while (!m_sleepers.empty())
        resume(m_sleepers.front(), false);
}

QCoro::Task<bool> ManualClock::sleep(std::chrono::nanoseconds duration, CancellationToken token)
{
    // A token that is already cancelled ends the sleep at once, without a Sleeper ever joining the
    // list.
    if (token.isCancelled())
        co_return false;
    // A negative duration counts as zero, which makes the deadline the present moment.
    Wait wait{this, m_monotonic + std::max(duration, std::chrono::nanoseconds(0)), token};
    co_return co_await wait;
}

void ManualClock::resume(const std::shared_ptr<Sleeper>& sleeper, bool result)
{
    // The argument may refer to the element of m_sleepers that the next line erases, so a copy has
    // to keep the sleeper alive.
    const std::shared_ptr<Sleeper> keep = sleeper;
    std::erase(m_sleepers, keep);
    keep->registration.reset();
    *keep->result = result;
    // Comes last because the coroutine may destroy this clock before control returns here.
    keep->handle.resume();
}

void ManualClock::resumeCancelled()
{
    // A resumed sleeper may hold the last reference to this clock: once it is gone, touch nothing more.
    const QPointer<QObject> alive = m_context.get();
    for (;;) {
        const auto it = std::find_if(m_sleepers.begin(), m_sleepers.end(), [](const auto& s) { return s->cancelled; });
        if (it == m_sleepers.end())
            return;
        resume(*it, false);
        if (!alive)
            return;
    }
}

bool ManualClock::resumeAllCancelledSleepers()
{
    // A resumed sleeper may destroy clocks (its own among them): look the list up again after each.
    bool resumedAny = false;
    for (;;) {
        const auto& clocks = liveClocks();
        const auto clock = std::find_if(clocks.begin(), clocks.end(), [](const ManualClock* c) {
            return std::any_of(c->m_sleepers.begin(), c->m_sleepers.end(), [](const auto& s) { return s->cancelled; });
        });
        if (clock == clocks.end())
            return resumedAny;
        (*clock)->resumeCancelled();
        resumedAny = true;
    }
}

void ManualClock::moveTo(MonotonicTime time)
{
    // Keeps monotonic time from stepping back, for instance when resumed code has itself advanced
    // the clock beyond the outer call's target.
    if (time <= m_monotonic)
        return;
    // The wall clock is shifted, not recomputed, so a time given to setNow carries on: 10:00:00
    // moved by 1500 ms becomes 10:00:01.5.
    m_now = m_now + std::chrono::duration<double>(time - m_monotonic).count();
    m_monotonic = time;
}

void ManualClock::advance(std::chrono::nanoseconds by)
{
    const MonotonicTime target = m_monotonic + std::max(by, std::chrono::nanoseconds(0));
    const QPointer<QObject> alive = m_context.get(); // see resumeCancelled
    // Cancelled sleepers end with false before time moves, even when their deadline falls within
    // this advance.
    resumeCancelled();
    if (!alive)
        return;
    // A loop of zero-length sleeps would never let this call end: resume at most this many.
    for (int resumed = 0; resumed < 1'000'000; ++resumed) {
        std::shared_ptr<Sleeper> next;
        for (const auto& sleeper : m_sleepers) {
            if (sleeper->cancelled || sleeper->deadline > target)
                continue;
            if (!next || sleeper->deadline < next->deadline
                || (sleeper->deadline == next->deadline && sleeper->sequence < next->sequence)) {
                next = sleeper;
            }
        }
        if (!next)
            break;
        moveTo(next->deadline);
        resume(next, true);
        if (!alive)
            return;
        // The code just resumed may have cancelled other sleepers; they end now, at this deadline,
        // before the next due one is chosen.
        resumeCancelled();
        if (!alive)
            return;
    }
    moveTo(target);
}

int ManualClock::sleeperCount() const
{
    // Includes cancelled sleepers that have not been resumed yet, which nextDeadline passes over.
    return static_cast<int>(m_sleepers.size());
}

std::optional<MonotonicTime> ManualClock::nextDeadline() const
{
    std::optional<MonotonicTime> earliest;
    for (const auto& sleeper : m_sleepers) {
        if (!sleeper->cancelled && (!earliest || sleeper->deadline < *earliest))
            earliest = sleeper->deadline;
    }
    return earliest;
}

} // namespace quillfen
