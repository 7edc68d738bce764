#pragma once

#include <cstdint>
#include <optional>

namespace quillfen {

// How often the X card refreshes; stored as its minutes.
enum class XFeedRefreshInterval { manual = 0, fifteenMinutes = 15, thirtyMinutes = 30, sixtyMinutes = 60 };

inline std::int64_t minutes(XFeedRefreshInterval interval)
{
    return static_cast<std::int64_t>(interval);
}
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

} // namespace quillfen
