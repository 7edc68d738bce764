#pragma once

#include "Quillfen/Weather/JMAForecastClient.h"
#include "Quillfen/Weather/OpenMeteoWeatherService.h"

#include <memory>
#include <string>

namespace quillfen {

// The one entry for a forecast of a coordinate: the agency's forecast inside its forecast areas (or
// within 0.05 degree of one), the worldwide forecast everywhere else. Every request looks the point up
// in the area list of the program's store, which decodes the file (off the main thread) only when it
// changed; a missing or refused list fails the request with its error.
class ServerlessWeatherClient {
public:
    ServerlessWeatherClient();
    ServerlessWeatherClient(std::shared_ptr<const JMAForecastClient> jmaClient,
        std::shared_ptr<const OpenMeteoWeatherService> worldwide, std::shared_ptr<JMAForecastAreaStore> areas);

    QCoro::Task<WeatherResult<ServerlessWeatherForecast>> forecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;
    QCoro::Task<WeatherResult<OpenMeteoForecast>> openMeteoForecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;

private:
    std::shared_ptr<const JMAForecastClient> m_jmaClient;
    std::shared_ptr<const OpenMeteoWeatherService> m_worldwide;
    std::shared_ptr<JMAForecastAreaStore> m_areas;
};

} // namespace quillfen
