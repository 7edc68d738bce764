#include "tests/support/TestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSkips.h"

#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillfen::testing {

namespace {
void rememberFolder(const std::string& path);
void forgetFolder(const std::string& path);

bool onlyDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The run of `make test` this process belongs to (QUILLFEN_TEST_RUN: the run's start and the shell's
// process id, "<seconds>-<pid>"), or empty outside one or when the value is not of that form.
const std::string& testRun()
{
    static const std::string run = [] {
        const char* given = std::getenv("QUILLFEN_TEST_RUN");
        const std::string_view value = given != nullptr ? given : "";
        const auto dash = value.find('-');
        if (value.size() > 40 || dash == std::string_view::npos || !onlyDigits(value.substr(0, dash))
            || !onlyDigits(value.substr(dash + 1))) {
            return std::string();
        }
        return std::string(value);
    }();
    return run;
}

// How this process's scratch folders' names begin: "quillfen-test-<pid>-", then "run<run>-" within a run,
// so that what a killed test left is found by its run alone (the start-of-test sweep below, the Makefile).
std::string scratchFolderPrefix()
{
    return "quillfen-test-" + std::to_string(::getpid()) + "-" + (testRun().empty() ? "" : "run" + testRun() + "-");
}
} // namespace

TemporaryDirectory::TemporaryDirectory()
{
    // The name says which process owns it, so that the folder of a test that was killed (CTest's
    // SIGKILL at its time limit) is found and removed by the next test process that starts, or by the
    // run's end check (sweepWhatEndedTestsLeft below, and the Makefile's test target).
    std::string pattern = (std::filesystem::temp_directory_path() / (scratchFolderPrefix() + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    rememberFolder(m_path);
}

TemporaryDirectory::~TemporaryDirectory()
{
    forgetFolder(m_path);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string processScratchFolder(const std::string& name)
{
    static const TemporaryDirectory folder;
    return folder.file(name);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

bool underContinuousIntegration()
{
    const char* value = std::getenv("CI");
    return value != nullptr && *value != '\0' && std::string_view(value) != "false" && std::string_view(value) != "0";
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> filesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (file.is_regular_file()) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (contents.find(text) != std::string::npos) {
                found.push_back(file.path().string());
            }
        }
    }
    return found;
}

std::string processHolder(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        fields >> field;
    }
    return std::to_string(pid) + "\t" + field;
}

double machineLoadFactor()
{
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        char text[32] = {};
        if (std::fgets(text, sizeof text, file) != nullptr) {
            load = readCDouble(text); // whatever the locale's decimal mark
        }
        std::fclose(file);
    }
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    return std::clamp(load / static_cast<double>(processors), 1.0, 4.0);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// Children still running are killed when this process dies abnormally (a sanitizer report, an
// abort), so that no server started by a test outlives it holding the test runner's output open.
// A fixed table of atomics, because the dying process may not take a lock.
constexpr std::size_t maximumChildren = 256;
std::array<std::atomic<pid_t>, maximumChildren> liveChildren{};

void killLiveChildren()
{
    for (auto& slot : liveChildren) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
}

// The scratch folders of the live TemporaryDirectory objects, removed when the process dies
// abnormally or runs past its time limit, so that a test that crashes or hangs leaves nothing in the
// temporary folder. A fixed table, filled and emptied under a lock that the dying process only tries.
constexpr std::size_t maximumFolders = 256;
constexpr std::size_t folderPathLength = 512;
std::array<std::array<char, folderPathLength>, maximumFolders> liveFolders{};
std::mutex liveFoldersMutex;

void removeLiveFolders()
{
    std::unique_lock lock(liveFoldersMutex, std::try_to_lock);
    for (auto& slot : liveFolders) {
        if (slot[0] != '\0') {
            std::error_code ignored;
            std::filesystem::remove_all(slot.data(), ignored);
            slot[0] = '\0';
        }
    }
}

void endAbnormally()
{
    killLiveChildren();
    removeLiveFolders();
}

void killChildrenAndAbort(int signal)
{
    endAbnormally();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A test program asked to end (a child of another test, ended by its Subprocess) cleans up first.
void cleanUpAndEnd(int signal)
{
    endAbnormally();
    std::_Exit(128 + signal);
}

// CTest kills a test that runs past its TIMEOUT with SIGKILL, which leaves its children and scratch
// folders behind. Each test process therefore ends itself a little earlier (the limit CTest hands it in
// QUILLFEN_TEST_TIME_LIMIT, in seconds, counted from its start), after cleaning up. CTest counts a test's
// time from the moment it starts the process, and the dynamic loader's work (long for a sanitized test on
// a loaded machine) comes before any line of ours runs: the start is the kernel's start time of the
// process (/proc/self/stat, in clock ticks since boot), not the moment this file's statics are made.
std::chrono::steady_clock::time_point kernelProcessStart()
{
    const auto now = std::chrono::steady_clock::now();
    const std::string stat = readFile("/proc/self/stat");
    const auto close = stat.rfind(')');
    timespec boot{};
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (close == std::string::npos || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return now;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) { // field 22 is the start time
        fields >> field;
    }
    const double started = static_cast<double>(std::strtoull(field.c_str(), nullptr, 10)) / static_cast<double>(ticks);
    const double since = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9 - started;
    if (!(since >= 0) || since > 3600) {
        return now;
    }
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(since));
}

const auto processStart = kernelProcessStart();

void startTimeLimit()
{
    const char* limit = std::getenv("QUILLFEN_TEST_TIME_LIMIT");
    const int seconds = limit ? std::atoi(limit) : 0;
    if (seconds <= 0) {
        return;
    }
    std::thread([seconds] {
        std::this_thread::sleep_until(processStart + std::chrono::seconds(seconds));
        std::fprintf(stderr,
            "The test ran past its time limit of %d s: its children are stopped and its scratch folders removed.\n",
            seconds);
        std::fflush(stderr);
        endAbnormally();
        std::_Exit(124);
    }).detach();
}

void installChildCleanup()
{
    static const bool installed = [] {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(endAbnormally);
#endif
        ::signal(SIGABRT, killChildrenAndAbort);
        struct sigaction current { };
        if (::sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            ::signal(SIGTERM, cleanUpAndEnd);
        }
        startTimeLimit();
        return true;
    }();
    (void)installed;
}

void rememberFolder(const std::string& path)
{
    installChildCleanup();
    if (path.size() >= folderPathLength) {
        return;
    }
    std::lock_guard lock(liveFoldersMutex);
    for (auto& slot : liveFolders) {
        if (slot[0] == '\0') {
            std::memcpy(slot.data(), path.c_str(), path.size() + 1);
            return;
        }
    }
}

void forgetFolder(const std::string& path)
{
    std::lock_guard lock(liveFoldersMutex);
    for (auto& slot : liveFolders) {
        if (path == slot.data()) {
            slot[0] = '\0';
            return;
        }
    }
}

void rememberChild(pid_t pid)
{
    installChildCleanup();
    for (auto& slot : liveChildren) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

void forgetChild(pid_t pid)
{
    for (auto& slot : liveChildren) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

// The processes started under a test name it, and the tests above it, in QUILLFEN_TEST_OWNERS (process
// ids joined by colons), so that those of a test that was killed can be found once it is gone.
constexpr const char* ownersVariable = "QUILLFEN_TEST_OWNERS";

// The value of `name` in a process's environment (NUL-separated entries), or nothing.
std::optional<std::string> environmentValue(const std::string& environment, const std::string& name)
{
    const std::string key = name + "=";
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        if (environment.compare(at, key.size(), key) == 0) {
            return environment.substr(at + key.size(), end - at - key.size());
        }
        at = end + 1;
    }
    return std::nullopt;
}

// Kills the processes whose QUILLFEN_TEST_OWNERS names one of `owners`: only this user's (another's
// environment is not even read, as root would), and within a run only those of the same run.
void killProcessesStartedUnder(const std::set<pid_t>& owners)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        struct stat process { };
        if (!onlyDigits(name) || ::stat(entry.path().c_str(), &process) != 0 || process.st_uid != ::geteuid()) {
            continue;
        }
        const std::string environment = readFile(entry.path().string() + "/environ");
        if (!testRun().empty() && environmentValue(environment, "QUILLFEN_TEST_RUN") != testRun()) {
            continue;
        }
        std::istringstream ids(environmentValue(environment, ownersVariable).value_or(""));
        for (std::string id; std::getline(ids, id, ':');) {
            if (owners.count(static_cast<pid_t>(std::atol(id.c_str()))) != 0) {
                ::kill(static_cast<pid_t>(std::atol(name.c_str())), SIGKILL);
                break;
            }
        }
    }
}

// When the process that started this one (CTest, for a test it runs) started, in seconds of the
// system clock; 0 when it cannot be read.
double parentStart()
{
    const std::string stat = readFile("/proc/" + std::to_string(::getppid()) + "/stat");
    const auto close = stat.rfind(')');
    const long ticks = ::sysconf(_SC_CLK_TCK);
    std::ifstream system("/proc/stat");
    double boot = 0;
    for (std::string line; std::getline(system, line);) {
        if (line.rfind("btime ", 0) == 0) {
            boot = static_cast<double>(std::atoll(line.c_str() + 6));
        }
    }
    if (close == std::string::npos || ticks <= 0 || boot <= 0) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) { // field 22 is the start time
        fields >> field;
    }
    return boot + static_cast<double>(std::strtoull(field.c_str(), nullptr, 10)) / static_cast<double>(ticks);
}

