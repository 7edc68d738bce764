/*
 * Names the trends, parses them back and judges a set of readings by its two ends. The readings
 * are sorted first, then the newest is compared with the oldest one still inside the window; those
 * in between have no effect.
 */
#include "core/sensors/TemperatureTrend.h"

#include <algorithm>
#include <array>

namespace quillfen {

namespace {

// Parsing searches this list, so a trend left out of it would not be recognised.
constexpr std::array<TemperatureTrend, 4> allTrends
    = {TemperatureTrend::rising, TemperatureTrend::steady, TemperatureTrend::falling, TemperatureTrend::unavailable};

} // namespace

std::string_view rawValue(TemperatureTrend trend)
{
    switch (trend) {
    case TemperatureTrend::rising:
        return "rising";
    case TemperatureTrend::steady:
        return "steady";
    case TemperatureTrend::falling:
        return "falling";
    case TemperatureTrend::unavailable:
        return "unavailable";
    }
    return "unavailable";
}

std::optional<TemperatureTrend> temperatureTrendFromRawValue(std::string_view text)
{
    for (const TemperatureTrend trend : allTrends) {
        if (rawValue(trend) == text) {
            return trend;
        }
    }
    return std::nullopt;
}

namespace detail {

TemperatureTrend trendOfWindow(std::vector<TrendReading> readings, double window, double minimumChange)
{
    // The sort is stable, so among readings with equal times the last one given counts as the
    // newest.
    std::stable_sort(
        readings.begin(), readings.end(), [](const TrendReading& a, const TrendReading& b) { return a.time < b.time; });
    if (readings.empty()) {
        return TemperatureTrend::unavailable;
    }
    const TrendReading& latest = readings.back();
    const Date windowStart = latest.time - window;
    const auto first = std::find_if(
        readings.begin(), readings.end(), [&](const TrendReading& reading) { return reading.time >= windowStart; });
    // One reading, or several at the same moment, offers no earlier point to compare with.
    if (first == readings.end() || !(first->time < latest.time)) {
        return TemperatureTrend::unavailable;
    }
    const double change = latest.celsius - first->celsius;
    // With a minimum of 1.0, going from 30.0 to 31.2 is a change of 1.2 and so rising. A change of
    // exactly the minimum counts too.
    if (change >= minimumChange) {
        return TemperatureTrend::rising;
    }
    if (change <= -minimumChange) {
        return TemperatureTrend::falling;
    }
    return TemperatureTrend::steady;
}

} // namespace detail

} // namespace quillfen
