// Starts the real program on a virtual X display with a window manager, over the simulated power
// machine, presses the start button of its main window and checks the machine.

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::VirtualDisplay;
using testing::waitUntil;

TEST(QuillfenWindowTest, OneHourFromTheMainWindowHoldsTheSessionAssertion)
{
    const std::string& program = testing::quillfenProgram;
    ASSERT_TRUE(fileExists(program)) << "build the quillfen target first";
    ASSERT_FALSE(findProgram("Xvfb").empty());
    ASSERT_FALSE(findProgram("openbox").empty());
    ASSERT_FALSE(findProgram("import").empty());

    VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    TemporaryDirectory home;
    auto environment = testing::isolatedProgramEnvironment(home);
    const std::string machine = environment.at("HALVANE_POWER_SIMULATION_DIR");
    const std::string assertions = machine + "/assertions";
    environment.insert(
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"QUILLFEN_UI_TEST_PRESS", "startSession"}});

    Subprocess app({program}, environment);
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
    std::filesystem::create_directories(QUILLFEN_BINARY_DIR + "/test-artifacts");
    const std::string screenshot = QUILLFEN_BINARY_DIR + "/test-artifacts/quillfen-main-window.png";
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

// The popover's Settings button (the same content as the main window's) opens the Settings window
// of the real program, made on first use.
TEST(QuillfenWindowTest, TheSettingsButtonOpensTheSettingsWindow)
{
    const std::string& program = testing::quillfenProgram;
    ASSERT_TRUE(fileExists(program)) << "build the quillfen target first";
    VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    TemporaryDirectory home;
    auto environment = testing::isolatedProgramEnvironment(home);
    environment.insert(
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"QUILLFEN_UI_TEST_PRESS", "settings"}});
    Subprocess app({program}, environment);
    ASSERT_TRUE(app.started());

    std::filesystem::create_directories(QUILLFEN_BINARY_DIR + "/test-artifacts");
    const std::string screenshot = QUILLFEN_BINARY_DIR + "/test-artifacts/quillfen-settings-window.png";
    std::filesystem::remove(screenshot);
    // The window is found by its title in the display's window tree once it is up.
    std::string window;
    EXPECT_TRUE(waitUntil(
        [&] {
            Subprocess tree({findProgram("xwininfo"), "-root", "-tree"}, display.environment(), true);
            while (const auto line = tree.readLine(std::chrono::seconds(5))) {
                if (line->find("\"Settings\": (") != std::string::npos) {
                    window = line->substr(line->find("0x"), line->find(' ', line->find("0x")) - line->find("0x"));
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(40)));
    ASSERT_FALSE(window.empty());
    // The window is in the tree as soon as it is made; the picture can be taken once it is mapped.
    EXPECT_TRUE(waitUntil(
        [&] {
            return testing::captureWindow(display, findProgram("import"), window, screenshot) && fileExists(screenshot)
                && std::filesystem::file_size(screenshot) > 3000U;
        },
        std::chrono::seconds(30)));
    app.kill(SIGTERM);
    EXPECT_TRUE(app.waitForExit(std::chrono::seconds(20)).has_value());
}

} // namespace
} // namespace quillfen
