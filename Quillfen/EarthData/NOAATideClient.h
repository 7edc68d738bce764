#pragma once

#include "Quillfen/EarthData/TideRecords.h"
#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class SettingsStore;

struct NOAAStation {
    std::string id;
    std::string name;
    double latitude = 0;
    double longitude = 0;
    bool operator==(const NOAAStation&) const = default;
};

// NOAA CO-OPS: its tide-prediction station inventory (downloaded once per process and searched for the
// nearest station within 200 km) and the hourly predictions of a station over three UTC days, turned
// into a forecast with derived high and low waters. Main thread; the answers are small.
class NOAATideService {
public:
    // The setting "noaaTidesBaseURL", else HALVANE_NOAA_TIDES_URL, else NOAA's own.
    static std::string configuredBaseURL(const SettingsStore* settings);

    NOAATideService(std::shared_ptr<HttpTransport> transport, std::string baseURL);

    // Cancelling `cancellation` aborts the request under way, which then fails as cancelled.
    QCoro::Task<TideForecastResult> forecast(
        double latitude, double longitude, Date now, CancellationToken cancellation = {});
    // The nearest station; downloads the inventory when none is cached (a failure caches nothing).
    QCoro::Task<Result<NOAAStation, TideLookupError>> nearestStation(
        double latitude, double longitude, CancellationToken cancellation = {});

    // The station inventory's body as stations, in order; nothing when it does not decode.
    static std::optional<std::vector<NOAAStation>> decodeStations(const std::string& body);
    // A predictions body made into a forecast.
    static TideForecastResult makeForecast(const std::string& body, const std::string& stationName, Date now);
    // The prediction request's query for a station and `now`.
    std::string predictionsURL(const std::string& stationID, Date now) const;

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL; // empty when not usable
    std::optional<std::vector<NOAAStation>> m_cached;
};

} // namespace quillfen
