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

// Compares the newest battery reading with the oldest one at most `window` seconds before it (samples
// without a temperature are skipped; the input need not be sorted). Rising when the change is at least
// `minimumChange` degrees, falling when it is at most -`minimumChange`, steady in between; unavailable
// without two readings at different times inside the window.
TemperatureTrend detectTemperatureTrend(
    const std::vector<TemperatureSample>& samples, double window, double minimumChange);

} // namespace quillfen
