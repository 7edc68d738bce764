#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them,
// and models that include this header are moc'ed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

namespace quillfen {

// Coding of the records the application stores as JSON, with the conventions of the platform's
// standard coder: dates as numbers of seconds since 2001-01-01 00:00:00 UTC, UUIDs as upper-case
// text, optional members left out when absent (never null), numbers that are not finite refused.
// Decoding is strict and uses JsonDecoder (core/JsonCoding.h) and its messages; Result is
// core/Result.h.

// Builds one JSON object member by member. The first failure (a number that is not finite) is kept;
// check `failed()` before using `json()`.
class JsonEncoder {
public:
    JsonEncoder() = default;

    void set(const char* key, bool value) { m_json[key] = value; }
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    void set(const char* key, I value)
    {
        m_json[key] = value;
    }
    void set(const char* key, double value);
    void set(const char* key, const std::string& value) { m_json[key] = value; }
    void set(const char* key, const char* value) { m_json[key] = std::string(value); }
    void set(const char* key, Date value);
    void set(const char* key, const Uuid& value) { m_json[key] = value.toString(); }
    // A nested object or array made by the caller (numbers in it are checked as well).
    void set(const char* key, nlohmann::json value);

    // Leaves the member out when the value is absent.
    template <typename T> void setOptional(const char* key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
    }

    void fail(std::string message);
    bool failed() const { return !m_error.empty(); }
    const std::string& errorMessage() const { return m_error; }
    const nlohmann::json& json() const { return m_json; }

private:
    nlohmann::json m_json = nlohmann::json::object();
    std::string m_error;
};

// The failure message of the standard encoder for a number that is not finite, or nothing.
std::optional<std::string> nonFiniteNumberMessage(const nlohmann::json& value);

// Compact JSON text, as the standard encoder writes it; fails for numbers that are not finite.
Result<std::string, std::string> encodeJsonText(const nlohmann::json& value);
// Parses JSON text; text that is not JSON fails with "The given data was not valid JSON.".
Result<nlohmann::json, std::string> parseJsonText(std::string_view text);

// A UUID member, read in either letter case; text that is not a UUID fails the decode.
std::optional<Uuid> requiredUuid(JsonDecoder& decoder, const char* key);
std::optional<Uuid> optionalUuid(JsonDecoder& decoder, const char* key);

// Decodes every element of a JSON array with `decodeElement` (const json& -> Result<T, std::string>).
// The whole array fails with the first element that fails, named by its index.
template <typename T, typename Decode>
Result<std::vector<T>, std::string> decodeJsonArray(const nlohmann::json& value, Decode decodeElement)
{
    if (!value.is_array())
        return Failure(jsonTypeMismatchMessage("Array<Any>", value));
    std::vector<T> elements;
    elements.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        Result<T, std::string> element = decodeElement(value[index]);
        if (!element)
            return Failure("Index " + std::to_string(index) + ": " + element.error());
        elements.push_back(std::move(element).value());
    }
    return elements;
}

// The same for a JSON object whose members are records keyed by their names.
template <typename T, typename Decode>
Result<std::map<std::string, T>, std::string> decodeJsonDictionary(const nlohmann::json& value, Decode decodeElement)
{
    if (!value.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", value));
    std::map<std::string, T> members;
    for (const auto& [key, element] : value.items()) {
        Result<T, std::string> decoded = decodeElement(element);
        if (!decoded)
            return Failure("Key \"" + key + "\": " + decoded.error());
        members.emplace(key, std::move(decoded).value());
    }
    return members;
}

} // namespace quillfen
