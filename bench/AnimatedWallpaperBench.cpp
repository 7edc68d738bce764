// One frame of each animated wallpaper animation at 1920 x 1080, drawn into an image of the screen's size
// as the wallpaper window draws it: on a thread of Qt's pool, cleared, then the frame. The processor time
// is the whole process's, every thread counted. The wallpaper asks for at most 30 frames a second, so a
// frame's processor time of T ms costs about 3 x T % of one core. BM_Frame draws each animation at its
// heaviest settings, BM_DefaultFrame at the settings a new user has.
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"
#include "bench/BenchSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace quillfen;

// The heaviest settings of each animation: every count at its maximum.
DesktopAnimatedWallpaperConfiguration heaviest(DesktopWallpaperAnimation animation)
{
    DesktopAnimatedWallpaperConfiguration c;
    c.isEnabled = true;
    c.animation = animation;
    c.opacity = 0.65;
    c.fluidStreamCount = 24;
    c.tracerCount = 180;
    c.tracerTrailLength = 1;
    c.glassOrbCount = 10;
    c.glassScale = 1;
    c.auroraBandCount = 8;
    c.auroraSpread = 1;
    c.meshSpotCount = 10;
    c.terrainDetail = 24;
    c.fractalDepth = 8;
    c.fractalSymmetry = 6;
    c.focusPointCount = 720;
    c.focusBlurSpread = 1;
    return c;
}

// The animation's configuration as a new user has it: every setting at its default.
DesktopAnimatedWallpaperConfiguration byDefault(DesktopWallpaperAnimation animation)
{
    DesktopAnimatedWallpaperConfiguration c;
    c.isEnabled = true;
    c.animation = animation;
    return c;
}

void drawFrames(benchmark::State& state, const DesktopAnimatedWallpaperConfiguration& c)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("AnimatedWallpaperBench");
    state.SetLabel(std::string(rawValue(c.animation)));
    const FractalTerrainHeightMap terrain(c.terrainSeed, c.terrainSmoothness);
    const std::vector<double> levels(28, 0.6);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double date = 812345.0;
    for (auto _ : state) {
        AnimatedWallpaperRenderer::drawUnsplit([&] {
            AnimatedWallpaperRenderer::drawWallpaperFrameInto(image, 0, c, terrain,
                AudioFocusFractalPoint::fractalPoints(), levels, AnimatedWallpaperRenderer::moduleRippleParameters(0.8),
                QSizeF(1920, 1080), date);
        });
        benchmark::DoNotOptimize(image.constBits());
        date += 1.0 / 30;
    }
}

void BM_Frame(benchmark::State& state)
{
    drawFrames(state, heaviest(static_cast<DesktopWallpaperAnimation>(state.range(0))));
}
BENCHMARK(BM_Frame)->DenseRange(0, 7)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_DefaultFrame(benchmark::State& state)
{
    drawFrames(state, byDefault(static_cast<DesktopWallpaperAnimation>(state.range(0))));
}
BENCHMARK(BM_DefaultFrame)->DenseRange(0, 7)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
