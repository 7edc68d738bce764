#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "platform/Audio/FakeNoiseSuppression.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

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

// The seconds of audio a part file that is being written holds so far: its data after the header, in
// the format the header gives (0 before the file has its header).
double writtenSeconds(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : 0;
    std::string header(44, '\0');
    if (size < 44 || !file.seekg(0).read(header.data(), 44))
        return 0;
    const std::uint32_t rate = recorder_test::le32(header, 24);
    const std::uint16_t channels = recorder_test::le16(header, 22);
    if (rate == 0 || channels == 0)
        return 0;
    return double(size - 44) / (double(rate) * channels * 2);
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
    // Natural Voice would take the steady test tone for noise: here it passes the samples unchanged
    // (one 10 ms frame late), so that what is measured is the sound server's path; in the second case
    // it takes half again as long as the audio, as on a machine too busy for it to keep pace: its audio
    // comes later and later during the take, and the rest after the stop.
    FakeNoiseSuppression keepingPace(1.0);
    FakeNoiseSuppression lagging(1.0, std::chrono::milliseconds(15));
    struct Case {
        const char* name;
        FakeNoiseSuppression* suppression;
    };
    for (const Case& take : {Case{"a suppression that keeps pace", &keepingPace},
             Case{"a suppression slower than the microphone", &lagging}}) {
        SCOPED_TRACE(take.name);
        testing::PrivateSoundServer server(pulseaudio, {true, true});
        ASSERT_TRUE(server.ready()) << "the private sound server did not start";
        ServerAddress address(server.address());
        auto audio = std::make_shared<PulseAudioSystem>();
        ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));

        testing::TemporaryDirectory home;
        auto defaults = SettingsStore::inMemory();
        AudioRecorderService::Dependencies dependencies;
        dependencies.audio = audio;
        FakeNoiseSuppression& suppression = *take.suppression;
        dependencies.makeInputCapture = [&] { return std::make_unique<SoundServerInputCapture>(audio, &suppression); };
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
                const auto value
                    = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000 * n / 48000.0)));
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
        const auto onset
            = std::find_if(input.samples.begin(), input.samples.end(), [](double x) { return std::fabs(x) > 0.1; });
        ASSERT_GE(input.samples.end() - onset, 48000);
        EXPECT_LT(double(onset - input.samples.begin()) / 48000, 0.5) << "the tone begins where it was played";
        EXPECT_NEAR(loudSeconds(std::vector<double>(onset, onset + 48000), 48000, 0.1), 1.0, 0.02)
            << "no silence inside the tone";
        // Half a second of the tone, from 0.1 s after it begins.
        const std::vector<double> loudPart(onset + 4800, onset + 4800 + 24000);
        EXPECT_NEAR(strongestFrequency(loudPart, 48000, 300, 600), 440, 1);
        EXPECT_GE(input.samples.size() / 48000.0, 1.2) << "the file runs about as long as the recording";
        EXPECT_GT(suppression.processedFrames(), 0) << "a single input goes through noise suppression";
        EXPECT_NEAR(input.samples.size() / 48000.0, service.elapsedSeconds.peek(), 0.3);

        const auto system = decode(summary.folderURL + "/system-audio-part-001.wav");
        EXPECT_EQ(system.channels, 2);
        EXPECT_GE(system.samples.size(), 72000u) << "the 1.5 s pushed, then silence to the recording's end";
        EXPECT_NEAR(double(system.samples.size()), double(input.samples.size()), 0.05 * 48000)
            << "both sources cover the recording";
        EXPECT_NEAR(strongestFrequency(
                        std::vector<double>(system.samples.begin(), system.samples.begin() + 24000), 48000, 800, 1200),
            1000, 1);
        // The stop cancelled the elapsed-time task; let it end before the test does.
        EXPECT_TRUE(TaskHandle::drain(std::chrono::seconds(5)));
    }
}

