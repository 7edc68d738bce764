#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Weather/WeatherError.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <memory>
#include <string>

namespace quillfen {

// The worldwide forecast: the Open-Meteo forecast service (no key), mapped into the records of the
// worldwide provider. Rows start with the hour in progress (at most 120 hours and 5 days); conditions
// and symbol names come from the WMO weather code; the attribution links to Open-Meteo's licence page.
class OpenMeteoWeatherService {
public:
    // Empty arguments take the shared transport, the address of `HALVANE_OPEN_METEO_URL` (or the
    // service's) and the system clock.
    explicit OpenMeteoWeatherService(
        std::shared_ptr<HttpTransport> transport = {}, std::string baseURL = {}, std::shared_ptr<Clock> clock = {});

    QCoro::Task<WeatherResult<OpenMeteoForecast>> forecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;

    // The address of the request for a point.
    std::string requestURL(double latitude, double longitude) const;
    // The forecast of a reply's bytes, with the rows of hours before `now - 3600` dropped.
    static WeatherResult<OpenMeteoForecast> mapForecast(const std::string& data, Date now);

    static constexpr const char* attributionURL = "https://open-meteo.com/en/license";
    static constexpr const char* providerName = "Open-Meteo";
    static constexpr std::size_t maximumReplyBytes = 4u * 1024u * 1024u;

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL;
    std::shared_ptr<Clock> m_clock;
};

// What a WMO weather code is called and drawn with (a symbol name of the kind the views draw).
struct WeatherCodeDescription {
    std::string condition;
    std::string symbolName;
};
WeatherCodeDescription describeWeatherCode(int code, bool isDay);

} // namespace quillfen
