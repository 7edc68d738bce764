// The detached visualizer panel: where it goes, how a pinch resizes it, when it shows, and that its
// drawing exists only while it is active.
#include "Quillfen/Visualizer/DesktopAudioVisualizerPanelPlacement.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"

#include "VisualizerTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::visualizertesting;
using quillfen::visualizer_testing::eventually;

namespace {

// One 1440 x 900 screen whose visible frame is (0, 70, 1440, 805).
FakeScreenProvider oneScreen()
{
    return FakeScreenProvider({FakeScreenProvider::builtInScreen()});
}

} // namespace

TEST(DesktopAudioVisualizerPanelPlacement, RestoresTheSavedFrameOrCentres)
{
    const FakeScreenProvider screens = oneScreen();
    // The store starts without a saved frame, which the first check depends on; the later checks
    // overwrite the same key.
    const auto defaults = SettingsStore::inMemory();
    const ScreenSize initial = desktopAudioVisualizerPanelInitialSize;
    // First launch: centred in the main screen's visible frame.
    EXPECT_EQ(restoredAudioVisualizerPanelFrame(*defaults, screens, initial),
        (ScreenRect{{720 - 310, 70 + 402.5 - 170}, initial}));
    // A small saved frame grows to the minimum size at its own origin.
    defaults->setValue(desktopAudioVisualizerPanelFrameKey, std::string("{{100, 200}, {200, 100}}"));
    // Each side grows on its own, 200 to 360 and 100 to 220, so the saved proportions are not
    // kept.
    EXPECT_EQ(restoredAudioVisualizerPanelFrame(*defaults, screens, initial), (ScreenRect{{100, 200}, {360, 220}}));
    // Partly off screen: kept where it is.
    defaults->setValue(desktopAudioVisualizerPanelFrameKey, std::string("{{1300, 800}, {620, 340}}"));
    // Only 140 x 75 of this frame lies in the visible area, from (1300, 800) to (1440, 875), and
    // that is enough to leave it alone.
    EXPECT_EQ(restoredAudioVisualizerPanelFrame(*defaults, screens, initial), (ScreenRect{{1300, 800}, {620, 340}}));
    // On a display that is gone: centred.
    defaults->setValue(desktopAudioVisualizerPanelFrameKey, std::string("{{3000, 200}, {620, 340}}"));
    // The frame starts at x = 3000, past the screen's right edge at 1440. Centring gives x = 720 -
    // 310 = 410 and y = 70 + 402.5 - 170 = 302.5.
    EXPECT_EQ(restoredAudioVisualizerPanelFrame(*defaults, screens, initial), (ScreenRect{{410, 302.5}, initial}));
    // Unreadable: the empty rectangle at the origin, grown to the minimum, which meets this screen.
    defaults->setValue(desktopAudioVisualizerPanelFrameKey, std::string("garbage"));
    // A value that can't be read is not treated like a missing one, which would be centred. At 220
    // high, the grown frame reaches past y = 70, where the visible area begins.
    EXPECT_EQ(restoredAudioVisualizerPanelFrame(*defaults, screens, initial), (ScreenRect{{0, 0}, {360, 220}}));
    // No screens: the window system centres it.
    EXPECT_FALSE(restoredAudioVisualizerPanelFrame(*defaults, FakeScreenProvider(), initial).has_value());

    saveAudioVisualizerPanelFrame(*defaults, ScreenRect{{12, 34}, {560, 300}});
    EXPECT_EQ(defaults->stringValue(desktopAudioVisualizerPanelFrameKey), std::string("{{12, 34}, {560, 300}}"));
    // The visible frame less 48 each way: 1440 - 48 = 1392 and 805 - 48 = 757.
    EXPECT_EQ(audioVisualizerPanelMaximumSize(ScreenRect{{0, 70}, {1440, 805}}), (ScreenSize{1392, 757}));
    // 300 - 48 = 252 and 200 - 48 = 152 are below the minimum size, so the minimum is used and the
    // maximum never falls under it.
    EXPECT_EQ(audioVisualizerPanelMaximumSize(ScreenRect{{0, 0}, {300, 200}}), (ScreenSize{360, 220}));
}

