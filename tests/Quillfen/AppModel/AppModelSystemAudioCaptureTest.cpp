// Whether the model needs system audio, and how its decisions drive the capture service: automatic
// starts and stops follow the dashboard and the audio-driven wallpaper once the user has started capture.
#include "AppModelTestSupport.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillfen {
namespace appmodelsystemaudiocapturetest {

using namespace std::chrono_literals;
using Kind = SystemAudioVisualizerState::Kind;

// The test and the model share one fake audio system, so what a test sets on `audio` is what the
// model captures from. `fixture` is declared before `model` and is therefore destroyed after it,
// which lets its destructor wait for the tasks the model leaves behind.
struct CaptureFixture {
    CaptureFixture()
    {
        audio->pacesSilentCapture = true;
        AppModelServices services = fixture.makeServices();
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
    }
    // Waits for the stop to finish while the model and the fake audio are still whole; the members
    // go after this body.
    ~CaptureFixture() { QCoro::waitFor(model->systemAudioVisualizer().stop()); }
    // Runs the event loop before each look at the state, because a start or stop decided by the
    // model may still be queued there. The result is false when the kind has not been reached in
    // 10 s.
    bool settlesOn(Kind kind)
    {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return model->systemAudioVisualizer().state.peek().kind == kind;
            },
            10s);
    }
    // The animation is the audio-driven one even when disabling, so `enabled` alone decides
    // whether the wallpaper counts.
    void setAudioWallpaper(bool enabled)
    {
        model->desktopAnimatedWallpaper.mutate([enabled](DesktopAnimatedWallpaperConfiguration& configuration) {
            configuration.isEnabled = enabled;
            configuration.animation = DesktopWallpaperAnimation::audioFocusFractal;
        });
    }

    testing::ModelFixture fixture;
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;
};

TEST(AppModelSystemAudioCaptureTest, CaptureIsNeededForTheShownVisualizerOrTheRunningAudioWallpaper)
{
    CaptureFixture f;
    struct Case {
        bool dashboard;
        bool visualizer;
        bool wallpaperEnabled;
        bool wallpaperActive;
        bool needed;
    };
    // The rows come down to (dashboard and visualizer) or (wallpaper enabled and active). One half
    // of a pair is not enough: the last row has an active wallpaper that is not enabled and needs
    // no capture.
    const Case cases[] = {
        {false, true, false, false, false},
        {true, true, false, false, true},
        {true, false, false, false, false},
        {false, false, true, false, false},
        {false, false, true, true, true},
        {false, false, false, true, false},
    };
    // One model goes through all rows, so each row sets all four inputs; one left out would keep
    // its value from the row before.
    for (const Case& c : cases) {
        f.model->showsDesktopTemperaturePanel = c.dashboard;
        f.model->showsAudioVisualizerModule = c.visualizer;
        f.setAudioWallpaper(c.wallpaperEnabled);
        f.model->setAnimatedWallpaperIsActive(c.wallpaperActive);
        EXPECT_EQ(f.model->needsSystemAudioCapture(), c.needed)
            << c.dashboard << c.visualizer << c.wallpaperEnabled << c.wallpaperActive;
    }
    QCoreApplication::processEvents();
}

TEST(AppModelSystemAudioCaptureTest, AutomaticStartsAndStopsFollowTheNeedAfterAStartOfTheUsers)
{
    CaptureFixture f;
    f.model->showsDesktopTemperaturePanel = true;
    f.model->showsAudioVisualizerModule = true;
    QCoreApplication::processEvents();
    // Capture is already needed here, with the dashboard and the module both shown, so idle proves
    // that need alone does not start it.
    EXPECT_EQ(f.model->systemAudioVisualizer().state.peek().kind, Kind::idle) << "no automatic start before the user's";

    QCoro::waitFor(f.model->startSystemAudioVisualizer());
    EXPECT_TRUE(f.model->systemAudioVisualizer().activationGate.wasUserInitiated);
    EXPECT_EQ(f.model->systemAudioVisualizer().state.peek().kind, Kind::capturing);

    f.model->showsAudioVisualizerModule = false;
    EXPECT_TRUE(f.settlesOn(Kind::idle));

    // The audio wallpaper coming on screen needs capture again.
    f.setAudioWallpaper(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.model->systemAudioVisualizer().state.peek().kind, Kind::idle) << "enabled, but on no screen";
    f.model->setAnimatedWallpaperIsActive(true);
    EXPECT_TRUE(f.model->animatedWallpaperIsActive());
    EXPECT_TRUE(f.settlesOn(Kind::capturing));
    f.model->setAnimatedWallpaperIsActive(false);
    EXPECT_TRUE(f.settlesOn(Kind::idle));
}

} // namespace appmodelsystemaudiocapturetest
} // namespace quillfen
