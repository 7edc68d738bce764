#pragma once

#include "core/Result.h"
#include "platform/Process/ProcessLauncher.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// Finds the watchdog program that the application starts during closed-lid sessions: first in the
// installed helper folder `<prefix>/libexec/quillfen/` (the build tree has the same layout), that is
// `<folder of the application's executable>/../libexec/quillfen/quillfen-watchdog`, then beside the
// application's executable.
class WatchdogLocator {
public:
    static constexpr const char* executableName = "quillfen-watchdog";

    // `applicationExecutable`: absolute path of the application's program file; empty when unknown.
    explicit WatchdogLocator(std::string applicationExecutable);
    // For the running program (its executable as the kernel reports it).
    static WatchdogLocator forCurrentProcess();

    const std::string& applicationExecutable() const { return m_applicationExecutable; }

    // `<dir>/../libexec/quillfen/quillfen-watchdog`; absent when the executable is unknown.
    std::optional<std::string> candidatePath() const;
    // `<dir>/quillfen-watchdog`; absent when the executable is unknown.
    std::optional<std::string> fallbackPath() const;

    // The first of the two that is an executable regular file; otherwise `executableNotLoadable`.
    Result<std::string, ProcessError> locate() const;

private:
    std::optional<std::string> folder() const;

    std::string m_applicationExecutable;
};

// Starts the watchdog found by `locator` as a direct child, with exactly one argument: this
// process's id in decimal. Fails with the locator's or the launcher's error.
Result<std::unique_ptr<ChildProcess>, ProcessError> launchWatchdog(
    ProcessLauncher& launcher, const WatchdogLocator& locator);

// The running program's executable path ("/proc/self/exe" resolved); empty when it cannot be read.
std::string currentExecutablePath();

} // namespace quillfen
