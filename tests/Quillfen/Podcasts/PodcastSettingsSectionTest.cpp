// The Settings window's podcast section headless: the RSS feed field and its add button, and the
// directory search panel with its pause on a manual clock, its result list and its adds, all over the
// scripted client.
#include "PodcastTestDoubles.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/Views/PodcastSettingsSection.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillfen::podcast_settings_section_test {

using namespace std::chrono_literals;
using namespace podcasttesting;

struct SectionFixture {
    SectionFixture()
    {
        testing::ensureWidgetApplication("podcasts_tests", "offscreen");
        section = std::make_unique<QWidget>();
        new QVBoxLayout(section.get());
        buildPodcastSettings(section.get(), nullptr, catcher, clock, {});
        section->show();
    }
    ~SectionFixture()
    {
        section.reset();
        TaskHandle::drain(2s);
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        auto* found = section->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool shown(const char* name) const { return !visible<QWidget>(name).isEmpty(); }
    PodcastSettingsSearchView* search() const { return child<PodcastSettingsSearchView>("podcastSettingsSearch"); }
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        field->insert(text);
    }
    void search(const char* text) const
    {
        type(child<QLineEdit>("podcastSettingsSearchField"), QString::fromUtf8(text));
    }
    // The search panel's status area: "row: <title>" per result row, else the texts of its labels.
    std::vector<std::string> status() const
    {
        std::vector<std::string> shownItems;
        auto* area = child<QWidget>("podcastSettingsSearchStatus");
        for (auto* widget : area->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(section.get())) {
                continue;
            }
            if (widget->objectName() == QLatin1String("podcastSettingsResult")) {
                shownItems.push_back("row: " + widget->findChild<QLabel*>("resultTitle")->text().toStdString());
            } else if (widget->parentWidget() == area) {
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    shownItems.push_back(label->text().toStdString());
                }
            }
        }
        return shownItems;
    }
    std::optional<std::string> searchFeedback() const
    {
        return shown("podcastSettingsSearchFeedback")
            ? std::optional(child<QLabel>("podcastSettingsSearchFeedback")->text().toStdString())
            : std::nullopt;
    }
    std::optional<std::string> rssFeedback() const
    {
        return shown("podcastRSSFeedback") ? std::optional(child<QLabel>("podcastRSSFeedback")->text().toStdString())
                                           : std::nullopt;
    }
    // The visible ones: a redrawn list's old widgets go on the next turn of the event loop.
    template <typename T> QList<T*> visible(const char* name) const
    {
        QList<T*> found;
        for (auto* widget : section->findChildren<T*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(section.get())) {
                found << widget;
            }
        }
        return found;
    }
    QList<QPushButton*> addButtons() const { return visible<QPushButton>("addPodcastResult"); }

    ManualClock clock;
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakePodcastClient> client = std::make_shared<FakePodcastClient>();
    std::shared_ptr<FakePodcastPlayer::State> player = std::make_shared<FakePodcastPlayer::State>();
    PodcastCatcherModel catcher{defaults.get(), client, std::make_unique<FakePodcastPlayer>(player)};
    std::unique_ptr<QWidget> section;
};

TEST(PodcastSettingsRSSFeed, AddsTheTrimmedAddressAndReportsTheOutcome)
{
    SectionFixture f;
    auto* field = f.child<QLineEdit>("podcastRSSFeedURL");
    auto* add = f.child<QPushButton>("addPodcastFeed");
    EXPECT_FALSE(add->isEnabled()) << "nothing typed";
    EXPECT_FALSE(f.rssFeedback());

    // A failure keeps the text and shows the catcher's message.
    f.type(field, QStringLiteral("not a feed address"));
    EXPECT_TRUE(add->isEnabled());
    field->returnPressed();
    EXPECT_EQ(f.rssFeedback(), "Enter a valid podcast RSS URL.");
    EXPECT_EQ(field->text(), "not a feed address");
    EXPECT_TRUE(f.client->feedURLs.empty());
    f.client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::noPlayableEpisodes)));
    f.type(field, QStringLiteral("https://feeds.example.com/empty.xml"));
    add->click();
    EXPECT_EQ(f.rssFeedback(), "That feed has no playable audio episodes.");
    EXPECT_TRUE(f.catcher.subscriptions.peek().empty());

    // Blanks only: the button is off and Return changes nothing, the last feedback included.
    f.type(field, QStringLiteral("   \t "));
    EXPECT_FALSE(add->isEnabled());
    field->returnPressed();
    EXPECT_EQ(f.rssFeedback(), "That feed has no playable audio episodes.");
    EXPECT_EQ(f.client->feedURLs.size(), 1u);

    // Success: trimmed address, emptied field, the line, and the search results are gone.
    f.catcher.searchResults = {searchResult(1, "Listed")};
    f.client->deferred = true;
    f.type(field, QStringLiteral("  https://feeds.example.com/show.xml  "));
    field->returnPressed();
    EXPECT_FALSE(f.rssFeedback()) << "a new add clears the line";
    EXPECT_FALSE(add->isEnabled()) << "no second click while the feed loads";
    EXPECT_TRUE(f.shown("podcastFeedLoading"));
    f.client->pendingFeeds.back()->answer(feedOf("Show", {episode("e1", "One")}));
    EXPECT_EQ(f.client->feedURLs.back(), "https://feeds.example.com/show.xml");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(f.rssFeedback(), "Podcast added.");
    EXPECT_FALSE(f.shown("podcastFeedLoading"));
    ASSERT_EQ(f.catcher.subscriptions.peek().size(), 1u);
    EXPECT_TRUE(f.catcher.searchResults.peek().empty());
    EXPECT_TRUE(f.status().empty()) << "the query is empty, so the search panel shows nothing";
}

