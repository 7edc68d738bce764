#pragma once

#include "core/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// Strict reading of a stored JSON record, member by member. The first failure is kept and every
// later read returns nothing, so a decoder reads all members and checks `failed()` once:
//
//     JsonDecoder d(json);
//     auto a = d.requiredBool("a");
//     auto b = d.optionalDate("b");
//     if (d.failed()) return Failure(d.errorMessage());
//
// A required member that is missing fails with a key-not-found error; a member of the wrong type
// (a required one, or an optional one that is present and not null) fails with a type mismatch.
// Members the record does not know are ignored. Dates are numbers of seconds since 2001-01-01 UTC.
class JsonDecoder {
public:
    explicit JsonDecoder(const nlohmann::json& json);
    // The decoder reads the record in place: it must outlive the decoder.
    explicit JsonDecoder(nlohmann::json&&) = delete;

    std::optional<bool> requiredBool(const char* key);
    std::optional<double> requiredDouble(const char* key);
    std::optional<std::int64_t> requiredInt(const char* key);
    std::optional<std::string> requiredString(const char* key);
    std::optional<Date> requiredDate(const char* key);
    const nlohmann::json* requiredObject(const char* key);
    const nlohmann::json* requiredArray(const char* key);

    std::optional<bool> optionalBool(const char* key);
    std::optional<double> optionalDouble(const char* key);
    std::optional<std::int64_t> optionalInt(const char* key);
    std::optional<std::string> optionalString(const char* key);
    std::optional<Date> optionalDate(const char* key);
    const nlohmann::json* optionalObject(const char* key);
    const nlohmann::json* optionalArray(const char* key);

    bool failed() const { return !m_error.empty(); }
    const std::string& errorMessage() const { return m_error; }

    // Fails the decode with a message of the caller's (for checks beyond a member's type).
    void fail(std::string message);

private:
    enum class Kind { Bool, Double, Int, String, Object, Array };
    const nlohmann::json* member(const char* key, Kind kind, bool required);

    const nlohmann::json& m_json;
    std::string m_error;
};

// The type-mismatch message for a whole record that is not an object.
std::string jsonTypeMismatchMessage(const char* expected, const nlohmann::json& found);

} // namespace quillfen
