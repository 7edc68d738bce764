/*
 * Produces catalogue pages by asking a language model for vocabulary cards and turning its answer
 * into checked, numbered records. A request for a page is met from memory first, then from pages
 * saved in the settings, and only then by the model. The free functions write the prompt and parse
 * the answer; the class adds the state around them, which is the words to leave out, the saved
 * pages and the count of stale pages per difficulty. That state changes only after an answer has
 * passed the checks, so a cancelled or failed request leaves it as it was, apart from the first
 * load of the saved words.
 */
#include "Quillfen/Vocabulary/VocabularyModelCatalog.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "core/Copied.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <algorithm>
#include <set>

namespace quillfen {

namespace {

using json = nlohmann::json;

// The word as the model's pages compare it: trimmed and in lower case.
std::string comparedWord(const std::string& word)
{
    // QString lowers case by Unicode rules, so accented letters fold as well. Record numbers, the
    // duplicate check and the list of words to leave out all rest on this form; changing it would
    // give words already in the history new identifiers.
    return QString::fromStdString(word).trimmed().toLower().toStdString();
}

// The band stamped into the source of each card written at this level. The value after the switch
// is reached only by a difficulty outside the four listed.
std::int64_t frequencyBand(VocabularyDifficulty difficulty)
{
    switch (difficulty) {
    case VocabularyDifficulty::beginner:
        return 2;
    case VocabularyDifficulty::intermediate:
        return 5;
    case VocabularyDifficulty::advanced:
        return 8;
    case VocabularyDifficulty::expert:
        return 10;
    }
    return 5;
}

// Wording placed in the prompt beside the level's title, to tell the model how common the words
// should be.
const char* levelDescription(VocabularyDifficulty difficulty)
{
    switch (difficulty) {
    case VocabularyDifficulty::beginner:
        return "very common everyday words";
    case VocabularyDifficulty::intermediate:
        return "common words of general reading";
    case VocabularyDifficulty::advanced:
        return "less frequent words of news, work and essays";
    case VocabularyDifficulty::expert:
        return "rare, formal and literary words";
    }
    return "common words";
}

VocabularyFailure invalidPage()
{
    return VocabularyFailure::of(VocabularyCatalogError::invalidResponse);
}

} // namespace

std::string vocabularyKeyNeededMessage(const std::string& providerName)
{
    return "Vocabulary study needs an API key for " + providerName + ". Add one in " + vocabularyKeySettingsPlace + ".";
}

std::string vocabularyPronunciationKeyMessage()
{
    return std::string("Pronunciation needs an OpenAI API key. Add one in ") + vocabularyKeySettingsPlace + ".";
}

std::string vocabularyModelInstructions()
{
    return "You write English vocabulary study cards for Japanese speakers. Answer with one JSON object and "
           "nothing else.";
}

// The count is only a request to the model: vocabularyModelPage accepts any number from 1 to the
// page maximum. With "run" and "walk" to avoid, the text ends in "Do not use these words: run,
// walk."
std::string vocabularyModelRequest(
    VocabularyDifficulty difficulty, std::size_t count, const std::vector<std::string>& avoidedWords)
{
    std::string text = "Write " + std::to_string(count) + " vocabulary cards at the "
        + vocabularyDifficultyTitle(difficulty) + " level (" + levelDescription(difficulty)
        + "), each a different English word or short phrase, in this form:\n"
          R"({"cards":[{"englishWord":"the word","japaneseTranslation":"its Japanese translation",)"
          R"("japaneseReading":"the kana reading of the translation","englishSentence":"an English example )"
          R"(sentence using the word","japaneseSentence":"the Japanese translation of that sentence"}]})";
    if (!avoidedWords.empty()) {
        text += "\nDo not use these words:";
        for (std::size_t i = 0; i < avoidedWords.size(); ++i) {
            text += (i == 0 ? " " : ", ") + avoidedWords[i];
        }
        text += ".";
    }
    return text;
}

