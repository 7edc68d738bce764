/*
 * Converts a score to a JSON object and back. Encoding writes the lists element by element and
 * adds optional keys only when they hold a value. Decoding reads the top-level members through one
 * decoder, checks once for failure, and only then dereferences the results and decodes the lists
 * and the sound. A failure returns a message instead of a partial score, prefixed with the
 * member's name when it arose inside a list or the sound.
 */
#include "Quillfen/SynthStudio/AISynthScoreCoding.h"

#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/JsonCoding.h"

#include <cmath>

namespace quillfen {

namespace {

using json = nlohmann::json;

// An integral JSON number within 0...255 (the range of the stored 8-bit fields).
std::optional<std::uint8_t> byteMember(JsonDecoder& decoder, const char* key)
{
    // Reads the value as a double first, so that fractions and out-of-range numbers can be refused
    // with a message before the narrowing cast. 64.0 is accepted; 64.5, -1 and 256 are not. An
    // empty result goes with a failed decoder, which callers test before they dereference.
    const auto value = decoder.requiredDouble(key);
    if (!value)
        return std::nullopt;
    if (std::floor(*value) != *value || *value < 0 || *value > 255) {
        decoder.fail(std::string("The value of \"") + key + "\" is not a number within 0...255.");
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

// Reads all members before testing the decoder, so the dereferences further down rely on the
// failed() check standing between them and the reads.
Result<AISynthScore::Note, std::string> decodeNote(const json& value)
{
    if (!value.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", value));
    JsonDecoder decoder(value);
    AISynthScore::Note note;
    const auto beat = decoder.requiredDouble("beat");
    const auto duration = decoder.requiredDouble("duration");
    const auto pitch = decoder.requiredDouble("pitch");
    const auto velocity = byteMember(decoder, "velocity");
    const auto channel = byteMember(decoder, "channel");
    const auto instrument = decoder.optionalString("instrument");
    // The bound stays below the largest 64-bit integer, about 9.22e18, which keeps the later cast
    // defined. It is not the MIDI range: a pitch of 200 decodes here and is refused only by
    // AISynthScore::validate.
    if (pitch && (std::floor(*pitch) != *pitch || std::abs(*pitch) > 9.0e18))
        decoder.fail("The value of \"pitch\" is not an integer.");
    // An unknown identifier is an error and not a missing instrument; dropping it silently would
    // move the note to the performance's default instrument. After this check the second lookup
    // below finds a value.
    if (instrument && !synthInstrumentFromRawValue(*instrument))
        decoder.fail("Unknown instrument \"" + *instrument + "\".");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    note.beat = *beat;
    note.duration = *duration;
    note.pitch = static_cast<std::int64_t>(*pitch);
    note.velocity = *velocity;
    note.channel = *channel;
    if (instrument)
        note.instrument = synthInstrumentFromRawValue(*instrument);
    return note;
}

// Negative beats or tempos outside 10...600 pass through here, since those limits belong to
// validate().
Result<AISynthScore::Tempo, std::string> decodeTempo(const json& value)
{
    if (!value.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", value));
    JsonDecoder decoder(value);
    const auto beat = decoder.requiredDouble("beat");
    const auto bpm = decoder.requiredDouble("bpm");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return AISynthScore::Tempo{*beat, *bpm};
}

// The stored byte may be as high as 255, whereas validate() allows channels up to 15 and values up
// to 127.
Result<AISynthScore::Pedal, std::string> decodePedal(const json& value)
{
    if (!value.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", value));
    JsonDecoder decoder(value);
    const auto beat = decoder.requiredDouble("beat");
    const auto channel = byteMember(decoder, "channel");
    const auto level = byteMember(decoder, "value");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return AISynthScore::Pedal{*beat, *channel, *level};
}

// Decodes one element of the warnings list, the only list that holds plain strings instead of
// objects.
Result<std::string, std::string> decodeText(const json& value)
{
    if (!value.is_string())
        return Failure(jsonTypeMismatchMessage("String", value));
    return value.get<std::string>();
}

} // namespace

// Builds the object that aiSynthScoreFromJSON reads, so a key renamed or added on one side must
// follow on the other.
json aiSynthScoreJSON(const AISynthScore& score)
{
    // Starting from json::array() matters for empty lists: a default-constructed json value is
    // null, and the decoder demands an array for this key.
    json notes = json::array();
    for (const auto& note : score.notes) {
        json object{{"beat", note.beat}, {"duration", note.duration}, {"pitch", note.pitch},
            {"velocity", note.velocity}, {"channel", note.channel}};
        // With no instrument the key is omitted, and decoding restores the empty optional from its
        // absence.
        if (note.instrument)
            object["instrument"] = std::string(rawValue(*note.instrument));
        notes.push_back(std::move(object));
    }
    json tempos = json::array();
    for (const auto& tempo : score.tempos)
        tempos.push_back({{"beat", tempo.beat}, {"bpm", tempo.bpm}});
    json pedals = json::array();
    for (const auto& pedal : score.pedals)
        pedals.push_back({{"beat", pedal.beat}, {"channel", pedal.channel}, {"value", pedal.value}});
    json object{{"id", score.id.toString()}, {"title", score.title}, {"key", score.key}, {"meter", score.meter},
        {"bpm", score.bpm}, {"lengthBeats", score.lengthBeats}, {"notes", std::move(notes)},
        {"tempos", std::move(tempos)}, {"pedals", std::move(pedals)}, {"warnings", score.warnings}};
    if (score.parentLibraryID)
        object["parentLibraryID"] = score.parentLibraryID->toString();
    // encodeSynthParameters returns JSON text; parsing it embeds the sound as a nested object
    // instead of a quoted string.
    if (score.sound)
        object["sound"] = json::parse(encodeSynthParameters(*score.sound));
    return object;
}

// Success means only that the form was right. A caller that needs a playable score still has to
// call validate() on the result.
Result<AISynthScore, std::string> aiSynthScoreFromJSON(const json& value)
{
    if (!value.is_object())
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", value));
    JsonDecoder decoder(value);
    // The constructor gives this score a random id, which is replaced by the stored one below, so
    // a decoded score keeps its identity.
    AISynthScore score;
    const auto id = requiredUuid(decoder, "id");
    const auto title = decoder.requiredString("title");
    const auto key = decoder.requiredString("key");
    const auto meter = decoder.requiredString("meter");
    const auto bpm = decoder.requiredDouble("bpm");
    const auto lengthBeats = decoder.requiredDouble("lengthBeats");
    const json* notes = decoder.requiredArray("notes");
    const json* tempos = decoder.requiredArray("tempos");
    const json* pedals = decoder.requiredArray("pedals");
    const json* warnings = decoder.requiredArray("warnings");
    const auto parent = optionalUuid(decoder, "parentLibraryID");
    const json* sound = decoder.optionalObject("sound");
    // This check must come before the assignments, which dereference optionals and array pointers
    // that are only filled when the required members were read.
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    score.id = *id;
    score.title = *title;
    score.key = *key;
    score.meter = *meter;
    score.bpm = *bpm;
    score.lengthBeats = *lengthBeats;
    // Assigned without dereferencing, because an absent parent is valid and simply leaves the
    // field empty.
    score.parentLibraryID = parent;
    auto decodedNotes = decodeJsonArray<AISynthScore::Note>(*notes, decodeNote);
    if (!decodedNotes)
        return Failure("notes: " + decodedNotes.error());
    score.notes = std::move(decodedNotes).value();
    auto decodedTempos = decodeJsonArray<AISynthScore::Tempo>(*tempos, decodeTempo);
    if (!decodedTempos)
        return Failure("tempos: " + decodedTempos.error());
    score.tempos = std::move(decodedTempos).value();
    auto decodedPedals = decodeJsonArray<AISynthScore::Pedal>(*pedals, decodePedal);
    if (!decodedPedals)
        return Failure("pedals: " + decodedPedals.error());
    score.pedals = std::move(decodedPedals).value();
    auto decodedWarnings = decodeJsonArray<std::string>(*warnings, decodeText);
    if (!decodedWarnings)
        return Failure("warnings: " + decodedWarnings.error());
    score.warnings = std::move(decodedWarnings).value();
    // The sound is dumped to text again because decodeSynthParameters takes text, mirroring the
    // parse on the encoding side. Without a sound the field stays empty.
    if (sound) {
        auto decodedSound = decodeSynthParameters(sound->dump());
        if (!decodedSound)
            return Failure("sound: " + decodedSound.error());
        score.sound = decodedSound.value();
    }
    return score;
}

} // namespace quillfen
