#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Weather/JMAForecastArea.h"
#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The Japan Meteorological Agency's forecast of a point in one of its forecast areas: the office
// forecast of the area's office (days, precipitation windows) and, when it can be had, the point
// forecast of the area (3-hour rows).
class JMAForecastClient {
public:
    // Empty arguments take the shared transport, the address of `HALVANE_JMA_URL` (or the agency's
    // host) and the program's area list.
    explicit JMAForecastClient(std::shared_ptr<HttpTransport> transport = {}, std::string baseURL = {},
        std::shared_ptr<JMAForecastAreaStore> areas = {});

    QCoro::Task<WeatherResult<JMAForecast>> forecast(
        double latitude, double longitude, CancellationToken cancellation = {}) const;

    // The forecast of the office document's bytes for `area`, without 3-hour rows.
    static WeatherResult<JMAForecast> officeForecast(const std::string& data, const JMAForecastArea& area);
    // The 3-hour rows of the point document's bytes, without probabilities.
    static WeatherResult<std::vector<JMAHourlyPeriod>> pointForecast(const std::string& data);

    const std::string& baseURL() const { return m_baseURL; }

    // The largest document accepted.
    static constexpr std::size_t maximumDocumentBytes = 8u * 1024u * 1024u;

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL;
    std::shared_ptr<JMAForecastAreaStore> m_areas;
};

} // namespace quillfen
