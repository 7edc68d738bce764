#pragma once

#include "Quillfen/EarthData/TideRecords.h"
#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class SettingsStore;

struct JMATideStation {
    std::string code;
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::optional<double> chartDatumBelowMSLCentimeters;
    bool operator==(const JMATideStation&) const = default;
};

// The Japan Meteorological Agency's astronomical tide tables: the yearly station page (kept per year
// for the process) and the station's yearly fixed-width table, read in Japan time into a forecast of
// the three hours before and three days after `now` with JMA's published high and low waters.
class JMATideService {
public:
    // The setting "jmaDataBaseURL", else HALVANE_JMA_DATA_URL, else JMA's data site.
    static std::string configuredBaseURL(const SettingsStore* settings);

    JMATideService(std::shared_ptr<HttpTransport> transport, std::string baseURL);

    // Cancelling `cancellation` aborts the request under way, which then fails as cancelled.
    QCoro::Task<TideForecastResult> forecast(
        double latitude, double longitude, Date now, CancellationToken cancellation = {});
    QCoro::Task<Result<JMATideStation, TideLookupError>> nearestStation(
        int year, double latitude, double longitude, CancellationToken cancellation = {});

    // The stations of a yearly station page, in page order (rows that do not read are skipped).
    static std::vector<JMATideStation> parseStationTable(const std::string& html);
    static TideForecastResult parseTideTable(const std::string& text, const JMATideStation& station, Date now);
    // The calendar year of `now` in Japan.
    static int japanYear(Date now);

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL; // empty when not usable
    std::map<int, std::vector<JMATideStation>> m_cached;
};

} // namespace quillfen
