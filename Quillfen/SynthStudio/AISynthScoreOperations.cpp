/*
 * Applies the assistant's JSON arguments to a score: adding a section of notes, motifs, patterns,
 * tempo changes and pedal events, or revising notes by index and then adding a section. The
 * helpers read and check one argument at a time and throw at the first refusal, and the public
 * functions turn that throw into a result. Both editing paths end in the same section step, which
 * validates the whole score last. A separate function describes a finished score in one paragraph
 * of text.
 */
#include "Quillfen/SynthStudio/AISynthScoreOperations.h"
#include "Quillfen/Foundation/Formatting.h"
#include "core/CLocaleNumbers.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <type_traits>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;
using Array = AIJSONValue::Array;

// Caps each list in the arguments. The total held by the score is checked separately by
// validate(), so several small sections can still be refused together.
constexpr std::size_t maximumEvents = 50'000;
constexpr std::size_t maximumMotifs = 128;
constexpr std::size_t maximumMotifIDLength = 80;
constexpr std::size_t maximumPatternNotes = 1'024;
constexpr std::size_t maximumNoteEdits = 1'024;
constexpr std::size_t maximumTextLength = 200;

// One sentence covers several pattern checks, so a refusal does not tell which of them failed.
constexpr const char* patternMessage
    = "patterns need positive length, notes starting inside that length, and at most 50,000 expanded notes";

// The operations below stop at their first refusal: they throw it inside this file, and the public
// functions hand it back as a result.
[[noreturn]] void refuse(std::string message)
{
    // The error's kind keeps its default, invalid. Being [[noreturn]], this function lets callers
    // dereference straight after their check.
    throw AISynthScoreError{std::move(message)};
}

template <typename T> T take(AISynthScoreResult<T> result)
{
    if (!result)
        throw result.error();
    return std::move(result).value();
}

// Turns a failed result back into a throw, so that a refusal from validate() leaves section() the
// same way as the helpers' own refusals.
inline void take(AISynthScoreResult<void> result)
{
    if (!result)
        throw result.error();
}

// The boundary between throwing helpers and result-returning functions. Only AISynthScoreError is
// caught; other exceptions, such as a failed allocation, pass through to the caller.
template <typename T, typename Body> AISynthScoreResult<T> refusals(Body body)
{
    try {
        if constexpr (std::is_void_v<T>) {
            body();
            return {};
        } else {
            return body();
        }
    } catch (const AISynthScoreError& error) {
        return Failure(error);
    }
}

