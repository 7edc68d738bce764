#include "core/power/ProcessExitWatcher.h"

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillfen {

void ProcessExitWatcher::waitForExit(std::int32_t pid)
{
    if (pid < 2) {
        return;
    }
    int fd = -1;
    do {
        fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return; // no such process (already exited), or no descriptor to be had
    }
    // A process descriptor becomes readable when the process exits.
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) { }
    ::close(fd);
}

} // namespace quillfen
