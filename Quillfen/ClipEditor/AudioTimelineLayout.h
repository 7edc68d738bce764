#pragma once

#include <string>
#include <vector>

namespace quillfen {

// Timeline times as the editor prints them: "%d:%02d.%d" (minutes, seconds, tenths); negative times
// print as 0:00.0.
std::string audioTimelineTimeText(double seconds);

// The ruler's tick spacing in seconds for a zoom of `pointsPerSecond`.
double audioTimelineTickInterval(double pointsPerSecond);

// How many waveform bars a row of `width` points draws: one per two points, at least 1, at most 16,384.
int timelineWaveformBarCount(double width);

// The coarse peaks a timeline waveform draws before its detailed read lands: the slice of the clip's
// overview `peaks` that the trimmed part covers (at least one peak); empty without peaks or duration.
std::vector<float> timelineWaveformFallback(
    const std::vector<float>& peaks, double trimStart, double trimEnd, double sourceDuration);

// The source times a timeline waveform reads its `count` detailed peaks at: the middle of each bar's
// share of the selection.
std::vector<double> timelineWaveformTimes(int count, double selectionStart, double selectionEnd);

// `values` reduced to `count` bars: bucket maxima, repeated across neighbouring bars when there are
// fewer values than bars.
std::vector<float> timelineWaveformBars(const std::vector<float>& values, int count);

} // namespace quillfen
