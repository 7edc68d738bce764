#pragma once

// What the benchmarks share: an off-screen application for the ones that draw, a scratch folder for the
// ones that write files, a cache folder for the media they make once, a private sound server and a
// virtual display for the ones that play and show, what a process and its peers cost, and the timing
// arithmetic of the ones that compare medians. Standard C++ and the core library only:
// the application type comes from the benchmark, which links the Qt module it needs.

#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen::bench {

// Makes the application (QGuiApplication or QApplication) once, on the off-screen platform, unless one
// is running. With a runtime folder and no XDG_RUNTIME_DIR, Qt keeps its runtime files in that folder
// instead of making one in the temporary folder and leaving it there.
template <typename Application>
void ensureOffscreenApplication(const char* name, const std::filesystem::path& runtimeFolder = {})
{
    if (Application::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static std::string program(name);
    static char* argv[] = {program.data(), nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!runtimeFolder.empty() && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    }
    new Application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
}

// A folder of its own under the temporary folder, removed with everything in it when it goes. Its path
// is empty when the folder could not be made.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "quillfen-bench")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The folder that keeps media a benchmark makes once and reads in every run (large generated movies and
// sounds): `name` in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) under quillfen-bench, or in
// the temporary folder when there is no home. Made when missing; empty when it cannot be made.
inline std::filesystem::path cacheFolder(std::string_view name)
{
    std::filesystem::path root;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        root = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        root = std::filesystem::path(home) / ".cache";
    } else {
        root = std::filesystem::temp_directory_path();
    }
    const std::filesystem::path folder = root / "quillfen-bench" / name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::filesystem::path() : folder;
}

// Runs `command` in the shell with its output thrown away; whether it succeeded.
inline bool runCommand(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// A 60-second 1080p30 H.264 movie of ffmpeg's test picture (key frames every two seconds), with a
// 440 Hz tone in AAC beside it when `withTone`, made in `folder`; its path, or empty when there is no
// folder or ffmpeg could not make it.
inline std::string makeTestMovie(const std::filesystem::path& folder, bool withTone)
{
    if (folder.empty()) {
        return {};
    }
    const std::string path = (folder / "source.mp4").string();
    const std::string tone = withTone ? " -f lavfi -i sine=frequency=440:duration=60" : "";
    const std::string toneCodec = withTone ? " -c:a aac" : "";
    if (!runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60" + tone
            + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60" + toneCodec + " '" + path + "'")) {
        return {};
    }
    return path;
}

// A field of /proc/self/status in its own unit (kB for memory); 0 when there is none.
inline double processStatusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return readCDouble(line.c_str() + key.size());
    }
    return 0;
}

// Runs `measure` in a child process of its own (so that what one measurement leaves in the heap does not
// carry into the next) and puts the figures it returns into `figures`; false when the child gave none.
// The child ends without running the parent's exit handlers.
template <typename Figures, typename Measure> bool measureInChildProcess(Figures& figures, Measure measure)
{
    int pipes[2];
    if (::pipe(pipes) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipes[0]);
        const Figures measured = measure();
        (void)!::write(pipes[1], &measured, sizeof measured);
        ::_exit(0);
    }
    ::close(pipes[1]);
    const bool read = child > 0 && ::read(pipes[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    ::close(pipes[0]);
    int status = 0;
    if (child > 0) {
        ::waitpid(child, &status, 0);
    }
    return read;
}

// Processor time (user and system, every thread) of this process (RUSAGE_SELF), or of its waited-for
// children (RUSAGE_CHILDREN).
inline double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto inSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime);
}

inline double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The processor time and the context switches (voluntary and not: the wakeups) of this process
// (RUSAGE_SELF) or of its waited-for children (RUSAGE_CHILDREN).
struct ProcessUsage {
    double processor = 0;
    double switches = 0;
};

inline ProcessUsage processUsage(int who)
{
    rusage used{};
    getrusage(who, &used);
    return {processorSeconds(who), static_cast<double>(used.ru_nvcsw + used.ru_nivcsw)};
}

// A private sound server (PulseAudio) whose default output is a null sink ("speakers", 32-bit float at
// 48,000 Hz, stereo), its socket and state in `folder`; stopped when it goes.
class SoundServer {
public:
    explicit SoundServer(const std::filesystem::path& folder)
    {
        m_socket = (folder / "native").string();
        const std::string dir = folder.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            ::setenv("HOME", dir.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
            ::setenv("PULSE_STATE_PATH", dir.c_str(), 1);
            const std::string protocol = "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + m_socket;
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--disable-shm=yes", "--log-target=stderr", "--log-level=error", protocol.c_str(),
                "-Lmodule-null-sink sink_name=speakers format=float32le rate=48000 channels=2", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SoundServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ready() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    std::string address() const { return "unix:" + m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

// The first line a child process writes to `fd` (without its line end), which is closed after; empty when
// the pipe closes before a whole line came.
inline std::string firstLineOf(int fd)
{
    std::string line;
    char buffer[512];
    while (line.find('\n') == std::string::npos) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    const auto end = line.find('\n');
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

// A virtual X display (Xvfb, one 1280 x 800 screen, no window manager) on a free display number that
// the server picks itself; stopped when it goes. Its name (":N") is empty when it could not start.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipe[0]);
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0)
                ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(pipe[1]);
            ::execlp(
                "Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(pipe[1]);
        const std::string number = m_pid > 0 ? firstLineOf(pipe[0]) : (::close(pipe[0]), std::string());
        if (!number.empty())
            m_name = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// The processor time (user and system) another process of this user has used so far, from
// /proc/<pid>/stat; 0 when it cannot be read.
inline double processorSecondsOf(pid_t pid)
{
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr)
        return 0;
    char line[1024] = {};
    const std::size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    const std::string text(line, got);
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // The fields after the name: state is the first; utime and stime are the 12th and 13th.
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system)
        != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// What `psnrDecibels` reports for pictures equal to the bit.
inline constexpr double identicalPsnr = 99;

// The peak signal-to-noise ratio in decibels of 8-bit samples whose squared differences add up to
// `squaredError` over `samples` samples: `identicalPsnr` when they are the same, 0 when there are none.
inline double psnrDecibels(double squaredError, double samples)
{
    if (samples <= 0) {
        return 0;
    }
    if (squaredError <= 0) {
        return identicalPsnr;
    }
    return 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace quillfen::bench