TEST(PodcastSettingsRSSFeed, AnAddSupersededByALaterOneClaimsNothing)
{
    SectionFixture f;
    auto* field = f.child<QLineEdit>("podcastRSSFeedURL");
    f.client->deferred = true;
    f.type(field, QStringLiteral("https://feeds.example.com/first.xml"));
    field->returnPressed();
    f.type(field, QStringLiteral("https://feeds.example.com/second.xml"));
    field->returnPressed(); // Return is not blocked while a feed loads
    f.client->pendingFeeds[0]->answer(feedOf("First", {episode("a", "A")}));
    EXPECT_FALSE(f.rssFeedback()) << "the first feed was dropped, not added";
    EXPECT_EQ(field->text(), "https://feeds.example.com/second.xml");
    f.client->pendingFeeds[1]->answer(feedOf("Second", {episode("b", "B")}));
    EXPECT_EQ(f.rssFeedback(), "Podcast added.");
    ASSERT_EQ(f.catcher.subscriptions.peek().size(), 1u);
    EXPECT_EQ(f.catcher.subscriptions.peek()[0].feedURL, "https://feeds.example.com/second.xml");
}

TEST(PodcastSettingsSearch, SearchWaitsForAPauseAndShowsTheStatus)
{
    SectionFixture f;
    f.catcher.searchResults = {searchResult(1, "Held")};
    f.catcher.errorMessage = std::string("Old failure");
    EXPECT_EQ(f.status(), (std::vector<std::string>{"row: Held"})) << "an error needs a query that is not blank";
    f.clock.advance(350ms);
    EXPECT_TRUE(f.catcher.searchResults.peek().empty()) << "coming on screen with an empty query clears the search";
    EXPECT_FALSE(f.catcher.errorMessage.peek());

    // One character: cleared after the pause, no request, no "No podcasts found".
    f.catcher.searchResults = {searchResult(1, "Held")};
    f.search("a");
    f.clock.advance(350ms);
    EXPECT_TRUE(f.client->searchTerms.empty());
    EXPECT_TRUE(f.catcher.searchResults.peek().empty());
    EXPECT_TRUE(f.status().empty());

    f.search("ab");
    f.clock.advance(100ms);
    f.search("abc");
    f.clock.advance(349ms);
    EXPECT_TRUE(f.client->searchTerms.empty());
    std::vector<PodcastSearchResult> nine;
    for (int id = 1; id <= 9; ++id) {
        nine.push_back(searchResult(id, "R" + std::to_string(id)));
    }
    f.client->searchOutcomes.push_back(nine);
    f.clock.advance(1ms);
    EXPECT_EQ(f.client->searchTerms, (std::vector<std::string>{"abc"})) << "one search, for the whole text";
    EXPECT_EQ(f.status(),
        (std::vector<std::string>{
            "row: R1", "row: R2", "row: R3", "row: R4", "row: R5", "row: R6", "row: R7", "row: R8"}));
    EXPECT_EQ(f.visible<QFrame>("podcastSettingsResultDivider").size(), 7) << "none after the last row";

    // Blanks only: the clear button, but neither the error nor "No podcasts found".
    f.catcher.errorMessage = std::string("Old failure");
    f.search("   ");
    f.clock.advance(350ms);
    f.catcher.errorMessage = std::string("Left by the feed field");
    EXPECT_TRUE(f.status().empty());
    EXPECT_TRUE(f.shown("podcastSettingsClearSearch"));

    // A search without results says so only once it has finished; the spinner replaces the clear button.
    f.client->deferred = true;
    f.search(" tides ");
    f.clock.advance(350ms);
    EXPECT_EQ(f.client->searchTerms.back(), "tides") << "trimmed before the request";
    EXPECT_TRUE(f.shown("podcastSettingsSearchSpinner"));
    EXPECT_FALSE(f.shown("podcastSettingsClearSearch"));
    EXPECT_TRUE(f.status().empty());
    f.client->pendingSearches.back()->answer(std::vector<PodcastSearchResult>{});
    EXPECT_EQ(f.status(), (std::vector<std::string>{"No podcasts found"}));

    // A failed search shows its message with the warning sign; clearing empties the query and the error.
    f.search("tidesx");
    f.clock.advance(350ms);
    f.client->pendingSearches.back()->answer(Failure(failure(PodcastCatcherError::invalidDirectoryResponse)));
    EXPECT_EQ(f.status(), (std::vector<std::string>{"\u26A0 Podcast search returned an invalid response."}));
    f.child<QToolButton>("podcastSettingsClearSearch")->click();
    EXPECT_EQ(f.search()->query(), "");
    EXPECT_EQ(f.child<QLineEdit>("podcastSettingsSearchField")->text(), "");
    EXPECT_FALSE(f.catcher.errorMessage.peek());
    EXPECT_TRUE(f.status().empty());
}

