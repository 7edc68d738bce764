#include "AppModelTestSupport.h"

#include "Quillfen/AppModel/AppModel.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <qcorotask.h>

// The model's recorder switch: it starts and stops the recorder with the model's system-audio
// service, keeps the recording flag and re-evaluates the system-audio capture.

namespace quillfen::appmodel_recorder_switch_test {

TEST(AppModelRecorderSwitchTest, SwitchStartsAndStopsTheRecorder)
{
    testing::ModelFixture fixture;
    testing::TemporaryDirectory support;
    AppModelServices services = fixture.makeServices();
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->inputs = {{"desk", "Desk Mic", 1}};
    audio->captureEnd = "The stream ended."; // no endless silence from the input
    services.audioSystem = audio;
    services.applicationSupportDirectory = support.path();
    auto model = std::make_unique<AppModel>(std::move(services));
    AudioRecorderService& recorder = model->audioRecorder();
    EXPECT_EQ(recorder.rootURL(), support.file("Recordings"));
    EXPECT_EQ(recorder.selectedAudioInputUID.peek(), "desk");

    QCoro::waitFor(model->setAudioRecording(true));
    EXPECT_EQ(recorder.state.peek().kind, AudioRecorderState::Kind::recording);
    EXPECT_TRUE(model->isRecordingAudio.peek());
    EXPECT_FALSE(model->needsSystemAudioCapture()) << "the recording takes no system audio";
    QCoro::waitFor(model->setAudioRecording(false));
    EXPECT_EQ(recorder.state.peek().kind, AudioRecorderState::Kind::idle);
    EXPECT_FALSE(model->isRecordingAudio.peek());
    ASSERT_EQ(recorder.recordings.peek().size(), 1u);
    EXPECT_EQ(recorder.recordings.peek()[0].status, AudioRecordingStatus::complete);

    // System audio waits for the capture service, which this build's stand-in never starts.
    recorder.capturesSystemAudio = true;
    QCoro::waitFor(model->setAudioRecording(true));
    EXPECT_EQ(recorder.state.peek(), AudioRecorderState::failed("System audio capture is unavailable."));
    EXPECT_TRUE(model->systemAudioVisualizer().activationGate.wasUserInitiated);
    EXPECT_EQ(recorder.recordings.peek().size(), 2u);
    model.reset();
}

} // namespace quillfen::appmodel_recorder_switch_test
