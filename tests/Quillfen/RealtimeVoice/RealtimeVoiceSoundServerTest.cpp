#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "platform/Audio/EchoCancellation.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/RealtimeVoice/SoundServerMeasures.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

// The voice audio end on a private PulseAudio server with WebRTC's echo canceller: speech spoken into
// the pipe microphone arrives as 24 kHz chunks, the microphone is handed back on stop, and played
// chunks reach the null sink, recorded from its monitor. A microphone that delivers nothing does not
// hold up stop.

namespace quillfen::voice_sound_server_test {

using namespace std::chrono_literals;
using quillfen::testing::ServerAddress;
using voice_test::activeSpan;
using voice_test::soundingSeconds;
using voice_test::sourceOutputs;
using voice_test::speakAt16kHz;
using voice_test::SpokenText;

TEST(RealtimeVoiceSoundServerTest, SpeechArrivesAs24kHzChunksAndStopReleasesTheMicrophone)
{
    const std::string pulseaudio = quillfen::testing::findProgram("pulseaudio");
    const std::string espeak = quillfen::testing::findProgram("espeak-ng");
    if (pulseaudio.empty() || espeak.empty() || quillfen::testing::findProgram("pactl").empty())
        SKIP_WITHOUT_PEER() << "pulseaudio, pactl and espeak-ng are needed for the private sound server and the speech";
    voice_test::application();
    quillfen::testing::TemporaryDirectory scratch;
    const SpokenText spoken
        = speakAt16kHz(espeak, scratch.file("speech.wav"), "Hello, this is a test of the voice microphone.");
    ASSERT_FALSE(spoken.speech.empty());
    const std::vector<double>& speech = spoken.speech;
    const double wavRate = spoken.rate;
    const std::string& fed = spoken.fed;
    const double spokenSpan = activeSpan(speech, wavRate);
    ASSERT_GT(spokenSpan, 1.0);

    quillfen::testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready());
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(
        quillfen::testing::waitUntil([&] { return !audio->defaultDevice(AudioDeviceDirection::input).empty(); }, 10s));

    std::mutex lock;
    std::vector<std::size_t> chunkSizes;
    std::string received;
    RealtimeVoiceDeviceAudioIO io(audio, EchoCancellation::system());
    auto started = io.startInput(
        [&](std::string chunk) {
            const std::lock_guard guard(lock);
            chunkSizes.push_back(chunk.size());
            received += chunk;
        },
        [](std::vector<double>) {});
    ASSERT_TRUE(started.ok()) << started.error().errorDescription();
    EXPECT_TRUE(io.isVoiceProcessingActive());
    EXPECT_EQ(sourceOutputs(server.address()), 1);
    server.feed(fed);
    ASSERT_TRUE(quillfen::testing::waitUntil([&] { return server.played(); }, 30s));
    // Half a second of the quiet room after the speech.
    const auto roomAfter = [&] {
        const std::lock_guard guard(lock);
        return received.size();
    }() + 24000;
    ASSERT_TRUE(quillfen::testing::waitUntil(
        [&] {
            const std::lock_guard guard(lock);
            return received.size() >= roomAfter;
        },
        10s));
    io.stop();
    server.stopFeeding();
    EXPECT_FALSE(io.isVoiceProcessingActive());
    EXPECT_TRUE(quillfen::testing::waitUntil([&] { return sourceOutputs(server.address()) == 0; }, 5s))
        << "the microphone is still held after stop";

    const std::lock_guard guard(lock);
    ASSERT_FALSE(chunkSizes.empty());
    for (std::size_t size : chunkSizes) {
        EXPECT_EQ(size % 2, 0U);
        // Taps of 1,600 frames at 48 kHz gathered into 10 ms frames: 720 to 960 samples.
        EXPECT_GE(size, 1440U);
        EXPECT_LE(size, 1920U);
    }
    std::vector<double> voice;
    for (std::int16_t s : voice_test::samplesOf(received))
        voice.push_back(s / 32768.0);
    // At 24 kHz the speech lasts as long as it was spoken.
    EXPECT_NEAR(activeSpan(voice, 24000), spokenSpan, 0.25);
    EXPECT_GT(*std::max_element(voice.begin(), voice.end()), 0.03);
}

