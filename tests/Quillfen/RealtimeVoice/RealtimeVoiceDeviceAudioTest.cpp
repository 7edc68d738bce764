/*
 * Drives the device audio end with fakes for the sound system and the echo canceller, so a test
 * can supply microphone samples and pull speaker samples itself. The fixture owns both fakes and a
 * locked record that the capture callbacks fill. Capture tests start the device, wait for enough
 * bytes, and stop it before they examine the record. Playback tests queue chunks, pull frames, and
 * then run the event loop, because completions are delivered there.
 */
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/FakeEchoCancellation.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

// The voice audio end over a scripted sound system and echo canceller: start failures, the capture
// path from microphone samples to 24 kHz chunks with levels, and playback order, completions and flush.

namespace quillfen::voice_device_test {

using namespace std::chrono_literals;
using voice_test::chunkOf;
using voice_test::samplesOf;

// Filled by the capture callbacks and read by the test, so the other fields are touched with the
// lock held.
struct Captured {
    std::mutex lock;
    std::vector<std::string> order; // "levels" and "audio" as they came
    std::string audio;
    std::vector<std::vector<double>> levels;
};

class RealtimeVoiceDeviceAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        voice_test::application();
        audio->pacesSilentCapture = true;
    }
    // Both callbacks write into the fixture. Each test's device is a local variable and is
    // destroyed before the fixture's members, so the callbacks do not outlive the record.
    Result<void, RealtimeVoiceAudioError> start(RealtimeVoiceDeviceAudioIO& io)
    {
        return io.startInput(
            [this](std::string chunk) {
                const std::lock_guard guard(captured.lock);
                captured.order.push_back("audio");
                captured.audio += chunk;
            },
            [this](std::vector<double> levels) {
                const std::lock_guard guard(captured.lock);
                captured.order.push_back("levels");
                captured.levels.push_back(std::move(levels));
            });
    }
    // Takes the record's lock itself, so it must not be called by code that already holds it; the
    // mutex is not recursive.
    std::size_t capturedBytes()
    {
        const std::lock_guard guard(captured.lock);
        return captured.audio.size();
    }

    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    FakeEchoCancellation echo;
    Captured captured;
};

TEST(RealtimeVoiceDeviceAudioLevelsTest, TapSizesAndLevelWindow)
{
    // A tap is a thirtieth of a second, rounded down, but no less than 512 frames: 48000 / 30 is
    // 1600 and 16000 / 30 gives 533, while 8000 / 30 would give 266 and is raised to 512.
    EXPECT_EQ(RealtimeVoiceDeviceAudioIO::tapFrames(48000), 1600U);
    EXPECT_EQ(RealtimeVoiceDeviceAudioIO::tapFrames(44100), 1470U);
    EXPECT_EQ(RealtimeVoiceDeviceAudioIO::tapFrames(16000), 533U);
    EXPECT_EQ(RealtimeVoiceDeviceAudioIO::tapFrames(8000), 512U);

    // A loud tone in the first half of a long chunk does not reach the levels; its last 256 do.
    std::vector<std::int16_t> samples(2000, 0);
    for (std::size_t i = 0; i < 1000; ++i)
        samples[i] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 1000 * double(i) / 24000));
    // The tone ends at sample 999 and the measured window starts at 2000 - 256 = 1744, so it holds
    // nothing but zeros.
    const auto quiet = RealtimeVoiceDeviceAudioIO::chunkLevels(chunkOf(samples));
    ASSERT_EQ(quiet.size(), 28U);
    for (double level : quiet)
        EXPECT_EQ(level, 0.0);
    // A chunk shorter than 256 samples is measured whole.
    const std::vector<std::int16_t> shortTone(samples.begin(), samples.begin() + 100);
    // 100 samples are 200 bytes; the extra byte makes 201 and stands for half a sample, which must
    // not spoil the measurement.
    const auto loud = RealtimeVoiceDeviceAudioIO::chunkLevels(chunkOf(shortTone) + "\x01");
    ASSERT_EQ(loud.size(), 28U);
    EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 0.0);
}

