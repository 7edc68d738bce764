/*
 * Looks up the wind at a point of a field and turns fields into JSON and back, beside the stored
 * names of the map layers and the error texts. `sample` first asks `isUsableForSampling`, then
 * turns the point into fractional grid coordinates and blends the four values around it. The
 * encoder and the decoder must use the same keys, because the decoder requires each member.
 * Decoding does not compare the counts with the lengths of the lists; `isUsableForSampling` does
 * that before a value is read.
 */
#include "Quillfen/WeatherMaps/GFSWindField.h"

#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/RawValueTable.h"
#include "core/JsonCoding.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {
// The texts must stand in the order of the enum's cases. They are also what is stored, so a
// changed text no longer matches values saved earlier.
constexpr auto layerNames = RawValueTable<WeatherMapLayer, 3>::inDeclarationOrder({"precipitation", "wind", "hybrid"});

// A list of numbers; any other element fails the whole list.
std::optional<std::vector<double>> numberList(JsonDecoder& decoder, const char* key)
{
    const nlohmann::json* array = decoder.requiredArray(key);
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<double> values;
    values.reserve(array->size());
    for (const auto& element : *array) {
        // Whole numbers pass as well and become doubles (3 gives 3.0); null or text fails. The
        // failure is recorded in the decoder, where the one check in `decodeGFSWindField` finds
        // it.
        if (!element.is_number()) {
            decoder.fail(std::string("Key \"") + key + "\": " + jsonTypeMismatchMessage("Double", element));
            return std::nullopt;
        }
        values.push_back(element.get<double>());
    }
    return values;
}

nlohmann::json numberArray(const std::vector<double>& values)
{
    nlohmann::json array = nlohmann::json::array();
    // The JSON type has no `reserve` of its own, hence the way through its array type; it saves
    // regrowing for long lists.
    array.get_ref<nlohmann::json::array_t&>().reserve(values.size());
    for (double value : values) {
        array.push_back(value);
    }
    return array;
}
} // namespace

std::string_view rawValue(WeatherMapLayer layer)
{
    return layerNames.name(layer);
}

std::optional<WeatherMapLayer> weatherMapLayerFromRawValue(std::string_view raw)
{
    return layerNames.value(raw);
}

QString message(GFSWindError error)
{
    // These texts are lookup keys, so changing a word here also needs the change in the
    // translations.
    const char* english = "";
    switch (error) {
    case GFSWindError::invalidResponse:
        english = "NOAA returned an invalid wind response.";
        break;
    case GFSWindError::unavailable:
        english = "Wind forecast unavailable.";
        break;
    case GFSWindError::unsupportedGRIB:
        english = "Zentrova could not decode this wind forecast.";
        break;
    }
    return QCoreApplication::translate("Localizable", english);
}

bool GFSWindField::isUsableForSampling() const
{
    // This also stops negative counts, which would turn into huge numbers in the unsigned
    // conversions below.
    if (columns <= 1 || rows <= 1) {
        return false;
    }
    // Both counts are checked against the list before they are multiplied, so that a damaged cache
    // file cannot make the product wrap round to the list's length.
    const auto count = static_cast<std::uint64_t>(columns);
    // With 12 values, 4 columns allow at most 12 / 4 = 3 rows. Rows of 2^62 are stopped here,
    // although 4 x 2^62 would wrap round to 0. `count` is at least 2, so the division is defined.
    if (count > eastwardValues.size() || static_cast<std::uint64_t>(rows) > eastwardValues.size() / count) {
        return false;
    }
    const auto total = count * static_cast<std::uint64_t>(rows);
    return total == eastwardValues.size() && total == northwardValues.size();
}