TEST(PodcastSettingsSearch, AddingAResultSubscribesAndReportsIt)
{
    SectionFixture f;
    f.catcher.subscriptions = {{"https://x/f", "X", "", "https://x/f", {}}};
    f.search("show");
    f.client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{
        searchResult(1, "Bad"), searchResult(2, "Good"), searchResult(3, "Had", "https://x/f")});
    f.clock.advance(350ms);
    ASSERT_EQ(f.addButtons().size(), 2) << "the subscribed result has a checkmark instead";
    EXPECT_TRUE(f.shown("resultSubscribed"));

    // Any feed loading, from anywhere, turns every add button off.
    f.catcher.isLoadingFeed = true;
    EXPECT_FALSE(f.addButtons()[0]->isEnabled());
    EXPECT_FALSE(f.addButtons()[1]->isEnabled());
    EXPECT_FALSE(f.child<QPushButton>("addPodcastFeed")->isEnabled());
    f.catcher.isLoadingFeed = false;

    // A failed add: the row's spinner while it runs, then the error in place of the list, no feedback.
    f.client->deferred = true;
    f.addButtons()[0]->click();
    EXPECT_EQ(f.search()->addingResultID(), 1);
    EXPECT_TRUE(f.shown("resultAdding"));
    EXPECT_EQ(f.addButtons().size(), 1);
    f.client->pendingFeeds.back()->answer(Failure(failure(PodcastCatcherError::invalidFeed)));
    EXPECT_FALSE(f.search()->addingResultID());
    EXPECT_EQ(f.status(), (std::vector<std::string>{"\u26A0 Zentrova could not read that podcast feed."}));
    EXPECT_FALSE(f.searchFeedback());

    // A successful add: the list goes (the catcher empties it) and the line says the podcast was added,
    // with no "No podcasts found" beside it, until the query next changes.
    f.search("shows");
    f.clock.advance(350ms);
    f.client->pendingSearches.back()->answer(std::vector<PodcastSearchResult>{searchResult(2, "Good")});
    ASSERT_EQ(f.addButtons().size(), 1);
    f.addButtons()[0]->click();
    f.client->pendingFeeds.back()->answer(feedOf("Good Feed", {episode("g", "G")}));
    EXPECT_EQ(f.catcher.subscriptions.peek().size(), 2u);
    EXPECT_EQ(f.status(), std::vector<std::string>{});
    EXPECT_EQ(f.searchFeedback(), "Podcast added.") << "one check mark: the label's symbol";
    EXPECT_EQ(f.child<QLabel>("podcastSettingsSearchFeedback")->property("symbolName").toString(), "checkmark.circle");

    f.search("showsy");
    f.clock.advance(349ms);
    EXPECT_TRUE(f.searchFeedback());
    f.clock.advance(1ms);
    EXPECT_FALSE(f.searchFeedback());
    f.client->pendingSearches.back()->answer(std::vector<PodcastSearchResult>{});

    // Another add that succeeds, then a failed add of a feed address: the old success does not stay
    // beside the error.
    f.search("better");
    f.clock.advance(350ms);
    f.client->pendingSearches.back()->answer(std::vector<PodcastSearchResult>{searchResult(4, "Better")});
    ASSERT_EQ(f.addButtons().size(), 1);
    f.addButtons()[0]->click();
    f.client->pendingFeeds.back()->answer(feedOf("Better Feed", {episode("b", "B")}));
    ASSERT_EQ(f.searchFeedback(), "Podcast added.");
    f.client->deferred = false;
    f.client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::noPlayableEpisodes)));
    f.type(f.child<QLineEdit>("podcastRSSFeedURL"), QStringLiteral("https://feeds.example.com/empty.xml"));
    f.child<QPushButton>("addPodcastFeed")->click();
    EXPECT_EQ(f.rssFeedback(), "That feed has no playable audio episodes.");
    EXPECT_FALSE(f.searchFeedback());
}

} // namespace quillfen::podcast_settings_section_test
