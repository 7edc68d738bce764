#pragma once

#include "core/sensors/TemperatureSample.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillfen {

// Whether the battery temperature is rising, steady or falling over a recent window.
enum class TemperatureTrend {
    rising,
    steady,
    falling,
    unavailable,
};

std::string_view rawValue(TemperatureTrend trend);
// Accepts exactly "rising", "steady", "falling" and "unavailable".
std::optional<TemperatureTrend> temperatureTrendFromRawValue(std::string_view rawValue);

namespace detail {

struct TrendReading {
    Date time;
    double celsius;
};

// The trend of `readings`, which hold every reading of the window that ends at the newest one, in the
// samples' order.
TemperatureTrend trendOfWindow(std::vector<TrendReading> readings, double window, double minimumChange);

} // namespace detail

// Compares the newest battery reading with the oldest one at most `window` seconds before it (samples
// without a temperature are skipped; the input need not be sorted). Rising when the change is at least
// `minimumChange` degrees, falling when it is at most -`minimumChange`, steady in between; unavailable
// without two readings at different times inside the window. `samples` is any range of samples (a
// vector, a whole temperature history): only the readings inside the window are copied.
template <typename Samples>
TemperatureTrend detectTemperatureTrend(const Samples& samples, double window, double minimumChange)
{
    std::optional<Date> newest;
    for (const TemperatureSample& sample : samples) {
        if (sample.batteryCelsius && (!newest || *newest < sample.recordedAt)) {
            newest = sample.recordedAt;
        }
    }
    std::vector<detail::TrendReading> readings;
    if (newest) {
        const Date windowStart = *newest - window;
        for (const TemperatureSample& sample : samples) {
            if (sample.batteryCelsius && sample.recordedAt >= windowStart) {
                readings.push_back({sample.recordedAt, *sample.batteryCelsius});
            }
        }
    }
    return detail::trendOfWindow(std::move(readings), window, minimumChange);
}

} // namespace quillfen
