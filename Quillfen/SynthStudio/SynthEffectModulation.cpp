/*
 * Evaluates the source that moves an effect's amount and converts its settings to and from JSON.
 * Nothing here keeps a running phase: frequency() gives the cycle speed, and the caller hands
 * value() the phase it has reached. Decoding returns the numbers as stored, so normalized() has to
 * run before code relies on their ranges.
 */
#include "Quillfen/SynthStudio/SynthEffectModulation.h"

#include "Quillfen/Foundation/RawValueTable.h"
#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

// Indexed by the enumerator's value, so the order must match the enum; these texts are also what
// the JSON holds.
constexpr std::array<std::string_view, 5> shapeNames{"Sine", "Triangle", "Ramp", "Steps", "Envelope"};
constexpr std::array<double, 6> allowedBeats{0.25, 0.5, 1, 2, 4, 8};

} // namespace

std::string_view rawValue(SynthModulationShape shape)
{
    return shapeNames[static_cast<std::size_t>(shape)];
}

std::optional<SynthModulationShape> synthModulationShapeFromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < shapeNames.size(); ++i) {
        if (shapeNames[i] == text) {
            return static_cast<SynthModulationShape>(i);
        }
    }
    return std::nullopt;
}

double value(SynthModulationShape shape, double phase)
{
    // Rounding down wraps negative phases too: -0.25 becomes 0.75.
    const double p = phase - std::floor(phase);
    switch (shape) {
    case SynthModulationShape::sine:
        return std::sin(2 * std::numbers::pi * p);
    case SynthModulationShape::triangle:
        // Rises from -1 at phase 0 to 1 at 0.5, then falls back.
        return 1 - 4 * std::abs(p - 0.5);
    case SynthModulationShape::ramp:
        return 2 * p - 1;
    case SynthModulationShape::steps:
        if (p < 0.25) {
            return -1;
        }
        if (p < 0.5) {
            return 0.5;
        }
        return p < 0.75 ? -0.5 : 1;
    case SynthModulationShape::envelope:
        return 0;
    }
    return 0;
}

SynthEffectModulation SynthEffectModulation::normalized() const
{
    SynthEffectModulation result = *this;
    result.rate = std::isfinite(rate) ? std::clamp(rate, 0.0, 1.0) : 0.4;
    result.depth = std::isfinite(depth) ? std::clamp(depth, 0.0, 1.0) : 0.0;
    // Exact comparison works because all six values are exact in binary; 3 is dropped, not moved
    // to the nearest.
    if (beats && std::find(allowedBeats.begin(), allowedBeats.end(), *beats) == allowedBeats.end()) {
        result.beats.reset();
    }
    return result;
}

double SynthEffectModulation::frequency(double bpm) const
{
    if (beats) {
        // At 120 bpm, 0.5 beats give 120 / 30 = 4 Hz. Needs non-zero beats, which normalized()
        // ensures.
        return bpm / (60 * *beats);
    }
    // Exponential from 0.05 Hz at rate 0 to 12 Hz at rate 1.
    return 0.05 * std::pow(240.0, rate);
}

nlohmann::ordered_json encodeSynthEffectModulation(const SynthEffectModulation& modulation)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["shape"] = rawValue(modulation.shape);
    json["rate"] = modulation.rate;
    json["depth"] = modulation.depth;
    if (modulation.beats) {
        json["beats"] = *modulation.beats;
    }
    return json;
}

Result<SynthEffectModulation, std::string> decodeSynthEffectModulation(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto shapeText = decoder.requiredString("shape");
    const auto rate = decoder.requiredDouble("rate");
    const auto depth = decoder.requiredDouble("depth");
    const auto beats = decoder.optionalDouble("beats");
    // One check covers all four reads and must precede the dereferences below.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    const auto shape = synthModulationShapeFromRawValue(*shapeText);
    if (!shape) {
        return Failure(detail::invalidRawValueMessage("SynthModulationShape", *shapeText));
    }
    return SynthEffectModulation{*shape, *rate, *depth, beats};
}

} // namespace quillfen
