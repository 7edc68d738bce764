/*
 * Names places without a network, from a city list held in memory. load() reads the file within
 * its bounds and hands the text to decode(), which builds tables that refer to each other by
 * index; programWorldCities() runs this once on a worker thread and shares the result. Lookups
 * scan the whole list and return a self-contained placemark. offlinePlacemark() combines the
 * nearest city with the agency's forecast areas and falls back to a bare time zone.
 */
#include "Quillfen/Weather/WeatherPlacemark.h"

#include "Quillfen/Weather/JMAForecastArea.h"

#include "Quillfen/Foundation/SettingsFolders.h"

#include <QFuture>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace quillfen {

namespace {

// Great-circle distance by the haversine formula on a sphere. One degree of longitude at the
// equator comes to about 111.2 km.
double kilometresBetween(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radius = 6371.0;
    constexpr double toRadians = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1 for points on opposite sides of the globe, where
    // asin would give NaN.
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace

std::string joinedPlaceName(const std::vector<std::optional<std::string>>& parts)
{
    std::vector<std::string> kept;
    for (const auto& part : parts) {
        // The comparison is exact, so parts that differ only in letter case are both kept.
        // "Paris", absent, "Paris", "France" gives "Paris, France".
        if (part && !part->empty() && std::find(kept.begin(), kept.end(), *part) == kept.end()) {
            kept.push_back(*part);
        }
    }
    std::string name;
    for (const auto& part : kept) {
        name += name.empty() ? part : ", " + part;
    }
    return name;
}

namespace {

// The fields of a line between tabs.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    // Holds at least one field on return, so callers may read fields[0] unchecked. A trailing tab
    // gives a final empty field. The views point into the caller's text and must not outlive it.
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

template <typename Number> std::optional<Number> numberOf(std::string_view text)
{
    Number value{};
    // The whole text must be a number: "12x" is refused, as is a leading space or plus sign. The
    // result does not depend on the locale.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The order of the lines carries meaning. Zones are numbered from 0 as they appear and a city line
// gives its zone's number, but its country and area are simply the latest ones read. After Z
// "Asia/Tokyo", C "JP" "Japan" and A "Tokyo", the city fields 35.7, 139.7, 0, 9000, "Tokyo" get
// zone 0, country 0 and area 0.
WeatherResult<WorldCityTable> WorldCityTable::decode(std::string_view text)
{
    WorldCityTable table;
    std::size_t lineNumber = 0;
    // Captures the counter by reference, so the message names the current line; blank and comment
    // lines are counted too.
    const auto refused = [&lineNumber](const char* what) {
        return Failure(WeatherError::decoding("line " + std::to_string(lineNumber) + ": " + what));
    };
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto fields = fieldsOf(line);
        if (fields[0] == "Z" && fields.size() == 2 && !fields[1].empty()) {
            // Tested before adding: with 65,535 entries one more still fits, and the 65,536th gets
            // index 65,535, the largest that City::zone can hold.
            if (table.m_zones.size() > std::numeric_limits<std::uint16_t>::max()) {
                return refused("too many time zones");
            }
            table.m_zones.emplace_back(fields[1]);
        } else if (fields[0] == "C" && fields.size() == 3 && fields[1].size() == 2) {
            if (table.m_countries.size() > std::numeric_limits<std::uint16_t>::max()) {
                return refused("too many countries");
            }
            table.m_countries.emplace_back(std::string(fields[1]), std::string(fields[2]));
        } else if (fields[0] == "A" && fields.size() == 2) {
            // Makes a non-empty area list imply a non-empty country list. The city branch tests
            // only the areas before it subtracts 1 from both sizes.
            if (table.m_countries.empty()) {
                return refused("an area before any country");
            }
            // The name may be empty; placemark() then leaves the administrative area unset.
            table.m_areas.emplace_back(fields[1]);
        } else if (fields.size() == 5) {
            const auto latitude = numberOf<double>(fields[0]);
            const auto longitude = numberOf<double>(fields[1]);
            const auto zone = numberOf<std::size_t>(fields[2]);
            const auto people = numberOf<std::uint32_t>(fields[3]);
            if (!latitude || !longitude || !zone || !people || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180
                || fields[4].empty()) {
                return refused("not a city");
            }
            // A zone must be listed before the first city that uses it. placemark() and the
            // lookups index the zones without checking again.
            if (*zone >= table.m_zones.size()) {
                return refused("a city of an unknown time zone");
            }
            if (table.m_areas.empty()) {
                return refused("a city before any area");
            }
            if (table.m_cities.size() >= maximumCities) {
                return refused("more cities than the program takes");
            }
            table.m_cities.push_back({*latitude, *longitude, *people, static_cast<std::uint16_t>(*zone),
                static_cast<std::uint16_t>(table.m_countries.size() - 1),
                static_cast<std::uint32_t>(table.m_areas.size() - 1), std::string(fields[4])});
        } else {
            return refused("not a record of the city list");
        }
    }
    return table;
}

WeatherResult<WorldCityTable> WorldCityTable::load(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    const std::string fileName = path.substr(path.rfind('/') + 1);
    const auto failed = [&fileName](WeatherError error) {
        error.detail = fileName + ": " + error.detail;
        return Failure(std::move(error));
    };
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        return failed(WeatherError::file(std::strerror(errno)));
    }
    // Opening a named pipe could block and a directory has no text to read. stat follows symbolic
    // links, so a link to a regular file is accepted.
    if (!S_ISREG(status.st_mode)) {
        return failed(WeatherError::file("not a regular file"));
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return failed(WeatherError::file("cannot open the file"));
    }
    std::string text;
    char block[64 * 1024];
    // The last, short block makes read() fail yet still has bytes to append; the call after it
    // yields none and ends the loop.
    while (stream.read(block, sizeof block) || stream.gcount() > 0) {
        // Counts the bytes really read, not the size stat gave, so a file that grows meanwhile is
        // still held to the bound.
        if (text.size() + static_cast<std::size_t>(stream.gcount()) > maximumFileBytes) {
            return failed(WeatherError::file("more than " + std::to_string(maximumFileBytes / (1024 * 1024)) + " MiB"));
        }
        text.append(block, static_cast<std::size_t>(stream.gcount()));
    }
    // The loop ends alike at the end of the file and on a read error; only bad() tells them apart.
    if (stream.bad()) {
        return failed(WeatherError::file("the file could not be read whole"));
    }
    auto decoded = decode(text);
    if (!decoded) {
        return failed(decoded.error());
    }
    return decoded;
}

std::string WorldCityTable::resourcePath()
{
    return applicationResourceFolder() + "/WorldCities.tsv";
}

WeatherPlacemark WorldCityTable::placemark(const City& city) const
{
    WeatherPlacemark placemark;
    placemark.latitude = city.latitude;
    placemark.longitude = city.longitude;
    placemark.locality = city.name;
    if (!m_areas[city.area].empty()) {
        placemark.administrativeArea = m_areas[city.area];
    }
    placemark.isoCountryCode = m_countries[city.country].first;
    placemark.country = m_countries[city.country].second;
    placemark.timeZoneIdentifier = m_zones[city.zone];
    return placemark;
}

std::optional<WeatherPlacemark> WorldCityTable::city(const std::string& query) const
{
    const QStringList parts = QString::fromStdString(query).split(QLatin1Char(','));
    // split() returns at least one part even for an empty query. That gives an empty name, which
    // matches no city, as decode() refuses empty names.
    const QString wanted = parts.front().trimmed();
    // A later part names an area or a country when it is the name or whole words of it ("Maine" of
    // "State of Maine").
    std::vector<QRegularExpression> later;
    for (auto part = parts.begin() + 1; part != parts.end(); ++part) {
        if (!part->trimmed().isEmpty()) {
            // The typed text is escaped, so a dot matches only a dot. Unicode properties make
            // accented letters count as letters; without them "sterreich" would pass for a whole
            // word of "Österreich".
            later.emplace_back(
                QStringLiteral("(^|\\W)") + QRegularExpression::escape(part->trimmed()) + QStringLiteral("($|\\W)"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        }
    }
    const auto named = [&](const std::string& text) {
        const QString name = QString::fromStdString(text);
        // One matching part is enough. With no later parts the result is false for each city, and
        // population alone decides.
        return std::any_of(
            later.begin(), later.end(), [&](const QRegularExpression& part) { return part.match(name).hasMatch(); });
    };
    const City* chosen = nullptr;
    bool chosenNamed = false;
    for (const auto& city : m_cities) {
        if (QString::fromStdString(city.name).compare(wanted, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const bool isNamed = named(m_areas[city.area]) || named(m_countries[city.country].first)
            || named(m_countries[city.country].second);
        // Being named outweighs size: a named city of 68 thousand replaces an unnamed one of 650
        // thousand, never the reverse. Within the same standing the larger wins, and a tie keeps
        // the earlier in the list.
        if (!chosen || (isNamed && !chosenNamed) || (isNamed == chosenNamed && city.people > chosen->people)) {
            chosen = &city;
            chosenNamed = isNamed;
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    return placemark(*chosen);
}

std::optional<WeatherPlacemark> WorldCityTable::nearestCity(
    double latitude, double longitude, double maximumKilometres, std::optional<std::string_view> zone) const
{
    const City* nearest = nullptr;
    // Starting at the limit makes one comparison do both jobs, range and nearest. A city exactly
    // at the limit counts, and of two equally near the later in the list wins.
    double best = maximumKilometres;
    for (const auto& city : m_cities) {
        if (zone && m_zones[city.zone] != *zone) {
            continue;
        }
        const double distance = kilometresBetween(latitude, longitude, city.latitude, city.longitude);
        if (distance <= best) {
            best = distance;
            nearest = &city;
        }
    }
    if (!nearest) {
        return std::nullopt;
    }
    return placemark(*nearest);
}

QCoro::Task<std::shared_ptr<const WorldCityTable>> programWorldCities()
{
    // A pool of its own keeps the read from queueing behind other work in the global pool. It is
    // never deleted, because its destructor would wait for a running task at exit.
    static auto* pool = [] {
        auto* own = new QThreadPool;
        own->setMaxThreadCount(1);
        return own;
    }();
    // The static's initialiser starts the read on the first call, and later calls share its
    // future. A failure is kept as well: the empty table stays until the program restarts.
    static const QFuture<std::shared_ptr<const WorldCityTable>> reading
        = QtConcurrent::run(pool, []() -> std::shared_ptr<const WorldCityTable> {
              auto loaded = WorldCityTable::load(WorldCityTable::resourcePath());
              if (!loaded) {
                  qWarning("The city list could not be read (%s): places are named without it.",
                      loaded.error().detail.c_str());
                  // An empty table rather than null, so callers can use the pointer without a
                  // check.
                  return std::make_shared<const WorldCityTable>();
              }
              return std::make_shared<const WorldCityTable>(std::move(loaded).value());
          });
    // Once the read has finished, the body goes on without suspending. The copied future refers to
    // the same read and starts no second one.
    if (!reading.isFinished()) {
        QFuture<std::shared_ptr<const WorldCityTable>> future = reading;
        co_await future;
    }
    co_return reading.result();
}

std::string nauticalTimeZone(double longitude)
{
    if (!std::isfinite(longitude)) {
        return "Etc/GMT";
    }
    // Rounds to the nearest hour: 140 / 15 = 9.33 gives 9 and "Etc/GMT-9", while -70 / 15 = -4.67
    // gives -5 and "Etc/GMT+5". The clamp holds a longitude beyond 180 to 12 hours.
    const int hours = static_cast<int>(std::clamp(std::lround(longitude / 15.0), -12L, 12L));
    if (hours == 0) {
        return "Etc/GMT";
    }
    return hours > 0 ? "Etc/GMT-" + std::to_string(hours) : "Etc/GMT+" + std::to_string(-hours);
}

std::optional<WeatherPlacemark> offlinePlacemark(double latitude, double longitude, const WorldCityTable& cities,
    const std::vector<JMAForecastArea>& areas, double zoneKilometres, const std::string& computerZone)
{
    // Within this many degrees of the agency's areas, a point at sea is off Japan's coast.
    constexpr double japanCoastDegrees = 0.3;
    // A placemark is of the point itself, whatever city names it.
    auto nearest = cities.nearestCity(latitude, longitude);
    // Near a border the nearest city may be across it: the computer's own zone tells the side.
    if (nearest && !computerZone.empty() && nearest->timeZoneIdentifier != computerZone) {
        // With no city of the computer's zone in range, the city across the border stays.
        if (auto own = cities.nearestCity(latitude, longitude, 100, computerZone)) {
            nearest = std::move(own);
        }
    }
    if (nearest) {
        nearest->latitude = latitude;
        nearest->longitude = longitude;
    }
    // An area containing the point is preferred; the nearest one within the margin is tried only
    // when none does.
    auto area = JMAForecastArea::area(latitude, longitude, areas);
    if (!area) {
        area = JMAForecastArea::nearestArea(latitude, longitude, areas, japanCoastDegrees);
    }
    if (area) {
        // The area settles the country. A nearest city outside Japan, including one chosen by the
        // computer's zone above, is dropped and the area's own name used.
        if (nearest && nearest->isoCountryCode == "JP") {
            return nearest;
        }
        WeatherPlacemark placemark;
        placemark.latitude = latitude;
        placemark.longitude = longitude;
        placemark.locality = area->englishName.empty() ? area->name : area->englishName;
        placemark.country = "Japan";
        placemark.timeZoneIdentifier = "Asia/Tokyo";
        placemark.isoCountryCode = "JP";
        return placemark;
    }
    if (nearest) {
        return nearest;
    }
    // Comes after the area test, so a point in Japan is still placed when the city list is empty.
    if (cities.size() == 0) {
        return std::nullopt;
    }
    WeatherPlacemark placemark;
    placemark.latitude = latitude;
    placemark.longitude = longitude;
    const auto zoneCity = cities.nearestCity(latitude, longitude, zoneKilometres);
    // The dereference relies on placemark() setting the zone for each city it returns.
    placemark.timeZoneIdentifier = zoneCity ? *zoneCity->timeZoneIdentifier : nauticalTimeZone(longitude);
    return placemark;
}

} // namespace quillfen