const AIJSONValue* member(const Object& object, const std::string& key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

// The fallback serves an absent key only. A key that is present but not a finite number is
// refused, so a malformed value is never silently replaced by a default.
double number(const std::string& key, const Object& arguments, std::optional<double> fallback = std::nullopt)
{
    const AIJSONValue* value = member(arguments, key);
    if (!value) {
        if (!fallback)
            refuse("Missing score field '" + key + "'");
        return *fallback;
    }
    const double* number = value->asNumber();
    if (!number || !std::isfinite(*number))
        refuse(key + " must be finite numeric data");
    return *number;
}

// Arguments arrive as doubles, so 4.0 counts as an integer and 4.5 does not. The range is compared
// before the cast, because casting a double outside the 64-bit range is undefined.
std::int64_t integer(const std::string& key, const Object& arguments, std::optional<std::int64_t> fallback,
    std::int64_t lowest, std::int64_t highest)
{
    const double value
        = number(key, arguments, fallback ? std::optional<double>(static_cast<double>(*fallback)) : std::nullopt);
    if (std::floor(value) != value || value < static_cast<double>(lowest) || value > static_cast<double>(highest))
        refuse(key + " must be an integer in " + std::to_string(lowest) + "..." + std::to_string(highest));
    return static_cast<std::int64_t>(value);
}

// Returns a reference into the arguments, or to a shared empty array when the key is absent, so
// callers can loop without a null test. The arguments must outlive the reference.
const Array& eventArray(const std::string& key, const Object& arguments)
{
    static const Array none;
    const AIJSONValue* value = member(arguments, key);
    if (!value)
        return none;
    const Array* array = value->asArray();
    if (!array || array->size() > maximumEvents)
        refuse(key + " must be an array of at most 50,000 events");
    return *array;
}

// A text argument of at most 200 user-perceived characters; `name` is the word the message uses.
std::optional<std::string> text(const std::string& key, const Object& arguments, const std::string& name)
{
    const AIJSONValue* value = member(arguments, key);
    if (!value)
        return std::nullopt;
    const std::string* string = value->asString();
    if (!string || characterCount(*string) > maximumTextLength)
        refuse(name + " must be text of at most 200 characters");
    return *string;
}

// An absent instrument gives an empty optional, meaning no choice was made, while an unknown name
// is refused.
std::optional<SynthInstrument> instrument(const Object& arguments)
{
    const auto name = text("instrument", arguments, "instrument");
    if (!name)
        return std::nullopt;
    const auto instrument = synthInstrumentFromRawValue(*name);
    if (!instrument)
        refuse("Unknown instrument '" + *name + "'; use an instrument ID from the tool schema");
    return instrument;
}

const Object& eventObject(const AIJSONValue& value)
{
    const Object* object = value.asObject();
    if (!object)
        refuse("Score event must be an object");
    return *object;
}

// Builds one checked note from an event object, shifting its beat by the given offset. section()
// uses it for direct notes, expandPattern() for pattern notes with offset 0, and revise() for
// merged edits, so all three share the same rules and defaults.
AISynthScore::Note note(const AIJSONValue& value, double offset)
{
    const Object& event = eventObject(value);
    std::optional<int> pitch;
    // Text is tried as a pitch name first: "C4" becomes 60. Text that names no pitch falls through
    // to integer(), which refuses it as non-numeric, so "60" in quotes is not accepted.
    if (const AIJSONValue* name = member(event, "note"); name && name->asString())
        pitch = midiNote(*name->asString());
    const std::int64_t midi = pitch ? *pitch : integer("note", event, std::nullopt, 0, 127);
    const double beat = offset + number("beat", event);
    const double duration = number("duration", event);
    // The sign is tested after the offset is added: with offset 4, beat -1 lands on 3 and is
    // accepted.
    if (!std::isfinite(beat) || beat < 0)
        refuse("beat must be nonnegative; received " + scoreNumberText(beat));
    if (!(duration > 0))
        refuse("duration must be greater than 0 quarter-note beats; received " + scoreNumberText(duration)
            + ". Supply the intended note length; zero does not mean sustain or a rest");
    // A very small duration at a very large beat can be lost in rounding; such a note would end
    // where it starts.
    if (!std::isfinite(beat + duration) || !(beat + duration > beat))
        refuse("duration is outside representable timing precision");
    const auto velocity = static_cast<std::uint8_t>(integer("velocity", event, 88, 1, 127));
    const auto channel = static_cast<std::uint8_t>(integer("channel", event, 0, 0, 15));
    return AISynthScore::Note{beat, duration, midi, velocity, channel, instrument(event)};
}

// Expands one pattern into absolute notes. The notes come from the pattern itself or from a named
// motif, while placement, repetition, transposition and overrides come from the pattern. All
// checks precede the first change, so a pattern refused here has added nothing to the score.
void expandPattern(
    AISynthScore& score, const AIJSONValue& value, double offset, const std::map<std::string, Object>& motifs)
{
    const Object& pattern = eventObject(value);
    const Object* source = &pattern;
    if (const auto motif = text("motif", pattern, "motif")) {
        const auto found = motifs.find(*motif);
        // A pattern that names a motif may not carry its own notes, as it would then be unclear
        // which set to repeat.
        if (found == motifs.end() || member(pattern, "notes"))
            refuse("Pattern motif must reference a definition in this request; do not also supply notes");
        source = &found->second;
    }
    const double start = number("start", pattern, 0);
    // The pattern's own length wins over the motif's, so one motif can be repeated at a different
    // spacing. If neither has a length, number() refuses it.
    const double length = member(pattern, "length") ? number("length", pattern) : number("length", *source);
    const std::int64_t repeats = integer("repeat_count", pattern, 1, 1, 256);
    const std::int64_t transpose = integer("transpose", pattern, 0, -127, 127);
    std::vector<std::int64_t> shifts;
    for (const AIJSONValue& element : eventArray("transpose_by_repeat", pattern)) {
        const double* shift = element.asNumber();
        if (!shift || !std::isfinite(*shift))
            refuse("shift must be finite numeric data");
        if (std::floor(*shift) != *shift || std::abs(*shift) > 127)
            refuse("shift must be an integer in -127...127");
        shifts.push_back(static_cast<std::int64_t>(*shift));
    }
    // An empty list means no extra shift; otherwise the sizes must match, because the loop below
    // indexes the list by repetition.
    if (!shifts.empty() && shifts.size() != static_cast<std::size_t>(repeats))
        refuse("transpose_by_repeat needs one integer per repetition");
    const double scale = number("velocity_scale", pattern, 1);
    if (!(scale > 0 && scale <= 4))
        refuse("velocity_scale must be greater than 0 and at most 4");
    std::optional<std::uint8_t> channel;
    if (member(pattern, "channel"))
        channel = static_cast<std::uint8_t>(integer("channel", pattern, std::nullopt, 0, 15));
    const auto instrumentOverride = instrument(pattern);
    // Read with offset 0, so beats stay relative to the pattern's start and note() refuses
    // negative ones. The real position is added for each copy below.
    std::vector<AISynthScore::Note> sourceNotes;
    for (const AIJSONValue& element : eventArray("notes", *source))
        sourceNotes.push_back(note(element, 0));

    // The largest source size that still fits once repeated. Dividing the free space avoids
    // multiplying counts: with 40,000 notes present and 16 repeats, 10,000 / 16 = 625 source notes
    // fit.
    const std::size_t used = score.notes.size();
    const std::size_t room = (used < AISynthScore::maximumNotes ? AISynthScore::maximumNotes - used : 0)
        / static_cast<std::size_t>(repeats);
    // Only the start of a note must lie inside the length. Its end may reach into the next
    // repetition.
    const bool insideLength = std::all_of(
        sourceNotes.begin(), sourceNotes.end(), [&](const AISynthScore::Note& n) { return n.beat < length; });
    // The start may be negative as long as offset plus start is not, so a pattern can begin before
    // the section's offset but not before the score.
    if (!(offset + start >= 0) || !(length > 0) || sourceNotes.empty() || sourceNotes.size() > maximumPatternNotes
        || !insideLength || room < sourceNotes.size())
        refuse(patternMessage);

    // Counts the full length of every repetition, so a rest at the end of the pattern is kept:
    // offset 8, start 0, length 4 and 3 repeats reach beat 20 even if the last note ends earlier.
    score.lengthBeats = std::max(score.lengthBeats, offset + start + length * static_cast<double>(repeats));
    for (std::int64_t j = 0; j < repeats; ++j) {
        // The general transposition and the one for this repetition add up: transpose 2 with
        // shifts 0, 5 and 7 moves the three copies by 2, 7 and 9 semitones.
        const std::int64_t shift = transpose + (shifts.empty() ? 0 : shifts[static_cast<std::size_t>(j)]);
        for (const auto& n : sourceNotes) {
            AISynthScore::Note placed = n;
            // Computed from the repetition number instead of a running sum, so rounding does not
            // build up. With offset 8, start 0 and length 4, a note at 1.5 in the third copy lands
            // on 8 + 0 + 8 + 1.5 = 17.5.
            placed.beat = offset + start + length * static_cast<double>(j) + n.beat;
            // The shifted pitch is not checked here; one outside 0...127 is caught by the
            // validate() call that ends section().
            placed.pitch = n.pitch + shift;
            // Clamped to 1...127 instead of refused: 88 scaled by 1.5 is 132 and becomes 127, and
            // a result that rounds to 0 becomes 1, the lowest velocity a note may have.
            placed.velocity = static_cast<std::uint8_t>(std::clamp(std::round(scale * n.velocity), 1.0, 127.0));
            placed.channel = channel.value_or(n.channel);
            placed.instrument = instrumentOverride ? instrumentOverride : n.instrument;
            score.notes.push_back(placed);
        }
    }
}

// Adds to the score in place; offset moves all new events, while the score's existing ones stay
// put. Changes made before a refusal are not undone, so a caller that must keep the previous score
// should work on a copy.
void section(AISynthScore& score, const Object& arguments)
{
    const double offset = number("offset", arguments, 0);
    if (offset < 0)
        refuse("offset must be nonnegative quarter-note beats");
    // Absent title, key, meter and tempo leave the current values alone, so a later section can
    // add notes without repeating the header. The ranges of tempo and meter are left to
    // validate().
    if (auto title = text("title", arguments, "title"))
        score.title = std::move(*title);
    if (auto key = text("key", arguments, "key"))
        score.key = std::move(*key);
    if (auto meter = text("time_signature", arguments, "time_signature"))
        score.meter = std::move(*meter);
    if (member(arguments, "bpm"))
        score.bpm = number("bpm", arguments);
    // Measured from the offset, and it can only lengthen the score: offset 16 with length 8 asks
    // for at least 24 beats.
    if (member(arguments, "length_beats")) {
        const double length = number("length_beats", arguments);
        if (length < 0)
            refuse("length_beats must be nonnegative");
        score.lengthBeats = std::max(score.lengthBeats, offset + length);
    }

    const Array& notes = eventArray("notes", arguments);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        try {
            score.notes.push_back(note(notes[i], offset));
        } catch (const AISynthScoreError& error) {
            // Rethrown with the position in the list, such as "notes[3]: ...", so the assistant
            // can tell which of many events to correct.
            refuse("notes[" + std::to_string(i) + "]: " + error.message);
        }
    }

    const Array& motifList = eventArray("motifs", arguments);
    if (motifList.size() > maximumMotifs)
        refuse("At most 128 motif definitions per section");
    // Definitions live for this call only and are not stored in the score. They have to be
    // collected before the patterns, which look them up by id.
    std::map<std::string, Object> motifs;
    for (const AIJSONValue& element : motifList) {
        const Object& motif = eventObject(element);
        if (!member(motif, "id"))
            refuse("Each motif requires an id");
        // The dereference relies on the check above, as text() returns nothing only for an absent
        // key. text() also applies its own 200-character limit first, so the tighter limit below
        // gives the message for ids of 81 to 200 characters.
        const std::string id = *text("id", motif, "motif id");
        if (id.empty() || characterCount(id) > maximumMotifIDLength || motifs.count(id))
            refuse("Motif IDs must be unique, nonempty and at most 80 characters");
        motifs.emplace(id, motif);
    }

    for (const AIJSONValue& pattern : eventArray("patterns", arguments))
        expandPattern(score, pattern, offset, motifs);

    for (const AIJSONValue& element : eventArray("tempo_changes", arguments)) {
        const Object& tempo = eventObject(element);
        const double beat = number("beat", tempo);
        const double bpm = number("bpm", tempo);
        // Appended in the order given. Since tempoSegments() lets the last change at a beat win, a
        // later section can override an earlier tempo by listing the same beat again.
        score.tempos.push_back({offset + beat, bpm});
    }

    for (const AIJSONValue& element : eventArray("pedal", arguments)) {
        const Object& pedal = eventObject(element);
        const double beat = number("beat", pedal);
        const auto channel = static_cast<std::uint8_t>(integer("channel", pedal, 0, 0, 15));
        // Unlike the channel, the controller value has no default: an event without it is refused.
        const auto value = static_cast<std::uint8_t>(integer("value", pedal, std::nullopt, 0, 127));
        score.pedals.push_back({offset + beat, channel, value});
    }

    // Checks the whole score, not just the new part. Totals, transposed pitches, tempo ranges and
    // playing time can only be judged once everything is in place.
    take(score.validate());
}

