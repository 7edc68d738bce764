// One frame of every visualizer preset drawn with antialiasing into an image, at the card's size
// (300 x 54) and at the detached panel's default size (600 x 320), with music-like levels that change
// from frame to frame and the clock advancing by a thirtieth of a second.
#include "Quillfen/Visualizer/AudioVisualizerDrawing.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using quillfen::AudioVisualizerPreset;

constexpr double start = 788918400.0;

std::vector<double> levelsAt(int frame)
{
    std::vector<double> levels(28);
    for (int i = 0; i < 28; ++i) {
        const double wobble = 0.5 + 0.5 * std::sin(frame * 0.37 + i * 0.9);
        levels[i] = std::clamp(0.8 * std::exp(-i / 12.0) + 0.3 * wobble * wobble, 0.0, 1.0);
    }
    return levels;
}

void drawFrames(benchmark::State& state, AudioVisualizerPreset preset, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const quillfen::AudioVisualizerColors colors{
        QColor(255, 255, 255, 178), quillfen::AudioVisualizerColorMode::colors, QColor(61, 185, 220)};
    int frame = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        quillfen::AudioVisualizerFrame input;
        input.width = width;
        input.height = height;
        input.signal = quillfen::AudioVisualizerSignal(levelsAt(frame));
        input.time = quillfen::isAnimated(preset) ? start + 7 + frame / 30.0 : 0;
        input.beatSequence = 3;
        input.lastBeatTime = start + 7 + (frame / 30) * 1.0; // a beat every second
        quillfen::drawAudioVisualizerPreset(painter, preset, input, colors);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
}

const bool registered = [] {
    for (const AudioVisualizerPreset preset : quillfen::allAudioVisualizerPresets()) {
        const std::string name(quillfen::rawValue(preset));
        benchmark::RegisterBenchmark(("Card/" + name).c_str(), drawFrames, preset, 300, 54)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Panel/" + name).c_str(), drawFrames, preset, 600, 320)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
