#include "Quillfen/AIWorkspace/AIWorkspaceFileSystem.h"

#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen::workspacefs {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A name for a temporary file: hidden, so that listings pass over it, and short, so that it fits
// whatever the final name's length.
std::string temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, ".halvane-write-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return buffer;
}

int writeAll(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

Result<UniqueFd, int> openFolderAtPath(const std::string& path)
{
    const int fd = ::open(path.c_str(), folderFlags);
    if (fd < 0) {
        return Failure(errno);
    }
    return UniqueFd(fd);
}

Result<UniqueFd, int> openFolder(int folder, const std::string& name)
{
    const int fd = ::openat(folder, name.c_str(), folderFlags | O_NOFOLLOW);
    if (fd < 0) {
        return Failure(errno);
    }
    return UniqueFd(fd);
}

Result<struct stat, int> entryStatus(int folder, const std::string& name)
{
    struct stat status { };
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return Failure(errno);
    }
    return status;
}

int makeFolder(int folder, const std::string& name)
{
    return ::mkdirat(folder, name.c_str(), 0777) == 0 ? 0 : errno;
}

Result<std::vector<std::string>, int> folderEntries(int folder)
{
    // fdopendir takes the descriptor over, so it gets a copy of its own.
    const int copy = ::openat(folder, ".", folderFlags);
    if (copy < 0) {
        return Failure(errno);
    }
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        const int error = errno;
        ::close(copy);
        return Failure(error);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) {
        return Failure(error);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::string, int> readRegularFile(int folder, const std::string& name, std::size_t limit, bool& notRegular)
{
    const auto file = openRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW);
    notRegular = !file && isNotRegularFileError(file.error());
    if (!file) {
        return Failure(notRegular ? EINVAL : file.error());
    }
    if (static_cast<std::size_t>(file.value().status.st_size) > limit) {
        return Failure(EFBIG);
    }
    return readRemainingContents(file.value(), limit);
}

int writeFileAtomically(int folder, const std::string& name, std::string_view contents, bool replace)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = writeAll(fd, contents);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        if (replace) {
            error = ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
        } else {
            error = renameWithoutReplacing(folder, temporary, folder, name);
        }
    }
    if (error != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
    }
    return error;
}

int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // The file system cannot refuse to replace in one call. A file is linked under its new name
    // (which fails when the name is taken) and then unlinked under its old one; a folder, which
    // cannot be linked, is checked and renamed, and a rename never replaces a folder that has items.
    const auto source = entryStatus(fromFolder, fromName);
    if (!source) {
        return source.error();
    }
    if (!S_ISDIR(source.value().st_mode)) {
        if (::linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) != 0) {
            return errno;
        }
        return ::unlinkat(fromFolder, fromName.c_str(), 0) == 0 ? 0 : errno;
    }
    if (entryStatus(toFolder, toName)) {
        return EEXIST;
    }
    return ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0 ? 0 : errno;
}

} // namespace quillfen::workspacefs
