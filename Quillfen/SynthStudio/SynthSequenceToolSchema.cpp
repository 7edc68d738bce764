/*
 * Builds the JSON Schema for the score tool's arguments as a tree of nlohmann::json nodes and
 * converts it to an AIJSONValue at the end. Small helpers make the generic nodes, the functions
 * named after a thing in the score combine them into object shapes, and the last function sets
 * those beside the plain fields. Nothing is kept between calls. The keywords test one field at a
 * time; rules that join fields or depend on the mode stand in the description texts, so a request
 * can match the schema and still break one of them.
 */
#include "Quillfen/SynthStudio/SynthSequenceToolSchema.h"

#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace quillfen {

namespace {

using json = nlohmann::json;

json numberSchema(const char* description, double minimum, std::optional<double> maximum = std::nullopt)
{
    json node{{"type", "number"}, {"description", description}, {"minimum", minimum}};
    // Without a maximum the key is left out altogether, because JSON Schema takes only a number
    // there and a null would make the node invalid.
    if (maximum) {
        node["maximum"] = *maximum;
    }
    return node;
}

// The length limit counts characters, not bytes, and the key is present only when a limit is
// given.
json stringSchema(const char* description, std::optional<double> maxLength = std::nullopt)
{
    json node{{"type", "string"}, {"description", description}};
    if (maxLength) {
        node["maxLength"] = *maxLength;
    }
    return node;
}

// An empty `required` list becomes an empty array, which makes every property optional. Both
// arguments are taken by value and moved, so a caller can hand over a large tree without a second
// copy.
json objectSchema(json properties, std::vector<std::string> required)
{
    // Closing the object to other keys means that a misspelt one, such as repeatCount for
    // repeat_count, fails validation instead of passing unnoticed.
    return json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)},
        {"additionalProperties", false}};
}

// The cap holds for one array only. 128 patterns of 1024 notes each still allow 131,072 written
// notes, before any repeats.
json arraySchema(json items, double maxItems)
{
    return json{{"type", "array"}, {"maxItems", maxItems}, {"items", std::move(items)}};
}

// The bounds are inclusive and stored as floating-point numbers. JSON Schema compares numbers by
// value, so 127.0 bounds the integer 127 correctly.
json integerRange(double minimum, double maximum)
{
    return json{{"type", "integer"}, {"minimum", minimum}, {"maximum", maximum}};
}

json instrumentNode()
{
    // The enum is read from the instrument list on each call, so an instrument added there appears
    // in the schema without a change here, spelled as its rawValue.
    json identifiers = json::array();
    for (const SynthInstrument instrument : allSynthInstruments())
        identifiers.push_back(std::string(rawValue(instrument)));
    return json{{"type", "string"}, {"enum", std::move(identifiers)},
        {"description",
            "Engine instrument ID, not a factory sound name. On a note overrides the score default; on a "
            "pattern overrides all motif notes. Omit to inherit. Top-level play overrides the saved "
            "instrument; omitted uses the saved instrument or concertPiano. Tone/space/gain are shared, "
            "not per part."}};
}

// The shape of one new note, shared by the top-level notes, a motif's notes and a pattern's own
// notes; a change here reaches all three. Beat 0 is accepted, but a duration of 0 is not, since
// the duration has an exclusive minimum. The pitch may be a number such as 60 or a name such as
// "F#4"; velocity, channel and instrument may be left out.
json noteEventNode()
{
    return objectSchema(
        json{{"instrument", instrumentNode()},
            {"beat",
                {{"type", "number"},
                    {"description",
                        "Start in quarter-note beats, including fractional tuplets. Equal starts form chords."},
                    {"minimum", 0.0}}},
            {"duration",
                {{"type", "number"}, {"exclusiveMinimum", 0.0},
                    {"description", "Length in quarter-note beats, not seconds."}}},
            {"note",
                {{"anyOf",
                    json::array({integerRange(0, 127),
                        {{"type", "string"},
                            {"description", "Pitch name such as C4, F#4 or Bb3; middle C is MIDI 60."}}})}}},
            {"velocity", integerRange(1, 127)},
            {"channel",
                {{"type", "integer"}, {"minimum", 0.0}, {"maximum", 15.0},
                    {"description",
                        "Part channel; pedal is channel-specific. Use note or pattern instrument to orchestrate "
                        "separate "
                        "parts."}}}},
        {"beat", "duration", "note"});
}