std::int64_t vocabularyModelRecordID(const std::string& englishWord)
{
    // FNV-1a over the compared word, kept within the integers a JSON number holds exactly.
    std::uint64_t hash = 14695981039346656037ULL;
    // Bytes are read as unsigned, since a negative char would be sign-extended and alter the high
    // bits of the hash for non-ASCII words.
    for (const unsigned char byte : comparedWord(englishWord)) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    // The mask keeps the low 53 bits and the added 1 rules out zero, giving 1 to 2^53. The number
    // becomes part of the word's identifier in the history, so the same word must give the same
    // number in every run.
    return static_cast<std::int64_t>(hash & ((std::uint64_t{1} << 53) - 1)) + 1;
}

VocabularyResult<VocabularyCatalogPage> vocabularyModelPage(
    const std::string& answer, VocabularyDifficulty difficulty, std::int64_t offset)
{
    // Checked before any parsing, so an oversized answer costs no JSON work.
    if (answer.size() > VocabularyModelCatalog::maximumAnswerBytes) {
        return Failure(invalidPage());
    }
    // The object, also when the model fenced it or said something around it.
    const std::size_t open = answer.find('{');
    const std::size_t close = answer.rfind('}');
    // For "Here: {...} Done" the first and last braces bound the object. A stray brace in the
    // surrounding text widens the range, and the parse below then rejects the answer.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return Failure(invalidPage());
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which is not an object
    // and so fails the next check.
    const json object = json::parse(answer.begin() + static_cast<std::ptrdiff_t>(open),
        answer.begin() + static_cast<std::ptrdiff_t>(close) + 1, nullptr, false);
    if (!object.is_object()) {
        return Failure(invalidPage());
    }
    const auto cards = object.find("cards");
    // An empty list fails as well: without cards the next offset would equal this one and the
    // catalogue would not move on.
    if (cards == object.end() || !cards->is_array() || cards->empty()
        || cards->size() > VocabularyCatalogClient::maximumPageCards) {
        return Failure(invalidPage());
    }
    VocabularyCatalogPage page;
    page.revision = VocabularyModelCatalog::revision;
    std::set<std::string> words;
    for (const json& entry : *cards) {
        auto card = decodeVocabularyStudyCard(entry);
        // One unreadable or repeated card rejects the whole page. "Run" and " run " count as the
        // same word.
        if (!card || !words.insert(comparedWord(card.value().englishWord)).second) {
            return Failure(invalidPage());
        }
        // Overwrites any source the answer itself carried, so the model cannot choose a card's
        // identity.
        card.value().catalogSource = VocabularyCatalogSource{VocabularyCatalogClient::modelCatalogueSource,
            vocabularyModelRecordID(card.value().englishWord), page.revision, frequencyBand(difficulty)};
        page.cards.push_back(std::move(card).value());
    }
    const std::int64_t next = offset + static_cast<std::int64_t>(page.cards.size());
    // The last offset itself is allowed: 12 cards at 19,988 lead on to 20,000, while 12 at 19,990
    // would reach 20,002 and end the difficulty.
    if (next <= VocabularyCatalogClient::maximumNextOffset) {
        page.nextOffset = next;
    }
    return page;
}

VocabularyModelCatalog::VocabularyModelCatalog(
    VocabularyModelAsk ask, std::function<bool(const std::string&)> isKnown, SettingsStore* defaults)
    : m_ask(std::move(ask))
    , m_isKnown(std::move(isKnown))
    , m_defaults(defaults)
{
}

std::deque<std::string>& VocabularyModelCatalog::suggested(VocabularyDifficulty difficulty)
{
    const auto found = m_suggested.find(difficulty);
    if (found != m_suggested.end()) {
        return found->second;
    }
    // The entry is created before the settings are read, so even an empty list counts as loaded
    // and the settings are read once per difficulty. The returned reference stays valid when other
    // difficulties are added, as std::map does not move its elements.
    std::deque<std::string>& words = m_suggested[difficulty];
    if (m_defaults) {
        // A stored value that is not a list of texts is no list: it is written anew with the next page.
        const auto stored = m_defaults->readStringList(suggestedWordsKeyPrefix + std::string(rawValue(difficulty)));
        for (const std::string& word : stored.valueOr({})) {
            if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) {
                words.push_back(word);
            }
        }
        // Words are held oldest first, so trimming from the front keeps the latest ones.
        while (words.size() > avoidedWordLimit) {
            words.pop_front();
        }
    }
    return words;
}

