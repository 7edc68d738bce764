#pragma once

#include <string>
#include <vector>

namespace quillfen {

// Timeline times as the editor prints them: "%d:%02d.%d" (minutes, seconds, tenths); negative times
// print as 0:00.0.
std::string audioTimelineTimeText(double seconds);

// The ruler's tick spacing in seconds for a zoom of `pointsPerSecond`.
double audioTimelineTickInterval(double pointsPerSecond);

// The coarse peaks a timeline waveform draws before its detailed read lands: the slice of the clip's
// overview `peaks` that the trimmed part covers (at least one peak); empty without peaks or duration.
std::vector<float> timelineWaveformFallback(
    const std::vector<float>& peaks, double trimStart, double trimEnd, double sourceDuration);

// The source times a timeline waveform reads its `count` detailed peaks at: the middle of each bar's
// share of the selection.
std::vector<double> timelineWaveformTimes(int count, double selectionStart, double selectionEnd);

// The heights of `count` bars drawn from the bucket maxima of the values shown (at most one bucket per
// bar): each bar takes its share of the buckets, so with fewer buckets than bars neighbouring bars
// repeat one.
std::vector<float> timelineWaveformBars(const std::vector<float>& buckets, int count);

} // namespace quillfen
