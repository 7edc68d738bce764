#pragma once

#include "Quillfen/Weather/WeatherError.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The outline of a forecast area, kept flat: every ring's points one after another as
// [longitude, latitude] pairs of 32-bit integers, with the end of each ring. A point of the file that
// does not have exactly two values is kept as a malformed point (the lookup passes over its segments).
class JMAForecastRings {
public:
    using Ring = std::vector<std::vector<std::int64_t>>;

    JMAForecastRings() = default;
    // Rings written as the file writes them (a value beyond 32 bits makes its point malformed).
    JMAForecastRings(std::initializer_list<Ring> rings);

    std::size_t size() const { return m_ringEnds.size(); }
    bool empty() const { return m_ringEnds.empty(); }
    std::size_t pointCount() const { return m_coordinates.size() / 2; }
    // The points of ring `ring` are [ringBegin, ringEnd).
    std::size_t ringBegin(std::size_t ring) const { return ring == 0 ? 0 : m_ringEnds[ring - 1]; }
    std::size_t ringEnd(std::size_t ring) const { return m_ringEnds[ring]; }
    std::int64_t x(std::size_t point) const { return m_coordinates[2 * point]; }
    std::int64_t y(std::size_t point) const { return m_coordinates[2 * point + 1]; }
    bool wellFormed(std::size_t point) const;

    void beginRing();
    void addPoint(std::int32_t x, std::int32_t y);
    void addMalformedPoint();
    // Gives back the room the growth left over.
    void shrink();

    bool operator==(const JMAForecastRings&) const = default;

private:
    std::vector<std::int32_t> m_coordinates;
    std::vector<std::uint32_t> m_ringEnds;
    std::vector<std::uint32_t> m_malformed; // indices of the malformed points, ascending
};

// One first-level forecast area of the Japan Meteorological Agency: its codes, names, bounding box and
// outline. Coordinates are integers in ten-thousandths of a degree; a point is [longitude, latitude].
// The forecast service, the warnings, tides, earthquakes and the assistant all place a coordinate with
// `area(containingLatitude:longitude:in:)`.
struct JMAForecastArea {
    std::string code; // the area's code (office forecast entry, point forecast file)
    std::string officeCode; // the forecast office (office forecast and warning files)
    std::string name;
    std::string englishName;
    std::vector<std::int64_t> bounds; // west, south, east, north
    JMAForecastRings rings; // outer rings and holes alike

    bool operator==(const JMAForecastArea&) const = default;

    // The even-odd test over all rings (each closed here; rings of three points or fewer skipped).
    bool ringsContain(std::array<std::int64_t, 2> scaledPoint) const;

    // The list the program reads: "JMAForecastAreas.json" in the user's data folder when there is one
    // there (the user's own list, read instead), else the one shipped in the program's resource folder.
    static std::string resourcePath();
    // Reads and decodes the list at `path`: a missing file is `areaMapUnavailable`, an unreadable one a
    // file error, anything but a JSON array of complete areas a decoding error.
    static WeatherResult<std::vector<JMAForecastArea>> loadAreas(const std::string& path);
    static WeatherResult<std::vector<JMAForecastArea>> loadResourceAreas() { return loadAreas(resourcePath()); }
    // Decodes the text of such a file.
    static WeatherResult<std::vector<JMAForecastArea>> decodeAreas(const std::string& json);

    // The area holding the point (the smallest box among several), else the one whose outline lies
    // closest within 0.05 degree, else nothing. Nothing for a coordinate that is not finite.
    static std::optional<JMAForecastArea> area(
        double containingLatitude, double longitude, const std::vector<JMAForecastArea>& areas);
    // The area whose outline lies closest to the point within `maximumDegrees` (measured in degrees of
    // latitude and longitude alike), else nothing.
    static std::optional<JMAForecastArea> nearestArea(
        double latitude, double longitude, const std::vector<JMAForecastArea>& areas, double maximumDegrees);

    // The largest list read, in bytes of the file, in areas and in outline points (each about sixteen
    // times the list the program ships): a list beyond one of them is refused, saying which.
    static constexpr std::size_t maximumFileBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t maximumAreas = 20'000;
    static constexpr std::size_t maximumPoints = 1'000'000;
};

// The coordinate scaled to ten-thousandths of a degree, rounded half away from zero; nothing when it is
// not finite or does not fit.
std::optional<std::array<std::int64_t, 2>> jmaScaledPoint(double latitude, double longitude);

} // namespace quillfen
