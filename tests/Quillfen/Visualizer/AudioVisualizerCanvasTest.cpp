// The canvas: its motion state on level changes, what it hands the presets, and its frame timer, which
// runs only for the animated presets while the canvas is visible and the screens are lit.
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"

#include "VisualizerTestSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::visualizertesting;

namespace {

struct CanvasFixture {
    double now = 1000;
    std::unique_ptr<AudioVisualizerCanvas> canvas;

    CanvasFixture()
    {
        ensureApplication();
        canvas = std::make_unique<AudioVisualizerCanvas>([this] { return now; });
        canvas->resize(300, 54);
    }
};

} // namespace

TEST(AudioVisualizerCanvas, FrameTimerRunsOnlyForAnimatedPresetsWhileSeen)
{
    using P = AudioVisualizerPreset;
    CanvasFixture f;
    AudioVisualizerCanvas& canvas = *f.canvas;
    canvas.setLevels(std::vector<double>(28, 0.5));
    canvas.setPreset(P::julia);
    EXPECT_FALSE(canvas.isAnimating()); // not shown yet
    canvas.show();
    processEvents();
    EXPECT_TRUE(canvas.isAnimating());
    canvas.hide();
    EXPECT_FALSE(canvas.isAnimating());
    canvas.show();
    EXPECT_TRUE(canvas.isAnimating());
    canvas.setScreensAreDark(true);
    EXPECT_FALSE(canvas.isAnimating());
    canvas.setScreensAreDark(false);
    EXPECT_TRUE(canvas.isAnimating());
    // The presets that follow the levels draw only when they change.
    for (const P preset : allAudioVisualizerPresets()) {
        canvas.setPreset(preset);
        EXPECT_EQ(canvas.isAnimating(), isAnimated(preset)) << rawValue(preset);
    }
    // A silent halo stays on its last frame; it moves again once the sound reaches 0.006.
    canvas.setPreset(P::halo);
    canvas.setLevels(std::vector<double>(28, 0.005));
    EXPECT_FALSE(canvas.isAnimating());
    const double frozen = canvas.frame().time;
    f.now += 5;
    EXPECT_EQ(canvas.frame().time, frozen);
    canvas.setLevels(std::vector<double>(28, 0.006));
    EXPECT_TRUE(canvas.isAnimating());
    EXPECT_EQ(canvas.frame().time, f.now);
    // Silence does not stop the other animated presets.
    canvas.setPreset(P::wormhole);
    canvas.setLevels(std::vector<double>(28, 0.0));
    EXPECT_TRUE(canvas.isAnimating());
    EXPECT_GE(AudioVisualizerCanvas::frameIntervalMilliseconds * 30, 1000); // at most 30 frames a second
}

TEST(AudioVisualizerCanvas, FollowsTheModelAndPausesWhileTheScreensAreDark)
{
    VisualizerAppModel app;
    AppModel& model = *app.model;
    AudioVisualizerCanvas canvas([&model] { return model.clock().now().sinceReference; });
    canvas.resize(300, 54);
    model.audioVisualizerPreset = AudioVisualizerPreset::cube;
    model.audioVisualizerColorMode = AudioVisualizerColorMode::monochrome;
    canvas.follow(model, app.service(), QColor(255, 255, 255, 178));
    canvas.show();
    processEvents();
    EXPECT_EQ(canvas.preset(), AudioVisualizerPreset::cube);
    EXPECT_EQ(canvas.colors().mode, AudioVisualizerColorMode::monochrome);
    EXPECT_EQ(canvas.colors().themeColor, model.halvaneThemeColor.peek().color());
    EXPECT_TRUE(canvas.isAnimating());
    model.screensAreDark = true;
    EXPECT_FALSE(canvas.isAnimating());
    model.screensAreDark = false;
    EXPECT_TRUE(canvas.isAnimating());
    model.audioVisualizerPreset = AudioVisualizerPreset::mirror;
    EXPECT_FALSE(canvas.isAnimating());

    std::vector<double> levels(28, 0.0);
    levels[0] = 0.9;
    app.service().levels = levels;
    EXPECT_EQ(canvas.clampedLevels(), levels);
    EXPECT_EQ(canvas.frame().signal, AudioVisualizerSignal(levels));
    EXPECT_EQ(canvas.frame().time, 0); // the static presets have no time
}

TEST(AudioVisualizerCanvas, SmoothsTheLevelsAndTracksBeatsOnEveryChange)
{
    CanvasFixture f;
    AudioVisualizerCanvas& canvas = *f.canvas;
    canvas.setPreset(AudioVisualizerPreset::starfield);
    canvas.setLevels(std::vector<double>(28, 0.2)); // the first levels are taken as they are
    EXPECT_EQ(canvas.stabilizedLevels(), std::vector<double>(28, 0.2));
    f.now += 1;
    canvas.setLevels(std::vector<double>(28, 1.0));
    EXPECT_NEAR(canvas.stabilizedLevels()[5], 0.2 + 0.18 * 0.8, 1e-12);
    EXPECT_EQ(canvas.beatTracker().sequence, 1);
    EXPECT_EQ(canvas.beatTracker().mostRecentBeatTime, f.now);
    // The animated presets read the smoothed levels and the beat.
    const AudioVisualizerFrame frame = canvas.frame();
    EXPECT_NEAR(frame.signal.amplitude, 0.2 + 0.18 * 0.8, 1e-12);
    EXPECT_EQ(frame.beatSequence, 1);
    EXPECT_EQ(frame.lastBeatTime, f.now);
    // A change of the band count restarts the smoothing.
    canvas.setLevels({0.7, 1.5});
    EXPECT_EQ(canvas.stabilizedLevels(), (std::vector<double>{0.7, 1.0}));
    // Empty levels draw as one silent band.
    canvas.setLevels({});
    EXPECT_EQ(canvas.clampedLevels(), std::vector<double>{0});
}
