/*
 * Reshapes loosely written tool arguments into calls on the app's modules. Sequence arguments
 * meant for the synthesizer may arrive nested or flat and with notes in several notations;
 * controlModuleArguments gathers them and normalisedSequence rewrites them as one list under
 * "notes". The other functions each build one tool call through controlAppCall, and a preset is
 * expanded and then sent through synthSequenceToolCall, so both meet the same recording checks.
 * Nothing here keeps state: inputs are copied, and the copies are edited.
 */
#include "Quillfen/AIControl/AINativeToolAdapters.h"

#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"

#include <QString>

#include <array>
#include <optional>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;
using Array = AIJSONValue::Array;

// The fields play_sequence may also be given beside "arguments" instead of inside it. A flat field
// missing from this list is dropped by controlModuleArguments.
constexpr std::array<std::string_view, 27> flatSequenceFields{"bpm", "tempo", "notes", "events", "beats", "beat",
    "sequence", "instrument", "mode", "score_id", "patterns", "motifs", "offset", "title", "key", "time_signature",
    "tempo_changes", "pedal", "length_beats", "saved_id", "feedback", "query", "library_offset", "limit", "start_beat",
    "note_edits", "empty_draft"};

// The order of keys is their priority. A key that is present with a null value still counts as
// found, so it hides the later names.
std::optional<AIJSONValue> firstPresent(const Object& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const auto it = object.find(key); it != object.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

// Writes one event as one note, or as several when it holds a "notes" list. {"beat": 4,
// "velocity": 90, "notes": [60, 64]} becomes two notes, 60 and 64, both at beat 4 with duration 1
// and velocity 90. position is the event's index in its list and serves as the beat when the event
// names none.
void appendObjectRule(const Object& event, std::size_t position, Array& out)
{
    const AIJSONValue beat = firstPresent(event, {"beat", "start_beat", "startBeat", "time"})
                                 .value_or(AIJSONValue::number(static_cast<double>(position)));
    const AIJSONValue duration
        = firstPresent(event, {"duration", "length", "beat_duration"}).value_or(AIJSONValue::number(1));
    const auto velocity = event.find("velocity");

    if (const auto notesIt = event.find("notes"); notesIt != event.end() && notesIt->second.asArray()) {
        for (const auto& item : *notesIt->second.asArray()) {
            if (const auto* itemObject = item.asObject()) {
                Object chordNote = *itemObject;
                // try_emplace leaves a value the chord's note already has under that name, so the
                // chord's beat, duration and velocity only fill gaps.
                chordNote.try_emplace("beat", beat);
                chordNote.try_emplace("duration", duration);
                if (velocity != event.end()) {
                    chordNote.try_emplace("velocity", velocity->second);
                }
                // The recursion lets an item be a chord itself. The beat has been filled in by
                // now, so position no longer matters there.
                appendObjectRule(chordNote, position, out);
            } else {
                Object note{{"beat", beat}, {"duration", duration}, {"note", item}};
                if (velocity != event.end()) {
                    note.emplace("velocity", velocity->second);
                }
                out.push_back(AIJSONValue::object(std::move(note)));
            }
        }
        return;
    }

    // The copy keeps fields this function does not know. Beat and duration are written under their
    // standard names, while the alias they came from stays in place beside them.
    Object note = event;
    note["beat"] = beat;
    note["duration"] = duration;
    // An explicit "note" wins; "pitch", "midi" and "key" are tried in that order only without one.
    // An event with none of the four is still passed on, without a note.
    if (note.find("note") == note.end()) {
        if (auto pitch = firstPresent(event, {"pitch", "midi", "key"})) {
            note["note"] = *pitch;
        }
    }
    out.push_back(AIJSONValue::object(std::move(note)));
}

// Items without a time are placed one beat apart by index. [60, [64, 67], {"pitch": 72, "beat":
// 3}] gives 60 at beat 0, 64 and 67 together at beat 1, and 72 at beat 3, each with duration 1. A
// source that is not a list is treated as a list of one.
Array normalisedEvents(const AIJSONValue& source)
{
    Array elements = source.asArray() ? *source.asArray() : Array{source};
    Array out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const AIJSONValue& element = elements[i];
        const auto position = AIJSONValue::number(static_cast<double>(i));
        switch (element.kind()) {
        case AIJSONValue::Kind::string:
        case AIJSONValue::Kind::number:
            out.push_back(
                AIJSONValue::object({{"beat", position}, {"duration", AIJSONValue::number(1)}, {"note", element}}));
            break;
        case AIJSONValue::Kind::array:
            for (const auto& item : *element.asArray()) {
                appendObjectRule(Object{{"beat", position}, {"note", item}}, i, out);
            }
            break;
        case AIJSONValue::Kind::object:
            appendObjectRule(*element.asObject(), i, out);
            break;
        // Neither kind can be read as a note, so the value is kept unchanged instead of being
        // silently dropped.
        case AIJSONValue::Kind::boolean:
        case AIJSONValue::Kind::null:
            out.push_back(element);
            break;
        }
    }
    return out;
}

