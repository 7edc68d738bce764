/*
 * Counts a JPEG's scans by walking its markers without decoding, and works out how many scans a
 * picture of a given size may have. Bytes come through a block buffer filled by pread, so the
 * descriptor's own position is neither used nor moved.
 */
#include "platform/Pictures/JpegScans.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

// The file's bytes one at a time, read in blocks.
class ByteStream {
public:
    ByteStream(int descriptor, std::uintmax_t bytes)
        : m_descriptor(descriptor)
        , m_bytes(bytes)
    {
    }

    // The next byte, or -1 at the end (or a failed read).
    int next()
    {
        if (m_at >= m_filled) {
            if (!refill()) {
                return -1;
            }
        }
        return m_block[m_at++];
    }

    // Past the buffered bytes only the offset moves, and the emptied block makes next() refill
    // from there: with 10 bytes buffered, skip(100) adds 90. Going beyond the end shows as -1 from
    // next().
    void skip(std::uintmax_t count)
    {
        const std::uintmax_t buffered = m_filled - m_at;
        if (count <= buffered) {
            m_at += static_cast<std::size_t>(count);
            return;
        }
        m_offset += count - buffered;
        m_at = m_filled = 0;
    }

private:
    bool refill()
    {
        if (m_offset >= m_bytes) {
            return false;
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(m_block.size(), m_bytes - m_offset));
        const ssize_t read = ::pread(m_descriptor, m_block.data(), wanted, static_cast<off_t>(m_offset));
        if (read <= 0) {
            return false;
        }
        m_offset += static_cast<std::uintmax_t>(read);
        m_at = 0;
        m_filled = static_cast<std::size_t>(read);
        return true;
    }

    int m_descriptor;
    std::uintmax_t m_bytes;
    std::uintmax_t m_offset = 0; // of the byte after the block
    std::array<unsigned char, 64 * 1024> m_block{};
    std::size_t m_at = 0;
    std::size_t m_filled = 0;
};

bool isRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

} // namespace

// Gives nothing without the leading FF D8; a damaged or cut file gives the scans counted so far.
// Counting ends at stopAfter + 1, enough to tell that the limit is passed.
std::optional<int> jpegScanCount(int descriptor, std::uintmax_t bytes, int stopAfter)
{
    ByteStream in(descriptor, bytes);
    if (in.next() != 0xFF || in.next() != 0xD8) {
        return std::nullopt;
    }
    int scans = 0;
    bool inEntropyData = false;
    while (scans <= stopAfter) {
        int byte = in.next();
        if (byte < 0) {
            break;
        }
        if (byte != 0xFF) {
            if (!inEntropyData) {
                break; // not a marker where one belongs: the decoder gives up there too
            }
            continue;
        }
        int marker = in.next();
        while (marker == 0xFF) { // fill bytes
            marker = in.next();
        }
        if (marker < 0) {
            break;
        }
        if (inEntropyData && (marker == 0x00 || isRestart(marker))) {
            continue; // a stuffed 0xFF, or a restart inside the scan
        }
        inEntropyData = false;
        if (marker == 0xD9) {
            break; // the end of the picture
        }
        if (isRestart(marker) || marker == 0x01 || marker == 0xD8) {
            continue; // markers without a segment
        }
        const int high = in.next();
        const int low = in.next();
        if (high < 0 || low < 0) {
            break;
        }
        const int length = (high << 8) | low;
        // The length includes its own two bytes, so 12 leaves 10 to skip; below 2 the subtraction
        // would wrap to a huge skip.
        if (length < 2) {
            break;
        }
        in.skip(static_cast<std::uintmax_t>(length - 2));
        if (marker == 0xDA) {
            ++scans;
            inEntropyData = true;
        }
    }
    return scans;
}

// Keeps scans × pixels within the work limit: 40 million pixels allow 64 scans, while 5 million
// would allow 512 and get 500. The negated test also catches NaN, and clamping comes before the
// cast because a tiny count could give a quotient too large for int.
int maximumJpegScans(double pixels)
{
    constexpr int scanLimit = 500;
    constexpr double workLimit = 64.0 * 40'000'000;
    if (!(pixels > 0)) {
        return scanLimit;
    }
    return static_cast<int>(std::clamp(std::floor(workLimit / pixels), 1.0, double(scanLimit)));
}

} // namespace quillfen
