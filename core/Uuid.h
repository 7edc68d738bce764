#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// A 128-bit universally unique identifier. New identifiers are random (version 4, RFC 4122 variant).
// The text form is the usual 36 characters, 8-4-4-4-12 hexadecimal digits: written in upper case,
// read in either case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero bits).
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes)
        : m_bytes(bytes)
    {
    }

    // A fresh random identifier from the kernel's random number generator.
    static Uuid random();
    // Parses the 36-character text form; anything else (wrong length, misplaced hyphens, a character
    // that is not a hexadecimal digit, surrounding spaces or braces) gives nothing.
    static std::optional<Uuid> fromString(std::string_view text);

    // The 36-character text form in upper case, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string toString() const;

    const Bytes& bytes() const { return m_bytes; }

    constexpr auto operator<=>(const Uuid&) const = default;

private:
    Bytes m_bytes{};
};

} // namespace quillfen

template <> struct std::hash<quillfen::Uuid> {
    std::size_t operator()(const quillfen::Uuid& uuid) const noexcept;
};
