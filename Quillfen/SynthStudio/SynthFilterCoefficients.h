#pragma once

#include "Quillfen/SynthStudio/SynthPedalKind.h"

#include <cmath>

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
    // gives 0. (Inline: the effects run it for every frame.)
    double process(double x, const SynthFilterCoefficients& c)
    {
        const double y = c.b0 * x + z1;
        // Not finite, or beyond 100 (a NaN fails the comparison).
        if (!(std::abs(y) <= 100)) {
            z1 = 0;
            z2 = 0;
            return 0;
        }
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    bool operator==(const SynthBiquadState&) const = default;
};

} // namespace quillfen
