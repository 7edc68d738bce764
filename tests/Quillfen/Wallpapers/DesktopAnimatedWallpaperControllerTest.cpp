// The animated wallpaper's controller on the offscreen platform: when panels exist, when each screen
// animates, the published activity, the terrain's rebuilds and the assistant's ripple.
#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"
#include "platform/Appearance/DesktopMotion.h"
#include "platform/SleepEvents/FakeSleepEvents.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using Configuration = DesktopAnimatedWallpaperConfiguration;
using Controller = DesktopAnimatedWallpaperController;

// Runs the wallpaper controller against surroundings the tests hold in their hands: the clock, the
// list of screens, the covered panels and the sleep events are fixture members. A test changes one
// of them, then calls the controller or sends an event, and reads the outcome from the entries and
// from the list of published activity values. Panels need both an enabled configuration and a
// visualizer, so most of the tests set the visualizer before the first apply. An entry's active
// state and its view's animation are separate: reduced motion stops the second and leaves the
// first on.
bool widgetApplication()
{
    testing::ensureWidgetApplication("wallpapers_tests", "offscreen");
    return true;
}

struct ControllerFixture : ::testing::Test {
    ControllerFixture()
    {
        Controller::Options options;
        options.sleepEvents = sleep;
        // The callbacks capture the fixture, not copies of its values, so a test that changes now,
        // screenCount or covered is seen at the controller's next question.
        options.now = [this] { return now; };
        options.screens = [this] {
            QList<QScreen*> list;
            for (int i = 0; i < screenCount; ++i) {
                // The same screen is listed repeatedly to imitate several displays. Entries
                // therefore cannot be told apart by their screen pointer in these tests, only by
                // their index.
                list << QGuiApplication::primaryScreen();
            }
            return list;
        };
        // Panels count as visible unless a test puts them in covered. Changing that set notifies
        // nobody; the controller has to be asked to look again.
        options.isPanelVisible = [this](const QWidget* panel) { return !covered.contains(panel); };
        controller = std::make_unique<Controller>(std::move(options));
        // Keeps the whole sequence and not just the latest value, so that a repeated or
        // superfluous announcement fails a test.
        controller->activityDidChange = [this](bool active) { published.push_back(active); };
    }

    Configuration enabled(DesktopWallpaperAnimation animation = DesktopWallpaperAnimation::fractalTerrain) const
    {
        Configuration c;
        c.isEnabled = true;
        c.animation = animation;
        return c;
    }

    // The entry must exist: a test calls this after an apply that made panels.
    bool active(std::size_t i) const { return controller->entries()[i].state->isActive(); }

    // Declared first because members are initialised in order: the Qt application has to exist
    // before the other members and before the constructor's body makes the controller. The value
    // itself carries nothing.
    bool applicationReady = widgetApplication();
    std::shared_ptr<FakeSleepEvents> sleep = std::make_shared<FakeSleepEvents>();
    SystemAudioVisualizerService visualizer;
    double now = 1000;
    int screenCount = 1;
    std::set<const QWidget*> covered;
    std::vector<bool> published;
    // Declared last so that it is destroyed first, while the visualizer it points to and the
    // members its callbacks read are still alive.
    std::unique_ptr<Controller> controller;
};

TEST_F(ControllerFixture, PanelsExistOnlyWhileEnabledWithAVisualizerOnePerScreen)
{
    controller->apply(enabled());
    EXPECT_TRUE(controller->entries().empty()); // no visualizer yet
    controller->setAudioVisualizer(&visualizer);
    controller->apply(enabled()); // 0 entries, 1 screen: rebuilt
    ASSERT_EQ(controller->entries().size(), 1U);
    AnimatedWallpaperView* panel = controller->entries()[0].panel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle().toStdString(), "Zentrova Animated Wallpaper");
    // Either way of letting clicks through to the desktop is accepted.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents)
        || panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(panel->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(active(0));
    // Two calls of apply, one announcement: the first made no panel and so changed no activity.
    EXPECT_EQ(published, std::vector<bool>{true});

    // A second display: the next apply rebuilds every panel.
    screenCount = 2;
    controller->apply(enabled());
    EXPECT_EQ(controller->entries().size(), 2U);

    Configuration off = enabled();
    off.isEnabled = false;
    controller->apply(off);
    EXPECT_TRUE(controller->entries().empty());
    EXPECT_EQ(published.back(), false);
}

