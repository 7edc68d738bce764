#pragma once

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

} // namespace quillfen
