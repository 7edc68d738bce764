/*
 * Converts study cards and daily snapshots to and from JSON, and supplies the texts and day
 * identifiers that go with them. Decoding reads the fields first, gathers problems in one
 * `JsonDecoder` and asks it once at the end, so no partly filled record reaches the caller. Nested
 * objects are decoded by their own function, whose message is passed up with the outer key in
 * front. Range checks are left to others: a source's numbers are taken as they come.
 */
#include "Quillfen/Vocabulary/VocabularyRecords.h"

#include "core/JsonCoding.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace quillfen {

std::string vocabularyDifficultyTitle(VocabularyDifficulty difficulty)
{
    switch (difficulty) {
    case VocabularyDifficulty::beginner:
        return "Beginner";
    case VocabularyDifficulty::intermediate:
        return "Intermediate";
    case VocabularyDifficulty::advanced:
        return "Advanced";
    case VocabularyDifficulty::expert:
        return "Expert";
    }
    // Reached only by a value outside the four enumerators, which is titled like the default
    // difficulty of a snapshot.
    return "Intermediate";
}

namespace {

// The four values may be dereferenced only after `failed()` has been ruled out, since a key that
// could not be read leaves nothing to dereference.
Result<VocabularyCatalogSource, std::string> decodeSource(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    auto source = decoder.requiredString("source");
    auto record = decoder.requiredInt("sourceRecordID");
    auto revision = decoder.requiredString("revision");
    auto band = decoder.requiredInt("frequencyBand");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return VocabularyCatalogSource{std::move(*source), *record, std::move(*revision), *band};
}

} // namespace

nlohmann::ordered_json encodeVocabularyStudyCard(const VocabularyStudyCard& card)
{
    // `ordered_json` writes keys in the order they are added, so the order of these assignments is
    // the order in the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["englishWord"] = card.englishWord;
    json["japaneseTranslation"] = card.japaneseTranslation;
    json["japaneseReading"] = card.japaneseReading;
    json["englishSentence"] = card.englishSentence;
    json["japaneseSentence"] = card.japaneseSentence;
    if (card.catalogSource) {
        nlohmann::ordered_json source = nlohmann::ordered_json::object();
        source["source"] = card.catalogSource->source;
        source["sourceRecordID"] = card.catalogSource->sourceRecordID;
        source["revision"] = card.catalogSource->revision;
        source["frequencyBand"] = card.catalogSource->frequencyBand;
        json["catalogSource"] = std::move(source);
    }
    return json;
}

// The root is tested first because the decoder reads keys from an object; an array or a string
// fails here with a type mismatch message.
Result<VocabularyStudyCard, std::string> decodeVocabularyStudyCard(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder decoder(json);
    VocabularyStudyCard card;
    auto englishWord = decoder.requiredString("englishWord");
    auto japaneseTranslation = decoder.requiredString("japaneseTranslation");
    auto japaneseReading = decoder.requiredString("japaneseReading");
    auto englishSentence = decoder.requiredString("englishSentence");
    auto japaneseSentence = decoder.requiredString("japaneseSentence");
    // The source is optional as a whole but not in part: once the object is there, a missing
    // "revision" inside it makes the entire card fail.
    if (const nlohmann::json* source = decoder.optionalObject("catalogSource")) {
        auto decoded = decodeSource(*source);
        if (!decoded) {
            // Prefixing the key at each level turns nested messages into a path. For a bad source
            // inside a snapshot, the text starts with "Key "card": Key "catalogSource": ".
            decoder.fail("Key \"catalogSource\": " + decoded.error());
        } else {
            card.catalogSource = std::move(decoded).value();
        }
    }
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    // Moved into the card only after the check above, which is what makes these dereferences
    // valid.
    card.englishWord = std::move(*englishWord);
    card.japaneseTranslation = std::move(*japaneseTranslation);
    card.japaneseReading = std::move(*japaneseReading);
    card.englishSentence = std::move(*englishSentence);
    card.japaneseSentence = std::move(*japaneseSentence);
    return card;
}

