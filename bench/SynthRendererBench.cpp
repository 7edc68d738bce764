// The synthesizer's renderer: ten seconds of sixteen voices at 48,000 Hz in buffers of 512 frames,
// as the audio output asks for them, alone and with the studio playing four recorded tracks of four
// effects each. Reports how many times faster than real time one core renders, and counts every
// allocation made while rendering (operator new is replaced here): the render path must make none.
// The studio at full load runs in both builds of the render loops (SynthWideVectors.h), which must
// give the same samples.

#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"
#include "bench/CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace quillfen {

namespace {

constexpr int sampleRate = 48000;
constexpr std::uint32_t bufferFrames = 512;
constexpr int seconds = 10;

// Renders ten seconds per iteration of a renderer that `setup` has prepared (outside the timing),
// and reports the speed and the allocations made while rendering.
template <typename Setup> void measureRendering(benchmark::State& state, Setup setup)
{
    long allocationsWhileRendering = 0;
    std::vector<float> left(bufferFrames);
    std::vector<float> right(bufferFrames);
    float* buffers[] = {left.data(), right.data()};
    for (auto _ : state) {
        state.PauseTiming();
        SynthDSPRenderer renderer;
        renderer.setAcceptsInput(true);
        setup(renderer);
        const long before = bench::allocations.load();
        state.ResumeTiming();
        for (int frame = 0; frame < sampleRate * seconds; frame += bufferFrames)
            renderer.render(bufferFrames, buffers, 2, sampleRate);
        state.PauseTiming();
        allocationsWhileRendering += bench::allocations.load() - before;
        benchmark::DoNotOptimize(left.data());
        state.ResumeTiming();
    }
    state.counters["rendered_seconds_per_second"]
        = benchmark::Counter(static_cast<double>(seconds * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_while_rendering"] = static_cast<double>(allocationsWhileRendering);
    if (allocationsWhileRendering != 0)
        state.SkipWithError("the render path allocated");
}

void holdSixteenVoices(SynthDSPRenderer& renderer)
{
    std::lock_guard guard(renderer.lock());
    for (int i = 0; i < 16; ++i)
        renderer.handle(
            SynthMIDIMessage::noteOn(static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>(40 + 3 * i), 100));
}

void renderSixteenVoices(benchmark::State& state)
{
    const auto instrument = static_cast<SynthInstrument>(state.range(0));
    measureRendering(state, [instrument](SynthDSPRenderer& renderer) {
        renderer.setParameters({instrument, 0, 0.6, 0.4, 0.3, 0.3, 0.8});
        holdSixteenVoices(renderer);
    });
}

// A sustained pad, the detuned strings, the piano (the costliest recipe) and the FM bell.
BENCHMARK(renderSixteenVoices)
    ->Arg(static_cast<int>(SynthInstrument::velvetCurrent))
    ->Arg(static_cast<int>(SynthInstrument::solarStrings))
    ->Arg(static_cast<int>(SynthInstrument::concertPiano))
    ->Arg(static_cast<int>(SynthInstrument::aetherGlass))
    ->Unit(benchmark::kMillisecond);

// The studio at full load: a four-bar loop at 120 bpm on all four tracks, each with four effects (an
// echo, a phaser, a filter and a compressor keyed by track 0) and a note every eighth, under sixteen
// held live voices.
void setUpStudio(SynthDSPRenderer& renderer)
{
    renderer.setParameters({SynthInstrument::solarStrings, 0, 0.6, 0.4, 0.3, 0.3, 0.8});
    {
        std::lock_guard guard(renderer.lock());
        auto& studio = renderer.studio();
        studio.songMode = false;
        studio.midiEnabled = true;
        studio.metronome = true;
        const SynthInstrument sounds[] = {SynthInstrument::concertPiano, SynthInstrument::marimba,
            SynthInstrument::uprightBass, SynthInstrument::aetherGlass};
        for (int t = 0; t < SynthTrackStudio::trackCount; ++t) {
            auto& track = studio.track(t);
            track.sound.instrument = sounds[t];
            track.instrumentID = std::string(rawValue(sounds[t]));
            std::vector<SynthTrackNote> notes;
            for (std::uint32_t i = 0; i < 32; ++i)
                notes.push_back({i * 0.5, 0.4, i + 1, i * 977,
                    static_cast<std::uint8_t>(48 + (i * 5 + static_cast<std::uint32_t>(t) * 7) % 24), 100, 0, 0});
            track.notes = std::make_shared<SynthNoteStorage>(notes);
            track.controllers = {{0.5, 0, 1, 40}, {8.25, 0, 1, 90}};
            for (const auto kind : {SynthPedalKind::analogDelay, SynthPedalKind::classicPhaser, SynthPedalKind::lowpass,
                     SynthPedalKind::sidechainCompressor}) {
                SynthPedalSettings settings;
                settings.id = Uuid::random();
                settings.kind = kind;
                settings.mix = 0.5;
                if (kind == SynthPedalKind::sidechainCompressor && t != 0)
                    settings.sidechainTrack = 0;
                track.pedals.push_back(std::make_unique<SynthPedalDSP>(settings));
            }
        }
        studio.play();
    }
    holdSixteenVoices(renderer);
}

// The studio at full load in the render loops' plain build (argument 0) and, where the processor has
// them, their wide build (argument 1, as the program runs them).
void renderStudioWithSixteenVoices(benchmark::State& state)
{
    setSynthWideVectors(state.range(0) != 0);
    measureRendering(state, setUpStudio);
    setSynthWideVectors(true);
}

BENCHMARK(renderStudioWithSixteenVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Four seconds of the studio at full load in each build of the render loops: the wide build must give
// the same samples bit for bit.
void wideBuildRendersLikeThePlainOne(benchmark::State& state)
{
    const auto renderFourSeconds = [](bool wide) {
        setSynthWideVectors(wide);
        SynthDSPRenderer renderer;
        renderer.setAcceptsInput(true);
        setUpStudio(renderer);
        // Four hundred buffers: a little more than four seconds.
        std::vector<float> left(400 * bufferFrames);
        std::vector<float> right(400 * bufferFrames);
        for (std::size_t frame = 0; frame < left.size(); frame += bufferFrames) {
            float* buffers[] = {left.data() + frame, right.data() + frame};
            renderer.render(bufferFrames, buffers, 2, sampleRate);
        }
        setSynthWideVectors(true);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    long differing = 0;
    for (auto _ : state) {
        const std::vector<float> plain = renderFourSeconds(false);
        const std::vector<float> wide = renderFourSeconds(true);
        differing = 0;
        for (std::size_t i = 0; i < plain.size(); ++i)
            differing += std::bit_cast<std::uint32_t>(plain[i]) != std::bit_cast<std::uint32_t>(wide[i]);
    }
    state.counters["differing_samples"] = static_cast<double>(differing);
    state.counters["wide_build"] = synthWideVectors() ? 1 : 0;
    if (differing != 0)
        state.SkipWithError("the wide build renders other samples than the plain one");
}

BENCHMARK(wideBuildRendersLikeThePlainOne)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quillfen
