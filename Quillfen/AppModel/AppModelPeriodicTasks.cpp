#include "Quillfen/AppModel/AppModel.h"

#include <QPointer>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

// A loop on the main thread that runs `tick` every `interval` while the model exists and the task is
// not cancelled. It holds the model weakly, and the model's clock without owning it: once a sleep
// ends early (the task was cancelled, or the clock went), the loop ends without touching either.
TaskHandle startLoop(
    QPointer<AppModel> model, Clock* clock, std::chrono::nanoseconds interval, void (AppModel::*tick)())
{
    return TaskHandle::start([model, clock, interval, tick](CancellationToken token) -> QCoro::Task<> {
        while (co_await clock->sleep(interval, token)) {
            if (!model) {
                co_return;
            }
            (model.data()->*tick)();
        }
    });
}

} // namespace

void AppModel::startPeriodicTasks()
{
    m_clockTask = startLoop(this, m_clock.get(), 1s, &AppModel::handleClockTick);
    m_systemMetricsTask = startLoop(this, m_clock.get(), 2s, &AppModel::handleSystemMetricsTick);
    startTemperatureSampling(true);
}

void AppModel::startTemperatureSampling(bool loadHistory)
{
    m_temperatureTask.cancel();
    // The history load and the first sample are made by the thermal-safety logic.
    (void)loadHistory;
    m_temperatureTask = startLoop(this, m_clock.get(), 60s, &AppModel::handleTemperatureTick);
}

// The bodies of the three loops belong to the periodic tasks and thermal safety; until they are
// built, each tick only keeps the loop alive.
void AppModel::handleClockTick() { }

void AppModel::handleSystemMetricsTick() { }

void AppModel::handleTemperatureTick() { }

} // namespace quillfen
