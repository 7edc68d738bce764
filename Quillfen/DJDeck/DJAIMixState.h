#pragma once

#include <string>

namespace quillfen {

// The progress of the assisted mix between the two decks.
struct DJAIMixState {
    enum class Phase { idle, matchingTempo, scratching, aligningSnares, blending, completed, failed };
    Phase phase = Phase::idle;
    double progress = 0; // blending only, 0...1
    std::string message; // failed only

    static DJAIMixState idle() { return {}; }
    static DJAIMixState blending(double progress) { return {Phase::blending, progress, {}}; }
    static DJAIMixState failed(std::string message) { return {Phase::failed, 0, std::move(message)}; }
    static DJAIMixState of(Phase phase) { return {phase, 0, {}}; }

    // A mix is running: matching tempo, cueing, aligning snares or blending.
    bool isRunning() const
    {
        return phase == Phase::matchingTempo || phase == Phase::scratching || phase == Phase::aligningSnares
            || phase == Phase::blending;
    }
    // The status line of the deck views and the assistant ("blending 13%", "failed: <message>").
    std::string statusText() const;

    friend bool operator==(const DJAIMixState&, const DJAIMixState&) = default;
};

// Which physical deck plays Track 1 (and leads tempo matching, snare alignment and the mix).
enum class DJDeckRoleAssignment { standard, swapped };

// The last alignment of the two tracks' snares, in seconds of each track's own time line.
struct DJDeckSnareAlignment {
    double track1Snare = 0;
    double track2Snare = 0;
    double alignedTrack2Time = 0;
    friend bool operator==(const DJDeckSnareAlignment&, const DJDeckSnareAlignment&) = default;
};

} // namespace quillfen
