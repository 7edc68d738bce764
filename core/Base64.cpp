/*
 * Converts bytes to base64 text and back by packing three bytes into a 24-bit number and reading
 * it as four 6-bit digits. The two functions share no state. The decoder gives nullopt at the
 * first character out of place, and empty input gives an empty string both ways.
 */
#include "core/Base64.h"

namespace quillfen {

std::string base64Encoded(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and spoil
    // its neighbours' bits.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(value >> 18) & 63]);
        out.push_back(alphabet[(value >> 12) & 63]);
        out.push_back(alphabet[(value >> 6) & 63]);
        out.push_back(alphabet[value & 63]);
    }
    if (i + 1 == bytes.size()) {
        // One byte left: its 8 bits fill two digits, the second ending in four zero bits, so "M"
        // (0x4D) becomes "TQ==".
        const unsigned value = byte(i) << 16;
        out.push_back(alphabet[(value >> 18) & 63]);
        out.push_back(alphabet[(value >> 12) & 63]);
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8);
        out.push_back(alphabet[(value >> 18) & 63]);
        out.push_back(alphabet[(value >> 12) & 63]);
        out.push_back(alphabet[(value >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64DecodedStrictly(std::string_view text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                // Padding may stand only in the third or fourth place of the last group, since
                // even one byte needs two digits.
                if (!last || k < 2) {
                    return std::nullopt;
                }
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0) {
                return std::nullopt; // data after padding
            }
            v[k] = value(c);
            if (v[k] < 0) {
                return std::nullopt;
            }
        }
        const unsigned combined = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12)
            | (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
        out.push_back(static_cast<char>((combined >> 16) & 0xFF));
        // Each '=' drops one byte from the end: "TQ==" has two, so only 0x4D is kept.
        if (padding < 2) {
            out.push_back(static_cast<char>((combined >> 8) & 0xFF));
        }
        if (padding < 1) {
            out.push_back(static_cast<char>(combined & 0xFF));
        }
    }
    return out;
}

} // namespace quillfen
