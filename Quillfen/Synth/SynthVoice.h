#pragma once

#include "Quillfen/Synth/SynthInstrument.h"
#include "Quillfen/Synth/SynthMicTexture.h"

#include <array>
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
// to cycles in [-0.5, 0.5], folded to [-0.25, 0.25], then an odd Taylor polynomial to x^15.
inline double synthSin(double radians)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    double t = radians * (1.0 / twoPi);
    t -= static_cast<double>(static_cast<long long>(t + (t >= 0 ? 0.5 : -0.5)));
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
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

// What a voice reads from its renderer for one sample.
struct SynthVoiceContext {
    double sampleRate = 48000;
    double brightness = 0;
    double texture = 0;
    double motion = 0;
    double modulation = 0;
    double pressure = 0;
    double imprintMix = 0;
    std::uint64_t* noiseState = nullptr;
};

// The voice's next sample (advancing its state).
double renderVoice(SynthVoice& voice, const SynthVoiceContext& context);

} // namespace quillfen
