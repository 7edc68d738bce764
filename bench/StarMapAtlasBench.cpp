// The star map's snapshot of the full catalogue this build made (goal: under 5 ms), and one frame of
// the orbital atlas (goal: under 8 ms) and of the star chart, drawn into an image.
#include "Quillfen/Astronomy/SkyProjection.h"
#include "Quillfen/Astronomy/Views/PlanetaryOrbitCanvas.h"
#include "Quillfen/Astronomy/Views/StarMapCanvas.h"
#include "bench/BenchSupport.h"
#include "core/astronomy/LunarCalculator.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const quillfen::Date moment = quillfen::Date::fromUnix(1797202800); // 2026-12-13 23:00 UTC

const quillfen::StarCatalog& catalog()
{
    static const quillfen::StarCatalog loaded = [] {
        auto outcome = quillfen::StarCatalog::load(quillfen::StarCatalog::resourceDirectory());
        if (!outcome) {
            std::fprintf(stderr, "the star catalogue could not be loaded: %s\n", outcome.error().detail.c_str());
            std::exit(1);
        }
        return outcome.value();
    }();
    return loaded;
}

// Every star and figure line of the catalogue projected for London.
void starMapSnapshot(benchmark::State& state)
{
    const auto& stars = catalog();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillfen::StarMapSnapshot::compute(stars, moment, 51.5, -0.12));
    }
    state.counters["stars"] = static_cast<double>(stars.stars.size());
}
BENCHMARK(starMapSnapshot)->Unit(benchmark::kMillisecond);

// One atlas frame as the view draws it: the ephemeris and phase for the date, then the canvas.
void orbitalAtlasFrame(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("StarMapAtlasBench");
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        quillfen::PlanetaryOrbitCanvas canvas;
        const auto positions = quillfen::PlanetaryEphemeris::positions(moment);
        canvas.positions.assign(positions.begin(), positions.end());
        canvas.lunarPhaseFraction = quillfen::LunarCalculator::phaseFraction(moment);
        canvas.selectedBody = quillfen::SolarSystemBody::mars;
        canvas.paint(painter, image.size());
    }
}
BENCHMARK(orbitalAtlasFrame)->Unit(benchmark::kMillisecond);

// One star chart frame of that snapshot.
void starMapFrame(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("StarMapAtlasBench");
    const auto snapshot = quillfen::StarMapSnapshot::compute(catalog(), moment, 51.5, -0.12);
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        quillfen::StarMapCanvas canvas;
        canvas.snapshot = &snapshot;
        benchmark::DoNotOptimize(canvas.paint(painter, image.size()));
    }
}
BENCHMARK(starMapFrame)->Unit(benchmark::kMillisecond);

} // namespace
