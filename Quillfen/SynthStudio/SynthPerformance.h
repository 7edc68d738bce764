#pragma once

#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <cstdint>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quillfen {

// A score turned into note-on, note-off and sustain-pedal events timed in seconds, which the
// synthesizer's renderer steps through on the audio clock with one advancing index. Building one is
// the final check of a score: it validates it, refuses an empty score, notes that vanish in the
// conversion to seconds and more than 128 voices held by keys or the pedal at once.
struct SynthPerformance {
    // Starts a voice tagged with the note identifier (the note's index in the score plus 1).
    struct On {
        std::uint64_t note = 0;
        std::int64_t pitch = 0;
        std::uint8_t velocity = 0;
        std::uint8_t channel = 0;
        bool operator==(const On&) const = default;
    };
    // Releases the voices of that note (kept sounding while its channel's pedal is down).
    struct Off {
        std::uint64_t note = 0;
        bool operator==(const Off&) const = default;
    };
    // The sustain controller (CC64) of a channel: 64 and above hold, below 64 release.
    struct Pedal {
        std::uint8_t channel = 0;
        std::uint8_t value = 0;
        bool operator==(const Pedal&) const = default;
    };
    using Action = std::variant<On, Off, Pedal>;
    struct Event {
        double seconds = 0;
        Action action;
        bool operator==(const Event&) const = default;
    };

    static constexpr int maximumVoices = 128;

    // Sorted by time; at one time pedal events first, then releases, then note starts.
    std::vector<Event> events;
    double duration = 0; // seconds: the tempo-map time of the score's length
    int noteCount = 0;
    int peakVoices = 0;
    // The instrument of every note that names one; the others play the caller's default.
    std::unordered_map<std::uint64_t, SynthInstrument> instruments;

    static AISynthScoreResult<SynthPerformance> make(const AISynthScore& score);
};

} // namespace quillfen
