/*
 * Exercises the score type in memory, from its defaults to its JSON form. A typical test fills
 * public fields directly and then asks for a derived answer: tempo segments, seconds, length, bar
 * length, scale summary or validation message. Assigning a field checks nothing, so a score can
 * hold out-of-range values until validate() gives its verdict. Decoding JSON is a separate gate
 * that looks at form: a velocity of 0 decodes, yet validate() refuses it. The case tables print
 * the row or input on a mismatch.
 */
#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/AISynthScoreCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace quillfen::ai_synth_score_test {

namespace {

AISynthScore::Note note(double beat, double duration, std::int64_t pitch = 60, int velocity = 90, int channel = 0)
{
    // Velocity and channel are narrowed to eight bits, so 128, 255 and channel 16 arrive intact
    // for the validation tests, while 256 would wrap to 0. Pitch stays 64-bit, which lets -1 and
    // 128 through unchanged. The last member is left empty, so the note names no instrument of its
    // own.
    return {beat, duration, pitch, static_cast<std::uint8_t>(velocity), static_cast<std::uint8_t>(channel), {}};
}

// Turns the result into plain text, with an empty string for a valid score, so that valid and
// refused cases can share one table.
std::string failure(const AISynthScore& score)
{
    const auto result = score.validate();
    return result ? "" : result.error().message;
}

} // namespace

TEST(AISynthScoreTest, ANewScoreIsEmptyValidAndHasItsDefaults)
{
    const AISynthScore score;
    EXPECT_EQ(score.title, "Untitled score");
    EXPECT_EQ(score.key, "unspecified");
    EXPECT_EQ(score.meter, "4/4");
    EXPECT_EQ(score.bpm, 120);
    EXPECT_EQ(score.lengthInBeats(), 0);
    EXPECT_EQ(failure(score), "");
    // Each new score gets its own id, so two default scores are not interchangeable even though
    // their other defaults agree.
    EXPECT_NE(AISynthScore().id, score.id);
}

TEST(AISynthScoreTest, TheTempoMapSortsChangesAndTheLastOfOneBeatWins)
{
    AISynthScore score;
    // The entries are out of order and beat 8 appears twice. The later entry, 30, replaces 90, and
    // the change at beat 0 takes the place of the default 120.
    score.tempos = {{8, 90}, {4, 60}, {8, 30}, {0, 100}};
    EXPECT_EQ(score.tempoSegments(), (std::vector<std::pair<double, double>>{{0, 100}, {4, 60}, {8, 30}}));

    AISynthScore plain;
    // 8 beats at 120 bpm last 8 * 60 / 120 = 4 seconds.
    EXPECT_DOUBLE_EQ(plain.seconds(8), 4);
    plain.tempos = {{4, 60}};
    // The first 4 beats take 2 seconds at 120 bpm and the next 4 take 4 seconds at 60, which makes
    // 6. Beat 3 lies before the change and still counts at 120.
    EXPECT_DOUBLE_EQ(plain.seconds(8), 6);
    EXPECT_DOUBLE_EQ(plain.seconds(3), 1.5);

    // The binary search over segment start times agrees with the walk through the map.
    const auto segments = score.tempoSegments();
    // Holds the second at which each segment begins, index for index with segments: 0, then 4 * 60
    // / 100 = 2.4, then 2.4 + 4 * 60 / 60 = 6.4.
    std::vector<double> starts{0};
    for (std::size_t i = 1; i < segments.size(); ++i)
        starts.push_back(starts.back() + (segments[i].first - segments[i - 1].first) * 60 / segments[i - 1].second);
    // Beats 4 and 8 fall exactly on a change and 7.99 just before one, where a search could pick
    // the wrong segment. Beat 20 runs past the last change: 6.4 + 12 * 60 / 30 = 30.4 seconds.
    for (const double beat : {0.0, 1.5, 4.0, 7.99, 8.0, 20.0})
        EXPECT_DOUBLE_EQ(AISynthScore::tempoMapSeconds(beat, segments, starts), score.seconds(beat)) << beat;
}