namespace {

// The written pages kept in the settings domain for a difficulty, oldest first: a list of
// {"offset", "nextOffset", "cards"} objects (none when the value does not read).
json storedPages(const SettingsStore* defaults, const std::string& key)
{
    const auto text = defaults->readString(key).value;
    if (!text) {
        return json::array();
    }
    json stored = json::parse(*text, nullptr, false);
    return stored.is_array() ? stored : json::array();
}

} // namespace

std::optional<VocabularyCatalogPage> VocabularyModelCatalog::storedPage(
    VocabularyDifficulty difficulty, std::int64_t offset) const
{
    if (!m_defaults) {
        return std::nullopt;
    }
    const json pages = storedPages(m_defaults, writtenPageKeyPrefix + std::string(rawValue(difficulty)));
    // Newest first, so where two saved pages cover the same offset the later one wins.
    for (auto stored = pages.rbegin(); stored != pages.rend(); ++stored) {
        if (!stored->is_object() || !stored->contains("offset") || !(*stored)["offset"].is_number_integer()
            || !stored->contains("cards") || !(*stored)["cards"].is_array()) {
            continue;
        }
        const auto start = (*stored)["offset"].get<std::int64_t>();
        const auto count = static_cast<std::int64_t>((*stored)["cards"].size());
        // An offset inside a page matches too. A page saved at 24 with 12 cards covers 24 to 35;
        // asked for 30, it gives its cards 6 to 11 and keeps its own next offset, 36.
        if (offset < start || offset >= start + count) {
            continue;
        }
        VocabularyCatalogPage page;
        page.revision = revision;
        if (stored->contains("nextOffset") && (*stored)["nextOffset"].is_number_integer()) {
            page.nextOffset = (*stored)["nextOffset"].get<std::int64_t>();
        }
        for (std::int64_t i = offset - start; i < count; ++i) {
            auto card = decodeVocabularyStudyCard((*stored)["cards"][static_cast<std::size_t>(i)]);
            if (!card || !card.value().catalogSource || card.value().catalogSource->revision != revision) {
                return std::nullopt; // a page that does not read is asked for anew
            }
            page.cards.push_back(std::move(card).value());
        }
        return page;
    }
    return std::nullopt;
}

void VocabularyModelCatalog::storePage(
    VocabularyDifficulty difficulty, std::int64_t offset, const VocabularyCatalogPage& page)
{
    if (!m_defaults) {
        return;
    }
    const std::string key = writtenPageKeyPrefix + std::string(rawValue(difficulty));
    json cards = json::array();
    for (const auto& card : page.cards) {
        cards.push_back(json(encodeVocabularyStudyCard(card)));
    }
    json written{{"offset", offset}, {"cards", std::move(cards)}};
    // A null marks a page with nothing after it; storedPage reads it back as no next offset.
    written["nextOffset"] = page.nextOffset ? json(*page.nextOffset) : json(nullptr);
    json pages = storedPages(m_defaults, key);
    json kept = json::array();
    for (auto& stored : pages) {
        // Drops an earlier page saved at the same offset, along with entries that are not objects,
        // so the new page replaces it instead of standing beside it.
        if (stored.is_object() && stored.value("offset", json()) != json(offset)) {
            kept.push_back(std::move(stored));
        }
    }
    kept.push_back(std::move(written));
    while (kept.size() > storedPageLimit) {
        kept.erase(kept.begin());
    }
    // Invalid UTF-8 is replaced when writing; the default handler would throw on it.
    m_defaults->setValue(key, kept.dump(-1, ' ', false, json::error_handler_t::replace));
}

