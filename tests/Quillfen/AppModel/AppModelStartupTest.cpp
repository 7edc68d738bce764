#include "AppModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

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
    fixture.powerBackend->lidFailures = {failure, failure};
    auto model = fixture.makeModel();

    EXPECT_TRUE(model->powerRestorationIsPending());
    EXPECT_EQ(model->errorMessage.peek(), failure.errorDescription());
    EXPECT_EQ(model->powerRestorationErrorMessage(), failure.errorDescription());
    ASSERT_EQ(fixture.launcher->launchCount(), 1) << "the watchdog runs while the restoration is pending";
    EXPECT_EQ(fixture.launcher->executable(1), "/nonexistent/quillfen-watchdog");
    EXPECT_EQ(fixture.launcher->arguments(1), std::vector<std::string>{std::to_string(::getpid())});
    EXPECT_EQ(fixture.usage->events.size(), 1u) << "the error line counts as an application error";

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

    fixture.clock->advance(10s);
    EXPECT_EQ(fixture.powerBackend->calls.size(), 3u) << "no retry after success";
}

TEST(AppModelStartupTest, PeriodicTasksRunAndEndWithTheModel)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    EXPECT_TRUE(model->clockTask().isValid());
    EXPECT_TRUE(model->systemMetricsTask().isValid());
    EXPECT_TRUE(model->temperatureTask().isValid());
    // The metrics loop sleeps once its first reading, taken on another thread, is back.
    const auto allSleeping = [&] {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return fixture.clock->sleeperCount() == 3;
            },
            5s);
    };
    EXPECT_TRUE(allSleeping());
    fixture.clock->advance(120s);
    EXPECT_FALSE(model->clockTask().isFinished());
    EXPECT_TRUE(allSleeping());
    const TaskHandle clockTask = model->clockTask();
    model.reset();
    fixture.clock->advance(1s);
    EXPECT_TRUE(clockTask.isFinished());
    EXPECT_EQ(fixture.clock->sleeperCount(), 0);
}

TEST(AppModelStartupTest, LaunchAtLoginStatus)
{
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
    ASSERT_TRUE(model->xAIRealtimeVoice().activityDidChange);
    ASSERT_TRUE(model->systemAudioVisualizer().nowPlaying.availabilityDidChange);
    ASSERT_TRUE(model->audioRecorder().stateDidChange);
    model->xAIRealtimeVoice().activityDidChange(); // before the shell connects: nothing to call
    testing::HandlerLog log;
    log.install(*model);
    model->xAIRealtimeVoice().activityDidChange();
    model->systemAudioVisualizer().nowPlaying.availabilityDidChange();
    model->audioRecorder().stateDidChange();
    EXPECT_EQ(log.configuration, 3);
    QCoreApplication::processEvents(); // the capture updates run and find nothing to capture
    EXPECT_FALSE(model->needsSystemAudioCapture());
    model->showsAudioVisualizerModule = true;
    EXPECT_TRUE(model->needsSystemAudioCapture());
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quillfen
