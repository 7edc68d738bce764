/*
 * Checks the parameter schema of the synth sequence tool and the note lists built for the
 * performance presets. The schema is tested twice: once by walking its nodes for rules that must
 * hold at any depth, and once as a whole against a JSON fixture on disk. The preset tests pick out
 * single notes whose beat, duration, pitch or velocity shows the texture, then check name matching
 * and the arguments handed to the tool. Tests share no state, so they can run in any order.
 */
#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"
#include "Quillfen/SynthStudio/SynthSequenceToolSchema.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using namespace quillfen;

namespace {

// Returns a reference into `object`, which must outlive it. A missing key throws from `at`, which
// fails the test at once.
const AIJSONValue& member(const AIJSONValue& object, const std::string& key)
{
    return object.asObject()->at(key);
}

// Walks every object node that has "properties" and checks the object-node rules.
void checkObjectNodes(const AIJSONValue& node, int& count)
{
    // An object schema is recognised by its "properties" key, so the map of properties itself is
    // walked but not counted unless one of its own keys has that name.
    if (const auto* object = node.asObject()) {
        if (object->count("properties")) {
            ++count;
            EXPECT_EQ(object->at("additionalProperties"), AIJSONValue::boolean(false));
            // A failed assertion leaves only this call; the callers further up the recursion carry
            // on with their other nodes.
            ASSERT_TRUE(object->at("required").asArray());
            for (const auto& name : *object->at("required").asArray()) {
                EXPECT_TRUE(object->at("properties").asObject()->count(*name.asString()));
            }
        }
        for (const auto& [key, value] : *object) {
            checkObjectNodes(value, count);
        }
    } else if (const auto* array = node.asArray()) {
        for (const auto& value : *array) {
            checkObjectNodes(value, count);
        }
    }
}

} // namespace

TEST(SynthSequenceToolSchema, RootHasTheTwentyFourOptionalPropertiesAndEveryObjectNodeIsClosed)
{
    const AIJSONValue root = synthSequenceToolParameters();
    EXPECT_EQ(member(root, "type"), AIJSONValue::string("object"));
    // An empty list, not a missing key: `checkObjectNodes` needs "required" on every object node,
    // even where nothing is required.
    EXPECT_EQ(member(root, "required"), AIJSONValue::array({}));
    const auto& properties = *member(root, "properties").asObject();
    EXPECT_EQ(properties.size(), 24u);
    EXPECT_TRUE(properties.count("pedal"));
    EXPECT_FALSE(properties.count("pedals"));
    int objects = 0;
    checkObjectNodes(root, objects);
    EXPECT_EQ(objects, 9); // root; notes, motif and its notes, pattern and its notes, edit, tempo and pedal nodes

    const AIJSONValue& instrument = properties.at("instrument");
    EXPECT_EQ(member(instrument, "enum").asArray()->size(), 22u);
    const auto& noteEvent = member(properties.at("notes"), "items");
    // Compared as a whole node, so an instrument added at the root but not in the note events or
    // the note edits fails here.
    EXPECT_EQ(member(member(noteEvent, "properties"), "instrument"), instrument);
    EXPECT_EQ(member(noteEvent, "required"),
        AIJSONValue::array(
            {AIJSONValue::string("beat"), AIJSONValue::string("duration"), AIJSONValue::string("note")}));
    const auto& editInstrument
        = member(member(member(properties.at("note_edits"), "items"), "properties"), "instrument");
    EXPECT_EQ(editInstrument, instrument);
    EXPECT_EQ(member(properties.at("bpm"), "minimum"), AIJSONValue::number(10));
    EXPECT_EQ(member(properties.at("bpm"), "maximum"), AIJSONValue::number(600));
    const auto& tempoBpm = member(member(member(properties.at("tempo_changes"), "items"), "properties"), "bpm");
    EXPECT_EQ(member(tempoBpm, "maximum"), AIJSONValue::number(600));
    EXPECT_EQ(member(properties.at("title"), "maxLength"), AIJSONValue::number(200));
}

