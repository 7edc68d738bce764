#pragma once

#include "Quillfen/EarthData/TideRecords.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Date.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

class SettingsStore;

struct EarthquakeEvent {
    std::string id;
    Date occurredAt;
    std::string place;
    double magnitude = 0;
    // All three present or all absent.
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> depthKilometers;
    std::optional<std::string> maximumIntensity; // the agency's seismic intensity text (JMA only)
    std::optional<std::string> detailURL;
    bool operator==(const EarthquakeEvent&) const = default;
};

struct EarthquakeFeed {
    enum class Provider { jma, usgs };
    Provider provider = Provider::usgs;
    std::string regionName;
    Date fetchedAt;
    std::vector<EarthquakeEvent> events; // newest first, at most 12
    bool operator==(const EarthquakeFeed&) const = default;
};
// "Japan Meteorological Agency", "U.S. Geological Survey": also the names shown with the data.
std::string_view rawValue(EarthquakeFeed::Provider provider);
std::optional<EarthquakeFeed::Provider> earthquakeProviderFromRawValue(std::string_view raw);

// Errors of a feed: the transport's, an answer that is not a successful HTTP response, or a body that
// does not decode. (Reuses the tide data's error kinds; the service kind is not used here.)
using EarthquakeFeedResult = Result<EarthquakeFeed, TideLookupError>;

// Recent earthquakes for the weather place: inside the Japan Meteorological Agency's forecast-area
// domain its recent-earthquake list, elsewhere the USGS weekly feed of magnitude 2.5 and larger
// filtered to the place's country or place name; newest first, at most 12.
class RegionalEarthquakeClient {
public:
    // Whether a point (degrees) lies in JMA's forecast-area domain, once the area list is read.
    using DomainTest = std::function<QCoro::Task<bool>(double latitude, double longitude)>;

    struct Addresses {
        std::string jma = "https://www.jma.go.jp"; // the recent-earthquake list
        std::string jmaData = "https://www.data.jma.go.jp"; // the detail pages
        std::string usgs = "https://earthquake.usgs.gov";
    };
    // The settings "jmaBaseURL", "jmaDataBaseURL" and "usgsBaseURL", else HALVANE_JMA_URL,
    // HALVANE_JMA_DATA_URL and HALVANE_USGS_URL, else the services' own.
    static Addresses configuredAddresses(const SettingsStore* settings);

    RegionalEarthquakeClient(std::shared_ptr<HttpTransport> transport, Addresses addresses, DomainTest inJapan);

    // Cancelling `cancellation` aborts the transfer, which then fails with the transport's `cancelled`.
    QCoro::Task<EarthquakeFeedResult> feed(double latitude, double longitude, std::string locationName,
        std::string countryCode, Date fetchedAt, CancellationToken cancellation = {}) const;

    // The JMA list's body made into a feed; `japaneseText` chooses the place names and the detail pages'
    // language.
    Result<EarthquakeFeed, TideLookupError> jmaFeed(const std::string& body, bool japaneseText, Date fetchedAt) const;
    static Result<EarthquakeFeed, TideLookupError> usgsFeed(
        const std::string& body, const std::string& locationName, const std::string& countryCode, Date fetchedAt);

    struct Coordinate {
        double latitude;
        double longitude;
        double depthKilometers;
    };
    // "+37.5+137.3-10000/" gives 37.5, 137.3 and 10 km; anything else nothing.
    static std::optional<Coordinate> parseISO6709Coordinate(const std::string& text);
    // Whether the user's language is Japanese.
    static bool prefersJapaneseText();

private:
    std::shared_ptr<HttpTransport> m_transport;
    Addresses m_addresses;
    DomainTest m_inJapan;
};

} // namespace quillfen
