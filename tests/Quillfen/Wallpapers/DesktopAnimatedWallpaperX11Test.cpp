// The animated wallpaper as real windows: a virtual X server with openbox, the wallpaper and a desktop
// panel shown by a child run of this test program, the window type, stacking and geometry read back,
// a maximised window covering the wallpaper (which then stops animating), and a screenshot of the
// screen kept under the build folder's test-artifacts.
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"
#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::rootGeometry;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_ANIMATED_WALLPAPER_CHILD";

// Marks an unmapped window as the dashboard marks its columns: below normal windows, on every
// workspace, out of the taskbar.
void markAsDesktopPanel(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    const auto atom = [connection](const char* name) { return internAtom(connection, name); };
    const xcb_atom_t states[]
        = {atom("_NET_WM_STATE_BELOW"), atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_SKIP_TASKBAR")};
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3, states);
    xcb_flush(connection);
}

TEST(DesktopAnimatedWallpaperX11, ChildShowsTheWallpaper)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of WallpaperIsADesktopWindowBelowThePanels";
    }
    static int argc = 1;
    static char name[] = "wallpapers_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    {
        SystemAudioVisualizerService visualizer;
        DesktopAnimatedWallpaperController controller;
        std::vector<bool> published;
        controller.activityDidChange = [&published](bool active) { published.push_back(active); };
        controller.setAudioVisualizer(&visualizer);
        DesktopAnimatedWallpaperConfiguration configuration;
        configuration.isEnabled = true;
        configuration.animation = DesktopWallpaperAnimation::fractalTerrain;
        configuration.opacity = 0.6;
        controller.apply(configuration);

        // A desktop panel as the dashboard's columns are: below normal windows, on every workspace.
        QLabel panel(QStringLiteral("Desktop panel"));
        panel.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        panel.setStyleSheet(QStringLiteral("background: #203040; color: white; font-size: 20px;"));
        panel.setAlignment(Qt::AlignCenter);
        panel.setGeometry(40, 40, 300, 200);
        panel.winId();
        markAsDesktopPanel(panel.windowHandle());
        panel.show();
        testing::runEventsFor(1500ms);

        for (const auto& entry : controller.entries()) {
            QWindow* window = entry.panel->windowHandle();
            const QRect rect = rootGeometry(window);
            const QRect screen = window->screen()->geometry();
            std::cout << "WALLPAPER " << entry.panel->winId() << ' ' << rect.x() << ' ' << rect.y() << ' '
                      << rect.width() << ' ' << rect.height() << ' ' << screen.width() << ' ' << screen.height() << ' '
                      << readWindowType(window).value_or("none") << ' ' << entry.state->isActive() << ' '
                      << entry.panel->isTimerRunning() << std::endl;
        }
        std::cout << "PANEL " << panel.winId() << std::endl;
        std::cout << "SHOT" << std::endl;
        testing::runEventsFor(1500ms); // the parent takes the screenshot

        // A maximised ordinary window covers the whole screen: the wallpaper pauses, and resumes when
        // it goes.
        const auto* view = controller.entries().front().panel.data();
        const int paintsBefore = view->paintCount();
        QWidget cover;
        cover.setWindowTitle(QStringLiteral("Covering window"));
        cover.showMaximized();
        testing::runEventsFor(1500ms);
        const int paintsWhileCoveredStart = view->paintCount();
        testing::runEventsFor(1000ms);
        std::cout << "COVERED " << controller.entries().front().state->isActive() << ' ' << view->isTimerRunning()
                  << ' ' << (view->paintCount() - paintsWhileCoveredStart) << ' '
                  << (paintsWhileCoveredStart > paintsBefore) << ' ' << controller.lastPublishedActivity() << std::endl;
        cover.hide();
        testing::runEventsFor(1500ms);
        std::cout << "UNCOVERED " << controller.entries().front().state->isActive() << ' ' << view->isTimerRunning()
                  << ' ' << controller.lastPublishedActivity() << std::endl;
        std::cout << "READY" << std::endl;
        testing::runEventsFor(20s); // the parent ends this process
    }
}

