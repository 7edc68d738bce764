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

// The cities of the time-zone database (zone.tab, one line for each country and zone, with country
// names from iso3166.tab): the offline stand-in of the geocoder. Unreadable tables give an empty list.
class ZoneCityTable {
public:
    explicit ZoneCityTable(const std::string& zoneTablePath = "/usr/share/zoneinfo/zone.tab",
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

struct JMAForecastArea;

// The place of a point as this computer can tell it without a network:
// - inside one of the agency's forecast areas `areas`, or at sea within about 30 km of one, Japan in
//   the zone of the agency's offices (Asia/Tokyo), named by the nearest city of Japan within 100 km,
//   else by the nearest area's English name (Japan has one city in the time-zone database);
// - elsewhere the nearest city within 100 km, in its country's zone;
// - else only the zone of the nearest city within `zoneKilometres` (the land nearest a point off a
//   coast; a neighbouring country's zone near a border, which mostly keeps the same time), without a
//   name or a country code, which such a guess does not give soundly;
// - else, far out at sea, the nautical zone of the point's longitude ("Etc/GMT-9" east of 127.5°E);
// - nothing only when the time-zone tables cannot be read (the caller takes the system's zone).
std::optional<WeatherPlacemark> offlinePlacemark(double latitude, double longitude, const ZoneCityTable& cities,
    const std::vector<JMAForecastArea>& areas, double zoneKilometres = 500);

// The nautical time zone of a longitude: whole hours, fifteen degrees each, "Etc/GMT" at Greenwich and
// "Etc/GMT-12" / "Etc/GMT+12" at the date line (the sign of these names is that of the offset's
// opposite).
std::string nauticalTimeZone(double longitude);

} // namespace quillfen
