// What the started program has loaded once its first window and the dashboard are on the screen: none
// of the media modules' libraries nor the picture format plugins nor the keyring's module, and without
// a card that goes online, not the network stack; each loads on first use. Nor does a helper process
// stay beside it.

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace programstartlibrariestest {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

// The start of the file names of the media modules' libraries: FFmpeg, the audio file and MP3
// encoders, time stretching, text recognition, PDF reading and writing, voice processing and HEIF pictures.
const std::vector<std::string> mediaLibraries = {"libavformat", "libavcodec", "libavutil", "libavfilter",
    "libswresample", "libswscale", "libsndfile", "libmp3lame", "librubberband", "libtesseract", "libpoppler", "libqpdf",
    "libwebrtc-audio-processing", "libwebrtc_audio_processing", "libheif"};

// The network modules and the network stacks they bring: libcurl for HTTP, QtWebSockets for WebSockets.
const std::vector<std::string> networkLibraries = {"quillfen-curl", "libcurl", "libnghttp2", "quillfen-network",
    "libQt6Network", "libQt6WebSockets", "libgssapi_krb5", "libproxy", "libssl"};

// The picture format plugins besides SVG's, and the codec libraries they bring (TIFF, WebP, colour
// management). The dashboard's first screen draws its symbols or reads PNG and SVG only.
const std::vector<std::string> pictureFormatLibraries = {"libqtiff", "libqwebp", "libqmng", "libqjpeg", "libqgif",
    "libqico", "libqicns", "libqtga", "libqwbmp", "libtiff", "libwebp", "liblcms2"};

// The keyring's module and libsecret: asking whether keys are stored goes over the session bus without
// them; they load when a stored key is read or a key is written.
const std::vector<std::string> keyringLibraries = {"quillfen-secretservice", "libsecret-1"};

// The libraries of `libraries` among the files mapped into a process, as /proc/<pid>/maps lists them.
std::vector<std::string> mappedLibraries(const std::string& maps, const std::vector<std::string>& libraries)
{
    std::vector<std::string> found;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        const auto slash = line.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(slash + 1);
        for (const std::string& library : libraries) {
            if (name.rfind(library, 0) == 0 && std::find(found.begin(), found.end(), name) == found.end()) {
                found.push_back(name);
            }
        }
    }
    return found;
}

// What xwininfo says about the display with these arguments.
std::string windowInformation(const testing::VirtualDisplay& display, const std::string& arguments)
{
    const std::string command = "DISPLAY=" + display.name() + " xwininfo " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return output;
}