std::string commandOutput(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env)
{
    Subprocess process(arguments, env, true);
    std::string output;
    while (auto line = process.readLine(5s)) {
        output += *line + "\n";
    }
    process.waitForExit(5s);
    return output;
}

// The client windows in the window manager's stacking order, bottom first.
std::vector<unsigned long> stackingOrder(const std::map<std::string, std::string>& env)
{
    const std::string text = commandOutput({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, env);
    std::vector<unsigned long> windows;
    const auto hash = text.find('#');
    if (hash == std::string::npos) {
        return windows;
    }
    std::string list = text.substr(hash + 1);
    for (char& c : list) {
        if (c == ',') {
            c = ' ';
        }
    }
    std::istringstream in(list);
    std::string word;
    while (in >> word) {
        windows.push_back(std::stoul(word, nullptr, 16));
    }
    return windows;
}

TEST(DesktopAnimatedWallpaperX11, WallpaperIsADesktopWindowBelowThePanels)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const std::map<std::string, std::string> env = display.environment();
    Subprocess child({"/proc/self/exe", "--gtest_filter=DesktopAnimatedWallpaperX11.ChildShowsTheWallpaper"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, "1"}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::vector<std::string> wallpapers;
    std::string panel;
    std::string covered;
    std::string uncovered;
    std::vector<unsigned long> stacking;
    bool ready = false;
    while (auto line = child.readLine(40s)) {
        if (line->rfind("WALLPAPER ", 0) == 0) {
            wallpapers.push_back(line->substr(10));
        } else if (line->rfind("PANEL ", 0) == 0) {
            panel = line->substr(6);
        } else if (*line == "SHOT") {
            stacking = stackingOrder(env);
            const auto shot = artifacts / "animated-wallpaper-desktop.png";
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(shot));
        } else if (line->rfind("COVERED ", 0) == 0) {
            covered = *line;
        } else if (line->rfind("UNCOVERED ", 0) == 0) {
            uncovered = *line;
        } else if (*line == "READY") {
            ready = true;
            break;
        }
    }
    ASSERT_TRUE(ready);
    ASSERT_EQ(wallpapers.size(), 1U); // one per screen of the virtual display
    std::istringstream in(wallpapers.front());
    unsigned long window = 0;
    int x = -1, y = -1, width = 0, height = 0, screenWidth = 0, screenHeight = 0, active = 0, timer = 0;
    std::string type;
    in >> window >> x >> y >> width >> height >> screenWidth >> screenHeight >> type >> active >> timer;
    EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DESKTOP");
    EXPECT_EQ(QRect(x, y, width, height), QRect(0, 0, screenWidth, screenHeight)); // the whole screen
    EXPECT_EQ(active, 1);
    EXPECT_EQ(timer, 1);
    const std::string properties
        = commandOutput({"/usr/bin/xprop", "-id", std::to_string(window), "WM_NAME", "_NET_WM_DESKTOP"}, env);
    EXPECT_NE(properties.find("Zentrova Animated Wallpaper"), std::string::npos) << properties;

    // Bottom of the stack: the wallpaper below the desktop panel.
    const unsigned long panelWindow = std::stoul(panel);
    const auto wallpaperAt = std::find(stacking.begin(), stacking.end(), window);
    const auto panelAt = std::find(stacking.begin(), stacking.end(), panelWindow);
    ASSERT_NE(wallpaperAt, stacking.end());
    ASSERT_NE(panelAt, stacking.end());
    EXPECT_LT(wallpaperAt, panelAt);
    EXPECT_EQ(wallpaperAt, stacking.begin());

    // Covered: inactive, the timer stopped and no frame drawn in a second; uncovered: animating again.
    EXPECT_EQ(covered, "COVERED 0 0 0 1 0");
    EXPECT_EQ(uncovered, "UNCOVERED 1 1 1");
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

} // namespace
} // namespace quillfen
