#include "Quillfen/ClipEditor/AudioTimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen {

std::string audioTimelineTimeText(double seconds)
{
    const double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const auto whole = static_cast<long long>(t);
    const auto tenths = static_cast<long long>(std::floor(t * 10)) % 10;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60, tenths);
    return text;
}

double audioTimelineTickInterval(double pointsPerSecond)
{
    if (pointsPerSecond >= 90)
        return 1;
    if (pointsPerSecond >= 42)
        return 2;
    if (pointsPerSecond >= 12)
        return 5;
    const double target = 60 / std::max(pointsPerSecond, 0.001);
    const double m = std::pow(10.0, std::floor(std::log10(target)));
    for (const double step : {m, 2 * m, 5 * m})
        if (step >= target)
            return step;
    return 10 * m;
}

std::vector<float> timelineWaveformFallback(
    const std::vector<float>& peaks, double trimStart, double trimEnd, double sourceDuration)
{
    const auto n = static_cast<long long>(peaks.size());
    if (n == 0 || !(sourceDuration > 0))
        return {};
    const long long lo = std::min(std::max(static_cast<long long>(trimStart / sourceDuration * n), 0LL), n - 1);
    const long long hi
        = std::min(std::max(static_cast<long long>((sourceDuration - trimEnd) / sourceDuration * n), lo + 1), n);
    return {peaks.begin() + lo, peaks.begin() + hi};
}

std::vector<double> timelineWaveformTimes(int count, double selectionStart, double selectionEnd)
{
    std::vector<double> times;
    const double total = std::max(selectionEnd - selectionStart, 0.0);
    for (int i = 0; i < count; ++i)
        times.push_back(selectionStart + (static_cast<double>(i) + 0.5) / count * total);
    return times;
}

std::vector<float> timelineWaveformBars(const std::vector<float>& buckets, int count)
{
    const auto m = static_cast<long long>(buckets.size());
    if (m == 0 || count < 1)
        return {};
    std::vector<float> bars(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i)
        bars[static_cast<std::size_t>(i)] = buckets[static_cast<std::size_t>(std::min(i * m / count, m - 1))];
    return bars;
}

} // namespace quillfen