// A take of the microphone and of the system audio captured from the sink's monitor while a tone
// plays into it gives two parts of the same length, and the system-audio part and the visualizer's
// levels (the card's system-audio row) hold the tone over the take.
TEST(RecorderSoundServerEndToEndTest, ATakeOfAnInputAndTheSystemAudioGivesPartsOfEqualLength)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        if (std::getenv("CI"))
            FAIL() << "pulseaudio is not installed: the private sound server cannot be started";
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    recorder_test::application();
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));
    // A tone played into the speakers while the take runs.
    double phase = 0;
    std::atomic<long> rendered{0};
    auto output = audio->makeOutputStream(
        "Test tone", AudioStreamFormat{48000, 2}, [&](float* const* channels, int channelCount, std::size_t frames) {
            for (std::size_t f = 0; f < frames; ++f) {
                const auto value = static_cast<float>(0.5 * std::sin(phase));
                phase = std::fmod(phase + 2 * M_PI * 700 / 48000, 2 * M_PI);
                for (int c = 0; c < channelCount; ++c)
                    channels[c][f] = value;
            }
            rendered += long(frames);
        });
    ASSERT_EQ(output->start(), std::nullopt);
    // The take starts once the speakers play the tone at its low latency. An idle null sink renders up
    // to two seconds at a time, and a monitor stream opened meanwhile gets nothing until its next
    // render (parec records the same gap), which no client setting shortens.
    ASSERT_TRUE(testing::waitUntil([&] { return rendered.load() > 24000; }, std::chrono::seconds(10)))
        << "the speakers do not play";

    SystemAudioVisualizerService::Services services;
    services.audio = audio;
    SystemAudioVisualizerService systemAudio(std::move(services));
    RecorderSystemAudio view;
    view.bridge = &systemAudio.recordingBridge;
    view.markUserInitiated = [&] { systemAudio.activationGate.wasUserInitiated = true; };
    view.start = [&] { return systemAudio.start(); };
    view.status = [&] {
        return systemAudio.isCapturing() ? RecorderSystemAudio::Status::capturing : RecorderSystemAudio::Status::failed;
    };
    testing::TemporaryDirectory home;
    auto defaults = SettingsStore::inMemory();
    AudioRecorderService::Dependencies dependencies;
    dependencies.audio = audio;
    FakeNoiseSuppression passThrough(1.0);
    dependencies.makeInputCapture = [&] { return std::make_unique<SoundServerInputCapture>(audio, &passThrough); };
    AudioRecorderService service(home.file("Recordings"), defaults.get(), std::move(dependencies));
    service.capturesSystemAudio = true;
    server.feed(std::string(16000 * 2, '\x10'));
    QCoro::waitFor(service.start(view));
    ASSERT_EQ(service.state.peek().kind, AudioRecorderState::Kind::recording) << service.state.peek().message;
    ASSERT_TRUE(service.activeFolderURL.peek().has_value());
    const std::string inputPart = *service.activeFolderURL.peek() + "/audio-input-part-001.wav";
    double loudestBand = 0;
    // The take begins with the first audio a source delivers, which may come a while after the start (the
    // longer the busier the machine), while the elapsed time counts from the start: the take runs until
    // its input part holds 2.5 s.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            if (service.elapsedSeconds.peek() > 1) {
                for (double band : systemAudio.levels.peek())
                    loudestBand = std::max(loudestBand, band);
            }
            return writtenSeconds(inputPart) > 2.5;
        },
        std::chrono::seconds(20)));
    QCoro::waitFor(service.stop());
    QCoro::waitFor(systemAudio.stop());
    EXPECT_GT(loudestBand, 0.1) << "the system-audio levels follow the tone";
    server.stopFeeding();
    output->pause();

    ASSERT_EQ(service.recordings.peek().size(), 1u);
    const std::string folder = service.recordings.peek()[0].folderURL;
    const auto input = decode(folder + "/audio-input-part-001.wav");
    const auto system = decode(folder + "/system-audio-part-001.wav");
    const double inputSeconds = input.samples.size() / 48000.0;
    const double systemSeconds = system.samples.size() / 48000.0;
    EXPECT_GT(inputSeconds, 2.4);
    EXPECT_NEAR(systemSeconds, inputSeconds, 0.05);
    // The tone played all through the take: the system-audio part holds it over its whole span, not a
    // fraction of it padded with silence.
    EXPECT_GT(loudSeconds(system.samples, 48000, 0.25), systemSeconds - 0.3)
        << "of " << systemSeconds << " s of system audio";
    EXPECT_NEAR(strongestFrequency(
                    std::vector<double>(system.samples.end() - 24000, system.samples.end() - 4800), 48000, 600, 800),
        700, 1);
    EXPECT_TRUE(TaskHandle::drain(std::chrono::seconds(5)));
}

