#include "ProgramTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace quillfen::testing {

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
    // The server picks a free display number itself and writes it out once it accepts connections.
    : m_server({findProgram("Xvfb"), "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, true)
{
    const auto number = m_server.readLine(std::chrono::seconds(20));
    m_ready = number.has_value() && !number->empty();
    if (m_ready) {
        m_number = *number;
        m_windowManager = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("openbox")}, environment());
    }
}

VirtualDisplay::~VirtualDisplay()
{
    m_windowManager.reset();
    // Ended, not killed, so that the server removes its lock and socket files.
    m_server.kill(SIGTERM);
    m_server.waitForExit(std::chrono::seconds(5));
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
