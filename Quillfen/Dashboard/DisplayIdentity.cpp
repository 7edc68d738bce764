/*
 * Derives a repeatable UUID text for a display from its EDID, and recognises built-in panels by
 * connector name. The EDID path checks size and header, hashes a fixed namespace followed by the
 * base block, and shapes the digest into a UUID. Neither function keeps state between calls.
 */
#include "Quillfen/Dashboard/DisplayIdentity.h"

#include "core/Uuid.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillfen {

namespace {

constexpr std::size_t edidBaseBlockSize = 128;
constexpr std::array<std::uint8_t, 8> edidHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The namespace of display identifiers (a fixed random UUID).
constexpr std::array<std::uint8_t, 16> displayNamespace{
    0x6B, 0x2E, 0x91, 0xD4, 0x53, 0x0A, 0x4C, 0x7E, 0x9F, 0x61, 0x2D, 0xB8, 0x40, 0xC3, 0x17, 0xA5};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // The casts matter: std::tolower is undefined for a negative char.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

std::optional<std::string> displayUuidFromEdid(std::span<const std::uint8_t> edid)
{
    // The size test comes first because the header comparison reads eight bytes.
    if (edid.size() < edidBaseBlockSize || !std::equal(edidHeader.begin(), edidHeader.end(), edid.begin())) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(displayNamespace.data()), displayNamespace.size()));
    // Extension blocks are left out: a 256-byte EDID gives the same UUID as its first 128 bytes.
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(edid.data()), edidBaseBlockSize));
    const QByteArray digest = hash.result();
    Uuid::Bytes bytes{};
    // SHA-1 yields 20 bytes and a UUID holds 16, so the last four are dropped.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(digest.constData()), bytes.size(), bytes.begin());
    // Only the high four bits change: 0xAB becomes 0x5B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50); // version 5
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes).toString();
}

bool isBuiltInConnectorName(std::string_view connector)
{
    return startsWithIgnoringCase(connector, "eDP") || startsWithIgnoringCase(connector, "LVDS")
        || startsWithIgnoringCase(connector, "DSI");
}

} // namespace quillfen
