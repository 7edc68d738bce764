#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// How often the X card refreshes by itself; stored as its minutes.
enum class XFeedRefreshInterval { manual = 0, fifteenMinutes = 15, thirtyMinutes = 30, sixtyMinutes = 60 };

inline std::int64_t minutes(XFeedRefreshInterval interval)
{
    return static_cast<std::int64_t>(interval);
}
// Exactly 0, 15, 30 and 60 name an interval; any other number none.
inline std::optional<XFeedRefreshInterval> xFeedRefreshIntervalFromMinutes(std::int64_t minutes)
{
    switch (minutes) {
    case 0:
    case 15:
    case 30:
    case 60:
        return static_cast<XFeedRefreshInterval>(minutes);
    default:
        return std::nullopt;
    }
}

// The title the Settings window lists: "Manual", "Every 15 minutes", "Every 30 minutes",
// "Every 60 minutes".
std::string title(XFeedRefreshInterval interval);

// The time between automatic refreshes; nothing for `manual`.
inline std::optional<std::chrono::seconds> refreshDuration(XFeedRefreshInterval interval)
{
    if (interval == XFeedRefreshInterval::manual) {
        return std::nullopt;
    }
    return std::chrono::seconds(minutes(interval) * 60);
}

} // namespace quillfen
