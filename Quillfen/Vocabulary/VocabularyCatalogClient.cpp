/*
 * Hands out vocabulary cards one at a time from catalogue pages that a supplied function fetches,
 * keeping a separate cache, offset and end mark for each difficulty. Taking a card consumes it:
 * the position moves on, is written to the settings store, and the word enters the history, so a
 * later client resumes where this one stopped. The look-ahead walks the same pages but works on
 * copies and leaves all of that state alone. Both walks limit how many pages one call may fetch.
 */
#include "Quillfen/Vocabulary/VocabularyCatalogClient.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Vocabulary/VocabularyStores.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace quillfen {

namespace {

// Nothing but white space and line breaks, Unicode's included: the ideographic space a Japanese text
// carries, no-break spaces, the line and paragraph separators and NEL.
bool isBlank(const std::string& text)
{
    // Decoded first because a space such as the ideographic one takes several UTF-8 bytes, which a
    // test byte by byte would miss. An empty text counts as blank too.
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::all_of(decoded.begin(), decoded.end(), [](QChar c) { return c.isSpace(); });
}

// Every rule a page must keep before any of it is used for handing out cards.
bool isValidPage(const VocabularyCatalogPage& page, std::int64_t fetchOffset)
{
    if (page.revision.empty() || page.cards.size() > VocabularyCatalogClient::maximumPageCards) {
        return false;
    }
    // One bad card rejects the whole page, so the cache never receives part of a page.
    for (const auto& card : page.cards) {
        const auto& source = card.catalogSource;
        if (!source
            || (source->source != VocabularyCatalogClient::catalogueSource
                && source->source != VocabularyCatalogClient::modelCatalogueSource)
            || source->sourceRecordID < 1 || source->revision != page.revision || source->frequencyBand < 1
            || source->frequencyBand > 11) {
            return false;
        }
        if (isBlank(card.englishWord) || isBlank(card.japaneseTranslation) || isBlank(card.englishSentence)
            || isBlank(card.japaneseSentence)) {
            return false;
        }
    }
    // No next offset marks the last page. Otherwise it must move forward, or the fetch loop could
    // ask for the same page again: after a fetch at 40, a next offset of 40 is refused.
    return !page.nextOffset
        || (*page.nextOffset > fetchOffset && *page.nextOffset <= VocabularyCatalogClient::maximumNextOffset);
}

// The lighter rules of the look-ahead, which never resets and never writes the revision.
bool isValidLookAheadPage(
    const VocabularyCatalogPage& page, std::int64_t offset, const std::optional<std::string>& storedRevision)
{
    if (page.cards.size() > VocabularyCatalogClient::maximumPageCards || page.revision.empty()) {
        return false;
    }
    // Source name, record number, frequency band and blank texts are not checked here; those rules
    // apply when the page is fetched for handing out.
    for (const auto& card : page.cards) {
        if (!card.catalogSource || card.catalogSource->revision != page.revision) {
            return false;
        }
    }
    if (page.nextOffset
        && (*page.nextOffset <= offset || *page.nextOffset > VocabularyCatalogClient::maximumNextOffset)) {
        return false;
    }
    // With no stored revision any page revision passes; with one, a changed catalogue makes the
    // look-ahead fail.
    return !storedRevision || *storedRevision == page.revision;
}

} // namespace

// The store is held as a plain pointer and may be null, in which case nothing is persisted;
// otherwise it must outlive the client.
VocabularyCatalogClient::VocabularyCatalogClient(VocabularyCatalogPageFetcher fetchPage, SettingsStore* defaults)
    : m_fetchPage(std::move(fetchPage))
    , m_defaults(defaults)
{
}

std::string VocabularyCatalogClient::offsetKey(VocabularyDifficulty difficulty)
{
    return "VocabularyCatalog.offset." + std::string(rawValue(difficulty));
}

std::string VocabularyCatalogClient::revisionKey(VocabularyDifficulty difficulty)
{
    return "VocabularyCatalog.revision." + std::string(rawValue(difficulty));
}

// Source "a", revision "r7" and record 42 give "a-r7-42". The revision is part of it, so the same
// record in a new revision has a different identifier.
std::string VocabularyCatalogClient::catalogueWordIdentifier(const VocabularyCatalogSource& source)
{
    return source.source + "-" + source.revision + "-" + std::to_string(source.sourceRecordID);
}

std::int64_t VocabularyCatalogClient::storedPosition(VocabularyDifficulty difficulty) const
{
    return m_defaults ? m_defaults->readInteger(offsetKey(difficulty)).valueOr(0) : 0;
}

