#include "ProgramTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace quillfen::testing {

std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home)
{
    std::filesystem::create_directories(home.file("machine"));
    return {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file("config")}, {"XDG_DATA_HOME", home.file("data")},
        {"XDG_CACHE_HOME", home.file("cache")}, {"XDG_RUNTIME_DIR", home.path()},
        {"HALVANE_POWER_SIMULATION_DIR", home.file("machine")},
        // No session bus unless a test gives the program one (replace this entry): without an address D-Bus
        // would start a bus for the display, forking inside the running program.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-session-bus")},
        // The model's periodic tasks are still suspended when the program ends.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
}

} // namespace quillfen::testing
