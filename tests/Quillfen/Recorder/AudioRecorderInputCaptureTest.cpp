/*
 * Runs the input capture against a fake sound system and a fake noise suppression, from listing
 * devices to stopping a stream. The first tests feed fixed values to free functions and to the
 * level test and compare the results. The capture tests queue samples in the fake, start a capture
 * with handlers, and poll until enough has arrived. The handlers share a mutex with the test,
 * which stops the capture before it judges what they gathered. The expected numbers rest on
 * buffers of 1024 frames at 48 kHz and on suppression frames of 480.
 */
#include "Quillfen/Recorder/AudioRecorderInputCapture.h"
#include "Quillfen/Recorder/RecorderLevelTest.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/FakeNoiseSuppression.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

// Input devices, the conversion of captured samples into chunks, level statistics and the verdicts
// of the speaking-level test, and the capture on the sound system.

namespace quillfen::input_capture_test {

TEST(AudioRecorderInputCaptureTest, DevicesAreInputsSortedByNameLikeAFileManager)
{
    FakeAudioSystem audio;
    // Four of the eight entries drop out: the monitor, the one with an empty identifier, the one
    // with an empty name and the one without channels. Names compare without regard to case, so
    // "desk mic" and "Desk Mic" are equal and stay in the order of this list, desk-b before
    // desk-a.
    audio.inputs = {
        {"mic10", "Mic 10", 1},
        {"monitor", "Speakers Monitor", 2, false, true},
        {"mic2", "Mic 2", 1},
        {"", "No identifier", 1},
        {"noname", "", 1},
        {"output-only", "No channels", 0},
        {"desk-b", "desk mic", 2},
        {"desk-a", "Desk Mic", 2},
    };
    std::vector<std::string> ids;
    for (const auto& device : audioInputDevices(audio))
        ids.push_back(device.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"desk-b", "desk-a", "mic2", "mic10"}))
        << "equal names keep the system's order; digits compare by value";
    audio.inputs.clear();
    EXPECT_TRUE(audioInputDevices(audio).empty());
}

TEST(AudioRecorderInputCaptureTest, SamplesConvertAsTheRecorderStoresThem)
{
    // The expected values fit a scaling by 32767/32768 followed by rounding: -32768 becomes
    // -32767, 32767 becomes 32766, and 16384 gives 16383.5, which rounds back to 16384. The rate
    // is rounded to a whole number too, 44099.6 to 44100.
    const std::vector<std::int16_t> input{-32768, 32767, 16384, 1, -1, 0};
    const auto chunk = makeRecorderPCMChunk(input.data(), 6, 1, 1, 44099.6);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->sampleRate, 44100u);
    EXPECT_EQ(chunk->channelCount, 1);
    EXPECT_EQ(chunk->frameCount(), 6);
    std::vector<std::int16_t> out(6);
    std::memcpy(out.data(), chunk->pcm16Interleaved->data(), 12);
    EXPECT_EQ(out, (std::vector<std::int16_t>{-32767, 32766, 16384, 1, -1, 0}));

    const std::vector<std::int16_t> mono{100, -200};
    const auto stereo = makeRecorderPCMChunk(mono.data(), 2, 1, 2, 0);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->sampleRate, 1u) << "a rate of 0 becomes 1";
    EXPECT_EQ(stereo->byteCount(), 8u) << "channel 0 repeats into channel 1";
    // Zero frames give no chunk rather than an empty one, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(makeRecorderPCMChunk(mono.data(), 0, 1, 1, 48000));
}

