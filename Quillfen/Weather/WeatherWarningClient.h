#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Weather/JMAForecastArea.h"
#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/Weather/SharedWeatherRequest.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

struct IssuedWeatherWarning {
    std::string id;
    std::string title;
    std::string area;
    std::string source;
    std::string url;

    bool operator==(const IssuedWeatherWarning&) const = default;
};

struct WeatherWarningReport {
    std::vector<IssuedWeatherWarning> warnings; // display order
    std::optional<Date> issuedAt; // the agency's report time
    Date checkedAt;

    bool operator==(const WeatherWarningReport&) const = default;
};

// The English title of a warning code, "Weather warning (28)" for a code not in the table (localised).
std::string weatherWarningTitle(const std::string& code);

// The warnings and advisories in force at a point: the agency's warning document of the area's office
// inside its forecast areas. Elsewhere no alert service is reachable on this system, so the answer is
// the URL error `resourceUnavailable`, as for a place without alerts. One report is kept for 300 s and
// requests for the same point share one fetch. Main thread only.
class WeatherWarningClient {
public:
    // Empty arguments take the system clock, the shared transport, `HALVANE_JMA_URL` (or the agency's
    // host) and the program's area list.
    explicit WeatherWarningClient(std::shared_ptr<Clock> clock = {}, std::shared_ptr<HttpTransport> transport = {},
        std::string jmaBaseURL = {}, std::shared_ptr<JMAForecastAreaStore> areas = {});

    static WeatherWarningClient& shared();

    QCoro::Task<WeatherResult<WeatherWarningReport>> report(double latitude, double longitude);

    // The report of a warning document's bytes for `area`, checked at `checkedAt`.
    WeatherResult<WeatherWarningReport> makeReport(
        const std::string& data, const JMAForecastArea& area, Date checkedAt) const;

    static constexpr double freshness = 300;

private:
    QCoro::Task<WeatherResult<WeatherWarningReport>> fetchReport(
        double latitude, double longitude, CancellationToken token) const;

    struct Pending {
        std::string key;
        std::shared_ptr<SharedWeatherRequest<WeatherWarningReport>> request;
    };

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL;
    std::shared_ptr<JMAForecastAreaStore> m_areas;
    std::optional<std::pair<std::string, WeatherWarningReport>> m_cached;
    std::optional<Pending> m_pending;
};

} // namespace quillfen
