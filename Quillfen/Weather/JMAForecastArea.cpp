/*
 * Reads the list of forecast areas from a JSON file and finds the area for a coordinate. loadAreas
 * checks the file and passes its text to decodeAreas, where AreaListReader fills the areas
 * straight from parser events. Lookups scale the coordinate with jmaScaledPoint to the integer
 * units of the outlines, with longitude as x and latitude as y. area() tries bounding boxes, then
 * ringsContain, and falls back to nearestArea, which measures the distance to the outlines.
 */
#include "Quillfen/Weather/JMAForecastArea.h"

#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Weather/WeatherJson.h"
#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace quillfen {

namespace {

// Decodes the list as the parser reads it, into the areas themselves: no document of the whole file is
// built beside them (it took three times the list's memory, and most of the time), and each outline is
// kept flat. Each area needs its six members with their types; other members are passed over; the first
// fault ends the reading, as does a list beyond the bounds on areas and points.
class AreaListReader final : public nlohmann::json_sax<Json> {
public:
    std::vector<JMAForecastArea> areas;
    // Holds the first fault met. tooLarge is set beside it when a bound was exceeded, which lets
    // decodeAreas choose between the two kinds of error.
    std::optional<std::string> problem;
    bool tooLarge = false;

    bool null() override { return scalar(false, 0); }
    bool boolean(bool) override { return scalar(false, 0); }
    bool number_integer(number_integer_t value) override { return scalar(true, value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // The parser reports integers without a minus sign here. One above the signed 64-bit
        // maximum cannot be passed on as an integer, so it counts as a wrong type and ends the
        // reading, whereas 3000000000 in a point gets through and merely makes that point
        // malformed.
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
        // The order must match the first four values of Member, which index this array. A repeated
        // key overwrites the earlier text.
        std::string* fields[] = {&area().code, &area().officeCode, &area().name, &area().englishName};
        *fields[static_cast<int>(m_member)] = std::move(value);
        m_seen |= bit(m_member);
        return true;
    }
    bool key(string_t& value) override
    {
        // Keys inside a skipped object are ignored, so m_member keeps naming the area's own member
        // until the area's next key.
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
            // Tested before the area is added: the 20,000th is accepted and the next one refused.
            if (areas.size() >= JMAForecastArea::maximumAreas) {
                return refuse("more than " + std::to_string(JMAForecastArea::maximumAreas) + " areas");
            }
            areas.emplace_back();
            // The seen bits belong to one area; without the reset, a later area could pass with
            // members that only an earlier one had.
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
                // A repeated "bounds" member starts afresh instead of adding to the first one's
                // values; "rings" below does the same.
                area().bounds.clear();
                return enter(Place::bounds);
            }
            if (m_member == Member::rings) {
                m_seen |= bit(m_member);
                area().rings = {};
                return enter(Place::rings);
            }
            return m_member == Member::other ? enter(Place::skipped) : fail(memberProblem(m_member));
        case Place::rings:
            // Rings count towards the bound as well as points, so a flood of empty rings is
            // stopped too. A box of four values and one ring of five points cost 4 + 1 + 5 = 10.
            if (!spend()) {
                return false;
            }
            area().rings.beginRing();
            return enter(Place::ring);
        case Place::ring:
            if (!spend()) {
                return false;
            }
            m_pointValues = 0;
            m_pointFits = true;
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
    // Where the parser stands. An accepted document nests as list, area, then bounds or rings,
    // ring, point; skipped covers everything below an unknown member. top is never pushed: it
    // stands for an empty m_open.
    enum class Place { top, list, area, bounds, rings, ring, point, skipped };
    // The order carries meaning: the four text members come first for isText, the value is the bit
    // number in m_seen, and memberNamed's table follows the same sequence.
    enum class Member { code, officeCode, name, englishName, bounds, rings, other };
    // One bit for each of the six required members, without one for other.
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
    // Runs at the end of each object or array. m_open cannot be empty here, since each accepted
    // start pushed one place and a refused start stops the parser.
    bool leave()
    {
        const Place closed = m_open.back();
        m_open.pop_back();
        if (closed == Place::point) {
            // Decided only when the point closes, because its number of values is not known
            // earlier. [1396917, 356895] is added as it is; one value, three values or one beyond
            // 32 bits give a malformed point.
            if (m_pointValues == 2 && m_pointFits) {
                area().rings.addPoint(m_point[0], m_point[1]);
            } else {
                area().rings.addMalformedPoint();
            }
        } else if (closed == Place::rings) {
            // The list is kept (by every reader of the same file): without the growth's spare room.
            area().rings.shrink();
        }
        // Reports the first missing member in the order of Member. With name and rings absent,
        // m_seen is 1 + 2 + 8 + 16 = 27 instead of 63, and the message is the one for name.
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
        // The number of values is not checked here; area() passes over a box that does not have
        // exactly four.
        if (isInteger && at == Place::bounds) {
            if (!spend()) {
                return false;
            }
            area().bounds.push_back(value);
            return true;
        }
        if (isInteger && at == Place::point) {
            // m_point has room for two values, so further ones are only counted. A value that does
            // not fit is narrowed all the same, but m_pointFits then stays false for the whole
            // point and the stored number is not used.
            if (m_pointValues < 2) {
                m_point[m_pointValues] = static_cast<std::int32_t>(value);
                m_pointFits = m_pointFits && value >= std::numeric_limits<std::int32_t>::min()
                    && value <= std::numeric_limits<std::int32_t>::max();
            }
            ++m_pointValues;
            return true;
        }
        if (at == Place::skipped || (at == Place::area && m_member == Member::other)) {
            return true;
        }
        return fail(at == Place::area ? memberProblem(m_member) : placeProblem(at));
    }
    // One more point, ring or box value kept, within the list's bound.
    bool spend()
    {
        // The count runs over the whole list, not per area: the 1,000,000th item is accepted and
        // the next one refused.
        if (++m_spent > JMAForecastArea::maximumPoints) {
            return refuse("more than " + std::to_string(JMAForecastArea::maximumPoints) + " outline points");
        }
        return true;
    }
    bool refuse(std::string what)
    {
        tooLarge = true;
        if (!problem) {
            problem = std::move(what);
        }
        return false;
    }
    bool fail(const char* what)
    {
        if (!problem) {
            problem = what;
        }
        return false;
    }

    // The open objects and arrays, innermost last.
    std::vector<Place> m_open;
    Member m_member = Member::other;
    unsigned m_seen = 0;
    std::size_t m_spent = 0;
    std::int32_t m_point[2] = {0, 0};
    std::size_t m_pointValues = 0;
    bool m_pointFits = true;
};

// Distance from (x, y) to the nearest spot on the segment, ends included. For the segment (0,0) to
// (10,0), the point (4,3) gives t = 40 / 100 = 0.4 and distance 3; the point (13,4) gives t = 1.3,
// clamped to 1, and distance 5.
double segmentDistance(double x, double y, const JMAForecastRings& rings, std::size_t a, std::size_t b)
{
    if (!rings.wellFormed(a) || !rings.wellFormed(b)) {
        // Infinity loses in the caller's std::min, so a segment with a malformed end has no
        // effect.
        return std::numeric_limits<double>::infinity();
    }
    const double x1 = static_cast<double>(rings.x(a));
    const double y1 = static_cast<double>(rings.y(a));
    const double dx = static_cast<double>(rings.x(b)) - x1;
    const double dy = static_cast<double>(rings.y(b)) - y1;
    const double length = dx * dx + dy * dy;
    double nearestX = x1;
    double nearestY = y1;
    // The squared length is zero when both ends coincide; the first end then serves as the nearest
    // spot and the division is avoided.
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
    const JMAForecastRings& rings = area.rings;
    for (std::size_t ring = 0; ring < rings.size(); ++ring) {
        const std::size_t end = rings.ringEnd(ring);
        // Written as i + 1 < end because end - 1 would wrap around for an empty ring at index 0.
        // Only neighbours in the list are joined: unlike ringsContain, no segment is added from
        // the last point back to the first.
        for (std::size_t i = rings.ringBegin(ring); i + 1 < end; ++i) {
            best = std::min(best, segmentDistance(x, y, rings, i, i + 1));
        }
    }
    return best;
}

} // namespace

std::optional<std::array<std::int64_t, 2>> jmaScaledPoint(double latitude, double longitude)
{
    // Latitude comes first in the parameters but second in the result: 35.6895, 139.6917 becomes
    // {1396917, 356895}. Rounding, not truncation, absorbs products that land just below the whole
    // number.
    const double x = std::round(longitude * 10000.0);
    const double y = std::round(latitude * 10000.0);
    // Far inside the range of a 64-bit integer; no coordinate on Earth comes near it.
    constexpr double limit = 9.0e15;
    // Must precede the casts, as converting a double that is NaN or out of range to an integer is
    // undefined behaviour.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > limit || std::fabs(y) > limit) {
        return std::nullopt;
    }
    return std::array<std::int64_t, 2>{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

JMAForecastRings::JMAForecastRings(std::initializer_list<Ring> rings)
{
    for (const auto& ring : rings) {
        beginRing();
        for (const auto& point : ring) {
            const auto fits = [](std::int64_t v) {
                return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
            };
            // The size test comes first so that point[0] and point[1] exist when they are read.
            if (point.size() == 2 && fits(point[0]) && fits(point[1])) {
                addPoint(static_cast<std::int32_t>(point[0]), static_cast<std::int32_t>(point[1]));
            } else {
                addMalformedPoint();
            }
        }
    }
}

bool JMAForecastRings::wellFormed(std::size_t point) const
{
    // The binary search relies on ascending indices, which addMalformedPoint ensures by always
    // recording the next point's index.
    return m_malformed.empty() || !std::binary_search(m_malformed.begin(), m_malformed.end(), point);
}

void JMAForecastRings::beginRing()
{
    // The new ring starts out empty, ending where the previous one ends. addPoint then moves that
    // end along.
    m_ringEnds.push_back(static_cast<std::uint32_t>(pointCount()));
}

void JMAForecastRings::addPoint(std::int32_t x, std::int32_t y)
{
    m_coordinates.push_back(x);
    m_coordinates.push_back(y);
    // Needs an earlier beginRing: back() on an empty vector is undefined.
    m_ringEnds.back() = static_cast<std::uint32_t>(pointCount());
}

void JMAForecastRings::addMalformedPoint()
{
    // Recorded before the point is added, when pointCount() is still the index it will get. The
    // (0, 0) put in its place keeps coordinates and indices in step and is not used as a position
    // by the lookups.
    m_malformed.push_back(static_cast<std::uint32_t>(pointCount()));
    addPoint(0, 0);
}

void JMAForecastRings::shrink()
{
    m_coordinates.shrink_to_fit();
    m_ringEnds.shrink_to_fit();
    m_malformed.shrink_to_fit();
}

// Counts the edges crossed by a ray from the point towards greater x; an odd count in a ring means
// the point lies inside that ring.
bool JMAForecastArea::ringsContain(std::array<std::int64_t, 2> scaledPoint) const
{
    const double x = static_cast<double>(scaledPoint[0]);
    const std::int64_t y = scaledPoint[1];
    bool inside = false;
    for (std::size_t ring = 0; ring < rings.size(); ++ring) {
        const std::size_t begin = rings.ringBegin(ring);
        const std::size_t end = rings.ringEnd(ring);
        // A triangle that repeats its first point at the end has four points and is tested.
        if (end - begin < 4) {
            continue;
        }
        bool ringParity = false;
        // Starting j at the last point tests the closing edge as well. Where the ring repeats its
        // first point, that edge has equal y values and is passed over below.
        std::size_t j = end - 1;
        for (std::size_t i = begin; i < end; j = i++) {
            if (!rings.wellFormed(i) || !rings.wellFormed(j)) {
                continue;
            }
            const std::int64_t yi = rings.y(i);
            const std::int64_t yj = rings.y(j);
            // An edge counts only when exactly one end lies above y, so a corner level with the
            // point is not counted twice: for y = 5, the edge from 0 to 5 is passed over and the
            // one from 5 to 10 counts. Level edges drop out too, which keeps the divisor below
            // from being zero.
            if ((y < yi) == (y < yj)) {
                continue;
            }
            const double xi = static_cast<double>(rings.x(i));
            const double xj = static_cast<double>(rings.x(j));
            // The x at which the edge reaches height y. For an edge from (0,0) to (10,10) and y =
            // 4 it is 4 * 10 / 10 + 0 = 4, so x = 3 flips the parity and x = 4 does not.
            const double crossing = (static_cast<double>(y) - static_cast<double>(yi)) * (xj - xi)
                    / (static_cast<double>(yj) - static_cast<double>(yi))
                + xi;
            if (x < crossing) {
                ringParity = !ringParity;
            }
        }
        // Exclusive or over the rings: a point in a hole is inside both the outer ring and the
        // hole, flips twice and ends up outside.
        inside = inside != ringParity;
    }
    return inside;
}

std::string JMAForecastArea::resourcePath()
{
    // Whatever is at the user's path (a damaged file too) is theirs: its error is reported, not passed over.
    const std::string own = applicationDataFolder() + "/JMAForecastAreas.json";
    struct stat status { };
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as the
    // user's file.
    if (::lstat(own.c_str(), &status) == 0) {
        return own;
    }
    return applicationResourceFolder() + "/JMAForecastAreas.json";
}

WeatherResult<std::vector<JMAForecastArea>> JMAForecastArea::decodeAreas(const std::string& json)
{
    AreaListReader reader;
    // sax_parse also returns false when a handler of the reader did, so faults of content and of
    // syntax both arrive here.
    if (!Json::sax_parse(json, &reader) || reader.problem) {
        const std::string problem = reader.problem.value_or("the forecast area list is not valid JSON");
        return Failure(reader.tooLarge ? WeatherError::areaListTooLarge(problem) : WeatherError::decoding(problem));
    }
    // The explicit move is needed: a member of a local object is not moved implicitly on return,
    // and the whole list would be copied.
    return std::move(reader.areas);
}

WeatherResult<std::vector<JMAForecastArea>> JMAForecastArea::loadAreas(const std::string& path)
{
    // The error names the file (its name, without the folders).
    const std::string fileName = path.substr(path.rfind('/') + 1);
    // Marks the error as coming from the area list and puts the file name before its detail; an
    // empty detail stays empty.
    const auto failed = [&fileName](WeatherError error) {
        error.fromAreaList = true;
        if (!error.detail.empty()) {
            error.detail = fileName + ": " + error.detail;
        }
        return Failure(std::move(error));
    };
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        // ENOTDIR means that something used as a folder in the path is not one, so the file cannot
        // exist there either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Failure(WeatherError::of(WeatherServiceError::areaMapUnavailable));
        }
        return failed(WeatherError::file(std::strerror(errno)));
    }
    // Checked before opening, because opening a named pipe could block and a folder has no text to
    // read.
    if (!S_ISREG(status.st_mode)) {
        return failed(WeatherError::file("not a regular file"));
    }
    // Refused before any memory is set aside for the text. The message counts in millions of
    // bytes, so the bound of 16,777,216 reads as 16.8 MB.
    if (static_cast<std::uint64_t>(status.st_size) > maximumFileBytes) {
        char sizes[64];
        formatCNumbers(sizes, sizeof sizes, "%.1f MB, more than %.1f MB", static_cast<double>(status.st_size) / 1e6,
            static_cast<double>(maximumFileBytes) / 1e6);
        return failed(WeatherError::areaListTooLarge(sizes));
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return failed(WeatherError::file("cannot open the file"));
    }
    std::string text;
    text.resize(static_cast<std::size_t>(status.st_size));
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Catches a file that became shorter after its size was taken. An empty file passes here and
    // is refused by decodeAreas, since empty text is not JSON.
    if (stream.gcount() != static_cast<std::streamsize>(text.size())) {
        return failed(WeatherError::file("the file could not be read whole"));
    }
    auto decoded = decodeAreas(text);
    if (!decoded) {
        return failed(decoded.error());
    }
    return decoded;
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
        // A cheap test before the walk over the outline. The size comparison must come first, as
        // the others index four values; points on the box's edge stay in.
        if (b.size() != 4 || x < b[0] || x > b[2] || y < b[1] || y > b[3]) {
            continue;
        }
        if (!candidate.ringsContain(*point)) {
            continue;
        }
        // Computed in doubles because the bounds are unchecked 64-bit integers, whose differences
        // or product could overflow.
        const double box = (static_cast<double>(b[2]) - static_cast<double>(b[0]))
            * (static_cast<double>(b[3]) - static_cast<double>(b[1]));
        // Strictly smaller, so of two equal boxes the earlier in the list wins.
        if (!chosen || box < chosenBox) {
            chosen = &candidate;
            chosenBox = box;
        }
    }
    if (chosen) {
        return *chosen;
    }
    // Catches points just off an outline, such as on a simplified coast; 0.05 degree is 500 units
    // there.
    return nearestArea(containingLatitude, longitude, areas, 0.05);
}

std::optional<JMAForecastArea> JMAForecastArea::nearestArea(
    double latitude, double longitude, const std::vector<JMAForecastArea>& areas, double maximumDegrees)
{
    const auto point = jmaScaledPoint(latitude, longitude);
    if (!point) {
        return std::nullopt;
    }
    const double px = static_cast<double>((*point)[0]);
    const double py = static_cast<double>((*point)[1]);
    // Converts the limit to the units of the outlines, so it can be compared with the distances
    // directly.
    const double reach = maximumDegrees * 10000.0;
    const JMAForecastArea* chosen = nullptr;
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& candidate : areas) {
        const double distance = outlineDistance(candidate, px, py);
        // An outline exactly at the limit still counts, and on equal distances the earlier area
        // stays. An area without a usable segment has infinite distance and fails any finite
        // limit.
        if (distance <= reach && (!chosen || distance < nearest)) {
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
