// The periodic tasks' bodies: the temperature sample with the thermal-safety stop and the history, and
// the metrics refresh, on the manual clock with a scripted sensor and history.
#include "AppModelTestSupport.h"

#include "tests/support/ProcessLocale.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <qcorotask.h>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::ModelFixture;

// The test changes `battery` and `state` between readings. `sessionActive` comes from the model,
// so a sample also records whether the model took it with a session running.
class ScriptedSensor final : public TemperatureReading {
public:
    TemperatureSample read(bool sessionActive) override
    {
        TemperatureSample sample;
        // A new id tells samples apart even when their readings are the same.
        sample.id = Uuid::random();
        sample.batteryCelsius = battery;
        sample.thermalState = state;
        sample.sessionActive = sessionActive;
        ++reads;
        return sample;
    }
    std::optional<double> battery = 30.0;
    SystemThermalState state = SystemThermalState::nominal;
    int reads = 0;
};

// Answers without ever suspending, so a model's load and append are complete when the call returns
// and no event loop is needed. `log` holds the requests in order, with the days to keep that came
// with an append.
class RecordingHistory final : public TemperatureHistoryPersisting {
public:
    QCoro::Task<Result<Samples, TemperatureHistoryError>> load() override
    {
        log.push_back("load");
        Samples copy = stored.history();
        co_return copy;
    }
    QCoro::Task<Result<Samples, TemperatureHistoryError>> append(TemperatureSample sample, int days, Date) override
    {
        log.push_back("append " + std::to_string(days));
        // Refuses after logging and before storing: the request shows in `log`, but the history
        // stays as it was.
        if (failAppend) {
            co_return Failure(TemperatureHistoryError::corruptFile("/tmp/temperature-history.json"));
        }
        stored.append(sample);
        Samples copy = stored.history();
        co_return copy;
    }
    QCoro::Task<Result<void, TemperatureHistoryError>> clear() override
    {
        log.push_back("clear");
        stored.clear();
        co_return Result<void, TemperatureHistoryError>{};
    }
    TemperatureHistoryBuilder stored;
    std::vector<std::string> log;
    bool failAppend = false;
};

// A history whose answers come back when the test releases them, in any order. Like the store, it
// carries the requests out in the order they are made: each answer holds every sample before it.
class GatedHistory final : public TemperatureHistoryPersisting {
public:
    QCoro::Task<Result<Samples, TemperatureHistoryError>> load() override { return answerLater(); }
    QCoro::Task<Result<Samples, TemperatureHistoryError>> append(TemperatureSample sample, int, Date) override
    {
        // This function is not a coroutine itself, so the sample is stored at the call, before any
        // waiting. That keeps the stored order equal to the order of the requests.
        stored.append(sample);
        return answerLater();
    }
    QCoro::Task<Result<void, TemperatureHistoryError>> clear() override
    {
        stored.clear();
        co_return Result<void, TemperatureHistoryError>{};
    }
    // `request` counts loads and appends together from 0, in the order they were made; a clear has
    // no gate. An unknown number throws, and each gate is finished once.
    void release(std::size_t request)
    {
        gates.at(request)->addResult(0);
        gates.at(request)->finish();
    }
    TemperatureHistoryBuilder stored;
    std::vector<std::shared_ptr<QPromise<int>>> gates;

private:
    QCoro::Task<Result<Samples, TemperatureHistoryError>> answerLater()
    {
        // Copied before the wait: an answer released late still holds what was stored when it was
        // asked for, which makes it out of date.
        Samples answer = stored.history();
        auto gate = std::make_shared<QPromise<int>>();
        gate->start();
        gates.push_back(gate);
        co_await gate->future();
        co_return answer;
    }
};

struct ThermalFixture : ModelFixture {
    // The base class's members are what `makeServices` reads, so they are set here, before a model
    // can be built. `scripted` and `history` keep the concrete types for the tests.
    ThermalFixture()
    {
        sensor = scripted;
        historyStore = history;
    }
    std::shared_ptr<ScriptedSensor> scripted = std::make_shared<ScriptedSensor>();
    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
};

// `detail` brings its own leading space, as in " at 45.0 °C", and is empty without a battery
// reading, which leaves "thermal safety." directly before the advice.
std::string thermalMessage(const std::string& detail)
{
    return "Session ended for thermal safety" + detail
        + ". Open the laptop and let it cool before starting another session.";
}

