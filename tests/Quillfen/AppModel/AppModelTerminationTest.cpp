// Quitting the application: the model stops its engines, ends the session and leaves the watchdog in
// charge only when closed-lid sleep could not be switched back on.
#include "AppModelTestSupport.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

using testing::lidRefusedError;

TEST(AppModelTerminationTest, QuitWithoutASessionTouchesNothing)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->safetyMessage.set(std::string("Earlier end"));
    model->xAIRealtimeVoice().fail("Voice test failure");
    fixture.powerBackend->calls.clear();
    model->prepareForTermination();
    EXPECT_TRUE(fixture.powerBackend->calls.empty());
    EXPECT_EQ(fixture.launcher->launchCount(), 0);
    EXPECT_EQ(model->safetyMessage.peek(), std::optional<std::string>("Earlier end"));
    EXPECT_EQ(model->xAIRealtimeVoice().phase.peek(), XAIRealtimeVoiceModel::Phase::idle) << "the voice stops";
    EXPECT_FALSE(model->synthesizer().isActive());
}

TEST(AppModelTerminationTest, QuitDuringAClosedLidSessionGivesEverythingBackOnce)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    ASSERT_EQ(fixture.launcher->runningCount(), 1);

    model->prepareForTermination();
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_EQ(fixture.launcher->runningCount(), 0);

    const auto calls = fixture.powerBackend->calls;
    model->prepareForTermination();
    EXPECT_EQ(fixture.powerBackend->calls, calls) << "a second run finds nothing to do";
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_EQ(fixture.launcher->launchCount(), 1);
}

TEST(AppModelTerminationTest, ARefusedRestoreLeavesTheWatchdogRunning)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    fixture.powerBackend->lidFailures = {lidRefusedError(), lidRefusedError()};

    model->prepareForTermination();
    EXPECT_TRUE(model->isSessionActive()) << "the end waits for the lid";
    EXPECT_TRUE(model->powerRestorationIsPending());
    EXPECT_TRUE(model->powerRestorationTask().isValid());
    EXPECT_EQ(fixture.launcher->runningCount(), 1);

    // Destruction tries once more; refused again, the watchdog outlives the model.
    model.reset();
    EXPECT_EQ(fixture.launcher->runningCount(), 1);
    EXPECT_TRUE(fixture.powerBackend->lidSleepDisabled);
    fixture.clock->advance(1s);
    EXPECT_EQ(fixture.clock->sleeperCount(), 0) << "every loop ended with the model";
}

TEST(AppModelTerminationTest, DestructionRestoresTheLidAndStopsTheWatchdog)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    model.reset();
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_EQ(fixture.launcher->runningCount(), 0);
}

TEST(AppModelTerminationTest, QuitStopsARunningDocumentOperation)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    bool finished = false;
    model->documents().perform("Refreshing local records",
        [&fixture, &finished](CancellationToken token) -> QCoro::Task<DocumentsModel::OperationResult> {
            finished = co_await fixture.clock->sleep(1h, token);
            co_return DocumentsModel::OperationResult();
        });
    ASSERT_TRUE(model->documents().isBusy.peek());
    model->prepareForTermination();
    fixture.clock->advance(0s);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(model->documents().isBusy.peek());
}

} // namespace
} // namespace quillfen
