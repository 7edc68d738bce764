#pragma once

#include "core/Result.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillfen {

// Why a child process could not be started.
struct ProcessError {
    enum class Kind {
        executableNotLoadable, // the program file is missing or not an executable file
        launchFailed, // the system refused to start it (`code` holds the errno value)
    };
    Kind kind = Kind::launchFailed;
    int code = 0;

    // The user-facing description of the failure.
    std::string message() const;

    bool operator==(const ProcessError&) const = default;
};

// A child process this process started. Dropping the handle neither stops nor waits for the child:
// it keeps running on its own, and is reaped in the background once it exits, so no zombie is left.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    virtual pid_t pid() const = 0;
    // Sends the standard termination signal (SIGTERM) and returns at once without waiting; the child
    // is reaped in the background when it exits. Nothing happens once the child has exited.
    virtual void terminate() = 0;
    // Whether the child is still alive; an exited child is reaped by this call.
    virtual bool isRunning() = 0;
};

// Starts programs as direct children of this process (never double-forked or detached), so that a
// child sees this process as its parent until this process ends.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts `executable` (an absolute path; no search of PATH) with `arguments` (not including the
    // program name). The child inherits the environment, working directory and standard streams; it
    // gets default signal dispositions, an empty signal mask, and no other open file descriptors.
    virtual Result<std::unique_ptr<ChildProcess>, ProcessError> launch(
        const std::string& executable, const std::vector<std::string>& arguments)
        = 0;
};

// The launcher for this machine: posix_spawn and waitpid.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    Result<std::unique_ptr<ChildProcess>, ProcessError> launch(
        const std::string& executable, const std::vector<std::string>& arguments) override;
};

} // namespace quillfen