TEST_F(ControllerFixture, AChangeOfAnimationKeepsPanelsAndTheTerrainFollowsOnlyItsSeed)
{
    controller->setAudioVisualizer(&visualizer);
    screenCount = 2;
    controller->apply(enabled());
    ASSERT_EQ(controller->entries().size(), 2U);
    // Raw addresses, kept to compare identity after the next apply: equal pointers mean that the
    // entry was updated in place and not rebuilt.
    const AnimatedWallpaperRenderState* first = controller->entries()[0].state.get();
    const QWidget* panel = controller->entries()[0].panel;
    // A copy, since auto drops the reference; the later rebuild cannot change what it is compared
    // with.
    const auto heights = first->terrain().values;

    Configuration next = enabled(DesktopWallpaperAnimation::auroraVeil);
    // The tilt changes along with the animation, yet the build count stays at 1: neither is a
    // reason to build the heights again.
    next.terrainTilt = 0.7;
    controller->apply(next);
    EXPECT_EQ(controller->entries()[0].state.get(), first);
    EXPECT_EQ(controller->entries()[0].panel, panel);
    EXPECT_EQ(first->configuration().animation, DesktopWallpaperAnimation::auroraVeil);
    EXPECT_EQ(first->terrainBuildCount(), 1);

    next.terrainSeed = 42;
    controller->apply(next);
    for (const auto& entry : controller->entries()) {
        // One build when the panel was made and one for the new seed.
        EXPECT_EQ(entry.state->terrainBuildCount(), 2);
        EXPECT_NE(entry.state->terrain().values, heights);
    }
    // Out-of-range values arrive normalised.
    next.opacity = 4;
    controller->apply(next);
    EXPECT_DOUBLE_EQ(first->configuration().opacity, 0.65);
}

TEST_F(ControllerFixture, SleepSessionScreensAndCoveringPauseTheAnimation)
{
    controller->setAudioVisualizer(&visualizer);
    screenCount = 2;
    controller->apply(enabled());
    ASSERT_TRUE(active(0) && active(1));
    auto* view = controller->entries()[0].panel.data();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_TRUE(view->isTimerRunning());

    struct Pause {
        SleepEvent suspend;
        SleepEvent resume;
    };
    for (const Pause pause : {Pause{SleepEvent::systemWillSleep, SleepEvent::systemDidWake},
             Pause{SleepEvent::screensDidSleep, SleepEvent::screensDidWake},
             Pause{SleepEvent::sessionDidResignActive, SleepEvent::sessionDidBecomeActive}}) {
        SCOPED_TRACE(sleepEventName(pause.suspend));
        // Emptied for each pair, so that the exact sequence below belongs to this pair alone.
        published.clear();
        sleep->send(pause.suspend);
        EXPECT_FALSE(active(0) || active(1));
        EXPECT_FALSE(view->isTimerRunning());
        EXPECT_FALSE(view->frameDate()); // a still frame
        sleep->send(pause.resume);
        EXPECT_TRUE(active(0) && active(1));
        EXPECT_TRUE(view->isTimerRunning());
        // Two screens pause and resume, but one false and one true are published: the activity
        // announced is that of all screens together.
        EXPECT_EQ(published, (std::vector<bool>{false, true}));
    }

    // One covered screen pauses alone; the other keeps the published activity on.
    published.clear();
    covered.insert(view);
    // Needed after each change of covered, as no event announces it here.
    controller->updateWallpaperActivity();
    EXPECT_FALSE(active(0));
    EXPECT_TRUE(active(1));
    EXPECT_FALSE(view->isTimerRunning());
    EXPECT_TRUE(published.empty());
    covered.insert(controller->entries()[1].panel.data());
    controller->updateWallpaperActivity();
    // The announcement comes when the last active screen stops, not with the first.
    EXPECT_EQ(published, std::vector<bool>{false});
    covered.clear();
    controller->updateWallpaperActivity();
    EXPECT_TRUE(view->isTimerRunning());

    // The timer asks for at most 30 frames a second, and waits after a frame long enough for the drawing
    // to stay within 3 % of a core (2 frames a second at the least): 6 ms of drawing, 200 ms between frames.
    EXPECT_GE(AnimatedWallpaperView::frameInterval, 1000 / 30);
    EXPECT_GE(view->currentFrameInterval(), AnimatedWallpaperView::frameInterval);
    // The pause is the drawing time divided by 0.03, held between 33 and 500 ms. Half a
    // millisecond gives about 17 and is raised to 33; 12 ms gives 400; 200 ms would give 6667 and
    // is cut to 500.
    for (const auto& [drawSeconds, interval] :
        std::vector<std::pair<double, int>>{{0.0, 33}, {0.0005, 33}, {0.006, 200}, {0.012, 400}, {0.2, 500}}) {
        EXPECT_EQ(AnimatedWallpaperView::frameIntervalAfter(drawSeconds), interval) << drawSeconds << " s";
    }
}

