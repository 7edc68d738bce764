#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Weather/SharedWeatherRequest.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// The hourly worldwide forecast of a place whose main forecast comes from the agency (3-hour rows only):
// one result kept for 10,800 s, one fetch in flight that requests for the same place share, and a
// fetch for another place cancels the one it makes obsolete. Main thread only.
class HourlyWeatherForecastCache {
public:
    using Fetch = std::function<QCoro::Task<WeatherResult<OpenMeteoForecast>>(
        double latitude, double longitude, CancellationToken)>;

    HourlyWeatherForecastCache(std::shared_ptr<Clock> clock, Fetch fetch);

    // The process's cache: the system clock and the forecast service's worldwide forecast.
    static HourlyWeatherForecastCache& shared();

    QCoro::Task<WeatherResult<OpenMeteoForecast>> forecast(double latitude, double longitude);

    static constexpr double freshness = 10'800;

private:
    struct Cached {
        std::string key;
        Date date;
        OpenMeteoForecast forecast;
    };
    struct Pending {
        std::string key;
        std::uint64_t id = 0;
        std::shared_ptr<SharedWeatherRequest<OpenMeteoForecast>> request;
    };

    std::shared_ptr<Clock> m_clock;
    Fetch m_fetch;
    std::optional<Cached> m_cached;
    std::optional<Pending> m_pending;
    std::uint64_t m_nextID = 1;
};

} // namespace quillfen
