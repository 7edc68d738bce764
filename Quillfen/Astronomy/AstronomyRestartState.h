#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// The astronomy workspace's share of the update restart record. `speed` and `selectedBody` are the
// raw values ("day", "month", "year"; "Mercury" to "Neptune"); the workspace maps unknown ones.
struct AstronomyRestartState {
    Date referenceDate;
    bool followsCurrentDate = true;
    double offsetDays = 0;
    std::string speed = "month";
    std::string selectedBody = "Earth";
    double zoom = 1;
    double yaw = 0;
    double tilt = 0;
    bool wasPlaying = false;

    bool operator==(const AstronomyRestartState&) const = default;
};

// All nine keys, in field order, all required; the date as seconds since 2001-01-01 UTC.
nlohmann::ordered_json encodeAstronomyRestartState(const AstronomyRestartState& state);
Result<AstronomyRestartState, std::string> decodeAstronomyRestartState(const nlohmann::json& json);

} // namespace quillfen
