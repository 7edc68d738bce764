// The media editor played through a real sound server: a private PulseAudio with a null sink whose
// monitor records what the editor plays. A generated movie with a 440 Hz tone is imported into the
// application's editor, whose preview player the application wires to its sound system; two seconds of
// playback put the tone on the sink and move the playhead two seconds on.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Clock.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/RealtimeVoice/SoundServerMeasures.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSkips.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace quillfen::playback_sound_server_test {

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `condition` holds or `limit` has passed; whether it holds.
bool runEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

TEST(VideoEditorPlaybackSoundServer, PlayingTheProjectPutsItsToneOnTheSpeakersInStepWithThePlayhead)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    const std::string movie = folder.file("tone.mp4");
    const auto [made, output] = testing::run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30:duration=6 "
                                             "-f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast "
                                             "-pix_fmt yuv420p -af volume=4 -c:a aac -shortest '"
        + movie + "'");
    ASSERT_TRUE(made) << output;

    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->devices(AudioDeviceDirection::output).empty(); }, 10s));

    // The null sink renders in blocks as long as the latency its clients ask for, two seconds while
    // none asks, and a stream that joins during a block waits for its end: playback would start up to
    // two seconds late. The monitor asks for a short latency; once it hears anything (silence
    // included) the sink runs in short blocks.
    std::string error;
    voice_test::MonitorRecorder monitor(*audio, "speakers.monitor", error);
    ASSERT_TRUE(monitor.isRecording()) << error;

    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), folder.file("support"));
    services.audioSystem = audio;
    AppModel model(std::move(services));
    VideoEditorModel& editor = model.videoEditor();
    editor.importMedia({movie}, std::nullopt);
    ASSERT_TRUE(runEventsUntil(
        [&] { return editor.clips.peek().size() == 1 && editor.composition() && !editor.isRebuilding.peek(); }, 30s))
        << editor.feedback.peek().value_or("the movie was not imported");
    ASSERT_NEAR(editor.duration.peek(), 6, 0.1);

    ASSERT_TRUE(runEventsUntil([&] { return monitor.heardSamples() > 0; }, 10s)) << "the sink never ran";
    editor.setPreviewPresented(true);
    editor.play();
    ASSERT_TRUE(editor.isPlaying.peek());
    QElapsedTimer played;
    played.start();
    testing::runEventsFor(2000ms);
    editor.pause();
    const double elapsed = played.elapsed() / 1000.0;
    const double playhead = editor.currentTime.peek();
    // The playhead follows what the device has played: the two seconds less the start of the sound
    // stream (a few tenths on a busy machine), never more than the time that passed.
    EXPECT_GT(playhead, 1.2) << "after " << elapsed << " s";
    EXPECT_LE(playhead, elapsed + 0.05);
    ASSERT_TRUE(runEventsUntil([&] { return monitor.quietAfterSound(); }, 10s))
        << "the tone never reached the sink: the loudest sample was " << monitor.loudest();
    const std::vector<double> heard = monitor.stop();
    // In step: the speakers sounded for as long as the playhead moved.
    EXPECT_NEAR(voice_test::soundingSeconds(heard, voice_test::MonitorRecorder::rate), playhead, 0.3);
    EXPECT_NEAR(voice_test::medianPeriodFrequency(heard, voice_test::MonitorRecorder::rate), 440, 3);
}

} // namespace quillfen::playback_sound_server_test
