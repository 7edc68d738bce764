/*
 * Carries out the file operations the assistant's stores are built on, and turns their failures
 * into messages for people. Each operation makes its system calls, takes the error number where
 * the call failed, and hands it with the path to fileFailure, which wraps both in an
 * AIStoreFileError; the wording is worked out later, in description(). Both writers share writeAll
 * and differ in what surrounds it: one goes through a synced temporary and a rename, the other
 * adds to the file in place. No state is kept between calls.
 */
#include "Quillfen/AIWorkspace/AIConversationFiles.h"

#include "core/PrivateFolder.h"
#include "core/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

std::string lastComponent(const std::string& path)
{
    const std::filesystem::path p(path);
    // A path that ends in a slash has an empty filename, so the name comes from its parent path:
    // "/a/b/" and "/a/b" both give "b".
    return p.filename().empty() ? p.parent_path().filename().string() : p.filename().string();
}

std::string folderName(const std::string& path)
{
    return std::filesystem::path(path).parent_path().filename().string();
}

Failure<AIStoreFileError> fileFailure(AIStoreFileError::Operation operation, int code, const std::string& path)
{
    return Failure(AIStoreFileError{operation, code, path});
}

// Loops because write() may take fewer bytes than offered: of 100 bytes with 60 taken, the next
// round offers the remaining 40 from where the first stopped. Empty contents succeed without a
// system call. The descriptor stays open on failure; closing it is the caller's part, and `path`
// serves the error alone.
Result<void, AIStoreFileError> writeAll(int fd, std::string_view contents, const std::string& path)
{
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            // A signal that arrives before anything was written is no failure; the same bytes are
            // offered again.
            if (errno == EINTR) {
                continue;
            }
            return fileFailure(AIStoreFileError::Operation::write, errno, path);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

// Lets a unique_ptr close the directory on each way out of listStoreFolder, the early error return
// included.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

std::string AIStoreFileError::description() const
{
    const std::string name = "“" + lastComponent(path) + "”";
    const std::string folder = "“" + folderName(path) + "”";
    const bool denied = code == EACCES || code == EPERM || code == EROFS;
    // The same error number can read differently by operation: EFBIG is a file too large to open
    // when reading, but a lack of space when writing.
    switch (operation) {
    case Operation::read:
        if (code == ENOENT) {
            return "The file " + name + " couldn’t be opened because there is no such file.";
        }
        if (denied) {
            return "The file " + name + " couldn’t be opened because you don’t have permission to view it.";
        }
        if (code == EFBIG) {
            return "The file " + name + " couldn’t be opened because it is too large.";
        }
        if (code == EILSEQ) {
            return "The file " + name
                + " couldn’t be opened because the text encoding of its contents can’t be determined.";
        }
        return "The file " + name + " couldn’t be opened.";
    case Operation::write:
    case Operation::createFolder:
        if (code == ENOSPC || code == EDQUOT || code == EFBIG) {
            return "The file " + name + " couldn’t be saved because there isn’t enough space.";
        }
        if (denied) {
            return "You don’t have permission to save the file " + name + " in the folder " + folder + ".";
        }
        return "The file " + name + " couldn’t be saved in the folder " + folder + ".";
    case Operation::remove:
        if (denied) {
            return name + " couldn’t be removed because you don’t have permission to access it.";
        }
        return name + " couldn’t be removed.";
    case Operation::listFolder:
        if (denied) {
            return "The folder " + name + " couldn’t be opened because you don’t have permission to see its contents.";
        }
        return "The folder " + name + " couldn’t be opened.";
    }
    return "The operation couldn’t be completed.";
}

std::optional<AIStoreFileAttributes> storeFileAttributes(const std::string& path)
{
    struct stat info { };
    // lstat describes a link itself, which is what lets isSymbolicLink be true. Any failure gives
    // nothing, so a caller can't tell a missing item from one it may not look at.
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    AIStoreFileAttributes attributes;
    attributes.isRegularFile = S_ISREG(info.st_mode);
    attributes.isSymbolicLink = S_ISLNK(info.st_mode);
    attributes.size = static_cast<std::int64_t>(info.st_size);
    attributes.modifiedAt
        = Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    return attributes;
}

Result<std::string, AIStoreFileError> readStoreFile(const std::string& path)
{
    auto contents = readWholeRegularFile(path, largestStoreFileBytes, O_NOFOLLOW);
    if (!contents) {
        // O_NOFOLLOW makes opening a link fail with ELOOP. It is reported as EACCES, so that
        // description() gives the permission message instead of the general one.
        return fileFailure(
            AIStoreFileError::Operation::read, contents.error() == ELOOP ? EACCES : contents.error(), path);
    }
    return std::move(contents).value();
}

Result<void, AIStoreFileError> replaceStoreFileAtomically(const std::string& path, std::string_view contents)
{
    const std::filesystem::path target(path);
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    // The temporary sits in the target's own folder because rename() can't cross file systems. For
    // "/s/a.json" the pattern is "/s/.a.json.XXXXXX", and mkostemp replaces the X's in this
    // string, so it later holds the real name for the rename or the unlink. The leading dot keeps
    // listStoreFolder from returning it.
    std::string temporary = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    Result<void, AIStoreFileError> written = writeAll(fd, contents, path);
    // The contents must be on the disk before the rename; otherwise a crash could leave the new
    // name on a file whose data never arrived.
    if (written && ::fsync(fd) != 0) {
        written = fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    // The descriptor is closed whatever happened before, but a close error is recorded only if
    // nothing failed earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && written) {
        written = fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    // A failure at any step above ends here, with the target not yet replaced.
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder's entries.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

Result<void, AIStoreFileError> appendToStoreFile(const std::string& path, std::string_view contents)
{
    // O_APPEND makes the system place each write at the current end of the file. The mode 0600
    // matters only when this call creates the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    Result<void, AIStoreFileError> written = writeAll(fd, contents, path);
    if (::close(fd) != 0 && written) {
        written = fileFailure(AIStoreFileError::Operation::write, errno, path);
    }
    return written;
}

Result<void, AIStoreFileError> createStoreFolder(const std::string& path)
{
    // makeOwnerOnlyFolder returns its error number directly, with 0 for success, so errno isn't
    // consulted.
    if (const int made = makeOwnerOnlyFolder(path); made != 0) {
        return fileFailure(AIStoreFileError::Operation::createFolder, made, path);
    }
    return {};
}

Result<void, AIStoreFileError> removeStoreItem(const std::string& path)
{
    std::error_code error;
    // The error_code form reports failures through `error` instead of throwing.
    std::filesystem::remove_all(path, error);
    if (error && error.value() != ENOENT) {
        return fileFailure(AIStoreFileError::Operation::remove, error.value(), path);
    }
    return {};
}

Result<std::vector<std::string>, AIStoreFileError> listStoreFolder(const std::string& path)
{
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
    if (!directory) {
        return fileFailure(AIStoreFileError::Operation::listFolder, errno, path);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing errno before each call, here and at the end of the loop body, is what lets the
    // check after the loop tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
        // This one test drops "." and ".." along with hidden files.
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return fileFailure(AIStoreFileError::Operation::listFolder, errno, path);
    }
    return names;
}

} // namespace quillfen
