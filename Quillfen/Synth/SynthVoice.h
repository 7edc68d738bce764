#pragma once

#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillfen {

enum class SynthEnvelopeStage : std::uint8_t { attack, decay, sustain, release, finished };

// The per-instrument constants: envelope, release, body decay and LFO.
struct SynthInstrumentShape {
    double attack;
    double decay;
    double sustain;
    double release;
    double bodyDecay; // concertPiano: at middle C, scaled by 2^((note - 60) / 36)
    double lfoA;
    double lfoB;
    bool vibrato;
};
const SynthInstrumentShape& synthInstrumentShape(SynthInstrument instrument);
// The body decay rate of an instrument at a note.
double synthBodyDecay(SynthInstrument instrument, int note);

// One drum hit of the studio's drum kit: twelve kinds from General MIDI percussion notes.
struct SynthDrumVoice {
    int kind = 0;
    double time = 0;
    double phase = 0;
    std::uint32_t noise = 0;
    double tone = 0;
    double pitchScale = 1;
    double decayScale = 1;
    double levelScale = 1;
    bool finished = false;

    SynthDrumVoice(std::uint8_t note, std::uint32_t seed, double variation);
    static int kindForNote(int note);
    double next(double sampleRate);
};

// An exponential decay e^(-rate x t) followed sample by sample: one multiplication per sample, and
// an exact evaluation whenever the rate, the sample rate or the sample count does not follow on.
struct SynthDecay {
    double rate = -1;
    double sampleRate = 0;
    double step = 1;
    double value = 1;
    std::uint64_t next = 0;

    double at(double decayRate, std::uint64_t sample, double rate48k);
};

// sin(x) to within 1e-9 for |x| below 2^50, without the cost of the library's argument reduction:
// to cycles in [-0.5, 0.5], folded to [-0.25, 0.25], then an odd Taylor polynomial to x^15. Written
// without branches (the rounding constant rounds to the nearest integer), so that loops over it
// vectorise and random arguments cost no mispredictions.
inline double synthSin(double radians)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double rounding = 6755399441055744.0; // 1.5 x 2^52
    double t = radians * (1.0 / twoPi);
    t -= (t + rounding) - rounding;
    const double magnitude = std::abs(t);
    t = std::copysign(std::min(magnitude, 0.5 - magnitude), t);
    const double x = t * twoPi;
    const double x2 = x * x;
    return x
        * (1.0
            + x2
                * (-1.0 / 6
                    + x2
                        * (1.0 / 120
                            + x2
                                * (-1.0 / 5040
                                    + x2
                                        * (1.0 / 362880
                                            + x2
                                                * (-1.0 / 39916800
                                                    + x2 * (1.0 / 6227020800.0 - x2 / 1307674368000.0)))))));
}

// One sounding note: an instrument voice, a drum voice or a microphone-texture voice.
struct SynthVoice {
    int note = 0;
    std::uint8_t channel = 0;
    double velocity = 0;
    std::uint64_t age = 0;
    double phaseA = 0, phaseB = 0, phaseC = 0;
    double phaseStep = 0;
    double lfoPhase = 0;
    double lfoValue = 0;
    double envelope = 0;
    SynthEnvelopeStage stage = SynthEnvelopeStage::attack;
    double filterA = 0, filterB = 0;
    double releaseRate = 0.0001;
    bool isSustained = false;
    std::uint64_t elapsedSamples = 0;
    SynthInstrument instrument = SynthInstrument::aetherGlass;
    double cycles = 0, cyclesB = 0, cyclesC = 0;
    std::optional<std::uint64_t> scoreVoiceID;
    // Gains of harmonics 1...24 from the imprint; used only while `hasImprint`.
    std::array<double, 24> imprintHarmonics{};
    bool hasImprint = false;
    std::optional<int> trackID;
    bool isStudioPlayback = false;
    int gateFrames = -1;
    std::optional<SynthDrumVoice> drum;
    std::shared_ptr<const SynthMicTexture> micTexture;
    double samplePosition = 0;
    // Per-note constants, set on the first rendered sample: velocity^1.35 and the body decay rate.
    double velocityShape = 0;
    double bodyDecayRate = 0;
    // The recipes' exponential decays (body, vibrato onset, partials) and the last envelope power.
    std::array<SynthDecay, 7> decays{};
    double poweredEnvelope = 0;
    double poweredEnvelopeOf = -1;

    // One sample of the envelope at rate `sampleRate`.
    void advanceEnvelope(double sampleRate);
};

// What a voice reads from its renderer: constant over the frames of one call.
struct SynthVoiceContext {
    double sampleRate = 48000;
    double brightness = 0;
    double texture = 0;
    double motion = 0;
    double modulation = 0;
    double pressure = 0;
    double imprintMix = 0;
    // The white-noise generator's state, for the one-sample `renderVoice`.
    std::uint64_t* noiseState = nullptr;
};

// The white-noise values one voice draws over a block, one a sample: `next` is the next value drawn
// (a state of the generator); each draw moves it on by x -> x * multiplier + increment. The voices of
// a renderer share one generator, one draw each a sample in voice order; each voice's stream steps
// over the draws of the others.
struct SynthNoiseStream {
    static constexpr std::uint64_t generatorMultiplier = 6364136223846793005ULL;
    static constexpr std::uint64_t generatorIncrement = 1;

    std::uint64_t next = 0;
    std::uint64_t multiplier = generatorMultiplier;
    std::uint64_t increment = generatorIncrement;

    // The stream that takes every `voices`-th value of the generator, starting with the state `first`.
    static SynthNoiseStream strided(std::uint64_t first, std::size_t voices);
};

// Whether the voice draws one white-noise value each sample (the instrument recipes with noise), or
// none at all (the others, drum and texture voices).
bool synthVoiceDrawsNoise(const SynthVoice& voice);

// The voice's next `frames` samples into `out` (advancing its state), and its LFO value after each
// sample into `lfo`. `noise` is used only by voices that draw noise.
void renderVoice(SynthVoice& voice, const SynthVoiceContext& context, SynthNoiseStream& noise, double* out, double* lfo,
    std::size_t frames);
// The voice's next sample, drawing its noise from `context.noiseState`.
double renderVoice(SynthVoice& voice, const SynthVoiceContext& context);

} // namespace quillfen