// No key is required, because a pattern can take its notes from a motif or carry its own, and
// these keywords do not express that choice. transpose_by_repeat holds at most 256 entries, the
// same as the highest repeat_count, so each repeat can have its own. For a length of 4, the
// description allows a local note start of 3.5 but not 4.
json patternNode()
{
    return objectSchema(
        json{{"instrument", instrumentNode()},
            {"motif",
                {{"type", "string"},
                    {"description",
                        "Reuse the ID of a motif defined in this same request instead of repeating notes. Omit notes; "
                        "length "
                        "defaults to the motif length."}}},
            {"start",
                {{"type", "number"}, {"description", "Pattern start in quarter-note beats, plus the section offset."},
                    {"minimum", 0.0}}},
            {"length",
                {{"type", "number"},
                    {"description", "Positive repetition length; every local note start must be less than length."},
                    {"minimum", 0.0}}},
            {"repeat_count", integerRange(1, 256)}, {"transpose", integerRange(-127, 127)},
            {"transpose_by_repeat", arraySchema(integerRange(-127, 127), 256)},
            {"velocity_scale",
                numberSchema(
                    "Multiply motif velocities for this layer, clamped to 1–127. Greater than zero, at most 4.", 0, 4)},
            {"channel", integerRange(0, 15)}, {"notes", arraySchema(noteEventNode(), 1024)}},
        {});
}

// All three keys are required, since a pattern refers to the motif by its ID and takes its default
// length from it. The limit of 80 characters is told in the description only; there is no
// maxLength keyword.
json motifNode()
{
    return objectSchema(
        json{{"id", {{"type", "string"}, {"description", "Unique motif ID in this request, maximum 80 characters."}}},
            {"length",
                {{"type", "number"}, {"description", "Positive repetition length in quarter-note beats."},
                    {"minimum", 0.0}}},
            {"notes", arraySchema(noteEventNode(), 1024)}},
        {"id", "length", "notes"});
}

// Only the index is required, so an edit can carry a single changed field, or be as short as
// {"index": 3, "delete": true}. The index counts notes as inspect reported them, which is why the
// text asks for a new inspect after a deletion.
json noteEditNode()
{
    return objectSchema(
        json{{"instrument", instrumentNode()},
            {"index",
                {{"type", "integer"}, {"minimum", 0.0},
                    {"description",
                        "Original note index from inspect; each index may occur only once. Re-inspect after deleting "
                        "notes."}}},
            {"note",
                {{"anyOf",
                    json::array({integerRange(0, 127), {{"type", "string"}, {"description", "New pitch name"}}})}}},
            {"beat",
                {{"type", "number"},
                    {"description", "New absolute quarter-note start; section offset does not affect edits."},
                    {"minimum", 0.0}}},
            {"duration",
                {{"type", "number"}, {"description", "New positive quarter-note duration."}, {"minimum", 0.0}}},
            {"velocity", integerRange(1, 127)}, {"channel", integerRange(0, 15)},
            {"delete", {{"type", "boolean"}, {"description", "Remove this note; ignores other changes to it."}}}},
        {"index"});
}

// The BPM bounds are the same 10 to 600 as those of the top-level bpm; the two are written
// separately and have to be changed together.
json tempoChangeNode()
{
    return objectSchema(json{{"beat", {{"type", "number"}, {"description", "Quarter-note beat"}, {"minimum", 0.0}}},
                            {"bpm", numberSchema("New quarter-note BPM", 10, 600)}},
        {"beat", "bpm"});
}

// The channel may be left out, while beat and value may not. The schema admits every value from 0
// to 127; the split at 64 into released and held is told in the description.
json pedalEventNode()
{
    return objectSchema(json{{"beat", {{"type", "number"}, {"description", "Quarter-note beat"}, {"minimum", 0.0}}},
                            {"channel", integerRange(0, 15)},
                            {"value",
                                {{"type", "integer"}, {"minimum", 0.0}, {"maximum", 127.0},
                                    {"description", "Sustain CC64: 0 releases, 64...127 holds; default channel 0."}}}},
        {"beat", "value"});
}

} // namespace

