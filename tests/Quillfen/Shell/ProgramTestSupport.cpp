#include "ProgramTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace quillfen::testing {

std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home)
{
    std::filesystem::create_directories(home.file("machine"));
    // A user who has been through the first-run tour and kept their own wallpaper: the program's windows
    // come up without the tour over them. A settings file the test wrote keeps its own values.
    const std::filesystem::path folder = home.file("config") + "/com.quillfen.Halvane";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string file = (folder / "com.quillfen.Halvane.json").string();
    std::string settings = fileExists(file) ? readFile(file) : std::string("{}");
    if (settings.find("halvaneHasShownWallpaperRecommendation") == std::string::npos) {
        const auto open = settings.find('{');
        const bool empty = settings.find_first_not_of(" \n\t", open + 1) == settings.find('}', open);
        settings.insert(open + 1,
            std::string("\"automaticallyMatchesSystemWallpaperAppearance\": false, "
                        "\"halvaneHasShownWallpaperRecommendation\": true")
                + (empty ? "" : ", "));
        writeFile(file, settings);
    }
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
