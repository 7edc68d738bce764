#pragma once

#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The waveform of an effect's modulation source. The raw value is the JSON text.
enum class SynthModulationShape {
    sine,
    triangle,
    ramp,
    steps,
    envelope,
};

std::string_view rawValue(SynthModulationShape shape);
std::optional<SynthModulationShape> synthModulationShapeFromRawValue(std::string_view text);
// The shape's value at a phase (only its fractional part counts), −1...1; 0 for `envelope`, which
// follows the detector level instead of a phase.
double value(SynthModulationShape shape, double phase);

// The optional source that moves an effect's amount: a free-running or tempo-synced oscillator of a
// shape, or an envelope follower of the effect's detector level.
struct SynthEffectModulation {
    SynthModulationShape shape = SynthModulationShape::sine;
    // Free-running rate 0...1: 0.05 × 240^rate Hz.
    double rate = 0;
    // How far the source moves the amount, 0...1.
    double depth = 0;
    // When present (0.25, 0.5, 1, 2, 4 or 8), one cycle every that many beats; `rate` is then unused.
    std::optional<double> beats;

    // `rate` and `depth` clamped to 0...1 (a rate that is not finite becomes 0.4, a depth 0), `beats`
    // dropped unless it is one of the six allowed values.
    SynthEffectModulation normalized() const;
    // The source's frequency in Hz at a tempo.
    double frequency(double bpm) const;

    bool operator==(const SynthEffectModulation&) const = default;
};

// JSON object {"shape", "rate", "depth", "beats" (left out when absent)}.
nlohmann::ordered_json encodeSynthEffectModulation(const SynthEffectModulation& modulation);
// Requires "shape" (a known raw value), "rate" and "depth"; "beats" may be missing or null. Does not
// normalise.
Result<SynthEffectModulation, std::string> decodeSynthEffectModulation(const nlohmann::json& json);

} // namespace quillfen
