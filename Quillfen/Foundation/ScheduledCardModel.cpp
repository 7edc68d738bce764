/*
 * Runs a card's schedule through a KeyedTask and guards its coroutines against the card's deletion
 * with weak pointers to `m_alive`. Changes of the followed observables reach the task first and
 * then the card's listeners.
 */
#include "Quillfen/Foundation/ScheduledCardModel.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"

#include <chrono>

namespace quillfen {

using namespace std::chrono_literals;

// The lambda's weak pointer needs `m_alive` built first, so that member must stay declared before
// `m_schedule`.
ScheduledCardModel::ScheduledCardModel(std::function<std::string()> scheduleKey, QObject* parent)
    : QObject(parent)
    , m_schedule(std::move(scheduleKey),
          [this, alive = std::weak_ptr<bool>(m_alive)](CancellationToken token) -> QCoro::Task<> {
              if (alive.lock()) {
                  co_await runSchedule(token);
              }
          })
{
}

ScheduledCardModel::~ScheduledCardModel()
{
    *m_alive = false;
}

void ScheduledCardModel::setShown(bool shown)
{
    m_schedule.setShown(shown);
}

void ScheduledCardModel::followScheduleKey(std::initializer_list<const ObservableBase*> key)
{
    for (const ObservableBase* observable : key) {
        observable->observe(this, [this] {
            m_schedule.keyMayHaveChanged();
            emit changed();
        });
    }
}

QCoro::Task<bool> ScheduledCardModel::settleSchedule(
    Clock& clock, CancellationToken token, bool canLoad, const std::function<void()>& showIdle)
{
    // Taken before the wait and kept in the coroutine's frame, because the card may be gone on
    // resumption and its members unreadable.
    const std::weak_ptr<bool> alive = m_alive;
    m_refresh.refreshError.reset();
    if (!canLoad) {
        showIdle();
        emit changed();
        co_return false;
    }
    emit changed();
    const bool settled = co_await clock.sleep(600ms, token);
    co_return settled&& alive.lock() != nullptr;
}

} // namespace quillfen
