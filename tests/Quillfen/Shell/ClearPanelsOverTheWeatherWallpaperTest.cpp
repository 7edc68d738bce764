// A user with the full-screen weather wallpaper under a compositing manager (xcompmgr) on a virtual X
// server, a dark picture published on the root window beneath it, opens one window after another through
// the program's own panel wiring: the synthesizer panel, the clip editor panel, the detached visualizer
// and the weather in Dera Dovodov, at Standard and at Large text. A child run of this test program shows
// them and names every text each window shows; the parent takes a picture of the whole screen as it is
// composed (read from the X server, kept under the build folder's test-artifacts) and measures each text against the
// ground it lies on there: every one, the dimmest included, reaches 4.5:1 (large text 3:1).
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "ShellTestSupport.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace clearpanelsoverwallpapertest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

struct Step {
    const char* window;
    const char* panel;
    const char* shot;
    bool showsTexts = true;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"synthesizer", "synthesizerPanel", "clear-panel-synthesizer"},
        {"clip editor", "audioClipEditorPanel", "clear-panel-clip-editor"},
        {"visualizer", "detachedAudioVisualizerPanel", "clear-panel-visualizer", false},
        {"weather page", "fullDesktopPanel", "clear-panel-weather-page"},
    };
    return all;
}

TEST(ClearPanelsOverTheWeatherWallpaper, ChildOpensTheWindows)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr || std::getenv("QUILLFEN_CLEAR_PANELS_CHILD") == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryTextOfEveryClearWindowKeepsItsContrast";
    }
    registerWeatherCards(); // the weather's own page in Dera Dovodov
    testing::ShellModelFixture fixture;
    testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
    ASSERT_TRUE(CompositorWatcher::shared().compositing());
    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = false; // dark ink: the appearance that showed black text on the picture
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    QtScreenProvider screens;
    QtWeatherWallpaperPanels wallpapers(*model);
    auto wallpaper = wallpapers.create(screens.screens().front(), [] {});
    ASSERT_NE(wallpaper, nullptr);
    wallpaper->setActive(true);
    for (const DesktopModule module : {DesktopModule::synthesizer, DesktopModule::audioClipEditor,
             DesktopModule::audioVisualizer, DesktopModule::weather}) {
        model->setModule(module, true);
    }
    DashboardDesktopPanels panels;
    panels.install(*model);
    panels.applyVisibility(true, true, true);
    int round = 0;
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        model->appFontSize = size;
        for (const Step& step : steps()) {
            const std::string window = step.window;
            if (window == "synthesizer") {
                model->synthesizerIsExpanded = true;
            } else if (window == "clip editor") {
                model->audioClipEditorIsExpanded = true;
            } else if (window == "visualizer") {
                model->audioVisualizerIsDetached = true;
            } else {
                model->showFullDesktopModule(DesktopModule::weather);
            }
            // As the program's shell does after each change of what shows: the columns leave for a page.
            panels.applyVisibility(!model->fullDesktopModule.peek().has_value(), true, false);
            TopEdgeMovableDesktopPanel* panel = testing::waitForVisiblePanel(QString::fromLatin1(step.panel));
            ASSERT_NE(panel, nullptr) << step.window;
            panel->raise();
            // The glass is measured a moment after the window shows, and the compositor shows it then.
            testing::runEventsFor(2000ms);
            const QRect frame = testing::rootGeometry(panel->windowHandle());
            std::cout << "WINDOW " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height()
                      << ' ' << panel->legibilityGlassOpacity() << std::endl;
            testing::reportShownTexts(*panel);
            std::cout << "READY" << std::endl;
            testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
            model->synthesizerIsExpanded = false;
            model->audioClipEditorIsExpanded = false;
            model->audioVisualizerIsDetached = false;
            model->exitFullDesktopModule();
            panels.applyVisibility(true, true, false);
            testing::runEventsFor(300ms);
        }
    }
    panels.teardown();
    wallpaper.reset();
}

TEST(ClearPanelsOverTheWeatherWallpaper, EveryTextOfEveryClearWindowKeepsItsContrast)
{
    if (std::getenv("QUILLFEN_CLEAR_PANELS_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    const testing::ComposedScreenTools tools = testing::composedScreenTools();
    if (!tools.missing.empty()) {
        SKIP_WITHOUT_PEER() << tools.missing;
    }
    const std::string& xcompmgr = tools.xcompmgr;
    testing::ensureShellTestApplication();
    testing::VirtualDisplaySetup setup;
    setup.screen = "1600x1000x24";
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    ASSERT_TRUE(testing::publishDarkRootPicture(display.name(), scratch));
    Subprocess compositor({xcompmgr}, display.environment());
    ASSERT_TRUE(compositor.started());
    const std::string handshake = scratch.file("shot");
    // No service answers: the wallpaper says that its wind forecast is unavailable, over its legend band.
    const std::string deadService = "http://127.0.0.1:9";
    Subprocess child({"/proc/self/exe", "--gtest_filter=ClearPanelsOverTheWeatherWallpaper.ChildOpensTheWindows"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake},
            {"QUILLFEN_CLEAR_PANELS_CHILD", "1"}, {"XDG_CACHE_HOME", scratch.file("cache")},
            {"XDG_DATA_HOME", scratch.file("data")}, {"HALVANE_OPEN_METEO_URL", deadService},
            {"HALVANE_GFS_URL", deadService}, {"HALVANE_JMA_URL", deadService}, {"HALVANE_JMA_DATA_URL", deadService},
            {"HALVANE_NOAA_TIDES_URL", deadService}, {"HALVANE_USGS_URL", deadService},
            {"HALVANE_OPEN_METEO_GEOCODING_URL", deadService}},
        true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int round = 0;
    for (const char* size : {"", "-large-text"}) {
        for (const Step& step : steps()) {
            const std::string name = std::string(step.shot) + size + ".png";
            SCOPED_TRACE(name);
            std::vector<testing::ShownText> texts;
            double glass = -1;
            QRect window;
            bool ready = false;
            while (auto line = child.readLine(120s)) {
                std::istringstream in(line->size() > 6 ? line->substr(line->find(' ') + 1) : std::string());
                int x = 0, y = 0, width = 0, height = 0;
                if (line->rfind("WINDOW ", 0) == 0) {
                    in >> x >> y >> width >> height >> glass;
                    window = QRect(x, y, width, height);
                } else if (auto text = testing::shownTextOf(*line)) {
                    texts.push_back(*text);
                } else if (*line == "READY") {
                    ready = true;
                    break;
                }
            }
            ASSERT_TRUE(ready) << "the " << step.window << " did not show";
            const QImage picture = testing::composedScreenPicture(display.environment(), (artifacts / name).string());
            ASSERT_FALSE(picture.isNull());
            std::cout << name << ": the " << step.window << " at " << window.x() << ", " << window.y() << ", glass "
                      << glass << ", " << texts.size() << " texts" << std::endl;
            EXPECT_EQ(!texts.empty(), step.showsTexts) << "the " << step.window << " shows its texts";
            EXPECT_GT(glass, 0) << "the " << step.window << " lays a glass where the wallpaper needs one";
            testing::expectReadableTexts(picture, texts);
            testing::writeFile(handshake + "." + std::to_string(++round), "done");
        }
    }
    EXPECT_EQ(child.waitForExit(120s), 0);
}

} // namespace clearpanelsoverwallpapertest
} // namespace quillfen
