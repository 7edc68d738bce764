/*
 * Builds two text fragments from a score, one naming the draft and one spelling out a single note,
 * without changing what it reads.
 */
#include "Quillfen/Synth/AISynthDraftScoreText.h"

namespace quillfen {

std::string draftScoreReminder(const AISynthScore& score)
{
    return "Current draft score_id=" + score.id.toString() + ", note_count=" + std::to_string(score.notes.size())
        + ". Call mode inspect with no score_id to read this draft before editing; do not invent an ID or "
          "repeatedly create replacements.";
}

// `index` is printed as given, so a caller that lists notes in beat order can still show each
// note's stored position.
std::string scoreNoteLine(std::size_t index, const AISynthScore::Note& note)
{
    return "index " + std::to_string(index) + ": beat " + scoreNumberText(note.beat) + ", duration "
        + scoreNumberText(note.duration) + ", MIDI " + std::to_string(note.pitch) + ", velocity "
        + std::to_string(note.velocity) + ", channel " + std::to_string(note.channel) + ", instrument "
        + (note.instrument ? std::string(rawValue(*note.instrument)) : std::string("score default"));
}

} // namespace quillfen
