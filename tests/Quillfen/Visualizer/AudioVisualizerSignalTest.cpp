// The signal the presets read from the bands, the slow smoothing of the animated presets, the beat
// tracker and the fractal terrain's height map.
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace quillfen;

namespace {

struct SignalCase {
    std::string name;
    std::vector<double> levels;
    std::vector<double> values;
    double amplitude;
    double bass;
    double mid;
    double treble;
    double centroid;
};

std::vector<double> twentyEightBands()
{
    std::vector<double> levels(28, 0.0);
    for (int i = 0; i < 9; ++i) {
        levels[i] = 0.9; // bass: bands 0 to 8
    }
    for (int i = 9; i < 18; ++i) {
        levels[i] = 0.3; // mid: bands 9 to 17
    }
    return levels; // treble: bands 18 to 27 silent
}

} // namespace

TEST(AudioVisualizerSignal, MeansOverThirdsAndTheCentroid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> bands = twentyEightBands();
    // Centroid of the 28 bands: sum of i/27 x level over the sum of the levels.
    double weighted = 0;
    double sum = 0;
    for (int i = 0; i < 28; ++i) {
        weighted += i / 27.0 * bands[i];
        sum += bands[i];
    }
    const std::vector<SignalCase> cases{
        {"empty reads as one silent band", {}, {0}, 0, 0, 0, 0, 0.5},
        {"one band: no mid, no treble", {0.5}, {0.5}, 0.5, 0.5, 0, 0, 0},
        {"two bands: no treble", {0.2, 0.8}, {0.2, 0.8}, 0.5, 0.2, 0.8, 0, 0.8},
        {"three bands, one each", {0.2, 0.4, 0.6}, {0.2, 0.4, 0.6}, 0.4, 0.2, 0.4, 0.6, (0.5 * 0.4 + 0.6) / 1.2},
        {"clamped before use", {-1, 2, nan}, {0, 1, 0}, 1.0 / 3, 0, 1, 0, 0.5},
        {"silence", std::vector<double>(28, 0.0), std::vector<double>(28, 0.0), 0, 0, 0, 0, 0.5},
        {"28 bands", bands, bands, sum / 28, 0.9, 0.3, 0, weighted / sum},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioVisualizerSignal signal(c.levels);
        EXPECT_EQ(signal.values, c.values);
        EXPECT_NEAR(signal.amplitude, c.amplitude, 1e-12);
        EXPECT_NEAR(signal.bass, c.bass, 1e-12);
        EXPECT_NEAR(signal.mid, c.mid, 1e-12);
        EXPECT_NEAR(signal.treble, c.treble, 1e-12);
        EXPECT_NEAR(signal.centroid, c.centroid, 1e-12);
    }
}

TEST(AudioVisualizerSignal, StabiliserRisesFasterThanItFallsAndRestartsOnANewBandCount)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto step = stabilizedAudioVisualizerLevels({0.5, 0.5, 0.5, 0.5}, {1, 0, 0.5, nan});
    ASSERT_EQ(step.size(), 4U);
    EXPECT_DOUBLE_EQ(step[0], 0.5 + 0.18 * 0.5);
    EXPECT_DOUBLE_EQ(step[1], 0.5 - 0.08 * 0.5);
    EXPECT_DOUBLE_EQ(step[2], 0.5); // equal counts as falling: no change
    EXPECT_DOUBLE_EQ(step[3], 0.5 - 0.08 * 0.5); // not a number is smoothed as 0

    // The first step, and any change of the band count, takes the new levels clamped and unsmoothed.
    EXPECT_EQ(stabilizedAudioVisualizerLevels({}, {0.7, 1.4, -0.2}), (std::vector<double>{0.7, 1, 0}));
    EXPECT_EQ(stabilizedAudioVisualizerLevels({0.1, 0.1}, {0.9}), (std::vector<double>{0.9}));

    // A drop to silence takes one step to 92 % of the previous values.
    const auto dropped = stabilizedAudioVisualizerLevels({0.8, 0.4}, {0, 0});
    EXPECT_DOUBLE_EQ(dropped[0], 0.8 * 0.92);
    EXPECT_DOUBLE_EQ(dropped[1], 0.4 * 0.92);
}

