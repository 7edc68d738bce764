#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillfen {

// How many buckets (bars) a timeline waveform `width` points wide draws: one per two points, the
// fraction dropped, at least 1 and at most 16,384; a width that is not finite gives 1.
std::int64_t waveformBucketCount(double width);

// `values` reduced to min(count, values.size()) buckets that follow each other without gap or overlap,
// each the plain (signed) maximum of its values: a bucket's first value, replaced by every later one
// that is strictly greater (so a NaN opening a bucket stays, a later NaN never replaces). Empty for an
// empty run or a count below 1.
std::vector<float> waveformBucketMaxima(std::span<const float> values, std::int64_t count);

// The heights of `count` bars drawn from `values`: the values reduced to at most `count` bucket maxima
// (so that with more values than bars each bar shows the loudest of its share), and each bar taking its
// share of the buckets (with fewer buckets than bars neighbouring bars repeat one). Empty for no values
// or a count below 1.
std::vector<float> waveformBarHeights(std::span<const float> values, std::int64_t count);

// The source times the `count` bars of a clip's waveform read their detailed peaks at: the middle of
// each bar's share of the clip's time on the timeline, through `timeMap` (so a speed change warps them);
// all 0 for a map without segments.
std::vector<double> waveformSourceTimes(std::int64_t count, const VideoEditorTimeMap& timeMap);

// The coarse peaks drawn before the detailed ones are read, from the `peaks` evenly spaced over the
// whole source: with fewer than two segments in the map the slice the trims keep (at least one peak);
// with more (speed keyframes) as many peaks as there are, each the peak at the source time the map gives
// for its share of the clip. Empty without peaks or a source duration.
std::vector<float> waveformFallbackPeaks(std::span<const float> peaks, double trimStart, double trimEnd,
    double sourceDuration, const VideoEditorTimeMap& timeMap);

} // namespace quillfen
