// A clear window of the program over its own full-screen weather wallpaper under a compositing manager
// (xcompmgr), on a virtual X server: a child run of this test program shows the wallpaper (its wind
// forecast unavailable, so that it shows its centre label and its legend band) and the expanded module
// panel over it, reaching down over the band, at Standard and then at Large text. The parent takes a
// picture of the whole screen as it is composed (kept under the build folder's test-artifacts) and
// measures: the panel's dimmest text against the ground actually behind it, and the band, drawn beside
// the panel, left out under it.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QCoroTask>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace quillfen::clearwindowsoverweatherwallpapertest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_CLEAR_WINDOWS_WALLPAPER_CHILD";

void report(const TopEdgeMovableDesktopPanel& panel, const std::string& handshake, int round)
{
    testing::runEventsFor(1500ms);
    const QRect rect = testing::rootGeometry(panel.windowHandle());
    std::cout << "CLEAR " << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << ' '
              << panel.legibilityGlassOpacity() << std::endl;
    std::cout << "READY" << std::endl;
    testing::waitForParent(handshake + "." + std::to_string(round));
}

TEST(ClearWindowsOverWeatherWallpaperX11, ChildShowsAPanelOverTheWallpaper)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheClearWindowsTextKeepsItsContrastOverTheWallpaper";
    }
    testing::ensureWidgetApplication("wallpapers_tests");
    testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
    ASSERT_TRUE(CompositorWatcher::shared().compositing());
    // No wind field: the map says so in its middle.
    testing::LoopbackHttpPeer services;
    services.setHandler([](const testing::RecordedHttpRequest&) -> testing::PeerResponse { return {404, {}, "{}"}; });
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
    const testing::TemporaryDirectory support;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);
    ::setenv("HALVANE_GFS_URL", services.baseUrl().c_str(), 1);
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1765555200));
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    model->usesDarkDesktopAppearance.set(false); // dark ink on the white map
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    model->applyWeatherLocation({"Paris, France", 48.86, 2.35, std::string("Europe/Paris"), std::string("FR")});

    QtScreenProvider screens;
    QtWeatherWallpaperPanels wallpapers(*model);
    auto wallpaper = wallpapers.create(screens.screens().front(), [] {});
    ASSERT_NE(wallpaper, nullptr);
    wallpaper->setActive(true);
    GFSWindMapView* map = nullptr;
    testing::runEventsWhile([&] {
        clock->advance(250ms);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = window->findChild<GFSWindMapView*>(QStringLiteral("weatherWallpaperMap"))) {
                map = found;
            }
        }
        return map == nullptr || !map->failed();
    });
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->failed());

    DesktopExpandedModulePanelController expanded(screens);
    expanded.setDashboardIsVisible(true);
    expanded.install(*model);
    model->expandModule(DesktopModule::calculator);
    testing::runEventsFor(500ms);
    // Over the middle of the 1280 x 800 screen and down over the wallpaper's legend band.
    expanded.panel()->resize(720, 520);
    expanded.panel()->setDashboardFrameOrigin({280, 10});
    report(*expanded.panel(), handshake, 1);
    model->appFontSize.set(AppFontSize::large);
    report(*expanded.panel(), handshake, 2);
    std::cout << "DONE" << std::endl;
    expanded.tearDown();
    wallpaper.reset();
    model.reset();
    TaskHandle::drain(5s);
}

struct Clear {
    QRect rect;
    double glass = 0;
};

// The ground of a clear window where it is hardest for dark ink (each row's most common colour: the
// letters are few in a row; the darkest of them), and over it the window's dimmest text, the ink at the
// dimmest opacity any of its texts takes.
struct Measured {
    QColor ground;
    QColor dimmestText;
    double contrast = 0;
};

Measured measure(const QImage& shot, const QRect& window)
{
    const QRect inside = window.adjusted(14, 14, -14, -14).intersected(shot.rect());
    Measured measured;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[shot.pixel(x, y) | 0xff000000u];
        }
        const QColor mode
            = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
              })->first);
        if (!measured.ground.isValid() || qGray(mode.rgb()) < qGray(measured.ground.rgb())) {
            measured.ground = mode;
        }
    }
    if (measured.ground.isValid()) {
        measured.dimmestText
            = blendedOver(DesktopDashboardPalette::lightWallpaper().ink, dimmestTextOpacity, measured.ground);
        measured.contrast = contrastRatio(measured.dimmestText, measured.ground);
    }
    return measured;
}