// Edits existing notes by index, then hands the same arguments to section(), which appends any new
// material. All indices refer to the list as it stood before the call, so deletions are only
// marked at first and carried out after the loop.
void revise(AISynthScore& score, const Object& arguments)
{
    const Array& edits = eventArray("note_edits", arguments);
    if (edits.size() > maximumNoteEdits)
        refuse("At most 1,024 note edits per revision");
    std::set<std::int64_t> edited;
    std::vector<bool> removed(score.notes.size(), false);
    for (const AIJSONValue& element : edits) {
        const Object& edit = eventObject(element);
        // Checked before the range is formed, since an empty list would give the impossible range
        // 0...-1 in the message.
        if (score.notes.empty())
            refuse("No notes to revise");
        const std::int64_t index
            = integer("index", edit, std::nullopt, 0, static_cast<std::int64_t>(score.notes.size()) - 1);
        // A second edit of the same note is refused, so the result cannot depend on the order of
        // the edits.
        if (!edited.insert(index).second)
            refuse("Duplicate note edit index");
        const auto position = static_cast<std::size_t>(index);
        // Only a true value deletes, and the edit's other fields are then not read. With false,
        // the edit continues as an ordinary change.
        if (const AIJSONValue* remove = member(edit, "delete")) {
            if (!remove->asBool())
                refuse("delete must be boolean");
            if (*remove->asBool()) {
                removed[position] = true;
                continue;
            }
        }
        const AISynthScore::Note& current = score.notes[position];
        // The current note is written out as an event object and the edit's keys are laid over it,
        // so fields left out keep their values. An edit with only "velocity" 100 changes nothing
        // else. Keys that note() does not read, such as "index", have no effect.
        Object merged{{"beat", AIJSONValue::number(current.beat)}, {"duration", AIJSONValue::number(current.duration)},
            {"note", AIJSONValue::number(static_cast<double>(current.pitch))},
            {"velocity", AIJSONValue::number(current.velocity)}, {"channel", AIJSONValue::number(current.channel)}};
        if (current.instrument)
            merged["instrument"] = AIJSONValue::string(std::string(rawValue(*current.instrument)));
        for (const auto& [key, value] : edit)
            merged[key] = value;
        // Stored beats are already absolute, so the offset is 0 here. An edited beat is absolute
        // too, even when the arguments carry an offset for the new section.
        score.notes[position] = note(AIJSONValue::object(std::move(merged)), 0);
    }
    // Moves the kept notes forward in order, writing at or before the position being read. With
    // notes A B C D and B deleted, the list becomes A C D, and C's index changes from 2 to 1 for
    // later calls.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < score.notes.size(); ++i) {
        if (!removed[i])
            score.notes[kept++] = score.notes[i];
    }
    score.notes.resize(kept);
    section(score, arguments);
}

