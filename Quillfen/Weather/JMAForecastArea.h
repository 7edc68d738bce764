#pragma once

#include "Quillfen/Weather/WeatherError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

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
    std::vector<std::vector<std::vector<std::int64_t>>> rings; // outer rings and holes alike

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

    // The largest file read: bigger ones are refused as undecodable.
    static constexpr std::size_t maximumFileBytes = 64u * 1024u * 1024u;
};

// The coordinate scaled to ten-thousandths of a degree, rounded half away from zero; nothing when it is
// not finite or does not fit.
std::optional<std::array<std::int64_t, 2>> jmaScaledPoint(double latitude, double longitude);

} // namespace quillfen
