#pragma once

#include "Quillfen/Vocabulary/VocabularyStudyModel.h"
#include "core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// Which part of a card a recorded pronunciation speaks; its raw value is the case name.
enum class VocabularySpeechTarget { englishTerm, japaneseTerm, englishSentence, japaneseSentence };

namespace detail {
inline constexpr auto vocabularySpeechTargetNames = RawValueTable<VocabularySpeechTarget, 4>::inDeclarationOrder(
    {"englishTerm", "japaneseTerm", "englishSentence", "japaneseSentence"});
}

inline std::string_view rawValue(VocabularySpeechTarget target)
{
    return detail::vocabularySpeechTargetNames.name(target);
}
inline std::optional<VocabularySpeechTarget> vocabularySpeechTargetFromRawValue(std::string_view raw)
{
    return detail::vocabularySpeechTargetNames.value(raw);
}

// Where a card came from in the hosted catalogue.
struct VocabularyCatalogSource {
    std::string source;
    std::int64_t sourceRecordID = 0;
    std::string revision;
    std::int64_t frequencyBand = 0;

    bool operator==(const VocabularyCatalogSource&) const = default;
};

// One English word with its Japanese counterpart and example sentences.
struct VocabularyStudyCard {
    std::string englishWord;
    std::string japaneseTranslation;
    std::string japaneseReading;
    std::string englishSentence;
    std::string japaneseSentence;
    std::optional<VocabularyCatalogSource> catalogSource;

    bool operator==(const VocabularyStudyCard&) const = default;
};

// One page of the hosted catalogue; no `nextOffset` on the last page of a difficulty.
struct VocabularyCatalogPage {
    std::string revision;
    std::optional<std::int64_t> nextOffset;
    std::vector<VocabularyStudyCard> cards;

    bool operator==(const VocabularyCatalogPage&) const = default;
};

// Where the recorded pronunciation of one card field can be downloaded, when there is one.
struct VocabularyAudioResolution {
    enum class Availability { available, missing };

    Availability availability = Availability::missing;
    std::optional<std::string> url;
    std::optional<Date> expiresAt;
    std::optional<std::string> objectIdentity;
    std::optional<std::string> etag;
    std::optional<std::int64_t> byteCount;
    std::optional<std::string> audioSourceText;

    bool operator==(const VocabularyAudioResolution&) const = default;
};

} // namespace quillfen
