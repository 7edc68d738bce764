#include "platform/Process/ProcessLauncher.h"

#include "core/SpawnSetup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillfen {

std::string ProcessError::message() const
{
    switch (kind) {
    case Kind::executableNotLoadable:
        return "The file couldn’t be opened because it isn’t a valid executable.";
    case Kind::launchFailed:
        break;
    }
    return std::string("The operation couldn’t be completed. ") + std::strerror(code);
}

namespace {

// What the handle and its background reaper share. The child's pid stays reserved for us until it
// is reaped, and reaping only happens under the lock, so a signal is never sent to a reused pid.
struct ChildState {
    explicit ChildState(pid_t childPid)
        : pid(childPid)
    {
    }

    // Reaps the child if it has exited (without blocking). Call with `mutex` held.
    void pollLocked()
    {
        if (reaped) {
            return;
        }
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == pid || (result < 0 && errno == ECHILD)) {
            reaped = true;
        }
    }

    const pid_t pid;
    std::mutex mutex;
    bool reaped = false;
    bool reaperStarted = false;
};

// Waits (on a thread of its own) until the child exits, then reaps it.
void startReaper(const std::shared_ptr<ChildState>& state)
{
    {
        std::lock_guard guard(state->mutex);
        if (state->reaped || state->reaperStarted) {
            return;
        }
        state->reaperStarted = true;
    }
    std::thread([state] {
        // Wait without reaping, so that the pid stays ours until the lock is held.
        siginfo_t info{};
        int result;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT);
        } while (result < 0 && errno == EINTR);
        std::lock_guard guard(state->mutex);
        state->pollLocked();
    }).detach();
}

class PosixChildProcess final : public ChildProcess {
public:
    explicit PosixChildProcess(pid_t pid)
        : m_state(std::make_shared<ChildState>(pid))
    {
    }

    ~PosixChildProcess() override { startReaper(m_state); }

    pid_t pid() const override { return m_state->pid; }

    void terminate() override
    {
        {
            std::lock_guard guard(m_state->mutex);
            m_state->pollLocked();
            if (m_state->reaped) {
                return;
            }
            ::kill(m_state->pid, SIGTERM);
        }
        startReaper(m_state);
    }

    bool isRunning() override
    {
        std::lock_guard guard(m_state->mutex);
        m_state->pollLocked();
        return !m_state->reaped;
    }

private:
    std::shared_ptr<ChildState> m_state;
};

} // namespace

Result<std::unique_ptr<ChildProcess>, ProcessError> PosixProcessLauncher::launch(
    const std::string& executable, const std::vector<std::string>& arguments)
{
    SpawnSetup setup;
    if (!setup.attributesReady || !setup.actionsReady) {
        return Failure(ProcessError{ProcessError::Kind::launchFailed, ENOMEM});
    }
    // The child must die of SIGTERM even where this process ignores or blocks it, and must not hold
    // this process's descriptors (for example a sleep inhibitor) past their owner's wish.
    sigset_t allSignals;
    sigset_t noSignals;
    sigfillset(&allSignals);
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);
    ::posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(arguments.size() + 1);
    argumentStrings.push_back(executable);
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentStrings.size() + 1);
    for (auto& argument : argumentStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        return Failure(ProcessError{ProcessError::Kind::launchFailed, result});
    }
    return std::unique_ptr<ChildProcess>(std::make_unique<PosixChildProcess>(pid));
}

} // namespace quillfen
