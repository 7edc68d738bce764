/*
 * Converts temperature samples to JSON objects and back, with the form of the date chosen by the
 * caller. The object does not record which form was used, so decoding must be given the same one
 * as encoding. Decoding reads every key through one decoder, adds its own failures for text that
 * does not parse, and builds the sample only when that decoder reports no failure.
 */
#include "core/sensors/TemperatureSample.h"

#include "core/Iso8601.h"
#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace quillfen {

namespace {

nlohmann::json encodeDate(Date date, JsonDateCoding dates)
{
    if (dates == JsonDateCoding::iso8601) {
        return formatIso8601(date);
    }
    return date.sinceReference;
}

std::optional<Date> decodeDate(JsonDecoder& decoder, const char* key, JsonDateCoding dates)
{
    if (dates == JsonDateCoding::secondsSinceReference) {
        return decoder.requiredDate(key);
    }
    const auto text = decoder.requiredString(key);
    if (!text) {
        return std::nullopt;
    }
    // Text that is present but not a valid date is a failure of its own, recorded here because the
    // decoder has only checked for a string.
    const auto date = parseIso8601(*text);
    if (!date) {
        decoder.fail(
            std::string("Invalid value for key \"") + key + "\": Expected date string to be ISO8601-formatted.");
    }
    return date;
}

} // namespace

nlohmann::json encodeTemperatureSample(const TemperatureSample& sample, JsonDateCoding dates)
{
    nlohmann::json json = nlohmann::json::object();
    json["id"] = sample.id.toString();
    json["recordedAt"] = encodeDate(sample.recordedAt, dates);
    // An absent temperature leaves the key out instead of writing null; decoding accepts both.
    if (sample.batteryCelsius) {
        json["batteryCelsius"] = *sample.batteryCelsius;
    }
    json["thermalState"] = std::string(rawValue(sample.thermalState));
    json["sessionActive"] = sample.sessionActive;
    json["lidClosed"] = sample.lidClosed;
    return json;
}

Result<TemperatureSample, std::string> decodeTemperatureSample(const nlohmann::json& json, JsonDateCoding dates)
{
    JsonDecoder decoder(json);
    const auto idText = decoder.requiredString("id");
    std::optional<Uuid> id;
    // Only text that was actually read is parsed, so a missing id does not also get the message
    // about an invalid UUID.
    if (idText) {
        id = Uuid::fromString(*idText);
        if (!id) {
            decoder.fail("Invalid value for key \"id\": Attempted to decode UUID from invalid UUID string.");
        }
    }
    const auto recordedAt = decodeDate(decoder, "recordedAt", dates);
    const auto battery = decoder.optionalDouble("batteryCelsius");
    const auto stateText = decoder.requiredString("thermalState");
    std::optional<SystemThermalState> state;
    if (stateText) {
        state = systemThermalStateFromRawValue(*stateText);
        if (!state) {
            decoder.fail("Invalid value for key \"thermalState\": Cannot initialize SystemThermalState from invalid "
                         "String value "
                + *stateText);
        }
    }
    const auto sessionActive = decoder.requiredBool("sessionActive");
    const auto lidClosed = decoder.optionalBool("lidClosed");
    // This check must stay ahead of the return below, which dereferences the id, date, state and
    // session flag without testing them.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return TemperatureSample{*id, *recordedAt, battery, *state, *sessionActive, lidClosed.value_or(false)};
}

} // namespace quillfen
