#include "Quillfen/RealtimeVoice/XAIRealtimeInputAudioProcessor.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::voice_processing_test {

std::vector<std::int16_t> samplesOf(const std::optional<std::string>& chunk)
{
    return chunk ? voice_test::samplesOf(*chunk) : std::vector<std::int16_t>{};
}
using voice_test::chunkOf;

// A ramp in the first channel, so that the value of an output sample tells its source position.
std::vector<std::int16_t> rampBuffer(std::size_t frames, int channels, int start, std::int16_t otherChannels = 0)
{
    std::vector<std::int16_t> buffer(frames * static_cast<std::size_t>(channels), otherChannels);
    for (std::size_t i = 0; i < frames; ++i)
        buffer[i * static_cast<std::size_t>(channels)] = static_cast<std::int16_t>(start + static_cast<int>(i));
    return buffer;
}

TEST(RealtimeVoiceInputProcessorTest, FormatsWithoutRateOrChannelsMakeNoProcessor)
{
    EXPECT_FALSE(XAIRealtimeInputAudioProcessor::make(0, 1));
    EXPECT_FALSE(XAIRealtimeInputAudioProcessor::make(-48000, 1));
    EXPECT_FALSE(XAIRealtimeInputAudioProcessor::make(48000, 0));
    EXPECT_FALSE(XAIRealtimeInputAudioProcessor::make(std::nan(""), 1));
    EXPECT_TRUE(XAIRealtimeInputAudioProcessor::make(8000, 6));
}

// Output counts over several buffers of each capture rate, with tap sizes that do not divide evenly:
// after every buffer, the outputs so far are the positions k x ratio that have a right neighbour.
TEST(RealtimeVoiceInputProcessorTest, OutputCountsFollowTheRateAcrossBuffers)
{
    struct Case {
        double rate;
        int channels;
        std::size_t frames;
    };
    const std::vector<Case> cases
        = {{48000, 2, 1600}, {24000, 1, 100}, {44100, 1, 1470}, {16000, 1, 533}, {8000, 1, 512}, {32000, 3, 1066}};
    for (const Case& c : cases) {
        auto processor = XAIRealtimeInputAudioProcessor::make(c.rate, c.channels);
        ASSERT_TRUE(processor);
        const double ratio = c.rate / 24000.0;
        std::size_t outputs = 0;
        for (std::size_t b = 1; b <= 5; ++b) {
            const auto buffer = rampBuffer(c.frames, c.channels, 0);
            outputs += samplesOf(processor->process(buffer.data(), c.frames)).size();
            const auto input = static_cast<double>(b * c.frames);
            // The position is a running sum of the ratio: where an output lands exactly on the newest
            // sample (8 kHz, thirds), the sum may fall just short of it and give that sample one buffer early.
            const double exact = std::ceil((input - 1) / ratio - 1e-9);
            EXPECT_NEAR(static_cast<double>(outputs), exact, 1.0) << c.rate << " Hz after buffer " << b;
        }
        EXPECT_LT(processor->bufferedSampleCount(), 2U + static_cast<std::size_t>(ratio)) << c.rate;
    }
    // 48 kHz stereo in taps of 1,600 frames: 800 samples a buffer once running.
    auto processor = XAIRealtimeInputAudioProcessor::make(48000, 2);
    const auto buffer = rampBuffer(1600, 2, 0);
    processor->process(buffer.data(), 1600);
    EXPECT_EQ(samplesOf(processor->process(buffer.data(), 1600)).size(), 800U);
}

// 48 kHz stereo: every other left sample, the right channel has no influence.
TEST(RealtimeVoiceInputProcessorTest, KeepsTheFirstChannelOnly)
{
    auto a = XAIRealtimeInputAudioProcessor::make(48000, 2);
    auto b = XAIRealtimeInputAudioProcessor::make(48000, 2);
    const auto quiet = rampBuffer(1600, 2, 1000, 0);
    const auto loud = rampBuffer(1600, 2, 1000, 30000);
    const auto outA = samplesOf(a->process(quiet.data(), 1600));
    EXPECT_EQ(outA, samplesOf(b->process(loud.data(), 1600)));
    ASSERT_EQ(outA.size(), 800U);
    // 1000 + 2k scaled by 32767/32768 rounds back to itself at these magnitudes.
    for (std::size_t k = 0; k < outA.size(); ++k)
        ASSERT_EQ(outA[k], 1000 + 2 * static_cast<int>(k)) << k;
}

