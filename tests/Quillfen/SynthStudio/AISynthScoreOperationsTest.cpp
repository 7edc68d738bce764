/*
 * Feeds JSON arguments to applySection and reviseNotes and compares the changed AISynthScore, or
 * the refusal sentence, with exact expectations. The input passes through arguments, which turns
 * JSON into the AIJSONValue object that both operations take. Both change the score they are
 * given, so successive calls in a test build on each other, and a test that needs the earlier
 * state works on a copy or a new score. The later tests read a finished score back through
 * inspectionSummary and run the performance presets through applySection and then
 * SynthPerformance::make.
 */
#include "Quillfen/SynthStudio/AISynthScoreOperations.h"
#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen::ai_synth_score_operations_test {

namespace {

using json = nlohmann::json;

// The top level of value must be a JSON object, since the result of asObject is dereferenced
// unchecked. Returning by value lets the object outlive the temporary it is read from.
AIJSONValue::Object arguments(const json& value)
{
    return *AIJSONValue::fromJson(value).asObject();
}

// Parses raw string literals. Without this overload a literal would convert implicitly to a JSON
// string and reach the other one unparsed, where it is no object. Malformed text throws from
// json::parse and fails the test.
AIJSONValue::Object arguments(const char* text)
{
    return arguments(json::parse(text));
}

// A score with the three notes C4, E4 and G4 at beats 0, 1 and 2.
AISynthScore threeNotes()
{
    AISynthScore score;
    const auto added = applySection(score,
        arguments(R"({"notes": [{"note": "C4", "beat": 0, "duration": 1}, {"note": "E4", "beat": 1, "duration": 1},
                                {"note": "G4", "beat": 2, "duration": 1}]})"));
    // ASSERT_TRUE cannot be used here because it returns without a value, which a function
    // returning a score does not allow. A failure is recorded and the caller carries on with
    // whatever score there is.
    EXPECT_TRUE(added);
    return score;
}

// The IDs m0, m1 and so on are distinct, so a long list runs into the limit on the number of
// motifs and not into the rule on duplicate IDs.
json manyMotifs(int count)
{
    json motifs = json::array();
    for (int i = 0; i < count; ++i)
        motifs.push_back({{"id", "m" + std::to_string(i)}, {"length", 1}, {"notes", json::array()}});
    return motifs;
}

} // namespace

