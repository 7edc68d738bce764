#pragma once

#include "Quillfen/Synth/SynthInstrument.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfen {

// A score turned into events timed in seconds, ready for the renderer.
struct SynthPerformance {
    struct Event {
        enum class Kind : std::uint8_t { on, off, pedal };
        double seconds = 0;
        Kind kind = Kind::on;
        std::uint64_t voiceID = 0;
        int pitch = 0;
        std::uint8_t velocity = 0;
        std::uint8_t channel = 0;
        std::uint8_t value = 0; // pedal
    };
    std::vector<Event> events; // sorted by seconds
    double duration = 0;
    int noteCount = 0;
    int peakVoices = 0;
    // For each voice id, the instrument that plays it (an entry may name none).
    std::unordered_map<std::uint64_t, std::optional<SynthInstrument>> instruments;
};

} // namespace quillfen
