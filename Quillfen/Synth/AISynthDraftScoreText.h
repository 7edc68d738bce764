#pragma once

#include "Quillfen/SynthStudio/AISynthScore.h"

#include <cstddef>
#include <string>

namespace quillfen {

// The texts with which the synthesizer's score commands show the assistant its one draft score.

// Names the current draft by its id and note count and tells the model to inspect it rather than
// invent an id or create replacements.
std::string draftScoreReminder(const AISynthScore& score);

// One note of a listed draft, without a line break: "index 0: beat 2.0, duration 0.25, MIDI 60,
// velocity 96, channel 0, instrument concertPiano" ("score default" for a note without instrument).
std::string scoreNoteLine(std::size_t index, const AISynthScore::Note& note);

} // namespace quillfen
