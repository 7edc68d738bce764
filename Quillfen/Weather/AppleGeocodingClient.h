#pragma once

#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "core/Result.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace quillfen {

// A found place.
struct WeatherLocation {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> countryCode;
};

// Place search and the computer's own place. No geocoding service is reachable on this build yet:
// both fail with a message for the user.
class AppleGeocodingClient {
public:
    static constexpr const char* unavailableMessage = "Place search is not available in this build of Zentrova.";

    QCoro::Task<Result<WeatherLocation, std::string>> currentLocation(OneShotLocationProvider&) const
    {
        co_return Failure(std::string(unavailableMessage));
    }
    QCoro::Task<Result<WeatherLocation, std::string>> location(std::string) const
    {
        co_return Failure(std::string(unavailableMessage));
    }
};

} // namespace quillfen
