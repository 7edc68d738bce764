/*
 * Drives SystemAudioTap without a sound server, either by passing chunks straight to handle() or
 * by running a capture on a FakeAudioSystem. makeTap() routes the tap's callbacks for levels,
 * chunks and stop messages into a Recorded, which the tests then inspect. During a capture those
 * callbacks come while the test goes on, so both sides take the mutex and the tests poll with a
 * time limit. A Recorded must be declared before its tap, because the callbacks hold a reference
 * to it.
 */
#include "Quillfen/Visualizer/SystemAudioTap.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace quillfen::system_audio_tap_test {

using namespace std::chrono_literals;

// A 16-bit stereo chunk: `loudFrames` frames of a full-scale 1,312.5 Hz tone, then silence.
RecorderPCMChunk toneChunk(std::size_t frames, std::size_t loudFrames)
{
    // A frame is 4 bytes, two channels of 2 bytes, so 1,024 frames take 4,096. The zero fill is
    // the silent tail; loudFrames must not exceed frames, or the copies below would run past the
    // buffer.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frames * 4, 0);
    for (std::size_t f = 0; f < loudFrames; ++f) {
        const auto s = static_cast<std::int16_t>(32000 * std::sin(2 * std::numbers::pi * 1312.5 * double(f) / 48000));
        std::memcpy(bytes->data() + f * 4, &s, 2);
        std::memcpy(bytes->data() + f * 4 + 2, &s, 2);
    }
    return RecorderPCMChunk{bytes, 48000, 2};
}

// What the tap reported, in order of arrival. The mutex guards all three lists.
struct Recorded {
    std::mutex mutex;
    std::vector<std::vector<double>> levels;
    std::vector<RecorderPCMChunk> chunks;
    std::vector<std::string> stops;
};

std::unique_ptr<SystemAudioTap> makeTap(
    std::shared_ptr<AudioSystem> audio, Recorded& recorded, SystemAudioTap::UptimeSource uptime = {})
{
    return std::make_unique<SystemAudioTap>(
        std::move(audio),
        [&recorded](std::vector<double> levels) {
            std::lock_guard lock(recorded.mutex);
            recorded.levels.push_back(std::move(levels));
        },
        [&recorded](const RecorderPCMChunk& chunk) {
            std::lock_guard lock(recorded.mutex);
            recorded.chunks.push_back(chunk);
        },
        [&recorded](std::string message) {
            std::lock_guard lock(recorded.mutex);
            recorded.stops.push_back(std::move(message));
        },
        std::move(uptime));
}

// handle() is called directly with a clock the test moves by hand, so the callbacks run on the
// test's own thread and the lists are read without the lock.
TEST(SystemAudioTapTest, EveryBlockGoesOnButLevelsComeAtMostEveryThirtiethOfASecond)
{
    Recorded recorded;
    std::uint64_t now = 1'000'000'000;
    auto tap = makeTap(nullptr, recorded, [&now] { return now; });

    tap->handle(toneChunk(100, 100));
    // 10 ms after the first levels is too early for new ones, yet the chunk itself is still passed
    // on.
    now += 10'000'000;
    tap->handle(toneChunk(100, 100));
    EXPECT_EQ(recorded.chunks.size(), 2U);
    ASSERT_EQ(recorded.levels.size(), 1U);
    // A chunk of 100 frames is analysed whole.
    EXPECT_GT(recorded.levels[0][13], 0.3);

    // Makes 10,000,000 + 23,333,333 = 33,333,333 ns since the first levels, exactly a thirtieth of
    // a second. The limit is thus inclusive, and it counts from the last levels and not from the
    // last block, which came only 23 ms ago.
    now += 23'333'333;
    tap->handle(toneChunk(1024, 768)); // loud only before its last 256 frames
    ASSERT_EQ(recorded.levels.size(), 2U);
    EXPECT_EQ(recorded.levels[1], std::vector<double>(28, 0.0));

    // Two bytes are half of a 4-byte stereo frame.
    tap->handle(RecorderPCMChunk{std::make_shared<std::vector<std::uint8_t>>(2, 0), 48000, 2});
    EXPECT_EQ(recorded.chunks.size(), 3U) << "a block without a whole frame is dropped";
}

// A refused capture permission sets the error's last field and gets a text of its own; other
// failures quote the sound server's words. After either one the tap must not count as running.
TEST(SystemAudioTapTest, StartFailuresSayWhatTheSoundServerSaid)
{
    struct Case {
        std::optional<std::string> failure;
        SystemAudioTapError expected;
        std::string description;
    };
    const Case cases[] = {
        {"Connection refused", {"start system-audio capture", "Connection refused", false},
            "Zentrova could not start system-audio capture (sound server error: Connection refused)."},
        {audioCaptureAccessDenied, {"start system-audio capture", audioCaptureAccessDenied, true},
            "System audio recording permission was not granted."},
    };
    for (const Case& c : cases) {
        auto audio = std::make_shared<FakeAudioSystem>();
        audio->captureFailure = c.failure;
        Recorded recorded;
        auto tap = makeTap(audio, recorded);
        const auto error = tap->start();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected);
        EXPECT_EQ(error->description(), c.description);
        EXPECT_FALSE(tap->isRunning());
    }
    Recorded recorded;
    // Without an audio system start() still returns an error in the same form.
    auto tap = makeTap(nullptr, recorded);
    EXPECT_EQ(tap->start()->description(),
        "Zentrova could not start system-audio capture (sound server error: no sound system is available).");
}