nlohmann::ordered_json encodeVocabularyDailyCardSnapshot(const VocabularyDailyCardSnapshot& snapshot)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["dayID"] = snapshot.dayID;
    // Stored as the case name, such as "advanced", so the enumerators' numeric values do not
    // matter to saved data.
    json["difficulty"] = std::string(rawValue(snapshot.difficulty));
    json["card"] = encodeVocabularyStudyCard(snapshot.card);
    return json;
}

Result<VocabularyDailyCardSnapshot, std::string> decodeVocabularyDailyCardSnapshot(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder decoder(json);
    auto dayID = decoder.requiredString("dayID");
    auto difficultyText = decoder.requiredString("difficulty");
    const nlohmann::json* cardJson = decoder.requiredObject("card");
    std::optional<VocabularyDifficulty> difficulty;
    // The name is looked up only when a string was read, so a missing key is not also reported as
    // an invalid value. The lookup is exact: "Expert" with a capital letter fails.
    if (difficultyText) {
        difficulty = vocabularyDifficultyFromRawValue(*difficultyText);
        if (!difficulty) {
            decoder.fail("Key \"difficulty\": Cannot initialize VocabularyDifficulty from invalid String value "
                + *difficultyText);
        }
    }
    std::optional<VocabularyStudyCard> card;
    if (cardJson) {
        auto decoded = decodeVocabularyStudyCard(*cardJson);
        if (!decoded) {
            decoder.fail("Key \"card\": " + decoded.error());
        } else {
            card = std::move(decoded).value();
        }
    }
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    // `difficulty` and `card` are filled separately from the decoder, so each branch above that
    // leaves one of them empty after reading its key has to call `decoder.fail`. Without that,
    // this line would dereference an empty optional.
    return VocabularyDailyCardSnapshot{std::move(*dayID), *difficulty, std::move(*card)};
}

std::string errorDescription(VocabularyCatalogError error)
{
    switch (error) {
    case VocabularyCatalogError::invalidResponse:
        return "The recorded vocabulary service returned an invalid response.";
    case VocabularyCatalogError::missingAudio:
        return "No existing recording is available for this text.";
    case VocabularyCatalogError::exhausted:
        return "You have studied every word at this level in the current catalog.";
    }
    // Any value outside the enumerators reads as an invalid response.
    return "The recorded vocabulary service returned an invalid response.";
}

std::string errorDescription(VocabularySpeechError)
{
    return "Zentrova could not play the generated audio.";
}

std::string VocabularyFailure::errorDescription() const
{
    switch (kind) {
    case Kind::catalog:
        // The qualification is needed: inside this member, the plain name would find the member
        // itself and hide the free functions.
        return quillfen::errorDescription(catalog);
    case Kind::cancelled:
        return "The operation was cancelled.";
    case Kind::other:
        break;
    }
    return text;
}

// The same instant can give different identifiers in different zones: 1700000000 seconds is
// "2023-11-14" in UTC but "2023-11-15" at UTC+9. Identifiers are therefore comparable only when
// made with the same zone.
std::string vocabularyDayID(Date date, const QTimeZone& zone)
{
    // Rounds down rather than toward zero, so that instants before 1970 stay on their own day. At
    // -0.0005 seconds the product is -0.5, which becomes -1 and falls on 1969-12-31 in UTC; a
    // plain cast would give 0 and the next day.
    const auto milliseconds = static_cast<qint64>(std::floor(date.unixTime() * 1000.0));
    const QDate day = QDateTime::fromMSecsSinceEpoch(milliseconds, zone).date();
    char text[32];
    // A date that Qt cannot represent gives "0000-00-00" instead of failing.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.isValid() ? day.year() : 0, day.isValid() ? day.month() : 0,
        day.isValid() ? day.day() : 0);
    return text;
}

} // namespace quillfen
