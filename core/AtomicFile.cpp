#include "core/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quillfen {

namespace {

std::string quoted(const std::string& path)
{
    return "\u201C" + path + "\u201D";
}

FileSaveError saveFailure(int code, const std::string& path)
{
    return {code, "The file " + quoted(path) + " could not be saved: " + std::strerror(code) + "."};
}

// Writes `pieces` one after the other, gathered: each call hands the kernel up to IOV_MAX of them, so
// that a file of many small pieces costs a few calls, not one or two for each piece. A call that
// writes less than it was given goes on where it stopped; one cut off by a signal is made again.
bool writeAllPieces(int fd, std::span<const std::string_view> pieces)
{
    std::vector<iovec> vectors;
    vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
    std::size_t next = 0; // the first piece not yet written whole
    std::size_t offset = 0; // how much of it is written
    while (true) {
        while (next < pieces.size() && offset == pieces[next].size()) {
            ++next;
            offset = 0;
        }
        if (next == pieces.size()) {
            return true;
        }
        vectors.clear();
        for (std::size_t i = next; i < pieces.size() && vectors.size() < IOV_MAX; ++i) {
            const std::string_view piece = i == next ? pieces[i].substr(offset) : pieces[i];
            if (!piece.empty()) {
                vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
            }
        }
        const ssize_t written = ::writev(fd, vectors.data(), static_cast<int>(vectors.size()));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t step = std::min(left, pieces[next].size() - offset);
            offset += step;
            left -= step;
            if (offset == pieces[next].size()) {
                ++next;
                offset = 0;
            }
        }
    }
}

// A name for a temporary file: hidden, so that listings pass over it, and short, so that it fits
// whatever the final name's length.
std::string temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, ".halvane-write-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return buffer;
}

} // namespace

Result<std::string, FileSaveError> savedFileTarget(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path; // nothing there yet, or the file itself: the save replaces it in its folder
    }
    std::filesystem::path target(path);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
        if (::lstat(target.c_str(), &info) != 0) {
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
                return target.lexically_normal().string();
            }
            break;
        }
    }
    return Failure(FileSaveError{ELOOP,
        "The file " + quoted(path) + " is a link to " + quoted(target.lexically_normal().string())
            + ", which is not a file of yours; it was not saved, and the link and what it leads to were left as "
              "they are."});
}

Result<void, FileSaveError> saveFileAtomically(const std::string& path, std::string_view contents, mode_t mode)
{
    return saveFileAtomically(path, std::span<const std::string_view>(&contents, 1), mode);
}

Result<void, FileSaveError> saveFileAtomically(
    const std::string& path, std::span<const std::string_view> contents, mode_t mode, struct stat* written)
{
    // A link in the file's place is never the program's own: a later swap of a link made in the
    // meantime is replaced by the rename itself, never written through.
    if (struct stat info{}; ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return Failure(FileSaveError{ELOOP,
            "The file " + quoted(path)
                + " is a link, and the program never writes its own files through a link; it was not saved, and the "
                  "link and what it leads to were left as they are."});
    }
    return replaceFileAtomically(path, contents, mode, written);
}

Result<void, FileSaveError> saveChosenFileAtomically(const std::string& path, std::string_view contents, mode_t mode)
{
    auto target = savedFileTarget(path);
    if (!target) {
        return Failure(target.error());
    }
    const std::string& file = target.value();
    if (file != path) {
        if (struct stat info{}; ::stat(file.c_str(), &info) == 0) {
            mode = info.st_mode & 07777; // the user's own file keeps the mode the user gave it
        }
    }
    auto saved = replaceFileAtomically(file, contents, mode);
    if (!saved) {
        return Failure(saveFailure(saved.error().code, path));
    }
    return {};
}

Result<void, FileSaveError> replaceFileAtomically(const std::string& file, std::string_view contents, mode_t mode)
{
    return replaceFileAtomically(file, std::span<const std::string_view>(&contents, 1), mode);
}

Result<void, FileSaveError> replaceFileAtomically(
    const std::string& file, std::span<const std::string_view> contents, mode_t mode, struct stat* written)
{
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Failure(saveFailure(errno, file));
    }
    int code = 0;
    if (!writeAllPieces(fd, contents) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0
        || (written != nullptr && ::fstat(fd, written) != 0)) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return Failure(saveFailure(code, file));
    }
    return {};
}

int saveFileAtomicallyAt(int folder, const std::string& name, std::string_view contents, mode_t mode, bool replace)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = 0;
    if (!writeAllPieces(fd, std::span<const std::string_view>(&contents, 1)) || ::fchmod(fd, mode) != 0
        || ::fsync(fd) != 0) {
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
    struct stat source { };
    if (::fstatat(fromFolder, fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(source.st_mode)) {
        if (::linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) != 0) {
            return errno;
        }
        return ::unlinkat(fromFolder, fromName.c_str(), 0) == 0 ? 0 : errno;
    }
    if (struct stat taken{}; ::fstatat(toFolder, toName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0 ? 0 : errno;
}

bool writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode)
{
    return saveFileAtomically(path, contents, mode).ok();
}

bool isSaveTemporaryOf(std::string_view name, std::string_view saved)
{
    if (name.size() != saved.size() + 7 || name.substr(0, saved.size()) != saved || name[saved.size()] != '.') {
        return false;
    }
    for (const char c : name.substr(saved.size() + 1)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

std::size_t removeInterruptedSaves(const std::string& folder, int depth)
{
    static constexpr std::string_view keptExtensions[] = {".json", ".md", ".quilloop", ".csv"};
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info { };
        if (::lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (depth > 0) {
                removed += removeInterruptedSaves(it->path().string(), depth - 1);
            }
            continue;
        }
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || name.size() <= 7) {
            continue;
        }
        const std::string_view saved = std::string_view(name).substr(0, name.size() - 7);
        const bool kept
            = std::any_of(std::begin(keptExtensions), std::end(keptExtensions), [saved](std::string_view ext) {
                  return saved.size() > ext.size() && saved.substr(saved.size() - ext.size()) == ext;
              });
        if (kept && isSaveTemporaryOf(name, saved) && ::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace quillfen
