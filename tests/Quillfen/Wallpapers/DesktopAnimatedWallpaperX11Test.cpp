// The animated wallpaper as real windows: a virtual X server with openbox, the wallpaper and a desktop
// panel shown by a child run of this test program, the window type, stacking and geometry read back,
// a maximised window covering the wallpaper (which then stops animating), and a screenshot of the
// screen kept under the build folder's test-artifacts. Then the same server split into two monitors of
// different sizes: one wallpaper window on each, covering exactly its monitor, below the panels. And
// a server that no window manager runs, where a wallpaper shown after a window still goes below it.
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"
#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <clocale>

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::commandOutput;
using testing::rootGeometry;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_ANIMATED_WALLPAPER_CHILD";
constexpr const char* monitorsChildVariable = "QUILLFEN_ANIMATED_WALLPAPER_MONITORS_CHILD";
constexpr const char* unmanagedChildVariable = "QUILLFEN_ANIMATED_WALLPAPER_UNMANAGED_CHILD";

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

// A desktop panel as the dashboard's columns are: below normal windows, on every workspace.
std::unique_ptr<QLabel> showDesktopPanel(const QRect& geometry)
{
    auto panel = std::make_unique<QLabel>(QStringLiteral("Desktop panel"));
    panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel->setStyleSheet(QStringLiteral("background: #203040; color: white; font-size: 20px;"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setGeometry(geometry);
    panel->winId();
    markAsDesktopPanel(panel->windowHandle());
    panel->show();
    return panel;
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
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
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

        const auto panel = showDesktopPanel(QRect(40, 40, 300, 200));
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
        std::cout << "PANEL " << panel->winId() << std::endl;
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

// The first of the programs the parents need that is not installed; none when all are.
const char* missingTool()
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            return tool;
        }
    }
    return nullptr;
}

TEST(DesktopAnimatedWallpaperX11, WallpaperIsADesktopWindowBelowThePanels)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    if (const char* tool = missingTool()) {
        SKIP_WITHOUT_PEER() << tool << " is not installed";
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
            stacking = testing::clientStackingOrder(env);
            const auto shot = artifacts / "animated-wallpaper-desktop.png";
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(shot));
            // The frames reach the screen: the terrain fills much of the middle of the desktop.
            const QImage picture(QString::fromStdString(shot.string()));
            int lit = 0;
            for (int y = 300; y < 500; y += 4) {
                for (int x = 440; x < 840; x += 4) {
                    lit += qGray(picture.pixel(x, y)) > 30 ? 1 : 0;
                }
            }
            EXPECT_GT(lit, 2500) << "of 5000 samples";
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

// The two monitors the virtual screen is split into, of different sizes, the second lower than the
// first; the server's screen is just large enough for both.
struct Monitor {
    const char* name;
    QRect geometry;
};
const std::array<Monitor, 2> twoMonitors{{{"LEFT", QRect(0, 0, 800, 600)}, {"RIGHT", QRect(800, 60, 640, 480)}}};
constexpr const char* twoMonitorsScreen = "1440x600x24";

// Splits the display's screen into `twoMonitors` as RandR 1.5 monitors (what `xrandr --setmonitor`
// does). The first takes the screen's one output, which retires the monitor the server made for it;
// the second has none. The request is put together here: libxcb-randr 1.15's own sends an I/O vector
// it never filled in and breaks the connection.
bool setTwoMonitors(const std::string& display)
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owner(
        xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    xcb_connection_t* connection = owner.get();
    if (xcb_connection_has_error(connection)) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5)) {
        return false;
    }
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1) {
        return false;
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    for (std::size_t i = 0; i < twoMonitors.size(); ++i) {
        const Monitor& monitor = twoMonitors[i];
        xcb_randr_set_monitor_request_t header{};
        header.window = root;
        xcb_randr_monitor_info_t info{};
        info.name = internAtom(connection, monitor.name);
        info.primary = i == 0;
        info.nOutput = i == 0 ? 1 : 0;
        info.x = std::int16_t(monitor.geometry.x());
        info.y = std::int16_t(monitor.geometry.y());
        info.width = std::uint16_t(monitor.geometry.width());
        info.height = std::uint16_t(monitor.geometry.height());
        info.width_in_millimeters = std::uint32_t(monitor.geometry.width() / 4);
        info.height_in_millimeters = std::uint32_t(monitor.geometry.height() / 4);
        std::vector<char> request(sizeof header + sizeof info + info.nOutput * sizeof output);
        std::memcpy(request.data(), &header, sizeof header);
        std::memcpy(request.data() + sizeof header, &info, sizeof info);
        if (info.nOutput == 1) {
            std::memcpy(request.data() + sizeof header + sizeof info, &output, sizeof output);
        }
        iovec vectors[3]{}; // xcb may use the two before the request's own
        vectors[2].iov_base = request.data();
        vectors[2].iov_len = request.size();
        xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, vectors + 2, &protocol)};
        if (XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie)); error) {
            return false;
        }
    }
    XcbReply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    return monitors && monitors->nMonitors == twoMonitors.size();
}

