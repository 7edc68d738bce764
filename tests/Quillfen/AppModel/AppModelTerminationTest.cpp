// Quitting the application: the model stops its engines, ends the session and leaves the watchdog in
// charge only when closed-lid sleep could not be switched back on.
#include "AppModelTestSupport.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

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

// The popover's Quit prepares for termination and the quit prepares again: the open video project must
// survive both, and the editor the first run emptied is never saved over it.
TEST(AppModelTerminationTest, PreparingTwiceKeepsTheOpenVideoProject)
{
    ModelFixture fixture;
    testing::TemporaryDirectory support;
    AppModelServices services = fixture.makeServices();
    services.applicationSupportDirectory = support.path();
    auto model = std::make_unique<AppModel>(std::move(services));
    VideoEditorModel& editor = model->videoEditor();
    ASSERT_TRUE(editor.projectStore().has_value());
    editor.renameProject("Harbour at dusk");
    editor.addTrack(VideoEditorMediaKind::audio);
    const std::size_t tracks = editor.tracks.peek().size();
    ASSERT_GT(tracks, 2u);
    const std::string archive = editor.projectStore()->archivePath();

    model->prepareForTermination();
    const std::string saved = testing::readFile(archive);
    EXPECT_NE(saved.find("Harbour at dusk"), std::string::npos);
    EXPECT_NE(editor.tracks.peek().size(), tracks) << "the quit empties the editor";
    model->prepareForTermination();
    editor.saveProjects();
    fixture.clock->advance(std::chrono::seconds(5)); // a scheduled save coming due
    EXPECT_EQ(testing::readFile(archive), saved) << "nothing wrote over the saved project";
    model.reset();
    EXPECT_EQ(testing::readFile(archive), saved);

    AppModelServices again = fixture.makeServices();
    again.applicationSupportDirectory = support.path();
    AppModel reopened(std::move(again));
    EXPECT_EQ(reopened.videoEditor().projectName.peek(), "Harbour at dusk");
    EXPECT_EQ(reopened.videoEditor().tracks.peek().size(), tracks);
}

} // namespace
} // namespace quillfen
