#pragma once

#include "Quillfen/SynthStudio/SynthPedalSettings.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The grid a track's note starts are pulled to; the value is the grid length in beats.
enum class SynthQuantizeGrid { quarter, eighth, sixteenth, thirtySecond, triplet };

inline constexpr std::array<SynthQuantizeGrid, 5> allSynthQuantizeGrids{SynthQuantizeGrid::quarter,
    SynthQuantizeGrid::eighth, SynthQuantizeGrid::sixteenth, SynthQuantizeGrid::thirtySecond,
    SynthQuantizeGrid::triplet};

double rawValue(SynthQuantizeGrid grid);
// Only the five exact grid lengths give a grid.
std::optional<SynthQuantizeGrid> synthQuantizeGridFromRawValue(double value);

// A track's playback quantization: note starts move `strength` of the way to the grid (strength used
// within 0...1). Stored notes never change.
struct SynthQuantization {
    bool enabled = false;
    SynthQuantizeGrid grid = SynthQuantizeGrid::sixteenth;
    double strength = 1.0;

    // The beat at which a note starting at `beat` is played or drawn.
    double quantizedBeat(double beat) const;
    // How far before the playhead the playback's note search starts: one grid length when enabled.
    double lookahead() const { return enabled ? rawValue(grid) : 0.0; }
    bool operator==(const SynthQuantization&) const = default;
};

// One effect slot's complete settings at a beat of a take.
struct SynthEffectAutomation {
    double beat = 0;
    SynthPedalSettings settings;

    bool operator==(const SynthEffectAutomation&) const = default;
};

// One recorded controller move: 0...127 a control change, 128 a pitch bend (value -8192...8191),
// 129 channel pressure.
struct SynthMIDIControllerEvent {
    static constexpr std::uint8_t pitchBend = 128;
    static constexpr std::uint8_t channelPressure = 129;

    double beat = 0;
    std::uint8_t channel = 0;
    std::uint8_t controller = 0;
    int value = 0;

    bool operator==(const SynthMIDIControllerEvent&) const = default;
};

// Sorts by beat, keeping the recorded order of equal beats.
void sortControllerEvents(std::vector<SynthMIDIControllerEvent>& events);

// The JSON forms; decoding requires every key and refuses values that do not fit their fields.
nlohmann::json synthQuantizationJSON(const SynthQuantization& quantization);
std::optional<SynthQuantization> decodeSynthQuantization(const nlohmann::json& json);
nlohmann::json synthControllerEventsJSON(const std::vector<SynthMIDIControllerEvent>& events);
std::optional<std::vector<SynthMIDIControllerEvent>> decodeSynthControllerEvents(const nlohmann::json& json);
// A track's effect automation: an array of {"beat", "settings"} objects in stored order. Decoding
// fails with the decoder's message on a missing key, a wrong type or settings that do not decode;
// whether the settings are in range and name one of the track's effects is the session's check.
nlohmann::ordered_json synthEffectAutomationJSON(const std::vector<SynthEffectAutomation>& points);
Result<std::vector<SynthEffectAutomation>, std::string> decodeSynthEffectAutomation(const nlohmann::json& json);

} // namespace quillfen