std::string rectangleText(const QRect& rect)
{
    return std::to_string(rect.x()) + ' ' + std::to_string(rect.y()) + ' ' + std::to_string(rect.width()) + ' '
        + std::to_string(rect.height());
}

TEST(DesktopAnimatedWallpaperX11, TwoMonitorsChildShowsTheWallpapers)
{
    if (std::getenv(monitorsChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of EachMonitorHasItsOwnDesktopWindowBelowThePanels";
    }
    static int argc = 1;
    static char name[] = "wallpapers_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            std::cout << "SCREEN " << rectangleText(screen->geometry()) << std::endl;
        }
        SystemAudioVisualizerService visualizer;
        DesktopAnimatedWallpaperController controller;
        controller.setAudioVisualizer(&visualizer);
        DesktopAnimatedWallpaperConfiguration configuration;
        configuration.isEnabled = true;
        configuration.animation = DesktopWallpaperAnimation::fractalTerrain;
        controller.apply(configuration);
        // A panel on each monitor, as the dashboard puts its columns.
        std::vector<std::unique_ptr<QLabel>> panels;
        for (QScreen* screen : QGuiApplication::screens()) {
            panels.push_back(showDesktopPanel(QRect(screen->geometry().topLeft() + QPoint(40, 40), QSize(300, 200))));
        }
        testing::runEventsFor(2000ms);

        for (const auto& entry : controller.entries()) {
            QWindow* window = entry.panel->windowHandle();
            std::cout << "WALLPAPER " << entry.panel->winId() << ' ' << rectangleText(rootGeometry(window)) << ' '
                      << rectangleText(window->screen()->geometry()) << ' ' << readWindowType(window).value_or("none")
                      << ' ' << entry.state->isActive() << ' ' << entry.panel->isTimerRunning() << std::endl;
        }
        for (const auto& panel : panels) {
            std::cout << "PANEL " << panel->winId() << std::endl;
        }
        std::cout << "SHOT" << std::endl;
        testing::runEventsFor(20s); // the parent ends this process
    }
}

