/*
 * Computes the measures and angles for an analog clock face as pure functions with no shared
 * state. The widget size becomes a centre, radius and scale, which the numeral and pin sizes then
 * build on. Separately, a time becomes fractional hand values, and these become screen angles.
 */
#include "Quillfen/SystemCards/AnalogClockGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

AnalogClockMetrics analogClockMetrics(double width, double height)
{
    AnalogClockMetrics metrics;
    metrics.centerX = width / 2;
    metrics.centerY = height / 2;
    // Below a 32-point shorter side the floor of 12 takes over, so under 24 points the circle is
    // larger than its box.
    metrics.radius = std::max(std::min(width, height) / 2 - 4, 12.0);
    // The clamp stops widths shrinking or growing with extreme sizes: a 100-point square has
    // radius 46 and scale about 0.71.
    metrics.scale = std::clamp(metrics.radius / 65, 0.52, 1.15);
    return metrics;
}

AnalogClockHandProportions analogClockHandProportions(DesktopAnalogClockFace face)
{
    using F = DesktopAnalogClockFace;
    switch (face) {
    case F::minimal:
        return {0.48, 2.4, 0.74, 1.35, 0.8, 0.65, 2.5};
    case F::classic:
    case F::roman:
    case F::sector:
        return {0.48, 3.2, 0.7, 2.0, 0.76, 0.8, 2.5};
    case F::railway:
        return {0.45, 3.6, 0.68, 2.6, 0.79, 0.8, 2.5};
    case F::bauhaus:
        return {0.43, 4.8, 0.72, 2.8, 0.78, 1.0, 3.4};
    case F::pilot:
        return {0.46, 5.2, 0.7, 3.2, 0.78, 0.9, 3.4};
    case F::california:
        return {0.46, 3.8, 0.68, 2.3, 0.77, 0.8, 2.5};
    case F::eclipse:
        return {0.44, 3.4, 0.72, 1.8, 0.8, 0.75, 2.5};
    case F::orbit:
        // Callers must check the seconds length before using it, as it is empty here.
        return {0.42, 3.0, 0.68, 1.6, std::nullopt, 0, 2.5};
    }
    return {0.48, 3.2, 0.7, 2.0, 0.76, 0.8, 2.5};
}

AnalogClockHandValues analogClockHandValues(int hour, int minute, int second)
{
    AnalogClockHandValues values;
    values.second = second;
    // Dividing the double field, not the int parameter, keeps the fraction: 15:30:30 gives minute
    // 30.5 and hour about 3.51.
    values.minute = minute + values.second / 60;
    values.hour = (hour % 12) + values.minute / 60;
    return values;
}

double analogHourAngle(double hourValue)
{
    return hourValue / 12 * 2 * std::numbers::pi - std::numbers::pi / 2;
}

double analogMinuteAngle(double minuteValue)
{
    return minuteValue / 60 * 2 * std::numbers::pi - std::numbers::pi / 2;
}

double analogSecondsAngle(double secondValue)
{
    return secondValue / 60 * 2 * std::numbers::pi - std::numbers::pi / 2;
}

double analogDivisionAngle(int k, int n)
{
    // The product is already a double when divided by n, so nothing truncates; n must not be zero.
    return -std::numbers::pi / 2 + 2 * std::numbers::pi * k / n;
}

double analogNumeralBaseSize(double scale)
{
    return std::max(11 * scale, 6.0);
}

bool analogShowsAllNumerals(double numeralCircleRadius)
{
    return numeralCircleRadius >= 24;
}

std::optional<double> analogNumeralCircleRadius(DesktopAnalogClockFace face, const AnalogClockMetrics& metrics)
{
    using F = DesktopAnalogClockFace;
    switch (face) {
    case F::roman:
    case F::california:
        return metrics.radius - 18 * metrics.scale;
    case F::classic:
    case F::pilot:
        // Still positive at the smallest metrics: 12 − 21 × 0.52 = 1.08.
        return metrics.radius - 21 * metrics.scale;
    case F::sector:
        return 0.84 * metrics.radius;
    default:
        return std::nullopt;
    }
}

double analogCenterPinRadius(DesktopAnalogClockFace face, double scale)
{
    return std::max(0.34 * analogClockHandProportions(face).centerCapRadius * scale, 0.8);
}

} // namespace quillfen
