/*
 * Turns floats, URLs and UUIDs into and out of the JSON forms of restart records. Each reader
 * takes the raw member from the JsonDecoder, then checks it here and reports bad content through
 * `decoder.fail`. An optional reader's nullopt can mean no text or a recorded failure, so only
 * `failed()` tells the two apart.
 */
#include "Quillfen/Foundation/RestartStateCoding.h"

#include <QString>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>

namespace quillfen::restartcoding {

double floatJsonValue(float value)
{
    if (!std::isfinite(value)) {
        return static_cast<double>(value); // refused by the encoder's finiteness check
    }
    // Widening alone would expose the float's rounding: 0.1f becomes 0.10000000149011612 as a
    // double. Its shortest text is "0.1", which reads back as the double 0.1, and that is what the
    // JSON then shows.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return static_cast<double>(value);
    }
    double read = static_cast<double>(value);
    std::from_chars(buffer, end, read);
    return read;
}

namespace {

std::optional<float> toFloat(JsonDecoder& decoder, double value)
{
    // Checked before the cast, since converting a double beyond float's range is undefined. 1e39
    // fails here, as the largest float is about 3.4e38; a tiny 1e-50 passes and becomes 0.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        decoder.fail("Parsed JSON number <" + nlohmann::json(value).dump() + "> does not fit in Float.");
        return std::nullopt;
    }
    return static_cast<float>(value);
}

} // namespace

std::optional<float> requiredFloat(JsonDecoder& decoder, const char* key)
{
    const auto value = decoder.requiredDouble(key);
    return value ? toFloat(decoder, *value) : std::nullopt;
}

std::optional<std::vector<float>> requiredFloatArray(JsonDecoder& decoder, const char* key)
{
    const nlohmann::json* array = decoder.requiredArray(key);
    if (!array) {
        return std::nullopt;
    }
    std::vector<float> values;
    values.reserve(array->size());
    for (std::size_t index = 0; index < array->size(); ++index) {
        const auto& element = (*array)[index];
        if (!element.is_number()) {
            decoder.fail(std::string(key) + ": Index " + std::to_string(index) + ": "
                + jsonTypeMismatchMessage("Float", element));
            return std::nullopt;
        }
        // An element out of range ends the read like one of the wrong type, so a partly filled
        // vector is never returned.
        const auto value = toFloat(decoder, element.get<double>());
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

bool isUrlString(const std::string& text)
{
    // StrictMode refuses text, such as a path with a raw space, that Qt's default tolerant mode
    // would repair.
    return !text.empty() && QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid();
}

namespace {

std::optional<std::string> checkedUrl(JsonDecoder& decoder, std::optional<std::string> text)
{
    // Missing text passes through without a new failure.
    if (text && !isUrlString(*text)) {
        decoder.fail("Invalid URL string.");
        return std::nullopt;
    }
    return text;
}

std::optional<Uuid> checkedUuid(JsonDecoder& decoder, const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const auto uuid = Uuid::fromString(*text);
    if (!uuid) {
        decoder.fail("Attempted to decode UUID from invalid UUID string.");
    }
    return uuid;
}

} // namespace

std::optional<std::string> requiredUrl(JsonDecoder& decoder, const char* key)
{
    return checkedUrl(decoder, decoder.requiredString(key));
}

std::optional<std::string> optionalUrl(JsonDecoder& decoder, const char* key)
{
    return checkedUrl(decoder, decoder.optionalString(key));
}

std::optional<Uuid> requiredUuid(JsonDecoder& decoder, const char* key)
{
    return checkedUuid(decoder, decoder.requiredString(key));
}

std::optional<Uuid> optionalUuid(JsonDecoder& decoder, const char* key)
{
    return checkedUuid(decoder, decoder.optionalString(key));
}

} // namespace quillfen::restartcoding
