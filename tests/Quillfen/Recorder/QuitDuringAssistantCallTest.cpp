// The program quits while the assistant's recording of a synthesizer score is still running: the program's
// end (see the entry point: the model prepares for termination, the assistant's calls get to end, the model
// goes, the remaining tasks end) leaves no call working on a model that is gone, and a whole recording.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

TEST(QuitDuringAssistantCallTest, ARecordingOfTheSynthesizerEndsWhileTheModelIsThere)
{
    recorder_test::application();
    testing::TemporaryDirectory support;
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->inputs = {{"built-in", "Built-in Microphone", 1}};
    audio->defaultInput = "built-in";
    // The captured silence comes at the pace of real audio, as a sound server delivers it.
    audio->pacesSilentCapture = true;
    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), support.path());
    services.audioSystem = audio;
    auto model = std::make_unique<AppModel>(std::move(services));
    registerAudioRecorderAIControl(model->aiControl().registry(), *model);
    registerSynthesizerAIControl(model->aiControl().registry(), model->synthesizer(), [] { return false; });

    // A score of a minute: the quit comes long before it ends.
    AIJSONValue::Array notes;
    for (int beat = 0; beat < 120; beat += 2) {
        notes.push_back(
            AIJSONValue::object({{"beat", AIJSONValue::number(beat)}, {"duration", AIJSONValue::number(1.5)},
                {"note", AIJSONValue::string("C4")}, {"velocity", AIJSONValue::number(80)}}));
    }
    auto reply = std::make_shared<std::optional<AIAppControlRouter::Reply>>();
    AIAppControlRouter& router = model->aiControl().router();
    const AIWorkspaceToolCall call
        = controlAppCall("audioRecorder", "record_synth_sequence", {{"notes", AIJSONValue::array(notes)}});
    TaskHandle::start([reply, &router, call](CancellationToken) -> QCoro::Task<> {
        auto performing = router.performAppToolCall(call);
        reply->emplace(co_await std::move(performing));
    });
    SynthesizerService& synthesizer = model->synthesizer();
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return synthesizer.isPerformingAIScore() || reply->has_value();
        },
        10s));
    // Whatever went wrong, the program still ends below: a call left running would outlive the model.
    EXPECT_FALSE(reply->has_value()) << "the call ended before the score played: "
                                     << (reply->value() ? reply->value().value()
                                                        : errorDescription(reply->value().error()));
    EXPECT_TRUE(synthesizer.isPerformingAIScore());
    EXPECT_EQ(model->audioRecorder().state.peek().kind, AudioRecorderState::Kind::recording)
        << model->audioRecorder().state.peek().message;
    testing::runEventsFor(300ms);

    // The program's end.
    model->prepareForTermination();
    EXPECT_TRUE(model->finishAssistantCallsForTermination(3s)) << "the recording went on after the quit";
    EXPECT_TRUE(reply->has_value());
    EXPECT_FALSE(reply->has_value() && reply->value()) << "a recording cut short by the quit is not reported as done";
    model.reset();
    EXPECT_TRUE(TaskHandle::drain(5s));

    // The take is a whole recording: its manifest says so and each WAV's header counts its samples.
    int folders = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(support.path())) {
        if (entry.path().filename() != audioRecordingManifestName) {
            continue;
        }
        ++folders;
        const auto manifest = readAudioRecordingManifest(entry.path().parent_path().string());
        ASSERT_TRUE(manifest.has_value());
        EXPECT_EQ(manifest->status, AudioRecordingStatus::complete);
        ASSERT_FALSE(manifest->tracks.empty());
        for (const AudioRecordingTrack& track : manifest->tracks) {
            const std::string bytes = testing::readFile((entry.path().parent_path() / track.fileName).string());
            ASSERT_GE(bytes.size(), 44u) << track.fileName;
            EXPECT_EQ(littleEndian32(bytes, 4), bytes.size() - 8) << track.fileName;
            EXPECT_EQ(littleEndian32(bytes, 40), bytes.size() - 44) << track.fileName;
        }
    }
    EXPECT_EQ(folders, 1);
}

} // namespace
} // namespace quillfen
