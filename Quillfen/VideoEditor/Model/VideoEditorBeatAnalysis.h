#pragma once

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"
#include "core/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

struct OpenedAudioFile;

// The rhythm of one clip's audio: an energy-envelope onset detector with an inter-onset tempo estimate.
// Every time is on the project timeline.
struct VideoEditorBeatAnalysis {
    // Beats per minute; absent when no tempo could be estimated (always for a clip whose speed changes).
    std::optional<double> bpm;
    // How much onset material the estimate rests on: (picked onsets − 1) / 12, within 0...1.
    double confidence = 0;
    // The first 128 onsets.
    std::vector<double> transientTimes;
    // A regular grid from the first onset at the tempo (at most 512), or the onsets without a tempo.
    std::vector<double> beatTimes;
    // 160 values in 0...1 outlining the loudness of the analysed span, start to end.
    std::vector<float> waveformPeaks;

    bool operator==(const VideoEditorBeatAnalysis&) const = default;
};

namespace beatanalysis {
inline constexpr int blockFrames = 1024;
inline constexpr double maximumSeconds = 600;
inline constexpr int outlineCount = 160;
inline constexpr std::size_t maximumTransients = 128;
inline constexpr std::size_t maximumBeats = 512;
} // namespace beatanalysis

// Analyses the clip's audio file (its rendered file when it has one) between the trims, on at most the
// first 600 seconds after the trimmed head, in blocks of 1024 frames; times are placed on the timeline
// from `timelineStart`, through `timeMap` when the clip has one. Fails with the opening error of the
// clip editor's file opener, the read error, or the cancellation error once `isCancelled` answers true
// (asked before every block and after the last). A window with nothing in it gives the empty analysis.
// Synchronous: for a background task.
Result<VideoEditorBeatAnalysis, AudioEditorError> analyzeBeats(const std::string& path,
    const std::optional<VideoEditorTimeMap>& timeMap, double trimStart, double trimEnd, double timelineStart,
    const std::function<bool()>& isCancelled = {});
// The same over a file already opened.
Result<VideoEditorBeatAnalysis, AudioEditorError> analyzeBeats(OpenedAudioFile& file,
    const std::optional<VideoEditorTimeMap>& timeMap, double trimStart, double trimEnd, double timelineStart,
    const std::function<bool()>& isCancelled = {});

// The onsets, tempo, grid and outline of an energy envelope (one value per `hop` seconds) over
// `duration` seconds (the envelope's own length when absent), with every time shifted by `offset`.
VideoEditorBeatAnalysis detectBeats(
    const std::vector<float>& envelope, std::optional<double> duration, double hop, double offset);

// The median tempo of the intervals between consecutive picked envelope positions, folded into 70...180
// beats per minute; intervals below 0.2 s or above 2 s do not count. None with fewer than three peaks.
std::optional<double> estimateTempo(const std::vector<int>& peaks, double hop);

// `values` reduced to `count` bucket maxima, relative to the largest value and square-root compressed,
// each within 0...1.
std::vector<float> downsamplePeaks(const std::vector<float>& values, int count);

// Beat times at `bpm` (20...300) from max(start, 0) up to `end`, at most 512.
std::vector<double> makeBeatGrid(double bpm, double start, double end);

} // namespace quillfen
