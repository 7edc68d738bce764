#pragma once

#include "Quillfen/SynthStudio/SynthEffectModulation.h"
#include "Quillfen/SynthStudio/SynthPedalKind.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace quillfen {

// What the user sets on one effect of a track's chain; also what automation records and sessions
// store. `amount` and `character` mean what the kind gives them (see SynthPedalDSP).
struct SynthPedalSettings {
    // Unique within a track's chain.
    Uuid id;
    SynthPedalKind kind = SynthPedalKind::analogDelay;
    bool bypassed = false;
    // Wet share, 0...1.
    double mix = 0.35;
    double amount = 0.4;
    double character = 0.4;
    std::optional<SynthEffectModulation> modulation;
    // The track (0...3) whose signal drives the effect's detector instead of its own input.
    std::optional<int> sidechainTrack;

    // The settings of a newly added effect of a kind: a new random id, not bypassed, mix 1 for the
    // filters and the sidechain compressor and 0.35 for the others, amount and character 0.4.
    static SynthPedalSettings newEffect(SynthPedalKind kind);

    // `mix`, `amount` and `character` clamped to 0...1 (not finite: 0), the modulation normalised, a
    // sidechain track outside 0...3 removed.
    SynthPedalSettings normalized() const;

    bool operator==(const SynthPedalSettings&) const = default;
};

// JSON object with the keys in field order; "modulation" and "sidechainTrack" left out when absent.
nlohmann::ordered_json encodeSynthPedalSettings(const SynthPedalSettings& settings);
// Requires "id", "kind" (a known raw value), "bypassed", "mix", "amount" and "character";
// "modulation" and "sidechainTrack" may be missing or null. Does not normalise.
Result<SynthPedalSettings, std::string> decodeSynthPedalSettings(const nlohmann::json& json);

} // namespace quillfen