TEST(RealtimeVoiceSoundServerTest, StopReturnsAndHandsTheMicrophoneBackWhileItDeliversNothing)
{
    const std::string pulseaudio = quillfen::testing::findProgram("pulseaudio");
    if (pulseaudio.empty() || quillfen::testing::findProgram("pactl").empty())
        SKIP_WITHOUT_PEER() << "pulseaudio and pactl are needed for the private sound server";
    voice_test::application();
    quillfen::testing::PrivateSoundServer server(pulseaudio, {true, false});
    ASSERT_TRUE(server.ready());
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(
        quillfen::testing::waitUntil([&] { return !audio->defaultDevice(AudioDeviceDirection::input).empty(); }, 10s));

    // Nothing is ever written into the pipe, so the capture thread waits in its read.
    std::atomic<int> chunks{0};
    RealtimeVoiceDeviceAudioIO io(audio, EchoCancellation::system());
    auto started = io.startInput([&](std::string) { ++chunks; }, [](std::vector<double>) {});
    ASSERT_TRUE(started.ok()) << started.error().errorDescription();
    EXPECT_EQ(sourceOutputs(server.address()), 1);

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        io.stop();
        stopped = true;
    });
    const bool returned = quillfen::testing::waitUntil([&] { return stopped.load(); }, 5s);
    if (!returned) // sound lets a read that still waits finish, so that the test can end
        server.feed(std::string(64000, '\0'));
    stopper.join();
    EXPECT_TRUE(returned) << "stop waited for a microphone that delivers nothing";
    EXPECT_EQ(chunks.load(), 0);
    EXPECT_FALSE(io.isVoiceProcessingActive());
    EXPECT_TRUE(quillfen::testing::waitUntil([&] { return sourceOutputs(server.address()) == 0; }, 5s))
        << "the microphone is still held after stop";
}

TEST(RealtimeVoiceSoundServerTest, PlayedChunksReachTheSpeakersInOrder)
{
    const std::string pulseaudio = quillfen::testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is needed for the private sound server";
    voice_test::application();
    quillfen::testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready());
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(
        quillfen::testing::waitUntil([&] { return !audio->defaultDevice(AudioDeviceDirection::output).empty(); }, 10s));

    // Record the speakers' monitor meanwhile.
    std::string error;
    voice_test::MonitorRecorder recorder(*audio, "speakers.monitor", error);
    ASSERT_TRUE(recorder.isRecording()) << error;

    // One second of 440 Hz, then one of 880 Hz, in 100 ms chunks.
    RealtimeVoiceDeviceAudioIO io(audio, EchoCancellation::system());
    int completions = 0;
    for (int chunk = 0; chunk < 20; ++chunk) {
        std::vector<std::int16_t> samples(2400);
        const double frequency = chunk < 10 ? 440 : 880;
        for (int i = 0; i < 2400; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                std::lround(12000 * std::sin(2 * M_PI * frequency * (chunk * 2400 + i) / 24000.0)));
        auto result = io.play(voice_test::chunkOf(samples), [&, chunk] { EXPECT_EQ(completions++, chunk); });
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();
    }
    quillfen::testing::runEventsWhile([&] { return completions < 20; });
    EXPECT_EQ(completions, 20);
    // A completion runs once its chunk has gone to the sound server, whose buffers still hold it.
    EXPECT_TRUE(quillfen::testing::waitUntil([&] { return recorder.quietAfterSound(); }, 10s))
        << "the end of the sound never reached the monitor";
    const std::vector<double> heard = recorder.stop();
    io.stopPlayer();

    // Two seconds sound: 440 Hz at the start, 880 Hz at the end. A busy machine's underruns only pause them.
    EXPECT_NEAR(soundingSeconds(heard, 48000), 2.0, 0.1);
    const auto onset = std::find_if(heard.begin(), heard.end(), [](double x) { return std::fabs(x) > 0.1; });
    const auto end = std::find_if(heard.rbegin(), heard.rend(), [](double x) { return std::fabs(x) > 0.1; }).base();
    ASSERT_GE(end - onset, 90000);
    // The tone's period, not a spectral peak over the window: a splice left by an underrun or by the
    // monitor falling behind moves the peak (441.25 Hz was seen) but hardly the median period.
    EXPECT_NEAR(voice_test::medianPeriodFrequency(std::vector<double>(onset + 4800, onset + 28800), 48000), 440, 1);
    EXPECT_NEAR(voice_test::medianPeriodFrequency(std::vector<double>(end - 28800, end - 4800), 48000), 880, 1);
}

} // namespace quillfen::voice_sound_server_test
