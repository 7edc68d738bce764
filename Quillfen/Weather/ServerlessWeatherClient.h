#pragma once

#include "Quillfen/Weather/JMAForecastClient.h"
#include "Quillfen/Weather/OpenMeteoWeatherService.h"

#include <memory>
#include <string>

namespace quillfen {

// The one entry for a forecast of a coordinate: the agency's forecast inside its forecast areas (or
// within 0.05 degree of one), the worldwide forecast everywhere else. The area list is read anew on
// every request; without the file (it is built by tools/build-jma-forecast-areas and not part of every
// installation) every place is outside the agency's areas.
class ServerlessWeatherClient {
public:
    ServerlessWeatherClient();
    ServerlessWeatherClient(std::shared_ptr<const JMAForecastClient> jmaClient,
        std::shared_ptr<const OpenMeteoWeatherService> worldwide, std::string areasPath);

    QCoro::Task<WeatherResult<ServerlessWeatherForecast>> forecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;
    QCoro::Task<WeatherResult<OpenMeteoForecast>> openMeteoForecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;

private:
    std::shared_ptr<const JMAForecastClient> m_jmaClient;
    std::shared_ptr<const OpenMeteoWeatherService> m_worldwide;
    std::string m_areasPath;
};

} // namespace quillfen
