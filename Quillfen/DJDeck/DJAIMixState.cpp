/*
 * Turns the phase of a mix into one line of text.
 */
#include "Quillfen/DJDeck/DJAIMixState.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

std::string DJAIMixState::statusText() const
{
    switch (phase) {
    case Phase::idle:
        return "idle";
    case Phase::matchingTempo:
        return "matching tempo";
    case Phase::scratching:
        return "scratch cue";
    case Phase::aligningSnares:
        return "aligning snares";
    case Phase::blending: {
        // NaN and negative progress give 0 and values above 1 give 100, so the cast stays in
        // range; 0.126 shows as 13%.
        const double percent = progress >= 0 ? std::round(std::min(progress, 1.0) * 100) : 0;
        return "blending " + std::to_string(static_cast<int>(percent)) + "%";
    }
    case Phase::completed:
        return "completed";
    case Phase::failed:
        return "failed: " + message;
    }
    return "idle";
}

} // namespace quillfen
