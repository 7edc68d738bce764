#pragma once

#include <cstdint>

namespace quillfen {

// Blocks the calling thread until a process has exited, without polling.
struct ProcessExitWatcher {
    // Returns when process `pid` has exited, or at once when it cannot be watched (an id below 2, a
    // process that is already gone, no descriptor to be had). The caller cannot tell the two apart
    // and checks for itself whether the process is still there. A signal does not end the wait.
    static void waitForExit(std::int32_t pid);
};

} // namespace quillfen