// The owner's process id in a scratch folder's name ("quillfen-test-<pid>-XXXXXX"), or 0.
pid_t folderOwner(const std::string& name)
{
    constexpr std::string_view prefix = "quillfen-test-";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size()
        || !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
            name.begin() + static_cast<std::ptrdiff_t>(dash), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<pid_t>(std::atol(name.substr(prefix.size(), dash - prefix.size()).c_str()));
}

// Whether the scratch folder `name` (its owner `owner` gone), of the status `folder`, was made by this run:
// within a run of `make test`, one named with the run; outside one (CTest started by hand), one named
// with no run and changed since the process that started this one (CTest) started. Only a folder itself
// (never a link), and only this user's.
bool madeByThisRun(const std::string& name, pid_t owner, const struct stat& folder)
{
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid()) {
        return false;
    }
    const std::string rest = name.substr(std::string_view("quillfen-test-").size() + std::to_string(owner).size() + 1);
    if (!testRun().empty()) {
        return rest.rfind("run" + testRun() + "-", 0) == 0;
    }
    static const double started = parentStart();
    const double changed
        = static_cast<double>(folder.st_mtim.tv_sec) + static_cast<double>(folder.st_mtim.tv_nsec) / 1e9;
    return rest.rfind("run", 0) != 0 && started > 0 && changed >= started;
}

