/*
 * Checks two pieces of text about a draft score by comparing whole strings: the reminder built
 * from a score's id and note count, and the line that describes one note. The scores and notes are
 * built by hand, without a synthesizer, so the expected wording depends on nothing but the values
 * given here.
 */
#include "Quillfen/Synth/AISynthDraftScoreText.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(AISynthDraftScoreText, ReminderNamesTheDraftInUpperCaseWithItsNoteCount)
{
    AISynthScore score;
    score.id = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const std::string advice = ". Call mode inspect with no score_id to read this draft before editing; do not "
                               "invent an ID or repeatedly create replacements.";
    EXPECT_EQ(draftScoreReminder(score),
        "Current draft score_id=E621E1F8-C36C-495A-93FC-0C247A3E6E5F, note_count=0" + advice);
    // The added notes are left at their defaults, because the reminder depends on how many there
    // are and not on what they hold.
    score.notes.resize(12);
    EXPECT_EQ(draftScoreReminder(score),
        "Current draft score_id=E621E1F8-C36C-495A-93FC-0C247A3E6E5F, note_count=12" + advice);
}

TEST(AISynthDraftScoreText, NoteLines)
{
    // The beats and durations cover the forms a number can take: a whole 2 keeps its ".0", 1.0 / 3
    // is written with sixteen digits, and 1e21 turns to exponent form.
    const struct {
        std::size_t index;
        AISynthScore::Note note;
        const char* line;
    } cases[]{
        {0, {2, 0.25, 60, 96, 0, SynthInstrument::concertPiano},
            "index 0: beat 2.0, duration 0.25, MIDI 60, velocity 96, channel 0, instrument concertPiano"},
        {41, {0.1, 1.0 / 3, 127, 127, 15, std::nullopt},
            "index 41: beat 0.1, duration 0.3333333333333333, MIDI 127, velocity 127, channel 15, instrument "
            "score default"},
        {7, {1e21, 1.5, 0, 1, 9, SynthInstrument::marimba},
            "index 7: beat 1e+21, duration 1.5, MIDI 0, velocity 1, channel 9, instrument marimba"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreNoteLine(c.index, c.note), c.line);
    }
}

} // namespace
} // namespace quillfen
