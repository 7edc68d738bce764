#pragma once

#include "Quillfen/WeatherMaps/JMARadarClient.h"

#include <functional>
#include <optional>
#include <string>

namespace quillfen {

// The text of the assistant's `radar` scope from the cached frame, its fetch time and the place's
// name. `time` prints an instant the way the app-data snapshot prints every time stamp (in the weather
// time zone).
std::string radarScopeText(const std::optional<JMARadarFrame>& cachedFrame, std::optional<Date> cachedFetchedAt,
    const std::string& locationName, const std::function<std::string(Date)>& time);

} // namespace quillfen
