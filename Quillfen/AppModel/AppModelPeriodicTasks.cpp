#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Foundation/Formatting.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <cmath>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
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

// Whether what the screens show moves with every second: a session's times (and the check of its end),
// and the seconds hand of the dashboard's analog clock. Otherwise the dates and the digital clocks the
// screens show change only with the minute, and `now` moves on at each whole minute.
bool secondsAreShown(const AppModel& model)
{
    return model.isSessionActive()
        || (model.showsClockModule.peek() && model.clockStyle.peek() == DesktopClockStyle::analog
            && !model.isTimeZoneConverterActive.peek());
}

// The wait until the next whole minute of `now` (a whole minute when it stands on one).
std::chrono::nanoseconds untilNextMinute(Date now)
{
    const double into = now.sinceReference - 60.0 * std::floor(now.sinceReference / 60.0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(60.0 - into));
}

// Every second the first tick comes a second after the start: the session that starts the loop sets
// `now` itself. The loop is started again when what it follows changes.
TaskHandle startClockLoop(QPointer<AppModel> model, Clock* clock)
{
    return TaskHandle::start([model, clock](CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled() && model) {
            const std::chrono::nanoseconds wait
                = secondsAreShown(*model) ? std::chrono::nanoseconds(1s) : untilNextMinute(clock->now());
            if (!co_await clock->sleep(wait, token)) {
                co_return;
            }
            if (!model) {
                co_return;
            }
            model->clockTick();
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

} // namespace

// One long-lived thread for the metrics readings, below the interactive threads of the process. It
// takes one request at a time; the loop asks again only after the answer is back. It holds the
// readers, and ends (after the reading in hand, whose scan is told to stop) when its owner goes.
class SystemMetricsWorker {
public:
    struct Reading {
        std::optional<SystemMetrics> system;
        HalvaneResourceUsage own;
    };

    // `owner` lives on the thread that asks; the answers are given there.
    SystemMetricsWorker(
        QObject* owner, std::shared_ptr<SystemMetricsReader> system, std::shared_ptr<ResourceUsageReading> own)
        : m_owner(owner)
        , m_system(std::move(system))
        , m_own(std::move(own))
        , m_thread([this] { run(); })
    {
    }

    ~SystemMetricsWorker()
    {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
            if (m_request) {
                m_request->stop.request_stop();
            }
        }
        m_wake.notify_one();
        m_thread.join();
    }

    SystemMetricsWorker(const SystemMetricsWorker&) = delete;
    SystemMetricsWorker& operator=(const SystemMetricsWorker&) = delete;

    QFuture<Reading> read(bool cpu, bool memory, bool storage, std::shared_ptr<std::stop_source> stop)
    {
        auto promise = std::make_shared<QPromise<Reading>>();
        promise->start();
        QFuture<Reading> future = promise->future();
        {
            std::lock_guard guard(m_lock);
            if (m_request) {
                // One request at a time: an earlier one still waiting gets an empty answer.
                answer(*m_request->promise, {});
            }
            m_request = Request{cpu, memory, storage, *stop, std::move(promise)};
        }
        m_wake.notify_one();
        return future;
    }

private:
    struct Request {
        bool cpu = false;
        bool memory = false;
        bool storage = false;
        std::stop_source stop;
        std::shared_ptr<QPromise<Reading>> promise;
    };

    static void answer(QPromise<Reading>& promise, Reading reading)
    {
        promise.addResult(std::move(reading));
        promise.finish();
    }

    // A reading on its way to the owner's thread. Given there, the answer touches the promise on that
    // thread alone: given here, the waiting thread woke at the result, found this thread still holding
    // the promise's lock for the finish and slept again, twice a reading. Dropped unread (the owner
    // went first), it gives the empty answer, so that no task waits for ever.
    struct Delivery {
        std::shared_ptr<QPromise<Reading>> promise;
        Reading reading;

        Delivery() = default;
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        ~Delivery()
        {
            if (promise) {
                answer(*promise, {});
            }
        }
        void give()
        {
            answer(*promise, std::move(reading));
            promise.reset();
        }
    };

    void handOver(std::shared_ptr<QPromise<Reading>> promise, Reading reading)
    {
        auto delivery = std::make_shared<Delivery>();
        delivery->promise = std::move(promise);
        delivery->reading = std::move(reading);
        QMetaObject::invokeMethod(
            m_owner, [delivery] { delivery->give(); }, Qt::QueuedConnection);
    }

    void run()
    {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::unique_lock lock(m_lock);
        while (true) {
            m_wake.wait(lock, [this] { return m_quit || (m_request && !m_busy); });
            if (m_quit) {
                break;
            }
            Request request = *m_request;
            m_busy = true;
            lock.unlock();
            Reading reading;
            reading.system = m_system->read();
            reading.own = m_own->sample(request.cpu, request.memory, request.storage, request.stop.get_token());
            lock.lock();
            m_busy = false;
            // Answered unless a newer request replaced it meanwhile (the older one was answered then).
            if (m_request && m_request->promise == request.promise) {
                m_request.reset();
                handOver(std::move(request.promise), std::move(reading));
            }
        }
        // Whatever is still waiting is answered, so that no task waits for ever.
        if (m_request) {
            answer(*m_request->promise, {});
            m_request.reset();
        }
    }

    QObject* m_owner;
    std::shared_ptr<SystemMetricsReader> m_system;
    std::shared_ptr<ResourceUsageReading> m_own;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Request> m_request;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

void AppModel::startPeriodicTasks()
{
    for (const ObservableBase* property : std::initializer_list<const ObservableBase*>{
             &session, &screensAreDark, &showsClockModule, &clockStyle, &isTimeZoneConverterActive}) {
        // The loop waits a second or until the next minute: a change starts it again at its new pace.
        property->observe(this, [this] {
            m_clockTask.cancel();
            followClockNeeds();
        });
    }
    if (m_sleepEvents) {
        m_sleepSubscription = m_sleepEvents->observe([this](SleepEvent event) { followSleepEvent(event); });
        if (!m_defersStartupWork) {
            m_sleepEvents->start();
        }
    }
    for (const Observable<bool>* shown : {&showsDesktopTemperaturePanel, &showsSystemMetricsModule, &screensAreDark}) {
        shown->observe(this, [this] { followMetricsVisibility(); });
    }
    followClockNeeds();
    followMetricsVisibility();
    startTemperatureSampling(true);
}

void AppModel::followClockNeeds()
{
    // The clocks on the screen and a timed session read `now`; while the screens are dark only a session
    // needs it (its end must still come on time).
    const bool needed = isSessionActive() || !screensAreDark.peek();
    if (!needed) {
        m_clockTask.cancel();
    } else if (!m_clockTask.isValid() || m_clockTask.isCancelled() || m_clockTask.isFinished()) {
        // After a pause the screens show the time at once, not a second later.
        if (now.peek() != m_clock->now()) {
            now.set(m_clock->now());
        }
        m_clockTask = startClockLoop(this, m_clock.get());
    }
}

void AppModel::followSleepEvent(SleepEvent event)
{
    // Each pause ends with its own resuming event: the computer can wake while its screens stay dark.
    if (isSuspendingSleepEvent(event)) {
        m_pausedBy.insert(event);
    } else {
        m_pausedBy.erase(suspendingSleepEventOf(event));
    }
    if (screensAreDark.peek() != !m_pausedBy.empty()) {
        screensAreDark.set(!m_pausedBy.empty());
    }
}

void AppModel::followMetricsVisibility()
{
    const bool shown = showsDesktopTemperaturePanel.peek() && showsSystemMetricsModule.peek() && !screensAreDark.peek();
    const bool appeared = shown && !m_metricsCardShown;
    m_metricsCardShown = shown;
    if (appeared || !m_systemMetricsTask.isValid() || m_systemMetricsTask.isCancelled()
        || m_systemMetricsTask.isFinished()) {
        m_systemMetricsTask.cancel();
        m_systemMetricsTask = startSystemMetricsLoop(this, m_clock.get());
    }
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
    // The program's own use is shown on the card alone: it is not read (its storage is walked) while
    // the card is hidden.
    const bool cpu = m_metricsCardShown && showsHalvaneCPU.peek();
    const bool memory = m_metricsCardShown && showsHalvaneMemory.peek();
    const bool storage = m_metricsCardShown && showsHalvaneStorage.peek();

    // The readings are taken on the worker's thread.
    if (!m_systemMetricsWorker) {
        m_systemMetricsWorker
            = std::make_shared<SystemMetricsWorker>(this, m_systemMetricsReader, m_halvaneResourceReader);
    }
    auto stop = std::make_shared<std::stop_source>();
    const CancellationRegistration registration = token.onCancel([stop] { stop->request_stop(); });
    QFuture<SystemMetricsWorker::Reading> future = m_systemMetricsWorker->read(cpu, memory, storage, stop);

    const SystemMetricsWorker::Reading reading = co_await future;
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
    hasBatteryTemperatureSensor.set(m_sensor->hasBatteryTemperatureSensor());
    latestSample.set(sample);
    evaluateThermalSafety(sample);

    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    const int days = retentionDays.peek();
    const Date at = m_clock->now();
    const std::uint64_t request = ++m_historyRequests;
    auto appended = co_await store->append(sample, days, at);
    if (!self) {
        co_return;
    }
    if (appended) {
        if (acceptHistoryAnswer(request)) {
            samples.set(std::move(appended).value());
        }
    } else {
        errorMessage.set("Could not save temperature history: " + appended.error().description());
    }
}

bool AppModel::acceptHistoryAnswer(std::uint64_t number)
{
    if (number < m_newestHistoryAnswer) {
        return false;
    }
    m_newestHistoryAnswer = number;
    return true;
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
            + ". Open the laptop and let it cool before starting another session.");
    }
}

QCoro::Task<> AppModel::loadTemperatureHistory()
{
    QPointer<AppModel> self(this);
    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    const std::uint64_t request = ++m_historyRequests;
    auto loaded = co_await store->load();
    if (!self) {
        co_return;
    }
    if (loaded) {
        if (acceptHistoryAnswer(request)) {
            samples.set(std::move(loaded).value());
        }
    } else {
        errorMessage.set("Could not load temperature history: " + loaded.error().description());
    }
}

QCoro::Task<> AppModel::clearTemperatureHistory()
{
    QPointer<AppModel> self(this);
    const std::shared_ptr<TemperatureHistoryPersisting> store = m_historyStore;
    const std::uint64_t request = ++m_historyRequests;
    auto cleared = co_await store->clear();
    if (!self) {
        co_return;
    }
    if (!cleared) {
        errorMessage.set("Could not clear temperature history: " + cleared.error().description());
        co_return;
    }
    if (acceptHistoryAnswer(request)) {
        samples.set({});
    }
    latestSample.set(std::nullopt);
    co_await sampleTemperature();
}

} // namespace quillfen
