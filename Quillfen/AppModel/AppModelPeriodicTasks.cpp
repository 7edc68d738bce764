#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Foundation/Formatting.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <stop_token>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

// The loops hold the model weakly and its clock without owning it (the model owns the clock and
// cancels the loops when it goes; a cancelled sleep resumes without touching the clock). Each loop
// does its work, then sleeps its interval, so cycles of one loop never overlap.

TaskHandle startClockLoop(QPointer<AppModel> model, Clock* clock)
{
    return TaskHandle::start([model, clock](CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled() && model) {
            model->clockTick();
            if (!co_await clock->sleep(1s, token)) {
                co_return;
            }
        }
    });
}

TaskHandle startSystemMetricsLoop(QPointer<AppModel> model, Clock* clock)
{
    return TaskHandle::start([model, clock](CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled() && model) {
            co_await model->refreshSystemMetrics(token);
            if (token.isCancelled() || !model) {
                co_return;
            }
            if (!co_await clock->sleep(2s, token)) {
                co_return;
            }
        }
    });
}

struct MetricsReading {
    std::optional<SystemMetrics> system;
    HalvaneResourceUsage own;
};

} // namespace

void AppModel::startPeriodicTasks()
{
    m_clockTask = startClockLoop(this, m_clock.get());
    m_systemMetricsTask = startSystemMetricsLoop(this, m_clock.get());
    startTemperatureSampling(true);
}

void AppModel::startTemperatureSampling(bool loadHistory)
{
    m_temperatureTask.cancel();
    QPointer<AppModel> model(this);
    Clock* clock = m_clock.get();
    m_temperatureTask = TaskHandle::start([model, clock, loadHistory](CancellationToken token) -> QCoro::Task<> {
        if (loadHistory && model) {
            co_await model->loadTemperatureHistory();
        }
        while (true) {
            if (token.isCancelled() || !model) {
                co_return;
            }
            co_await model->sampleTemperature();
            if (token.isCancelled()) {
                co_return;
            }
            if (!co_await clock->sleep(60s, token)) {
                co_return;
            }
        }
    });
}

void AppModel::clockTick()
{
    now.set(m_clock->now());
    const std::optional<Session>& current = session.peek();
    if (current && current->endsAt && now.peek() >= *current->endsAt) {
        (void)endSessionForSafety(std::nullopt);
    }
}

QCoro::Task<> AppModel::refreshSystemMetrics(CancellationToken token)
{
    QPointer<AppModel> self(this);
    const bool cpu = showsHalvaneCPU.peek();
    const bool memory = showsHalvaneMemory.peek();
    const bool storage = showsHalvaneStorage.peek();

    // The readings run on their own thread; the thread holds the readers, so it may outlive the model.
    auto promise = std::make_shared<QPromise<MetricsReading>>();
    promise->start();
    QFuture<MetricsReading> future = promise->future();
    auto stop = std::make_shared<std::stop_source>();
    const CancellationRegistration registration = token.onCancel([stop] { stop->request_stop(); });
    std::thread([promise, stop, system = m_systemMetricsReader, own = m_halvaneResourceReader, cpu, memory, storage] {
        // Background work: below the interactive threads of the process.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        MetricsReading reading;
        reading.system = system->read();
        reading.own = own->sample(cpu, memory, storage, stop->get_token());
        promise->addResult(std::move(reading));
        promise->finish();
    }).detach();

    const MetricsReading reading = co_await future;
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (reading.system) {
        systemMetrics.set(reading.system);
    }
    halvaneResourceUsage.set(reading.own);
}

QCoro::Task<> AppModel::sampleTemperature()
{
    QPointer<AppModel> self(this);
    const TemperatureSample sample = m_sensor->read(isSessionActive());
    latestSample.set(sample);
    evaluateThermalSafety(sample);

    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    const int days = retentionDays.peek();
    const Date at = m_clock->now();
    auto appended = co_await store->append(sample, days, at);
    if (!self) {
        co_return;
    }
    if (appended) {
        samples.set(std::move(appended).value());
    } else {
        errorMessage.set("Could not save temperature history: " + appended.error().description());
    }
}

void AppModel::evaluateThermalSafety(const TemperatureSample& sample)
{
    const bool stateRequiresEnd = requiresSessionShutdown(sample.thermalState);
    std::string detail;
    if (!sample.batteryCelsius) {
        if (!stateRequiresEnd) {
            return;
        }
    } else {
        const double celsius = *sample.batteryCelsius;
        if (!(celsius >= highTemperatureThreshold.peek()) && !stateRequiresEnd) {
            return;
        }
        detail = " at " + formatDecimal(celsius, 1).toStdString() + " °C";
    }
    if (!isSessionActive()) {
        return;
    }
    if (stopAtHighTemperature.peek() || stateRequiresEnd) {
        (void)endSessionForSafety("Session ended for thermal safety" + detail
            + ". Open the MacBook and let it cool before starting another session.");
    }
}

QCoro::Task<> AppModel::loadTemperatureHistory()
{
    QPointer<AppModel> self(this);
    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    auto loaded = co_await store->load();
    if (!self) {
        co_return;
    }
    if (loaded) {
        samples.set(std::move(loaded).value());
    } else {
        errorMessage.set("Could not load temperature history: " + loaded.error().description());
    }
}

QCoro::Task<> AppModel::clearTemperatureHistory()
{
    QPointer<AppModel> self(this);
    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    auto cleared = co_await store->clear();
    if (!self) {
        co_return;
    }
    if (!cleared) {
        errorMessage.set("Could not clear temperature history: " + cleared.error().description());
        co_return;
    }
    samples.set({});
    latestSample.set(std::nullopt);
    co_await sampleTemperature();
}

} // namespace quillfen
