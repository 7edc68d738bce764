#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace quillfen {

struct DJDeckPCMBuffer;

// What a deck learns of a track when it loads it: a 180-point peak overview and the snare-like hits
// with how clearly they stand out.
struct DJDeckTrackAnalysis {
    std::vector<float> waveformPeaks; // 0...1, in time order; empty when there was nothing to analyse
    std::vector<double> snareTimes; // seconds, ascending, at most 2048
    double snareConfidence = 0; // 0...1

    static DJDeckTrackAnalysis empty() { return {}; }
    bool operator==(const DJDeckTrackAnalysis&) const = default;
};

struct DJDeckSnareAnalysis {
    std::vector<double> snareTimes;
    double confidence = 0;
};

// The tempo of the track's first 60 seconds (channels averaged), or nothing when none stands out.
std::optional<double> detectDJDeckBPM(const DJDeckPCMBuffer& buffer);
// The tempo of mono samples: an onset envelope of 5 ms frames, autocorrelated over the tempi 70...180
// BPM in steps of 0.25 with a mild preference for 120; within 70...180 and rounded to one decimal.
std::optional<double> estimateDJDeckBPM(const float* samples, std::size_t count, double sampleRate);
// How much of a track's start the snares are looked for in.
inline constexpr double djDeckSnareAnalysisSeconds = 1200;

// The overview (180 peaks) and the snares of the first 20 minutes.
DJDeckTrackAnalysis analyzeDJDeckTrack(const DJDeckPCMBuffer& buffer);
// The overview alone: 180 peaks over the whole track.
std::vector<float> djDeckTrackPeaks(const DJDeckPCMBuffer& buffer);
// `peakCount` buckets over `frameCount` frames of every channel, normalised to the largest when it is
// above 0.
std::vector<float> djDeckWaveformPeaks(
    const float* const* channelData, int channelCount, std::size_t frameCount, int peakCount);
DJDeckSnareAnalysis djDeckSnareAnalysis(const float* samples, std::size_t count, double sampleRate);

// The rate that makes a track of `sourceBPM` sound at `targetBPM`, allowing half and double time
// (octave jumps up to three either way): the candidate within 0.5...2 closest to 1.
double djDeckTempoMatchRate(double targetBPM, double sourceBPM);
// The rate that moves a deck's effective tempo by `bpmDelta`, within 0.5...2.
std::optional<double> djDeckPlaybackRate(double detectedBPM, double currentRate, double bpmDelta);

} // namespace quillfen