// A test that CTest killed at its time limit (SIGKILL) cleaned up nothing: what it left is ended here, by
// the next test process of the same run that starts: its scratch folders, and the processes started
// under it.
void sweepWhatEndedTestsLeft()
{
    std::set<pid_t> ended;
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(error), error)) {
        const std::string name = entry.path().filename().string();
        const pid_t owner = folderOwner(name);
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat folder { };
        if (::lstat(entry.path().c_str(), &folder) != 0 || !madeByThisRun(name, owner, folder)) {
            continue;
        }
        ended.insert(owner);
        folders.push_back(entry.path());
    }
    if (ended.empty()) {
        return;
    }
    killProcessesStartedUnder(ended);
    for (const auto& folder : folders) {
        std::filesystem::remove_all(folder, error);
    }
}

// Without a runtime folder of the session, Qt (in the test and in every child it starts) makes
// "runtime-<user>" in the temporary folder and leaves it there. A test process given none makes one of
// its own, which its children inherit, and removes it when it ends.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder()
    {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given != nullptr && *given != '\0') {
            return;
        }
        std::error_code error;
        std::string pattern
            = (std::filesystem::temp_directory_path(error) / (scratchFolderPrefix() + "runtime-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_path = pattern;
        ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
        if (m_path.size() < folderPathLength) {
            std::lock_guard lock(liveFoldersMutex);
            std::memcpy(liveFolders[maximumFolders - 1].data(), m_path.c_str(), m_path.size() + 1);
        }
    }
    ~OwnRuntimeFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
    OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

private:
    std::string m_path;
};

// Every test process, as it starts: what killed tests left goes, and it has a runtime folder.
const bool sweptAtStart = [] {
    sweepWhatEndedTestsLeft();
    return true;
}();
const OwnRuntimeFolder ownRuntimeFolder;

// Under CTest every test says whether it may start the whole program or a compositing manager
// (QUILLFEN_TEST_STARTS_PROGRAM), and whether it may start a display (QUILLFEN_TEST_STARTS_DISPLAY), from
// the lock families of cmake/Quillfen.cmake: those that do are run only a few at once. A test that starts
// one without being among them stops at once and says so.
void checkStartIsDeclared(const std::vector<std::string>& arguments)
{
    const auto undeclared = [](const char* variable) {
        const char* declared = std::getenv(variable);
        return declared != nullptr && std::string_view(declared) == "0";
    };
    if (arguments.empty()) {
        return;
    }
    const std::string program = QUILLFEN_BINARY_DIR + "/bin/quillfen";
    const std::string starter = QUILLFEN_SOURCE_DIR + "/tools/run-quillfen";
    const std::string started = std::filesystem::path(arguments.front()).filename().string();
    const char* what = nullptr;
    if (undeclared("QUILLFEN_TEST_STARTS_PROGRAM")
        && std::any_of(arguments.begin(), arguments.end(),
            [&](const std::string& argument) { return argument == program || argument == starter; })) {
        what = "the whole program";
    } else if (undeclared("QUILLFEN_TEST_STARTS_PROGRAM") && started == "xcompmgr") {
        what = "a compositing manager";
    } else if (undeclared("QUILLFEN_TEST_STARTS_DISPLAY") && started == "Xvfb") {
        what = "a display";
    }
    if (what != nullptr) {
        std::fprintf(stderr,
            "This test starts %s but is not among the tests that say so (the whole program's and the "
            "display's lock families in cmake/Quillfen.cmake: the whole-program tests' filter in "
            "tests/Quillfen/CMakeLists.txt, or a source that names xcompmgr, VirtualDisplay or Xvfb), so "
            "CTest may run too many such at once.\n",
            what);
        std::fflush(stderr);
        std::abort();
    }
}

} // namespace