std::string twoDecimals(double value)
{
    std::array<char, 64> buffer{};
    formatCNumbers(buffer.data(), buffer.size(), "%.2f", value);
    return buffer.data();
}

} // namespace

AISynthScoreResult<double> scoreNumber(
    const std::string& key, const AIJSONValue::Object& arguments, std::optional<double> fallback)
{
    return refusals<double>([&] { return number(key, arguments, fallback); });
}

AISynthScoreResult<std::int64_t> scoreInteger(const std::string& key, const AIJSONValue::Object& arguments,
    std::optional<std::int64_t> fallback, std::int64_t lowest, std::int64_t highest)
{
    return refusals<std::int64_t>([&] { return integer(key, arguments, fallback, lowest, highest); });
}

AISynthScoreResult<AIJSONValue::Array> scoreEventArray(const std::string& key, const AIJSONValue::Object& arguments)
{
    // The lambda returns its array by value, so callers get their own copy and need not keep the
    // arguments alive.
    return refusals<Array>([&] { return eventArray(key, arguments); });
}

AISynthScoreResult<std::optional<SynthInstrument>> scoreInstrument(const AIJSONValue::Object& arguments)
{
    // Callers must tell three outcomes apart: a failed result for a bad name, a successful empty
    // optional for an absent one, and a successful instrument.
    return refusals<std::optional<SynthInstrument>>([&] { return instrument(arguments); });
}

