#include "AppModelTestSupport.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "platform/ResourceUsage/ResourceUsageReading.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

// The model sends "lid enabled" once while it is built, without knowing of any earlier session. As
// that succeeds, nothing is left pending and no watchdog is launched.
TEST(AppModelStartupTest, ClosedLidSleepIsRestoredAtLaunch)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    EXPECT_EQ(fixture.powerBackend->calls, std::vector<std::string>{"lid enabled"});
    EXPECT_FALSE(model->powerRestorationIsPending());
    EXPECT_FALSE(model->errorMessage.peek());
    EXPECT_EQ(fixture.launcher->launchCount(), 0);
}

TEST(AppModelStartupTest, AFailedRestorationIsRetriedEveryTwoSecondsUntilItSucceeds)
{
    ModelFixture fixture;
    const PowerControlError failure = PowerControlError::clamshellUpdateFailed(PowerStatus::notPrivileged);
    // Two failures are queued: the attempt during construction takes the first and the retry at 2
    // s the second. The retry at 4 s, the third call, is thus the first to succeed.
    fixture.powerBackend->lidFailures = {failure, failure};
    auto model = fixture.makeModel();

    EXPECT_TRUE(model->powerRestorationIsPending());
    EXPECT_EQ(model->errorMessage.peek(), failure.errorDescription());
    EXPECT_EQ(model->powerRestorationErrorMessage(), failure.errorDescription());
    ASSERT_EQ(fixture.launcher->launchCount(), 1) << "the watchdog runs while the restoration is pending";
    EXPECT_EQ(fixture.launcher->executable(1), "/nonexistent/quillfen-watchdog");
    // The watchdog's sole argument is the id of the process that launched it, here the test
    // program.
    EXPECT_EQ(fixture.launcher->arguments(1), std::vector<std::string>{std::to_string(::getpid())});
    EXPECT_EQ(fixture.usage->events.size(), 1u) << "the error line counts as an application error";

    // Stopping 1 ms short and then adding it pins the delay to exactly 2 s: still one call at 1999
    // ms, two at 2000 ms.
    fixture.clock->advance(1999ms);
    EXPECT_EQ(fixture.powerBackend->calls.size(), 1u);
    fixture.clock->advance(1ms);
    EXPECT_EQ(fixture.powerBackend->calls.size(), 2u) << "first retry after 2 s";
    EXPECT_TRUE(model->powerRestorationIsPending()) << "the retry failed";
    EXPECT_EQ(model->errorMessage.peek(), failure.errorDescription());

    fixture.clock->advance(2s);
    EXPECT_EQ(fixture.powerBackend->calls.size(), 3u);
    EXPECT_FALSE(model->powerRestorationIsPending());
    EXPECT_FALSE(model->errorMessage.peek());
    EXPECT_FALSE(model->hasCrashWatchdog());
    EXPECT_EQ(fixture.launcher->runningCount(), 0) << "without a session the watchdog is terminated";

    // Five retry periods pass, so a retry loop left running would show up as further calls.
    fixture.clock->advance(10s);
    EXPECT_EQ(fixture.powerBackend->calls.size(), 3u) << "no retry after success";
}

// Waits until `count` loops sleep on the manual clock (the metrics loop sleeps once its reading,
// taken on another thread, is back).
bool sleepersSettleAt(ModelFixture& fixture, int count)
{
    // The count must match exactly, so a loop too many fails as well as one too few. Events are
    // processed inside the condition because a reading's result reaches the metrics loop through
    // the event loop. The 5 s are real time; the manual clock stands still meanwhile.
    return testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return fixture.clock->sleeperCount() == count;
        },
        5s);
}

TEST(AppModelStartupTest, PeriodicTasksRunAndEndWithTheModel)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->startSession(std::nullopt);
    EXPECT_TRUE(model->clockTask().isValid());
    EXPECT_TRUE(model->systemMetricsTask().isValid());
    EXPECT_TRUE(model->temperatureTask().isValid());
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    fixture.clock->advance(120s);
    EXPECT_FALSE(model->clockTask().isFinished());
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    // The handles are copied because the model's accessors are gone after reset, while a copy can
    // still tell whether its task finished.
    const TaskHandle clockTask = model->clockTask();
    const TaskHandle metricsTask = model->systemMetricsTask();
    model.reset();
    fixture.clock->advance(1s);
    EXPECT_TRUE(clockTask.isFinished());
    EXPECT_TRUE(metricsTask.isFinished());
    EXPECT_EQ(fixture.clock->sleeperCount(), 0);
}