// Whether a window whose name starts with `name` is mapped and viewable on the display.
bool windowIsViewable(const testing::VirtualDisplay& display, const std::string& name)
{
    std::istringstream lines(windowInformation(display, "-root -tree"));
    for (std::string line; std::getline(lines, line);) {
        const auto quoted = line.find(" \"" + name);
        if (quoted == std::string::npos) {
            continue;
        }
        const auto start = line.find("0x");
        const std::string id = line.substr(start, line.find(' ', start) - start);
        if (windowInformation(display, "-id " + id).find("Map State: IsViewable") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The check finds each media library once, by its file's name and not by its folder.
TEST(ProgramStartLibrariesTest, RecognisesMediaLibrariesInAMapsListing)
{
    const std::string maps
        = "7f0000000000-7f0000001000 r-xp 00000000 08:01 12 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6\n"
          "7f0000001000-7f0000002000 r--p 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libavcodec.so.59.37.100\n"
          "7f0000002000-7f0000003000 rw-p 00001000 08:01 13 /usr/lib/x86_64-linux-gnu/libavcodec.so.59.37.100\n"
          "7f0000003000-7f0000004000 r--p 00000000 08:01 14 /usr/lib/x86_64-linux-gnu/libsndfile.so.1.0.31\n"
          "7f0000004000-7f0000005000 rw-p 00000000 00:00 0 [heap]\n"
          "7f0000005000-7f0000006000 r--p 00000000 08:01 15 /opt/libavcodec-notes/libQt6Gui.so.6\n";
    EXPECT_EQ(mappedLibraries(maps, mediaLibraries),
        (std::vector<std::string>{"libavcodec.so.59.37.100", "libsndfile.so.1.0.31"}));
}

std::string names(const std::vector<std::string>& libraries)
{
    std::string joined;
    for (const std::string& name : libraries) {
        joined += " " + name;
    }
    return joined;
}

// The processes the process `pid` started that are still running.
std::string childProcesses(pid_t pid)
{
    std::string children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        children += testing::readFile(task.path().string() + "/children");
    }
    return children;
}

// Starts the program in a scratch home whose settings file holds `settings` (JSON; none when empty) on
// a desktop with a session bus (without a settings portal, so the desktop's appearance is GNOME's
// setting), and returns its /proc/<pid>/maps once its window and the dashboard are on the screen and,
// when `awaitedMessage` is given, the program has written it to its error output; the program is
// ended then and must end well. Every process it started must have ended by then (within 20 s).
std::string mapsOnceTheDashboardIsUp(const std::string& settings, const std::string& awaitedMessage = {})
{
    EXPECT_TRUE(testing::fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    EXPECT_FALSE(findProgram("xwininfo").empty());
    testing::PrivateBus bus;
    testing::VirtualDisplay display;
    if (!bus.ok() || !display.ready()) {
        ADD_FAILURE() << "no private bus or virtual display";
        return {};
    }
    TemporaryDirectory home;
    if (!settings.empty()) {
        std::filesystem::create_directories(home.file("config/com.quillfen.Halvane"));
        testing::writeFile(home.file("config/com.quillfen.Halvane/com.quillfen.Halvane.json"), settings);
    }
    auto environment = testing::isolatedProgramEnvironment(home);
    environment.insert({{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}});
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

    // The shell becomes the program, its error output going to a file of the home.
    const std::string log = home.file("program.log");
    Subprocess program({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", testing::quillfenProgram, log}, environment);
    const bool up = waitUntil(
        [&] {
            return !program.running()
                || (windowIsViewable(display, "Zentrova\"") && windowIsViewable(display, "Zentrova Desktop Dashboard"));
        },
        90s);
    if (!up || !program.running()) {
        ADD_FAILURE() << "the window and the dashboard did not come up";
        return {};
    }
    if (!awaitedMessage.empty()
        && !waitUntil([&] { return testing::readFile(log).find(awaitedMessage) != std::string::npos; }, 60s)) {
        ADD_FAILURE() << "the program did not write \"" << awaitedMessage << "\"; it wrote:\n"
                      << testing::readFile(log);
        return {};
    }
    std::string maps = testing::readFile("/proc/" + std::to_string(program.pid()) + "/maps");
    EXPECT_TRUE(waitUntil([&] { return childProcesses(program.pid()).empty(); }, 20s))
        << "processes left running beside the program: " << childProcesses(program.pid());
    EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos) << "the program's own maps are read";
    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(30s), std::optional<int>(0));
    return maps;
}

// The program as a user first starts it (default settings, so the default dashboard): none of the
// libraries that load on first use is mapped once its window and the dashboard are up, nor a picture
// format plugin that Qt's picture reader loads all at once when it is asked to guess a file's format.
// Nor is the keyring's module once the keyring has been searched for the stored keys the chat card's
// first screen depends on (here a session bus without a keyring, which the program reports): no key
// is there to read.
TEST(ProgramStartLibrariesTest, NoMediaLibraryIsLoadedAtStartWithTheDefaultDashboard)
{
    const std::string maps = mapsOnceTheDashboardIsUp({}, "No keyring service can be reached");
    EXPECT_TRUE(mappedLibraries(maps, keyringLibraries).empty())
        << "loaded at start:" << names(mappedLibraries(maps, keyringLibraries));
    EXPECT_TRUE(mappedLibraries(maps, mediaLibraries).empty())
        << "loaded at start:" << names(mappedLibraries(maps, mediaLibraries));
    EXPECT_TRUE(mappedLibraries(maps, pictureFormatLibraries).empty())
        << "loaded at start:" << names(mappedLibraries(maps, pictureFormatLibraries));
}

// Without the weather card, no card of the dashboard goes online at start, so the network stack stays
// out of the program (the assistant's and realtime voice's transports open it with their first request).
TEST(ProgramStartLibrariesTest, TheNetworkStackLoadsWithTheFirstRequest)
{
    const std::string maps = mapsOnceTheDashboardIsUp(R"({"showsWeatherModule": false})");
    EXPECT_TRUE(mappedLibraries(maps, networkLibraries).empty())
        << "loaded at start:" << names(mappedLibraries(maps, networkLibraries));
}

} // namespace programstartlibrariestest
} // namespace quillfen