// A 16-bit stereo WAV file of `seconds` of a 440 Hz tone at 48,000 Hz.
std::string toneFile(double seconds)
{
    const auto frames = static_cast<std::uint32_t>(seconds * 48000);
    const auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    std::string wav = "RIFF";
    le(wav, 36 + frames * 4, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);
    le(wav, 2, 2);
    le(wav, 48000, 4);
    le(wav, 48000 * 4, 4);
    le(wav, 4, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
        le(wav, static_cast<std::uint16_t>(value), 2);
        le(wav, static_cast<std::uint16_t>(value), 2);
    }
    return wav;
}

// A virtual microphone of the sound server (a remap of the speakers' monitor) that was playing before
// RECORD delivers nothing for up to two seconds after it is opened (an idle-latency player renders
// ahead in large blocks), then its audio as it is captured: the take has sound from its first sample.
TEST(RecorderSoundServerEndToEndTest, ATakeOfAVirtualSourceThatWasPlayingHasSoundFromItsFirstSample)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    const std::string paplay = testing::findProgram("paplay");
    if (pulseaudio.empty() || paplay.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio or paplay is not installed";
    recorder_test::application();
    testing::PrivateSoundServer server(pulseaudio, {false, true, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));
    testing::TemporaryDirectory home;
    const std::string tone = home.file("tone.wav");
    testing::writeFile(tone, toneFile(60));
    // The player's default latency: the null sink renders up to two seconds ahead.
    testing::Subprocess player({paplay, "--stream-name=Tone", tone}, {{"PULSE_SERVER", server.address()}});
    ASSERT_TRUE(testing::waitUntil(
        [&] { return testing::playbackStreamsCorked(server.address(), "Tone") == std::vector<std::string>{"no"}; },
        std::chrono::seconds(10)))
        << "the player does not play";

    auto defaults = SettingsStore::inMemory();
    AudioRecorderService::Dependencies dependencies;
    dependencies.audio = audio;
    FakeNoiseSuppression passThrough(1.0);
    dependencies.makeInputCapture = [&] { return std::make_unique<SoundServerInputCapture>(audio, &passThrough); };
    AudioRecorderService service(home.file("Recordings"), defaults.get(), std::move(dependencies));
    service.selectedAudioInputUID = std::string("virtual-microphone");
    recorder_test::ScriptedSystemAudio noSystemAudio;
    QCoro::waitFor(service.start(noSystemAudio.view()));
    ASSERT_EQ(service.state.peek().kind, AudioRecorderState::Kind::recording) << service.state.peek().message;
    ASSERT_TRUE(service.activeFolderURL.peek().has_value());
    const std::string inputPart = *service.activeFolderURL.peek() + "/audio-input-part-001.wav";
    // The source's first audio may come two seconds after the start or later on a busy machine, while
    // the elapsed time counts from the start: the take runs until its input part holds 1.5 s.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return writtenSeconds(inputPart) > 1.5;
        },
        std::chrono::seconds(30)))
        << "the input part holds " << writtenSeconds(inputPart) << " s after " << service.elapsedSeconds.peek() << " s";
    QCoro::waitFor(service.stop());
    player.kill(SIGTERM);
    player.waitForExit(std::chrono::seconds(5));

    ASSERT_EQ(service.recordings.peek().size(), 1u);
    const auto input = decode(service.recordings.peek()[0].folderURL + "/audio-input-part-001.wav");
    ASSERT_GE(input.samples.size(), 48000u);
    const auto onset
        = std::find_if(input.samples.begin(), input.samples.end(), [](double x) { return std::fabs(x) > 0.1; });
    // Natural Voice (here passing the samples on unchanged) hands on its first 10 ms frame late.
    EXPECT_LE(onset - input.samples.begin(), 480 + 48)
        << "the tone from the first sample, after the suppression's one frame, not after "
        << double(onset - input.samples.begin()) / 48000 << " s of zeros";
    EXPECT_NEAR(loudSeconds(input.samples, 48000, 0.1), input.samples.size() / 48000.0, 0.05)
        << "the tone all through the take";
    EXPECT_TRUE(TaskHandle::drain(std::chrono::seconds(5)));
}

