/*
 * Plays a tone into the private server's default sink and checks what SystemAudioTap and
 * SystemAudioVisualizerService make of the monitor: band levels, recorded chunks, corking,
 * stopping and the output volume. PULSE_SERVER has to be set before the PulseAudioSystem is made,
 * and the tests with a server then wait until it has reported its monitor or volume. Levels,
 * chunks and cork states arrive asynchronously, so they are polled with a time limit and not read
 * once. The last test points at an address where no server listens.
 */
#include "VisualizerTestSupport.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "Quillfen/Visualizer/SystemAudioTap.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>

// System-audio capture through a real sound server: a private PulseAudio whose default sink is a null
// sink; what is played into it comes back through its monitor.

namespace quillfen::system_audio_sound_server_test {

using namespace std::chrono_literals;
using Kind = SystemAudioVisualizerState::Kind;

using visualizer_testing::application;

using visualizer_testing::eventually;

// The clock's only handle goes into the services, so no test can advance it: the levels and chunks
// seen here come from the real audio stream.
SystemAudioVisualizerService::Services servicesOver(std::shared_ptr<AudioSystem> audio)
{
    SystemAudioVisualizerService::Services services;
    services.audio = std::move(audio);
    services.clock = std::make_shared<ManualClock>();
    return services;
}

// A playback stream of a 1,312.5 Hz tone (the middle of band 13), silent while `playing` is clear.
struct Tone {
    // Atomic because the test changes it while the stream's callback reads it; phase needs no such
    // care, as only the callback touches it once the stream exists.
    std::atomic<bool> playing{true};
    double phase = 0;
    // Declared last so that it is destroyed first: its callback uses playing and phase through
    // `this`, which must outlive the stream. For the same reason a Tone must stay at one address.
    std::unique_ptr<AudioOutputStream> output;

    explicit Tone(AudioSystem& audio)
        : output(audio.makeOutputStream("Test tone", AudioStreamFormat{48000, 2},
            [this](float* const* channels, int channelCount, std::size_t frames) {
                for (std::size_t f = 0; f < frames; ++f) {
                    const float value = playing.load() ? static_cast<float>(0.3 * std::sin(phase)) : 0.0F;
                    // The phase carries over from one callback to the next, so block borders cause
                    // no jump that would spread energy into other bands. A step is 2π · 1312.5 /
                    // 48000, about 0.172 radians or 36.6 frames a cycle, and the wrap at 2π keeps
                    // the value small however long the tone plays.
                    phase = std::fmod(phase + 2 * std::numbers::pi * 1312.5 / 48000, 2 * std::numbers::pi);
                    for (int c = 0; c < channelCount; ++c)
                        channels[c][f] = value;
                }
            }))
    {
    }
};

// Follows the tone through both outlets of the service, the levels and the recording bridge, then
// through two kinds of quiet: analysed silence, which only has to come close to zero, and a
// stopped service, whose 28 levels are exactly zero.
TEST(SystemAudioSoundServerTest, AToneInTheSinkRaisesItsBandAndSilenceGivesTheFloor)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    application();
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ScopedEnvironment address("PULSE_SERVER", server.address());

    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->defaultOutputMonitor().empty(); }, 10s));
    EXPECT_EQ(audio->defaultOutputMonitor(), "speakers.monitor");

    Tone tone(*audio);
    ASSERT_EQ(tone.output->start(), std::nullopt);

    SystemAudioVisualizerService service(servicesOver(audio));
    std::atomic<int> chunks{0};
    // Set before the start so that the first blocks count too. Only chunks in the expected format
    // are counted, so a wrong rate or channel count fails the check below.
    service.recordingBridge.setConsumer([&](const RecorderPCMChunk& chunk) {
        if (chunk.sampleRate == 48000 && chunk.channelCount == 2)
            chunks += 1;
    });
    service.activationGate.wasUserInitiated = true;
    QCoro::waitFor(service.start());
    ASSERT_EQ(service.state.peek(), SystemAudioVisualizerState::capturing()) << service.failureMessage().value_or("");

    EXPECT_TRUE(eventually([&] { return service.levels.peek()[13] > 0.3; }));
    const auto loud = service.levels.peek();
    // Half and double the tone are 656.25 and 2,625 Hz, or bins 3.5 and 14 at 187.5 Hz a bin,
    // against bin 7 for the tone itself. A capture that merely got loud everywhere would fail
    // here.
    for (const std::size_t octaveAway : {8, 9, 17, 18}) {
        EXPECT_LT(loud[octaveAway], loud[13] * 0.5) << "band " << octaveAway;
    }
    EXPECT_GT(chunks.load(), 0);

    // The stream keeps running and plays zeros, unlike a pause, so the fall of the levels comes
    // from silent samples and not from a corked capture.
    tone.playing = false;
    EXPECT_TRUE(eventually([&] {
        const auto levels = service.levels.peek();
        return std::all_of(levels.begin(), levels.end(), [](double level) { return level < 1e-3; });
    }));
    QCoro::waitFor(service.stop());
    EXPECT_EQ(service.levels.peek(), std::vector<double>(28, 0.0));
    tone.output->pause();
}

