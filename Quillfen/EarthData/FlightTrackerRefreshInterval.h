#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// How often the flight card refreshes; stored as its minutes.
enum class FlightTrackerRefreshInterval { manual = 0, fifteenMinutes = 15, thirtyMinutes = 30, sixtyMinutes = 60 };

inline std::int64_t minutes(FlightTrackerRefreshInterval interval)
{
    return static_cast<std::int64_t>(interval);
}
inline std::optional<FlightTrackerRefreshInterval> flightTrackerRefreshIntervalFromMinutes(std::int64_t minutes)
{
    switch (minutes) {
    case 0:
    case 15:
    case 30:
    case 60:
        return static_cast<FlightTrackerRefreshInterval>(minutes);
    default:
        return std::nullopt;
    }
}

// "Manual", "Every 15 minutes", "Every 30 minutes", "Every 60 minutes".
std::string title(FlightTrackerRefreshInterval interval);

// How long the flight card waits between refreshes; nothing for `manual`.
inline std::optional<std::chrono::seconds> refreshDuration(FlightTrackerRefreshInterval interval)
{
    if (interval == FlightTrackerRefreshInterval::manual) {
        return std::nullopt;
    }
    return std::chrono::seconds(minutes(interval) * 60);
}

} // namespace quillfen