TEST(AISynthScoreTest, TheLengthIsTheLatestOfDeclaredLengthNotesPedalsAndTempoChanges)
{
    AISynthScore score;
    score.lengthBeats = 16;
    // The note ends at beat 10, inside the declared 16. With the declared length back at 0, the
    // end of a note decides, 9 + 1.5 = 10.5, not its start.
    score.notes = {note(9, 1)};
    EXPECT_EQ(score.lengthInBeats(), 16);
    score.lengthBeats = 0;
    score.notes = {note(9, 1.5)};
    EXPECT_EQ(score.lengthInBeats(), 10.5);
    // A pedal event counts by its beat, even with the value 0.
    score.pedals = {{12, 0, 0}};
    EXPECT_EQ(score.lengthInBeats(), 12);
    score.tempos = {{13, 90}};
    EXPECT_EQ(score.lengthInBeats(), 13);
}

TEST(AISynthScoreTest, ValidationRefusesEachLimitWithItsSentence)
{
    const std::string limits(scoreLimitsMessage);
    const std::string meter(scoreMeterMessage);
    const std::string event(scoreEventMessage);
    const std::string hour(scoreHourMessage);
    const std::pair<std::function<void(AISynthScore&)>, std::string> cases[] = {
        {[](AISynthScore& s) { s.bpm = 9.99; }, limits},
        {[](AISynthScore& s) { s.bpm = 600.5; }, limits},
        {[](AISynthScore& s) { s.lengthBeats = -1; }, limits},
        {[](AISynthScore& s) { s.lengthBeats = std::numeric_limits<double>::infinity(); }, limits},
        // 50,001 notes are refused before any note is looked at (these would be invalid events too).
        {[](AISynthScore& s) { s.notes.assign(50'001, note(0, 1, 60, 0)); }, limits},
        {[](AISynthScore& s) {
             // Every entry is acceptable alone, so only the number of entries can cause the
             // refusal. The same holds for the pedals below.
             s.tempos.assign(10'001, {0, 120});
         },
            limits},
        {[](AISynthScore& s) {
             s.pedals.assign(50'001, {0, 0, 0});
         },
            limits},
        {[](AISynthScore& s) { s.meter = "4/3"; }, meter},
        {[](AISynthScore& s) { s.notes = {note(0, 1, 60, 0)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 1, 60, 128)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 1, 60, 255)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 1, 128)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 1, -1)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 1, 60, 90, 16)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(-1, 1)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(0, 0)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(1000, 1e-20)}; }, event},
        {[](AISynthScore& s) { s.notes = {note(std::nan(""), 1)}; }, event},
        {[](AISynthScore& s) {
             s.pedals = {{0, 0, 128}};
         },
            event},
        {[](AISynthScore& s) {
             s.pedals = {{0, 16, 0}};
         },
            event},
        {[](AISynthScore& s) {
             s.tempos = {{4, 700}};
         },
            event},
        {[](AISynthScore& s) {
             s.tempos = {{-1, 100}};
         },
            event},
        {[](AISynthScore& s) {
             // At 10 bpm a beat lasts 6 seconds, so 601 beats make 3,606 seconds. The declared
             // length alone is enough to pass the hour, without any note.
             s.bpm = 10;
             s.lengthBeats = 601;
         },
            hour},
        // Valid edges.
        {[](AISynthScore& s) {
             s.bpm = 10;
             s.lengthBeats = 600; // exactly 3,600 seconds
         },
            ""},
        {[](AISynthScore& s) {
             // Negative zero compares equal to zero, so it passes as a beat, unlike -1. The other
             // values are the highest ones accepted: channel 15, pedal value 127, pitch 127 and
             // velocity 127.
             s.pedals = {{-0.0, 15, 127}};
             s.notes = {note(-0.0, 1, 127, 127, 15)};
         },
            ""},
    };
    int row = 0;
    for (const auto& [change, message] : cases) {
        // Each row starts from a fresh valid score, so the message can only come from that row's
        // change.
        AISynthScore score;
        change(score);
        EXPECT_EQ(failure(score), message) << "row " << row;
        ++row;
    }
}

