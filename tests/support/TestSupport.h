#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillfen::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A folder for the files that a test's model keeps where the test gives it none of its own: `name` in a
// scratch folder of this process (never a folder outside the temporary folder, which a test run as root
// could create), removed when the process ends.
std::string processScratchFolder(const std::string& name);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);
// Every regular file below `folder` that holds `text`.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text);

// How the simulated machine names the holder of an assertion: the process id and, after a tab, its
// start time in clock ticks after boot (field 22 of /proc/<pid>/stat).
std::string processHolder(pid_t pid);

// How many times longer than on a machine of its own a wait may take here: the load average of the
// last minute per processor, from 1 (a quiet machine) to 4.
double machineLoadFactor();

// Polls `condition` every 20 ms until it holds or `timeout` passes; returns the last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A child process started with posix_spawn. Killed (SIGKILL) and reaped on destruction if still there.
class Subprocess {
public:
    // `environment` entries are added to (or replace those of) this process's environment. With
    // `pipeStdin` the child reads its standard input from `writeLine`.
    Subprocess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
        bool captureStdout = false, bool pipeStdin = false);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }
    // Reads one line of the child's standard output (when captured), waiting up to `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Writes one line to the child's standard input (when piped); false when it cannot be written.
    bool writeLine(const std::string& line);
    // Waits up to `timeout` for the child to exit; its exit status, or nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();
    void kill(int signal);

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stdin = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

// A private D-Bus daemon for one test, standing in for the system and session buses. It starts no
// service by itself (none of the machine's, so no test reaches the user's keyring or other daemons),
// only those described by the service files in `serviceFolder` when one is given.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& serviceFolder = {});
    const std::string& address() const { return m_address; }
    bool ok() const { return !m_address.empty(); }

private:
    TemporaryDirectory m_folder;
    Subprocess m_daemon;
    std::string m_address;
};

// Sets an environment variable for the lifetime of the object, then restores the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// How much the resident memory of this process peaks above what it was when the object was made: the
// peak is reset first (through /proc/self/clear_refs), then read back from VmHWM. `started()` is false
// when the peak could not be reset, and a measurement would then mean nothing. Under the address
// sanitizer the growth includes its shadow memory (an eighth of what is touched) and freed blocks held
// in its quarantine, so bounds should leave room for them.
class PeakMemoryGrowth {
public:
    PeakMemoryGrowth();
    bool started() const { return m_started; }
    // The peak since construction minus the resident memory at construction, in bytes.
    long long bytes() const;

private:
    bool m_started = false;
    long long m_baseline = 0;
};

} // namespace quillfen::testing
