#pragma once

#include "Quillfen/SynthStudio/SynthInstrument.h"
#include "core/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One complete playable sound. Decoding needs all seven keys and a known instrument identifier; it
// does not clamp (whoever takes the sound over does).
struct SynthParameters {
    SynthInstrument instrument = SynthInstrument::aetherGlass;
    double tuningCents = 0;
    double brightness = 0;
    double texture = 0;
    double motion = 0;
    double space = 0;
    double masterGain = 0;

    bool operator==(const SynthParameters&) const = default;
};

// The JSON object with the keys "instrument", "tuningCents", "brightness", "texture", "motion",
// "space", "masterGain".
std::string encodeSynthParameters(const SynthParameters& sound);
// A description of the first problem when the text is not a complete sound.
Result<SynthParameters, std::string> decodeSynthParameters(std::string_view json);

// One named factory sound.
struct SynthFactoryPreset {
    std::string id;
    std::string name;
    std::string category;
    SynthParameters sound;
};

// The 30 factory presets in table order; built once, read-only.
const std::vector<SynthFactoryPreset>& synthFactoryPresets();
// The first preset with exactly that id.
const SynthFactoryPreset* synthFactoryPreset(std::string_view id);

} // namespace quillfen