Object normalisedSequence(Object d)
{
    if (const auto it = d.find("sequence"); it != d.end() && it->second.asObject()) {
        // Copied, because d, which holds it, is added to in the loop. Outer fields win: with bpm
        // 90 outside and 120 inside, 90 stays.
        const Object nested = *it->second.asObject();
        for (const auto& [key, value] : nested) {
            d.try_emplace(key, value);
        }
    }
    const AIJSONValue mode = d.count("mode") ? d.at("mode") : AIJSONValue::string("play");
    const auto* modeText = mode.asString();
    // This follows the merge so that a bpm, score_id or mode given inside "sequence" is seen. The
    // tempo is filled in only for play and create without a score_id; "tempo" is used if given,
    // else 120. A mode that is not text gets no default.
    if (d.count("bpm") == 0 && d.count("score_id") == 0 && modeText != nullptr
        && (*modeText == "play" || *modeText == "create")) {
        d["bpm"] = d.count("tempo") ? d.at("tempo") : AIJSONValue::number(120);
    }
    // The note list is looked for under four names in this order, and a "sequence" that is itself
    // a list is the last resort. With none of them the arguments go back without "notes" being
    // added, as for a call that names only a score_id.
    std::optional<AIJSONValue> source = firstPresent(d, {"notes", "events", "beats", "beat"});
    if (!source) {
        if (const auto it = d.find("sequence"); it != d.end() && it->second.asArray()) {
            source = it->second;
        }
    }
    if (!source) {
        return d;
    }
    // The result is stored under "notes" whichever name it came from; the original field is left
    // in d.
    d["notes"] = AIJSONValue::array(normalisedEvents(*source));
    return d;
}

// Removes a boolean flag: absent is false, another kind is refused.
std::optional<bool> takeFlag(Object& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end()) {
        return false;
    }
    const bool* value = it->second.asBool();
    if (value == nullptr) {
        // An empty optional means the wrong kind, not false, so callers must test the optional
        // before the value inside it. A null value is refused too.
        return std::nullopt;
    }
    // Copied before the erase, as value points into the entry being removed.
    const bool result = *value;
    arguments.erase(it);
    return result;
}

} // namespace

// Reduces a name to its lowercase letters so that spellings compare equal: "play_sequence", "Play
// Sequence" and "playSequence" all give "playsequence". Digits are dropped as well, so names that
// differ only in digits become the same.
std::string aiLetterKey(std::string_view text)
{
    const QString lower = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
    QString letters;
    for (const QChar c : lower) {
        if (c.isLetter()) {
            letters.append(c);
        }
    }
    return letters.toStdString();
}

Object controlModuleArguments(const std::string& module, const std::string& command, const Object& arguments)
{
    Object nested;
    if (const auto it = arguments.find("arguments"); it != arguments.end() && it->second.asObject()) {
        nested = *it->second.asObject();
    }
    // For any other module or command only the nested object counts, and fields beside it are
    // ignored. An "arguments" that is absent or not an object gives an empty one.
    if (aiLetterKey(module) != "synthesizer" || aiLetterKey(command) != "playsequence") {
        return nested;
    }
    for (const auto field : flatSequenceFields) {
        const std::string key(field);
        // A field inside "arguments" takes precedence over the same field beside it.
        if (nested.count(key) == 0) {
            if (const auto it = arguments.find(key); it != arguments.end()) {
                nested.emplace(key, it->second);
            }
        }
    }
    return normalisedSequence(std::move(nested));
}

