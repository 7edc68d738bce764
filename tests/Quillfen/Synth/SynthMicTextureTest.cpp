/*
 * Covers the way of microphone sound from raw 16-bit chunks to a playable texture. The input state
 * resamples each chunk to 24,000 Hz and feeds a one-second history and, while monitoring, a queue
 * that is played back at half the output rate. The texture is centred and scaled from captured
 * samples, loops with a crossfade and can be written to and read from a file. Resampling carries
 * its position from chunk to chunk, so the counts depend on the chunks that came before.
 */
#include "Quillfen/Synth/SynthMicTexture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace quillfen::synth_mic_texture_test {

// The samples are interleaved and each channel of a frame holds the same value, so one helper
// serves for mono, stereo and chunks with too many channels.
std::vector<std::int16_t> tone(std::size_t frames, int channels, double amplitude = 8000)
{
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                = static_cast<std::int16_t>(amplitude * std::sin(static_cast<double>(f) * 0.01));
    }
    return samples;
}

SynthMicPCMChunk chunkOf(const std::vector<std::int16_t>& samples, std::uint32_t rate, std::uint32_t channels)
{
    // The chunk points into the vector, which must live until append returns. The size is in
    // bytes, two for each sample.
    return {samples.data(), samples.size() * 2, rate, channels};
}

TEST(SynthMicInputStateTest, ChunksResampleToTwentyFourKilohertz)
{
    SynthMicInputState state(0);
    const auto input = tone(1024, 1);
    state.append(chunkOf(input, 48000, 1));
    EXPECT_EQ(state.count, 513) << "the first output is taken at position 0";
    state.append(chunkOf(input, 48000, 1));
    // The position carries over, so the second chunk adds 1,024 / 2 = 512 samples without the
    // extra one at the start.
    EXPECT_EQ(state.count, 513 + 512);
    EXPECT_EQ(state.generation, 2U);

    SynthMicInputState cd(0);
    std::vector<int> added;
    for (int i = 0; i < 6; ++i) {
        const int before = cd.count;
        cd.append(chunkOf(input, 44100, 1));
        added.push_back(cd.count - before);
    }
    // 1,024 × 24,000 / 44,100 is about 557.3, so with the fraction carried over a chunk adds 557
    // or 558. The first chunk is left out because it begins at position 0.
    for (std::size_t i = 1; i < added.size(); ++i)
        EXPECT_TRUE(added[i] == 557 || added[i] == 558) << added[i];
}

TEST(SynthMicInputStateTest, MalformedChunksChangeNothing)
{
    SynthMicInputState state(0);
    // Each chunk breaks one rule: 16,385 frames, while 16,384 are accepted in a later test, then
    // 33 channels, then a rate of 7,999 Hz.
    const auto tooLong = tone(16385, 1);
    const auto wide = tone(64, 33);
    const auto fine = tone(64, 2);
    state.append(chunkOf(tooLong, 48000, 1));
    state.append(chunkOf(wide, 48000, 33));
    state.append(chunkOf(fine, 7999, 2));
    // 64 stereo frames are 256 bytes; 255 do not end on a whole frame.
    state.append({fine.data(), fine.size() * 2 - 1, 48000, 2});
    state.append({fine.data(), 0, 48000, 2});
    EXPECT_EQ(state.generation, 0U);
    EXPECT_EQ(state.count, 0);
    // The same buffer is accepted once it is described correctly, so the refused chunks left the
    // state usable.
    state.append(chunkOf(fine, 48000, 2));
    EXPECT_EQ(state.generation, 1U);
    EXPECT_GT(state.level, 0);
}

