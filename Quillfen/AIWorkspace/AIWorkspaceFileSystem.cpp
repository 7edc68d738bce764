/*
 * Wraps the system calls for files and folders, mostly relative to an open folder descriptor, so
 * that a walk can go from folder to folder without resolving a full path again. Failures come back
 * as errno values, and opened folders as owning descriptors.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceFileSystem.h"

#include "core/AtomicFile.h"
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

} // namespace

// Follows symbolic links in the path, unlike `openFolder`, which refuses a link.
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
    // `O_NOFOLLOW` applies to the last path component only, so `name` should be a single entry
    // name.
    const int fd = ::openat(folder, name.c_str(), folderFlags | O_NOFOLLOW);
    if (fd < 0) {
        return Failure(errno);
    }
    return UniqueFd(fd);
}

Result<struct stat, int> entryStatus(int folder, const std::string& name)
{
    struct stat status { };
    // Describes a symbolic link itself, not its target.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return Failure(errno);
    }
    return status;
}

int makeFolder(int folder, const std::string& name)
{
    return ::mkdirat(folder, name.c_str(), 0700) == 0 ? 0 : errno;
}

Result<std::vector<std::string>, int> folderEntries(int folder)
{
    // fdopendir takes the descriptor over, so it gets a copy of its own.
    const int copy = ::openat(folder, ".", folderFlags);
    // Opening "." again also gives the copy its own read position, which `dup` would share with
    // the caller's descriptor.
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
    // `readdir` returns null both at the end and on failure. Only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        errno = 0;
    }
    // Saved at once, because `closedir` may change errno.
    const int error = errno;
    ::closedir(stream);
    if (error != 0) {
        return Failure(error);
    }
    // The system lists entries in no set order; sorting by bytes makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::string, int> readRegularFile(int folder, const std::string& name, std::size_t limit, bool& notRegular)
{
    const auto file = openRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW);
    // Set on every call, so the caller can tell a folder or other special item from an ordinary
    // EINVAL.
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
    // The workspace's files are the user's alone, as everything the program keeps.
    return saveFileAtomicallyAt(folder, name, contents, 0600, replace);
}

} // namespace quillfen::workspacefs
