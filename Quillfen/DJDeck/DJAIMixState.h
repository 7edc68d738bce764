#pragma once

#include <string>
#include <variant>

namespace quillfen {

// The state of the assisted mix between the two decks.
struct DJAIMixState {
    enum class Phase { idle, matchingTempo, scratching, aligningSnares, blending, completed, failed };
    Phase phase = Phase::idle;
    double progress = 0; // blending only
    std::string message; // failed only

    static DJAIMixState idle() { return {}; }
    friend bool operator==(const DJAIMixState&, const DJAIMixState&) = default;
};

// Which deck leads.
enum class DJDeckRoleAssignment { standard, swapped };

// The last alignment of the two tracks' snares.
struct DJDeckSnareAlignment {
    double track1Snare = 0;
    double track2Snare = 0;
    double alignedTrack2Time = 0;
    friend bool operator==(const DJDeckSnareAlignment&, const DJDeckSnareAlignment&) = default;
};

} // namespace quillfen
