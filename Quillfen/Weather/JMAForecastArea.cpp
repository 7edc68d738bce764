#include "Quillfen/Weather/JMAForecastArea.h"

#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Weather/WeatherJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace quillfen {

namespace {

// Decodes the list as the parser reads it, into the areas themselves: no document of the whole file is
// built beside them (it took three times the list's memory, and most of the time). Each area needs its
// six members with their types; other members are passed over; the first fault ends the reading.
class AreaListReader final : public nlohmann::json_sax<Json> {
public:
    std::vector<JMAForecastArea> areas;
    std::optional<std::string> problem;

    bool null() override { return scalar(false, 0); }
    bool boolean(bool) override { return scalar(false, 0); }
    bool number_integer(number_integer_t value) override { return scalar(true, value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
            ? scalar(true, static_cast<std::int64_t>(value))
            : scalar(false, 0);
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(false, 0); }
    bool binary(binary_t&) override { return scalar(false, 0); }
    bool string(string_t& value) override
    {
        if (m_open.empty() || m_open.back() != Place::area || !isText(m_member)) {
            return scalar(false, 0);
        }
        std::string* fields[] = {&area().code, &area().officeCode, &area().name, &area().englishName};
        *fields[static_cast<int>(m_member)] = std::move(value);
        m_seen |= bit(m_member);
        return true;
    }
    bool key(string_t& value) override
    {
        if (!m_open.empty() && m_open.back() == Place::area) {
            m_member = memberNamed(value);
        }
        return true;
    }
    bool start_object(std::size_t) override
    {
        const Place at = m_open.empty() ? Place::top : m_open.back();
        switch (at) {
        case Place::list:
            areas.emplace_back();
            m_seen = 0;
            m_open.push_back(Place::area);
            return true;
        case Place::area:
            return m_member == Member::other ? enter(Place::skipped) : fail(memberProblem(m_member));
        case Place::skipped:
            return enter(Place::skipped);
        default:
            return fail(placeProblem(at));
        }
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override
    {
        const Place at = m_open.empty() ? Place::top : m_open.back();
        switch (at) {
        case Place::top:
            return enter(Place::list);
        case Place::area:
            if (m_member == Member::bounds) {
                m_seen |= bit(m_member);
                area().bounds.clear();
                return enter(Place::bounds);
            }
            if (m_member == Member::rings) {
                m_seen |= bit(m_member);
                area().rings.clear();
                return enter(Place::rings);
            }
            return m_member == Member::other ? enter(Place::skipped) : fail(memberProblem(m_member));
        case Place::rings:
            area().rings.emplace_back();
            return enter(Place::ring);
        case Place::ring:
            area().rings.back().emplace_back().reserve(2);
            return enter(Place::point);
        case Place::skipped:
            return enter(Place::skipped);
        default:
            return fail(placeProblem(at));
        }
    }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override
    {
        return fail("the forecast area list is not valid JSON");
    }

private:
    enum class Place { top, list, area, bounds, rings, ring, point, skipped };
    enum class Member { code, officeCode, name, englishName, bounds, rings, other };
    static constexpr unsigned allMembers = 0x3f;

    static unsigned bit(Member member) { return 1u << static_cast<unsigned>(member); }
    static bool isText(Member member) { return static_cast<int>(member) < 4; }
    static Member memberNamed(const std::string& name)
    {
        static const char* const names[] = {"code", "officeCode", "name", "englishName", "bounds", "rings"};
        for (int i = 0; i < 6; ++i) {
            if (name == names[i]) {
                return static_cast<Member>(i);
            }
        }
        return Member::other;
    }
    static const char* memberProblem(Member member)
    {
        if (isText(member)) {
            return "an area lacks a code, office code or name";
        }
        return member == Member::bounds ? "an area's bounds are missing or not integers"
                                        : "an area's rings are missing";
    }
    static const char* placeProblem(Place at)
    {
        switch (at) {
        case Place::top:
            return "the forecast area list is not an array";
        case Place::list:
            return "an area is not an object";
        case Place::bounds:
            return "an area's bounds are missing or not integers";
        case Place::rings:
            return "a ring is not a list of points";
        default:
            return "a point is not a list of integers";
        }
    }

    JMAForecastArea& area() { return areas.back(); }
    bool enter(Place place)
    {
        m_open.push_back(place);
        return true;
    }
    bool leave()
    {
        const Place closed = m_open.back();
        m_open.pop_back();
        // The list is kept (by the forecast client, the wallpaper): without the growth's spare room.
        if (closed == Place::ring) {
            area().rings.back().shrink_to_fit();
        } else if (closed == Place::rings) {
            area().rings.shrink_to_fit();
        }
        if (closed == Place::area && m_seen != allMembers) {
            for (const Member member :
                {Member::code, Member::officeCode, Member::name, Member::englishName, Member::bounds, Member::rings}) {
                if ((m_seen & bit(member)) == 0) {
                    return fail(memberProblem(member));
                }
            }
        }
        return true;
    }
    // A value that is no object or array: an integer of the bounds or a point, else a fault where it
    // matters and nothing where it does not.
    bool scalar(bool isInteger, std::int64_t value)
    {
        const Place at = m_open.empty() ? Place::top : m_open.back();
        if (isInteger && at == Place::bounds) {
            area().bounds.push_back(value);
            return true;
        }
        if (isInteger && at == Place::point) {
            area().rings.back().back().push_back(value);
            return true;
        }
        if (at == Place::skipped || (at == Place::area && m_member == Member::other)) {
            return true;
        }
        return fail(at == Place::area ? memberProblem(m_member) : placeProblem(at));
    }
    bool fail(const char* what)
    {
        if (!problem) {
            problem = what;
        }
        return false;
    }

    std::vector<Place> m_open;
    Member m_member = Member::other;
    unsigned m_seen = 0;
};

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
    AreaListReader reader;
    if (!Json::sax_parse(json, &reader) || reader.problem) {
        return Failure(WeatherError::decoding(reader.problem.value_or("the forecast area list is not valid JSON")));
    }
    return std::move(reader.areas);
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