TEST(AISynthScoreTest, MetersGiveTheirBarLengthsInQuarterNotes)
{
    // The bar length is the numerator times 4 over the denominator: 9/8 gives 9 * 4 / 8 = 4.5.
    // These results are exact in binary, so plain equality works. The last entry shows that empty
    // pieces between slashes are dropped, leaving 3 and 4.
    const std::pair<const char*, double> valid[] = {{"4/4", 4}, {"3/4", 3}, {"6/8", 3}, {"9/8", 4.5}, {"12/8", 6},
        {"2/2", 4}, {"5/4", 5}, {"7/8", 3.5}, {"3/2", 6}, {"32/32", 4}, {"/3//4/", 3}};
    for (const auto& [meter, beats] : valid) {
        AISynthScore score;
        score.meter = meter;
        const auto bar = score.beatsPerBar();
        ASSERT_TRUE(bar) << meter;
        EXPECT_EQ(bar.value(), beats) << meter;
    }
    // 33 and 64 lie just past the accepted 32, and 3 is no power of two. Spaces are not trimmed,
    // and three numbers are refused although extra slashes are not.
    for (const char* meter : {"4/3", "0/4", "33/4", "4/64", "4/4/4", "4", " 4/4", "4/4 ", "a/4", ""}) {
        AISynthScore score;
        score.meter = meter;
        EXPECT_EQ(failure(score), scoreMeterMessage) << meter;
    }
}

TEST(AISynthScoreTest, TheScaleCheckCountsNotesOutsideTheDeclaredScale)
{
    // Adds one note per pitch, all at beat 0. The summary counts events, so a pitch listed twice
    // would count twice.
    const auto check = [](const std::string& key, std::vector<std::int64_t> pitches) {
        AISynthScore score;
        score.key = key;
        for (const auto pitch : pitches)
            score.notes.push_back(note(0, 1, pitch));
        return score.scaleCheckSummary();
    };
    const std::string tail = " note events are outside the declared scale; review them as possible chromatic "
                             "harmony/ornaments, not automatic errors.";
    // Pitch 66 is F sharp, the only one of the four outside C major.
    EXPECT_EQ(check("C major", {60, 64, 67, 66}), "1/4" + tail);
    // A minor pentatonic: A C D E G in any octave.
    EXPECT_EQ(check("A minor pentatonic", {57, 60, 62, 64, 67, 81, 36, 59, 65, 70}), "3/10" + tail);
    // F# whole tone: F# G# A# C D E.
    EXPECT_EQ(check("F# whole tone", {66, 68, 70, 72, 74, 76, 67, 69}), "2/8" + tail);
    // Letter case does not matter in the root or the scale name. Only 64, an E natural, is outside
    // E flat major.
    EXPECT_EQ(check("eb MAJOR", {63, 65, 67, 64}), "1/4" + tail);
    EXPECT_EQ(check("  Bb dorian", {70, 72, 73, 75, 77, 79, 80}), "0/7" + tail);
    // C flat lies one step below C and has to wrap round to B. In both spellings only 60, a C, is
    // outside.
    EXPECT_EQ(check("Cb major", {59, 61, 63, 64, 66, 68, 70, 60}), check("B major", {59, 61, 63, 64, 66, 68, 70, 60}));
    // The opposite wrap: B sharp becomes C, so 60 and 63 belong to the minor scale and 64 does
    // not.
    EXPECT_EQ(check("B# minor", {60, 63, 64}), "1/3" + tail);
    EXPECT_EQ(check("D\u266D lydian", {61, 62}), "1/2" + tail);
    // A key that cannot be read as a root and a known scale gives an empty summary, not a count of
    // 0. Leading spaces are accepted above, but a doubled or trailing space is not.
    for (const char* key : {"unspecified", "C", "H major", "C4 major", "C ionian", "C  major", "C major ", ""})
        EXPECT_EQ(check(key, {60, 61}), "") << key;
}

TEST(AISynthScoreTest, PitchNamesCountFromMiddleCAsC4)
{
    // The number is (octave + 1) * 12 plus the step within the octave, so G2 is 3 * 12 + 7 = 43.
    // The range check follows the accidental: C-1 is 0, but Cb-1 would be -1 and G#9 would be 128,
    // so both give no value. In the escaped names the final 4 is the octave, since the escape
    // takes exactly four hex digits.
    const std::pair<const char*, std::optional<int>> cases[] = {{"C4", 60}, {"c4", 60}, {"A4", 69}, {"F#4", 66},
        {"Bb3", 58}, {"bb3", 58}, {"E\u266F4", 65}, {"D\u266D4", 61}, {" \tG2\n", 43}, {"C-1", 0}, {"G9", 127},
        {"C+4", 60}, {"Cb-1", std::nullopt}, {"G#9", std::nullopt}, {"C11", std::nullopt}, {"C-2", std::nullopt},
        {"A-2", std::nullopt}, {"H2", std::nullopt}, {"C", std::nullopt}, {"C#", std::nullopt}, {"C##4", std::nullopt},
        {"C4x", std::nullopt}, {"C 4", std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, midi] : cases)
        EXPECT_EQ(midiNote(name), midi) << name;
}