// The capture must run while a stream plays or a recording consumer is set, and be corked
// otherwise. The steps change one of these conditions at a time and wait for the server itself to
// report the new state.
TEST(SystemAudioSoundServerTest, TheCaptureIsCorkedWhileNothingPlaysAndWhileNoRecordingTakesIt)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    application();
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ScopedEnvironment address("PULSE_SERVER", server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->defaultOutputMonitor().empty(); }, 10s));
    // Compares the whole list of streams with that name, so a missing capture or a second one
    // fails as well as a wrong cork state.
    const auto capture = [&](const char* corked) {
        return eventually([&] {
            return testing::recordingStreamsCorked(server.address(), SystemAudioTap::streamName)
                == std::vector<std::string>{corked};
        });
    };

    SystemAudioVisualizerService service(servicesOver(audio));
    QCoro::waitFor(service.start());
    ASSERT_EQ(service.state.peek(), SystemAudioVisualizerState::capturing()) << service.failureMessage().value_or("");
    EXPECT_TRUE(capture("yes")) << "nothing plays";

    // Held by pointer so that the stream can be destroyed in the middle of the test, which is a
    // different event for the server than a pause.
    auto tone = std::make_unique<Tone>(*audio);
    ASSERT_EQ(tone->output->start(), std::nullopt);
    EXPECT_TRUE(capture("no")) << "a stream plays";
    EXPECT_TRUE(eventually([&] { return service.levels.peek()[13] > 0.3; }));

    // The player pauses (its stream corks): so does the capture, and the bars fall.
    tone->output->pause();
    EXPECT_TRUE(capture("yes")) << "the only stream is paused";
    EXPECT_TRUE(eventually([&] { return service.levels.peek() == std::vector<double>(28, 0.0); }));

    // A recording of system audio gets the silence too.
    std::atomic<int> chunks{0};
    service.recordingBridge.setConsumer([&](const RecorderPCMChunk&) { chunks += 1; });
    EXPECT_TRUE(capture("no")) << "a recording takes the blocks";
    EXPECT_TRUE(eventually([&] { return chunks.load() > 3; }));
    // Besides corking the capture again, this drops the consumer's reference to `chunks`, which is
    // declared after the service and so is destroyed before it.
    service.recordingBridge.setConsumer(nullptr);
    EXPECT_TRUE(capture("yes"));

    ASSERT_EQ(tone->output->start(), std::nullopt);
    EXPECT_TRUE(capture("no")) << "the stream plays again";
    tone.reset();
    EXPECT_TRUE(capture("yes")) << "the stream is gone";
    QCoro::waitFor(service.stop());
}

