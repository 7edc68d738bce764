/*
 * Checks how synthSequenceFromArguments turns inline play arguments into a score with a
 * performance, and how it words its refusals. One valid call mixes named and numbered pitches, a
 * per-note instrument and a pedal event; a table of bad arguments then pairs each input with its
 * exact error sentence. The wording is compared character by character, so changing a message
 * means changing the table too.
 */
#include "Quillfen/Synth/AISynthesizerControl.h"

#include <gtest/gtest.h>

namespace quillfen::ai_synthesizer_control_test {

using Object = AIJSONValue::Object;

// The pitch is passed as a JSON value because a note may be a name such as C4 or a number such as
// 60.
AIJSONValue note(AIJSONValue pitch, double beat, double duration)
{
    return AIJSONValue::object(
        {{"note", std::move(pitch)}, {"beat", AIJSONValue::number(beat)}, {"duration", AIJSONValue::number(duration)}});
}

TEST(AISynthesizerControlTest, AnInlinePlayIsANewScoreWithItsPerformanceAndRefusalsAreInvalidSentences)
{
    const Object arguments{{"bpm", AIJSONValue::number(120)}, {"instrument", AIJSONValue::string("marimba")},
        {"notes",
            AIJSONValue::array({note(AIJSONValue::string("C4"), 0, 1), note(AIJSONValue::number(60), 1, 1),
                AIJSONValue::object({{"note", AIJSONValue::number(64)}, {"beat", AIJSONValue::number(0)},
                    {"duration", AIJSONValue::number(2)}, {"instrument", AIJSONValue::string("vibraphone")}})})},
        {"pedal",
            AIJSONValue::array(
                {AIJSONValue::object({{"beat", AIJSONValue::number(0.5)}, {"value", AIJSONValue::number(127)}})})}};
    const auto sequence = synthSequenceFromArguments(arguments);
    ASSERT_TRUE(sequence.ok()) << sequence.error().errorDescription();
    const auto& p = *sequence.value().performance;
    EXPECT_EQ(sequence.value().instrument, SynthInstrument::marimba);
    EXPECT_EQ(sequence.value().score.notes.size(), 3u);
    // The last notes end at beat 2, and at 120 BPM a beat lasts 60 / 120 = 0.5 s, which gives 1.0
    // s.
    EXPECT_DOUBLE_EQ(p.duration, 1.0);
    EXPECT_EQ(p.noteCount, 3);
    // Keys count from 1 in array order: the third note has its own instrument, while the first has
    // no entry and is left to the sequence's marimba.
    EXPECT_EQ(p.instruments.at(3), SynthInstrument::vibraphone);
    EXPECT_FALSE(p.instruments.count(1));

    const std::pair<Object, std::string> refusals[] = {
        {{}, "Invalid app action: Score has no notes; append notes or import a MIDI score first"},
        {{{"notes", AIJSONValue::array({note(AIJSONValue::string("X9"), 0, 1)})}},
            "Invalid app action: notes[0]: note must be finite numeric data"},
        {{{"bpm", AIJSONValue::number(5)}, {"notes", AIJSONValue::array({note(AIJSONValue::number(60), 0, 1)})}},
            "Invalid app action: Score limits: BPM 10...600, 50,000 notes, 10,000 tempo changes, 50,000 pedal events"},
        {{{"instrument", AIJSONValue::string("drumKit")},
             {"notes", AIJSONValue::array({note(AIJSONValue::number(60), 0, 1)})}},
            "Invalid app action: Unknown instrument 'drumKit'; use an instrument ID from the tool schema"},
    };
    for (const auto& [bad, message] : refusals) {
        const auto refused = synthSequenceFromArguments(bad);
        ASSERT_FALSE(refused.ok()) << message;
        EXPECT_EQ(refused.error().errorDescription(), message);
    }
}

} // namespace quillfen::ai_synthesizer_control_test
