// The DJ deck's engines: the analysis of a six-minute stereo track at 48,000 Hz (tempo, overview and
// snares, as a load runs them), and two decks rendering at once in buffers of 512 frames with both
// filters sweeping, one of them scratching back and forth with an update before every buffer as a
// gesture sends them. Reports how many times faster than real time one core works, and counts every
// allocation made while rendering (operator new is replaced here): the render path must make none.

#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"
#include "Quillfen/DJDeck/DJDeckTrackAnalysis.h"
#include "bench/CountingAllocator.h"
#include "tests/Quillfen/DJDeck/DJDeckTestTracks.h"

#include <benchmark/benchmark.h>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;
constexpr double trackSeconds = 360;
constexpr std::size_t bufferFrames = 512;
constexpr double renderSeconds = 60;

// A six-minute stereo drum pattern with noise, made once.
const std::shared_ptr<const DJDeckPCMBuffer>& sixMinuteTrack()
{
    static const std::shared_ptr<const DJDeckPCMBuffer> track = [] {
        djdeck_tracks::DrumPattern pattern;
        pattern.bpm = 126;
        pattern.seconds = trackSeconds;
        pattern.sampleRate = sampleRate;
        pattern.noise = 0.02;
        return djdeck_tracks::pcmBuffer(djdeck_tracks::drumPattern(pattern), sampleRate);
    }();
    return track;
}

void DJDeckTrackAnalysisOfSixMinutes(benchmark::State& state)
{
    const DJDeckPCMBuffer& track = *sixMinuteTrack();
    for (auto _ : state) {
        const std::optional<double> bpm = detectDJDeckBPM(track);
        DJDeckTrackAnalysis analysis = analyzeDJDeckTrack(track);
        benchmark::DoNotOptimize(bpm);
        benchmark::DoNotOptimize(analysis.snareTimes.data());
    }
    state.counters["track_seconds_per_second"]
        = benchmark::Counter(trackSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DJDeckTrackAnalysisOfSixMinutes)->Unit(benchmark::kMillisecond);

void DJDeckTwoDecksRenderingWithFiltersAndScratching(benchmark::State& state)
{
    long allocationsWhileRendering = 0;
    std::vector<float> left(bufferFrames);
    std::vector<float> right(bufferFrames);
    float* buffers[] = {left.data(), right.data()};
    for (auto _ : state) {
        state.PauseTiming();
        DJDeckPCMRenderer playing(sixMinuteTrack());
        DJDeckPCMRenderer scratching(sixMinuteTrack());
        playing.setHighPassAmount(0.6);
        playing.setLowPassEnabled(true);
        playing.startPlaying();
        scratching.setLowPassEnabled(true);
        scratching.seek(60);
        scratching.beginScratch();
        const long before = bench::allocations.load();
        state.ResumeTiming();
        const auto buffersToRender = static_cast<std::size_t>(renderSeconds * sampleRate) / bufferFrames;
        for (std::size_t i = 0; i < buffersToRender; ++i) {
            // A gesture swinging a quarter of a second either way, half a second a swing.
            const double phase = static_cast<double>(i % 94) / 94;
            const double speed = phase < 0.5 ? 2.0 : -2.0;
            scratching.updateScratch((60 + 0.25 * std::sin(phase * 2 * 3.14159265)) * sampleRate, speed);
            scratching.setHighPassAmount(phase);
            playing.render(bufferFrames, buffers, 2);
            scratching.render(bufferFrames, buffers, 2);
        }
        state.PauseTiming();
        allocationsWhileRendering += bench::allocations.load() - before;
        benchmark::DoNotOptimize(left.data());
        state.ResumeTiming();
    }
    state.counters["rendered_seconds_per_second"]
        = benchmark::Counter(renderSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_while_rendering"] = static_cast<double>(allocationsWhileRendering);
    if (allocationsWhileRendering != 0)
        state.SkipWithError("the render path allocated");
}
BENCHMARK(DJDeckTwoDecksRenderingWithFiltersAndScratching)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quillfen