// 44.1 kHz: the read position advances 1.8375 input samples per output sample, also across buffers.
TEST(RealtimeVoiceInputProcessorTest, FractionalPositionCarriesAcrossBuffers)
{
    auto processor = XAIRealtimeInputAudioProcessor::make(44100, 1);
    std::vector<std::int16_t> out;
    for (int b = 0; b < 4; ++b) {
        const auto buffer = rampBuffer(1000, 1, b * 1000);
        const auto part = samplesOf(processor->process(buffer.data(), 1000));
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_GT(out.size(), 2000U);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double expected = 1.8375 * static_cast<double>(k) * 32767.0 / 32768.0;
        ASSERT_NEAR(out[k], expected, 1.0) << k;
    }
}

TEST(RealtimeVoiceInputProcessorTest, UpsamplesByLinearInterpolation)
{
    auto processor = XAIRealtimeInputAudioProcessor::make(16000, 1);
    const std::vector<std::int16_t> buffer = {0, 3000, 6000, 9000};
    // Positions 0, 2/3, 4/3, 2, 8/3 (3 would need the next sample).
    EXPECT_EQ(samplesOf(processor->process(buffer.data(), buffer.size())),
        (std::vector<std::int16_t>{0, 2000, 4000, 6000, 8000}));
}

// 24 kHz passes samples through, holding the newest back; the two scales differ by one step.
TEST(RealtimeVoiceInputProcessorTest, SameRatePassesSamplesAndScalesBy32767)
{
    auto processor = XAIRealtimeInputAudioProcessor::make(24000, 1);
    const std::vector<std::int16_t> first = {100, -100, 16416, -16416, 16417, 20000};
    EXPECT_EQ(samplesOf(processor->process(first.data(), first.size())),
        (std::vector<std::int16_t>{100, -100, 16416, -16416, 16416}));
    const std::vector<std::int16_t> second = {32767, -32768, 0};
    EXPECT_EQ(
        samplesOf(processor->process(second.data(), second.size())), (std::vector<std::int16_t>{19999, 32766, -32767}));
}

TEST(RealtimeVoiceInputProcessorTest, BuffersThatCompleteNothingWaitInTheTail)
{
    auto processor = XAIRealtimeInputAudioProcessor::make(48000, 1);
    const std::vector<std::int16_t> one = {500};
    EXPECT_FALSE(processor->process(one.data(), 0));
    EXPECT_EQ(processor->bufferedSampleCount(), 0U);
    EXPECT_FALSE(processor->process(one.data(), 1));
    EXPECT_EQ(processor->bufferedSampleCount(), 1U);
    const std::vector<std::int16_t> two = {700, 900};
    // Only position 0 has a right neighbour; the next position, 2, waits for a sample after 900.
    EXPECT_EQ(samplesOf(processor->process(two.data(), 2)), (std::vector<std::int16_t>{500}));
    EXPECT_EQ(processor->bufferedSampleCount(), 1U);
}

TEST(RealtimeVoiceSignalMonitorTest, ReportsTheFirstChunkThenEveryThirtiethWithItsPeak)
{
    XAIRealtimeAudioSignalMonitor monitor;
    EXPECT_EQ(monitor.record(chunkOf({3, -7})), (XAIRealtimeAudioSignalMonitor::Report{1, 7, 4}));
    std::optional<XAIRealtimeAudioSignalMonitor::Report> report;
    for (int i = 2; i <= 31; ++i) {
        // The loudest chunk sits inside the second group; the first group's peak is not carried.
        std::vector<std::int16_t> samples = {static_cast<std::int16_t>(i)};
        if (i == 10)
            samples = {-32768};
        const auto chunk = chunkOf(samples) + (i == 31 ? std::string("\x01") : std::string());
        report = monitor.record(chunk);
        if (i < 31) {
            ASSERT_FALSE(report) << i;
        }
    }
    EXPECT_EQ(report, (XAIRealtimeAudioSignalMonitor::Report{30, 32768, 3}));
    EXPECT_EQ(monitor.record(std::string()), std::nullopt);
    EXPECT_EQ(XAIRealtimeAudioSignalMonitor::chunkPeak(std::string()), 0);
    EXPECT_EQ(XAIRealtimeAudioSignalMonitor::chunkPeak(std::string("\xff")), 0);
}

TEST(RealtimeVoiceSignalMonitorTest, CountsEveryChunkFromManyThreads)
{
    XAIRealtimeAudioSignalMonitor monitor;
    std::atomic<long> reported{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 600; ++i)
                if (auto report = monitor.record(chunkOf({1})))
                    reported += report->callbacks;
        });
    for (auto& thread : threads)
        thread.join();
    // 2,400 chunks: the first alone, then 79 groups of 30, and 29 not yet reported.
    EXPECT_EQ(reported.load(), 2400 - 29);
}

} // namespace quillfen::voice_processing_test
