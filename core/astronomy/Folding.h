#pragma once

#include <cmath>

namespace quillfen::astronomy {

inline constexpr double radiansPerDegree = 0.017453292519943295;
inline constexpr double pi = 3.141592653589793;

// Folds `value` into [0, period): the floating remainder (which keeps the sign of `value`), plus
// `period` when that remainder is negative. A tiny negative remainder would round up to `period`
// itself; that is the same angle as 0 and is returned as 0, so results never reach `period`.
// Not-a-number stays not-a-number.
inline double fold(double value, double period)
{
    double r = std::fmod(value, period);
    if (r < 0) {
        r += period;
    }
    return r >= period ? 0.0 : r;
}

// A fold into [0, 2π) converted to degrees, kept below 360 where the conversion rounds up.
inline double foldedDegrees(double radians)
{
    const double degrees = fold(radians, 2 * pi) / radiansPerDegree;
    return degrees >= 360.0 ? 0.0 : degrees;
}

// Days since J2000.0 (Julian date minus 2451545.0) from seconds since 1970-01-01 UTC.
inline double daysSinceJ2000(double unixSeconds)
{
    return unixSeconds / 86400 + 2440587.5 - 2451545;
}

} // namespace quillfen::astronomy
