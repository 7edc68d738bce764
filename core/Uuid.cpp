/*
 * Makes random identifiers and converts identifiers to and from text. Parsing and printing place
 * the hyphens at the same positions, so printed text reads back as the same bytes, while
 * lower-case input comes back in upper case. The hash at the end works on the raw bytes, not on
 * the text.
 */
#include "core/Uuid.h"

#include "core/SecureRandom.h"

#include <cstring>
#include <random>

namespace quillfen {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// Fills `bytes` from the kernel's generator. Falls back to the standard library's random device only
// if that fails, so that an identifier is always produced.
void fillRandom(Uuid::Bytes& bytes)
{
    if (fillSecureRandom(bytes.data(), bytes.size()) != 0) {
        std::random_device device;
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
}

} // namespace

Uuid Uuid::random()
{
    Bytes bytes{};
    fillRandom(bytes);
    // The high half of the byte is replaced and the low half stays random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed, so 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Pairs start at even offsets within each group, the last one at 34, so i + 1 stays within
        // the 36 characters.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) {
            return std::nullopt;
        }
        // "E6" gives 14 * 16 + 6 = 230. The 32 digits fill exactly the 16 bytes.
        bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Two digits a byte put these hyphens at text positions 8, 13, 18 and 23, as
        // isHyphenPosition expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(hexDigits[m_bytes[i] >> 4]);
        text.push_back(hexDigits[m_bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace quillfen

std::size_t std::hash<quillfen::Uuid>::operator()(const quillfen::Uuid& uuid) const noexcept
{
    // The bytes are random already: fold them into one word.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    // The multiplication wraps modulo 2^64. It keeps identifiers with two equal halves from all
    // folding to 0, as a plain exclusive or would make them.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
