// The catalogue client: pages checked before use, positions and revisions, skipping seen words, and the
// look-ahead that changes nothing.
#include "VocabularyTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen::vocabularycatalogclienttest {

using vocabularytesting::catalogPage;
using vocabularytesting::catalogueCard;
using vocabularytesting::runTask;

// Drives the catalogue client through one level, with pages made up in memory and an in-memory
// settings store behind it. The fixture's next and upcoming run a client task to its end, and the
// client comes back through fetch whenever it needs a page. The tests then compare the offsets
// asked for, the position and revision left in the store, and the pages and offsets the client
// holds. A position counts the cards consumed, so position 5 stands just before card 6.
constexpr auto beginner = VocabularyDifficulty::beginner;

// The client's callback holds this fixture's address, so a fixture has to stay where it was built.
// The store is declared first because the initializers of the history and the client take its raw
// pointer.
struct CatalogFixture {
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<VocabularyWordHistoryStore> history
        = std::make_shared<VocabularyWordHistoryStore>(defaults.get(), VocabularyWordHistoryStore::standardKey);
    // Four cards to a page from a catalogue of twelve: offset 4 gives cards 5 to 8.
    std::function<VocabularyResult<VocabularyCatalogPage>(std::int64_t)> pages
        = [](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> { return catalogPage(offset, 4, 12); };
    std::vector<std::int64_t> fetched;
    std::shared_ptr<VocabularyCatalogClient> client = std::make_shared<VocabularyCatalogClient>(
        [this](VocabularyDifficulty, std::int64_t offset, CancellationToken) { return fetch(offset); }, defaults.get());

    // Reads the page function at each call, so a test can replace it after the client has been
    // built. The offset is noted before the answer is made, so requests whose page is refused are
    // counted too.
    QCoro::Task<VocabularyResult<VocabularyCatalogPage>> fetch(std::int64_t offset)
    {
        fetched.push_back(offset);
        co_return pages(offset);
    }
    VocabularyResult<VocabularyStudyCard> next() { return runTask(client->nextCard(beginner, history)); }
    VocabularyResult<std::vector<VocabularyStudyCard>> upcoming()
    {
        return runTask(client->upcomingCards(beginner, history));
    }
    std::int64_t storedPosition() const
    {
        // The -1 tells a position that was never stored from a stored 0.
        return defaults->readInteger("VocabularyCatalog.offset.beginner").valueOr(-1);
    }
};

TEST(VocabularyCatalogClientTest, HandsOutCardsInOrderAndPersistsThePosition)
{
    CatalogFixture f;
    for (std::int64_t id = 1; id <= 5; ++id) {
        const auto card = f.next();
        ASSERT_TRUE(card);
        EXPECT_EQ(card.value(), catalogueCard(id));
        EXPECT_EQ(f.storedPosition(), id);
    }
    // Cards 1 to 4 come from the page at 0; only the fifth call needs the page at 4.
    EXPECT_EQ(f.fetched, (std::vector<std::int64_t>{0, 4}));
    EXPECT_EQ(f.defaults->readString("VocabularyCatalog.revision.beginner").value, "r1");

    // A new run starts at the stored position.
    CatalogFixture g;
    // Only the store passes to the second fixture, so all it knows of the first run is what was
    // persisted. This assignment destroys the store that its history and client were built on, so
    // both are made anew before use.
    g.defaults = std::move(f.defaults);
    g.history = std::make_shared<VocabularyWordHistoryStore>(g.defaults.get(), VocabularyWordHistoryStore::standardKey);
    g.client = std::make_shared<VocabularyCatalogClient>(
        [&g](VocabularyDifficulty, std::int64_t offset, CancellationToken) { return g.fetch(offset); },
        g.defaults.get());
    g.pages = [](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> { return catalogPage(offset, 4, 12); };
    const auto card = g.next();
    ASSERT_TRUE(card);
    // The request starts at position 5 itself, not at 4 where the earlier page began.
    EXPECT_EQ(g.fetched, std::vector<std::int64_t>{5});
    EXPECT_EQ(card.value(), catalogueCard(6));
}

TEST(VocabularyCatalogClientTest, APageThatBreaksARuleIsRefusedAndNothingChanges)
{
    // Starts from a page with nothing wrong in it, so a refusal can come only from the edit.
    const auto with = [](const std::function<void(VocabularyCatalogPage&)>& edit) {
        VocabularyCatalogPage page = catalogPage(0, 4, 12);
        edit(page);
        return page;
    };
    const std::pair<const char*, VocabularyCatalogPage> cases[] = {
        {"25 cards", with([](auto& p) {
             // Ids 5 to 25 add 21 cards to the page's four, which makes 25.
             for (std::int64_t i = 5; i <= 25; ++i)
                 p.cards.push_back(catalogueCard(i));
         })},
        {"empty revision", with([](auto& p) {
             // The cards lose their revision as well; otherwise the mismatch between page and card
             // would be a second reason for the refusal.
             p.revision.clear();
             for (auto& c : p.cards)
                 c.catalogSource->revision.clear();
         })},
        {"band 0", with([](auto& p) { p.cards[1].catalogSource->frequencyBand = 0; })},
        {"band 12", with([](auto& p) { p.cards[1].catalogSource->frequencyBand = 12; })},
        {"record 0", with([](auto& p) { p.cards[2].catalogSource->sourceRecordID = 0; })},
        {"other source", with([](auto& p) { p.cards[0].catalogSource->source = "tk-reference-381"; })},
        {"card of another revision", with([](auto& p) { p.cards[0].catalogSource->revision = "r0"; })},
        {"no source", with([](auto& p) { p.cards[3].catalogSource.reset(); })},
        {"blank English word", with([](auto& p) { p.cards[0].englishWord = " \n\t"; })},
        {"translation of ideographic and no-break spaces",
            with([](auto& p) { p.cards[1].japaneseTranslation = "\u3000\u00A0\u2028"; })},
        {"sentence of a line break after NEL", with([](auto& p) { p.cards[2].japaneseSentence = "\u0085\r\n"; })},
        {"next offset equal", with([](auto& p) { p.nextOffset = 0; })},
        {"next offset 20,001", with([](auto& p) { p.nextOffset = 20'001; })},
    };
    for (const auto& [name, page] : cases) {
        CatalogFixture f;
        f.pages = [page = page](std::int64_t) -> VocabularyResult<VocabularyCatalogPage> { return page; };
        const auto card = f.next();
        ASSERT_FALSE(card) << name;
        EXPECT_EQ(card.error(), VocabularyFailure::of(VocabularyCatalogError::invalidResponse)) << name;
        // With neither position nor revision written, a refused page cannot move where a later run
        // starts.
        EXPECT_TRUE(f.defaults->storedValues().empty()) << name;
        EXPECT_TRUE(f.client->pages().at(beginner).empty()) << name;
        EXPECT_TRUE(f.client->offsets().empty()) << name;
    }
    // Accepted: an empty reading, a next offset of 20,000, an empty page with a next offset.
    CatalogFixture f;
    f.pages = [&](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        if (offset == 0) {
            // An empty page is not the end of the level while it names a next offset: the client
            // goes on to offset 3 within the same call.
            return VocabularyCatalogPage{"r1", 3, {}};
        }
        VocabularyCatalogPage page = catalogPage(offset, 1, 12);
        page.cards[0].japaneseReading.clear();
        page.nextOffset = 20'000;
        return page;
    };
    const auto card = f.next();
    ASSERT_TRUE(card);
    EXPECT_EQ(f.fetched, (std::vector<std::int64_t>{0, 3}));
    // The only card of the page at 3 is used up, so the position becomes the page's next offset,
    // not 4. One more, 20,001, is among the refused cases above.
    EXPECT_EQ(f.client->offsets().at(beginner), 20'000);
}

TEST(VocabularyCatalogClientTest, ARevisionChangeStartsTheCatalogueAgain)
{
    // A stored position with another (or no) revision: back to 0, which is accepted.
    for (const auto& stored : {std::optional<std::string>("r0"), std::optional<std::string>()}) {
        CatalogFixture f;
        f.defaults->setValue("VocabularyCatalog.offset.beginner", 40);
        if (stored) {
            f.defaults->setValue("VocabularyCatalog.revision.beginner", *stored);
        }
        // Eighty cards keep offset 40 inside the catalogue, so it is the page's revision, not a
        // lack of cards, that sends the client back.
        f.pages
            = [](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> { return catalogPage(offset, 4, 80); };
        const auto card = f.next();
        ASSERT_TRUE(card);
        // The page at 40 is read for its revision and then dropped, which is why card 1 follows
        // and not card 41.
        EXPECT_EQ(f.fetched, (std::vector<std::int64_t>{40, 0}));
        EXPECT_EQ(card.value(), catalogueCard(1));
        EXPECT_EQ(f.storedPosition(), 1);
    }
    // At offset 0 a new revision simply replaces the old one.
    CatalogFixture f;
    // No offset is stored here, so the client is already at the start and has no reason to ask
    // twice.
    f.defaults->setValue("VocabularyCatalog.revision.beginner", "r0");
    ASSERT_TRUE(f.next());
    EXPECT_EQ(f.fetched, std::vector<std::int64_t>{0});
    EXPECT_EQ(f.defaults->readString("VocabularyCatalog.revision.beginner").value, "r1");
}

TEST(VocabularyCatalogClientTest, SeenWordsAreSkippedUntilTheLevelIsExhausted)
{
    CatalogFixture f;
    f.pages = [](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> { return catalogPage(offset, 4, 4); };
    for (std::int64_t id : {1, 2, 4}) {
        // The history is keyed by the identifier the client derives from a card's source, so the
        // test has to use the same function for the words to count as seen.
        f.history->remember(VocabularyCatalogClient::catalogueWordIdentifier(*catalogueCard(id).catalogSource));
    }
    const auto card = f.next();
    ASSERT_TRUE(card);
    EXPECT_EQ(card.value(), catalogueCard(3));
    // Passing over cards 1 and 2 moves the position just as handing them out would.
    EXPECT_EQ(f.storedPosition(), 3);
    const auto exhausted = f.next();
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error(), VocabularyFailure::of(VocabularyCatalogError::exhausted));
    EXPECT_EQ(f.storedPosition(), 4) << "the skipped card's position stays consumed";
    // The page at 0 names no next offset, so the end is reported without another request.
    EXPECT_EQ(f.fetched.size(), 1u);
}

TEST(VocabularyCatalogClientTest, TheLookAheadChangesNothing)
{
    CatalogFixture f;
    ASSERT_TRUE(f.next());
    const auto fetched = f.fetched.size();
    const auto upcoming = f.upcoming();
    ASSERT_TRUE(upcoming);
    EXPECT_EQ(upcoming.value(), (std::vector<VocabularyStudyCard>{catalogueCard(2), catalogueCard(3)}));
    EXPECT_EQ(f.fetched.size(), fetched) << "two unseen cached cards need no page";
    // Had the look-ahead moved the position, this would be card 4.
    EXPECT_EQ(f.next().value(), catalogueCard(2));

    // Across a page: the next page is read but not kept.
    ASSERT_TRUE(f.next());
    const auto across = f.upcoming();
    ASSERT_TRUE(across);
    EXPECT_EQ(across.value(), (std::vector<VocabularyStudyCard>{catalogueCard(4), catalogueCard(5)}));
    // Card 4 was cached and card 5 came from the page at 4, yet only the first page stays in the
    // cache.
    EXPECT_EQ(f.client->pages().at(beginner).size(), 1u);
    EXPECT_EQ(f.storedPosition(), 3);

    // A complete level with nothing unseen gives an empty list.
    CatalogFixture done;
    done.pages
        = [](std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> { return catalogPage(offset, 4, 1); };
    ASSERT_TRUE(done.next());
    const auto none = done.upcoming();
    // Running out is no failure for the look-ahead, whereas nextCard reports it as the exhausted
    // error.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value().empty());
}

} // namespace quillfen::vocabularycatalogclienttest