// The darkest pixel of `area` in the picture: the legend's letters where it is drawn.
int darkest(const QImage& shot, const QRect& area)
{
    int least = 255;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            least = std::min(least, qGray(shot.pixel(x, y)));
        }
    }
    return least;
}

// Publishes a dark picture as the root window's: what lies under the wallpaper, not behind the panel.
bool publishDarkRootPicture(const std::string& display, const testing::TemporaryDirectory& folder)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(7, 73, 89));
    const std::string path = folder.file("dark.png");
    if (!image.save(QString::fromStdString(path))) {
        return false;
    }
    X11RootDesktopPicture desktop({}, display);
    std::optional<DesktopPictureResult> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await desktop.setPicture("screen", path)); }());
    return result && result->ok();
}

TEST(ClearWindowsOverWeatherWallpaperX11, TheClearWindowsTextKeepsItsContrastOverTheWallpaper)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const std::string xcompmgr = testing::findProgram("xcompmgr");
    if (xcompmgr.empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    testing::ensureWidgetApplication("wallpapers_tests");
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    ASSERT_TRUE(publishDarkRootPicture(display.name(), scratch));
    Subprocess compositor({xcompmgr}, display.environment());
    ASSERT_TRUE(compositor.started());
    const testing::TemporaryDirectory noResources; // no forecast areas: wind alone, no radar
    const std::string handshake = scratch.file("shot");
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=ClearWindowsOverWeatherWallpaperX11.ChildShowsAPanelOverTheWallpaper"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake},
            {"HALVANE_RESOURCE_BUNDLE", noResources.path()}},
        true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const char* shots[]
        = {"clear-window-over-weather-wallpaper.png", "clear-window-over-weather-wallpaper-large-text.png"};
    int round = 0;
    for (const char* name : shots) {
        SCOPED_TRACE(name);
        std::optional<Clear> clear;
        bool ready = false;
        while (auto line = child.readLine(90s)) {
            if (line->rfind("CLEAR ", 0) == 0) {
                std::istringstream in(line->substr(6));
                int x = 0, y = 0, width = 0, height = 0;
                Clear shown;
                in >> x >> y >> width >> height >> shown.glass;
                shown.rect = QRect(x, y, width, height);
                clear = shown;
            } else if (*line == "READY") {
                ready = true;
                break;
            }
        }
        ASSERT_TRUE(ready);
        ASSERT_TRUE(clear.has_value());
        const auto shot = artifacts / name;
        std::filesystem::remove(shot);
        testing::commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, display.environment());
        const QImage picture(QString::fromStdString(shot.string()));
        ASSERT_FALSE(picture.isNull());
        const Measured measured = measure(picture, clear->rect);
        std::cout << name << ": glass " << clear->glass << ", ground " << measured.ground.name().toStdString()
                  << ", dimmest text " << measured.dimmestText.name().toStdString() << ", contrast "
                  << measured.contrast << std::endl;
        // Dark ink on the wallpaper's white map needs little glass; on the dark picture under the
        // wallpaper it would need a strong one.
        EXPECT_LT(clear->glass, 0.5) << "the wallpaper's picture is what is read behind the panel";
        EXPECT_GE(measured.contrast, minimumTextContrast);
        // The legend band's rows (its last 60 pixels above the wallpaper's 24-pixel margin): its letters
        // beside the panel, none under it.
        const int bandTop = picture.height() - 24 - 60;
        const int beside = darkest(picture, QRect(24, bandTop, clear->rect.left() - 30, 60));
        const int under = darkest(picture,
            QRect(clear->rect.left() + 20, bandTop, clear->rect.width() - 80,
                std::min(60, clear->rect.bottom() - 20 - bandTop)));
        std::cout << name << ": darkest beside the panel " << beside << ", under it " << under << std::endl;
        EXPECT_LT(beside, 170) << "the legend is drawn beside the panel";
        EXPECT_GT(under, 200) << "and gives way under it";
        ++round;
        testing::writeFile(handshake + "." + std::to_string(round), "done");
    }
    EXPECT_EQ(child.waitForExit(90s), 0);
}

} // namespace quillfen::clearwindowsoverweatherwallpapertest
