#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Vocabulary/VocabularyRecords.h"
#include "core/Date.h"

namespace quillfen {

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
