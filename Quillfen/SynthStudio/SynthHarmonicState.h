#pragma once

#include "Quillfen/SynthStudio/SynthFilterCoefficients.h"
#include "Quillfen/SynthStudio/SynthPedalKind.h"

namespace quillfen {

// The state an effect keeps for its filter, oscillator, compressor and wavefolder, set at the control
// rate by `update` and advanced every frame by the effect.
struct SynthHarmonicState {
    // The filter kinds' biquad.
    SynthFilterCoefficients coefficients;
    SynthBiquadState left;
    SynthBiquadState right;
    // Oscillator phase 0...1 of the ring modulator and the tremolo, and its advance per frame.
    double phase = 0;
    double step = 0;
    // Compressor: level follower (linear), gain applied now and asked for (linear), release
    // coefficient per frame, threshold in dB.
    double detector = 0;
    double gain = 1;
    double targetGain = 1;
    double release = 0.999;
    double threshold = -24;
    // Detector levels below this lie clearly under the threshold (by more than rounding can move
    // them), where the target gain is 1 without working out the level in dB; 0 until the first update.
    double quietDetector = 0;
    // Wavefolder: the previous inputs and the DC blocker's states.
    double previousL = 0;
    double previousR = 0;
    double dcInputL = 0;
    double dcInputR = 0;
    double dcOutputL = 0;
    double dcOutputR = 0;

    // The control-rate update for a kind, with the effect's amount and character (both 0...1).
    void update(SynthPedalKind kind, double amount, double character);
    // The compressor's target gain for the detector as it is now, with the threshold of the last update.
    void followDetector();

    bool operator==(const SynthHarmonicState&) const = default;
};

} // namespace quillfen
