#include "AppModelTestSupport.h"

#include "Quillfen/AppModel/AppModel.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

    // The capture service's start fails here (the fake sound system has no monitor to give).
    recorder.capturesSystemAudio = true;
    QCoro::waitFor(model->setAudioRecording(true));
    EXPECT_EQ(recorder.state.peek(), AudioRecorderState::failed("System audio capture is unavailable."));
    EXPECT_TRUE(model->systemAudioVisualizer().activationGate.wasUserInitiated);
    // The failed take is finished off the main thread and listed when its writer is done.
    QElapsedTimer waited;
    waited.start();
    while (recorder.recordings.peek().size() < 2u && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(recorder.recordings.peek().size(), 2u);
    model.reset();
}

// A system-audio capture that the sound server refuses or that fails reaches the recorder as the
// capture service's own state and message.
TEST(AppModelRecorderSwitchTest, ARefusedOrFailedSystemAudioCaptureIsTheRecordersToo)
{
    const struct {
        std::string captureFailure;
        AudioRecorderState::Kind kind;
    } cases[] = {
        {audioCaptureAccessDenied, AudioRecorderState::Kind::permissionDenied},
        {"The monitor source vanished.", AudioRecorderState::Kind::failed},
    };
    for (const auto& c : cases) {
        testing::ModelFixture fixture;
        testing::TemporaryDirectory support;
        AppModelServices services = fixture.makeServices();
        auto audio = std::make_shared<FakeAudioSystem>();
        audio->inputs = {{"desk", "Desk Mic", 1}};
        audio->captureEnd = "The stream ended.";
        audio->captureFailure = c.captureFailure;
        services.audioSystem = audio;
        services.applicationSupportDirectory = support.path();
        auto model = std::make_unique<AppModel>(std::move(services));
        AudioRecorderService& recorder = model->audioRecorder();
        recorder.capturesAudioInput = false;
        recorder.capturesSystemAudio = true;
        QCoro::waitFor(model->setAudioRecording(true));
        EXPECT_EQ(recorder.state.peek().kind, c.kind) << c.captureFailure;
        if (c.kind == AudioRecorderState::Kind::permissionDenied) {
            EXPECT_EQ(recorder.permissionNeeded.peek(), AudioRecorderPermission::systemAudio);
        } else {
            const std::optional<std::string> message = model->systemAudioVisualizer().failureMessage();
            ASSERT_TRUE(message.has_value());
            EXPECT_NE(message->find("The monitor source vanished."), std::string::npos) << *message;
            EXPECT_EQ(recorder.state.peek(), AudioRecorderState::failed(*message));
        }
        EXPECT_FALSE(model->isRecordingAudio.peek());
        model.reset();
    }
}

} // namespace quillfen::appmodel_recorder_switch_test