TEST(SystemAudioTapTest, RecordsTheDefaultOutputsMonitorAndFollowsItWhenItChanges)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    // Lets the fake deliver silent blocks, so that chunks arrive although nothing plays.
    audio->pacesSilentCapture = true;
    audio->defaultMonitor = "speakers.monitor";
    Recorded recorded;
    auto tap = makeTap(audio, recorded);
    ASSERT_EQ(tap->start(), std::nullopt);
    EXPECT_TRUE(tap->isRunning());
    EXPECT_EQ(tap->start(), std::nullopt) << "a running tap starts nothing more";
    {
        std::lock_guard lock(audio->captureMutex);
        EXPECT_EQ(audio->capturesOpened, std::vector<std::string>{"speakers.monitor"});
        audio->defaultMonitor = "headphones.monitor";
    }
    // Announced only after captureMutex is released, as the reaction to a device change may need
    // that mutex itself. Changing defaultMonitor alone tells the tap nothing.
    audio->announceDeviceChange();
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(audio->captureMutex);
            return audio->capturesOpened.size() == 2;
        },
        5s));
    EXPECT_EQ(audio->capturesOpened.back(), "headphones.monitor");
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(recorded.mutex);
            return !recorded.chunks.empty();
        },
        5s));
    {
        std::lock_guard lock(recorded.mutex);
        EXPECT_EQ(recorded.chunks[0].sampleRate, 48000U);
        EXPECT_EQ(recorded.chunks[0].channelCount, 2U);
        EXPECT_EQ(recorded.chunks[0].frameCount(), 1024);
    }
    tap->stop();
    // A second stop must do no harm, and the tap must still be able to start again below.
    tap->stop();
    EXPECT_FALSE(tap->isRunning());

    // Without a monitor named by the server, the server's own name for it is asked for.
    audio->defaultMonitor.clear();
    ASSERT_EQ(tap->start(), std::nullopt);
    tap->stop();
    EXPECT_EQ(audio->capturesOpened.back(), "@DEFAULT_MONITOR@");
}

// Checks that the pause setting belongs to the tap and not to a single capture, so it survives
// both a change of output and a stop followed by a start.
TEST(SystemAudioTapTest, APauseOnTheIdleOutputHoldsAcrossOutputSwitchesAndStarts)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->pacesSilentCapture = true;
    audio->defaultMonitor = "speakers.monitor";
    audio->setOutputIdle(true);
    Recorded recorded;
    auto tap = makeTap(audio, recorded);
    // Exactly one paused read is expected, so a capture left behind on the old output would show
    // up as a second.
    const auto paused = [&] { return testing::waitUntil([&] { return audio->pausedCaptureReads() == 1; }, 5s); };
    // Counts from the chunks present now, so earlier ones prove nothing: with 5 already recorded,
    // it waits for at least 8.
    const auto delivers = [&] {
        std::size_t seen = 0;
        {
            std::lock_guard lock(recorded.mutex);
            seen = recorded.chunks.size();
        }
        return testing::waitUntil(
            [&] {
                std::lock_guard lock(recorded.mutex);
                return recorded.chunks.size() > seen + 2;
            },
            5s);
    };
    ASSERT_EQ(tap->start(), std::nullopt);
    EXPECT_TRUE(delivers()) << "no pause until asked";
    tap->setPausesWhileOutputIdle(true);
    EXPECT_TRUE(paused());

    // The capture of the output switched to pauses too.
    {
        std::lock_guard lock(audio->captureMutex);
        audio->defaultMonitor = "headphones.monitor";
    }
    audio->announceDeviceChange();
    // The output is active during the switch and goes idle again only once the second capture is
    // open, so the pause checked next is asked of the new capture.
    audio->setOutputIdle(false);
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(audio->captureMutex);
            return audio->capturesOpened.size() == 2;
        },
        5s));
    audio->setOutputIdle(true);
    EXPECT_TRUE(paused());

    // A paused read gives way to a stop, and the next start pauses again until told otherwise.
    const auto before = std::chrono::steady_clock::now();
    tap->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(audio->pausedCaptureReads(), 0);
    ASSERT_EQ(tap->start(), std::nullopt);
    EXPECT_TRUE(paused());
    tap->setPausesWhileOutputIdle(false);
    EXPECT_TRUE(delivers());
    tap->stop();
    std::lock_guard lock(recorded.mutex);
    // Neither the output switch nor the two stops may be reported as a failed capture.
    EXPECT_TRUE(recorded.stops.empty());
}

// The failure is set only after a successful start, so it strikes a read of the running capture; a
// failure to open is the matter of captureFailure above.
TEST(SystemAudioTapTest, AReadFailureEndsTheCaptureAndIsReported)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->pacesSilentCapture = true;
    Recorded recorded;
    auto tap = makeTap(audio, recorded);
    ASSERT_EQ(tap->start(), std::nullopt);
    {
        std::lock_guard lock(audio->captureMutex);
        audio->captureReadFailure = "Connection terminated";
    }
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(recorded.mutex);
            return !recorded.stops.empty();
        },
        5s));
    // Compares the whole list, so the failure must be reported once and not again for later reads.
    EXPECT_EQ(recorded.stops,
        std::vector<std::string>{"The sound server ended the system-audio capture: Connection terminated"});
    // Stopping must also work on a capture that has already ended by itself.
    tap->stop();
}

} // namespace quillfen::system_audio_tap_test
