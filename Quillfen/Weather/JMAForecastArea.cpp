#include "Quillfen/Weather/JMAForecastArea.h"

#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Weather/WeatherJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace quillfen {

namespace {

std::optional<std::string> decodeArea(const Json& object, JMAForecastArea& area)
{
    if (!object.is_object()) {
        return "an area is not an object";
    }
    if (!readString(object, "code", area.code) || !readString(object, "officeCode", area.officeCode)
        || !readString(object, "name", area.name) || !readString(object, "englishName", area.englishName)) {
        return "an area lacks a code, office code or name";
    }
    const auto bounds = object.find("bounds");
    if (bounds == object.end() || !readIntegers(*bounds, area.bounds)) {
        return "an area's bounds are missing or not integers";
    }
    const auto rings = object.find("rings");
    if (rings == object.end() || !rings->is_array()) {
        return "an area's rings are missing";
    }
    for (const auto& ring : *rings) {
        if (!ring.is_array()) {
            return "a ring is not a list of points";
        }
        auto& points = area.rings.emplace_back();
        points.reserve(ring.size());
        for (const auto& point : ring) {
            if (!readIntegers(point, points.emplace_back())) {
                return "a point is not a list of integers";
            }
        }
    }
    return std::nullopt;
}

double segmentDistance(double x, double y, const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b)
{
    if (a.size() != 2 || b.size() != 2) {
        return std::numeric_limits<double>::infinity();
    }
    const double x1 = static_cast<double>(a[0]);
    const double y1 = static_cast<double>(a[1]);
    const double dx = static_cast<double>(b[0]) - x1;
    const double dy = static_cast<double>(b[1]) - y1;
    const double length = dx * dx + dy * dy;
    double nearestX = x1;
    double nearestY = y1;
    if (length > 0) {
        const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / length, 0.0, 1.0);
        nearestX = x1 + t * dx;
        nearestY = y1 + t * dy;
    }
    return std::hypot(x - nearestX, y - nearestY);
}

double outlineDistance(const JMAForecastArea& area, double x, double y)
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto& ring : area.rings) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            best = std::min(best, segmentDistance(x, y, ring[i], ring[i + 1]));
        }
    }
    return best;
}

} // namespace

std::optional<std::array<std::int64_t, 2>> jmaScaledPoint(double latitude, double longitude)
{
    const double x = std::round(longitude * 10000.0);
    const double y = std::round(latitude * 10000.0);
    // Far inside the range of a 64-bit integer; no coordinate on Earth comes near it.
    constexpr double limit = 9.0e15;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > limit || std::fabs(y) > limit) {
        return std::nullopt;
    }
    return std::array<std::int64_t, 2>{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

bool JMAForecastArea::ringsContain(std::array<std::int64_t, 2> scaledPoint) const
{
    const double x = static_cast<double>(scaledPoint[0]);
    const std::int64_t y = scaledPoint[1];
    bool inside = false;
    for (const auto& ring : rings) {
        if (ring.size() < 4) {
            continue;
        }
        bool ringParity = false;
        std::size_t j = ring.size() - 1;
        for (std::size_t i = 0; i < ring.size(); j = i++) {
            const auto& pi = ring[i];
            const auto& pj = ring[j];
            if (pi.size() != 2 || pj.size() != 2) {
                continue;
            }
            const std::int64_t yi = pi[1];
            const std::int64_t yj = pj[1];
            if ((y < yi) == (y < yj)) {
                continue;
            }
            const double xi = static_cast<double>(pi[0]);
            const double xj = static_cast<double>(pj[0]);
            const double crossing = (static_cast<double>(y) - static_cast<double>(yi)) * (xj - xi)
                    / (static_cast<double>(yj) - static_cast<double>(yi))
                + xi;
            if (x < crossing) {
                ringParity = !ringParity;
            }
        }
        inside = inside != ringParity;
    }
    return inside;
}

std::string JMAForecastArea::resourcePath()
{
    // Whatever is at the user's path (a damaged file too) is theirs: its error is reported, not passed over.
    const std::string own = applicationDataFolder() + "/JMAForecastAreas.json";
    struct stat status { };
    if (::lstat(own.c_str(), &status) == 0) {
        return own;
    }
    return applicationResourceFolder() + "/JMAForecastAreas.json";
}

WeatherResult<std::vector<JMAForecastArea>> JMAForecastArea::decodeAreas(const std::string& json)
{
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return Failure(WeatherError::decoding("the forecast area list is not valid JSON"));
    }
    if (!document.is_array()) {
        return Failure(WeatherError::decoding("the forecast area list is not an array"));
    }
    std::vector<JMAForecastArea> areas;
    areas.reserve(document.size());
    for (const auto& item : document) {
        JMAForecastArea area;
        if (const auto problem = decodeArea(item, area)) {
            return Failure(WeatherError::decoding(*problem));
        }
        areas.push_back(std::move(area));
    }
    return areas;
}

WeatherResult<std::vector<JMAForecastArea>> JMAForecastArea::loadAreas(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Failure(WeatherError::of(WeatherServiceError::areaMapUnavailable));
        }
        return Failure(WeatherError::file(std::strerror(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return Failure(WeatherError::file("not a regular file"));
    }
    if (static_cast<std::uint64_t>(status.st_size) > maximumFileBytes) {
        return Failure(WeatherError::decoding("the forecast area list is larger than 64 MiB"));
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return Failure(WeatherError::file("cannot open the file"));
    }
    std::string text;
    text.resize(static_cast<std::size_t>(status.st_size));
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream.gcount() != static_cast<std::streamsize>(text.size())) {
        return Failure(WeatherError::file("the file could not be read whole"));
    }
    return decodeAreas(text);
}

std::optional<JMAForecastArea> JMAForecastArea::area(
    double containingLatitude, double longitude, const std::vector<JMAForecastArea>& areas)
{
    const auto point = jmaScaledPoint(containingLatitude, longitude);
    if (!point) {
        return std::nullopt;
    }
    const std::int64_t x = (*point)[0];
    const std::int64_t y = (*point)[1];

    const JMAForecastArea* chosen = nullptr;
    double chosenBox = 0;
    for (const auto& candidate : areas) {
        const auto& b = candidate.bounds;
        if (b.size() != 4 || x < b[0] || x > b[2] || y < b[1] || y > b[3]) {
            continue;
        }
        if (!candidate.ringsContain(*point)) {
            continue;
        }
        const double box = (static_cast<double>(b[2]) - static_cast<double>(b[0]))
            * (static_cast<double>(b[3]) - static_cast<double>(b[1]));
        if (!chosen || box < chosenBox) {
            chosen = &candidate;
            chosenBox = box;
        }
    }
    if (chosen) {
        return *chosen;
    }

    const double px = static_cast<double>(x);
    const double py = static_cast<double>(y);
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& candidate : areas) {
        const double distance = outlineDistance(candidate, px, py);
        if (distance <= 500.0 && (!chosen || distance < nearest)) {
            chosen = &candidate;
            nearest = distance;
        }
    }
    if (chosen) {
        return *chosen;
    }
    return std::nullopt;
}

} // namespace quillfen