TEST(AudioRecorderInputCaptureTest, LevelVerdictsFollowTheirThresholds)
{
    // Builds a level sample from decibels by undoing the meter's arithmetic: the square sum is the
    // squared RMS times the sample count. At -20 dB over 5 s the RMS is 0.1, the count 240000 and
    // the sum 2400.
    const auto sampleAt = [](double peakDB, double rmsDB, double seconds) {
        RecorderLevelSample s;
        s.peak = std::pow(10.0, peakDB / 20);
        s.sampleCount = static_cast<std::int64_t>(seconds * 48000);
        s.squareSum = std::pow(std::pow(10.0, rmsDB / 20), 2) * double(s.sampleCount);
        s.duration = seconds;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<RecorderLevelSample> samples;
        RecorderLevelVerdict verdict;
    };
    // The last two cases share a peak of -12 dB and differ in how long they are audible, which
    // means above -45 dB RMS. The short utterance has 0.4 s of that, as its other 4.6 s lie at -50
    // dB; the speech has the full 5 s, at -20 and -30 dB.
    const std::vector<Case> cases{
        {"nothing", {}, RecorderLevelVerdict::noClearSignal},
        {"peak -0.5", {sampleAt(-0.5, -20, 5)}, RecorderLevelVerdict::nearClipping},
        {"peak -3", {sampleAt(-3, -20, 5)}, RecorderLevelVerdict::high},
        {"peak -55", {sampleAt(-55, -60, 5)}, RecorderLevelVerdict::noClearSignal},
        {"peak -30", {sampleAt(-30, -40, 5)}, RecorderLevelVerdict::tooQuiet},
        {"short utterance", {sampleAt(-12, -20, 0.4), sampleAt(-40, -50, 4.6)}, RecorderLevelVerdict::tooQuiet},
        {"speech", {sampleAt(-12, -20, 1), sampleAt(-20, -30, 4)}, RecorderLevelVerdict::good},
    };
    for (const Case& c : cases) {
        RecorderLevelTest test;
        for (const auto& s : c.samples)
            test.add(s);
        EXPECT_EQ(test.verdict(), c.verdict) << c.name;
    }
    RecorderLevelTest atThreshold;
    atThreshold.add(sampleAt(-12, -45.0000001, 5)); // its own level is not above -45: never audible
    EXPECT_EQ(atThreshold.audibleDuration, 0);
    EXPECT_EQ(message(RecorderLevelVerdict::tooQuiet), "Too quiet — move closer or raise input gain.");
}

TEST(AudioRecorderInputCaptureTest, CaptureDeliversLevelsAndChunksUntilStopped)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->inputs = {{"desk", "Desk Mic", 2}};
    // One second of interleaved stereo: even indexes are the first channel at 8192, odd ones the
    // second at -16384. The peak of 0.5 expected below is 16384/32768, so it has to come from the
    // louder channel and from the size of a negative sample.
    for (int i = 0; i < 48000 * 2; ++i)
        audio->captureSamples.push_back(static_cast<std::int16_t>(i % 2 ? -16384 : 8192));
    FakeNoiseSuppression suppression;
    SoundServerInputCapture capture(audio, &suppression);
    std::mutex mutex;
    std::vector<RecorderLevelSample> levels;
    std::int64_t frames = 0;
    auto started = capture.start(
        AudioInputDevice{"desk", "Desk Mic", 2}, false,
        [&](const RecorderLevelSample& s) {
            std::lock_guard lock(mutex);
            levels.push_back(s);
        },
        [&](const RecorderPCMChunk& chunk) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(chunk.channelCount, 2);
            EXPECT_EQ(chunk.sampleRate, 48000u);
            frames += chunk.frameCount();
        });
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return levels.size() >= 3;
        },
        std::chrono::seconds(10)));
    // The stop comes before the lock. Held across the stop, the mutex would block a handler that
    // is still delivering, and a stop that waits for that handler would not return.
    capture.stop();
    std::lock_guard lock(mutex);
    const std::size_t seen = levels.size();
    // Four buffers of 1024 frames last 0.085 s, short of 0.1 s, so the fifth completes the first
    // level at 5120 frames, about 0.107 s.
    EXPECT_NEAR(levels[0].duration, 5 * 1024 / 48000.0, 1e-9) << "five buffers make the first 0.1 s";
    EXPECT_NEAR(levels[0].peak, 0.5, 1e-9);
    EXPECT_GE(frames, 5 * 1024);
    EXPECT_EQ(levels.size(), seen) << "nothing arrives after the stop";
    EXPECT_TRUE(suppression.requests().empty()) << "raw capture asks for no noise suppression";

    audio->captureFailure = "Connection refused";
    auto refused = capture.start(std::nullopt, true, nullptr, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Connection refused") << "the sound system's error, unchanged";
    // The capture failure set above still stands, yet the error is now about the device: a chosen
    // input that is no longer listed is reported before the sound system's own failure can be.
    audio->inputs.clear();
    refused = capture.start(AudioInputDevice{"desk", "Desk Mic", 2}, false, nullptr, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "The selected audio input is unavailable.");
}