QCoro::Task<VocabularyResult<VocabularyCatalogPage>> VocabularyModelCatalog::page(
    VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation)
{
    // Keeps the catalogue alive while the coroutine waits for the model. It needs the object to be
    // owned by a shared_ptr, otherwise shared_from_this() throws.
    const auto self = shared_from_this();
    const auto key = std::make_pair(difficulty, offset);
    // A hit does not renew the page's place in m_pageOrder: pages leave memory in the order they
    // were added, not by last use.
    if (const auto kept = m_pages.find(key); kept != m_pages.end()) {
        co_return copied(kept->second);
    }
    // After a restart the catalogue client goes on inside the last page: its cards not yet shown are
    // still to come, so the model is not asked (and paid) again for words it has already written.
    if (auto stored = storedPage(difficulty, offset)) {
        // The page is kept under the offset asked for, which may lie inside the saved page, so
        // m_pages can hold overlapping pages under different keys.
        m_pages[key] = *stored;
        m_pageOrder.push_back(key);
        while (m_pageOrder.size() > keptPages) {
            m_pages.erase(m_pageOrder.front());
            m_pageOrder.pop_front();
        }
        co_return std::move(*stored);
    }
    const std::deque<std::string>& taken = suggested(difficulty);
    const std::vector<std::string> avoided(taken.begin(), taken.end());
    const CancellationToken token = cancellation;
    auto answer = co_await m_ask(
        vocabularyModelInstructions(), vocabularyModelRequest(difficulty, cardsPerPage, avoided), token);
    // Tested before the answer is looked at, so a cancelled call reports cancellation even if an
    // answer or another failure arrived.
    if (cancellation.isCancelled()) {
        co_return Failure(VocabularyFailure::cancelled());
    }
    if (!answer) {
        co_return Failure(answer.error());
    }
    auto written = vocabularyModelPage(answer.value(), difficulty, offset);
    if (!written) {
        co_return Failure(written.error());
    }
    const VocabularyCatalogPage& made = written.value();

    // Words the history holds already are skipped by the catalogue client; a model that offers only
    // those, page after page, has run out of words for this level.
    const bool allKnown = m_isKnown && std::all_of(made.cards.begin(), made.cards.end(), [this](const auto& card) {
        // Relies on vocabularyModelPage having set a source on every card. That function also
        // refuses empty pages, for which all_of would be true.
        return m_isKnown(VocabularyCatalogClient::catalogueWordIdentifier(*card.catalogSource));
    });
    int& staleRun = m_staleRuns[difficulty];
    // One unknown word on a page is enough to start the count again.
    staleRun = allKnown ? staleRun + 1 : 0;
    // Looked up again after the wait, during which another call may have changed the list. The
    // words are recorded before the exhaustion test, so even a page that is thrown away adds to
    // what the next request leaves out.
    std::deque<std::string>& words = suggested(difficulty);
    for (const auto& card : made.cards) {
        const std::string word = comparedWord(card.englishWord);
        if (std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(word);
        }
    }
    while (words.size() > avoidedWordLimit) {
        words.pop_front();
    }
    if (m_defaults) {
        m_defaults->setValue(suggestedWordsKeyPrefix + std::string(rawValue(difficulty)),
            std::vector<std::string>(words.begin(), words.end()));
    }
    // With a limit of 3, the first two stale pages are still returned and the third gives
    // `exhausted`. The count restarts at zero, so a later call asks the model again rather than
    // failing at once.
    if (staleRun >= staleRunLimit) {
        staleRun = 0;
        co_return Failure(VocabularyFailure::of(VocabularyCatalogError::exhausted));
    }
    // Only a page that is handed out gets saved and kept; the settings copy lets its remaining
    // cards be found after a restart.
    storePage(difficulty, offset, made);
    m_pages[key] = made;
    m_pageOrder.push_back(key);
    while (m_pageOrder.size() > keptPages) {
        m_pages.erase(m_pageOrder.front());
        m_pageOrder.pop_front();
    }
    co_return std::move(written).value();
}

} // namespace quillfen