Result<AIWorkspaceToolCall, AIAppControlError> synthSequenceToolCall(const Object& arguments)
{
    // Both flags are taken out of this copy because they choose the route here; the call to the
    // synthesizer carries neither of them.
    Object remaining = arguments;
    const auto record = takeFlag(remaining, "record_system_audio");
    if (!record) {
        return Failure(AIAppControlError::invalid("record_system_audio must be true or false"));
    }
    const auto import = takeFlag(remaining, "import_to_video_editor");
    if (!import) {
        return Failure(AIAppControlError::invalid("import_to_video_editor must be true or false"));
    }
    // Tested after both flags are read, so a flag of the wrong kind is reported before this
    // combination.
    if (*import && !*record) {
        return Failure(AIAppControlError::invalid("import_to_video_editor requires record_system_audio to be true"));
    }
    if (!*record) {
        return controlAppCall("synthesizer", "play_sequence", std::move(remaining));
    }
    // Put back as a definite true or false even when the caller left it out. record_system_audio
    // is not put back, since choosing the recorder's command already expresses it.
    remaining["import_to_video_editor"] = AIJSONValue::boolean(*import);
    // An absent mode passes, and only "play" is accepted otherwise. The test applies to recording
    // alone; without it any mode is forwarded as given.
    if (const auto it = remaining.find("mode"); it != remaining.end()) {
        const auto* mode = it->second.asString();
        if (mode == nullptr || *mode != "play") {
            return Failure(
                AIAppControlError::invalid("Recording requires mode play, not score creation, editing or inspection"));
        }
    }
    return controlAppCall("audioRecorder", "record_synth_sequence", std::move(remaining));
}

Result<AIWorkspaceToolCall, AIAppControlError> synthPresetToolCall(const Object& arguments)
{
    std::optional<AISynthPerformancePreset> preset;
    if (const auto it = arguments.find("preset"); it != arguments.end() && it->second.asString()) {
        preset = synthPerformancePresetFromRawValue(*it->second.asString());
    }
    // A missing preset, one that is not text and an unknown name all end here, and the error lists
    // each accepted name so the caller can correct itself.
    if (!preset) {
        std::string names;
        for (const auto candidate : allSynthPerformancePresets()) {
            if (!names.empty()) {
                names += ", ";
            }
            names += rawValue(candidate);
        }
        return Failure(AIAppControlError::invalid("preset must be one of: " + names));
    }
    Object sequence = synthPerformancePresetSequenceArguments(*preset);
    // Only these three fields of the request are carried over, replacing the preset's own values;
    // anything else the caller sent is left out. The two flags are checked by
    // synthSequenceToolCall.
    for (const char* key : {"instrument", "record_system_audio", "import_to_video_editor"}) {
        if (const auto it = arguments.find(key); it != arguments.end()) {
            sequence[key] = it->second;
        }
    }
    return synthSequenceToolCall(sequence);
}

AIWorkspaceToolCall playPodcastToolCall(const Object& arguments)
{
    return controlAppCall("podcasts", "play_requested", arguments);
}

AIWorkspaceToolCall videoTimelineInspectionToolCall(const Object& arguments)
{
    Object forwarded = arguments;
    std::string command = "inspect_timeline";
    // The presence of preview_seconds alone selects the previewing command, whatever its value.
    // The value is moved to "seconds", replacing one given under that name, and is copied first
    // because the erase ends the entry's life.
    if (const auto it = forwarded.find("preview_seconds"); it != forwarded.end()) {
        AIJSONValue seconds = it->second;
        forwarded.erase(it);
        forwarded["seconds"] = std::move(seconds);
        command = "preview_and_inspect";
    }
    return controlAppCall("videoEditor", std::move(command), std::move(forwarded));
}

AIWorkspaceToolCall alignVideoToBeatsToolCall(const Object& arguments)
{
    return controlAppCall("videoEditor", "align_to_beats", arguments);
}

} // namespace quillfen
