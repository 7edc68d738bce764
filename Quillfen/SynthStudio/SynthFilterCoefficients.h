#pragma once

#include "Quillfen/SynthStudio/SynthPedalKind.h"

namespace quillfen {

// The coefficients of a biquad filter, already divided by a0. The default passes the signal unchanged.
struct SynthFilterCoefficients {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;

    SynthFilterCoefficients() = default;
    // The resonant filter of a filter kind at 48,000 Hz: frequency 30 × 600^amount Hz (amount clamped to
    // 0...1), Q 11.5 × character + 0.5. Kinds that are not filters get the pass-through.
    SynthFilterCoefficients(SynthPedalKind kind, double amount, double character);

    // The magnitude that an effect with these coefficients and this wet mix has at a frequency in Hz.
    double response(double frequency, double mix) const;

    bool operator==(const SynthFilterCoefficients&) const = default;
};

// The two delay states of one channel of a biquad (transposed direct form II).
struct SynthBiquadState {
    double z1 = 0;
    double z2 = 0;

    // One filter step. An output that is not finite or above 100 in magnitude resets both states and
    // gives 0.
    double process(double x, const SynthFilterCoefficients& coefficients);

    bool operator==(const SynthBiquadState&) const = default;
};

} // namespace quillfen
