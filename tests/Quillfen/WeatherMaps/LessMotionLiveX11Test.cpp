// The desktop's wish for less motion followed live, on a virtual X display: a child run of this program
// shows the animated wallpaper and a card's wind map, on a session bus whose settings portal is played by
// tests/peers/desktop_portal_template.py. The portal tells of GNOME's "enable-animations" switched off,
// then on again; between screenshots taken half a second apart, both stand still within a second of the
// first change and move again after the second.
#include "WeatherMapsTestSupport.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_LESS_MOTION_LIVE_CHILD";
// Where the child shows the map's window, clear of the middle of the screen where the wallpaper is read.
const QRect mapWindow(880, 60, 360, 240);
const QRect wallpaperArea(200, 360, 600, 360);

TEST(LessMotionLiveX11, ChildShowsTheWallpaperAndAWindMap)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of TheWallpaperAndTheWindMapFollowThePortalsLiveChanges";
    }
    QApplication& application = testing::weatherMapsApplication();
    (void)application;
    SystemAudioVisualizerService visualizer;
    DesktopAnimatedWallpaperController wallpaper;
    wallpaper.setAudioVisualizer(&visualizer);
    DesktopAnimatedWallpaperConfiguration configuration;
    configuration.isEnabled = true;
    configuration.animation = DesktopWallpaperAnimation::fractalTerrain;
    configuration.opacity = 0.8;
    wallpaper.apply(configuration);

    SystemClock clock;
    GFSWindMapInputs inputs;
    inputs.latitude = 35.68;
    inputs.longitude = 139.77;
    inputs.refreshesData = false;
    inputs.initialField = testing::tokyoSwirlField();
    GFSWindMapServices services;
    services.clock = &clock; // the wish for less motion: the desktop's
    GFSWindMapView map(std::move(inputs), services);
    map.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    map.setGeometry(mapWindow);
    map.setActive(true);
    map.show();
    testing::runEventsFor(2s);
    std::cout << "READY " << map.isAnimating() << std::endl;
    testing::runEventsFor(40s); // the parent ends this process
}

// Whether two screenshots differ within `area`.
bool differ(const QImage& before, const QImage& after, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return changed > 0;
}

TEST(LessMotionLiveX11, TheWallpaperAndTheWindMapFollowThePortalsLiveChanges)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/import", "/usr/bin/dbus-send"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    testing::PrivateBus bus;
    if (!bus.ok()) {
        SKIP_WITHOUT_PEER() << "A private bus cannot be started here.";
    }
    const std::map<std::string, std::string> onBus{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    testing::Subprocess portal({"/usr/bin/python3", "-m", "dbusmock", "--template",
                                   std::string(QUILLFEN_PEERS_DIR) + "/desktop_portal_template.py", "-p",
                                   "{\"settings\": {\"org.gnome.desktop.interface\": {\"enable-animations\": true}}}"},
        onBus);
    const auto dbusSend = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"/usr/bin/dbus-send", "--session", "--print-reply"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testing::commandOutput(command, onBus);
    };
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return dbusSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.portal.Desktop"})
                       .find("boolean true")
                != std::string::npos;
        },
        20s));
    const auto animationsEnabled = [&](bool enabled) {
        dbusSend({"--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings.SetSetting", "string:org.gnome.desktop.interface",
            "string:enable-animations", std::string("variant:boolean:") + (enabled ? "true" : "false")});
    };

    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const std::map<std::string, std::string> env = display.environment();
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=LessMotionLiveX11.ChildShowsTheWallpaperAndAWindMap"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, "1"},
            {"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"QUILLFEN_REDUCE_MOTION", ""}},
        true);
    std::optional<std::string> ready;
    while ((ready = child.readLine(60s)) && ready->rfind("READY", 0) != 0) { }
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(*ready, "READY 1") << "the map moves at the start";

    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int shots = 0;
    const auto screenshot = [&] {
        const auto shot = artifacts / ("less-motion-live-" + std::to_string(++shots) + ".png");
        std::filesystem::remove(shot);
        testing::commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
        return QImage(QString::fromStdString(shot.string()));
    };
    // Two screenshots half a second apart: whether the wallpaper and the map moved between them.
    const auto moving = [&](const char* when) {
        const QImage before = screenshot();
        std::this_thread::sleep_for(500ms);
        const QImage after = screenshot();
        EXPECT_FALSE(before.isNull() || after.isNull()) << when;
        return std::pair{differ(before, after, wallpaperArea), differ(before, after, mapWindow.adjusted(0, 0, 0, -60))};
    };

    EXPECT_EQ(moving("at the start"), std::pair(true, true)) << "both move at the start";
    animationsEnabled(false);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(moving("after the wish"), std::pair(false, false)) << "both stand still within a second";
    animationsEnabled(true);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(moving("after the wish is withdrawn"), std::pair(true, true)) << "both move again";
    child.kill(SIGTERM);
    child.waitForExit(10s);
}

} // namespace
} // namespace quillfen
