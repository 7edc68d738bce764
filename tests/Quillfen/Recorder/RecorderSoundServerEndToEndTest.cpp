#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "platform/Audio/FakeNoiseSuppression.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>

#include <qcorotask.h>

#include <algorithm>
#include <cmath>

// The recorder through a real sound server: a tone played into a private PulseAudio server's pipe
// source is recorded as Input 1 beside system audio (pushed through the bridge), and the files'
// frequencies and lengths are measured.

namespace quillfen::recorder_sound_server_test {

using namespace std::chrono_literals;

using testing::ServerAddress;
using testing::strongestFrequency;

// Channel 0 of a 16-bit WAV file as values in [-1, 1), with its rate and channel count.
struct Decoded {
    std::vector<double> samples;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
};
Decoded decode(const std::string& path)
{
    const std::string bytes = recorder_test::fileBytes(path);
    Decoded decoded;
    if (bytes.size() < 44)
        return decoded;
    decoded.rate = recorder_test::le32(bytes, 24);
    decoded.channels = recorder_test::le16(bytes, 22);
    const std::uint32_t data = recorder_test::le32(bytes, 40);
    for (std::size_t at = 44; at + 2 <= 44 + data; at += 2u * decoded.channels) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.data() + at, 2);
        decoded.samples.push_back(value / 32768.0);
    }
    return decoded;
}

// Seconds during which the signal is louder than `threshold` (in 10 ms windows).
double loudSeconds(const std::vector<double>& samples, double rate, double threshold)
{
    const std::size_t window = static_cast<std::size_t>(rate / 100);
    int loud = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double peak = 0;
        for (std::size_t i = start; i < start + window; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        loud += peak > threshold;
    }
    return loud / 100.0;
}

TEST(RecorderSoundServerEndToEndTest, RecordsAToneFromAnInputAndSystemAudio)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    recorder_test::application();
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));

    testing::TemporaryDirectory home;
    auto defaults = SettingsStore::inMemory();
    AudioRecorderService::Dependencies dependencies;
    dependencies.audio = audio;
    // Natural Voice would take the steady test tone for noise: here it passes the samples unchanged
    // (one 10 ms frame late), so that what is measured is the sound server's path.
    FakeNoiseSuppression passThrough(1.0);
    dependencies.makeInputCapture = [&] { return std::make_unique<SoundServerInputCapture>(audio, &passThrough); };
    AudioRecorderService service(home.file("Recordings"), defaults.get(), std::move(dependencies));
    ASSERT_EQ(service.availableAudioInputs.peek().size(), 1u) << "the monitor of the speakers is not an input";
    EXPECT_EQ(service.selectedAudioInputUID.peek(), "microphone");
    service.capturesSystemAudio = true;

    recorder_test::ScriptedSystemAudio systemAudio;
    QCoro::waitFor(service.start(systemAudio.view()));
    ASSERT_EQ(service.state.peek().kind, AudioRecorderState::Kind::recording) << service.state.peek().message;

    // One second of 440 Hz into the microphone, 1.5 s of 1,000 Hz stereo through the bridge.
    std::string tone;
    for (int i = 0; i < 16000; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 16000.0)));
        tone.append(reinterpret_cast<const char*>(&value), 2);
    }
    server.feed(tone);
    for (int block = 0; block < 15; ++block) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(4800 * 4);
        for (int i = 0; i < 4800; ++i) {
            const int n = block * 4800 + i;
            const auto value = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000 * n / 48000.0)));
            for (int c = 0; c < 2; ++c) {
                (*bytes)[std::size_t(i) * 4 + std::size_t(c) * 2] = static_cast<std::uint8_t>(value);
                (*bytes)[std::size_t(i) * 4 + std::size_t(c) * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
            }
        }
        systemAudio.bridge.deliver(RecorderPCMChunk{bytes, 48000, 2});
    }
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return server.played();
        },
        std::chrono::seconds(20)));
    // A little of the room's silence after the tone, with the meter having moved.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return service.elapsedSeconds.peek() > 1.6;
        },
        std::chrono::seconds(20)));
    QCoro::waitFor(service.stop());
    server.stopFeeding();

    ASSERT_EQ(service.recordings.peek().size(), 1u);
    const AudioRecordingSummary summary = service.recordings.peek()[0];
    EXPECT_EQ(summary.status, AudioRecordingStatus::complete);
    EXPECT_EQ(summary.trackCount, 2);
    const auto input = decode(summary.folderURL + "/audio-input-part-001.wav");
    EXPECT_EQ(input.rate, 48000u);
    EXPECT_EQ(input.channels, 1);
    EXPECT_NEAR(loudSeconds(input.samples, 48000, 0.1), 1.0, 0.1) << "one second of tone";
    // Half a second of the tone, from 0.1 s after it begins.
    const auto onset
        = std::find_if(input.samples.begin(), input.samples.end(), [](double x) { return std::fabs(x) > 0.1; });
    ASSERT_GE(input.samples.end() - onset, 4800 + 24000);
    const std::vector<double> loudPart(onset + 4800, onset + 4800 + 24000);
    EXPECT_NEAR(strongestFrequency(loudPart, 48000, 300, 600), 440, 1);
    EXPECT_GE(input.samples.size() / 48000.0, 1.2) << "the file runs about as long as the recording";
    EXPECT_GT(passThrough.processedFrames(), 0) << "a single input goes through noise suppression";
    EXPECT_LE(input.samples.size() / 48000.0, service.elapsedSeconds.peek() + 0.1);

    const auto system = decode(summary.folderURL + "/system-audio-part-001.wav");
    EXPECT_EQ(system.channels, 2);
    EXPECT_EQ(system.samples.size(), 72000u) << "exactly the 1.5 s pushed";
    EXPECT_NEAR(strongestFrequency(
                    std::vector<double>(system.samples.begin(), system.samples.begin() + 24000), 48000, 800, 1200),
        1000, 1);
    // The stop cancelled the elapsed-time task; let it end before the test does.
    EXPECT_TRUE(TaskHandle::drain(std::chrono::seconds(5)));
}

} // namespace quillfen::recorder_sound_server_test