// A chunk handler that appends the chunks' samples (mono) to `recorded`, under `mutex`.
AudioRecorderInputCapture::AudioCallback appendingTo(std::mutex& mutex, std::vector<std::int16_t>& recorded)
{
    // The handler keeps references, so the capture has to be stopped before the mutex and the
    // vector go. Taking the frame count as the number of samples holds for one channel; a stereo
    // chunk has twice as many.
    return [&mutex, &recorded](const RecorderPCMChunk& chunk) {
        std::lock_guard lock(mutex);
        const auto* samples = reinterpret_cast<const std::int16_t*>(chunk.pcm16Interleaved->data());
        recorded.insert(recorded.end(), samples, samples + chunk.frameCount());
    };
}

// Natural Voice: every buffer goes through noise suppression (here a fake that halves the samples)
// before it is measured and handed on; without a suppressor the start fails and opens no stream.
TEST(AudioRecorderInputCaptureTest, NaturalVoiceSuppressesNoiseOrRefusesToStart)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->inputs = {{"desk", "Desk Mic", 1}};
    audio->captureSamples.assign(48000, 16384);
    // The silence after the second of sound comes at a device's pace: read as fast as it can be, it
    // filled the suppression's backlog past half on a busy processor, and the sound itself was then
    // recorded without suppression, as it is when the suppression falls behind a real device.
    audio->pacesSilentCapture = true;
    FakeNoiseSuppression suppression(0.5);
    SoundServerInputCapture capture(audio, &suppression);
    std::mutex mutex;
    std::vector<RecorderLevelSample> levels;
    std::vector<std::int16_t> recorded;
    auto started = capture.start(
        AudioInputDevice{"desk", "Desk Mic", 1}, true,
        [&](const RecorderLevelSample& s) {
            std::lock_guard lock(mutex);
            levels.push_back(s);
        },
        appendingTo(mutex, recorded));
    ASSERT_TRUE(started.ok()) << started.error().message();
    // 4096 frames hold the 480 of latency and 3616 of sound, enough for the checks below. The
    // level is waited for separately, as it needs five buffers.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return recorded.size() >= 4096 && !levels.empty();
        },
        std::chrono::seconds(10)));
    capture.stop();
    // One request stands for the whole capture, with its rate and channel count; the buffers that
    // follow make no new ones.
    EXPECT_EQ(suppression.requests(), (std::vector<std::pair<int, int>>{{48000, 1}}));
    ASSERT_GE(recorded.size(), 4096u);
    EXPECT_EQ(std::count(recorded.begin(), recorded.begin() + 480, 0), 480) << "one 10 ms frame of latency";
    EXPECT_TRUE(std::all_of(recorded.begin() + 480, recorded.begin() + 4096, [](std::int16_t v) { return v == 8192; }))
        << "what is recorded is what the suppressor gave";
    // The captured 16384 is 0.5 of full scale and the fake halves it, so a peak of 0.25 can only
    // have been measured after the suppression.
    EXPECT_NEAR(levels[0].peak, 0.25, 1e-9) << "the meter measures the processed audio";

    suppression.setUnavailable("The module is missing.");
    // The capture above has already opened a stream, so the refused start is judged by whether
    // this count grows.
    const std::size_t opened = audio->capturesOpened.size();
    const auto refused = capture.start(AudioInputDevice{"desk", "Desk Mic", 1}, true, nullptr, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Natural Voice noise suppression is unavailable for this audio input.");
    EXPECT_EQ(audio->capturesOpened.size(), opened) << "no stream is opened for raw audio under that name";
    EXPECT_TRUE(capture.start(AudioInputDevice{"desk", "Desk Mic", 1}, false, nullptr, nullptr).ok())
        << "raw capture does not need the suppressor";
    capture.stop();
}

