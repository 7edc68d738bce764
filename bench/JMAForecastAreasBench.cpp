// The forecast areas the program ships (the build's resource bundle), as every forecast request takes
// them: the whole file read and decoded, then one point looked up. Goal: cheap beside the forecast's own
// requests to the agency (round trips of tens to hundreds of milliseconds each, made on the same turn of
// the main thread): under 20 ms for the read, the decoding and the lookup together on a loaded machine,
// the lookup alone under 2 ms wherever the point lies, and the decoded list under 4 MiB.
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Weather/JMAForecastArea.h"
#include "bench/CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quillfen::JMAForecastArea;

const std::string& shippedPath()
{
    static const std::string path = quillfen::applicationResourceFolder() + "/JMAForecastAreas.json";
    return path;
}

const std::vector<JMAForecastArea>& shippedAreas()
{
    static const std::vector<JMAForecastArea> areas = [] {
        auto loaded = JMAForecastArea::loadAreas(shippedPath());
        if (!loaded) {
            std::fprintf(stderr, "%s: %s\n", shippedPath().c_str(), loaded.error().message().c_str());
            std::exit(1);
        }
        return loaded.value();
    }();
    return areas;
}

// The places asked: inside an outline (Tokyo), 0.04 degree off a coast (found by the distance to every
// outline) and far away (Paris: every segment visited, nothing found).
struct Place {
    double latitude;
    double longitude;
};
const Place places[] = {{35.6895, 139.6917}, {35.7332, 140.9191}, {48.8566, 2.3522}};

void labelPlace(benchmark::State& state)
{
    static const char* names[] = {"Tokyo", "off the coast", "Paris"};
    state.SetLabel(names[state.range(0)]);
}

// What one forecast request costs: the file read and decoded, the point looked up.
void forecastRequest(benchmark::State& state)
{
    const Place place = places[state.range(0)];
    for (auto _ : state) {
        auto loaded = JMAForecastArea::loadAreas(shippedPath());
        benchmark::DoNotOptimize(JMAForecastArea::area(place.latitude, place.longitude, loaded.value()));
    }
    labelPlace(state);
}
BENCHMARK(forecastRequest)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The lookup alone, over a list already decoded (the JMA forecast client's and the wallpaper's).
void lookUp(benchmark::State& state)
{
    const auto& areas = shippedAreas();
    const Place place = places[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(JMAForecastArea::area(place.latitude, place.longitude, areas));
    }
    labelPlace(state);
}
BENCHMARK(lookUp)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// What the decoded list holds in memory, and the most that reading and decoding it holds at once (the
// file's text and its parsed document beside the list being made).
void memory(benchmark::State& state)
{
    long held = 0;
    long peak = 0;
    std::size_t areas = 0;
    for (auto _ : state) {
        const long before = quillfen::bench::heldBytes.load();
        quillfen::bench::resetPeakHeldBytes();
        auto loaded = JMAForecastArea::loadAreas(shippedPath());
        held = quillfen::bench::heldBytes.load() - before;
        peak = quillfen::bench::peakHeldBytes.load() - before;
        areas = loaded.value().size();
    }
    state.counters["areas"] = static_cast<double>(areas);
    state.counters["list_MiB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(memory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
