#pragma once

#include "Quillfen/Weather/WeatherRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What a geocoder says of a place (forward or reverse).
struct WeatherPlacemark {
    double latitude = 0;
    double longitude = 0;
    std::optional<std::string> locality;
    std::optional<std::string> name; // the feature's own name (a mountain, a landmark)
    std::optional<std::string> administrativeArea;
    std::optional<std::string> country;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> isoCountryCode;
};

// The given parts with the absent and empty ones dropped and repeats dropped (the first kept), joined
// by ", "; empty when nothing is left.
std::string joinedPlaceName(const std::vector<std::optional<std::string>>& parts);

// The cities of the time-zone database (zone1970.tab, with country names from iso3166.tab): the offline
// stand-in of the geocoder. Unreadable tables give an empty list.
class ZoneCityTable {
public:
    explicit ZoneCityTable(const std::string& zoneTablePath = "/usr/share/zoneinfo/zone1970.tab",
        const std::string& countryTablePath = "/usr/share/zoneinfo/iso3166.tab");

    // The city whose name (the last part of its zone, "_" read as a space) equals the query's first
    // comma-separated part, letter case ignored.
    std::optional<WeatherPlacemark> city(const std::string& query) const;
    // The closest city within `maximumKilometres` of the point.
    std::optional<WeatherPlacemark> nearestCity(
        double latitude, double longitude, double maximumKilometres = 100) const;

    std::size_t size() const { return m_cities.size(); }

private:
    std::vector<WeatherPlacemark> m_cities;
};

} // namespace quillfen
