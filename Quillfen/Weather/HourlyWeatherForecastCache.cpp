/*
 * Answers a forecast request from the kept result while it is fresh, else by joining the pending
 * request for the same coordinate key, else by starting a new one. The co_await lets other calls
 * run and replace m_pending, so its state is looked at again afterwards, before anything is
 * stored.
 */
#include "Quillfen/Weather/HourlyWeatherForecastCache.h"

#include "Quillfen/Weather/ServerlessWeatherClient.h"
#include "core/Copied.h"

namespace quillfen {

HourlyWeatherForecastCache::HourlyWeatherForecastCache(std::shared_ptr<Clock> clock, Fetch fetch)
    : m_clock(std::move(clock))
    , m_fetch(std::move(fetch))
{
}

HourlyWeatherForecastCache& HourlyWeatherForecastCache::shared()
{
    // Allocated once and never deleted, so no destructor runs for it at program exit.
    static auto* cache = new HourlyWeatherForecastCache(std::make_shared<SystemClock>(),
        [client = std::make_shared<ServerlessWeatherClient>()](double latitude, double longitude,
            CancellationToken token) { return client->openMeteoForecast(latitude, longitude, token); });
    return *cache;
}

QCoro::Task<WeatherResult<OpenMeteoForecast>> HourlyWeatherForecastCache::forecast(double latitude, double longitude)
{
    const std::string key = weatherCoordinateKey(latitude, longitude);
    if (m_cached && m_cached->key == key && m_clock->now() - m_cached->date < freshness) {
        co_return copied(m_cached->forecast);
    }
    if (m_pending && m_pending->key == key) {
        auto joined = m_pending->request;
        co_return co_await SharedWeatherRequest<OpenMeteoForecast>::outcome(joined);
    }
    if (m_pending) {
        m_pending->request->cancel();
    }
    const std::uint64_t id = m_nextID++;
    auto request = SharedWeatherRequest<OpenMeteoForecast>::start(
        [fetch = m_fetch, latitude, longitude](CancellationToken token) { return fetch(latitude, longitude, token); });
    m_pending = Pending{key, id, request};
    auto result = co_await SharedWeatherRequest<OpenMeteoForecast>::outcome(request);
    // The id tells requests apart where the key cannot: after calls for A, B and A again, the
    // first and third share a key, but only the third may clear m_pending and fill the cache.
    const bool current = m_pending && m_pending->id == id;
    if (current) {
        m_pending.reset();
        // A failure is not kept, so the next call fetches again.
        if (result) {
            m_cached = Cached{key, m_clock->now(), result.value()};
        }
    }
    co_return result;
}

} // namespace quillfen
