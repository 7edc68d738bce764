#pragma once

#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Shared pieces of the restart records' JSON coding: the standard coder's forms of single-precision
// numbers, URLs and UUIDs, and nested records and arrays read through a JsonDecoder (whose first
// failure wins, so a decoder reads every member and checks `failed()` once).
namespace quillfen::restartcoding {

// A single-precision number as the standard coder writes it: its shortest decimal form.
double floatJsonValue(float value);

std::optional<float> requiredFloat(JsonDecoder& decoder, const char* key);
std::optional<std::vector<float>> requiredFloatArray(JsonDecoder& decoder, const char* key);

// A URL is its absolute string; a string that does not form a URL fails the decode.
std::optional<std::string> requiredUrl(JsonDecoder& decoder, const char* key);
std::optional<std::string> optionalUrl(JsonDecoder& decoder, const char* key);
bool isUrlString(const std::string& text);

// UUIDs are written in upper case and read in either case; other text fails the decode.
std::optional<Uuid> requiredUuid(JsonDecoder& decoder, const char* key);
std::optional<Uuid> optionalUuid(JsonDecoder& decoder, const char* key);

// A nested record read with `decode` (const json& -> Result<T, std::string>); a failure inside it
// fails the decoder with the member's key in front of the message.
template <typename T, typename Decode>
std::optional<T> requiredRecord(JsonDecoder& decoder, const char* key, Decode decode)
{
    const nlohmann::json* member = decoder.requiredObject(key);
    if (!member) {
        return std::nullopt;
    }
    auto decoded = decode(*member);
    if (!decoded) {
        decoder.fail(std::string(key) + ": " + decoded.error());
        return std::nullopt;
    }
    return std::move(decoded).value();
}

template <typename T, typename Decode>
std::optional<T> optionalRecord(JsonDecoder& decoder, const char* key, Decode decode)
{
    const nlohmann::json* member = decoder.optionalObject(key);
    if (!member) {
        return std::nullopt;
    }
    auto decoded = decode(*member);
    if (!decoded) {
        decoder.fail(std::string(key) + ": " + decoded.error());
        return std::nullopt;
    }
    return std::move(decoded).value();
}

// An array of records; one element that fails fails the whole array.
template <typename T, typename Decode>
std::optional<std::vector<T>> requiredRecordArray(JsonDecoder& decoder, const char* key, Decode decode)
{
    const nlohmann::json* member = decoder.requiredArray(key);
    if (!member) {
        return std::nullopt;
    }
    std::vector<T> elements;
    elements.reserve(member->size());
    for (std::size_t index = 0; index < member->size(); ++index) {
        auto decoded = decode((*member)[index]);
        if (!decoded) {
            decoder.fail(std::string(key) + ": Index " + std::to_string(index) + ": " + decoded.error());
            return std::nullopt;
        }
        elements.push_back(std::move(decoded).value());
    }
    return elements;
}

} // namespace quillfen::restartcoding
