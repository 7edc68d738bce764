#pragma once

#include "Quillfen/Weather/WeatherError.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The world's cities as the program ships them (WorldCities.tsv in its resources, made by
// tools/make-world-cities from GeoNames' cities: each with its first-level area, country and time zone):
// the offline stand-in of the geocoder.
class WorldCityTable {
public:
    // Files over this many bytes, or of more cities, are refused.
    static constexpr std::uint64_t maximumFileBytes = 8u * 1024u * 1024u;
    static constexpr std::size_t maximumCities = 200'000;

    WorldCityTable() = default; // no city

    // The file at `path`, read within the bounds above; a line that is not a record of the file's form
    // refuses the whole file (naming the line).
    static WeatherResult<WorldCityTable> load(const std::string& path);
    static WeatherResult<WorldCityTable> decode(std::string_view text);
    // The file the program ships.
    static std::string resourcePath();

    // The city whose name equals the query's first comma-separated part, letter case ignored: among
    // several, one whose area or country is named by a later part, else the most populous.
    std::optional<WeatherPlacemark> city(const std::string& query) const;
    // The closest city within `maximumKilometres` of the point; with `zone`, the closest of that time zone.
    std::optional<WeatherPlacemark> nearestCity(double latitude, double longitude, double maximumKilometres = 100,
        std::optional<std::string_view> zone = std::nullopt) const;

    std::size_t size() const { return m_cities.size(); }

private:
    struct City {
        double latitude = 0;
        double longitude = 0;
        std::uint32_t people = 0; // thousands
        std::uint16_t zone = 0;
        std::uint16_t country = 0;
        std::uint32_t area = 0;
        std::string name;
    };
    WeatherPlacemark placemark(const City& city) const;

    std::vector<City> m_cities;
    std::vector<std::string> m_zones;
    std::vector<std::pair<std::string, std::string>> m_countries; // code, name
    std::vector<std::string> m_areas;
};

// The program's cities (`WorldCityTable::resourcePath()`), read once for the whole program on a worker
// thread at the first call; a file that cannot be read gives no city (and a warning in the log). Main
// thread only.
QCoro::Task<std::shared_ptr<const WorldCityTable>> programWorldCities();

struct JMAForecastArea;

// The place of a point as this computer can tell it without a network:
// - inside one of the agency's forecast areas `areas`, or at sea within about 30 km of one, Japan in
//   the zone of the agency's offices (Asia/Tokyo), named by the nearest city of Japan within 100 km,
//   else by the nearest area's English name;
// - elsewhere the nearest city within 100 km, with its area, country and zone; where that city is of
//   another zone than the computer's own `computerZone` (the list has no borders: a point a few km
//   inside one, by a town too small for the list, is nearest a city across it), the nearest city of the
//   computer's zone within 100 km, when there is one;
// - else only the zone of the nearest city within `zoneKilometres` (the land nearest a point off a
//   coast; a neighbouring country's zone near a border, which mostly keeps the same time), without a
//   name or a country code, which such a guess does not give soundly;
// - else, far out at sea, the nautical zone of the point's longitude ("Etc/GMT-9" east of 127.5°E);
// - nothing only when there are no cities (the caller takes the system's zone).
std::optional<WeatherPlacemark> offlinePlacemark(double latitude, double longitude, const WorldCityTable& cities,
    const std::vector<JMAForecastArea>& areas, double zoneKilometres = 500, const std::string& computerZone = {});

// The nautical time zone of a longitude: whole hours, fifteen degrees each, "Etc/GMT" at Greenwich and
// "Etc/GMT-12" / "Etc/GMT+12" at the date line (the sign of these names is that of the offset's
// opposite).
std::string nauticalTimeZone(double longitude);

} // namespace quillfen
