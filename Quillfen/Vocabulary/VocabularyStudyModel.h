#pragma once

#include "Quillfen/Foundation/RawValueTable.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The level of the daily vocabulary cards; stored by its case name.
enum class VocabularyDifficulty { beginner, intermediate, advanced, expert };

namespace detail {
inline constexpr auto vocabularyDifficultyNames
    = RawValueTable<VocabularyDifficulty, 4>::inDeclarationOrder({"beginner", "intermediate", "advanced", "expert"});
}

inline std::string_view rawValue(VocabularyDifficulty v)
{
    return detail::vocabularyDifficultyNames.name(v);
}
inline std::optional<VocabularyDifficulty> vocabularyDifficultyFromRawValue(std::string_view raw)
{
    return detail::vocabularyDifficultyNames.value(raw);
}

// Where the card of the day is kept: one key of a settings domain.
struct VocabularyDailyCardStore {
    SettingsStore* defaults = nullptr;
    std::string key;
};

// The vocabulary study card. Card requests are not available on this build yet: the card stays
// empty; resetting and cancelling only clear what is shown.
class VocabularyStudyModel {
public:
    explicit VocabularyStudyModel(VocabularyDailyCardStore store)
        : m_store(std::move(store))
    {
    }

    const VocabularyDailyCardStore& store() const { return m_store; }
    bool isLoading() const { return m_isLoading; }
    bool hasCard() const { return m_hasCard; }

    // Cancels the card request and pronunciation in flight.
    void cancelActivity() { m_isLoading = false; }
    // Clears the shown card so that the next display loads one afresh.
    void reset()
    {
        m_isLoading = false;
        m_hasCard = false;
        ++m_resetCount;
    }
    int resetCount() const { return m_resetCount; }

private:
    VocabularyDailyCardStore m_store;
    bool m_isLoading = false;
    bool m_hasCard = false;
    int m_resetCount = 0;
};

} // namespace quillfen
