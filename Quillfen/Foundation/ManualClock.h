#pragma once

#include "Quillfen/Foundation/Clock.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// A clock for tests that moves only when told. Sleepers wait until `advance` reaches their deadline;
// `advance` then resumes each due sleeper in deadline order (equal deadlines in the order they began
// to sleep; at most a million per call), with the clock standing at that sleeper's deadline while it runs, so a loop
// that sleeps 1 s ticks three times, at +1 s, +2 s and +3 s, during `advance(3s)`. Sleepers that begin during `advance`
// and fall due before its end are resumed by the same call. A sleep of zero is due at the next `advance` (also
// `advance(0s)`).
//
// A cancelled sleeper resumes (with false) at the next `advance`, on the event loop's next turn when
// there is an application, or when `resumeAllCancelledSleepers` runs (drainCancelledTasks calls it, so
// a cancelled sleep ends also without an application). Sleepers still waiting when the clock is
// destroyed are resumed with false. Main thread only.
class ManualClock final : public Clock {
public:
    // 2026-01-01 00:00:00 UTC unless given.
    explicit ManualClock(Date start = Date::fromReference(788918400.0));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Date now() const override { return m_now; }
    MonotonicTime monotonicNow() const override { return m_monotonic; }
    QCoro::Task<bool> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) override;

    void advance(std::chrono::nanoseconds by);
    // Moves the wall clock only (as when the user sets the system time); sleeps are not affected.
    void setNow(Date date) { m_now = date; }

    // Resumes the cancelled sleepers of every manual clock there is; true when it resumed any.
    static bool resumeAllCancelledSleepers();

    int sleeperCount() const;
    std::optional<MonotonicTime> nextDeadline() const;

private:
    struct Sleeper;
    struct Wait;
    void resumeCancelled();
    void resume(const std::shared_ptr<Sleeper>& sleeper, bool result);
    void moveTo(MonotonicTime time);

    Date m_now;
    MonotonicTime m_monotonic;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace quillfen
