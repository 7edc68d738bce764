/*
 * Takes a base folder that is absolute, writable and searchable, makes a private folder under it,
 * and gives out the path only once owner and mode have been checked. The session base comes first;
 * if it or the private folder in it fails, the temporary base is tried. The lock is attempted in
 * the constructor, which reports nothing itself, so callers must read the state afterwards.
 */
#include "core/RuntimeDirectory.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr const char* folderName = "com.quillfen.Halvane";

// Makes `path` (mode 0700) unless it is there; true when it is a folder of this user's that no one
// else can reach (not a symbolic link).
bool privateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // A folder that was already there can have any owner or mode, so mkdir's EEXIST proves
    // nothing; lstat reports a link itself, which then fails S_ISDIR.
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

bool usableBase(const char* base)
{
    if (base == nullptr || base[0] != '/') {
        return false;
    }
    struct stat info { };
    return ::stat(base, &info) == 0 && S_ISDIR(info.st_mode) && ::access(base, W_OK | X_OK) == 0;
}

} // namespace

std::optional<std::string> userRuntimeDirectory()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); usableBase(runtime)) {
        const std::string path = std::string(runtime) + "/" + folderName;
        if (privateFolder(path)) {
            return path;
        }
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = usableBase(temporary) ? temporary : "/tmp";
    // The user id in the name keeps users who share this base apart.
    const std::string path = base + "/" + folderName + "-" + std::to_string(::getuid());
    if (privateFolder(path)) {
        return path;
    }
    return std::nullopt;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600))
{
    if (m_fd < 0) {
        return;
    }
    int result = 0;
    while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (result == 0) {
        m_state = State::held;
        return;
    }
    // errno has to be read before close, which may change it.
    m_state = errno == EWOULDBLOCK ? State::heldByAnother : State::failed;
    ::close(m_fd);
    m_fd = -1;
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing drops the lock
    }
}

} // namespace quillfen
