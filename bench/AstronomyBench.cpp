#include "core/astronomy/LunarCalculator.h"
#include "core/astronomy/MarsMissionCalculator.h"
#include "core/astronomy/PlanetaryEphemeris.h"

#include <benchmark/benchmark.h>

namespace {

const quillfen::Date moment = quillfen::Date::fromUnix(1780272000); // 2026-06-01

// One Mars geometry: two transfer-window searches and the closest approach, about 4,250 Earth and
// Mars positions in all.
void marsMissionGeometry(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillfen::MarsMissionCalculator::geometry(moment));
    }
}
BENCHMARK(marsMissionGeometry)->Unit(benchmark::kMillisecond);

// One lunar snapshot, with its search for the next rise or set (up to 432 samples of the series).
// Near the pole in a stretch where the Moon stays down, the search runs all three days.
void lunarSnapshot(benchmark::State& state)
{
    const double latitude = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillfen::LunarCalculator::snapshot(moment, latitude, 16.4));
    }
}
BENCHMARK(lunarSnapshot)->Arg(48)->Arg(82)->Unit(benchmark::kMicrosecond);

// The eight planets for one moment.
void planetPositions(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillfen::PlanetaryEphemeris::positions(moment));
    }
}
BENCHMARK(planetPositions)->Unit(benchmark::kMicrosecond);

} // namespace
