#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Vocabulary/VocabularyCatalogClient.h"

#include <QCoroTask>

namespace quillfen {

class SettingsStore;

// Where the user adds the assistant's keys, as the texts below name it.
inline constexpr const char* vocabularyKeySettingsPlace = "Settings \u2192 Desktop \u2192 Services \u2192 AI Chat";
// The card's text without a key for the chat's provider (named by `providerName`).
std::string vocabularyKeyNeededMessage(const std::string& providerName);
// The speech buttons' text where no OpenAI key gives a speech service.
std::string vocabularyPronunciationKeyMessage();

// Asks the chat provider's model once: the instructions and the request in, the model's answer out,
// or why there is none.
using VocabularyModelAsk = std::function<QCoro::Task<VocabularyResult<std::string>>(
    std::string instructions, std::string request, CancellationToken cancellation)>;

// The catalogue where the hosted one cannot be reached: each page is written by the chat provider's
// model, asked for a page of cards at the difficulty in the catalogue's card form, and handed to the
// catalogue client as a catalogue page (which checks it as it checks every page). Each card's source
// is this catalogue's, its record number the word's own (so the word history keeps a word once however
// often the model suggests it), and a page is kept in memory by its offset so that the look-ahead and
// the next card see the same words. The words already suggested are named to the model as words to
// leave out; they are kept in the settings domain (when one is given) beside the word history, whose
// identifiers cannot name a word to the model, so that a model asked after a restart does not offer
// the studied words again. Main thread only.
class VocabularyModelCatalog : public std::enable_shared_from_this<VocabularyModelCatalog> {
public:
    static constexpr const char* revision = "1";
    // The key of a difficulty's words to leave out: this prefix and the difficulty's raw value.
    static constexpr const char* suggestedWordsKeyPrefix = "VocabularyStudy.modelWrittenWords.v1.";
    // The key of a difficulty's last written pages (their offsets and cards, as JSON text), so that
    // their cards not yet shown are shown after a restart instead of a new page being asked for.
    static constexpr const char* writtenPageKeyPrefix = "VocabularyStudy.modelWrittenPages.v1.";
    static constexpr std::size_t storedPageLimit = 4;
    static constexpr std::size_t cardsPerPage = 12;
    // The most words named to the model as taken.
    static constexpr std::size_t avoidedWordLimit = 240;
    // The longest answer read.
    static constexpr std::size_t maximumAnswerBytes = 256 * 1024;
    // After this many pages in a row of words the history holds, the difficulty counts as exhausted.
    static constexpr int staleRunLimit = 3;
    static constexpr std::size_t keptPages = 8;

    // `isKnown` tells whether the word history holds a catalogue word identifier; `defaults` keeps the
    // words to leave out (none kept when null).
    VocabularyModelCatalog(
        VocabularyModelAsk ask, std::function<bool(const std::string&)> isKnown, SettingsStore* defaults = nullptr);

    // The page of the difficulty at an offset: the kept one, else one written by the model.
    QCoro::Task<VocabularyResult<VocabularyCatalogPage>> page(
        VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation);

private:
    // The words to leave out at a difficulty, read from the settings domain on first use.
    std::deque<std::string>& suggested(VocabularyDifficulty difficulty);
    // The rest of the last page written at a difficulty, from `offset` on, when it holds that offset.
    std::optional<VocabularyCatalogPage> storedPage(VocabularyDifficulty difficulty, std::int64_t offset) const;
    void storePage(VocabularyDifficulty difficulty, std::int64_t offset, const VocabularyCatalogPage& page);

    VocabularyModelAsk m_ask;
    std::function<bool(const std::string&)> m_isKnown;
    SettingsStore* m_defaults;
    std::map<std::pair<VocabularyDifficulty, std::int64_t>, VocabularyCatalogPage> m_pages;
    std::deque<std::pair<VocabularyDifficulty, std::int64_t>> m_pageOrder;
    std::map<VocabularyDifficulty, std::deque<std::string>> m_suggested;
    std::map<VocabularyDifficulty, int> m_staleRuns;
};

// The instructions and the request of one page.
std::string vocabularyModelInstructions();
std::string vocabularyModelRequest(
    VocabularyDifficulty difficulty, std::size_t count, const std::vector<std::string>& avoidedWords);
// The record number of a written card: from the word, trimmed and in lower case, 1 or more.
std::int64_t vocabularyModelRecordID(const std::string& englishWord);
// The model's answer as the catalogue page at `offset`: one JSON object (fenced or not) whose "cards"
// holds 1 to 24 cards in the card form, no word twice; each card gets this catalogue's source, and the
// page the next offset after its cards (none past the catalogue's last offset). Anything else is
// `invalidResponse`.
VocabularyResult<VocabularyCatalogPage> vocabularyModelPage(
    const std::string& answer, VocabularyDifficulty difficulty, std::int64_t offset);

} // namespace quillfen
