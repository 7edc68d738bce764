#include "ProgramTestSupport.h"

#include <chrono>
#include <filesystem>

#include <unistd.h>

namespace quillfen::testing {

namespace {

// A display number no X server uses now.
std::string freeDisplayNumber()
{
    for (int number = 200 + ::getpid() % 500;; ++number) {
        const std::string text = std::to_string(number);
        if (!fileExists("/tmp/.X" + text + "-lock") && !fileExists("/tmp/.X11-unix/X" + text)) {
            return text;
        }
    }
}

} // namespace

std::string findProgram(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

VirtualDisplay::VirtualDisplay()
    : m_number(freeDisplayNumber())
    , m_server({findProgram("Xvfb"), ":" + m_number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"})
{
    m_ready = waitUntil([&] { return fileExists("/tmp/.X11-unix/X" + m_number); }, std::chrono::seconds(10));
    if (m_ready) {
        m_windowManager = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("openbox")}, environment());
    }
}

std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home)
{
    std::filesystem::create_directories(home.file("machine"));
    return {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file("config")}, {"XDG_DATA_HOME", home.file("data")},
        {"XDG_CACHE_HOME", home.file("cache")}, {"XDG_RUNTIME_DIR", home.path()},
        {"HALVANE_POWER_SIMULATION_DIR", home.file("machine")},
        // The model's periodic tasks are still suspended when the program ends.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
}

} // namespace quillfen::testing
