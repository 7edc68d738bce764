#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <string>

#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

namespace quillfen {

// One precipitation nowcast frame of the Japan Meteorological Agency: its two time stamps as the
// service gives them ("yyyyMMddHHmmss", UTC) and the valid time as an instant.
struct JMARadarFrame {
    std::string baseTime;
    std::string validTime;
    Date observedAt;

    bool operator==(const JMARadarFrame&) const = default;
};

// The JSON object of a frame: "baseTime", "validTime" and "observedAt" (seconds since 2001-01-01 UTC).
// Decoding fails on a missing or mistyped member and on a time stamp that is not fourteen digits (the
// two time stamps become part of the tiles' addresses).
nlohmann::json encodeJMARadarFrame(const JMARadarFrame& frame);
Result<JMARadarFrame, std::string> decodeJMARadarFrame(const nlohmann::json& json);

} // namespace quillfen