TEST(SynthSequenceToolSchema, MatchesTheWrittenSchema)
{
    const auto expected = nlohmann::json::parse(quillfen::testing::readFile(
        std::string(QUILLFEN_FIXTURES_DIR) + "/synthstudio/synth_sequence_tool_parameters.json"));
    const auto actual = synthSequenceToolParameters().toJson();
    // On failure the message is the JSON patch that turns the fixture into the built schema, so
    // each entry names the path that differs.
    EXPECT_EQ(actual, expected) << nlohmann::json::diff(expected, actual).dump(1);
}

TEST(AISynthPerformancePreset, NotesFollowTheTexturesOfEachPreset)
{
    const auto rolled = synthPerformancePresetNotes(AISynthPerformancePreset::rolledChordsOpening);
    ASSERT_EQ(rolled.size(), 24u);
    // With six notes to a bar, index 22 is the fifth note of the last bar (3 * 6 + 4), 0.88 beats
    // after that bar starts at beat 12.
    EXPECT_NEAR(rolled[22].beat, 12.88, 1e-9);
    EXPECT_NEAR(rolled[22].duration, 3.23, 1e-9);
    EXPECT_EQ(rolled[22].pitch, "Eb4");
    for (int bar = 0; bar < 4; ++bar) {
        // The sixth note of each bar enters 1.25 beats in; for bar 2 that is index 17 at beat
        // 9.25.
        EXPECT_DOUBLE_EQ(rolled[static_cast<std::size_t>(bar * 6 + 5)].beat, 4.0 * bar + 1.25);
    }
    const auto singing = synthPerformancePresetNotes(AISynthPerformancePreset::singingMelodyOpening);
    ASSERT_EQ(singing.size(), 40u);
    // Three neighbouring notes 0.06 beats apart form a slightly spread chord, not one block.
    EXPECT_DOUBLE_EQ(singing[4].beat, 2.0);
    EXPECT_NEAR(singing[5].beat, 2.06, 1e-12);
    EXPECT_NEAR(singing[6].beat, 2.12, 1e-12);
    const auto broken = synthPerformancePresetNotes(AISynthPerformancePreset::brokenChordsCMajor);
    ASSERT_EQ(broken.size(), 32u);
    // Thirty-two notes at half-beat steps from 0 put the last at 31 * 0.5 = 15.5.
    EXPECT_DOUBLE_EQ(broken.back().beat, 15.5);
    EXPECT_EQ(broken[7].velocity, 79);
    const auto triplets = synthPerformancePresetNotes(AISynthPerformancePreset::tripletArpeggiosOpening);
    ASSERT_EQ(triplets.size(), 56u);
    EXPECT_DOUBLE_EQ(triplets[3].beat, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(triplets[4].beat, 2.0 / 3.0);
}

TEST(AISynthPerformancePreset, NamesAndSequenceArguments)
{
    // Case, underscores, hyphens and punctuation do not count, and a leading part of the name can
    // be enough. A bare "chords" is refused, as both the rolled and the broken preset carry that
    // word.
    EXPECT_EQ(synthPerformancePresetNamed("BROKEN_CHORDS_IN_C_MAJOR!"), AISynthPerformancePreset::brokenChordsCMajor);
    EXPECT_EQ(synthPerformancePresetNamed("Rolled-Chords"), AISynthPerformancePreset::rolledChordsOpening);
    EXPECT_FALSE(synthPerformancePresetNamed("chords"));
    EXPECT_FALSE(synthPerformancePresetNamed("123"));
    const auto args = synthPerformancePresetSequenceArguments(AISynthPerformancePreset::tripletArpeggiosOpening);
    EXPECT_EQ(args.size(), 4u);
    EXPECT_EQ(args.at("instrument"), AIJSONValue::string("concertPiano"));
    EXPECT_EQ(args.at("bpm"), AIJSONValue::number(54));
    EXPECT_EQ(args.at("title"), AIJSONValue::string("Triplet Arpeggios — simplified opening"));
    const auto& first = *args.at("notes").asArray()->front().asObject();
    EXPECT_EQ(first.at("note"), AIJSONValue::string("C#2"));
    EXPECT_EQ(first.at("velocity"), AIJSONValue::number(55));
}
