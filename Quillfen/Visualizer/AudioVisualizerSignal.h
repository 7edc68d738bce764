#pragma once

#include <limits>
#include <vector>

namespace quillfen {

// What the presets read of a set of band levels besides the levels themselves.
struct AudioVisualizerSignal {
    std::vector<double> values; // each level clamped into 0...1; never empty
    double amplitude = 0; // mean of every value
    double bass = 0; // mean of the lowest third of the bands
    double mid = 0; // mean of the middle third
    double treble = 0; // mean of the top third
    double centroid = 0.5; // level-weighted mean band position in 0...1; 0.5 for silence

    AudioVisualizerSignal()
        : values{0}
    {
    }
    explicit AudioVisualizerSignal(const std::vector<double>& levels);

    friend bool operator==(const AudioVisualizerSignal&, const AudioVisualizerSignal&) = default;
};

// The levels clamped into 0...1 (not-a-number reads 0); an empty list reads as one silent band.
std::vector<double> clampedAudioVisualizerLevels(const std::vector<double>& levels);

// One step of the slow second smoothing that shapes the animated presets' motion: towards each new
// level (clamped, not-a-number as 0) by 0.18 when rising and 0.08 otherwise. When the band counts
// differ (the first step too) the new levels are taken as they are, clamped.
std::vector<double> stabilizedAudioVisualizerLevels(
    const std::vector<double>& previous, const std::vector<double>& next);

// Finds beats in the low end of the signal: a rise of energy well above a slowly following baseline,
// at most one beat every 0.22 s. Times are seconds since 1 January 2001 UTC.
struct AudioVisualizerBeatTracker {
    int sequence = 0; // beats found so far
    double mostRecentBeatTime = -std::numeric_limits<double>::infinity();
    double baseline = 0; // 0 until energy has been seen
    double previousEnergy = 0;

    void update(double amplitude, double bass, double time);

    friend bool operator==(const AudioVisualizerBeatTracker&, const AudioVisualizerBeatTracker&) = default;
};

// The 33 x 33 height map of the fractal terrain: midpoint displacement from a seeded generator,
// normalised into -1...1. The same seed and roughness always give the same map.
struct FractalTerrainHeightMap {
    static constexpr int side = 33;
    std::vector<double> values; // row by row, index = row x 33 + column

    FractalTerrainHeightMap(unsigned long long seed, double roughness);
    // The bilinear height at the fractions x (columns) and y (rows), each clamped into 0...1.
    double sample(double x, double y) const;
};

} // namespace quillfen
