#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen {

struct JSONDecodingError;

// An arbitrary JSON value as the assistant's tools carry it: every number is a double, a number is
// never a boolean, and objects are unordered maps.
class AIJSONValue {
public:
    using Array = std::vector<AIJSONValue>;
    using Object = std::map<std::string, AIJSONValue>;
    enum class Kind { string, number, boolean, array, object, null };

    AIJSONValue() = default; // null
    static AIJSONValue string(std::string value);
    static AIJSONValue number(double value);
    static AIJSONValue boolean(bool value);
    static AIJSONValue array(Array value);
    static AIJSONValue object(Object value);
    static AIJSONValue null() { return {}; }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    const std::string* asString() const { return std::get_if<std::string>(&m_value); }
    const double* asNumber() const { return std::get_if<double>(&m_value); }
    const bool* asBool() const { return std::get_if<bool>(&m_value); }
    const Array* asArray() const { return std::get_if<Array>(&m_value); }
    const Object* asObject() const { return std::get_if<Object>(&m_value); }
    Array* asArray() { return std::get_if<Array>(&m_value); }
    Object* asObject() { return std::get_if<Object>(&m_value); }

    // Same case and equal payloads; numbers compare as doubles, so NaN equals nothing.
    bool operator==(const AIJSONValue& other) const;

    nlohmann::json toJson() const;
    // Any JSON value converts; numbers become doubles.
    static AIJSONValue fromJson(const nlohmann::json& json);
    // The same, as a decoder reads it: a value that is none of the six kinds (binary data, a
    // discarded parse) fails with "Unsupported app-control JSON value.".
    static Result<AIJSONValue, JSONDecodingError> decode(const nlohmann::json& json);

private:
    std::variant<std::monostate, std::string, double, bool, Array, Object> m_value;
};

// The deepest nesting of arrays and objects accepted in JSON read from outside.
inline constexpr std::size_t maximumJSONNestingDepth = 256;

// What a JSON text read from outside may hold before any of it is built: how deep its arrays and
// objects nest, and how many elements one array has.
struct JSONReadingLimits {
    std::size_t depth = maximumJSONNestingDepth;
    std::size_t arrayLength = std::numeric_limits<std::size_t>::max();
};

// The longest array a tool envelope carries: a stored score's 50,000 notes. A longer one is refused
// as the envelope is read, before a tree of it is made.
inline constexpr std::size_t maximumEnvelopeArrayLength = 50'000;

// Whether the arrays and objects of a JSON text nest no deeper than `limit` (a cheap scan that
// keeps the recursive parser away from hostile input).
bool jsonNestingWithin(std::string_view text, std::size_t limit = maximumJSONNestingDepth);
// The same scan, which also counts each array's elements.
bool jsonShapeWithin(std::string_view text, const JSONReadingLimits& limits);

// How a JSON text failed to decode. `description` is the message shown to people; `detail` names
// the member or the fault.
struct JSONDecodingError {
    enum class Kind { dataCorrupted, keyNotFound, typeMismatch, valueNotFound };
    Kind kind = Kind::dataCorrupted;
    std::string detail;

    std::string description() const;
    bool operator==(const JSONDecodingError&) const = default;
};

// Parses a JSON text within the limits (by default the nesting bound alone); a failure is a
// data-corrupted decoding error.
Result<nlohmann::json, JSONDecodingError> parseJSONText(std::string_view text, const JSONReadingLimits& limits = {});

// Where a model's reply may hold a JSON answer, in the order to try: the whole reply trimmed, then,
// when it has a "{" and a last "}" not before it, the text from the first "{" through the last "}".
std::vector<std::string> jsonReplyCandidates(std::string_view reply);

} // namespace quillfen