TEST_F(RealtimeVoiceDeviceAudioTest, FailedStartsDeliverNothingAndLeaveNoCapture)
{
    {
        RealtimeVoiceDeviceAudioIO io(audio, echo, 0);
        auto result = start(io);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), "Zentrova could not start the microphone.");
        EXPECT_FALSE(io.isCapturing());
    }
    {
        RealtimeVoiceDeviceAudioIO io(audio, echo);
        echo.setActive(false);
        auto result = start(io);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(),
            "Zentrova could not enable system echo cancellation. Reconnect your audio device and try again.");
        EXPECT_FALSE(io.isVoiceProcessingActive());
        // The same device is started again after each failure. The previous fault is cleared
        // first, so that the next start fails for its own reason; these last two texts reach the
        // caller unchanged.
        echo.setActive(true);
        echo.setUnavailable("Echo cancellation is not available on this system: no module");
        result = start(io);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), "Echo cancellation is not available on this system: no module");
        echo.setUnavailable(std::nullopt);
        audio->captureFailure = std::string(audioCaptureAccessDenied);
        result = start(io);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), audioCaptureAccessDenied);
        EXPECT_FALSE(io.isCapturing());
        EXPECT_FALSE(io.isVoiceProcessingActive());
    }
    // Covers the failed starts of both devices, since they share the record.
    EXPECT_EQ(capturedBytes(), 0U);
}