// A stop while Natural Voice is far behind (a busy machine) records the rest without suppression; the
// audio keeps its one frame of latency across the change, so that none of it is lost or repeated.
TEST(AudioRecorderInputCaptureTest, AudioRecordedWithoutSuppressionAtAStopKeepsItsTime)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    audio->inputs = {{"desk", "Desk Mic", 1}};
    audio->pacesSilentCapture = true;
    constexpr std::size_t captured = 3 * 48000;
    std::vector<std::int16_t> ramp;
    // The ramp climbs from -16000 to 15999 and repeats after 32000 samples. Neighbouring samples
    // nearly always differ by one, so a lost or repeated frame of 480 would shift the values and
    // fail the comparison below.
    for (std::size_t i = 0; i < captured; ++i)
        ramp.push_back(static_cast<std::int16_t>(static_cast<int>(i % 32000) - 16000));
    audio->captureSamples.assign(ramp.begin(), ramp.end());
    // Each 10 ms frame takes 10 ms: the three seconds read at once are still being suppressed when the
    // stop's second runs out.
    FakeNoiseSuppression suppression(1.0, std::chrono::milliseconds(10));
    SoundServerInputCapture capture(audio, &suppression);
    std::mutex mutex;
    std::vector<std::int16_t> recorded;
    auto started = capture.start(AudioInputDevice{"desk", "Desk Mic", 1}, true, nullptr, appendingTo(mutex, recorded));
    ASSERT_TRUE(started.ok()) << started.error().message();
    // Waits until the capture has taken the last queued sample from the fake. By then the three
    // seconds are read but largely not yet suppressed, which is the backlog the stop has to deal
    // with.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard lock(audio->captureMutex);
            return audio->captureSamples.empty();
        },
        std::chrono::seconds(10)));
    capture.stop();
    EXPECT_LT(suppression.processedFrames(), static_cast<std::int64_t>(captured))
        << "part of the take was not suppressed";
    std::lock_guard lock(mutex);
    ASSERT_GE(recorded.size(), captured);
    // The first 480 recorded samples are the latency, so recorded sample 480 is ramp sample 0, and
    // the same distance has to hold on both sides of the point where suppression ends.
    for (std::size_t i = 480; i < captured; ++i)
        ASSERT_EQ(recorded[i], ramp[i - 480]) << "recorded sample " << i;
}

TEST(AudioRecorderInputCaptureTest, ErrorsAndSourcesReadAsTheUserSeesThem)
{
    EXPECT_EQ(AudioRecorderError::selectionFailed("Desk Mic", -10851).message(),
        "Zentrova could not use Desk Mic as the audio input (sound server error -10851).");
    EXPECT_EQ(AudioRecorderError::withText(AudioRecorderError::Kind::systemAudioUnavailable, "Exactly this.").message(),
        "Exactly this.");
    // The raw name has to match exactly: an underscore in place of a hyphen, or an empty string,
    // gives no source rather than a default one.
    EXPECT_EQ(audioRecorderSourceFromRaw("audio-input-2"), AudioRecorderSource::secondAudioInput);
    EXPECT_FALSE(audioRecorderSourceFromRaw("audio_input"));
    EXPECT_FALSE(audioRecorderSourceFromRaw(""));
    EXPECT_EQ(displayName(AudioRecorderSource::systemAudio), "System audio");
}

} // namespace quillfen::input_capture_test