TEST(AISynthScoreOperationsTest, EveryRefusalSentence)
{
    enum class Operation { section, revise };
    // One refusal: which operation to call, its arguments, and the whole sentence expected back.
    struct Case {
        Operation operation;
        json arguments;
        std::string message;
    };
    // One character over the limit of 200.
    const std::string longTitle(201, 'x');
    json tooManyEdits = json::array();
    // The 1025 edits all name index 0, which is also a duplicate. The table expects the sentence
    // about the count, so the size of the list has to be checked before its indices.
    for (int i = 0; i < 1025; ++i)
        tooManyEdits.push_back({{"index", 0}});
    // Shared by the rows where a note starts at the pattern's length, the length is 0, the note
    // list is empty (written inline or through a motif), or the start is negative. A note at beat
    // 4 of a pattern of length 4 is already outside: the end is exclusive.
    const std::string patterns
        = "patterns need positive length, notes starting inside that length, and at most 50,000 expanded notes";
    // A valid note, for rows where something else has to be the reason for the refusal.
    const json c4 = {{"note", "C4"}, {"beat", 0}, {"duration", 1}};
    // Brace depth matters, because nlohmann reads a list made up of string-and-value pairs as an
    // object: {{"beat", 0}} is one event, {{{"beat", 0}}} an array holding one. The pedal row that
    // expects the array sentence relies on this. Errors in the notes list start with the
    // zero-based index of the note, those in pedals and tempo changes do not. A beat is judged
    // after the offset is added, so -2.5 at offset 1 is reported as -1.5. At beat 1e20 a duration
    // of 1 is lost, since the sum rounds back to 1e20 in a double.
    const Case cases[] = {
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}}}}}, "notes[0]: Missing score field 'duration'"},
        {Operation::section, {{"notes", {c4, c4, {{"note", 60}, {"beat", 0}}}}},
            "notes[2]: Missing score field 'duration'"},
        {Operation::section, {{"notes", {{{"beat", 0}, {"duration", 1}}}}}, "notes[0]: Missing score field 'note'"},
        {Operation::section, {{"tempo_changes", {{{"bpm", 90}}}}}, "Missing score field 'beat'"},
        {Operation::section, {{"tempo_changes", {{{"beat", 0}, {"bpm", "fast"}}}}}, "bpm must be finite numeric data"},
        {Operation::section, {{"pedal", {{{"beat", 0}}}}}, "Missing score field 'value'"},
        {Operation::section, {{"offset", "x"}}, "offset must be finite numeric data"},
        {Operation::section, {{"bpm", nullptr}}, "bpm must be finite numeric data"},
        {Operation::section, {{"notes", {{{"note", "H4"}, {"beat", 0}, {"duration", 1}}}}},
            "notes[0]: note must be finite numeric data"},
        {Operation::section, {{"notes", {{{"note", 60.5}, {"beat", 0}, {"duration", 1}}}}},
            "notes[0]: note must be an integer in 0...127"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}, {"velocity", 0}}}}},
            "notes[0]: velocity must be an integer in 1...127"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}, {"channel", 16}}}}},
            "notes[0]: channel must be an integer in 0...15"},
        {Operation::section, {{"pedal", {{{"beat", 0}, {"value", 128}}}}}, "value must be an integer in 0...127"},
        {Operation::section, {{"notes", 5}}, "notes must be an array of at most 50,000 events"},
        {Operation::section, {{"pedal", {{"beat", 0}}}}, "pedal must be an array of at most 50,000 events"},
        {Operation::section, {{"title", longTitle}}, "title must be text of at most 200 characters"},
        {Operation::section, {{"key", 4}}, "key must be text of at most 200 characters"},
        {Operation::section, {{"time_signature", 3}}, "time_signature must be text of at most 200 characters"},
        {Operation::section, {{"motifs", {{{"id", 7}}}}}, "motif id must be text of at most 200 characters"},
        {Operation::section, {{"patterns", {{{"motif", 7}}}}}, "motif must be text of at most 200 characters"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}, {"instrument", 3}}}}},
            "notes[0]: instrument must be text of at most 200 characters"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}, {"instrument", "harp"}}}}},
            "notes[0]: Unknown instrument 'harp'; use an instrument ID from the tool schema"},
        {Operation::section, {{"pedal", {3}}}, "Score event must be an object"},
        {Operation::section, {{"notes", {"C4"}}}, "notes[0]: Score event must be an object"},
        {Operation::section, {{"notes", {{{"note", "C4"}, {"beat", -1}, {"duration", 1}}}}},
            "notes[0]: beat must be nonnegative; received -1.0"},
        {Operation::section, {{"offset", 1}, {"notes", {{{"note", "C4"}, {"beat", -2.5}, {"duration", 1}}}}},
            "notes[0]: beat must be nonnegative; received -1.5"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 0}}}}},
            "notes[0]: duration must be greater than 0 quarter-note beats; received 0.0. Supply the intended note "
            "length; zero does not mean sustain or a rest"},
        {Operation::section, {{"notes", {{{"note", 60}, {"beat", 1e20}, {"duration", 1}}}}},
            "notes[0]: duration is outside representable timing precision"},
        {Operation::section, {{"offset", -1}}, "offset must be nonnegative quarter-note beats"},
        {Operation::section, {{"length_beats", -2}}, "length_beats must be nonnegative"},
        {Operation::section, {{"motifs", manyMotifs(129)}}, "At most 128 motif definitions per section"},
        {Operation::section, {{"motifs", {json::object()}}}, "Each motif requires an id"},
        {Operation::section, {{"motifs", {{{"length", 4}}}}}, "Each motif requires an id"},
        {Operation::section, {{"motifs", {{{"id", "a"}}, {{"id", "a"}}}}},
            "Motif IDs must be unique, nonempty and at most 80 characters"},
        {Operation::section, {{"motifs", {{{"id", std::string(81, 'm')}}}}},
            "Motif IDs must be unique, nonempty and at most 80 characters"},
        {Operation::section, {{"motifs", {{{"id", ""}}}}},
            "Motif IDs must be unique, nonempty and at most 80 characters"},
        {Operation::section, {{"patterns", {{{"motif", "m"}}}}},
            "Pattern motif must reference a definition in this request; do not also supply notes"},
        {Operation::section,
            {{"motifs", {{{"id", "m"}, {"length", 1}, {"notes", {c4}}}}},
                {"patterns", {{{"motif", "m"}, {"notes", {c4}}}}}},
            "Pattern motif must reference a definition in this request; do not also supply notes"},
        {Operation::section, {{"patterns", {{{"notes", {c4}}}}}}, "Missing score field 'length'"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"repeat_count", 257}, {"notes", {c4}}}}}},
            "repeat_count must be an integer in 1...256"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"transpose", -128}, {"notes", {c4}}}}}},
            "transpose must be an integer in -127...127"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"transpose_by_repeat", {"up"}}, {"notes", {c4}}}}}},
            "shift must be finite numeric data"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"transpose_by_repeat", {128}}, {"notes", {c4}}}}}},
            "shift must be an integer in -127...127"},
        {Operation::section,
            {{"patterns", {{{"length", 4}, {"repeat_count", 2}, {"transpose_by_repeat", {0, 5, 7}}, {"notes", {c4}}}}}},
            "transpose_by_repeat needs one integer per repetition"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"velocity_scale", 0}, {"notes", {c4}}}}}},
            "velocity_scale must be greater than 0 and at most 4"},
        {Operation::section, {{"patterns", {{{"length", 4}, {"velocity_scale", 4.5}, {"notes", {c4}}}}}},
            "velocity_scale must be greater than 0 and at most 4"},
        {Operation::section,
            {{"patterns", {{{"length", 4}, {"notes", {{{"note", 60}, {"beat", 4}, {"duration", 1}}}}}}}}, patterns},
        {Operation::section, {{"patterns", {{{"length", 0}, {"notes", {c4}}}}}}, patterns},
        {Operation::section, {{"patterns", {{{"length", 4}, {"notes", json::array()}}}}}, patterns},
        {Operation::section, {{"patterns", {{{"length", 4}, {"start", -1}, {"notes", {c4}}}}}}, patterns},
        {Operation::section,
            {{"motifs", {{{"id", "m"}, {"length", 1}, {"notes", json::array()}}}}, {"patterns", {{{"motif", "m"}}}}},
            patterns},
        {Operation::section, {{"bpm", 700}, {"notes", {c4}}}, std::string(scoreLimitsMessage)},
        {Operation::section, {{"time_signature", "4/3"}}, std::string(scoreMeterMessage)},
        {Operation::section,
            {{"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}}}}, {"tempo_changes", {{{"beat", 1}, {"bpm", 5}}}}},
            std::string(scoreEventMessage)},
        {Operation::section,
            {{"patterns",
                {{{"length", 1}, {"transpose", 100}, {"notes", {{{"note", 60}, {"beat", 0}, {"duration", 1}}}}}}}},
            std::string(scoreEventMessage)},
        {Operation::revise, {{"note_edits", tooManyEdits}}, "At most 1,024 note edits per revision"},
        {Operation::revise, {{"note_edits", {{{"index", 0}, {"delete", true}}, {{"index", 0}, {"velocity", 90}}}}},
            "Duplicate note edit index"},
        {Operation::revise, {{"note_edits", {{{"index", 3}}}}}, "index must be an integer in 0...2"},
        {Operation::revise, {{"note_edits", {{{"delete", true}}}}}, "Missing score field 'index'"},
        {Operation::revise, {{"note_edits", {{{"index", 1}, {"delete", "yes"}}}}}, "delete must be boolean"},
        {Operation::revise, {{"note_edits", {{{"index", 1}, {"duration", 0}}}}},
            "duration must be greater than 0 quarter-note beats; received 0.0. Supply the intended note length; zero "
            "does not mean sustain or a rest"},
        {Operation::revise, {{"note_edits", {7}}}, "Score event must be an object"},
    };
    int row = 0;
    for (const auto& [operation, input, message] : cases) {
        // A new score for each row keeps one case from affecting the next. Its three notes are
        // what make index 3 out of range and put 0...2 in that sentence.
        AISynthScore score = threeNotes();
        const auto result = operation == Operation::section ? applySection(score, arguments(input))
                                                            : reviseNotes(score, arguments(input));
        // Stops at an unexpected success, because there is no error to read below. A wrong
        // sentence is only recorded, and the remaining rows still run.
        ASSERT_FALSE(result) << "row " << row;
        EXPECT_EQ(result.error().message, message) << "row " << row;
        EXPECT_EQ(result.error().kind, AISynthScoreError::Kind::invalid);
        ++row;
    }

    AISynthScore empty;
    // With no notes there is no valid index range to quote, so this case has its own sentence. An
    // empty edit list is still accepted on the same score.
    const auto none = reviseNotes(empty, arguments(R"({"note_edits": [{"index": 0}]})"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No notes to revise");
    EXPECT_TRUE(reviseNotes(empty, arguments(R"({"note_edits": []})")));
}

TEST(AISynthScoreOperationsTest, ASectionPlacesNotesAtItsOffsetWithDefaults)
{
    AISynthScore score;
    ASSERT_TRUE(applySection(score, arguments(R"({"title": "Walk", "key": "C major", "time_signature": "3/4", "bpm": 90,
                      "notes": [{"note": "C4", "beat": 0, "duration": 1}]})")));
    // Adds to the same score. Title, meter and BPM are absent here, and the checks below show that
    // they keep the values of the first call.
    ASSERT_TRUE(applySection(score, arguments(R"({"offset": 16, "notes": [{"note": 62, "beat": 0, "duration": 0.5,
                      "velocity": 70, "channel": 3, "instrument": "marimba"}]})")));
    ASSERT_EQ(score.notes.size(), 2u);
    // A note that gives only pitch, beat and duration gets velocity 88, channel 0 and no
    // instrument.
    EXPECT_EQ(score.notes[0], (AISynthScore::Note{0, 1, 60, 88, 0, std::nullopt}));
    EXPECT_EQ(score.notes[1], (AISynthScore::Note{16, 0.5, 62, 70, 3, SynthInstrument::marimba}));
    EXPECT_EQ(score.title, "Walk");
    EXPECT_EQ(score.meter, "3/4");
    EXPECT_EQ(score.bpm, 90);
    // Notes alone do not raise the declared length, although the second one ends at beat 16.5.
    EXPECT_EQ(score.lengthBeats, 0);

    ASSERT_TRUE(applySection(score, arguments(R"({"offset": 16, "length_beats": 8})")));
    // The declared length counts from the offset: 16 + 8 = 24. The next call asks for 0 + 4, which
    // is less, so 24 stays.
    EXPECT_EQ(score.lengthBeats, 24);
    ASSERT_TRUE(applySection(score, arguments(R"({"length_beats": 4})")));
    EXPECT_EQ(score.lengthBeats, 24) << "the declared length never decreases";
    EXPECT_EQ(score.notes.size(), 2u);

    // A negative beat inside a later offset is accepted; tempo changes and pedal events move with the offset.
    ASSERT_TRUE(applySection(score, arguments(R"({"offset": 2, "notes": [{"note": "E4", "beat": -1, "duration": 1}],
                      "tempo_changes": [{"beat": 2, "bpm": 60}], "pedal": [{"beat": 0, "value": 127, "channel": 1}]})")));
    // The note lands at 2 - 1 = 1 and is still the last element, behind the one at beat 16: notes
    // are appended in call order, not sorted by beat.
    EXPECT_EQ(score.notes.back().beat, 1);
    // The tempo change moves from beat 2 to 2 + 2 = 4, and the pedal event below from 0 to 2.
    EXPECT_EQ(score.tempos, (std::vector<AISynthScore::Tempo>{{4, 60}}));
    EXPECT_EQ(score.pedals, (std::vector<AISynthScore::Pedal>{{2, 1, 127}}));
}

TEST(AISynthScoreOperationsTest, PatternsRepeatTransposeAndScaleTheirMotif)
{
    AISynthScore score;
    ASSERT_TRUE(applySection(score, arguments(R"({"offset": 8,
        "motifs": [{"id": "riff", "length": 4, "notes": [
            {"note": 60, "beat": 0, "duration": 1, "velocity": 100},
            {"note": 64, "beat": 1, "duration": 1, "velocity": 40, "channel": 2},
            {"note": 67, "beat": 3.5, "duration": 0.5, "instrument": "vibraphone"}]}],
        "patterns": [{"motif": "riff", "start": 2, "repeat_count": 4}]})")));
    ASSERT_EQ(score.notes.size(), 12u);
    // Notes are written one repetition after another, each in motif order, so repetition j starts
    // at index 3 * j. Its first beat is offset 8 + start 2 + 4 * j, and its third note lies 3.5
    // beats later.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(score.notes[static_cast<std::size_t>(3 * j)].beat, 10 + 4 * j);
        EXPECT_EQ(score.notes[static_cast<std::size_t>(3 * j + 2)].beat, 13.5 + 4 * j);
    }
    EXPECT_EQ(score.notes[1].channel, 2);
    EXPECT_EQ(score.notes[2].instrument, SynthInstrument::vibraphone);
    // The pattern also declares a length: offset 8, start 2 and four repetitions of 4 beats make
    // 26.
    EXPECT_EQ(score.lengthBeats, 8 + 2 + 16);

    // Three patterns in one request: the first uses every override, the second shares its motif
    // but changes the length and velocity, and the third carries its own notes instead of naming a
    // motif.
    AISynthScore layered;
    ASSERT_TRUE(applySection(layered, arguments(R"({
        "motifs": [{"id": "m", "length": 2, "notes": [
            {"note": 60, "beat": 0, "duration": 1, "velocity": 100},
            {"note": 62, "beat": 1, "duration": 1, "velocity": 40}]}],
        "patterns": [
            {"motif": "m", "repeat_count": 3, "transpose": 2, "transpose_by_repeat": [0, 5, 7], "velocity_scale": 2,
             "channel": 4, "instrument": "warmCello"},
            {"motif": "m", "length": 3, "velocity_scale": 0.01},
            {"length": 1, "notes": [{"note": 48, "beat": 0.5, "duration": 0.5}]}]})")));
    // Three repetitions of two notes, then two, then one, in the order of the patterns.
    ASSERT_EQ(layered.notes.size(), 9u);
    // The fixed and the per-repetition shift add up: 60 becomes 60 + 2 + 0 = 62, then 60 + 2 + 5 =
    // 67, then 60 + 2 + 7 = 69. The second pattern starts again from the unshifted motif.
    const std::vector<std::int64_t> pitches{62, 64, 67, 69, 69, 71, 60, 62, 48};
    // Scaled velocities are held within 1...127: 100 * 2 stops at 127, 40 * 2 gives 80, and both
    // 100 * 0.01 and 40 * 0.01 end at 1. The last note has no velocity and gets the default 88.
    const std::vector<int> velocities{127, 80, 127, 80, 127, 80, 1, 1, 88};
    const std::vector<double> beats{0, 1, 2, 3, 4, 5, 0, 1, 0.5};
    for (std::size_t i = 0; i < layered.notes.size(); ++i) {
        EXPECT_EQ(layered.notes[i].pitch, pitches[i]) << i;
        EXPECT_EQ(layered.notes[i].velocity, velocities[i]) << i;
        EXPECT_EQ(layered.notes[i].beat, beats[i]) << i;
    }
    EXPECT_EQ(layered.notes[0].channel, 4);
    EXPECT_EQ(layered.notes[0].instrument, SynthInstrument::warmCello);
    // The channel set by the first pattern does not leak into the second, although both expand the
    // same motif.
    EXPECT_EQ(layered.notes[6].channel, 0);
    // The patterns end at beats 6, 3 and 1, and the furthest end is kept, not the last or the sum.
    EXPECT_EQ(layered.lengthBeats, 6);

    // A motif of one call is not remembered by the next.
    EXPECT_EQ(applySection(layered, arguments(R"({"patterns": [{"motif": "m"}]})")).error().message,
        "Pattern motif must reference a definition in this request; do not also supply notes");
}

TEST(AISynthScoreOperationsTest, APatternMayNotPassFiftyThousandNotes)
{
    AISynthScore score;
    // The limit covers the notes already in the score as well as the expanded ones, so identical
    // filler notes bring the total close to it.
    score.notes.assign(49'990, AISynthScore::Note{0, 1, 60, 90, 0, std::nullopt});
    const char* fiveTimesTwo = R"({"patterns": [{"length": 1, "repeat_count": 5, "notes": [
        {"note": 60, "beat": 0, "duration": 0.1}, {"note": 61, "beat": 0.5, "duration": 0.1}]}]})";
    // The successful call changes the copy, which leaves score at 49,990 notes for the second
    // half. Five repetitions of two notes add 10 and reach the limit exactly.
    AISynthScore fits = score;
    ASSERT_TRUE(applySection(fits, arguments(fiveTimesTwo)));
    EXPECT_EQ(fits.notes.size(), 50'000u);
    // One more filler note makes 49,991, and the same ten would then reach 50,001.
    score.notes.push_back(score.notes.back());
    EXPECT_EQ(applySection(score, arguments(fiveTimesTwo)).error().message,
        "patterns need positive length, notes starting inside that length, and at most 50,000 expanded notes");
}

TEST(AISynthScoreOperationsTest, NoteEditsChangeOnlyTheNamedFieldsAndDeleteLast)
{
    AISynthScore score = threeNotes();
    score.notes[2].instrument = SynthInstrument::marimba;
    // Indices refer to the list as it was before the request. If note 0 were removed at once,
    // index 1 would hit G4 instead of E4 and index 2 would no longer exist.
    ASSERT_TRUE(reviseNotes(score, arguments(R"({"offset": 10, "note_edits": [
        {"index": 0, "delete": true}, {"index": 1, "beat": 8, "velocity": 20},
        {"index": 2, "delete": false, "note": "A4", "channel": 5}]})")));
    ASSERT_EQ(score.notes.size(), 2u);
    // E4 now starts at beat 8 yet stays ahead of the note at beat 2, so edits do not reorder the
    // list.
    EXPECT_EQ(score.notes[0], (AISynthScore::Note{8, 1, 64, 20, 0, std::nullopt})) << "edits ignore the offset";
    // Only pitch and channel were named, so beat, duration, velocity 88 and the marimba set
    // beforehand survive. An explicit false for delete counts as an ordinary edit.
    EXPECT_EQ(score.notes[1], (AISynthScore::Note{2, 1, 69, 88, 5, SynthInstrument::marimba}));
}

TEST(AISynthScoreOperationsTest, TheInspectionSummaryReadsAsTheAssistantExpects)
{
    AISynthScore score = threeNotes();
    ASSERT_TRUE(applySection(score, arguments(R"({"key": "C major", "pedal": [{"beat": 0, "value": 0}]})")));
    const auto summary = inspectionSummary(score);
    ASSERT_TRUE(summary) << summary.error().message;
    // Three beats at 120 BPM are 1.50 seconds and 3 / 4 = 0.75 bars. The peak is one voice because
    // each note ends where the next begins and a pedal value of 0 holds nothing. The two spaces
    // before Validation surround the empty place of the warnings.
    EXPECT_EQ(summary.value(),
        "Score " + score.id.toString()
            + ": Untitled score. 3 notes, 1.50 seconds, 0.75 bars of 4/4; quarter-note BPM 120.0, 0 tempo changes, 1 "
              "pedal events, peak held/pedaled voices 1. MIDI range 60...67. Declared key: C major. Pitch-class "
              "counts: C:1, E:1, G:1. 0/3 note events are outside the declared scale; review them as possible "
              "chromatic harmony/ornaments, not automatic errors.  Validation checks structure/timing, not fidelity "
              "to a published score or artistic quality.");

    // Without a declared key the sentence about the scale is left out, but the space around its
    // place remains. That is why two spaces precede the warnings here, and three precede
    // Validation once the warnings are cleared as well.
    score.key = "unspecified";
    score.warnings = {"One.", "Two."};
    // Pitch 61 adds the C# entry, which is listed between C and E by pitch class and not by order
    // of arrival.
    score.notes.push_back({3, 1, 61, 90, 0, std::nullopt});
    const auto warned = inspectionSummary(score);
    ASSERT_TRUE(warned);
    EXPECT_NE(warned.value().find("C:1, C#:1, E:1, G:1.  One. Two. Validation"), std::string::npos) << warned.value();
    score.warnings.clear();
    EXPECT_NE(inspectionSummary(score).value().find("G:1.   Validation"), std::string::npos);

    EXPECT_EQ(inspectionSummary(AISynthScore()).error().message,
        "Score has no notes; append notes or import a MIDI score first");
}

TEST(AISynthScoreOperationsTest, EveryPresetPlaysAsAScoreOfTheMusicTool)
{
    for (const auto preset : allSynthPerformancePresets()) {
        AISynthScore score;
        // Each preset supplies the same kind of argument object as the requests above, so it has
        // to pass the same limits and checks.
        const auto applied = applySection(score, synthPerformancePresetSequenceArguments(preset));
        ASSERT_TRUE(applied) << rawValue(preset) << ": " << applied.error().message;
        // A score that applySection accepts must also turn into a performance. The assertion ends
        // the whole test at the first preset that fails and names it.
        const auto performance = SynthPerformance::make(score);
        ASSERT_TRUE(performance) << rawValue(preset) << ": " << performance.error().message;
        // Equal counts show that no note of the preset is dropped or added on its way through the
        // arguments.
        EXPECT_EQ(score.notes.size(), synthPerformancePresetNotes(preset).size());
        EXPECT_LT(performance.value().duration, 20);
        EXPECT_EQ(score.title, synthPerformancePresetTitle(preset));
        EXPECT_EQ(score.bpm, synthPerformancePresetTempo(preset));
    }
}

} // namespace quillfen::ai_synth_score_operations_test
