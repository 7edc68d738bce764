/*
 * Exercises the audio self-test at three depths: over a paced fake sound system, over a private
 * PulseAudio server, and as the whole program on a virtual display. HALVANE_AUDIO_SELF_TEST_TARGET
 * selects which sources are recorded, and each run leaves a JSON result that the tests read back.
 * In the fake runs, capture threads deliver samples in real time while a manual clock decides when
 * the measuring period ends. The order therefore matters: set the target, start the run, let the
 * captures deliver, then advance the clock.
 */
#include "ProgramTestSupport.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "Quillfen/Shell/HalvaneAudioSelfTest.h"
#include "ShellTestSupport.h"
#include "platform/Audio/EchoCancellation.h"
#include "platform/Audio/FakeEchoCancellation.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace quillfen {
namespace audioselftesttest {

using namespace std::chrono_literals;

// Parsing with exceptions off turns bad JSON into a discarded value instead of a throw. A file
// that cannot be opened reads as no text and ends the same way, so a caller can check is_object().
nlohmann::json readResult(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// Runs the test to its end on a local event loop.
QCoro::Task<int> finished(QCoro::Task<> run)
{
    // The task was taken by value, so it lives in this coroutine's frame until it ends. The
    // returned 0 only gives the waiter a value and says nothing of the verdict.
    co_await std::move(run);
    co_return 0;
}

// Sets HALVANE_AUDIO_SELF_TEST_TARGET (or removes it) for the life of the object.
class Target {
public:
    // The variable belongs to the whole process, so the object is created before the run that
    // should see it. A null value means the variable is absent, not empty.
    explicit Target(const char* value)
    {
        if (value) {
            ::setenv("HALVANE_AUDIO_SELF_TEST_TARGET", value, 1);
        } else {
            ::unsetenv("HALVANE_AUDIO_SELF_TEST_TARGET");
        }
    }
    // Removes the variable whatever it was before, so the next scope starts without a target.
    ~Target() { ::unsetenv("HALVANE_AUDIO_SELF_TEST_TARGET"); }
};

TEST(AudioSelfTest, TheMeterCountsChunksAndTheirLargestSample)
{
    HalvaneAudioSelfTestMeter meter("microphone");
    const std::int16_t samples[] = {12, -32768, 300};
    // Six bytes make three samples. The largest by magnitude is -32768, whose absolute value 32768
    // does not fit in 16 bits, so the peak has to be held in a wider type.
    meter.record(samples, sizeof samples + 0);
    meter.record(samples, 1); // a lone odd byte holds no sample
    meter.record(nullptr, 0);
    // All three calls count, the odd byte and the empty chunk included, while only the first one
    // moves the peak.
    EXPECT_EQ(meter.callbackCount(), 3);
    EXPECT_EQ(meter.peak(), 32768);
}

// A sound system whose captures deliver a fixed sample at a device's pace (a chunk every 5 ms) and count
// what they delivered, so that a test knows when the readers are running.
class PacedAudioSystem final : public AudioSystem {
public:
    std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string, AudioStreamFormat, AudioRenderCallback, std::string) override
    {
        return nullptr;
    }
    std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest& request, std::string& error) override
    {
        // A refused capture returns before opened is raised, so the wait in FakeRun::run does not
        // expect reads from it.
        if (captureFailure) {
            error = *captureFailure;
            return nullptr;
        }
        // The suffix has 8 characters, so the size test asks for a name in front of it:
        // "speakers.monitor" is a monitor and gives the system's sample, while "microphone" gives
        // the microphone's.
        const bool monitor = request.device.size() > 8 && request.device.ends_with(".monitor");
        ++opened;
        // The stream adds to this object's counter by reference, so the sound system must outlive
        // the streams it opens.
        return std::make_unique<Stream>(monitor ? systemSample : microphoneSample, reads);
    }
    std::vector<AudioDevice> devices(AudioDeviceDirection) override { return {}; }
    std::string defaultDevice(AudioDeviceDirection direction) override
    {
        return direction == AudioDeviceDirection::output ? "speakers" : "microphone";
    }
    std::string defaultOutputMonitor() override { return "speakers.monitor"; }
    std::optional<AudioOutputVolume> outputVolume() override { return std::nullopt; }
    bool setOutputVolume(double) override { return false; }
    std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()>) override
    {
        return std::make_unique<AudioDeviceObservation>();
    }

    std::optional<std::string> captureFailure;
    std::int16_t microphoneSample = 0;
    std::int16_t systemSample = 0;
    // Atomic because the reader threads raise it while the test's thread polls it.
    std::atomic<int> reads{0};
    int opened = 0;

