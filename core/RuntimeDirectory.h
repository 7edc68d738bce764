#pragma once

#include <optional>
#include <string>

namespace quillfen {

// The user's private folder for this session's run-time files (locks, sockets):
// "$XDG_RUNTIME_DIR/com.quillfen.Halvane", or, where XDG_RUNTIME_DIR is unset or unusable,
// "<temporary folder>/com.quillfen.Halvane-<uid>". Made on first use with mode 0700; nothing when it
// cannot be made or is not a folder of this user's that only they can reach.
std::optional<std::string> userRuntimeDirectory();

// Holds an exclusive advisory lock (flock) on a file for its lifetime, taken without waiting.
class ExclusiveFileLock {
public:
    enum class State { held, heldByAnother, failed };

    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::failed;
};

} // namespace quillfen
