// The tint's window on a virtual X display with a window manager: a half-transparent black veil over
// the whole screen, below other windows, on every workspace, and letting clicks through. The picture is
// kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintController.h"
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace quillfen::tintwindowscreenshottest {

using namespace std::chrono_literals;

// Shows the tint's veil in a child run of this test program while the parent takes its picture.
// This variable carries the handshake path and also decides which test does the work: the child's
// test skips without it, the parent's test skips with it. The child checks the window, prints
// READY with its id, waits for the parent's file and only then removes the veil.
constexpr const char* childVariable = "QUILLFEN_TINT_WINDOW_SCREENSHOT_CHILD";

TEST(TintWindowScreenshot, ChildShowsTheVeil)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of VeilOnAVirtualDisplay";
    }
    testing::ensureWidgetApplication("wallpapers_tests", testing::screenOrOffscreenPlatform());
    DesktopWallpaperTintController controller(
        std::make_shared<QtDesktopLayerWindows>(), std::make_shared<QtScreenProvider>());
    controller.isDashboardVisible = true;
    controller.update(DesktopWallpaperTintStyle::dark, DesktopWallpaperTintScope::fullScreen, 0.5);
    ASSERT_EQ(controller.panelCount(), 1u);
    QWidget* veil = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The controller does not hand out its windows, so the veil is found among the
        // application's top-level widgets by its object name.
        if (widget->objectName() == QStringLiteral("desktopLayer-2")) {
            veil = widget;
        }
    }
    ASSERT_NE(veil, nullptr);
    // The window manager handles the new window in its own time, so events run for a while before
    // the state is read.
    testing::runEventsFor(800ms);
    EXPECT_EQ(veil->windowTitle(), "Zentrova Wallpaper Tint");
    EXPECT_EQ(veil->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(veil->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    const auto state = readDesktopWindowState(veil->windowHandle());
    ASSERT_TRUE(state.has_value());
    for (const char* atom : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR"}) {
        EXPECT_NE(std::find(state->netWmState.begin(), state->netWmState.end(), atom), state->netWmState.end()) << atom;
    }
    // QColor keeps alpha as a 16-bit integer, so 0.5 comes back only nearly equal.
    EXPECT_NEAR(dynamic_cast<DesktopLayerWidget*>(veil)->fill().alphaF(), 0.5, 0.01);
    // std::endl flushes the line, so the parent gets it before the child starts to wait.
    std::cout << "READY " << veil->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    // A QPointer turns null when its widget is destroyed. No events run between hideAll and the
    // check, so the veil must be deleted at once, not just hidden or left for later.
    QPointer<QWidget> shown(veil);
    controller.hideAll();
    EXPECT_TRUE(shown.isNull()) << "a removed veil is gone";
}

TEST(TintWindowScreenshot, VeilOnAVirtualDisplay)
{
    // With the variable set this process is itself the child and must not start another.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("TintWindowScreenshot.ChildShowsTheVeil", childVariable,
        // One flat colour compresses to very little.
        {std::string("wallpaper-tint.png")}, 200);
}

} // namespace quillfen::tintwindowscreenshottest