// The desktop's wish for less motion reaches the wallpaper: the panels it has and those made after.
TEST_F(ControllerFixture, FollowsTheDesktopsWishForLessMotion)
{
    controller->setAudioVisualizer(&visualizer);
    controller->apply(enabled(DesktopWallpaperAnimation::fluidSilk));
    auto* view = controller->entries()[0].panel.data();
    ASSERT_TRUE(view->isAnimating());
    // This object is shared by the whole process, so the wish must be withdrawn again before the
    // test ends or later tests would start with it.
    DesktopMotion::shared().setDesktopReducesMotion(true);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(view->isTimerRunning());
    Configuration off = enabled(DesktopWallpaperAnimation::fluidSilk);
    off.isEnabled = false;
    // Switching off removes the panels, so the view pointer taken above must not be used from here
    // on; the checks below fetch the new panel from the entries.
    controller->apply(off);
    ASSERT_TRUE(controller->entries().empty());
    controller->apply(enabled(DesktopWallpaperAnimation::fluidSilk));
    ASSERT_FALSE(controller->entries().empty());
    EXPECT_FALSE(controller->entries()[0].panel->isAnimating()) << "a panel made while motion is reduced";
    DesktopMotion::shared().setDesktopReducesMotion(false);
    EXPECT_TRUE(controller->entries()[0].panel->isAnimating());
}

TEST_F(ControllerFixture, ReducedMotionAndStillScenesDrawOneFrame)
{
    controller->setAudioVisualizer(&visualizer);
    controller->apply(enabled(DesktopWallpaperAnimation::fluidSilk));
    auto* view = controller->entries()[0].panel.data();
    controller->setReducesMotion(true);
    // Still active, because the screen is neither asleep nor covered; reduced motion takes away
    // just the timer.
    EXPECT_TRUE(active(0));
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(view->isTimerRunning());
    controller->setReducesMotion(false);
    EXPECT_TRUE(view->isTimerRunning());

    // A painted frame comes only from the timer while animating: a few run within a quarter second.
    const int before = view->paintCount();
    testing::runEventsFor(250ms);
    EXPECT_GT(view->paintCount(), before);
    // At 33 ms a frame, 250 ms has room for about 7 frames; 10 leaves some slack and still catches
    // painting that runs free of the timer.
    EXPECT_LE(view->paintCount() - before, 10);
}

TEST_F(ControllerFixture, TheAssistantsModuleWorkStartsOneRipple)
{
    controller->setAudioVisualizer(&visualizer);
    controller->apply(enabled());
    // A reference into the first entry, good for the whole test because nothing below rebuilds the
    // panels.
    const AnimatedWallpaperRenderState& state = *controller->entries()[0].state;

    controller->moduleActivityChanged(false); // an end without a start
    // The count stops at zero. If it went to -1, the next start would bring it to 0 and the work
    // would pass unnoticed.
    EXPECT_EQ(state.activeModuleUses, 0);
    // A start time that is not finite stands for no ripple so far.
    EXPECT_FALSE(std::isfinite(state.moduleRippleStartedAt));

    controller->moduleActivityChanged(true);
    EXPECT_DOUBLE_EQ(state.moduleRippleStartedAt, 1000);
    // The clock is a plain number, so the test steps through the ripple without waiting.
    now = 1000.5;
    controller->moduleActivityChanged(true); // overlapping: only refreshes the last activity
    EXPECT_DOUBLE_EQ(state.moduleRippleStartedAt, 1000);
    EXPECT_DOUBLE_EQ(state.moduleRippleLastActivity, 1000.5);
    EXPECT_EQ(state.activeModuleUses, 2);
    now = 1001;
    controller->moduleActivityChanged(false);
    controller->moduleActivityChanged(false);
    EXPECT_EQ(state.activeModuleUses, 0);
    // The ripple finishes its cycle: drawn at 1002, gone at 1002.5.
    EXPECT_FALSE(AnimatedWallpaperRenderer::moduleRipple(
        1002.0, state.moduleRippleStartedAt, state.moduleRippleLastActivity, state.activeModuleUses)
                     .none);
    // The renderer works from the times it is given: 2 s after the start the ripple is still
    // drawn, 2.5 s after it with no module in use it is over.
    EXPECT_TRUE(AnimatedWallpaperRenderer::moduleRipple(
        1002.5, state.moduleRippleStartedAt, state.moduleRippleLastActivity, state.activeModuleUses)
                    .none);
    // A later command, 2.4 s after the last activity, starts a new ripple.
    now = 1010;
    controller->moduleActivityChanged(true);
    EXPECT_DOUBLE_EQ(state.moduleRippleStartedAt, 1010);
    // Brings the count back to 0, so that the 1 expected at the end comes from the last start
    // alone.
    controller->moduleActivityChanged(false);

    // With reduced motion, or another animation, no ripple starts; the count still follows.
    controller->setReducesMotion(true);
    now = 1100;
    controller->moduleActivityChanged(true);
    // At 1100 the previous ripple is long over and a start would normally begin a new one; the old
    // time shows that reduced motion held it back.
    EXPECT_DOUBLE_EQ(state.moduleRippleStartedAt, 1010);
    EXPECT_EQ(state.activeModuleUses, 1);
}

} // namespace
} // namespace quillfen