AISynthScoreResult<AISynthScore::Note> scoreNote(const AIJSONValue& value, double offset)
{
    return refusals<AISynthScore::Note>([&] { return note(value, offset); });
}

AISynthScoreResult<void> applySection(AISynthScore& score, const AIJSONValue::Object& arguments)
{
    return refusals<void>([&] { section(score, arguments); });
}

AISynthScoreResult<void> reviseNotes(AISynthScore& score, const AIJSONValue::Object& arguments)
{
    return refusals<void>([&] { revise(score, arguments); });
}

// Builds the performance first and returns its refusal if it fails, because the peak voice count
// comes from it. The remaining figures are computed from the score itself.
AISynthScoreResult<std::string> inspectionSummary(const AISynthScore& score)
{
    const auto performance = SynthPerformance::make(score);
    if (!performance)
        return Failure(performance.error());
    const auto bar = score.beatsPerBar();
    if (!bar)
        return Failure(bar.error());
    static constexpr std::array<const char*, 12> classNames{
        "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    std::array<std::size_t, 12> counts{};
    std::int64_t lowest = score.notes.front().pitch;
    std::int64_t highest = lowest;
    for (const auto& n : score.notes) {
        // Octaves are folded together, so 60 and 72 both count as C. The index matches classNames,
        // which has one spelling per class: a C sharp and a D flat are both reported as C#.
        ++counts[static_cast<std::size_t>(n.pitch % 12)];
        lowest = std::min(lowest, n.pitch);
        highest = std::max(highest, n.pitch);
    }
    std::string classes;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0)
            continue;
        classes += (classes.empty() ? "" : ", ") + std::string(classNames[i]) + ":" + std::to_string(counts[i]);
    }
    std::string warnings;
    for (const auto& warning : score.warnings)
        warnings += (warnings.empty() ? "" : " ") + warning;
    // The same length gives both seconds and bars: 12 beats in 6/8 make 12 / 3 = 4.00 bars.
    // Seconds follow the tempo map, whereas the BPM in the text is the score's own bpm field.
    const double length = score.lengthInBeats();
    const auto& p = performance.value();
    return "Score " + score.id.toString() + ": " + score.title + ". "
        + formatCount(static_cast<std::int64_t>(score.notes.size()), std::string("%1 note"), std::string("%1 notes"))
        + ", " + twoDecimals(score.seconds(length)) + " seconds, " + twoDecimals(length / bar.value()) + " bars of "
        + score.meter + "; quarter-note BPM " + scoreNumberText(score.bpm) + ", " + std::to_string(score.tempos.size())
        + " tempo changes, " + std::to_string(score.pedals.size()) + " pedal events, peak held/pedaled voices "
        + std::to_string(p.peakVoices) + ". MIDI range " + std::to_string(lowest) + "..." + std::to_string(highest)
        + ". Declared key: " + score.key + ". Pitch-class counts: " + classes + ". " + score.scaleCheckSummary() + " "
        + warnings + " Validation checks structure/timing, not fidelity to a published score or artistic quality.";
}

} // namespace quillfen