// Speech from espeak-ng as the pipe source's 16,000 Hz mono samples, its peak at `peakDBFS`: the
// phrase spoken until it lasts `seconds`.
std::string spokenMicrophoneAudio(double peakDBFS, double seconds)
{
    testing::TemporaryDirectory folder;
    const std::string wav = folder.file("speech.wav");
    const int status = std::system(("espeak-ng -w '" + wav
        + "' 'The quick brown fox jumps over the lazy dog while the band plays on, one two three four five.'")
                                       .c_str());
    const std::string bytes = recorder_test::fileBytes(wav);
    const std::size_t data = bytes.find("data");
    if (status != 0 || data == std::string::npos || bytes.size() < 44)
        return {};
    const double rate = recorder_test::le32(bytes, 24);
    std::vector<double> speech;
    for (std::size_t at = data + 8; at + 2 <= bytes.size(); at += 2) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.data() + at, 2);
        speech.push_back(value / 32768.0);
    }
    double peak = 0;
    for (double x : speech)
        peak = std::max(peak, std::fabs(x));
    if (speech.empty() || peak <= 0)
        return {};
    const double gain = std::pow(10.0, peakDBFS / 20) / peak;
    std::string out;
    const auto frames = static_cast<std::size_t>(seconds * 16000);
    for (std::size_t i = 0; i < frames; ++i) {
        // Linear resampling to 16,000 Hz, the phrase repeated.
        const double position = std::fmod(double(i) * rate / 16000.0, double(speech.size() - 1));
        const auto k = static_cast<std::size_t>(position);
        const double x = speech[k] + (position - double(k)) * (speech[k + 1] - speech[k]);
        const auto value = static_cast<std::int16_t>(std::lround(std::clamp(x * gain, -1.0, 1.0) * 32767));
        out.append(reinterpret_cast<const char*>(&value), 2);
    }
    return out;
}

// Noise suppression that keeps the samples as they are but takes half again as long as the audio it is
// given: the machine is too busy for it to keep pace with the device.
class LaggingSuppression final : public NoiseSuppression {
public:
    Result<std::unique_ptr<NoiseSuppressor>, std::string> create(int sampleRate, int channels) override
    {
        class Lagging final : public NoiseSuppressor {
        public:
            Lagging(int rate, int channels)
                : m_rate(rate)
                , m_channels(channels)
            {
            }
            int sampleRate() const override { return m_rate; }
            int channels() const override { return m_channels; }
            void processFrame(std::int16_t*) override { std::this_thread::sleep_for(15ms); }

        private:
            int m_rate;
            int m_channels;
        };
        return std::unique_ptr<NoiseSuppressor>(std::make_unique<Lagging>(sampleRate, channels));
    }
};

// Threads that keep every core busy (at the lowest priority) while they live.
class BusyMachine {
public:
    BusyMachine()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            m_threads.emplace_back([this] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
                volatile double x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 0.5;
            });
        }
    }
    ~BusyMachine()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The five-second level test on the sound server's input, with the recorder's own noise suppression:
