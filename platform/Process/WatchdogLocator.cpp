/*
 * Works out where the helper program should lie from the application's own path, then starts the
 * first usable file found. Both candidates derive from the executable's folder, so an unknown path
 * yields no candidates and ends in the locator's error. Paths are built as text, and the disk is
 * consulted only when locating.
 */
#include "platform/Process/WatchdogLocator.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info { };
    // Directories usually pass the X_OK check as well, hence the separate test for a regular file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string currentExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink adds no terminator and cuts long targets silently, so a completely filled buffer
    // counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

WatchdogLocator::WatchdogLocator(std::string applicationExecutable)
    : m_applicationExecutable(std::move(applicationExecutable))
{
}

WatchdogLocator WatchdogLocator::forCurrentProcess()
{
    return WatchdogLocator(currentExecutablePath());
}

std::optional<std::string> WatchdogLocator::folder() const
{
    const auto slash = m_applicationExecutable.rfind('/');
    if (m_applicationExecutable.empty() || slash == std::string::npos) {
        return std::nullopt;
    }
    // "/usr/bin/app" gives "/usr/bin", while "/app" keeps its slash and gives "/" instead of an
    // empty folder.
    return m_applicationExecutable.substr(0, slash == 0 ? 1 : slash);
}

std::optional<std::string> WatchdogLocator::candidatePath() const
{
    const auto dir = folder();
    if (!dir) {
        return std::nullopt;
    }
    const std::string base = *dir == "/" ? "" : *dir;
    return base + "/../libexec/quillfen/" + executableName;
}

std::optional<std::string> WatchdogLocator::fallbackPath() const
{
    const auto dir = folder();
    if (!dir) {
        return std::nullopt;
    }
    // The root folder becomes empty here, so that joining gives one leading slash, not two.
    const std::string base = *dir == "/" ? "" : *dir;
    return base + "/" + executableName;
}

Result<std::string, ProcessError> WatchdogLocator::locate() const
{
    for (const auto& path : {candidatePath(), fallbackPath()}) {
        if (path && isExecutableFile(*path)) {
            return *path;
        }
    }
    // The code stays 0 because the message for this kind does not use it.
    return Failure(ProcessError{ProcessError::Kind::executableNotLoadable, 0});
}

Result<std::unique_ptr<ChildProcess>, ProcessError> launchWatchdog(
    ProcessLauncher& launcher, const WatchdogLocator& locator)
{
    auto path = locator.locate();
    if (!path) {
        return Failure(path.error());
    }
    return launcher.launch(path.value(), {std::to_string(::getpid())});
}

} // namespace quillfen
