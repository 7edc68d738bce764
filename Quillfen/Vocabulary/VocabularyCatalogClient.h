#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Vocabulary/VocabularyCatalogRecords.h"

#include <QCoroTask>

namespace quillfen {

class SettingsStore;
class VocabularyWordHistoryStore;

// Fetches one page of the catalogue of a difficulty at an offset (the hosted catalogue request in the
// program). Called on the main thread; may suspend.
using VocabularyCatalogPageFetcher = std::function<QCoro::Task<VocabularyResult<VocabularyCatalogPage>>(
    VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation)>;

// Hands out the cards of the partner catalogue page by page, per difficulty, each word once: every card
// handed out is recorded in the word history and a card whose word is already there is skipped. The
// position (catalogue offset of the next card) and the revision of the last accepted page persist in
// the settings domain under "VocabularyCatalog.offset.<difficulty>" and
// "VocabularyCatalog.revision.<difficulty>"; the cached pages live in memory only.
//
// One instance per process, used on the main thread. Calls may interleave where they wait for a page;
// a page stored by one call is then replaced by the other's.
class VocabularyCatalogClient : public std::enable_shared_from_this<VocabularyCatalogClient> {
public:
    // The partner catalogue, the one catalogue the hosted service serves.
    static constexpr const char* catalogueSource = "tk-reference-382";
    // The catalogue written by the chat provider's model where the hosted one cannot be reached; the
    // only other source whose cards are accepted.
    static constexpr const char* modelCatalogueSource = "model-written";
    static constexpr std::size_t maximumPageCards = 24;
    static constexpr std::int64_t maximumNextOffset = 20'000;
    // One call handles at most this many pages.
    static constexpr int maximumPagesPerCall = 850;

    VocabularyCatalogClient(VocabularyCatalogPageFetcher fetchPage, SettingsStore* defaults);

    static std::string offsetKey(VocabularyDifficulty difficulty);
    static std::string revisionKey(VocabularyDifficulty difficulty);
    // "<source>-<revision>-<sourceRecordID>": the word the history records for a catalogue card.
    static std::string catalogueWordIdentifier(const VocabularyCatalogSource& source);

    // The next card of the difficulty whose word is not in the history; the word is recorded and the
    // position persisted before it is returned. Fails with `invalidResponse` (a page that breaks a rule;
    // nothing of it is kept), `exhausted`, cancellation, or the fetcher's failure.
    QCoro::Task<VocabularyResult<VocabularyStudyCard>> nextCard(VocabularyDifficulty difficulty,
        std::shared_ptr<VocabularyWordHistoryStore> history, CancellationToken cancellation = {});
    // The zero to two cards `nextCard` would hand out next, judged against the history as it is now.
    // Changes nothing: no card is taken, nothing is recorded or written.
    QCoro::Task<VocabularyResult<std::vector<VocabularyStudyCard>>> upcomingCards(VocabularyDifficulty difficulty,
        std::shared_ptr<VocabularyWordHistoryStore> history, CancellationToken cancellation = {});

    // The state kept in memory (for tests).
    const std::map<VocabularyDifficulty, std::vector<VocabularyStudyCard>>& pages() const { return m_pages; }
    const std::map<VocabularyDifficulty, std::int64_t>& offsets() const { return m_offsets; }
    const std::set<VocabularyDifficulty>& completed() const { return m_completed; }
    const std::map<VocabularyDifficulty, std::int64_t>& positions() const { return m_positions; }

private:
    std::int64_t storedPosition(VocabularyDifficulty difficulty) const;

    VocabularyCatalogPageFetcher m_fetchPage;
    std::map<VocabularyDifficulty, std::vector<VocabularyStudyCard>> m_pages;
    std::map<VocabularyDifficulty, std::int64_t> m_offsets;
    std::set<VocabularyDifficulty> m_completed;
    SettingsStore* m_defaults;
    std::map<VocabularyDifficulty, std::int64_t> m_positions;
};

} // namespace quillfen