// speech peaking at -5 dBFS is judged as the meter shows it, silence is no clear signal. On a machine
// too busy for the suppression to keep pace with the microphone, the speech heard in the five seconds
// is still judged, not taken for "not enough audio".
TEST(RecorderSoundServerEndToEndTest, TheLevelTestJudgesPlayedSpeechAndSilence)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    const std::string espeak = testing::findProgram("espeak-ng");
    if (pulseaudio.empty() || espeak.empty()) {
        if (std::getenv("CI"))
            FAIL() << "pulseaudio or espeak-ng is not installed";
        GTEST_SKIP() << "pulseaudio or espeak-ng is not installed";
    }
    recorder_test::application();
    struct Case {
        const char* name;
        std::string audio;
        std::vector<std::string> expected; // one of these
        bool busyMachine = false;
    };
    const std::vector<Case> cases{
        // Noise suppression may take the peak a little below -6 dBFS.
        {"speech at -5 dBFS", spokenMicrophoneAudio(-5, 8),
            {"Levels are high — lower input gain a little.", "Levels look good — comfortable headroom."}},
        {"silence", std::string(8 * 16000 * 2, '\0'), {"No clear signal — check the mic and try again."}},
        {"speech at -5 dBFS on a busy machine", spokenMicrophoneAudio(-5, 16),
            {"Levels are high — lower input gain a little.", "Levels look good — comfortable headroom."}, true},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.audio.empty()) << c.name << ": espeak-ng gave no speech";
        testing::PrivateSoundServer server(pulseaudio, {true, false});
        ASSERT_TRUE(server.ready()) << "the private sound server did not start";
        ServerAddress address(server.address());
        auto audio = std::make_shared<PulseAudioSystem>();
        ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));
        testing::TemporaryDirectory home;
        auto defaults = SettingsStore::inMemory();
        AudioRecorderService::Dependencies dependencies;
        dependencies.audio = audio;
        LaggingSuppression lagging;
        std::optional<BusyMachine> busy;
        if (c.busyMachine) {
            dependencies.makeInputCapture
                = [audio, &lagging] { return std::make_unique<SoundServerInputCapture>(audio, &lagging); };
            busy.emplace();
        }
        AudioRecorderService service(home.file("Recordings"), defaults.get(), std::move(dependencies));
        ASSERT_TRUE(service.selectedSecondAudioInputUID.peek().empty()) << "one input: Natural Voice is on";
        server.feed(c.audio);
        QCoro::waitFor(service.startLevelTest());
        ASSERT_TRUE(service.isTestingLevels.peek()) << c.name << ": " << service.levelTestMessage.peek().value_or("");
        double loudestMeter = -60;
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                loudestMeter = std::max(loudestMeter, service.audioInputPeakDB.peek());
                return !service.isTestingLevels.peek();
            },
            std::chrono::seconds(30)));
        server.stopFeeding();
        busy.reset();
        const std::string message = service.levelTestMessage.peek().value_or("");
        EXPECT_TRUE(std::find(c.expected.begin(), c.expected.end(), message) != c.expected.end())
            << c.name << ": " << message << " (the meter reached " << loudestMeter << " dBFS, "
            << service.levelTest().sample.duration << " s of audio measured)";
        EXPECT_EQ(service.levelTestSecondsRemaining.peek(), 0) << c.name;
        EXPECT_TRUE(service.recordings.peek().empty()) << c.name << ": a test records nothing";
    }
}