// A reader of the program's own use that notes which parts it was asked for.
class AskedPartsReader final : public ResourceUsageReading {
public:
    HalvaneResourceUsage sample(bool cpu, bool memory, bool storage, std::stop_token) override
    {
        // One entry is noted per call, true if at least one part was asked for. A call with three
        // false flags still leaves an entry, which lets the test tell "read without own use" from
        // "not called".
        std::lock_guard guard(m_lock);
        m_asked.push_back(cpu || memory || storage);
        return {cpu ? std::optional(0.01) : std::nullopt, std::nullopt, std::nullopt};
    }

    std::vector<bool> asked()
    {
        std::lock_guard guard(m_lock);
        return m_asked;
    }

private:
    std::mutex m_lock;
    std::vector<bool> m_asked;
};

TEST(AppModelStartupTest, TheClockTicksWhileTheScreensShowItOrASessionRunsAndTheMetricsForTheModelsLife)
{
    ModelFixture fixture;
    auto ownUse = std::make_shared<AskedPartsReader>();
    fixture.resourceUsageReader = ownUse;
    auto model = fixture.makeModel();
    // The reader returns 0.01 only when asked for the CPU, so the check at the end depends on this
    // flag.
    model->showsHalvaneCPU = true;
    ASSERT_TRUE(model->showsDesktopTemperaturePanel.peek());
    ASSERT_TRUE(model->showsSystemMetricsModule.peek());
    // The clocks on the desktop move on without a session (with each whole minute, for a digital clock).
    EXPECT_TRUE(model->clockTask().isValid());
    EXPECT_TRUE(sleepersSettleAt(fixture, 3)) << "clock, metrics and temperature";
    Date before = model->now.peek();
    fixture.clock->advance(60s);
    EXPECT_EQ(model->now.peek(), before + 60.0);

    // Dark screens stop the clock, not the metrics; lit again, `now` is the current time at once.
    model->screensAreDark.set(true);
    EXPECT_TRUE(sleepersSettleAt(fixture, 2)) << "metrics and temperature";
    before = model->now.peek();
    fixture.clock->advance(30s);
    EXPECT_EQ(model->now.peek(), before);
    model->screensAreDark.set(false);
    // No time passes and no events are processed in between: setting the property itself brings
    // `now` up to date.
    EXPECT_EQ(model->now.peek(), before + 30.0);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));

    // A timed session needs the clock with dark screens too: it ends on time.
    model->screensAreDark.set(true);
    EXPECT_TRUE(sleepersSettleAt(fixture, 2));
    model->startSession(1);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    const Date started = model->now.peek();
    // The session of 1 minute ends after 1 s + 59 s. Stopping after the first second shows that
    // the clock ticks by the second during a session, not just by the minute.
    fixture.clock->advance(1s);
    EXPECT_EQ(model->now.peek(), started + 1.0);
    fixture.clock->advance(59s);
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_TRUE(sleepersSettleAt(fixture, 2));
    const TaskHandle endedClock = model->clockTask();
    EXPECT_TRUE(endedClock.isFinished());
    model->screensAreDark.set(false);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));

    // With the metrics card hidden (or the whole dashboard) the system's load is still read, for the
    // assistant, but not the program's own use, which only the card shows; showing the card again
    // brings a reading with it at once.
    model->systemMetrics.set(std::nullopt);
    model->showsSystemMetricsModule.set(false);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3)) << "the metrics go on";
    const std::size_t hiddenFrom = ownUse->asked().size();
    fixture.clock->advance(10s);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    EXPECT_TRUE(model->systemMetrics.peek().has_value()) << "the system's load was not read";
    auto asked = ownUse->asked();
    // Without a new entry the loop below would check nothing and pass.
    ASSERT_GT(asked.size(), hiddenFrom);
    for (std::size_t i = hiddenFrom; i < asked.size(); ++i) {
        EXPECT_FALSE(asked[i]) << "the program's own use was read with its card hidden (reading " << i << ")";
    }
    // The card is switched on while the whole dashboard is hidden, so it stays out of sight until
    // the panel returns. The manual clock is not advanced from here on, so the new reading comes
    // from showing the panel and not from the periodic loop.
    model->showsDesktopTemperaturePanel.set(false);
    model->showsSystemMetricsModule.set(true);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    const std::size_t shownFrom = ownUse->asked().size();
    model->showsDesktopTemperaturePanel.set(true);
    EXPECT_TRUE(sleepersSettleAt(fixture, 3));
    asked = ownUse->asked();
    ASSERT_GT(asked.size(), shownFrom) << "no reading as the card shows";
    EXPECT_TRUE(asked.back()) << "the card's reading left out the program's own use";
    EXPECT_EQ(model->halvaneResourceUsage.peek().cpu, std::optional(0.01));
}