// The history must not be null. Each pass of the loop either takes one cached card or fetches one
// page.
QCoro::Task<VocabularyResult<VocabularyStudyCard>> VocabularyCatalogClient::nextCard(VocabularyDifficulty difficulty,
    std::shared_ptr<VocabularyWordHistoryStore> history, CancellationToken cancellation)
{
    // The client outlives the call even when its owner lets it go while a page is fetched.
    const auto self = shared_from_this();
    int pageCount = 0;
    for (;;) {
        auto& cached = m_pages[difficulty];
        if (!cached.empty()) {
            VocabularyStudyCard card = std::move(cached.front());
            cached.erase(cached.begin());
            if (!card.catalogSource) {
                co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
            }
            // Counts cards taken, not pages: the third card of a page fetched at 40 stores 43, so
            // a new client resumes inside that page. It is written before the history check so
            // that skipped words count as well.
            const std::int64_t position = m_positions[difficulty] + 1;
            m_positions[difficulty] = position;
            if (m_defaults) {
                m_defaults->setValue(offsetKey(difficulty), position);
            }
            if (history->remember(catalogueWordIdentifier(*card.catalogSource))) {
                co_return card;
            }
            continue; // a word already studied: skipped, its position stays consumed
        }
        // Tested only once the cache is empty, so the cards of the last page are still handed out
        // first.
        if (m_completed.count(difficulty)) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::exhausted));
        }
        // The offset in memory points to the next page, while the stored position points to the
        // next unread card and serves only until this client knows an offset.
        const auto knownOffset = m_offsets.find(difficulty);
        const std::int64_t fetchOffset
            = knownOffset != m_offsets.end() ? knownOffset->second : storedPosition(difficulty);
        const CancellationToken token = cancellation;
        auto page = co_await m_fetchPage(difficulty, fetchOffset, token);
        // Checked before the result is used, so a cancelled call changes neither cache nor
        // settings.
        if (cancellation.isCancelled()) {
            co_return Failure(VocabularyFailure::cancelled());
        }
        if (!page) {
            co_return Failure(page.error());
        }
        if (!isValidPage(page.value(), fetchOffset)) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
        }
        // The old revision must be read before the new one overwrites it, or the comparison below
        // would always find them equal.
        std::optional<std::string> storedRevision;
        if (m_defaults) {
            storedRevision = m_defaults->readString(revisionKey(difficulty)).value;
            m_defaults->setValue(revisionKey(difficulty), page.value().revision);
        }
        // With "r1" stored, a page of "r2" fetched at 40 is dropped and the next pass fetches at
        // 0, where no comparison is needed.
        if (fetchOffset != 0 && (!storedRevision || *storedRevision != page.value().revision)) {
            // The catalogue changed under the client: start again from its beginning.
            m_offsets[difficulty] = 0;
            if (m_defaults) {
                m_defaults->setValue(offsetKey(difficulty), std::int64_t{0});
            }
        } else {
            m_positions[difficulty] = fetchOffset;
            m_pages[difficulty] = std::move(page.value().cards);
            if (!page.value().nextOffset) {
                m_completed.insert(difficulty);
            } else {
                m_offsets[difficulty] = *page.value().nextOffset;
            }
        }
        // The page just fetched stays cached, so its cards are left for the next call.
        if (pageCount == maximumPagesPerCall - 1) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::exhausted));
        }
        ++pageCount;
    }
}

// Returns up to two unstudied cards, fewer or none when the catalogue ends first. It asks the
// history without recording anything, so nextCard can still hand out the same words.
QCoro::Task<VocabularyResult<std::vector<VocabularyStudyCard>>> VocabularyCatalogClient::upcomingCards(
    VocabularyDifficulty difficulty, std::shared_ptr<VocabularyWordHistoryStore> history,
    CancellationToken cancellation)
{
    const auto self = shared_from_this();
    std::vector<VocabularyStudyCard> result;
    std::vector<VocabularyStudyCard> copy;
    // Cards are moved out of this list below, so it has to be a copy of the cache.
    if (const auto found = m_pages.find(difficulty); found != m_pages.end()) {
        copy = found->second;
    }
    const auto knownOffset = m_offsets.find(difficulty);
    std::int64_t offset = knownOffset != m_offsets.end() ? knownOffset->second : storedPosition(difficulty);
    bool complete = m_completed.count(difficulty) > 0;
    int pageCount = 0;
    for (;;) {
        for (auto& card : copy) {
            if (cancellation.isCancelled()) {
                co_return Failure(VocabularyFailure::cancelled());
            }
            if (!card.catalogSource) {
                co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
            }
            if (!history->contains(catalogueWordIdentifier(*card.catalogSource))) {
                result.push_back(std::move(card));
                if (result.size() == 2) {
                    co_return result;
                }
            }
        }
        if (complete) {
            co_return result;
        }
        const CancellationToken token = cancellation;
        auto page = co_await m_fetchPage(difficulty, offset, token);
        if (cancellation.isCancelled()) {
            co_return Failure(VocabularyFailure::cancelled());
        }
        // Any failure from here on also discards a card already found.
        if (!page) {
            co_return Failure(page.error());
        }
        std::optional<std::string> storedRevision;
        if (m_defaults) {
            storedRevision = m_defaults->readString(revisionKey(difficulty)).value;
        }
        if (!isValidLookAheadPage(page.value(), offset, storedRevision)) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
        }
        // Tested before the cards are read, so the page that reaches the limit is fetched but not
        // searched.
        if (pageCount == maximumPagesPerCall - 1) {
            co_return Failure(VocabularyFailure::of(VocabularyCatalogError::exhausted));
        }
        ++pageCount;
        copy = std::move(page.value().cards);
        if (page.value().nextOffset) {
            offset = *page.value().nextOffset;
        } else {
            // Kept in a local only; the loop still searches this last page before it returns.
            complete = true;
        }
    }
}

} // namespace quillfen
