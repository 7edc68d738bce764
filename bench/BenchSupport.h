#pragma once

// What the benchmarks share: an off-screen application for the ones that draw, a scratch folder for the
// ones that write files, a cache folder for the media they make once, and the timing arithmetic of the
// ones that compare medians. Standard C++ only:
// the application type comes from the benchmark, which links the Qt module it needs.

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/resource.h>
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
