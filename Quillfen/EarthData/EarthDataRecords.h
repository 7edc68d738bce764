#pragma once

#include "Quillfen/EarthData/FlightRecords.h"
#include "Quillfen/EarthData/TideRecords.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// The records of the earthquake card that the application model caches. The cards that read
// their fields are not built yet, so each keeps its JSON object as stored; the model only holds, drops
// and stores them.
struct EarthquakeEvent {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const EarthquakeEvent&, const EarthquakeEvent&) = default;
};
struct EarthquakeFeed {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const EarthquakeFeed&, const EarthquakeFeed&) = default;
};

} // namespace quillfen
