/*
 * Reads typed members out of a JSON object and remembers the first thing that went wrong. The
 * typed getters go through member(), which looks up the key, applies the rules for missing and
 * null values and checks the type; the getter then only converts what it is handed. The error text
 * doubles as the state: once it is non-empty, member() returns null without looking at the record,
 * so the order of reads decides which problem is reported.
 */
#include "core/JsonCoding.h"

#include <cmath>
#include <cstdint>

namespace quillfen {

namespace {

const char* describe(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null value";
    case nlohmann::json::value_t::boolean:
        return "bool value";
    case nlohmann::json::value_t::string:
        return "string";
    case nlohmann::json::value_t::array:
        return "array";
    case nlohmann::json::value_t::object:
        return "dictionary";
    default:
        return "number";
    }
}

} // namespace

std::string jsonTypeMismatchMessage(const char* expected, const nlohmann::json& found)
{
    return std::string("Expected to decode ") + expected + " but found " + describe(found) + " instead.";
}

JsonDecoder::JsonDecoder(const nlohmann::json& json)
    : m_json(json)
{
    if (!m_json.is_object()) {
        m_error = jsonTypeMismatchMessage("Dictionary<String, Any>", m_json);
    }
}

void JsonDecoder::fail(std::string message)
{
    // failed() tests for an empty string, so a message must not be empty if it is to count as a
    // failure.
    if (m_error.empty()) {
        m_error = std::move(message);
    }
}

const nlohmann::json* JsonDecoder::member(const char* key, Kind kind, bool required)
{
    if (failed()) {
        return nullptr;
    }
    const auto it = m_json.find(key);
    // A null gets past this point only for a required member and then fails the type check below,
    // so it is reported as a null value rather than a missing key.
    if (it == m_json.end() || (!required && it->is_null())) {
        if (required) {
            fail(std::string("No value associated with key \"") + key + "\".");
        }
        return nullptr;
    }
    const nlohmann::json& value = *it;
    bool matches = false;
    const char* expected = "";
    switch (kind) {
    case Kind::Bool:
        matches = value.is_boolean();
        expected = "Bool";
        break;
    case Kind::Double:
        matches = value.is_number();
        expected = "Double";
        break;
    case Kind::Int: {
        expected = "Int";
        // nlohmann's is_number_integer() is also true for unsigned values, so the unsigned case
        // has to come first to catch numbers above INT64_MAX.
        if (value.is_number_unsigned()) {
            matches = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
        } else if (value.is_number_integer()) {
            matches = true;
        } else if (value.is_number_float()) {
            // Whole floating-point numbers count as integers: 3.0 passes, 3.5 does not. The bound
            // lies just under 2^63 (about 9.223e18), which keeps the later cast to int64 in range.
            const double d = value.get<double>();
            matches = std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18;
        }
        break;
    }
    case Kind::String:
        matches = value.is_string();
        expected = "String";
        break;
    case Kind::Object:
        matches = value.is_object();
        expected = "Dictionary<String, Any>";
        break;
    case Kind::Array:
        matches = value.is_array();
        expected = "Array<Any>";
        break;
    }
    if (!matches) {
        fail(std::string("Type mismatch for key \"") + key + "\": " + jsonTypeMismatchMessage(expected, value));
        return nullptr;
    }
    // Points into the caller's record, so it is valid only while that record lives and the member
    // stays in place.
    return &value;
}

// Defines the required and the optional getter for one type. Convert is an expression that uses
// the macro's local v, and it runs only after member() has accepted the value.
#define QUILLFEN_DECODER_PAIR(Name, Type, KindValue, Convert)                                                          \
    std::optional<Type> JsonDecoder::required##Name(const char* key)                                                   \
    {                                                                                                                  \
        if (const auto* v = member(key, Kind::KindValue, true))                                                        \
            return Convert;                                                                                            \
        return std::nullopt;                                                                                           \
    }                                                                                                                  \
    std::optional<Type> JsonDecoder::optional##Name(const char* key)                                                   \
    {                                                                                                                  \
        if (const auto* v = member(key, Kind::KindValue, false))                                                       \
            return Convert;                                                                                            \
        return std::nullopt;                                                                                           \
    }

// Int takes the cast from double only for values member() found whole and within range. Date is
// checked as Double, so a mismatch there names Double as the expected type.
QUILLFEN_DECODER_PAIR(Bool, bool, Bool, v->get<bool>())
QUILLFEN_DECODER_PAIR(Double, double, Double, v->get<double>())
QUILLFEN_DECODER_PAIR(Int, std::int64_t, Int,
    v->is_number_integer() ? v->get<std::int64_t>() : static_cast<std::int64_t>(v->get<double>()))
QUILLFEN_DECODER_PAIR(String, std::string, String, v->get<std::string>())
QUILLFEN_DECODER_PAIR(Date, Date, Double, Date::fromReference(v->get<double>()))

#undef QUILLFEN_DECODER_PAIR

const nlohmann::json* JsonDecoder::requiredObject(const char* key)
{
    return member(key, Kind::Object, true);
}
const nlohmann::json* JsonDecoder::optionalObject(const char* key)
{
    // Null means either absent or failed; only failed() tells the two apart.
    return member(key, Kind::Object, false);
}
const nlohmann::json* JsonDecoder::requiredArray(const char* key)
{
    return member(key, Kind::Array, true);
}
const nlohmann::json* JsonDecoder::optionalArray(const char* key)
{
    return member(key, Kind::Array, false);
}

} // namespace quillfen
