#include "Quillfen/Weather/WeatherPlacemark.h"

#include "Quillfen/Weather/JMAForecastArea.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace quillfen {

namespace {

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// "+DDMM" / "+DDMMSS" (latitude) or "+DDDMM" / "+DDDMMSS" (longitude) in degrees.
std::optional<double> isoAngle(const std::string& text, int degreeDigits)
{
    if (text.size() < static_cast<std::size_t>(1 + degreeDigits + 2) || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t from, std::size_t count) { return std::stoi(text.substr(from, count)); };
    double value = number(1, degreeDigits) + number(1 + degreeDigits, 2) / 60.0;
    if (text.size() >= static_cast<std::size_t>(1 + degreeDigits + 4)) {
        value += number(1 + degreeDigits + 2, 2) / 3600.0;
    }
    return text[0] == '-' ? -value : value;
}

double kilometresBetween(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radius = 6371.0;
    constexpr double toRadians = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace

std::string joinedPlaceName(const std::vector<std::optional<std::string>>& parts)
{
    std::vector<std::string> kept;
    for (const auto& part : parts) {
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

ZoneCityTable::ZoneCityTable(const std::string& zoneTablePath, const std::string& countryTablePath)
{
    std::map<std::string, std::string> countries;
    std::ifstream countryFile(countryTablePath);
    for (std::string line; std::getline(countryFile, line);) {
        const auto fields = splitTabs(line);
        if (!line.empty() && line[0] != '#' && fields.size() >= 2) {
            countries[fields[0]] = fields[1];
        }
    }
    std::ifstream zoneFile(zoneTablePath);
    for (std::string line; std::getline(zoneFile, line);) {
        const auto fields = splitTabs(line);
        if (line.empty() || line[0] == '#' || fields.size() < 3) {
            continue;
        }
        const std::string& coordinates = fields[1];
        const auto split = coordinates.find_first_of("+-", 1);
        if (split == std::string::npos) {
            continue;
        }
        const auto latitude = isoAngle(coordinates.substr(0, split), 2);
        const auto longitude = isoAngle(coordinates.substr(split), 3);
        if (!latitude || !longitude) {
            continue;
        }
        WeatherPlacemark city;
        city.latitude = *latitude;
        city.longitude = *longitude;
        const std::string& zone = fields[2];
        std::string cityName = zone.substr(zone.rfind('/') + 1);
        std::replace(cityName.begin(), cityName.end(), '_', ' ');
        city.locality = cityName;
        city.timeZoneIdentifier = zone;
        const std::string code = fields[0].substr(0, fields[0].find(','));
        city.isoCountryCode = code;
        if (const auto found = countries.find(code); found != countries.end()) {
            city.country = found->second;
        }
        m_cities.push_back(std::move(city));
    }
}

std::optional<WeatherPlacemark> ZoneCityTable::city(const std::string& query) const
{
    const QString wanted = QString::fromStdString(query.substr(0, query.find(','))).trimmed();
    for (const auto& city : m_cities) {
        if (QString::fromStdString(*city.locality).compare(wanted, Qt::CaseInsensitive) == 0) {
            return city;
        }
    }
    return std::nullopt;
}

std::string nauticalTimeZone(double longitude)
{
    if (!std::isfinite(longitude)) {
        return "Etc/GMT";
    }
    const int hours = static_cast<int>(std::clamp(std::lround(longitude / 15.0), -12L, 12L));
    if (hours == 0) {
        return "Etc/GMT";
    }
    return hours > 0 ? "Etc/GMT-" + std::to_string(hours) : "Etc/GMT+" + std::to_string(-hours);
}

std::optional<WeatherPlacemark> offlinePlacemark(double latitude, double longitude, const ZoneCityTable& cities,
    const std::vector<JMAForecastArea>& areas, double zoneKilometres)
{
    // Within this many degrees of the agency's areas, a point at sea is off Japan's coast.
    constexpr double japanCoastDegrees = 0.3;
    // A placemark is of the point itself, whatever city names it.
    auto nearest = cities.nearestCity(latitude, longitude);
    if (nearest) {
        nearest->latitude = latitude;
        nearest->longitude = longitude;
    }
    auto area = JMAForecastArea::area(latitude, longitude, areas);
    if (!area) {
        area = JMAForecastArea::nearestArea(latitude, longitude, areas, japanCoastDegrees);
    }
    if (area) {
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
    if (cities.size() == 0) {
        return std::nullopt;
    }
    WeatherPlacemark placemark;
    placemark.latitude = latitude;
    placemark.longitude = longitude;
    const auto zoneCity = cities.nearestCity(latitude, longitude, zoneKilometres);
    placemark.timeZoneIdentifier = zoneCity ? *zoneCity->timeZoneIdentifier : nauticalTimeZone(longitude);
    return placemark;
}

std::optional<WeatherPlacemark> ZoneCityTable::nearestCity(
    double latitude, double longitude, double maximumKilometres) const
{
    std::optional<WeatherPlacemark> nearest;
    double best = maximumKilometres;
    for (const auto& city : m_cities) {
        const double distance = kilometresBetween(latitude, longitude, city.latitude, city.longitude);
        if (distance <= best) {
            best = distance;
            nearest = city;
        }
    }
    return nearest;
}

} // namespace quillfen
