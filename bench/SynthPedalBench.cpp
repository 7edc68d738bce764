// Track effects: a chain of four effects of one kind processing one second of a stereo signal at
// 48,000 Hz, frame by frame as the studio's frame mix runs them. Reports how many seconds of audio
// such a chain processes per second of one core.

#include "Quillfen/SynthStudio/SynthPedalDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace quillfen {

namespace {

constexpr int sampleRate = 48000;

void processFourEffects(benchmark::State& state)
{
    const auto kind = static_cast<SynthPedalKind>(state.range(0));
    std::vector<double> signal(sampleRate);
    for (int n = 0; n < sampleRate; ++n)
        signal[static_cast<std::size_t>(n)] = 0.4 * std::sin(2 * std::numbers::pi * 220 * n / sampleRate);
    std::vector<std::unique_ptr<SynthPedalDSP>> chain;
    for (int i = 0; i < 4; ++i) {
        SynthPedalSettings settings = SynthPedalSettings::newEffect(kind);
        settings.amount = 0.2 + 0.2 * i;
        settings.character = 0.6;
        // One of the four with a modulation source, one driven by a sidechain.
        if (i == 1)
            settings.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.5, 0.4, 1.0};
        if (i == 2)
            settings.sidechainTrack = 0;
        chain.push_back(std::make_unique<SynthPedalDSP>(settings));
    }
    for (auto _ : state) {
        double sum = 0;
        for (const double x : signal) {
            double left = x;
            double right = -x;
            for (auto& pedal : chain) {
                const bool own = !pedal->settings.sidechainTrack;
                const auto out = pedal->process(std::abs(x), own, left, right, 120);
                left = out.first;
                right = out.second;
            }
            sum += left + right;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["processed_seconds_per_second"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(processFourEffects)->DenseRange(0, static_cast<int>(synthPedalKindCount) - 1)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quillfen