std::optional<WindVector> GFSWindField::sample(double latitude, double longitude) const
{
    if (!isUsableForSampling()) {
        return std::nullopt;
    }
    double lambda = std::fmod(longitude, 360.0);
    // Both range checks are negated so that NaN gives nothing as well. Points exactly on an edge
    // are inside.
    if (!(latitude >= southLatitude && latitude <= northLatitude)) {
        return std::nullopt;
    }
    if (lambda < 0) {
        lambda += 360;
    }
    if (!(lambda >= westLongitude && lambda <= eastLongitude)) {
        return std::nullopt;
    }
    // The position in columns from the western edge: in a field from 280 to 290 with 41 columns,
    // 286.1 gives 6.1 / 10 x 40 = 24.4. The lower bound on the width prevents a division by zero
    // when both edges are equal.
    const double gx
        = (lambda - westLongitude) / std::max(eastLongitude - westLongitude, 1e-6) * static_cast<double>(columns - 1);
    const double gy
        = (latitude - southLatitude) / std::max(northLatitude - southLatitude, 1e-6) * static_cast<double>(rows - 1);
    // For 24.4 the neighbours are columns 24 and 25 and the weight `fx` is 0.4. On the eastern
    // edge both neighbours are the last column and the weight is 0, so no value of the next row is
    // read. Rows work the same way.
    const auto x0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(gx)), 0, columns - 1);
    const auto x1 = std::min(x0 + 1, columns - 1);
    const double fx = gx - static_cast<double>(x0);
    const auto y0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(gy)), 0, rows - 1);
    const auto y1 = std::min(y0 + 1, rows - 1);
    const double fy = gy - static_cast<double>(y0);
    const auto interpolate = [&](const std::vector<double>& v) {
        const auto at = [&](std::int64_t row, std::int64_t column) {
            return v[static_cast<std::size_t>(row * columns + column)];
        };
        // Along the southern row first, then the northern one, then between them. Corners 2 and 7
        // with `fx` 0.4 give a = 4; with b = 6 and `fy` 0.25 the result is 4.5.
        const double a = at(y0, x0) + fx * (at(y0, x1) - at(y0, x0));
        const double b = at(y1, x0) + fx * (at(y1, x1) - at(y1, x0));
        return a + fy * (b - a);
    };
    return WindVector{interpolate(eastwardValues), interpolate(northwardValues)};
}

Result<nlohmann::json, std::string> encodeGFSWindField(const GFSWindField& field)
{
    JsonEncoder encoder;
    encoder.set("modelRunAt", field.modelRunAt);
    encoder.set("validAt", field.validAt);
    encoder.set("fetchedAt", field.fetchedAt);
    encoder.set("southLatitude", field.southLatitude);
    encoder.set("northLatitude", field.northLatitude);
    encoder.set("westLongitude", field.westLongitude);
    encoder.set("eastLongitude", field.eastLongitude);
    encoder.set("columns", field.columns);
    encoder.set("rows", field.rows);
    encoder.set("eastwardValues", numberArray(field.eastwardValues));
    encoder.set("northwardValues", numberArray(field.northwardValues));
    // One check after the last member covers the calls before it, so a partly encoded field is not
    // returned.
    if (encoder.failed()) {
        return Failure(encoder.errorMessage());
    }
    return encoder.json();
}

Result<GFSWindField, std::string> decodeGFSWindField(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder decoder(json);
    GFSWindField field;
    const auto modelRunAt = decoder.requiredDate("modelRunAt");
    const auto validAt = decoder.requiredDate("validAt");
    const auto fetchedAt = decoder.requiredDate("fetchedAt");
    const auto south = decoder.requiredDouble("southLatitude");
    const auto north = decoder.requiredDouble("northLatitude");
    const auto west = decoder.requiredDouble("westLongitude");
    const auto east = decoder.requiredDouble("eastLongitude");
    const auto columns = decoder.requiredInt("columns");
    const auto rows = decoder.requiredInt("rows");
    auto eastward = numberList(decoder, "eastwardValues");
    auto northward = numberList(decoder, "northwardValues");
    // Must come before the optionals are dereferenced below: a member that failed has left its
    // optional empty.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    field.modelRunAt = *modelRunAt;
    field.validAt = *validAt;
    field.fetchedAt = *fetchedAt;
    field.southLatitude = *south;
    field.northLatitude = *north;
    field.westLongitude = *west;
    field.eastLongitude = *east;
    field.columns = *columns;
    field.rows = *rows;
    field.eastwardValues = std::move(*eastward);
    field.northwardValues = std::move(*northward);
    return field;
}

} // namespace quillfen
