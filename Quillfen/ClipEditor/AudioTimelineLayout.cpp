/*
 * Formats timeline times and picks the ruler's tick spacing from the zoom, without keeping any
 * state.
 */
#include "Quillfen/ClipEditor/AudioTimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen {

std::string audioTimelineTimeText(double seconds)
{
    const double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const auto whole = static_cast<long long>(t);
    // Cut, not rounded, so 59.97 s prints as 0:59.9.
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
    // Aims for ticks at least 60 points apart: at 10 points per second the target is 6, m is 1,
    // and the step becomes 10 s.
    const double target = 60 / std::max(pointsPerSecond, 0.001);
    const double m = std::pow(10.0, std::floor(std::log10(target)));
    for (const double step : {m, 2 * m, 5 * m})
        if (step >= target)
            return step;
    return 10 * m;
}

} // namespace quillfen
