#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// The records of the earthquake, tide and flight cards that the application model caches. The cards
// that read their fields are not built yet, so each keeps its JSON object as stored; the model only
// holds, drops and stores them.
struct EarthquakeEvent {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const EarthquakeEvent&, const EarthquakeEvent&) = default;
};
struct EarthquakeFeed {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const EarthquakeFeed&, const EarthquakeFeed&) = default;
};
struct TideForecast {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const TideForecast&, const TideForecast&) = default;
};

// The flight card's last result.
struct TrackedFlight {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const TrackedFlight&, const TrackedFlight&) = default;

    // Stored data that is not a JSON object does not decode.
    static Result<TrackedFlight, std::string> decode(const std::string& data)
    {
        nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
        if (json.is_discarded()) {
            return Failure(std::string("The given data was not valid JSON."));
        }
        if (!json.is_object()) {
            return Failure(std::string("Expected to decode Dictionary<String, Any>."));
        }
        return TrackedFlight{std::move(json)};
    }
};

} // namespace quillfen
