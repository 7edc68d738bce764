// One frame of the synthesizer's fluid backdrop: the fluid step with a note every other frame and the
// painting (gradient, streamlines, artwork, ripples) into an image of the panel's or the desktop's size,
// for the busiest instrument (76 streamlines) and the one with the most artwork strands; and the step
// alone.
#include "Quillfen/Synth/SynthFluidField.h"
#include "Quillfen/Synth/Views/SynthFluidBackdrop.h"
#include "bench/BenchSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using quillfen::SynthInstrument;

// A busy keyboard: eight notes sounding, loud levels, a new note every other frame.
quillfen::SynthVisualFrame busyFrame(std::uint64_t frameIndex)
{
    quillfen::SynthVisualFrame frame;
    frame.energy = 0.8;
    frame.bass = 0.6;
    frame.mid = 0.5;
    frame.high = 0.4;
    frame.transient = 0.3;
    frame.activeNotes = {48, 52, 55, 60, 64, 67, 72, 76};
    const std::uint64_t last = frameIndex / 2 + 1;
    for (std::uint64_t id = last > 31 ? last - 31 : 1; id <= last; ++id) {
        frame.noteEvents.push_back({id, static_cast<int>(48 + id % 36), 0.8});
    }
    return frame;
}

void backdropFrame(benchmark::State& state, SynthInstrument instrument)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("SynthFluidBackdropBench");
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    quillfen::SynthFluidField field;
    double date = 0;
    std::uint64_t index = 0;
    // Warm up to a full set of ripples.
    for (; index < 90; ++index) {
        date += 1.0 / 30;
        field.advance(date, busyFrame(index), instrument);
    }
    for (auto _ : state) {
        const quillfen::SynthVisualFrame frame = busyFrame(index++);
        date += 1.0 / 30;
        field.advance(date, frame, instrument);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        quillfen::paintSynthFluidBackdrop(
            painter, field, instrument, frame, Qt::white, QColor(61, 185, 220), QSizeF(width, height), 1.0, false);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_BackdropFrameTidalOrgan(benchmark::State& state)
{
    backdropFrame(state, SynthInstrument::tidalOrgan);
}

void BM_BackdropFrameRainAlloy(benchmark::State& state)
{
    backdropFrame(state, SynthInstrument::rainAlloy);
}

void BM_BackdropFrameConcertPiano(benchmark::State& state)
{
    backdropFrame(state, SynthInstrument::concertPiano);
}

void BM_FluidStep(benchmark::State& state)
{
    quillfen::SynthFluidField field;
    double date = 0;
    std::uint64_t index = 0;
    for (auto _ : state) {
        date += 1.0 / 30;
        field.advance(date, busyFrame(index++), SynthInstrument::aetherGlass);
        benchmark::DoNotOptimize(field.velocityX().data());
    }
}

} // namespace

// The card's width at its height, the synthesizer panel's size, and a full-desktop screen.
BENCHMARK(BM_BackdropFrameTidalOrgan)
    ->Args({330, 174})
    ->Args({760, 500})
    ->Args({1440, 900})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackdropFrameRainAlloy)->Args({330, 174})->Args({760, 500})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackdropFrameConcertPiano)->Args({330, 174})->Args({760, 500})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluidStep)->Unit(benchmark::kMicrosecond);
