#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Quillfen/Vocabulary/VocabularyRecords.h"

class QTimeZone;

namespace quillfen {

class SettingsStore;

// Keeps the one card presented today under one key of a settings domain, as a data item holding the
// snapshot's JSON. Holds nothing in memory: every call reads or writes the domain. Main thread only.
class VocabularyDailyCardStore {
public:
    static constexpr const char* standardKey = "VocabularyStudy.dailyCard.v1";

    VocabularyDailyCardStore(SettingsStore* defaults, std::string key)
        : m_defaults(defaults)
        , m_key(std::move(key))
    {
    }

    const std::string& key() const { return m_key; }
    SettingsStore* defaults() const { return m_defaults; }

    // The stored snapshot when its day (the day of `date` in `zone`) and difficulty both match. A
    // missing or undecodable value is no snapshot and stays stored as it is.
    std::optional<VocabularyDailyCardSnapshot> snapshot(
        Date date, VocabularyDifficulty difficulty, const QTimeZone& zone) const;
    // Replaces the stored snapshot; a snapshot that cannot be encoded leaves the earlier one.
    void save(const VocabularyDailyCardSnapshot& snapshot);

private:
    SettingsStore* m_defaults;
    std::string m_key;
};

// The normalised identifiers of every word ever handed out for study, so that none comes back. The
// stored value (an array of strings, sorted) is read once, on first use: every string in it counts, and
// an element that is not a string (or a value that is not an array) does not. The set only grows and is
// rewritten in full after each addition.
class VocabularyWordHistoryStore {
public:
    static constexpr const char* standardKey = "VocabularyStudy.seenWordIDs.v1";

    // A stored history with entries that are not words goes on with those that are; as it was, it is
    // first kept under `unreadableDataFolder` (UnreadableStoredData.h).
    VocabularyWordHistoryStore(SettingsStore* defaults, std::string key, std::string unreadableDataFolder = {})
        : m_defaults(defaults)
        , m_key(std::move(key))
        , m_unreadableDataFolder(std::move(unreadableDataFolder))
    {
    }

    // A word folded for case, diacritics and width, keeping only letters, marks and numbers:
    // 'Well-being', 'well being' and 'ＷＥＬＬ－ＢＥＩＮＧ' all give "wellbeing". May be empty.
    static std::string identifier(std::string_view word);

    bool contains(std::string_view word);
    // True when the word was newly recorded; false for a repeat and for an empty identifier.
    bool remember(std::string_view word);

    const std::set<std::string>& seenWordIDs();

private:
    void load();

    SettingsStore* m_defaults;
    std::string m_key;
    std::string m_unreadableDataFolder;
    bool m_loaded = false;
    std::set<std::string> m_seen;
};

} // namespace quillfen
