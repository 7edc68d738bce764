/*
 * Passes the kernel's inotify queue on as callbacks. watch and watchFile first have available()
 * open the one descriptor, then add their path to it and return the kernel's watch number;
 * takeChanges later drains the descriptor and gives that number back with each change. Reading
 * never waits and no thread is started, so the owner decides when changes are read.
 */
#include "Quillfen/Documents/FolderChanges.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr std::uint32_t everyChange
    = IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

// A path that statfs cannot examine counts as being on a network, so watch and watchFile answer -1
// for it without asking inotify.
bool onANetwork(const std::string& path)
{
    struct statfs system { };
    if (::statfs(path.c_str(), &system) != 0)
        return true;
    switch (static_cast<unsigned long>(system.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

bool FolderChanges::concernsTheFolderItself(std::uint32_t change)
{
    return (change & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
}

bool FolderChanges::watchEnded(std::uint32_t change)
{
    return (change & IN_IGNORED) != 0;
}

bool FolderChanges::available()
{
    if (!m_asked) {
        // Set before the attempt, so a failed inotify_init1 is not tried again and later calls
        // keep answering false.
        m_asked = true;
        m_fd = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    }
    return m_fd.valid();
}

int FolderChanges::watch(const std::string& path)
{
    if (!available() || onANetwork(path))
        return -1;
    return ::inotify_add_watch(m_fd.get(), path.c_str(), everyChange | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
}

int FolderChanges::watchFile(const std::string& path)
{
    if (!available() || onANetwork(path))
        return -1;
    return ::inotify_add_watch(m_fd.get(), path.c_str(), everyChange | IN_DONT_FOLLOW);
}

void FolderChanges::unwatch(int watch)
{
    if (watch >= 0 && m_fd.valid())
        ::inotify_rm_watch(m_fd.get(), watch);
}

bool FolderChanges::takeChanges(const std::function<void(int, std::uint32_t, std::string_view)>& change)
{
    if (!m_fd.valid())
        return false;
    alignas(inotify_event) char buffer[65536];
    bool whole = true;
    while (true) {
        const ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN is the normal end: the queue is empty. An overflow met earlier still makes
            // the answer false, though the events around it were handed on.
            return whole && errno == EAGAIN;
        }
        if (got == 0)
            return false;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Moves past the event before the overflow branch can continue; otherwise that branch
            // would meet the same event for ever.
            at += sizeof(inotify_event) + event->len;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                whole = false;
                continue;
            }
            // The name is padded with zero bytes to the event's length.
            std::string_view name;
            if (event->len > 0) {
                name = std::string_view(event->name, event->len);
                name = name.substr(0, name.find('\0'));
            }
            change(event->wd, event->mask, name);
        }
    }
}

} // namespace quillfen