TEST(DesktopAnimatedWallpaperX11, EachMonitorHasItsOwnDesktopWindowBelowThePanels)
{
    if (std::getenv(monitorsChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    if (const char* tool = missingTool()) {
        SKIP_WITHOUT_PEER() << tool << " is not installed";
    }
    const testing::VirtualDisplay display({twoMonitorsScreen, setTwoMonitors});
    ASSERT_TRUE(display.ready());
    const std::map<std::string, std::string> env = display.environment();
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=DesktopAnimatedWallpaperX11.TwoMonitorsChildShowsTheWallpapers"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {monitorsChildVariable, "1"}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::vector<std::string> screens;
    std::vector<std::string> wallpapers;
    std::vector<unsigned long> panels;
    std::vector<unsigned long> stacking;
    bool shot = false;
    while (auto line = child.readLine(40s)) {
        if (line->rfind("SCREEN ", 0) == 0) {
            screens.push_back(line->substr(7));
        } else if (line->rfind("WALLPAPER ", 0) == 0) {
            wallpapers.push_back(line->substr(10));
        } else if (line->rfind("PANEL ", 0) == 0) {
            panels.push_back(std::stoul(line->substr(6)));
        } else if (*line == "SHOT") {
            stacking = testing::clientStackingOrder(env);
            const auto picture = artifacts / "animated-wallpaper-two-monitors.png";
            std::filesystem::remove(picture);
            commandOutput({"/usr/bin/import", "-window", "root", picture.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(picture));
            shot = true;
            break;
        }
    }
    ASSERT_TRUE(shot);
    // The toolkit sees the two monitors as two screens, in the order they were set.
    std::vector<std::string> expectedScreens;
    for (const Monitor& monitor : twoMonitors) {
        expectedScreens.push_back(rectangleText(monitor.geometry));
    }
    ASSERT_EQ(screens, expectedScreens);

    ASSERT_EQ(wallpapers.size(), twoMonitors.size());
    std::vector<std::string> covered;
    std::vector<unsigned long> windows;
    for (const std::string& text : wallpapers) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        unsigned long window = 0;
        int x = -1, y = -1, width = 0, height = 0, screenX = -1, screenY = -1, screenWidth = 0, screenHeight = 0;
        int active = 0, timer = 0;
        std::string type;
        in >> window >> x >> y >> width >> height >> screenX >> screenY >> screenWidth >> screenHeight >> type >> active
            >> timer;
        EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DESKTOP");
        // Exactly its own screen, as the X server has placed it.
        EXPECT_EQ(rectangleText(QRect(x, y, width, height)),
            rectangleText(QRect(screenX, screenY, screenWidth, screenHeight)));
        EXPECT_EQ(active, 1);
        EXPECT_EQ(timer, 1);
        covered.push_back(rectangleText(QRect(x, y, width, height)));
        windows.push_back(window);
    }
    // One window on each monitor, none left bare.
    for (const Monitor& monitor : twoMonitors) {
        EXPECT_EQ(std::count(covered.begin(), covered.end(), rectangleText(monitor.geometry)), 1) << monitor.name;
    }

    // Both wallpapers at the bottom of the stack, below every panel.
    ASSERT_EQ(panels.size(), twoMonitors.size());
    ASSERT_GE(stacking.size(), windows.size() + panels.size());
    const std::vector<unsigned long> bottom(stacking.begin(), stacking.begin() + std::ptrdiff_t(windows.size()));
    for (const unsigned long window : windows) {
        EXPECT_NE(std::find(bottom.begin(), bottom.end(), window), bottom.end()) << window;
    }
    for (const unsigned long panel : panels) {
        EXPECT_NE(std::find(stacking.begin() + std::ptrdiff_t(windows.size()), stacking.end(), panel), stacking.end())
            << panel;
    }
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

// The root's children as the X server stacks them, bottom first.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

TEST(DesktopAnimatedWallpaperX11, UnmanagedChildShowsTheWallpaperAfterAWindow)
{
    if (std::getenv(unmanagedChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of WithoutAWindowManagerTheWallpaperStaysBelow";
    }
    testing::ensureWidgetApplication("wallpapers_tests");
    // A window on top, as the guided tour's panel is when its setup turns the animation on.
    QLabel window(QStringLiteral("On top"));
    window.setTextFormat(Qt::PlainText);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    testing::runEventsWhile([&] { return !window.windowHandle()->isExposed(); });

    SystemAudioVisualizerService visualizer;
    DesktopAnimatedWallpaperController controller;
    controller.setAudioVisualizer(&visualizer);
    DesktopAnimatedWallpaperConfiguration configuration;
    configuration.isEnabled = true;
    controller.apply(configuration);
    ASSERT_EQ(controller.entries().size(), 1U);
    QWidget* wallpaper = controller.entries().front().panel.data();
    testing::runEventsWhile([&] { return !wallpaper->windowHandle()->isExposed(); });

    xcb_connection_t* connection = x11Connection();
    const auto stacking = rootChildren(connection);
    const auto wallpaperAt = std::find(stacking.begin(), stacking.end(), xcb_window_t(wallpaper->winId()));
    const auto windowAt = std::find(stacking.begin(), stacking.end(), xcb_window_t(window.winId()));
    ASSERT_NE(wallpaperAt, stacking.end());
    ASSERT_NE(windowAt, stacking.end());
    EXPECT_LT(std::distance(stacking.begin(), wallpaperAt), std::distance(stacking.begin(), windowAt))
        << "the wallpaper is shown below the window";
    const auto shown = [&](xcb_window_t id) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    // Nothing else shown lies under it: it is the lowest of the shown windows.
    EXPECT_TRUE(std::none_of(stacking.begin(), wallpaperAt, shown));
}

TEST(DesktopAnimatedWallpaperX11, WithoutAWindowManagerTheWallpaperStaysBelow)
{
    if (std::getenv(unmanagedChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    if (::access("/usr/bin/Xvfb", X_OK) != 0) {
        SKIP_WITHOUT_PEER() << "/usr/bin/Xvfb is not installed";
    }
    testing::VirtualDisplaySetup setup;
    setup.windowManager = false;
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=DesktopAnimatedWallpaperX11.UnmanagedChildShowsTheWallpaperAfterAWindow"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {unmanagedChildVariable, "1"}}, true);
    std::string output;
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
    }
    EXPECT_EQ(child.waitForExit(30s), 0) << output;
}

} // namespace
} // namespace quillfen
