#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillfen/Foundation/RawValueTable.h"
#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

class QTimeZone;

namespace quillfen {

// The level of the daily vocabulary cards; stored and sent by its case name.
enum class VocabularyDifficulty { beginner, intermediate, advanced, expert };

namespace detail {
inline constexpr auto vocabularyDifficultyNames
    = RawValueTable<VocabularyDifficulty, 4>::inDeclarationOrder({"beginner", "intermediate", "advanced", "expert"});
}

inline constexpr VocabularyDifficulty allVocabularyDifficulties[] = {VocabularyDifficulty::beginner,
    VocabularyDifficulty::intermediate, VocabularyDifficulty::advanced, VocabularyDifficulty::expert};

inline std::string_view rawValue(VocabularyDifficulty v)
{
    return detail::vocabularyDifficultyNames.name(v);
}
// Exactly one of the four case names (letter case counts); anything else is no difficulty.
inline std::optional<VocabularyDifficulty> vocabularyDifficultyFromRawValue(std::string_view raw)
{
    return detail::vocabularyDifficultyNames.value(raw);
}
// "Beginner", "Intermediate", "Advanced" or "Expert".
std::string vocabularyDifficultyTitle(VocabularyDifficulty difficulty);

// Which part of a card a recorded pronunciation speaks; its raw value is the case name.
enum class VocabularySpeechTarget { englishTerm, japaneseTerm, englishSentence, japaneseSentence };

namespace detail {
inline constexpr auto vocabularySpeechTargetNames = RawValueTable<VocabularySpeechTarget, 4>::inDeclarationOrder(
    {"englishTerm", "japaneseTerm", "englishSentence", "japaneseSentence"});
}

inline constexpr VocabularySpeechTarget allVocabularySpeechTargets[]
    = {VocabularySpeechTarget::englishTerm, VocabularySpeechTarget::japaneseTerm,
        VocabularySpeechTarget::englishSentence, VocabularySpeechTarget::japaneseSentence};

inline std::string_view rawValue(VocabularySpeechTarget target)
{
    return detail::vocabularySpeechTargetNames.name(target);
}
inline std::optional<VocabularySpeechTarget> vocabularySpeechTargetFromRawValue(std::string_view raw)
{
    return detail::vocabularySpeechTargetNames.value(raw);
}

// Where a card came from in the hosted catalogue. The accepted ranges are the catalogue client's
// business, not the coding's.
struct VocabularyCatalogSource {
    std::string source;
    std::int64_t sourceRecordID = 0;
    std::string revision;
    std::int64_t frequencyBand = 0;

    bool operator==(const VocabularyCatalogSource&) const = default;
};

// One English word with its Japanese counterpart and example sentences, stored exactly as delivered.
struct VocabularyStudyCard {
    std::string englishWord;
    std::string japaneseTranslation;
    std::string japaneseReading;
    std::string englishSentence;
    std::string japaneseSentence;
    std::optional<VocabularyCatalogSource> catalogSource;

    bool operator==(const VocabularyStudyCard&) const = default;
};

// The card shown on one calendar day ("YYYY-MM-DD") at one difficulty.
struct VocabularyDailyCardSnapshot {
    std::string dayID;
    VocabularyDifficulty difficulty = VocabularyDifficulty::intermediate;
    VocabularyStudyCard card;

    bool operator==(const VocabularyDailyCardSnapshot&) const = default;
};

// JSON forms. A card has the five string keys (required) and "catalogSource" (optional, left out when
// there is none); a source all four of its keys; a snapshot "dayID", "difficulty" (a raw value) and
// "card". Decoding fails as a whole with the coder's message; other keys are ignored.
nlohmann::ordered_json encodeVocabularyStudyCard(const VocabularyStudyCard& card);
Result<VocabularyStudyCard, std::string> decodeVocabularyStudyCard(const nlohmann::json& json);
nlohmann::ordered_json encodeVocabularyDailyCardSnapshot(const VocabularyDailyCardSnapshot& snapshot);
Result<VocabularyDailyCardSnapshot, std::string> decodeVocabularyDailyCardSnapshot(const nlohmann::json& json);

// The error of the catalogue and recorded-audio clients.
enum class VocabularyCatalogError { invalidResponse, missingAudio, exhausted };
std::string errorDescription(VocabularyCatalogError error);

// The error of the pronunciation player: a clip was loaded but playback did not start.
enum class VocabularySpeechError { playbackFailed };
std::string errorDescription(VocabularySpeechError error);

// What a vocabulary operation failed with: a catalogue error, a cancellation (never shown), or the
// description of a failure of the hosted service, the transport or the player.
struct VocabularyFailure {
    enum class Kind { catalog, cancelled, other };
    Kind kind = Kind::other;
    VocabularyCatalogError catalog = VocabularyCatalogError::invalidResponse;
    std::string text; // other only

    static VocabularyFailure of(VocabularyCatalogError error) { return {Kind::catalog, error, {}}; }
    static VocabularyFailure cancelled() { return {Kind::cancelled, VocabularyCatalogError::invalidResponse, {}}; }
    static VocabularyFailure described(std::string text)
    {
        return {Kind::other, VocabularyCatalogError::invalidResponse, std::move(text)};
    }

    bool isCancellation() const { return kind == Kind::cancelled; }
    std::string errorDescription() const;
    bool operator==(const VocabularyFailure&) const = default;
};

template <typename T> using VocabularyResult = Result<T, VocabularyFailure>;

// The "%04d-%02d-%02d" identifier of the calendar day of `date` in `zone`.
std::string vocabularyDayID(Date date, const QTimeZone& zone);

} // namespace quillfen
