#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// Four short, simplified piano excerpts the assistant may play when the user accepts an approximation.
enum class AISynthPerformancePreset {
    rolledChordsOpening,
    singingMelodyOpening,
    brokenChordsCMajor,
    tripletArpeggiosOpening,
};

struct AISynthPerformancePresetNote {
    double beat = 0;
    double duration = 0;
    std::string pitch;
    int velocity = 0;

    bool operator==(const AISynthPerformancePresetNote&) const = default;
};

// Every preset, in case order.
const std::vector<AISynthPerformancePreset>& allSynthPerformancePresets();

// The identifier ("rolled_chords_opening" ...).
std::string_view rawValue(AISynthPerformancePreset preset);
std::optional<AISynthPerformancePreset> synthPerformancePresetFromRawValue(std::string_view raw);

// The preset one of whose accepted names matches `name` (compared on letters only, case-insensitively).
std::optional<AISynthPerformancePreset> synthPerformancePresetNamed(std::string_view name);
bool synthPerformancePresetAccepts(AISynthPerformancePreset preset, std::string_view normalisedName);

std::string_view synthPerformancePresetTitle(AISynthPerformancePreset preset);
double synthPerformancePresetTempo(AISynthPerformancePreset preset);
std::vector<AISynthPerformancePresetNote> synthPerformancePresetNotes(AISynthPerformancePreset preset);

// The argument object of the score tool that plays the preset: title, instrument, bpm and notes.
AIJSONValue::Object synthPerformancePresetSequenceArguments(AISynthPerformancePreset preset);

} // namespace quillfen