Subprocess::Subprocess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
    bool captureStdout, bool pipeStdin)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : environment) {
        merged[name] = value;
    }
    checkStartIsDeclared(arguments);
    const auto owners = merged.find(ownersVariable);
    merged[ownersVariable] = (owners != merged.end() && !owners->second.empty() ? owners->second + ":" : std::string())
        + std::to_string(::getpid());
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : merged) {
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = arguments;
    std::vector<char*> argv;
    for (auto& entry : argStrings) {
        argv.push_back(entry.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFDs[2] = {-1, -1};
    if (captureStdout && ::pipe2(pipeFDs, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDOUT_FILENO);
    }
    int inputFDs[2] = {-1, -1};
    if (pipeStdin && ::pipe2(inputFDs, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, inputFDs[0], STDIN_FILENO);
    }
    // Nothing but the standard streams reaches the child (not the test runner's log files either).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        m_pid = pid;
        rememberChild(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFDs[1] >= 0) {
        ::close(pipeFDs[1]);
        m_stdout = pipeFDs[0];
    }
    if (inputFDs[0] >= 0) {
        ::close(inputFDs[0]);
        m_stdin = inputFDs[1];
    }
}

Subprocess::~Subprocess()
{
    if (m_pid > 0 && !m_status) {
        // Asked first, so that a test program of ours ends cleanly (its scratch folders removed); killed
        // when it has not ended within five seconds (a loaded machine may not run it sooner).
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int wait = 0; wait < 250 && !ended; ++wait) {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid || (r < 0 && errno != EINTR)) {
                ended = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }
    if (m_pid > 0) {
        forgetChild(m_pid);
    }
    if (m_stdout >= 0) {
        ::close(m_stdout);
    }
    if (m_stdin >= 0) {
        ::close(m_stdin);
    }
}

bool Subprocess::writeLine(const std::string& line)
{
    if (m_stdin < 0) {
        return false;
    }
    // A child that has gone makes the write fail rather than end the test.
    static const bool ignoresBrokenPipes = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignoresBrokenPipes;
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(m_stdin, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> Subprocess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_stdout >= 0) {
        const auto newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd entry{m_stdout, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[512];
        const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

std::optional<int> Subprocess::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_status || m_pid <= 0) {
        return m_status;
    }
    waitUntil(
        [this] {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                forgetChild(m_pid);
            }
            return m_status.has_value();
        },
        timeout);
    return m_status;
}

bool Subprocess::running()
{
    return m_pid > 0 && !waitForExit(std::chrono::milliseconds(0)).has_value();
}

void Subprocess::kill(int signal)
{
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, signal);
    }
}

namespace {

// The daemon's command line, with its configuration written into `folder`: a session bus listening
// in `folder`, open to every peer, starting services only from `serviceFolder`, passing messages as
// large as the desktop's session bus does (its configuration's limits, above the daemon's own).
std::vector<std::string> privateBusArguments(const TemporaryDirectory& folder, const std::string& serviceFolder)
{
    std::string config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
        + folder.path() + "</listen>\n  <auth>EXTERNAL</auth>\n";
    if (!serviceFolder.empty()) {
        config += "  <servicedir>" + serviceFolder + "</servicedir>\n";
    }
    config += "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
              "  <limit name=\"max_message_size\">1000000000</limit>\n";
    config += "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    writeFile(folder.file("bus.conf"), config);
    return {"/usr/bin/dbus-daemon", "--config-file=" + folder.file("bus.conf"), "--nofork", "--nopidfile",
        "--print-address=1"};
}

} // namespace

PrivateBus::PrivateBus(const std::string& serviceFolder)
    : m_daemon(privateBusArguments(m_folder, serviceFolder), {}, true)
{
    if (auto line = m_daemon.readLine(std::chrono::seconds(10))) {
        m_address = *line;
    }
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str())) {
        m_old = old;
    }
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes; -1 when absent.
long long statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atoll(line.c_str() + name.size() + 1) * 1024;
        }
    }
    return -1;
}

} // namespace

PeakMemoryGrowth::PeakMemoryGrowth()
{
    // "5" sets the peak resident size back to the current one.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    m_baseline = statusBytes("VmRSS");
    m_started = reset.good() && m_baseline > 0 && statusBytes("VmHWM") - m_baseline < 4 * 1024 * 1024;
}

long long PeakMemoryGrowth::bytes() const
{
    return statusBytes("VmHWM") - m_baseline;
}

} // namespace quillfen::testing