// No top-level key is required, not even the mode, because each mode uses its own fields and the
// mode has a default. What a mode needs, such as score_id for append, is told in the descriptions.
AIJSONValue synthSequenceToolParameters()
{
    // Shared shapes are written out in full at each use, not referenced: the result holds the note
    // shape three times and the instrument list six times, so a longer text in either grows the
    // schema by that multiple. nlohmann::json keeps object keys sorted, so the order written here
    // does not survive.
    json properties{
        {"mode",
            {{"type", "string"},
                {"enum", {"create", "append", "revise", "inspect", "play", "stop", "save", "list", "load"}},
                {"description",
                    "Default play; returns only after playback finishes, so introduce BEFORE calling and respond in "
                    "past "
                    "tense afterward. Create requires actual notes/patterns; metadata never generates music. Inspect "
                    "without "
                    "score_id reads the current draft. Draft workflow: create/append/revise/inspect/play/stop. "
                    "Library: save "
                    "an immutable version after clear positive feedback or explicit save request; list searches saved "
                    "works; "
                    "load creates an editable copy without audio. Saved works persist across conversations and "
                    "restarts."}}},
        {"empty_draft",
            {{"type", "boolean"},
                {"description",
                    "Create only: explicitly reserve an empty draft. Otherwise create requires nonempty notes or "
                    "patterns. "
                    "Metadata descriptions NEVER generate note data. Prefer create with actual notes; copy its "
                    "returned "
                    "score_id and await each result before the next dependent call."}}},
        {"score_id",
            {{"type", "string"},
                {"description",
                    "Exact draft UUID from create/import/load/inspect or a synthesizer read. Required for "
                    "append/revise. Omit "
                    "for inspect to read the current draft; an explicitly supplied ID must match. Save with an ID "
                    "saves that "
                    "draft; save WITHOUT an ID saves the exact last completed performance, even if the draft "
                    "changed."}}},
        {"saved_id",
            {{"type", "string"},
                {"description",
                    "Persistent library UUID returned by save/list. Required for load; loading generates a new draft "
                    "score_id and preserves parent lineage."}}},
        {"feedback",
            {{"type", "string"},
                {"description",
                    "For save: the user's actual feedback, up to 2,000 characters; do not invent praise. Optional for "
                    "explicit save requests."}}},
        {"query",
            {{"type", "string"},
                {"description",
                    "For list: case-insensitive search of saved titles, feedback and keys. Omit to browse newest "
                    "first."}}},
        {"library_offset",
            {{"type", "integer"}, {"minimum", 0.0}, {"maximum", 500.0},
                {"description", "For list: pagination offset; default 0. List limit is 1...100, default 20."}}},
        {"note_edits", arraySchema(noteEditNode(), 1024)},
        {"title", stringSchema("Score/composition title; explicitly label any approximation or excerpt.", 200)},
        {"key",
            stringSchema("Short tonal center and mode, e.g. Eb major, C# minor, D dorian. Not a composition prompt; "
                         "actual music must be in notes/patterns. Does not transpose pitches.",
                200)},
        {"time_signature",
            {{"type", "string"},
                {"description",
                    "Notated meter such as 4/4, 3/4, 6/8, 9/8 or 12/8. Beat offsets and BPM always use quarter "
                    "notes."}}},
        {"offset",
            {{"type", "number"},
                {"description",
                    "For append, shift this section's notes, patterns, tempo and pedal events by these quarter-note "
                    "beats."},
                {"minimum", 0.0}}},
        {"length_beats",
            {{"type", "number"},
                {"description",
                    "Optional section span in quarter-note beats, including trailing rests. Extends the score through "
                    "offset "
                    "+ length_beats; does not truncate notes."},
                {"minimum", 0.0}}},
        {"start_beat",
            {{"type", "number"},
                {"description", "Inspect notes starting at or after this quarter-note beat; default 0."},
                {"minimum", 0.0}}},
        {"limit",
            {{"type", "integer"}, {"minimum", 1.0}, {"maximum", 256.0},
                {"description",
                    "Inspect at most this many notes, default 128; no playback or truncation of the stored score."}}},
        {"bpm",
            numberSchema(
                "Quarter-note BPM; dotted-quarter 60 means bpm=90. Tempo defaults to 120 only for a new score.", 10,
                600)},
        {"notes", arraySchema(noteEventNode(), 1024)},
        {"motifs", arraySchema(motifNode(), 128)},
        {"patterns", arraySchema(patternNode(), 128)},
        {"tempo_changes", arraySchema(tempoChangeNode(), 1024)},
        {"pedal", arraySchema(pedalEventNode(), 1024)},
        {"instrument", instrumentNode()},
        {"record_system_audio",
            {{"type", "boolean"}, {"description", "Only with mode play. Record the complete performance locally."}}},
        {"import_to_video_editor",
            {{"type", "boolean"}, {"description", "Requires record_system_audio=true and mode play."}}},
    };
    // The property tree is moved, so `properties` must not be used after this call.
    return AIJSONValue::fromJson(objectSchema(std::move(properties), {}));
}

} // namespace quillfen