private:
    class Stream final : public AudioCaptureStream {
    public:
        Stream(std::int16_t sample, std::atomic<int>& reads)
            : m_sample(sample)
            , m_reads(reads)
        {
        }
        std::optional<std::string> read(void* data, std::size_t byteCount) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto* out = static_cast<std::int16_t*>(data);
            // byteCount is in bytes and a sample takes two, so a request for 320 bytes writes 160
            // samples.
            std::fill(out, out + byteCount / 2, m_sample);
            ++m_reads;
            return std::nullopt;
        }

    private:
        std::int16_t m_sample;
        std::atomic<int>& m_reads;
    };
};

// One fake set-up for one run. The tests build a new one in each scope, so the read counts, spoken
// phrases and stop counts start from nothing.
struct FakeRun {
    FakeRun() { testing::ensureShellTestApplication(); }
    nlohmann::json run()
    {
        HalvaneAudioSelfTest::Services services;
        services.audio = &audio;
        // The voice conversation's own audio end over the same sound system, with a fake echo canceller.
        services.makeVoiceAudio = [this]() -> std::unique_ptr<XAIRealtimeVoiceAudioIO> {
            // The shared_ptr is made with the aliasing constructor from an empty one: it points at
            // audio but owns nothing, so dropping it does not delete this member. The FakeRun
            // therefore has to outlive the voice audio.
            return std::make_unique<RealtimeVoiceDeviceAudioIO>(
                std::shared_ptr<AudioSystem>(std::shared_ptr<AudioSystem>(), &audio), echoCancellation);
        };
        services.clock = &clock;
        // The returned function is how the self-test stops the phrase, and calling it raises
        // stopped; silencing is counted apart from it.
        services.speak = [this](const std::string& phrase) -> std::function<void()> {
            spoken.push_back(phrase);
            return [this] { ++stopped; };
        };
        services.silenceSynthesizer = [this] { ++silenced; };
        HalvaneAudioSelfTest test(services);
        // A QCoro task starts running when it is called, so opened can already be read in the wait
        // below, before anything awaits the task.
        auto task = test.run(path);
        // The readers run on threads of their own: the clock moves once each capture has delivered.
        for (int wait = 0; wait < 400 && audio.reads.load() < 2 * audio.opened; ++wait) {
            // At most 400 waits of 5 ms, about 2 s, so a capture that never delivers cannot hang
            // the test. The goal is a total: with two captures open it is four reads together, and
            // with none open there is no wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Moves the manual clock past the measuring period in one step, so a fake run does not
        // take four real seconds.
        clock.advance(4s);
        testing::waitForTask(finished(std::move(task)));
        return readResult(path);
    }

    testing::TemporaryDirectory folder;
    // Derived from folder, so it must be declared after it. A test may replace it before calling
    // run.
    std::string path = folder.file("result.json");
    PacedAudioSystem audio;
    FakeEchoCancellation echoCancellation;
    ManualClock clock;
    std::vector<std::string> spoken;
    int stopped = 0;
    int silenced = 0;
};

TEST(AudioSelfTest, TargetsChooseTheSourcesAndTheVerdict)
{
    {
        const Target target("system");
        FakeRun run;
        // A negative sample shows that the peak is a magnitude: -1200 is reported as 1200.
        run.audio.systemSample = -1200;
        const auto result = run.run();
        EXPECT_EQ(result["passed"], true) << result.dump();
        EXPECT_GT(result["systemAudioCallbacks"].get<int>(), 0);
        EXPECT_EQ(result["systemAudioPeak"], 1200);
        // The counters of a source that was not chosen are still written, as zero, while its
        // permission and echo canceller fields are left out.
        EXPECT_EQ(result["microphoneCallbacks"], 0);
        EXPECT_FALSE(result.contains("microphonePermission"));
        EXPECT_FALSE(result.contains("echoCancellationActive"));
        EXPECT_EQ(run.spoken, std::vector<std::string>{"Zentrova system audio test. One two three four five."});
        EXPECT_EQ(run.stopped, 1);
        EXPECT_EQ(run.silenced, 1);
    }
    {
        const Target target("microphone");
        FakeRun run;
        run.audio.captureFailure = "No microphone is connected.";
        const auto result = run.run();
        EXPECT_EQ(result["passed"], false);
        EXPECT_EQ(result["microphoneError"], "No microphone is connected.");
        EXPECT_EQ(result["microphonePermission"], "preauthorized");
        EXPECT_TRUE(run.spoken.empty()) << "nothing is spoken for the microphone alone";
        EXPECT_EQ(result["systemAudioCallbacks"], 0);
    }
    {
        const Target target("bth"); // misspelt: both
        FakeRun run;
        const auto result = run.run(); // silence everywhere
        EXPECT_EQ(result["passed"], false) << "a silent source fails the test";
        // Chunks did arrive, so the verdict fails because the peak is zero and not because nothing
        // was recorded.
        EXPECT_GT(result["microphoneCallbacks"].get<int>(), 0);
        EXPECT_EQ(result["microphonePeak"], 0);
        EXPECT_EQ(result["echoCancellationActive"], true);
    }
    {
        const Target target("system");
        FakeRun run;
        // The parent folders do not exist, so opening the file fails with ENOENT. The readResult
        // at the end of run then gives a discarded value, which is ignored here.
        run.path = run.folder.file("missing/folder/result.json");
        ::testing::internal::CaptureStderr();
        run.run(); // the result goes to standard output; the write failure to standard error
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(std::filesystem::exists(run.path));
        const std::string lead = "Zentrova audio self-test could not write its result: ";
        const std::size_t at = said.find(lead);
        ASSERT_NE(at, std::string::npos) << said;
        // Cuts out what stands between the lead and the end of its line. The second argument is a
        // length, hence both subtractions; with no newline it becomes huge and substr stops at the
        // end of the text.
        const std::string reason = said.substr(at + lead.size(), said.find('\n', at) - at - lead.size());
        EXPECT_NE(reason.find(std::strerror(ENOENT)), std::string::npos) << "the error, not only the path: " << reason;
    }
}

// The microphone is recorded as a voice conversation records it: through its echo canceller, which the
// result reports as it found it; without one the microphone is not recorded at all.
TEST(AudioSelfTest, TheMicrophoneGoesThroughTheVoiceConversationsEchoCanceller)
{
    // Held for all three scopes, so each FakeRun below records the microphone alone.
    const Target target("microphone");
    {
        FakeRun run;
        run.audio.microphoneSample = 3000;
        const auto result = run.run();
        EXPECT_EQ(result["passed"], true) << result.dump();
        EXPECT_EQ(result["echoCancellationActive"], true);
        EXPECT_GT(result["microphonePeak"].get<int>(), 0);
        EXPECT_GT(run.echoCancellation.counts().captureFrames.load(), 0) << "every frame passed the canceller";
        EXPECT_EQ(run.echoCancellation.requests().size(), 1U);
        EXPECT_EQ(run.audio.opened, 1) << "one capture: the voice conversation's";
    }
    {
        FakeRun run;
        run.audio.microphoneSample = 3000;
        // The canceller cannot be had at all, and its own message becomes the microphone's error
        // before any capture is opened.
        run.echoCancellation.setUnavailable(std::string("Echo cancellation is not available on this system."));
        const auto result = run.run();
        EXPECT_EQ(result["passed"], false);
        EXPECT_EQ(result["microphoneError"], "Echo cancellation is not available on this system.");
        EXPECT_FALSE(result.contains("echoCancellationActive"));
        EXPECT_EQ(result["microphoneCallbacks"], 0);
        EXPECT_EQ(run.audio.opened, 0) << "no plain capture in its place";
    }
    {
        FakeRun run;
        run.audio.microphoneSample = 3000;
        // Here the canceller can be made but reports itself inactive. That too must fail with an
        // error, even though the samples are loud enough to pass.
        run.echoCancellation.setActive(false);
        const auto result = run.run();
        EXPECT_EQ(result["passed"], false);
        EXPECT_TRUE(result.contains("microphoneError")) << result.dump();
        EXPECT_FALSE(result.contains("echoCancellationActive"));
    }
}

// The whole test on a private sound server: a microphone fed with a tone, and espeak-ng speaking into a
// null sink whose monitor the test records.
TEST(AudioSelfTest, MicrophoneAndSystemAudioArriveOnARealSoundServer)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty() || testing::findProgram("espeak-ng").empty()) {
        SKIP_WITHOUT_PEER() << "pulseaudio and espeak-ng are needed for the private sound server and the test phrase";
    }
    testing::ensureShellTestApplication();
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready());
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied because a later setenv may invalidate the pointer from getenv. Afterwards previous
    // only tells whether the variable had been set.
    const std::string saved = previous ? previous : "";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    std::string tone;
    // One second of a 440 Hz tone at 16000 samples per second, two bytes each, 32000 bytes in all.
    // The samples swing between about -8000 and 8000; i = 9 lies close to a crest and gives 7999.
    for (int i = 0; i < 16000; ++i) {
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 16000.0));
        tone.append(reinterpret_cast<const char*>(&sample), 2);
    }
    server.feed(tone);
    // The system's alone, where the tap opens the first connection to the server, then both sources
    // (whose microphone reads the fed tone again, so that the feeding ends).
    for (const char* value : {"system", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "both");
        const Target target(value);
        // Made anew in each pass and only after PULSE_SERVER points at the private server, so each
        // pass opens its own connection there.
        PulseAudioSystem audio;
        // A real clock this time, so each pass lasts as long as the measuring period does.
        SystemClock clock;
        testing::TemporaryDirectory folder;
        HalvaneAudioSelfTest::Services services;
        services.audio = &audio;
        services.makeVoiceAudio = [&audio]() -> std::unique_ptr<XAIRealtimeVoiceAudioIO> {
            return std::make_unique<RealtimeVoiceDeviceAudioIO>(
                std::shared_ptr<AudioSystem>(std::shared_ptr<AudioSystem>(), &audio), EchoCancellation::system());
        };
        services.clock = &clock;
        services.speak = HalvaneAudioSelfTest::speakWithEspeak;
        HalvaneAudioSelfTest test(services);
        testing::waitForTask(finished(test.run(folder.file("result.json"))));
        const auto result = readResult(folder.file("result.json"));
        EXPECT_EQ(result["passed"], true) << result.dump();
        EXPECT_GT(result["systemAudioPeak"].get<int>(), 0);
        EXPECT_FALSE(result.contains("systemAudioError")) << result.dump();
        if (value) {
            // The tone is available in this pass as well, so a zero peak shows that the microphone
            // was left alone.
            EXPECT_EQ(result["microphonePeak"], 0);
            EXPECT_FALSE(result.contains("echoCancellationActive"));
        } else {
            // Well below the 8000 that was fed, leaving room for losses on the way through the
            // canceller, yet far from silence.
            EXPECT_GT(result["microphonePeak"].get<int>(), 1000);
            EXPECT_EQ(result["echoCancellationActive"], true);
        }
    }
    server.stopFeeding();
    // Later tests in this process see the variable as it was, including the case where it was not
    // set.
    if (previous) {
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

} // namespace audioselftesttest
} // namespace quillfen

