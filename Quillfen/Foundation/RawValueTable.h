#pragma once

#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillfen {

// The stored names (raw values) of an enumeration's cases, in declaration order:
//
//     inline constexpr RawValueTable<DesktopClockStyle, 2> desktopClockStyleNames{{{
//         {DesktopClockStyle::digital, "digital"},
//         {DesktopClockStyle::analog, "analog"},
//     }}};
//
// or, for an enumeration whose cases are numbered from zero without gaps, the names alone:
//
//     inline constexpr auto desktopClockStyleNames
//         = RawValueTable<DesktopClockStyle, 2>::inDeclarationOrder({"digital", "analog"});
//
// A stored name is taken only on an exact, case-sensitive match.
template <typename E> struct RawValueEntry {
    E value;
    const char* name;
};

namespace detail {
// What a stored raw value in JSON is when it is a string, else the coder's type-mismatch message.
Result<std::string, std::string> rawValueStringFromJson(const nlohmann::json& json);
std::string invalidRawValueMessage(const char* typeName, const std::string& raw);
} // namespace detail

template <typename E, std::size_t N> class RawValueTable {
public:
    constexpr explicit RawValueTable(const std::array<RawValueEntry<E>, N>& entries)
        : m_entries(entries)
    {
    }

    // The table of an enumeration whose cases are 0, 1, 2, …: the names in the cases' order.
    static constexpr RawValueTable inDeclarationOrder(const std::array<const char*, N>& names)
    {
        return RawValueTable(entriesInOrder(names, std::make_index_sequence<N>()));
    }

    // The name of a case; an empty text for a value that is not in the table.
    constexpr const char* name(E value) const
    {
        for (const auto& entry : m_entries) {
            if (entry.value == value)
                return entry.name;
        }
        return "";
    }

    constexpr std::optional<E> value(std::string_view name) const
    {
        for (const auto& entry : m_entries) {
            if (name == entry.name)
                return entry.value;
        }
        return std::nullopt;
    }

    constexpr E valueOr(std::string_view name, E fallback) const { return value(name).value_or(fallback); }

    // Reads a stored raw value from JSON: a value that is not a string fails with the coder's type
    // mismatch, an unknown name with "Cannot initialize <typeName> from invalid String value <name>".
    Result<E, std::string> decode(const nlohmann::json& json, const char* typeName) const
    {
        auto raw = detail::rawValueStringFromJson(json);
        if (!raw) {
            return Failure(raw.error());
        }
        if (const auto found = value(raw.value())) {
            return *found;
        }
        return Failure(detail::invalidRawValueMessage(typeName, raw.value()));
    }

    constexpr const std::array<RawValueEntry<E>, N>& entries() const { return m_entries; }
    static constexpr std::size_t size() { return N; }

private:
    template <std::size_t... I>
    static constexpr std::array<RawValueEntry<E>, N> entriesInOrder(
        const std::array<const char*, N>& names, std::index_sequence<I...>)
    {
        return {{RawValueEntry<E>{static_cast<E>(I), names[I]}...}};
    }

    std::array<RawValueEntry<E>, N> m_entries;
};

} // namespace quillfen
