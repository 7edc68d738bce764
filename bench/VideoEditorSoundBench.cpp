// A clip's sound through the video editor's per-clip processing on one core, stereo at 48 kHz in blocks
// of 1,024 frames: the 31-band graphic equaliser with every band in use followed by the strong
// compression preset working on a loud signal; and the whole lane tap, which adds the sound settings'
// high-pass, hum notches, gate, level automation and pan. The "realtime" counter is seconds of sound
// per second of work; goal at least 200.

#include "Quillfen/VideoEditor/Render/VideoEditorDynamicsProcessor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"
#include "Quillfen/VideoEditor/Render/VideoEditorGraphicEqualizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace quillfen;

constexpr double rate = 48000;
constexpr std::size_t block = 1024;
constexpr std::size_t blocks = 47; // about a second

// A second of loud music-like sound: two tones and noise, different on each side.
std::vector<float> program()
{
    std::vector<float> audio(block * blocks * 2);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < block * blocks; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.2;
        const double t = static_cast<double>(i) / rate;
        audio[i * 2] = static_cast<float>(0.4 * std::sin(2 * 3.141592653589793 * 220 * t) + noise);
        audio[i * 2 + 1] = static_cast<float>(0.4 * std::sin(2 * 3.141592653589793 * 330 * t) - noise);
    }
    return audio;
}

std::vector<double> smileCurve()
{
    std::vector<double> gains(31);
    for (int i = 0; i < 31; ++i)
        gains[static_cast<std::size_t>(i)] = 9 * std::cos(2 * 3.141592653589793 * i / 30.0) + 0.5;
    return gains;
}

void reportRealtime(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.iterations() * block * blocks) / rate;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_EqualizerAndDynamics(benchmark::State& state)
{
    const std::vector<float> source = program();
    std::vector<float> audio = source;
    VideoEditorGraphicEqualizer equalizer(rate, 2);
    equalizer.setGains(smileCurve());
    VideoEditorDynamicsProcessor dynamics(rate, 2);
    dynamics.setSettings(*videoEditorCompressorSettings(VideoEditorCompression::strong));
    for (auto _ : state) {
        audio = source;
        for (std::size_t b = 0; b < blocks; ++b) {
            float* data = audio.data() + b * block * 2;
            equalizer.process(data, block);
            dynamics.process(data, block);
        }
        benchmark::DoNotOptimize(audio.data());
    }
    reportRealtime(state);
}
BENCHMARK(BM_EqualizerAndDynamics)->Unit(benchmark::kMillisecond);

void BM_LaneTapEveryStage(benchmark::State& state)
{
    const std::vector<float> source = program();
    std::vector<float> audio = source;
    VideoEditorEqualizerSegment segment;
    segment.start = 0;
    segment.end = 3600;
    segment.equalizer = VideoEditorEqualizer(smileCurve());
    segment.compression = VideoEditorCompression::strong;
    segment.sound.pan = -0.3;
    segment.sound.highPass = 80;
    segment.sound.humHz = 50;
    segment.sound.gateEnabled = true;
    segment.sound.volumePoints = {{Uuid::random(), 0, 0.8}, {Uuid::random(), 1000, 1.2}};
    auto tap = VideoEditorEqualizerTap::make({segment}, nullptr);
    tap->prepare(rate, 2, block);
    double time = 0;
    for (auto _ : state) {
        audio = source;
        for (std::size_t b = 0; b < blocks; ++b) {
            tap->process(audio.data() + b * block * 2, block, false, time);
            time += static_cast<double>(block) / rate;
        }
        benchmark::DoNotOptimize(audio.data());
    }
    reportRealtime(state);
}
BENCHMARK(BM_LaneTapEveryStage)->Unit(benchmark::kMillisecond);

} // namespace
