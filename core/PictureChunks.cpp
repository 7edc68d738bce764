/*
 * Walks a PNG's chunk list by its headers alone, without reading chunk data or verifying
 * checksums. readAt fetches bytes at absolute offsets, and pngChunksFitFile compares each chunk's
 * declared end with the size recorded when the file was opened.
 */
#include "core/PictureChunks.h"

#include "core/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk's length and type before its data, its checksum after.
constexpr std::uint64_t chunkHeader = 8;
constexpr std::uint64_t chunkChecksum = 4;

bool readAt(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before all the requested bytes were there, which counts as a
        // failure just like an error.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool pngChunksFitFile(const std::string& path)
{
    auto file = openRegularFile(path, O_RDONLY);
    if (!file)
        return true;
    const int fd = file.value().fd.get();
    const auto size = static_cast<std::uint64_t>(file.value().status.st_size);
    unsigned char signature[sizeof pngSignature];
    if (!readAt(fd, signature, sizeof signature, 0) || std::memcmp(signature, pngSignature, sizeof signature) != 0)
        return true;
    std::uint64_t offset = sizeof pngSignature;
    while (offset < size) {
        unsigned char header[chunkHeader];
        if (offset + chunkHeader > size || !readAt(fd, header, sizeof header, offset))
            return false;
        // The length is big-endian, and 64-bit arithmetic keeps the sum below from wrapping. A
        // first chunk with length bytes 00 00 00 0D holds 13 bytes and ends at 8 + 8 + 13 + 4 =
        // 33.
        const std::uint64_t length = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16)
            | (std::uint64_t{header[2]} << 8) | header[3];
        const std::uint64_t end = offset + chunkHeader + length + chunkChecksum;
        if (end > size)
            return false;
        // Tested after the fit check, so IEND itself must fit too; bytes after it are not
        // examined.
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        offset = end;
    }
    return true;
}

} // namespace quillfen
