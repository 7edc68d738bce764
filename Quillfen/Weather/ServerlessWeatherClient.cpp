#include "Quillfen/Weather/ServerlessWeatherClient.h"

namespace quillfen {

ServerlessWeatherClient::ServerlessWeatherClient()
    : ServerlessWeatherClient(std::make_shared<JMAForecastClient>(), std::make_shared<OpenMeteoWeatherService>(),
        JMAForecastArea::resourcePath())
{
}

ServerlessWeatherClient::ServerlessWeatherClient(std::shared_ptr<const JMAForecastClient> jmaClient,
    std::shared_ptr<const OpenMeteoWeatherService> worldwide, std::string areasPath)
    : m_jmaClient(std::move(jmaClient))
    , m_worldwide(std::move(worldwide))
    , m_areasPath(std::move(areasPath))
{
}

QCoro::Task<WeatherResult<ServerlessWeatherForecast>> ServerlessWeatherClient::forecast(
    double latitude, double longitude, CancellationToken cancellation) const
{
    // The area file is not part of every installation: without it every place is outside the agency's
    // areas. A file that is there but cannot be read or decoded is an error.
    const auto areas = JMAForecastArea::loadAreas(m_areasPath);
    if (!areas && !areas.error().is(WeatherServiceError::areaMapUnavailable)) {
        co_return Failure(areas.error());
    }
    if (areas && JMAForecastArea::area(latitude, longitude, areas.value())) {
        auto jma = co_await m_jmaClient->forecast(latitude, longitude, cancellation);
        if (!jma) {
            co_return Failure(jma.error());
        }
        co_return ServerlessWeatherForecast::jma(std::move(jma).value());
    }
    auto openMeteo = co_await m_worldwide->forecast(latitude, longitude, cancellation);
    if (!openMeteo) {
        co_return Failure(openMeteo.error());
    }
    co_return ServerlessWeatherForecast::openMeteo(std::move(openMeteo).value());
}

QCoro::Task<WeatherResult<OpenMeteoForecast>> ServerlessWeatherClient::openMeteoForecast(
    double latitude, double longitude, CancellationToken cancellation) const
{
    co_return co_await m_worldwide->forecast(latitude, longitude, cancellation);
}

} // namespace quillfen
