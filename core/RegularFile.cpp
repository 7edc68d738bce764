/*
 * Opens files without blocking and reads them under a size limit. Both open functions pass their
 * descriptor through checkedFile, which maps errors and keeps the fstat result beside the
 * descriptor; the readers later use that size for an early refusal and for reserving memory.
 */
#include "core/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr int openFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

Result<RegularFile, int> checkedFile(int fd)
{
    if (fd < 0) {
        // A FIFO opened for writing without a reader, or a socket.
        return Failure(errno == ENXIO ? EINVAL : errno);
    }
    RegularFile file{UniqueFd(fd), {}};
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that will be read, even if the path is changed meanwhile.
    if (::fstat(fd, &file.status) != 0) {
        return Failure(errno);
    }
    if (!S_ISREG(file.status.st_mode)) {
        return Failure(S_ISDIR(file.status.st_mode) ? EISDIR : EINVAL);
    }
    return file;
}

} // namespace

Result<RegularFile, int> openRegularFile(const std::string& path, int flags, mode_t mode)
{
    return checkedFile(::open(path.c_str(), flags | openFlags, mode));
}

Result<RegularFile, int> openRegularFileAt(int folder, const std::string& name, int flags, mode_t mode)
{
    return checkedFile(::openat(folder, name.c_str(), flags | openFlags, mode));
}

bool isNotRegularFileError(int code)
{
    return code == EISDIR || code == EINVAL;
}

Result<std::string, int> readRemainingContents(const RegularFile& file, std::size_t limit)
{
    std::string contents;
    const auto expected = static_cast<std::size_t>(file.status.st_size);
    contents.reserve(expected < limit ? expected : limit);
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure(errno);
        }
        if (got == 0) {
            return contents;
        }
        // The contents never exceed the limit, so the subtraction cannot wrap. With a limit of 10
        // and 8 bytes held, 2 more fit and 3 give EFBIG.
        if (static_cast<std::size_t>(got) > limit - contents.size()) {
            return Failure(EFBIG);
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<std::string, int> readWholeRegularFile(const std::string& path, std::size_t limit, int flags)
{
    auto file = openRegularFile(path, O_RDONLY | flags);
    if (!file) {
        return Failure(file.error());
    }
    // Refuses an oversized file before reading any of it; the check in the read loop still covers
    // one that grows afterwards.
    if (static_cast<std::size_t>(file.value().status.st_size) > limit) {
        return Failure(EFBIG);
    }
    return readRemainingContents(file.value(), limit);
}

} // namespace quillfen
