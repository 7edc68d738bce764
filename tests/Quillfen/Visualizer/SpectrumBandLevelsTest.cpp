#include "Quillfen/Visualizer/SpectrumBandLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillfen {
namespace {

std::vector<float> sine(double frequency, double amplitude, double rate, std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    }
    return samples;
}

TEST(SpectrumBandLevelsTest, DegenerateInputsGiveZerosOrNothing)
{
    const auto tone = sine(1000, 0.5, 48000, 256);
    EXPECT_TRUE(spectrumBandLevels(tone, 0, 48000).empty());
    EXPECT_TRUE(spectrumBandLevels(tone, -4, 48000).empty());
    const std::vector<double> zeros(28, 0.0);
    EXPECT_EQ(spectrumBandLevels({}, 28, 48000), zeros);
    EXPECT_EQ(spectrumBandLevels(tone, 28, 0), zeros);
    EXPECT_EQ(spectrumBandLevels(tone, 28, std::numeric_limits<double>::quiet_NaN()), zeros);
    EXPECT_EQ(spectrumBandLevels(std::vector<float>(256, 0.0F), 28, 48000), zeros);
}

TEST(SpectrumBandLevelsTest, ShortBlocksGiveEveryBandTheirLoudness)
{
    const auto levels = spectrumBandLevels(std::vector<float>(15, 0.1F), 28, 48000);
    ASSERT_EQ(levels.size(), 28U);
    for (const double level : levels) {
        EXPECT_NEAR(level, std::pow(0.42, 0.58), 1e-6);
    }
    // Sixteen samples already take the spectrum: a tone is no longer level across the bands.
    const auto spectrum = spectrumBandLevels(sine(3000, 0.5, 48000, 16), 28, 48000);
    EXPECT_NE(*std::min_element(spectrum.begin(), spectrum.end()), *std::max_element(spectrum.begin(), spectrum.end()));
}

// A tone lifts the band that holds its frequency and leaves the bands an octave away far below it. At
// 48 kHz a bin is 187.5 Hz wide: band 13 holds bins 6 to 8, band 27 bins 55 to 64.
TEST(SpectrumBandLevelsTest, ATonesBandRisesAndBandsAnOctaveAwayStayLow)
{
    struct Case {
        double frequency;
        std::size_t band;
    };
    for (const Case c : {Case{1312.5, 13}, Case{11250, 27}}) {
        SCOPED_TRACE(c.frequency);
        const auto levels = spectrumBandLevels(sine(c.frequency, 0.05, 48000, 256), 28, 48000);
        ASSERT_EQ(levels.size(), 28U);
        EXPECT_GT(levels[c.band], 0.3);
        const auto octaveBelow = spectrumBandLevels(sine(c.frequency / 2, 0.05, 48000, 256), 28, 48000);
        EXPECT_LT(octaveBelow[c.band], levels[c.band] * 0.5);
        if (c.frequency * 2 < 12000) {
            const auto octaveAbove = spectrumBandLevels(sine(c.frequency * 2, 0.05, 48000, 256), 28, 48000);
            EXPECT_LT(octaveAbove[c.band], levels[c.band] * 0.5);
        }
    }
    // The lowest bands read the same bin at 48 kHz: they differ only by the boost of the higher bands.
    const auto low = spectrumBandLevels(sine(187.5, 0.02, 48000, 256), 28, 48000);
    EXPECT_GT(low[0], 0.1);
    EXPECT_NEAR(low[3] / low[0], std::pow(1 + 1.35 * 3 / 28, 0.56), 1e-9);
}

TEST(SpectrumBandLevelsTest, LoudTonesSaturateAndOnlyTheLast256SamplesCount)
{
    const auto loud = spectrumBandLevels(sine(1312.5, 1.0, 48000, 256), 28, 48000);
    EXPECT_EQ(loud[13], 1.0);
    for (const double level : loud) {
        EXPECT_GE(level, 0.0);
        EXPECT_LE(level, 1.0);
    }
    auto block = sine(1312.5, 1.0, 48000, 1024);
    std::fill(block.end() - 256, block.end(), 0.0F);
    EXPECT_EQ(spectrumBandLevels(block, 28, 48000), std::vector<double>(28, 0.0));
}

TEST(SpectrumBandLevelsTest, OtherRatesAndVeryLowRatesStayInsideTheSpectrum)
{
    // 24 kHz (the voice's rate): 93.75 Hz bins, band 27 holds bins 99 to 117.
    const auto voice = spectrumBandLevels(sine(10000, 0.05, 24000, 256), 28, 24000);
    EXPECT_EQ(std::max_element(voice.begin(), voice.end()) - voice.begin(), 27);
    for (const double rate : {50.0, 100.0, 1.0}) {
        const auto levels = spectrumBandLevels(sine(10, 0.5, rate, 256), 28, rate);
        EXPECT_EQ(levels.size(), 28U);
    }
}

} // namespace
} // namespace quillfen