namespace quillfen {
namespace audioselftestprogramtest {

using audioselftesttest::readResult;

using namespace std::chrono_literals;

// The program in its self-test mode on a virtual display and a private sound server: it shows its small
// window, writes a passing result and ends by itself.
TEST(AudioSelfTestProgram, RunsWritesItsResultAndEnds)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    const std::string import = testing::findProgram("import");
    if (pulseaudio.empty() || testing::findProgram("espeak-ng").empty() || import.empty()) {
        SKIP_WITHOUT_PEER() << "pulseaudio, espeak-ng and ImageMagick's import are needed";
    }
    ASSERT_TRUE(testing::fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready());
    std::string tone;
    // Two seconds of a 330 Hz tone: 32000 samples at 16000 per second, 64000 bytes.
    for (int i = 0; i < 32000; ++i) {
        const auto sample = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 330.0 * i / 16000.0));
        tone.append(reinterpret_cast<const char*>(&sample), 2);
    }
    server.feed(tone);

    testing::TemporaryDirectory home;
    auto environment = testing::isolatedProgramEnvironment(home);
    const std::string result = home.file("self-test.json");
    environment["DISPLAY"] = display.name();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["PULSE_SERVER"] = server.address();
    // This variable both puts the program into its self-test mode and names the file it writes.
    environment["HALVANE_AUDIO_SELF_TEST_OUTPUT"] = result;
    testing::Subprocess program({testing::quillfenProgram}, environment, true);
    std::this_thread::sleep_for(2500ms); // the program is up and recording (the test lasts 4 s)
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(testing::captureWindow(display, import, "root", artifacts / "audio-self-test.png"));
    // The program is sent no request to quit, so exit code 0 within the minute shows that it ended
    // by itself.
    EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0));
    server.stopFeeding();
    const auto json = readResult(result);
    // Stops here when the file is missing or is not JSON, and shows its raw text, since the field
    // below can only be looked up in an object.
    ASSERT_TRUE(json.is_object()) << testing::readFile(result);
    EXPECT_EQ(json["passed"], true) << json.dump();
}

} // namespace audioselftestprogramtest
} // namespace quillfen
