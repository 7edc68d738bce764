#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Result.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillfen {

// What the weather map shows: the host's precipitation display, the animated wind map, or the wind map
// with the rain-radar overlay. Stored by its raw value under `weatherMapLayerSettingsKey`.
enum class WeatherMapLayer { precipitation, wind, hybrid };

inline constexpr const char* weatherMapLayerSettingsKey = "weatherMapLayer";

std::string_view rawValue(WeatherMapLayer layer);
// Exactly "precipitation", "wind" or "hybrid" (case-sensitive); anything else gives nothing.
std::optional<WeatherMapLayer> weatherMapLayerFromRawValue(std::string_view raw);

// The errors of the wind download and the GRIB2 decoder.
enum class GFSWindError { invalidResponse, unavailable, unsupportedGRIB };

// The message of each case, looked up in the application's string table with its English text as the
// key (and shown as that text where there is no translation).
QString message(GFSWindError error);

// One wind sample, metres per second.
struct WindVector {
    double eastward = 0;
    double northward = 0;
};

// One decoded 10 m wind field of the GFS model over a latitude/longitude box. Both value lists are
// row-major with row 0 the southernmost and column 0 the westernmost: row r, column c sits at
// r * columns + c.
struct GFSWindField {
    Date modelRunAt;
    Date validAt;
    Date fetchedAt;
    double southLatitude = 0;
    double northLatitude = 0;
    double westLongitude = 0;
    double eastLongitude = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::vector<double> eastwardValues;
    std::vector<double> northwardValues;

    bool operator==(const GFSWindField&) const = default;

    // More than one column and row, and both lists hold exactly columns x rows values.
    bool isUsableForSampling() const;

    // The bilinear interpolation of both components at a point; nothing outside the field or when the
    // field is not usable for sampling. Longitudes are taken modulo 360 into the field's convention.
    std::optional<WindVector> sample(double latitude, double longitude) const;
};

// The JSON object of the cache file: the eleven members by name, dates as seconds since 2001-01-01 UTC.
Result<nlohmann::json, std::string> encodeGFSWindField(const GFSWindField& field);
Result<GFSWindField, std::string> decodeGFSWindField(const nlohmann::json& json);

} // namespace quillfen
