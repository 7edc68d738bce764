#pragma once

#include "Quillfen/SynthStudio/SynthEffectReadout.h"
#include "Quillfen/SynthStudio/SynthHarmonicState.h"
#include "Quillfen/SynthStudio/SynthPedalSettings.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// The processing state of one track effect, run at 48,000 frames a second under the renderer's lock.
// The studio runs it over a block of frames at a time (`processBlock`), which gives exactly what the
// same frames one by one (`process`) give; neither allocates: the delay buffer is made with the
// processor or by `prepareDelayBuffer()`.
//
// What the two knobs set, by kind (E = amount after modulation, C = character):
//   analog delay, tape echo   delay 45...845 ms, feedback 0...0.82
//   classic, stage phaser     sweep rate 0.05...3.05 Hz, sweep depth (4 or 12 all-pass stages)
//   distortion                drive 1...36, tone
//   granulator                grain length 20...280 ms, pitch motion and stereo spread
//   low-, high-, band-pass    frequency 30 Hz...18 kHz, Q 0.5...12
//   comb resonator            pitch 40...1,600 Hz, feedback 0...0.92
//   wavefolder                fold gain 1...12, bias −0.25...+0.25
//   ring modulator            carrier 20 Hz...2 kHz, third-harmonic share 0...0.25
//   tremolo                   rate 0.05...12 Hz, depth
//   sidechain compressor      threshold −48...0 dB, release 30...800 ms (4:1)
class SynthPedalDSP {
public:
    static constexpr int phaserStages = 12;

    // A processor for the settings (normalised), fading in from silence, with a zero-filled delay
    // buffer of the kind's size.
    explicit SynthPedalDSP(const SynthPedalSettings& settings);

    // Processes one stereo frame. `sidechainLevel` is the detector level when `useOwnLevel` is off
    // (the settings name a sidechain track); otherwise the frame's own peak is used. `bpm` is the
    // studio tempo. Returns (left, right).
    std::pair<double, double> process(double sidechainLevel, bool useOwnLevel, double left, double right, double bpm);
    // Processes `frames` stereo frames in place. `sidechain` holds each frame's detector level when the
    // settings name a sidechain track; without it (null) each frame's own peak is used.
    void processBlock(double* left, double* right, const double* sidechain, std::size_t frames, double bpm);

    // The live values for the effect's view.
    SynthEffectReadout readout() const;

    // True while any filter, tone, phaser or DC-blocker state, or any delay-buffer value, has a
    // magnitude above 0.000001.
    bool isRinging() const;

    // The channel's (0 or 1) value `delay` frames back from `cursor`, linearly interpolated; a delay
    // below 1 (or not a number) reads one frame back. Needs a buffer.
    double read(int channel, double delay) const;

    // Gives a kind that uses a delay buffer a zero-filled one when it has none (cursor and tones
    // reset); nothing otherwise.
    void prepareDelayBuffer();
    // Frees the delay buffer and zeroes the phaser stages of an idle effect; delay kinds then pass
    // their input unchanged until `prepareDelayBuffer()`.
    void releaseIdleMemory();

    // Current settings: normalised when made and when edited; automation replaces them as recorded.
    SynthPedalSettings settings;
    // Interleaved stereo frames; empty when the kind has none or after the engine freed it.
    std::vector<float> delay;
    // Frame index at which the next input frame is written.
    int cursor = 0;
    // Phase 0...1 of the internal oscillator.
    double phase = 0;
    // One-pole states: echo tone, distortion tone, comb damping.
    double toneL = 0;
    double toneR = 0;
    std::array<double, phaserStages> allpassL{};
    std::array<double, phaserStages> allpassR{};
    // Granulator window phase 0...1.
    double grainPhase = 0;
    // Smoothed wet share, amount and character.
    double wet = 0;
    double amount = 0;
    double character = 0;
    // sin(2π × phase), refreshed every 32 frames.
    double modulation = 0;
    // Frame counter 0...31 of the control rate.
    int controlCounter = 0;
    SynthHarmonicState harmonic;
    // The modulation source: phase, envelope follower, largest detector level since the last control
    // update, last value.
    double modPhase = 0;
    double modEnvelope = 0;
    double modPeak = 0;
    double modValue = 0;
    // The amount after modulation, used by the sound.
    double effectiveAmount = 0;

private:
    struct HarmonicInputs {
        SynthPedalKind kind;
        double amount;
        double character;
    };
    // The block loop of the settings' kind, in the plain and in the wide build (SynthWideVectors.h).
    template <bool Wide>
    SYNTH_WIDE_INLINED void runKind(
        double* left, double* right, const double* sidechain, std::size_t frames, double bpm);
    void runKindWide(double* left, double* right, const double* sidechain, std::size_t frames, double bpm);
    // The block loop of one kind: the state lives in locals for the whole block and goes back to the
    // members at its end (and around each control update).
    template <SynthPedalKind Kind, bool Wide>
    void runBlock(double* left, double* right, const double* sidechain, std::size_t frames, double bpm);
    // The control-rate update: the modulation source, the effective amount and `harmonic`.
    void controlUpdate(double bpm);
    void updateHarmonic();
    // What the last control-rate update of `harmonic` was made with.
    std::optional<HarmonicInputs> m_harmonicInputs;
};

} // namespace quillfen
