/*
 * Builds JSON objects, writes and parses JSON text, and reads UUID members, reporting failures as
 * messages instead of exceptions. Setters that take floating-point numbers or ready-made JSON
 * check them first; encodeJsonText checks the whole value again, so JSON built without the encoder
 * is covered too.
 */
#include "Quillfen/Foundation/JsonEncoder.h"

#include <cmath>

namespace quillfen {

namespace {

std::string nonFiniteMessage(double value)
{
    // NaN is tested first because it fails every comparison, so value > 0 alone would name it
    // -Double.inf.
    const char* name = std::isnan(value) ? "Double.nan" : (value > 0 ? "Double.inf" : "-Double.inf");
    return std::string("Unable to encode ") + name + " directly in JSON.";
}

} // namespace

void JsonEncoder::set(const char* key, double value)
{
    if (!std::isfinite(value)) {
        fail(nonFiniteMessage(value));
        return;
    }
    m_json[key] = value;
}

void JsonEncoder::set(const char* key, Date value)
{
    set(key, value.sinceReference);
}

void JsonEncoder::set(const char* key, nlohmann::json value)
{
    // A refused value leaves its member unset, while members set before and after it stay in
    // m_json.
    if (auto message = nonFiniteNumberMessage(value)) {
        fail(*message);
        return;
    }
    m_json[key] = std::move(value);
}

void JsonEncoder::fail(std::string message)
{
    // An empty message would not count as a failure, because failed() tests this text.
    if (m_error.empty())
        m_error = std::move(message);
}

// Searches depth first: for {"a": [1, inf]} it enters the object, then the array, passes over the
// integer and returns the message for Double.inf.
std::optional<std::string> nonFiniteNumberMessage(const nlohmann::json& value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return nonFiniteMessage(number);
        return std::nullopt;
    }
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (auto message = nonFiniteNumberMessage(element))
                return message;
        }
    }
    return std::nullopt;
}

Result<std::string, std::string> encodeJsonText(const nlohmann::json& value)
{
    // Needed before dump, which writes numbers that are not finite as null without failing.
    if (auto message = nonFiniteNumberMessage(value))
        return Failure(*message);
    // Invalid UTF-8 becomes the replacement character here; the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<nlohmann::json, std::string> parseJsonText(std::string_view text)
{
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return Failure(std::string("The given data was not valid JSON."));
    return value;
}

namespace {

std::optional<Uuid> uuidFrom(JsonDecoder& decoder, const std::optional<std::string>& text)
{
    // An empty result has two causes, no text or bad text, and only bad text records a failure
    // here.
    if (!text)
        return std::nullopt;
    auto uuid = Uuid::fromString(*text);
    if (!uuid)
        decoder.fail("Attempted to decode UUID from invalid UUID string.");
    return uuid;
}

} // namespace

std::optional<Uuid> requiredUuid(JsonDecoder& decoder, const char* key)
{
    return uuidFrom(decoder, decoder.requiredString(key));
}

std::optional<Uuid> optionalUuid(JsonDecoder& decoder, const char* key)
{
    return uuidFrom(decoder, decoder.optionalString(key));
}

} // namespace quillfen