TEST(AppModelThermalSafetyTest, TheSafetyRule)
{
    struct Case {
        const char* name;
        std::optional<double> battery;
        SystemThermalState state;
        bool stopAtHighTemperature;
        bool sessionActive;
        std::optional<std::string> message; // absent: the session keeps running
        const char* locale = "C"; // the user's, which writes the temperature
    };
    // The threshold is 45.0 and belongs to the range that stops, but only with the setting on:
    // 52.0 with it off keeps running. A serious or critical state ends the session whatever the
    // setting and the battery say, so 40.26 with a serious state stops and is written as 40.3.
    // Without a session there is nothing to end and no message, even at 60.0.
    const std::vector<Case> cases = {
        {"at the threshold", 45.0, SystemThermalState::nominal, true, true, thermalMessage(" at 45.0 °C")},
        {"above, stopping off", 52.0, SystemThermalState::fair, false, true, std::nullopt},
        {"below", 44.9, SystemThermalState::fair, true, true, std::nullopt},
        {"no battery, critical", std::nullopt, SystemThermalState::critical, false, true, thermalMessage("")},
        {"no battery, fair", std::nullopt, SystemThermalState::fair, true, true, std::nullopt},
        {"below, serious", 40.26, SystemThermalState::serious, false, true, thermalMessage(" at 40.3 °C")},
        {"no session", 60.0, SystemThermalState::critical, true, false, std::nullopt},
        {"a decimal comma", 45.3, SystemThermalState::nominal, true, true, thermalMessage(" at 45,3 °C"),
            "de_DE.UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In force before the model is built and for the whole pass, because the message is
        // written with the locale's decimal sign.
        const testing::ProcessLocale locale(c.locale);
        if (!locale.available()) {
            // A missing locale fails the test instead of skipping the row unseen; the other rows
            // still run.
            ADD_FAILURE() << c.locale << " is not generated (tools/install-deps makes it)";
            continue;
        }
        ThermalFixture fixture;
        auto model = fixture.makeModel();
        model->highTemperatureThreshold.set(45.0);
        model->stopAtHighTemperature.set(c.stopAtHighTemperature);
        if (c.sessionActive) {
            model->startSession(std::nullopt);
            ASSERT_TRUE(model->isSessionActive());
        }
        // Takes the sample queued by the session's start while the sensor still reads 30 °C and
        // nominal. Left in the queue, it would meet the values set below and could end the session
        // too early.
        drainEvents();
        fixture.scripted->battery = c.battery;
        fixture.scripted->state = c.state;
        // Forgets the samples taken so far, so the count below covers this one call and what
        // follows from it.
        fixture.history->stored.clear();
        QCoro::waitFor(model->sampleTemperature());
        // The sample taken for the session's end is queued on the event loop and would be missing
        // from the history without this.
        drainEvents();
        EXPECT_EQ(model->isSessionActive(), c.sessionActive && !c.message);
        EXPECT_EQ(model->safetyMessage.peek(), c.message);
        if (c.message) {
            // The sample that ended it was taken with the session running; the end took another one.
            ASSERT_EQ(fixture.history->stored.size(), 2u);
            EXPECT_TRUE(fixture.history->stored[0].sessionActive);
            EXPECT_FALSE(fixture.history->stored[1].sessionActive);
        }
    }
}

TEST(AppModelThermalSafetyTest, ThermalStopRefusedFirstSaysSoThenGivesTheReason)
{
    const testing::ProcessLocale locale("C");
    ThermalFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    drainEvents();
    // A single refusal: the first attempt to end the session fails and the retry gets through.
    fixture.powerBackend->lidFailures = {PowerControlError::clamshellUpdateFailed(PowerStatus::error)};
    fixture.scripted->state = SystemThermalState::critical;
    fixture.scripted->battery = 47.0;
    fixture.clock->advance(60s); // the next sample of the 60 s loop
    EXPECT_TRUE(model->isSessionActive());
    EXPECT_EQ(model->safetyMessage.peek(),
        std::optional<std::string>("Zentrova could not end the session yet. Keep the laptop open while it "
                                   "retries restoring normal lid behavior."));
    // The retry is due within these two seconds, long before the next sample, so it is the retry
    // and not a new reading that ends the session.
    fixture.clock->advance(2s);
    EXPECT_FALSE(model->isSessionActive());
    // The reason is kept through the refusal: the text gives the 47.0 that caused the stop and
    // replaces the notice shown in between.
    EXPECT_EQ(model->safetyMessage.peek(), std::optional<std::string>(thermalMessage(" at 47.0 °C")));
}

TEST(AppModelThermalSafetyTest, TheLoopLoadsTheHistoryFirstThenSamplesEveryMinute)
{
    ThermalFixture fixture;
    TemperatureSample old;
    old.id = Uuid::random();
    fixture.history->stored.clear();
    // Stored before the model exists, because building it already runs the load and the first
    // sample.
    fixture.history->stored.append(old);
    auto model = fixture.makeModel();
    // No events are processed before this check. The load comes first, or the old sample would be
    // missing from the list when the new one is shown.
    EXPECT_EQ(fixture.history->log, (std::vector<std::string>{"load", "append 30"}));
    ASSERT_EQ(model->samples.peek().size(), 2u);
    EXPECT_EQ(model->samples.peek()[0], old);
    EXPECT_EQ(model->latestSample.peek(), model->samples.peek()[1]);
    fixture.clock->advance(59s);
    // One second short of the minute nothing is added; the second after it brings the third entry.
    EXPECT_EQ(fixture.history->log.size(), 2u);
    fixture.clock->advance(1s);
    EXPECT_EQ(fixture.history->log.size(), 3u);
}

TEST(AppModelThermalSafetyTest, HistoryFailuresAreShownAndClearingRestartsWithOneSample)
{
    ThermalFixture fixture;
    auto model = fixture.makeModel();
    const auto before = model->samples.peek();
    fixture.history->failAppend = true;
    fixture.scripted->battery = 33.0;
    QCoro::waitFor(model->sampleTemperature());
    ASSERT_TRUE(model->latestSample.peek().has_value());
    EXPECT_EQ(model->latestSample.peek()->batteryCelsius, std::optional<double>(33.0));
    // The failed save leaves the displayed history alone although the latest reading has moved on
    // to 33.0, so the two differ until a save succeeds.
    EXPECT_EQ(model->samples.peek(), before);
    ASSERT_TRUE(model->errorMessage.peek().has_value());
    // `rfind` with position 0 is a test for the beginning of the text; the error's own description
    // follows it and is not checked.
    EXPECT_EQ(model->errorMessage.peek()->rfind("Could not save temperature history: ", 0), 0u);

    fixture.history->failAppend = false;
    QCoro::waitFor(model->clearTemperatureHistory());
    // Clearing takes a fresh sample at once, so the list holds that one and not nothing.
    ASSERT_EQ(model->samples.peek().size(), 1u);
    EXPECT_EQ(model->samples.peek()[0], *model->latestSample.peek());
}

TEST(AppModelThermalSafetyTest, AHistoryAnswerThatComesBackAfterANewerOneIsNotShown)
{
    ModelFixture fixture;
    auto history = std::make_shared<GatedHistory>();
    fixture.historyStore = history;
    auto model = fixture.makeModel();
    // The loop waits for the load before it takes a sample, so gate 1 does not exist until this is
    // released.
    history->release(0); // the load
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return history->gates.size() == 2; // the loop's first sample waits for its answer
        },
        5s));
    // A session's start and its end sample too; their answers come back newest first.
    TaskHandle second = TaskHandle::start([&](CancellationToken) { return model->sampleTemperature(); });
    TaskHandle third = TaskHandle::start([&](CancellationToken) { return model->sampleTemperature(); });
    // Both samples have reached the history without an event being processed, so gates 2 and 3
    // belong to them in that order.
    ASSERT_EQ(history->gates.size(), 4u);
    // Gate 3 answers with three samples, then gate 1 with one and gate 2 with two. A model that
    // showed whichever answer came last would end with two samples instead of three.
    for (std::size_t request : {3u, 1u, 2u}) {
        history->release(request);
    }
    // Every answer is in: both samples' tasks ended and the loop sleeps again (beside the metrics and the
    // clock).
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // Waiting for all of this makes sure the two older answers have been handled; checked
            // sooner, the list could look right just because they had not arrived.
            return second.isFinished() && third.isFinished() && fixture.clock->sleeperCount() == 3;
        },
        5s));
    ASSERT_EQ(history->stored.history().size(), 3u);
    EXPECT_EQ(model->samples.peek(), history->stored.history());
}

TEST(AppModelThermalSafetyTest, MetricsAreRefreshedOffTheMainThread)
{
    ThermalFixture fixture;
    auto model = fixture.makeModel();
    int ownReadings = 0;
    // Declared after the counter and the model, so the connection ends before either of them does.
    const ObserverConnection observer = model->halvaneResourceUsage.observe([&] { ++ownReadings; });
    // The metrics are read on a worker in real time and announced through the event loop, so
    // advancing the manual clock could not replace this wait.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return model->systemMetrics.peek().has_value();
        },
        5s));
    EXPECT_GE(ownReadings, 1);
    const int afterFirst = ownReadings;
    // Makes the next refresh due. Its reading again comes from the worker, so the test waits for
    // the count to rise instead of checking it straight away.
    fixture.clock->advance(2s);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return ownReadings > afterFirst;
        },
        5s))
        << "the own-process reading is announced every cycle";
}

} // namespace
} // namespace quillfen
