#pragma once

namespace quillfen {

// The live values of an effect that its view draws.
struct SynthEffectReadout {
    // Position 0...1 in the cycle that moves the effect.
    double phase = 0;
    // The set amount after modulation (the sound reaches it within milliseconds).
    double amount = 0;
    // The set character (the sound reaches it within milliseconds).
    double character = 0;
    // The modulation follower for the envelope shape, otherwise the compressor detector.
    double envelope = 0;
    // The compressor's current linear gain (1 for other kinds).
    double gain = 1;
    // The effect's internal oscillator phase.
    double processorPhase = 0;

    bool operator==(const SynthEffectReadout&) const = default;
};

} // namespace quillfen