TEST(AudioVisualizerBeatTracker, FindsRisesAtMostOnceIn220Milliseconds)
{
    AudioVisualizerBeatTracker tracker;
    EXPECT_EQ(tracker.mostRecentBeatTime, -std::numeric_limits<double>::infinity());
    // The first update only seeds the baseline, however loud.
    tracker.update(1, 1, 10.0);
    EXPECT_EQ(tracker.sequence, 0);
    EXPECT_DOUBLE_EQ(tracker.baseline, 1);

    AudioVisualizerBeatTracker beats;
    beats.update(0.2, 0.2, 100.0);
    beats.update(1, 1, 101.0);
    EXPECT_EQ(beats.sequence, 1);
    EXPECT_DOUBLE_EQ(beats.mostRecentBeatTime, 101.0);
    EXPECT_NEAR(beats.baseline, 0.2 + 0.8 * 0.035, 1e-12); // climbs slowly
    EXPECT_DOUBLE_EQ(beats.previousEnergy, 1);
    // A second rise 0.15 s later is no new beat; one 0.5 s after the first is.
    beats.update(0.2, 0.2, 101.1);
    beats.update(1, 1, 101.15);
    EXPECT_EQ(beats.sequence, 1);
    beats.update(0.2, 0.2, 101.3);
    beats.update(1, 1, 101.5);
    EXPECT_EQ(beats.sequence, 2);
    EXPECT_DOUBLE_EQ(beats.mostRecentBeatTime, 101.5);

    // A constant loud signal beats once and then no more.
    AudioVisualizerBeatTracker constant;
    constant.update(0.2, 0.2, 0);
    for (int second = 1; second <= 20; ++second) {
        constant.update(1, 1, second);
    }
    EXPECT_EQ(constant.sequence, 1);

    // After complete silence the first sound only seeds the baseline again.
    AudioVisualizerBeatTracker silence;
    silence.update(0, 0, 0);
    silence.update(1, 1, 1);
    EXPECT_EQ(silence.sequence, 0);
    // Quiet sound (energy at most 0.13) never beats.
    AudioVisualizerBeatTracker quiet;
    quiet.update(0.01, 0.01, 0);
    quiet.update(0.13, 0.13, 1);
    EXPECT_EQ(quiet.sequence, 0);
}

TEST(FractalTerrainHeightMap, IsReproducibleNormalisedAndSampledBilinearly)
{
    const FractalTerrainHeightMap map(7319, 0.55);
    ASSERT_EQ(map.values.size(), 33U * 33U);
    const auto [low, high] = std::minmax_element(map.values.begin(), map.values.end());
    EXPECT_DOUBLE_EQ(*low, -1);
    EXPECT_DOUBLE_EQ(*high, 1);
    EXPECT_EQ(FractalTerrainHeightMap(7319, 0.55).values, map.values);
    EXPECT_NE(FractalTerrainHeightMap(7320, 0.55).values, map.values);
    // Seeds below 2 count as 1; roughness is clamped.
    EXPECT_EQ(FractalTerrainHeightMap(0, 0.3).values, FractalTerrainHeightMap(1, 0.3).values);
    EXPECT_EQ(FractalTerrainHeightMap(5, 7).values, FractalTerrainHeightMap(5, 1).values);

    EXPECT_DOUBLE_EQ(map.sample(0, 0), map.values[0]);
    EXPECT_DOUBLE_EQ(map.sample(1, 1), map.values[33 * 33 - 1]);
    EXPECT_DOUBLE_EQ(map.sample(-3, 5), map.values[32 * 33]); // clamped: column 0, row 32
    EXPECT_DOUBLE_EQ(map.sample(0.5, 0), map.values[16]);
    EXPECT_NEAR(
        map.sample(1.0 / 64, 1.0 / 64), (map.values[0] + map.values[1] + map.values[33] + map.values[34]) / 4, 1e-12);
}