TEST(AISynthScoreTest, TheJsonFormKeepsEveryFieldAndLeavesAbsentOptionalsOut)
{
    AISynthScore score;
    score.title = "Étude";
    score.notes = {note(0.5, 1.25, 61, 100, 2)};
    score.notes.push_back(note(1, 1));
    // Only the second note names an instrument, so one array covers both the written and the
    // omitted key.
    score.notes.back().instrument = SynthInstrument::warmCello;
    score.tempos = {{4, 90}};
    score.pedals = {{1, 2, 127}};
    score.warnings = {"careful"};
    const auto plain = aiSynthScoreJSON(score);
    EXPECT_FALSE(plain.contains("sound"));
    EXPECT_FALSE(plain.contains("parentLibraryID"));
    EXPECT_FALSE(plain["notes"][0].contains("instrument"));
    EXPECT_EQ(plain["notes"][1]["instrument"], "warmCello");
    EXPECT_EQ(plain["id"], score.id.toString());
    auto decoded = aiSynthScoreFromJSON(plain);
    ASSERT_TRUE(decoded) << decoded.error();
    // Equality includes the id, so decoding must keep the stored one and not draw a new one.
    EXPECT_EQ(decoded.value(), score);

    score.parentLibraryID = Uuid::random();
    score.sound = SynthParameters{SynthInstrument::marimba, -20, 0.1, 0.2, 0.3, 0.4, 0.5};
    auto full = aiSynthScoreJSON(score);
    EXPECT_EQ(full["parentLibraryID"], score.parentLibraryID->toString());
    decoded = aiSynthScoreFromJSON(full);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), score);

    // Reading accepts lower-case identifiers, nulls for the optionals and keys it does not know.
    full["id"] = plain["id"].get<std::string>().substr(0, 8) + "-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
    // A null here must read like a missing key, also for a single note's instrument.
    full["sound"] = nullptr;
    full["notes"][0]["instrument"] = nullptr;
    full["extra"] = 1;
    EXPECT_TRUE(aiSynthScoreFromJSON(full));

    // Form, not limits: a velocity of 0 decodes; missing keys, fractions and unknown instruments do not.
    const std::pair<std::function<void(nlohmann::json&)>, bool> cases[] = {
        {[](nlohmann::json& j) { j["notes"][0]["velocity"] = 0; }, true},
        {[](nlohmann::json& j) { j.erase("warnings"); }, false},
        {[](nlohmann::json& j) { j.erase("lengthBeats"); }, false},
        {[](nlohmann::json& j) { j["notes"][0]["pitch"] = 60.5; }, false},
        {[](nlohmann::json& j) { j["notes"][0]["velocity"] = 256; }, false},
        {[](nlohmann::json& j) { j["notes"][0]["instrument"] = "drumKit"; }, false},
        {[](nlohmann::json& j) { j["pedals"][0]["value"] = "x"; }, false},
        {[](nlohmann::json& j) { j["id"] = "not a uuid"; }, false},
        {[](nlohmann::json& j) { j["bpm"] = "120"; }, false},
    };
    int row = 0;
    for (const auto& [change, decodes] : cases) {
        // Each row edits its own copy of the complete plain form, so a refusal comes from that
        // single edit. The velocity 256 fails because it does not fit the eight-bit field, whereas
        // 0 does.
        auto copy = plain;
        change(copy);
        EXPECT_EQ(static_cast<bool>(aiSynthScoreFromJSON(copy)), decodes) << "row " << row;
        ++row;
    }
}

TEST(AISynthScoreTest, NumbersReadBackAsTheSameDoubleWithAPointForWholeNumbers)
{
    EXPECT_EQ(scoreNumberText(120), "120.0");
    EXPECT_EQ(scoreNumberText(-2), "-2.0");
    EXPECT_EQ(scoreNumberText(0.1), "0.1");
    // Sixteen digits are enough to get this double back. For 1e300 only the value read back is
    // checked, not its spelling.
    EXPECT_EQ(scoreNumberText(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(std::stod(scoreNumberText(1e300)), 1e300);
}

} // namespace quillfen::ai_synth_score_test
