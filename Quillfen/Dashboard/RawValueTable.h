#pragma once

#include "core/JsonCoding.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::detail {

// Small enumerations stored as their raw value: the table lists the raw values in declaration order.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromRawValue(const std::array<std::string_view, N>& table, std::string_view raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == raw) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

// Reads the raw-value string of such an enumeration; a non-string or unknown value fails.
template <typename Enum, std::size_t N>
Result<Enum, std::string> enumFromJson(
    const std::array<std::string_view, N>& table, const char* typeName, const nlohmann::json& json)
{
    if (!json.is_string()) {
        return Failure(jsonTypeMismatchMessage("String", json));
    }
    const auto& raw = json.get_ref<const std::string&>();
    if (const auto value = enumFromRawValue<Enum>(table, raw)) {
        return *value;
    }
    return Failure(std::string("Cannot initialize ") + typeName + " from invalid String value " + raw);
}

} // namespace quillfen::detail
