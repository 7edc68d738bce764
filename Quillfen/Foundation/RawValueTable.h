#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillfen {

// The stored names (raw values) of an enumeration's cases, in declaration order:
//
//     inline constexpr RawValueTable<DesktopClockStyle, 2> desktopClockStyleNames{{{
//         {DesktopClockStyle::digital, "digital"},
//         {DesktopClockStyle::analog, "analog"},
//     }}};
//
// A stored name is taken only on an exact, case-sensitive match.
template <typename E> struct RawValueEntry {
    E value;
    const char* name;
};

template <typename E, std::size_t N> class RawValueTable {
public:
    constexpr explicit RawValueTable(const std::array<RawValueEntry<E>, N>& entries)
        : m_entries(entries)
    {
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

    constexpr const std::array<RawValueEntry<E>, N>& entries() const { return m_entries; }
    static constexpr std::size_t size() { return N; }

private:
    std::array<RawValueEntry<E>, N> m_entries;
};

} // namespace quillfen
