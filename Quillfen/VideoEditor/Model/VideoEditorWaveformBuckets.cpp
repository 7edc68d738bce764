/*
 * Turns sample or peak values into the bars of a clip's waveform. A width gives a bar count,
 * values are reduced to the maximum of each bucket, and short inputs are stretched to fill the
 * bars. For clips with changing speed, the time map tells which source moment belongs under each
 * bar. Stored peaks can also be cut or resampled to the trimmed, retimed clip. The functions share
 * no state, and empty input gives an empty result.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorWaveformBuckets.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

std::int64_t waveformBucketCount(double width)
{
    if (!std::isfinite(width))
        return 1;
    // One bucket per two units of width: 300 gives 150, and widths from 32768 up stay at 16384.
    // Limiting before the cast keeps the value within the integer's range.
    const double v = width < 0 ? 0 : std::min(width * 0.5, 16384.0);
    return std::max<std::int64_t>(static_cast<std::int64_t>(v), 1);
}

std::vector<float> waveformBucketMaxima(std::span<const float> values, std::int64_t count)
{
    const auto length = static_cast<std::int64_t>(values.size());
    if (length == 0 || count < 1)
        return {};
    // With no more buckets than values, each bucket holds at least one, so values[from] exists.
    const std::int64_t n = std::min(count, length);
    std::vector<float> maxima;
    maxima.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        // The integer bounds meet without gaps or overlap: 10 values in 4 buckets split at 0, 2,
        // 5, 7 and 10.
        const auto from = static_cast<std::size_t>(i * length / n);
        const auto to = static_cast<std::size_t>((i + 1) * length / n);
        float result = values[from];
        for (std::size_t k = from + 1; k < to; ++k) {
            if (values[k] > result)
                result = values[k];
        }
        maxima.push_back(result);
    }
    return maxima;
}

std::vector<float> waveformBarHeights(std::span<const float> values, std::int64_t count)
{
    const std::vector<float> buckets = waveformBucketMaxima(values, count);
    const auto m = static_cast<std::int64_t>(buckets.size());
    // This also covers a count below 1, which must not reach the vector size below.
    if (m == 0)
        return {};
    std::vector<float> bars(static_cast<std::size_t>(count));
    // Fewer buckets than bars are repeated: 3 buckets over 6 bars are read as 0, 0, 1, 1, 2, 2.
    for (std::int64_t i = 0; i < count; ++i)
        bars[static_cast<std::size_t>(i)] = buckets[static_cast<std::size_t>(std::min(i * m / count, m - 1))];
    return bars;
}

std::vector<double> waveformSourceTimes(std::int64_t count, const VideoEditorTimeMap& timeMap)
{
    std::vector<double> times;
    if (count < 1)
        return times;
    times.reserve(static_cast<std::size_t>(count));
    const double total = timeMap.end();
    // Each bar is sampled at its middle: 4 bars over 2 s ask for 0.25, 0.75, 1.25 and 1.75 s.
    for (std::int64_t i = 0; i < count; ++i)
        times.push_back(timeMap.segments.empty()
                ? 0.0
                : timeMap.sourceTime((static_cast<double>(i) + 0.5) / static_cast<double>(count) * total));
    return times;
}

std::vector<float> waveformFallbackPeaks(std::span<const float> peaks, double trimStart, double trimEnd,
    double sourceDuration, const VideoEditorTimeMap& timeMap)
{
    const auto n = static_cast<std::int64_t>(peaks.size());
    if (n == 0 || !(sourceDuration > 0))
        return {};
    // A single segment means constant speed, so the peaks keep their spacing and a plain slice is
    // enough.
    if (timeMap.segments.size() < 2) {
        const auto index = [n](double fraction, std::int64_t low) {
            // The clamp comes before the cast because converting an out-of-range double to an
            // integer is undefined.
            const double scaled
                = std::isfinite(fraction) ? std::clamp(fraction * static_cast<double>(n), -1.0, 1e18) : 0;
            return std::max(static_cast<std::int64_t>(scaled), low);
        };
        // The slice holds at least one peak, as hi is never below lo + 1. With 100 peaks over 10 s
        // and 2.5 s trimmed at each end, it is 25 up to but not including 75.
        const std::int64_t lo = std::min(index(trimStart / sourceDuration, 0), n - 1);
        const std::int64_t hi = std::min(index((sourceDuration - trimEnd) / sourceDuration, lo + 1), n);
        return {peaks.begin() + lo, peaks.begin() + hi};
    }
    const double total = timeMap.end();
    // Dividing by n - 1 puts the first and last samples on the clip's two ends; the minimum of 1
    // covers a single peak.
    const double last = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        // Even steps in clip time become uneven steps in the source, so fast parts skip peaks and
        // slow parts repeat them.
        const double source = timeMap.sourceTime(static_cast<double>(k) / last * total);
        const double scaled = source / sourceDuration * static_cast<double>(n - 1);
        const std::int64_t j = std::isfinite(scaled)
            ? std::clamp(static_cast<std::int64_t>(std::clamp(scaled, -1.0, 1e18)), std::int64_t{0}, n - 1)
            : 0;
        values.push_back(peaks[static_cast<std::size_t>(j)]);
    }
    return values;
}

} // namespace quillfen