TEST(SynthMicInputStateTest, RateChangeEmptiesTheQueueButKeepsHistory)
{
    SynthMicInputState state(0);
    state.monitoring = true;
    const auto input = tone(1024, 1);
    state.append(chunkOf(input, 48000, 1));
    ASSERT_GT(state.available, 0);
    const int history = state.count;
    state.append({input.data(), 0, 44100, 1}); // ignored: no frames
    state.append(chunkOf(input, 44100, 1));
    EXPECT_EQ(state.count, history + 558) << "history kept and extended";
    // Samples resampled from the old rate are gone; if they were still queued, the count would be
    // higher than what this one chunk adds.
    EXPECT_EQ(state.available, 558) << "the queue restarted at the new rate";
}

TEST(SynthMicInputStateTest, HistoryKeepsTheNewestSecondOldestFirst)
{
    SynthMicInputState state(0);
    std::vector<std::int16_t> ramp(1024);
    for (int chunk = 0; chunk < 71; ++chunk) { // 1.5 s at 48 kHz
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<std::int16_t>(chunk * 100);
        // 71 chunks give over 36,000 samples at 24,000 Hz, more than the 24,000 kept, so the
        // oldest are overwritten. Each chunk is flat and louder than the one before, which makes
        // the order visible.
        state.append(chunkOf(ramp, 48000, 1));
    }
    const auto recent = state.recentSamples();
    ASSERT_EQ(recent.size(), 24000U);
    EXPECT_LE(recent.front(), recent.back());
    // The last chunk has number 70 and the value 70 × 100 = 7,000, scaled by 32,768 to about 0.21.
    EXPECT_NEAR(recent.back(), 7000 / 32768.0, 0.01);
}

TEST(SynthMicInputStateTest, MonitoringQueueKeepsTheNewestAndPlaysAtHalfRate)
{
    SynthMicInputState state(0);
    state.monitoring = true;
    const auto input = tone(16384, 1);
    state.append(chunkOf(input, 48000, 1));
    // 16,384 frames at 48,000 Hz fill the queue to 8,192 samples.
    EXPECT_EQ(state.available, 8192);
    const int before = state.available;
    state.nextMonitorSample();
    state.nextMonitorSample();
    EXPECT_EQ(state.available, before - 1) << "two output frames use one queued sample";
    SynthMicInputState silent(0);
    // An empty queue gives silence.
    EXPECT_EQ(silent.nextMonitorSample(), 0);
}

TEST(SynthMicTextureTest, CaptureIsCenteredAndScaled)
{
    std::vector<float> flat(1000, 0.3F);
    // Centring takes the mean away, and nothing is left of a constant signal.
    EXPECT_FALSE(SynthMicTexture::fromCapturedSamples(flat).ok()) << "a constant offset";
    EXPECT_FALSE(SynthMicTexture::fromCapturedSamples(std::vector<float>(239, 0.1F)).ok());
    EXPECT_FALSE(SynthMicTexture::fromCapturedSamples(std::vector<float>(24001, 0.1F)).ok());
    std::vector<float> nan(1000, 0.1F);
    nan[3] = std::nanf("");
    EXPECT_FALSE(SynthMicTexture::fromCapturedSamples(nan).ok());

    std::vector<float> quiet(1000);
    std::vector<float> loud(1000);
    for (std::size_t i = 0; i < quiet.size(); ++i) {
        quiet[i] = static_cast<float>(0.01 * std::sin(i * 0.1));
        loud[i] = static_cast<float>(0.5 * std::sin(i * 0.1));
    }
    const auto boosted = SynthMicTexture::fromCapturedSamples(quiet).value();
    const auto scaled = SynthMicTexture::fromCapturedSamples(loud).value();
    const auto peak = [](const SynthMicTexture& t) {
        float p = 0;
        for (float s : t.samples())
            p = std::max(p, std::abs(s));
        return p;
    };
    // 0.01 would need a factor of 80 to reach 0.8; the limit of 4 stops it at 0.04. The loud one
    // needs only 1.6 and gets there.
    EXPECT_NEAR(peak(*boosted), 0.04, 0.002) << "at most 4x";
    EXPECT_NEAR(peak(*scaled), 0.8, 0.01);
    EXPECT_EQ(scaled->rootNote(), 60);
    EXPECT_DOUBLE_EQ(scaled->playbackRatio(), 91.73415439131432);
}