// A CPU source that notes the threads it is read on (kernel thread ids, which are not reused soon).
class ThreadNotingCpuSource final : public CpuTicksSource {
public:
    std::optional<CpuLoadTicks> cpuLoadTicks() override
    {
        std::lock_guard guard(m_lock);
        // A set keeps one entry per thread id, so its size is the number of different threads
        // used.
        m_threads.insert(::gettid());
        ++m_reads;
        return std::nullopt;
    }

    int reads()
    {
        std::lock_guard guard(m_lock);
        return m_reads;
    }

    std::set<pid_t> threads()
    {
        std::lock_guard guard(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::set<pid_t> m_threads;
    int m_reads = 0;
};

TEST(AppModelStartupTest, EveryMetricsReadingIsTakenOnOneLongLivedThread)
{
    ModelFixture fixture;
    auto cpu = std::make_shared<ThreadNotingCpuSource>();
    fixture.systemMetricsReader = std::make_shared<SystemMetricsReader>(SystemMetricsSources{cpu, {}, {}, {}});
    auto model = fixture.makeModel();
    // The first reading needs no advance; the others follow at 2, 4 and 6 s. Both conditions
    // matter: the read is counted before the metrics loop sleeps again, and advancing in that gap
    // would not wake it for the next reading.
    for (int reading = 1; reading <= 4; ++reading) {
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return cpu->reads() == reading && fixture.clock->sleeperCount() == 3;
            },
            5s));
        fixture.clock->advance(2s);
    }
    const std::set<pid_t> threads = cpu->threads();
    ASSERT_EQ(threads.size(), 1u);
    // The shared thread must not be the test's own, which also runs the event loop.
    EXPECT_NE(*threads.begin(), ::gettid());
}

TEST(AppModelStartupTest, LaunchAtLoginStatus)
{
    // A login item still waiting for approval counts as not enabled. The status is set before the
    // model is built, so the value checked is the one found at start-up.
    for (const auto& [status, enabled] : {std::pair{LoginItemStatus::enabled, true},
             std::pair{LoginItemStatus::notRegistered, false}, std::pair{LoginItemStatus::requiresApproval, false}}) {
        ModelFixture fixture;
        fixture.loginItems->currentStatus = status;
        auto model = fixture.makeModel();
        EXPECT_EQ(model->isLaunchAtLoginEnabled.peek(), enabled);
    }
}

TEST(AppModelStartupTest, CallbacksOnTheFeatureModelsRefreshTheLayoutOnceConnected)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    // These are assertions because the handlers are called below, and an empty one must stop the
    // test first.
    ASSERT_TRUE(model->xAIRealtimeVoice().activityDidChange);
    ASSERT_TRUE(model->systemAudioVisualizer().nowPlaying.availabilityDidChange);
    ASSERT_TRUE(model->audioRecorder().stateDidChange);
    model->xAIRealtimeVoice().activityDidChange(); // before the shell connects: nothing to call
    testing::HandlerLog log;
    log.install(*model);
    model->xAIRealtimeVoice().activityDidChange();
    model->systemAudioVisualizer().nowPlaying.availabilityDidChange();
    model->audioRecorder().stateDidChange();
    // One refresh for each of the three calls after install; the earlier call is neither counted
    // nor made up for later.
    EXPECT_EQ(log.configuration, 3);
    QCoreApplication::processEvents(); // the capture updates run and find nothing to capture
    EXPECT_FALSE(model->needsSystemAudioCapture());
    model->showsAudioVisualizerModule = true;
    EXPECT_TRUE(model->needsSystemAudioCapture());
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quillfen
