#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/CardRefresh.h"
#include "Quillfen/Foundation/KeyedTask.h"

#include <QCoroTask>
#include <QObject>

namespace quillfen {

class Clock;
class ObservableBase;

// What the cards that load from a service on a schedule share: the schedule runs while the card is
// shown, under a key made of what it depends on (a change of the key starts it again), the state of
// their refreshes, and the settling wait before the first load. A card gives its key and its schedule.
// Main thread only.
class ScheduledCardModel : public QObject {
    Q_OBJECT

public:
    ~ScheduledCardModel() override;

    // The schedule runs while the card is shown.
    void setShown(bool shown);

    const std::string& failureMessage() const { return m_refresh.failure; }
    bool isRefreshing() const { return m_refresh.isRefreshing; }
    const std::optional<std::string>& refreshError() const { return m_refresh.refreshError; }

signals:
    void changed();

protected:
    explicit ScheduledCardModel(std::function<std::string()> scheduleKey, QObject* parent = nullptr);

    // The schedule, while the card lives.
    virtual QCoro::Task<> runSchedule(CancellationToken token) = 0;
    // A change of any of `key` may change the schedule's key (and changes what the card shows).
    void followScheduleKey(std::initializer_list<const ObservableBase*> key);
    // The start of a schedule: the last refresh error goes; a card that cannot load (`showIdle` then
    // shows it idle) ends here, false; otherwise the schedule waits 600 ms for the settings to settle:
    // true when that wait ended and the card still lives.
    QCoro::Task<bool> settleSchedule(
        Clock& clock, CancellationToken token, bool canLoad, const std::function<void()>& showIdle);

    CardRefreshState m_refresh;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    KeyedTask m_schedule;
};

} // namespace quillfen