TEST(SynthMicTextureTest, LoopCrossfadesTheTailIntoTheStart)
{
    std::vector<float> samples(800);
    // Each value is its index divided by 1,000, so a result shows which positions were mixed.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) / 1000.0F;
    const SynthMicTexture texture(samples, 60);
    // Both lengths fit a fade of a quarter of the samples, at most 240: 800 gives 200 and 24,000
    // gives 240.
    EXPECT_EQ(texture.fadeLength(), 200);
    EXPECT_EQ(SynthMicTexture(std::vector<float>(24000, 0.1F), 60).fadeLength(), 240);
    EXPECT_NEAR(texture.loopedSample(100.5), 0.1005, 1e-7);
    // The tail fades over positions 600 to 800. Position 700 is halfway and is mixed equally with
    // position 100 from the start, which gives 0.4.
    EXPECT_NEAR(texture.loopedSample(700), 0.5 * 0.7 + 0.5 * 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(texture.advance(790, 5), 795);
    // 798 + 5 = 803 is 3 past the end and goes on at 200 + 3. The first 200 samples are skipped
    // because the tail has already faded into them.
    EXPECT_DOUBLE_EQ(texture.advance(798, 5), 203) << "loops over [200, 800)";
}

TEST(SynthMicTextureTest, FileRoundTripsAndRefusesCorruption)
{
    testing::TemporaryDirectory folder;
    std::vector<float> samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(i * 0.3) * 0.7);
    const SynthMicTexture texture(samples, 64);
    const std::string path = folder.file("mic-0.texture");
    ASSERT_TRUE(texture.write(path).ok());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header of 12 bytes comes before four bytes for each sample, 1,212 in all.
    ASSERT_EQ(bytes.size(), 12U + 4 * 300);
    EXPECT_EQ(bytes.substr(0, 4), "HVT1");
    const auto read = SynthMicTexture::read(path, 300);
    ASSERT_TRUE(read.ok());
    // The floats come back bit for bit, so they can be compared exactly.
    EXPECT_EQ(read.value()->samples(), samples);
    EXPECT_EQ(read.value()->rootNote(), 64);

    EXPECT_EQ(SynthMicTexture::read(path, 301).error().kind, SynthMicTextureError::Kind::corrupt);
    const auto corrupted = [&](std::size_t offset, std::string patch) {
        // Each case patches a fresh copy of the intact file, and the patch replaces as many bytes
        // as it has, so the size stays right and only the content is wrong.
        std::string copy = bytes;
        copy.replace(offset, patch.size(), patch);
        const std::string other = folder.file("patched.texture");
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before it is read.
        std::ofstream(other, std::ios::binary | std::ios::trunc) << copy;
        const auto result = SynthMicTexture::read(other, 300);
        return !result.ok() && result.error().kind == SynthMicTextureError::Kind::corrupt;
    };
    float tooLoud = 1.5F;
    std::string loudBytes(4, '\0');
    // Copies the bytes of the float as they lie in memory; they replace sample 7, which starts at
    // byte 12 + 28 = 40. A value of 1.5 is refused as out of range.
    std::memcpy(loudBytes.data(), &tooLoud, 4);
    EXPECT_TRUE(corrupted(0, "HVT2"));
    // The length 4 is given because the string would otherwise end at the first zero byte.
    EXPECT_TRUE(corrupted(8, std::string("\x80\0\0\0", 4))) << "root note 128";
    EXPECT_TRUE(corrupted(12 + 4 * 7, loudBytes));
    // A missing file is reported as a different kind of error from a damaged one, so a caller can
    // tell them apart.
    EXPECT_EQ(
        SynthMicTexture::read(folder.file("absent.texture"), 300).error().kind, SynthMicTextureError::Kind::fileSystem);
}

} // namespace quillfen::synth_mic_texture_test