// Uses the tap without the service, to time stop() alone against a server that no longer replies.
TEST(SystemAudioSoundServerTest, ATapWhoseServerStoppedAnsweringStopsWithinASecond)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        // Where the CI variable is set a missing pulseaudio is a failure, so that this test cannot
        // drop out of the run unnoticed.
        if (std::getenv("CI"))
            FAIL() << "pulseaudio is not installed: the private sound server cannot be started";
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ScopedEnvironment address("PULSE_SERVER", server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audio->defaultOutputMonitor().empty(); }, 10s));

    std::atomic<int> blocks{0};
    std::atomic<int> ends{0};
    // The levels callback may be null; only blocks and unexpected ends are of interest here.
    SystemAudioTap tap(
        audio, nullptr, [&](const RecorderPCMChunk&) { ++blocks; }, [&](std::string) { ++ends; });
    ASSERT_EQ(tap.start(), std::nullopt);
    // Blocks must be flowing before the server is suspended, otherwise stop() would be timed on a
    // capture that never got going.
    EXPECT_TRUE(eventually([&] { return blocks.load() > 0; }));

    server.suspend();
    testing::waitUntilReadingWaits([&] { return long(blocks.load()); });
    const auto before = std::chrono::steady_clock::now();
    tap.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    // Resumed before the checks and the end of the scope, so that the destructors of the tap, the
    // audio system and the server do not meet a suspended server.
    server.resume();
    EXPECT_LT(took, 1s);
    EXPECT_FALSE(tap.isRunning());
    EXPECT_EQ(ends.load(), 0) << "a stop is no failure";
}

TEST(SystemAudioSoundServerTest, TheOutputVolumeIsTheSinksVolume)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    application();
    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    // The pactl commands below inherit this variable, so they mute the private sink and not the
    // one of the user's desktop.
    testing::ScopedEnvironment address("PULSE_SERVER", server.address());

    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return audio->outputVolume().has_value(); }, 10s));
    SystemAudioVisualizerService service(servicesOver(audio));
    service.outputVolume.refresh();
    EXPECT_EQ(service.outputVolume.volume.peek(), 1.0);
    EXPECT_TRUE(service.outputVolume.canSetVolume.peek());
    service.outputVolume.setVolume(0.4);
    // PulseAudio stores volumes as integers with 65,536 for full volume, so 0.4 does not come back
    // exactly and needs a tolerance.
    EXPECT_NEAR(audio->outputVolume()->volume, 0.4, 0.001);
    // Values above 1 are clamped: 1.7 leaves the sink at 1.0, with no amplification.
    service.outputVolume.setVolume(1.7);
    EXPECT_NEAR(audio->outputVolume()->volume, 1.0, 0.001);

    // A mute made by another program shows as silence; raising the volume makes the output heard again.
    ASSERT_EQ(std::system("pactl set-sink-mute @DEFAULT_SINK@ 1"), 0);
    EXPECT_EQ(audio->outputVolume()->volume, 0.0);
    service.outputVolume.refresh();
    EXPECT_EQ(service.outputVolume.volume.peek(), 0.0);
    service.outputVolume.setVolume(0.6);
    // Read before the explicit unmute that follows: a muted sink reads 0.0, so 0.6 here shows that
    // setVolume() lifted the mute itself.
    EXPECT_NEAR(audio->outputVolume()->volume, 0.6, 0.001);
    ASSERT_EQ(std::system("pactl set-sink-mute @DEFAULT_SINK@ 0"), 0);
    EXPECT_NEAR(audio->outputVolume()->volume, 0.6, 0.001);
}

// A missing server must end in the failed state with a message, not in an endless wait. Only the
// start of the message is compared, as the rest is the sound server's own error text.
TEST(SystemAudioSoundServerTest, WithoutASoundServerTheCaptureFails)
{
    application();
    testing::TemporaryDirectory nowhere;
    testing::ScopedEnvironment address("PULSE_SERVER", "unix:" + nowhere.file("no-server"));
    SystemAudioVisualizerService service(servicesOver(std::make_shared<PulseAudioSystem>()));
    QCoro::waitFor(service.start());
    EXPECT_EQ(service.state.peek().kind, Kind::failed);
    EXPECT_TRUE(service.failureMessage().value_or("").starts_with(
        "Zentrova could not start system-audio capture (sound server error: "))
        << service.failureMessage().value_or("");
    service.outputVolume.refresh();
    // An unknown volume is nullopt, distinct from the 0.0 of a muted output.
    EXPECT_EQ(service.outputVolume.volume.peek(), std::nullopt);
}

} // namespace quillfen::system_audio_sound_server_test
