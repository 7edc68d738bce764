/*
 * Keeps two things in the settings: one daily card snapshot, and the set of words already seen.
 * The snapshot is returned only if its day and difficulty match the request. Words are compared
 * through a normalized identifier, and the history is read on first use, then served from memory
 * and written back whole after each new word. Both stores also work without settings: the first
 * then holds nothing, the second remembers in memory only.
 */
#include "Quillfen/Vocabulary/VocabularyStores.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"

#include <QChar>
#include <QString>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <vector>

namespace quillfen {

std::optional<VocabularyDailyCardSnapshot> VocabularyDailyCardStore::snapshot(
    Date date, VocabularyDifficulty difficulty, const QTimeZone& zone) const
{
    if (!m_defaults) {
        return std::nullopt;
    }
    const auto stored = m_defaults->readData(m_key);
    if (!stored.found()) {
        return std::nullopt;
    }
    // The last argument turns parse exceptions off; malformed text yields a discarded value,
    // treated like no snapshot.
    const auto json = nlohmann::json::parse(stored.value->begin(), stored.value->end(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    auto decoded = decodeVocabularyDailyCardSnapshot(json);
    if (!decoded) {
        return std::nullopt;
    }
    // One key holds one snapshot, so a card saved for "beginner" is not returned for "expert" on
    // the same day, and saving the latter replaces it.
    if (decoded.value().dayID != vocabularyDayID(date, zone) || decoded.value().difficulty != difficulty) {
        return std::nullopt;
    }
    return std::move(decoded).value();
}

void VocabularyDailyCardStore::save(const VocabularyDailyCardSnapshot& snapshot)
{
    if (!m_defaults) {
        return;
    }
    std::string text;
    try {
        text = encodeVocabularyDailyCardSnapshot(snapshot).dump();
    } catch (const nlohmann::json::exception&) {
        // Whatever was stored before stays in place.
        return; // text that is not UTF-8 cannot be encoded
    }
    m_defaults->setValue(m_key, settingsData(text));
}

// Spellings that differ in width, case, accents, spaces or punctuation share one identifier:
// "Café" gives "cafe", and "ice-cream" and "ice cream" both give "icecream". Japanese voicing
// marks go as well, so "が" and "か" are the same. A word with no letters or digits, such as "!?",
// gives an empty identifier.
std::string VocabularyWordHistoryStore::identifier(std::string_view word)
{
    const QString text = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    // Width: full-width and half-width forms become their ordinary forms (and nothing else of the
    // compatibility decompositions, so ligatures and superscripts stay as they are).
    QString widened;
    widened.reserve(text.size());
    // Walks whole scalars rather than UTF-16 units, so a character outside the basic plane is not
    // split into surrogates.
    for (const char32_t scalar : text.toUcs4()) {
        const auto tag = QChar::decompositionTag(scalar);
        if (tag == QChar::Wide || tag == QChar::Narrow) {
            widened += QChar::decomposition(scalar);
        } else {
            widened += QString::fromUcs4(&scalar, 1);
        }
    }
    // Case, then diacritics: the canonical decomposition without its combining marks.
    const QString decomposed = widened.toCaseFolded().normalized(QString::NormalizationForm_D);
    std::vector<char32_t> kept;
    for (const char32_t scalar : decomposed.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
            continue;
        }
        // The range tests rely on `QChar` declaring the letter categories, and likewise the number
        // categories, next to each other.
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool mark = category == QChar::Mark_SpacingCombining;
        const bool number = category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
        if (letter || mark || number) {
            kept.push_back(scalar);
        }
    }
    // Composes again what the decomposition split without removing, such as Hangul syllables,
    // which were taken apart into letters.
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

void VocabularyWordHistoryStore::load()
{
    if (m_loaded) {
        return;
    }
    // Set before reading, so the settings are consulted once at most, even when they are absent or
    // the list is empty.
    m_loaded = true;
    if (!m_defaults) {
        return;
    }
    const auto stored = readStoredStringList(*m_defaults, m_key, m_unreadableDataFolder, Date::now());
    m_seen.insert(stored.begin(), stored.end());
}

// The reference is to the live set: words remembered later appear in it.
const std::set<std::string>& VocabularyWordHistoryStore::seenWordIDs()
{
    load();
    return m_seen;
}

bool VocabularyWordHistoryStore::contains(std::string_view word)
{
    load();
    const std::string id = identifier(word);
    return !id.empty() && m_seen.count(id) > 0;
}

bool VocabularyWordHistoryStore::remember(std::string_view word)
{
    // Must come before the insertion and the write. The whole set is written back, so without
    // loading first, the stored history would be replaced by this one word.
    load();
    std::string id = identifier(word);
    // False covers both a word without an identifier and one already seen; in either case nothing
    // is written.
    if (id.empty() || !m_seen.insert(std::move(id)).second) {
        return false;
    }
    if (m_defaults) {
        // std::set orders UTF-8 bytes, which is the order of the Unicode scalars.
        m_defaults->setValue(m_key, std::vector<std::string>(m_seen.begin(), m_seen.end()));
    }
    return true;
}

} // namespace quillfen
