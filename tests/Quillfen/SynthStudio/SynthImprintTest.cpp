#include "Quillfen/SynthStudio/SynthImprint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

using namespace quillfen;

namespace {

// Interleaved stereo frames: a sine of `frequency` on both channels (the right one inverted when
// `inverted`) in frames [from, to), silence elsewhere.
std::vector<float> loop(int frames, double frequency, int from, int to, bool inverted = false)
{
    std::vector<float> samples(2 * static_cast<std::size_t>(frames), 0.0F);
    for (int n = from; n < to; ++n) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * n / 48000));
        samples[2 * static_cast<std::size_t>(n)] = value;
        samples[2 * static_cast<std::size_t>(n) + 1] = inverted ? -value : value;
    }
    return samples;
}

std::size_t loudestBand(const std::vector<double>& bands)
{
    return static_cast<std::size_t>(std::max_element(bands.begin(), bands.end()) - bands.begin());
}

} // namespace

TEST(SynthImprint, ATonesBandIsTheLoudest)
{
    // C one octave below middle C sits on band 4; the loop's length does not matter, even below one
    // window (4,096 frames), where all eight windows cover the whole loop.
    for (const int frames : {96000, 4096, 1500}) {
        SCOPED_TRACE(frames);
        const auto bands = SynthImprint::bandsAnalyzing(loop(frames, 130.81, 0, frames));
        ASSERT_TRUE(bands);
        ASSERT_EQ(bands.value().size(), 32U);
        EXPECT_EQ(loudestBand(bands.value()), 4U);
        EXPECT_EQ(bands.value()[4], 1);
        EXPECT_TRUE(std::all_of(bands.value().begin(), bands.value().end(), [](double b) { return b >= 0 && b <= 1; }));
        // A quarter octave away the Q 4 band-pass lets through less.
        EXPECT_LT(bands.value()[3], 1);
        EXPECT_LT(bands.value()[5], 1);
        EXPECT_LT(bands.value()[20], 0.1);
    }
    // 1,046.5 Hz (three octaves up) lands twelve bands higher.
    const auto high = SynthImprint::bandsAnalyzing(loop(48000, 1046.5, 0, 48000));
    ASSERT_TRUE(high);
    EXPECT_EQ(loudestBand(high.value()), 16U);
}

TEST(SynthImprint, TheEightWindowsSpreadFromTheStartToTheEnd)
{
    // 48,000 frames: windows of 4,096 frames start every 6,272 frames, the last at 43,904.
    const auto atTheEnd = SynthImprint::bandsAnalyzing(loop(48000, 130.81, 43904, 48000));
    ASSERT_TRUE(atTheEnd);
    EXPECT_EQ(loudestBand(atTheEnd.value()), 4U);
    // A tone only between two windows is never heard.
    const auto between = SynthImprint::bandsAnalyzing(loop(48000, 130.81, 4096, 6272));
    ASSERT_FALSE(between);
    EXPECT_EQ(between.error(), SynthImprintError::corruptFile);
}

TEST(SynthImprint, SilenceFailsTheAnalysis)
{
    EXPECT_FALSE(SynthImprint::bandsAnalyzing(loop(48000, 130.81, 0, 0)));
    // Opposite channels cancel in the mono mix.
    EXPECT_FALSE(SynthImprint::bandsAnalyzing(loop(48000, 130.81, 0, 48000, true)));
    EXPECT_FALSE(SynthImprint::bandsAnalyzing(std::vector<float>{}));
    EXPECT_EQ(
        message(SynthImprintError::corruptFile), "The file couldn’t be opened because it isn’t in the correct format.");
}

TEST(SynthImprint, HarmonicsReadTheBandsAtTheirPositions)
{
    // Only band 11 sounds: harmonic 1 of A 440 reads at x ≈ 11.00003, almost exactly on it; the
    // second harmonic (x ≈ 15) hears nothing.
    SynthImprint single{std::vector<double>(32, 0.0)};
    single.bands[11] = 1;
    auto gains = single.harmonics(69, 0);
    EXPECT_NEAR(gains[0], 1, 1e-4);
    EXPECT_EQ(gains[1], 0);
    // A formant shift of 24 reads eight bands lower: band 3.
    SynthImprint lower{std::vector<double>(32, 0.0)};
    lower.bands[3] = 1;
    EXPECT_NEAR(lower.harmonics(69, 24)[0], 1, 1e-4);
    EXPECT_NEAR(lower.harmonics(69, 0)[0], 0, 1e-12);
    // Between bands the reading is interpolated: a formant shift of −1.5 reads half a band higher,
    // half way between bands 11 and 12.
    SynthImprint ramp{std::vector<double>(32, 0.0)};
    ramp.bands[12] = 1;
    EXPECT_NEAR(ramp.harmonics(69, -1.5)[0], 0.5, 1e-4);

    // Flat bands: each harmonic 1/√h of the rest, all 24 inside the bands (harmonic 24 at x ≈ 29.3),
    // scaled to sum to 1.
    const SynthImprint flat{std::vector<double>(32, 1.0)};
    gains = flat.harmonics(69, 0);
    EXPECT_NEAR(std::accumulate(gains.begin(), gains.end(), 0.0), 1, 1e-12);
    EXPECT_NEAR(gains[0], 1 / 8.439312191170442, 1e-12);
    EXPECT_NEAR(gains[3], gains[0] / 2, 1e-12);
    EXPECT_NEAR(gains[23], gains[0] / std::sqrt(24.0), 1e-12);
}

TEST(SynthImprint, HarmonicsOutsideTheBandsOrAbove20kHzAreSilent)
{
    const SynthImprint flat{std::vector<double>(32, 1.0)};
    // Note 127: harmonic 1 (12,544 Hz, x ≈ 30.3) is inside, harmonic 2 is above 20 kHz.
    auto gains = flat.harmonics(127, 0);
    EXPECT_NEAR(gains[0], 1, 1e-12);
    EXPECT_TRUE(std::all_of(gains.begin() + 1, gains.end(), [](double g) { return g == 0; }));
    // Shifted beyond the last band, or an imprint of few bands: nothing.
    gains = flat.harmonics(127, -24);
    EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](double g) { return g == 0; }));
    const SynthImprint few{std::vector<double>(8, 1.0)};
    gains = few.harmonics(127, 0);
    EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](double g) { return g == 0; }));
    // Below the first band: note 24 (32.7 Hz) harmonic 1 is at x = −4.
    gains = flat.harmonics(24, 0);
    EXPECT_EQ(gains[0], 0);
    EXPECT_GT(gains[1], 0);
    // Sums below 1 are kept as they are.
    SynthImprint quiet{std::vector<double>(32, 0.0)};
    quiet.bands[11] = 0.25;
    EXPECT_NEAR(quiet.harmonics(69, 0)[0], 0.25, 1e-4);
}

TEST(SynthImprint, JsonHoldsTheBands)
{
    const SynthImprint imprint{{0.25, 1, 0.5}};
    const auto json = encodeSynthImprint(imprint);
    EXPECT_EQ(json.dump(), R"({"bands":[0.25,1.0,0.5]})");
    const auto decoded = decodeSynthImprint(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), imprint);
    EXPECT_FALSE(decodeSynthImprint(nlohmann::json::object()));
    EXPECT_FALSE(decodeSynthImprint(nlohmann::json{{"bands", {0.5, "loud"}}}));
    EXPECT_FALSE(decodeSynthImprint(nlohmann::json{{"bands", 1}}));
}
