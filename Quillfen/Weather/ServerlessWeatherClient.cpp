#include "Quillfen/Weather/ServerlessWeatherClient.h"

namespace quillfen {

ServerlessWeatherClient::ServerlessWeatherClient()
    : ServerlessWeatherClient(std::make_shared<JMAForecastClient>(), std::make_shared<OpenMeteoWeatherService>(),
        JMAForecastAreaStore::shared())
{
}

ServerlessWeatherClient::ServerlessWeatherClient(std::shared_ptr<const JMAForecastClient> jmaClient,
    std::shared_ptr<const OpenMeteoWeatherService> worldwide, std::shared_ptr<JMAForecastAreaStore> areas)
    : m_jmaClient(std::move(jmaClient))
    , m_worldwide(std::move(worldwide))
    , m_areas(areas ? std::move(areas) : JMAForecastAreaStore::shared())
{
}

QCoro::Task<WeatherResult<ServerlessWeatherForecast>> ServerlessWeatherClient::forecast(
    double latitude, double longitude, CancellationToken cancellation) const
{
    // The area list ships with the program: without it (or with a damaged one) no place can be routed,
    // wherever it lies.
    // What this request uses lives as long as it does, whatever happens to the client meanwhile.
    const auto store = m_areas;
    const auto jmaClient = m_jmaClient;
    const auto worldwide = m_worldwide;
    const auto areas = co_await store->areas();
    if (!areas) {
        co_return Failure(areas.error());
    }
    if (cancellation.isCancelled()) {
        co_return Failure(WeatherError::cancelled());
    }
    if (JMAForecastArea::area(latitude, longitude, *areas.value())) {
        auto jma = co_await jmaClient->forecast(latitude, longitude, cancellation);
        if (!jma) {
            co_return Failure(jma.error());
        }
        co_return ServerlessWeatherForecast::jma(std::move(jma).value());
    }
    auto openMeteo = co_await worldwide->forecast(latitude, longitude, cancellation);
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