// The level test as the user runs it: "Test levels" pressed on the recorder's card of an application
// model whose sound system is the private server. After the five seconds of the countdown the card
// shows the verdict on what the meter showed: played speech is judged, silence has no clear signal.
TEST(RecorderSoundServerEndToEndTest, TheCardsLevelTestJudgesPlayedSpeechAndSilence)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    const std::string espeak = testing::findProgram("espeak-ng");
    if (pulseaudio.empty() || espeak.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio or espeak-ng is not installed";
    recorder_test::application();
    struct Case {
        const char* name;
        std::string audio;
        std::vector<QString> expected; // one of these
    };
    const std::vector<Case> cases{
        {"speech at -5 dBFS", spokenMicrophoneAudio(-5, 9),
            {QStringLiteral("Levels are high — lower input gain a little."),
                QStringLiteral("Levels look good — comfortable headroom.")}},
        {"silence", std::string(9 * 16000 * 2, '\0'),
            {QStringLiteral("No clear signal — check the mic and try again.")}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.audio.empty()) << c.name << ": espeak-ng gave no speech";
        testing::PrivateSoundServer server(pulseaudio, {true, true});
        ASSERT_TRUE(server.ready()) << "the private sound server did not start";
        ServerAddress address(server.address());
        testing::TemporaryDirectory support;
        AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), support.path());
        services.audioSystem = std::make_shared<PulseAudioSystem>();
        auto model = std::make_unique<AppModel>(std::move(services));
        AudioRecorderService& recorder = model->audioRecorder();
        {
            DesktopAudioRecorderModule card(*model, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
            card.resize(330, 420);
            card.show();
            ASSERT_TRUE(testing::waitUntil(
                [&] {
                    QCoreApplication::processEvents();
                    recorder.refreshAudioInputs();
                    return !recorder.selectedAudioInputUID.peek().empty();
                },
                std::chrono::seconds(10)))
                << c.name << ": the card lists no microphone";
            testing::runEventsWhile(
                [&] { return !card.findChild<QPushButton*>(QStringLiteral("recorderTestLevels")); });
            auto* button = card.findChild<QPushButton*>(QStringLiteral("recorderTestLevels"));
            ASSERT_TRUE(button && button->isEnabled()) << c.name;
            server.feed(c.audio);
            const auto pressed = std::chrono::steady_clock::now();
            button->click();
            double loudestMeter = -60;
            bool counted = false;
            ASSERT_TRUE(testing::waitUntil(
                [&] {
                    QCoreApplication::processEvents();
                    loudestMeter = std::max(loudestMeter, recorder.audioInputPeakDB.peek());
                    const auto* countdown = card.findChild<QLabel*>(QStringLiteral("recorderLevelCountdown"));
                    counted = counted || (countdown && countdown->isVisibleTo(&card));
                    return recorder.levelTestMessage.peek().has_value() && !recorder.isTestingLevels.peek();
                },
                std::chrono::seconds(20)))
                << c.name << ": the test did not end";
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
            server.stopFeeding();
            EXPECT_TRUE(counted) << c.name << ": the card showed no countdown";
            EXPECT_GE(took, 4.9) << c.name << ": the test ran its five seconds";
            EXPECT_GE(recorder.levelTest().sample.duration, 4.5) << c.name << ": the meter's audio was measured";
            testing::runEventsWhile([&] {
                const auto* line = card.findChild<QLabel*>(QStringLiteral("recorderLevelMessage"));
                return !line || line->text().toStdString() != recorder.levelTestMessage.peek().value_or("");
            });
            const auto* line = card.findChild<QLabel*>(QStringLiteral("recorderLevelMessage"));
            ASSERT_TRUE(line);
            EXPECT_TRUE(std::find(c.expected.begin(), c.expected.end(), line->text()) != c.expected.end())
                << c.name << ": the card says " << line->text().toStdString() << " (the meter reached " << loudestMeter
                << " dBFS, " << recorder.levelTest().sample.duration << " s of audio measured)";
        }
        model.reset();
        EXPECT_TRUE(TaskHandle::drain(std::chrono::seconds(5)));
    }
}

TEST(RecorderSoundServerEndToEndTest, AnInputWhoseServerStoppedAnsweringStopsWithinASecond)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        if (std::getenv("CI"))
            FAIL() << "pulseaudio is not installed: the private sound server cannot be started";
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    testing::PrivateSoundServer server(pulseaudio, {true, false});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, std::chrono::seconds(10)));
    FakeNoiseSuppression passThrough(1.0);
    SoundServerInputCapture capture(audio, &passThrough);
    std::atomic<int> levels{0};
    ASSERT_TRUE(capture.start(
        audioInputDevices(*audio).front(), true, [&](const RecorderLevelSample&) { ++levels; }, nullptr));
    server.feed(std::string(3200, '\0'));
    EXPECT_TRUE(testing::waitUntil([&] { return levels.load() > 0; }, std::chrono::seconds(10)));

    server.suspend();
    testing::waitUntilReadingWaits([&] { return long(levels.load()); });
    const auto before = std::chrono::steady_clock::now();
    capture.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    server.resume();
    EXPECT_LT(took, std::chrono::seconds(1));
    const int after = levels.load();
    server.stopFeeding();
    EXPECT_EQ(levels.load(), after) << "no level after the stop";
}

} // namespace quillfen::recorder_sound_server_test
