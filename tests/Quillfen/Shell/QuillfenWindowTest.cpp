// Starts the real program on a virtual X display with a window manager, over the simulated power
// machine, presses the start button of its main window and checks the machine.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::fileExists;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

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

// A virtual X display with openbox on it, for the length of one test.
class VirtualDisplay {
public:
    VirtualDisplay()
        : m_number(freeDisplayNumber())
        , m_server({findProgram("Xvfb"), ":" + m_number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"})
    {
        m_ready = waitUntil([&] { return fileExists("/tmp/.X11-unix/X" + m_number); }, std::chrono::seconds(10));
        if (m_ready) {
            m_windowManager
                = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("openbox")}, environment());
        }
    }

    bool ready() const { return m_ready; }
    std::string name() const { return ":" + m_number; }
    std::map<std::string, std::string> environment() const { return {{"DISPLAY", name()}}; }

private:
    std::string m_number;
    Subprocess m_server;
    std::unique_ptr<Subprocess> m_windowManager;
    bool m_ready = false;
};

TEST(QuillfenWindowTest, OneHourFromTheMainWindowHoldsTheSessionAssertion)
{
    const std::string program = QUILLFEN_BINARY_DIR "/bin/quillfen";
    ASSERT_TRUE(fileExists(program)) << "build the quillfen target first";
    ASSERT_FALSE(findProgram("Xvfb").empty());
    ASSERT_FALSE(findProgram("openbox").empty());
    ASSERT_FALSE(findProgram("import").empty());

    VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    TemporaryDirectory home;
    const std::string machine = home.file("machine");
    std::filesystem::create_directories(machine);
    const std::string assertions = machine + "/assertions";

    Subprocess app({program},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"HOME", home.path()},
            {"XDG_CONFIG_HOME", home.file("config")}, {"XDG_DATA_HOME", home.file("data")},
            {"XDG_CACHE_HOME", home.file("cache")}, {"XDG_RUNTIME_DIR", home.path()},
            {"HALVANE_POWER_SIMULATION_DIR", machine}, {"QUILLFEN_UI_TEST_PRESS", "startSession"},
            // The model's periodic tasks are still suspended when the program ends.
            {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(app.started());

    // The start button with "1 hr" chosen (the length a new window starts with) takes the assertions.
    ASSERT_TRUE(waitUntil(
        [&] {
            return fileExists(assertions)
                && readFile(assertions).find("PreventUserIdleSystemSleep\tZentrova active session")
                != std::string::npos;
        },
        std::chrono::seconds(30)))
        << (fileExists(assertions) ? readFile(assertions) : std::string("no assertions file"));
    EXPECT_TRUE(app.running());

    // A picture of the window for people to look at.
    std::filesystem::create_directories(QUILLFEN_BINARY_DIR "/test-artifacts");
    const std::string screenshot = QUILLFEN_BINARY_DIR "/test-artifacts/quillfen-main-window.png";
    std::filesystem::remove(screenshot);
    ::usleep(800 * 1000); // let the window draw the running session
    Subprocess capture({findProgram("import"), "-window", "Zentrova", screenshot}, display.environment());
    EXPECT_EQ(capture.waitForExit(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(fileExists(screenshot));
    EXPECT_GT(std::filesystem::file_size(screenshot), 1000U);

    // Ending the program releases the session and leaves closed-lid sleep enabled.
    app.kill(SIGTERM);
    EXPECT_TRUE(app.waitForExit(std::chrono::seconds(20)).has_value());
    EXPECT_EQ(readFile(assertions).find("Zentrova active session"), std::string::npos);
    if (fileExists(machine + "/closed-lid-sleep")) {
        EXPECT_EQ(readFile(machine + "/closed-lid-sleep").find("disabled"), std::string::npos);
    }
}

} // namespace
} // namespace quillfen