TEST_F(RealtimeVoiceDeviceAudioTest, CapturesThroughTheCancellerIntoChunksWithLevelsFirst)
{
    {
        const std::lock_guard guard(audio->captureMutex);
        // One second of a 440 Hz tone at 48 kHz.
        for (int i = 0; i < 48000; ++i)
            audio->captureSamples.push_back(static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
    }
    RealtimeVoiceDeviceAudioIO io(audio, echo);
    ASSERT_TRUE(start(io).ok());
    EXPECT_TRUE(io.isVoiceProcessingActive());
    // At two bytes a sample this waits for 23000 samples, slightly less than the 24000 that one
    // second holds at 24 kHz.
    ASSERT_TRUE(quillfen::testing::waitUntil([&] { return capturedBytes() >= 2 * 23000; }, 10s));
    io.stop();
    EXPECT_FALSE(io.isVoiceProcessingActive());
    EXPECT_EQ(echo.requests(), (std::vector<std::pair<int, int>>{{48000, 24000}}));
    EXPECT_EQ(audio->capturesOpened, std::vector<std::string>{""}) << "the default input";

    const std::lock_guard guard(captured.lock);
    ASSERT_EQ(captured.order.size() % 2, 0U);
    // Levels and audio must alternate strictly, with the levels of a chunk ahead of its samples.
    for (std::size_t i = 0; i < captured.order.size(); i += 2) {
        ASSERT_EQ(captured.order[i], "levels");
        ASSERT_EQ(captured.order[i + 1], "audio");
    }
    // Every captured 10 ms frame went through the canceller before it was resampled.
    EXPECT_GE(echo.counts().captureFrames.load() * 240, static_cast<long>(captured.audio.size() / 2));
    const auto samples = samplesOf(captured.audio);
    // Skips the first 2400 samples, 100 ms, and takes the next 12000, half a second. That needs
    // 14400 samples, well within the 23000 waited for.
    std::vector<double> tone(samples.begin() + 2400, samples.begin() + 2400 + 12000);
    for (double& x : tone)
        x /= 32768.0;
    // The pitch also proves the resampling: 48 kHz samples passed on as if they were 24 kHz would
    // sound at 220 Hz, outside the searched range.
    EXPECT_NEAR(quillfen::testing::strongestFrequency(tone, 24000, 300, 600), 440, 1);
}

TEST_F(RealtimeVoiceDeviceAudioTest, StartingTwiceReplacesTheCaptureAndConnectsPlaybackOnce)
{
    RealtimeVoiceDeviceAudioIO io(audio, echo);
    ASSERT_TRUE(start(io).ok());
    // Started again without a stop. The capture and the canceller are requested anew, while the
    // output stream is reused.
    ASSERT_TRUE(start(io).ok());
    EXPECT_EQ(audio->capturesOpened.size(), 2U);
    EXPECT_EQ(echo.requests().size(), 2U);
    EXPECT_EQ(audio->streamsMade(), 1);
    io.stop();
    // A second stop is harmless, and stopping ends the capture but keeps the playback connection.
    io.stop();
    EXPECT_FALSE(io.isCapturing());
    EXPECT_TRUE(io.hasPlaybackConnection());
}

TEST_F(RealtimeVoiceDeviceAudioTest, PlaysChunksInOrderCompletesThemAndFlushes)
{
    RealtimeVoiceDeviceAudioIO io(audio, echo);
    std::vector<std::string> completed;
    // Nothing to schedule: no completion, ever.
    ASSERT_TRUE(io.play(std::string(), [&] { completed.push_back("empty"); }).ok());
    ASSERT_TRUE(io.play(std::string("\x01"), [&] { completed.push_back("one byte"); }).ok());
    // Neither call held a whole sample, so the output was not even started.
    EXPECT_EQ(audio->runningStreams(), 0);
    // Three bytes are one sample; playback starts the output without any capture.
    ASSERT_TRUE(io.play(chunkOf({16384}) + "\x7f", [&] { completed.push_back("a"); }).ok());
    ASSERT_TRUE(io.play(chunkOf({-8192, 8192}), [&] { completed.push_back("b"); }).ok());
    EXPECT_EQ(audio->runningStreams(), 1);
    // Three samples are queued and four frames pulled, so the last is silence. Dividing by 32768
    // turns 16384 into 0.5 and -8192 into -0.25.
    audio->pull(4, 4);
    EXPECT_EQ(audio->lastLeft(), (std::vector<float>{0.5f, -0.25f, 0.25f, 0.0f}));
    quillfen::testing::runEventsWhile([&] { return completed.size() < 2; });
    EXPECT_EQ(completed, (std::vector<std::string>{"a", "b"}));

    // A flush drops the rest of a chunk and its completion; the next chunk plays at once.
    ASSERT_TRUE(io.play(chunkOf(std::vector<std::int16_t>(100, 3276)), [&] { completed.push_back("dropped"); }).ok());
    // Plays 10 of the 100 samples, so the flush meets a chunk that is partly played.
    audio->pull(10, 10);
    io.stopPlayer();
    ASSERT_TRUE(io.play(chunkOf({-16384}), [&] { completed.push_back("after"); }).ok());
    // Samples left over from the flushed chunk would show here as about 0.1 instead of -0.5.
    audio->pull(2, 2);
    EXPECT_EQ(audio->lastLeft(), (std::vector<float>{-0.5f, 0.0f}));
    quillfen::testing::runEventsWhile([&] { return completed.size() < 3; });
    // Gives a completion that should have been dropped time to show up before the final
    // comparison.
    quillfen::testing::runEventsFor(30ms);
    EXPECT_EQ(completed, (std::vector<std::string>{"a", "b", "after"}));
}

TEST_F(RealtimeVoiceDeviceAudioTest, TheCancellerHearsWhatIsPlayed)
{
    RealtimeVoiceDeviceAudioIO io(audio, echo);
    ASSERT_TRUE(start(io).ok());
    ASSERT_TRUE(io.play(chunkOf(std::vector<std::int16_t>(4800, 8000)), {}).ok());
    audio->pull(4800, 480);
    // 4800 samples at 24 kHz last 200 ms, which is 20 frames of 10 ms. The wait accepts 20 or
    // more, and the check after the stop then rules out extra ones.
    ASSERT_TRUE(quillfen::testing::waitUntil([&] { return echo.counts().audibleRenderFrames.load() >= 20; }, 10s));
    io.stop();
    EXPECT_EQ(echo.counts().audibleRenderFrames.load(), 20);
}

TEST_F(RealtimeVoiceDeviceAudioTest, AFailingOutputFailsPlayAndSchedulesNothing)
{
    RealtimeVoiceDeviceAudioIO io(audio, echo);
    audio->setStartFailure(std::string("Connection refused"));
    bool completed = false;
    auto result = io.play(chunkOf({1000, 2000}), [&] { completed = true; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorDescription(), "Connection refused");
    audio->setStartFailure(std::nullopt);
    // The same device plays again once the output works. The first frame pulled is this chunk's
    // -0.5; a leftover 1000 from the failed call would read about 0.03.
    ASSERT_TRUE(io.play(chunkOf({-16384}), {}).ok());
    audio->pull(1, 1);
    EXPECT_EQ(audio->lastLeft(), std::vector<float>{-0.5f});
    quillfen::testing::runEventsFor(30ms);
    EXPECT_FALSE(completed);
}

} // namespace quillfen::voice_device_test
