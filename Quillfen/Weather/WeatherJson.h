#pragma once

// Strict readers of the weather services' JSON documents. Only for source files: it brings in
// nlohmann/json.

#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Date.h"
#include "core/Iso8601.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

using Json = nlohmann::json;

// The member `key` of an object; nothing when absent or when `object` is not an object.
inline const Json* member(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline bool readString(const Json& object, const char* key, std::string& out)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

inline bool readStrings(const Json& list, std::vector<std::string>& out)
{
    if (!list.is_array()) {
        return false;
    }
    for (const auto& item : list) {
        if (!item.is_string()) {
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

inline bool readIntegers(const Json& list, std::vector<std::int64_t>& out)
{
    if (!list.is_array()) {
        return false;
    }
    for (const auto& item : list) {
        if (!item.is_number_integer() || item.is_number_unsigned()) {
            if (!(item.is_number_unsigned() && item.get<std::uint64_t>() <= INT64_MAX)) {
                return false;
            }
        }
        out.push_back(item.get<std::int64_t>());
    }
    return true;
}

// An ISO 8601 date-time with a zone and without fractional seconds.
inline std::optional<Date> readDate(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return parseIso8601(value.get_ref<const std::string&>());
}

inline bool readDates(const Json& list, std::vector<Date>& out)
{
    if (!list.is_array()) {
        return false;
    }
    for (const auto& item : list) {
        const auto date = readDate(item);
        if (!date) {
            return false;
        }
        out.push_back(*date);
    }
    return true;
}

// A number (integer or not) as a double; nothing for null or any other type.
inline std::optional<double> readNumber(const Json& value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

// A code of the area file as one segment of an address: the agency's codes are digits and pass
// unchanged; anything else is percent-encoded, so that a code can never reach another path.
inline std::string jmaPathSegment(const std::string& code)
{
    static const char* hex = "0123456789ABCDEF";
    std::string segment;
    for (const unsigned char c : code) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_') {
            segment += static_cast<char>(c);
        } else {
            segment += '%';
            segment += hex[c >> 4];
            segment += hex[c & 15];
        }
    }
    return segment;
}

inline bool isSuccessfulHttp(const HttpResponse& response)
{
    return response.isHttp && response.statusCode >= 200 && response.statusCode <= 299;
}

} // namespace quillfen