TEST(DesktopAudioVisualizerPanelPlacement, PinchScalesAboutTheCentreWithinLimitsAndBounds)
{
    const ScreenRect bounds{{0, 70}, {1440, 805}};
    const ScreenSize minimum = desktopAudioVisualizerPanelMinimumSize;
    const ScreenSize maximum = audioVisualizerPanelMaximumSize(bounds);
    const ScreenRect frame{{400, 300}, {600, 300}};
    const struct {
        const char* name;
        ScreenRect from;
        // The change relative to 1: 0.1 scales by 1.1, so 600 x 300 about (700, 450) becomes 660 x
        // 330 at (370, 285). A value of 2.0 is cut to 0.28 and scales by 1.28.
        double magnification;
        // Limits act on the common factor, so the shape stays: 220 / 240 turns a width of 400 into
        // 1100 / 3. The position is corrected last: 1392 wide about x = 750 would start at 54 and
        // end at 1446, so it moves to 48.
        ScreenRect to;
    } cases[] = {
        {"a small step about the centre", frame, 0.1, {{370, 285}, {660, 330}}},
        {"at most 28 % a step", frame, 2.0, {{316, 258}, {768, 384}}},
        // The height reaches its minimum first; the shape is kept.
        {"pinching in stops at the minimum size", {{400, 300}, {400, 240}}, -0.5,
            {{600 - 1100 / 6.0, 310}, {1100 / 3.0, 220}}},
        {"never beyond the visible frame less 48", {{100, 100}, {1300, 650}}, 0.28, {{48, 77}, {1392, 696}}},
        {"pushed back inside at the edge", {{1100, 650}, {400, 240}}, 0.2, {{960, 587}, {480, 288}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect result = pinchedAudioVisualizerPanelFrame(c.from, bounds, c.magnification, minimum, maximum);
        EXPECT_NEAR(result.width(), c.to.width(), 1e-9);
        EXPECT_NEAR(result.height(), c.to.height(), 1e-9);
        EXPECT_NEAR(result.minX(), c.to.minX(), 1e-9);
        EXPECT_NEAR(result.minY(), c.to.minY(), 1e-9);
        // The limits are checked for each case as well; the small slack allows for rounding when a
        // side is scaled exactly to its limit.
        EXPECT_GE(result.width(), minimum.width - 1e-9);
        EXPECT_GE(result.height(), minimum.height - 1e-9);
        EXPECT_LE(result.width(), maximum.width + 1e-9);
        EXPECT_LE(result.height(), maximum.height + 1e-9);
    }
    // A frame without area is kept.
    const ScreenRect empty{{5, 5}, {0, 100}};
    // No factor can bring a width of 0 up to the minimum, so the frame comes back unchanged.
    EXPECT_EQ(pinchedAudioVisualizerPanelFrame(empty, bounds, 0.2, minimum, maximum), empty);
}

// The panel shows only while three things hold: the dashboard is visible, the module is shown and
// the visualizer is detached. The test switches each of them off in turn.
TEST(DesktopAudioVisualizerPanelController, ShowsWhileTheDashboardShowsTheDetachedVisualizer)
{
    VisualizerAppModel app;
    AppModel& model = *app.model;
    const FakeScreenProvider screens = oneScreen();
    DesktopAudioVisualizerPanelController controller(screens);
    model.showsAudioVisualizerModule = true;
    model.showsDesktopTemperaturePanel = true;
    controller.install(model);
    controller.install(model); // made once
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_EQ(controller.panel()->windowTitle(), QStringLiteral("Zentrova system audio visualizer"));
    EXPECT_EQ(controller.panel()->dashboardFrame().size, desktopAudioVisualizerPanelInitialSize);
    EXPECT_EQ(controller.panel()->minimumSize(), QSize(360, 220));
    EXPECT_EQ(controller.panel()->maximumSize(), QSize(1392, 757));
    EXPECT_FALSE(controller.panel()->isVisible());

    controller.setDashboardIsVisible(true);
    // The dashboard's visibility is passed in and then applied by this call. Changes in the model,
    // as below, need only the events to run.
    controller.updateVisibility();
    EXPECT_FALSE(controller.panel()->isVisible()); // not detached
    model.audioVisualizerIsDetached = true;
    processEvents();
    EXPECT_TRUE(controller.panel()->isVisible());
    // Hidden with the dashboard and with the module.
    controller.setDashboardIsVisible(false);
    controller.updateVisibility();
    EXPECT_FALSE(controller.panel()->isVisible());
    controller.setDashboardIsVisible(true);
    controller.updateVisibility();
    EXPECT_TRUE(controller.panel()->isVisible());
    // The detached flag stays set, so showing the module again brings the panel back without a new
    // click.
    model.showsAudioVisualizerModule = false;
    processEvents();
    EXPECT_FALSE(controller.panel()->isVisible());
    model.showsAudioVisualizerModule = true;
    processEvents();
    EXPECT_TRUE(controller.panel()->isVisible());

    // Moves and pinches are saved.
    controller.magnify(0.1);
    processEvents();
    const ScreenRect pinched = controller.panel()->dashboardFrame();
    // 620 x 1.1 = 682; the tolerance of 1 leaves room for a window size in whole pixels.
    EXPECT_NEAR(pinched.width(), 682, 1);
    EXPECT_EQ(model.defaults().stringValue(desktopAudioVisualizerPanelFrameKey), stringFromRect(pinched));

    // A click on the panel gives it the keyboard; Escape there docks the visualizer again.
    QWidget* area = controller.root()->findChild<WindowDragArea*>();
    ASSERT_NE(area, nullptr);
    // Focus is taken away here, and another window is activated next, so that the panel can gain
    // the keyboard only through the click.
    controller.panel()->clearFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    processEvents();
    const QPointF inside(20, 20);
    QMouseEvent press(
        QEvent::MouseButtonPress, inside, area->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, inside, area->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    QApplication::sendEvent(area, &release);
    // Window activation may arrive some time after the click, so this waits for it instead of
    // checking once.
    EXPECT_TRUE(eventually([&] { return QGuiApplication::focusWindow() == controller.panel()->windowHandle(); }))
        << "the clicked panel takes the keyboard";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The application may have no focused widget even when the window is active; the key then goes
    // to the panel itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : controller.panel();
    QApplication::sendEvent(focus, &escape);
    processEvents();
    // Escape clears the flag in the model, and hiding the panel follows from that.
    EXPECT_FALSE(model.audioVisualizerIsDetached.peek());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST(DesktopAudioVisualizerPanelController, DrawsOnlyWhileThePanelIsActive)
{
    VisualizerAppModel app;
    AppModel& model = *app.model;
    const FakeScreenProvider screens = oneScreen();
    DesktopAudioVisualizerPanelController controller(screens);
    model.showsDesktopTemperaturePanel = true;
    model.showsAudioVisualizerModule = true;
    // Set before a canvas exists, so the canvas has to take the preset from the model when it is
    // made.
    model.audioVisualizerPreset = AudioVisualizerPreset::sphere;
    controller.install(model);
    controller.setDashboardIsVisible(true);
    // Installing the panel and showing the dashboard are not enough to make a canvas; the
    // visualizer must be detached too.
    EXPECT_EQ(controller.root()->canvas(), nullptr);
    model.audioVisualizerIsDetached = true;
    controller.updateVisibility();
    processEvents();
    AudioVisualizerCanvas* canvas = controller.root()->canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->isAnimating());
    EXPECT_EQ(canvas->preset(), AudioVisualizerPreset::sphere);
    // Docking destroys the canvas, so the pointer held above is invalid from here on and the root
    // is asked again.
    model.audioVisualizerIsDetached = false;
    processEvents();
    EXPECT_EQ(controller.root()->canvas(), nullptr); // gone with its timer
}
