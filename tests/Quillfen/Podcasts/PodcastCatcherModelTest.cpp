// The podcast model over a scripted client and a player that plays nothing.
#include "PodcastTestDoubles.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include <unistd.h>

namespace quillfen::podcast_catcher_model_test {

using namespace podcasttesting;

// Drives a podcast model through searching, subscribing, selecting, removing, playing and
// restarting, and checks its observable values, its stored settings and the calls that reach the
// client and player. The fixture owns the settings, the client and the player's recorded state,
// and hands them to a model it builds only when first asked for. A test therefore prepares
// settings or the folder for damaged lists before its first call to model(). Destroying the model
// and asking again acts out a relaunch over the same stored data. Client answers come either from
// a queue filled beforehand or, in deferred mode, from the test itself.
class PodcastCatcherModelTest : public ::testing::Test {
protected:
    // The core application has to exist before a model is built, so it is ensured here, ahead of
    // the test bodies.
    PodcastCatcherModelTest() { testing::ensureCoreApplication(); }

    // Builds the model on first use from whatever defaults and unreadableFolder hold at that
    // moment. A change to unreadableFolder after that reaches only a model built after
    // destroyModel().
    PodcastCatcherModel& model()
    {
        if (!m_model) {
            // The player object is new for each model, but it is given the shared State, so a test
            // can still read calls and set the rate after the model has been rebuilt.
            m_model = std::make_unique<PodcastCatcherModel>(
                defaults.get(), client, std::make_unique<FakePodcastPlayer>(player), unreadableFolder);
        }
        return *m_model;
    }
    // Settings, client and player state outlive the model. The next model() call reads the stored
    // list again, as a new launch would.
    void destroyModel() { m_model.reset(); }

    // Subscribes to a feed the client answers at once.
    void subscribeTo(const std::string& url, const ParsedPodcastFeed& feed)
    {
        // The outcome is queued before the request, because subscribe() takes it while it runs. An
        // outcome already waiting in the queue is used first.
        client->feedOutcomes.push_back(feed);
        // Raising the counter and passing the new value marks this request as the current one;
        // subscribe() ignores a request whose generation is out of date.
        const auto generation = ++model().feedOperationGeneration;
        auto task = model().subscribe(url, std::nullopt, "", std::nullopt, generation);
    }

    // Returns the stored bytes as text. An empty string means that nothing is stored, which
    // differs from a stored empty list, "[]".
    std::string storedSubscriptions() const
    {
        const auto stored = defaults->readData("podcastSubscriptions");
        return stored.found() ? settingsDataString(*stored.value) : std::string();
    }

    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::string unreadableFolder; // where a damaged stored list is kept; none when empty
    std::shared_ptr<FakePodcastClient> client = std::make_shared<FakePodcastClient>();
    std::shared_ptr<FakePodcastPlayer::State> player = std::make_shared<FakePodcastPlayer::State>();

private:
    std::unique_ptr<PodcastCatcherModel> m_model;
};

TEST_F(PodcastCatcherModelTest, SearchTrimsAndKeepsOnlyTheNewestOutcome)
{
    // An old message and an old result are planted so that the checks below prove they were
    // cleared, not merely absent.
    model().errorMessage = std::string("old");
    model().searchResults = {searchResult(9, "Stale")};
    {
        // Trimming leaves the single character "a", which is too short to search. The call still
        // clears the old results and message.
        auto task = model().search("  a \n");
    }
    EXPECT_TRUE(client->searchTerms.empty()) << "one character is not searched";
    EXPECT_TRUE(model().searchResults.peek().empty());
    EXPECT_FALSE(model().errorMessage.peek());

    // From here requests wait in pendingSearches until the test answers them, in the order they
    // were made. The one-character search sent no request, so "ab" is entry 0 and "abc" entry 1.
    client->deferred = true;
    auto first = model().search(" ab ");
    auto second = model().search("abc");
    EXPECT_EQ(client->searchTerms, (std::vector<std::string>{"ab", "abc"}));
    EXPECT_TRUE(model().isSearching.peek());
    // The older request is answered while the newer is still open: its result must not show, and
    // the searching flag must stay up for "abc".
    client->pendingSearches[0]->answer(std::vector<PodcastSearchResult>{searchResult(1, "First")});
    EXPECT_TRUE(model().searchResults.peek().empty()) << "a superseded search changes nothing";
    EXPECT_TRUE(model().isSearching.peek());
    client->pendingSearches[1]->answer(std::vector<PodcastSearchResult>{searchResult(2, "Second")});
    ASSERT_EQ(model().searchResults.peek().size(), 1u);
    EXPECT_EQ(model().searchResults.peek()[0].title, "Second");
    EXPECT_FALSE(model().isSearching.peek());

    // A failure after the search was cleared changes nothing; a current failure empties the results.
    auto cleared = model().search("xyz");
    model().clearSearch();
    client->pendingSearches[2]->answer(Failure(failure(PodcastCatcherError::invalidDirectoryResponse)));
    EXPECT_FALSE(model().errorMessage.peek());
    // A result is put in place first, so that the empty list after the failure shows that the
    // failure removed it.
    model().searchResults = {searchResult(3, "Kept")};
    auto failing = model().search("xyz");
    client->pendingSearches[3]->answer(Failure(failure(PodcastCatcherError::invalidDirectoryResponse)));
    EXPECT_EQ(model().errorMessage.peek(), "Podcast search returned an invalid response.");
    EXPECT_TRUE(model().searchResults.peek().empty());

    // A cancelled caller's outcome is dropped; a cancelled transfer ends the searching state only.
    CancellationSource source;
    auto cancelled = model().search("cancel", source.token());
    // Cancelling comes before the answer, so the model receives a valid result for a caller that
    // no longer wants it.
    source.cancel();
    client->pendingSearches[4]->answer(std::vector<PodcastSearchResult>{searchResult(4, "Late")});
    EXPECT_TRUE(model().searchResults.peek().empty());
    auto aborted = model().search("abort");
    PodcastClientFailure abort;
    abort.kind = PodcastClientFailure::Kind::transport;
    // This flag sets the failure apart from a real transport error: its message text must not
    // reach errorMessage, though the searching state still has to end.
    abort.cancelled = true;
    abort.message = "Operation canceled";
    client->pendingSearches[5]->answer(Failure(abort));
    EXPECT_FALSE(model().isSearching.peek());
    EXPECT_FALSE(model().errorMessage.peek());
}

TEST_F(PodcastCatcherModelTest, SubscribingStoresSelectsAndReplaces)
{
    const auto first = feedOf("Feed Title", {episode("e2", "Two", 200), episode("e1", "One", 100)}, "Feed Author");
    client->feedOutcomes.push_back(first);
    auto generation = ++model().feedOperationGeneration;
    {
        // The title hint is only spaces, the author hint is empty and there is no artwork hint, so
        // title, author and artwork are all taken from the feed.
        auto task = model().subscribe("https://a.example/feed.xml", std::string("  "), "", std::nullopt, generation);
    }
    ASSERT_EQ(model().subscriptions.peek().size(), 1u);
    const PodcastSubscription& added = model().subscriptions.peek()[0];
    EXPECT_EQ(added.id, "https://a.example/feed.xml");
    EXPECT_EQ(added.title, "Feed Title") << "a blank title hint takes the feed's title";
    EXPECT_EQ(added.author, "Feed Author");
    EXPECT_EQ(added.artworkURL, "https://example.com/feed.png");
    EXPECT_EQ(model().selectedSubscriptionID.peek(), added.id);
    EXPECT_EQ(defaults->stringValue("selectedPodcastSubscription"), added.id);
    EXPECT_EQ(model().episodes.peek().size(), 2u);
    EXPECT_FALSE(model().isLoadingFeed.peek());
    // Both sides are parsed before they are compared, so key order and spacing in the stored text
    // do not matter, while a missing or extra key does.
    EXPECT_EQ(nlohmann::json::parse(storedSubscriptions()),
        nlohmann::json::parse(R"([{"id":"https://a.example/feed.xml","title":"Feed Title","author":"Feed Author",
            "feedURL":"https://a.example/feed.xml","artworkURL":"https://example.com/feed.png"}])"));

    // Playback of "e2" starts here so that the two subscriptions that follow can be shown not to
    // disturb it.
    model().play(model().episodes.peek()[0]);
    subscribeTo("https://b.example/feed.xml", feedOf("B", {episode("b1", "B one")}));
    // The feed's title and author are both "Ignored" because the hints passed below must win over
    // them.
    client->feedOutcomes.push_back(feedOf("Ignored", {episode("e3", "Three")}, "Ignored"));
    model().searchResults = {searchResult(1, "Result")};
    generation = ++model().feedOperationGeneration;
    {
        auto again = model().subscribe("https://a.example/feed.xml", std::string(" New Title "), "Hint Author",
            std::string("https://x/y.png"), generation);
    }
    ASSERT_EQ(model().subscriptions.peek().size(), 2u) << "one subscription per feed address";
    EXPECT_EQ(model().subscriptions.peek()[0].title, "New Title");
    EXPECT_EQ(model().subscriptions.peek()[0].author, "Hint Author");
    EXPECT_EQ(model().subscriptions.peek()[0].artworkURL, "https://x/y.png");
    EXPECT_EQ(model().subscriptions.peek()[1].id, "https://b.example/feed.xml");
    EXPECT_TRUE(model().searchResults.peek().empty());
    // The artwork hint changes the subscription only. The loaded feed's artwork is kept separately
    // and still comes from the feed itself.
    EXPECT_EQ(model().loadedFeedArtworkURL.peek(), "https://example.com/feed.png");
    EXPECT_TRUE(model().isPlaying.peek()) << "subscribing leaves playback running";
    EXPECT_EQ(model().currentEpisode.peek()->id, "e2");

    // A failed subscribe changes nothing but the message; a stale generation does nothing at all.
    const auto before = model().subscriptions.peek();
    // The failure is queued ahead of the empty feed that subscribeTo() adds, so the request takes
    // the failure and the empty feed is left unused in the queue.
    client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::noPlayableEpisodes)));
    subscribeTo("https://c.example/feed.xml", {});
    EXPECT_EQ(model().subscriptions.peek(), before);
    EXPECT_EQ(model().errorMessage.peek(), "That feed has no playable audio episodes.");
    EXPECT_FALSE(model().isLoadingFeed.peek());
    // The request count is noted first, so the check below proves that the stale call was turned
    // away before it reached the client.
    const auto requests = client->feedURLs.size();
    {
        // The counter has been raised four times in this test, so generation 1 no longer matches
        // it.
        auto stale = model().subscribe("https://d.example/", std::nullopt, "", std::nullopt, 1);
    }
    EXPECT_EQ(client->feedURLs.size(), requests);
}

TEST_F(PodcastCatcherModelTest, StoredSubscriptionsAreReadOnce)
{
    // Both settings are written before the first model() call, since the model reads them when it
    // is built. The element has no artworkURL, which is allowed; its author is empty but present.
    defaults->setValue("podcastSubscriptions",
        SettingsValue(settingsData(R"([{"id":"https://a/f","title":"A","author":"","feedURL":"https://a/f"}])")));
    defaults->setValue("selectedPodcastSubscription", SettingsValue(std::string("https://nowhere/")));
    ASSERT_EQ(model().subscriptions.peek().size(), 1u);
    EXPECT_FALSE(model().subscriptions.peek()[0].artworkURL);
    EXPECT_EQ(model().selectedSubscriptionID.peek(), "https://nowhere/");
    EXPECT_FALSE(model().selectedSubscription()) << "a stored id that matches nothing selects nothing";
    {
        // With no subscription behind the selected id there is no feed address to load, so no
        // request is made.
        auto task = model().loadSelectedFeedIfNeeded();
    }
    EXPECT_TRUE(client->feedURLs.empty());
    // Queued before the removal, because removeSelectedSubscription() itself starts loading the
    // feed of the subscription it falls back to.
    client->feedOutcomes.push_back(feedOf("A", {episode("a1", "A1")}));
    model().removeSelectedSubscription();
    EXPECT_EQ(model().subscriptions.peek().size(), 1u) << "nothing matched, nothing removed";
    EXPECT_EQ(model().selectedSubscriptionID.peek(), "https://a/f");
    EXPECT_EQ(model().episodes.peek().size(), 1u) << "the first subscription is selected and loaded";
}

// A stored list with a subscription that does not read keeps every one that does, and the stored list
// as it was is kept aside, byte for byte, before anything replaces it.
TEST_F(PodcastCatcherModelTest, ADamagedStoredListKeepsEverySubscriptionThatReadsAndItsBytesAside)
{
    testing::TemporaryDirectory support;
    unreadableFolder = support.path();
    // The first element lacks "author" and so does not read. The second has an empty author, which
    // does.
    const std::string damaged = R"([{"id":"https://a/f","title":"A","feedURL":"https://a/f"},)"
                                R"({"id":"https://b/f","title":"B","author":"","feedURL":"https://b/f"}])";
    defaults->setValue("podcastSubscriptions", SettingsValue(settingsData(damaged)));
    ASSERT_EQ(model().subscriptions.peek().size(), 1u) << "the element without an author is left out alone";
    EXPECT_EQ(model().subscriptions.peek()[0].id, "https://b/f");
    // Lists the folder afresh on each call, so later checks would notice a second copy.
    const auto keptFiles = [&] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(support.file("Unreadable"))) {
            files.push_back(entry.path().string());
        }
        return files;
    };
    ASSERT_EQ(keptFiles().size(), 1u);
    // The name starts with the settings key and a space, which ties a kept copy to the setting it
    // came from.
    EXPECT_TRUE(std::filesystem::path(keptFiles()[0]).filename().string().starts_with("podcastSubscriptions "));
    EXPECT_EQ(testing::readFile(keptFiles()[0]), damaged);
    // Once the copy is set aside, the stored list is replaced by one holding just the subscription
    // that read.
    EXPECT_EQ(decodePodcastSubscriptions(storedSubscriptions()).elements, model().subscriptions.peek());

    // A feed without episodes can still be subscribed to here. The save it causes must leave the
    // copy as it was.
    subscribeTo("https://c/f", feedOf("C", {}));
    EXPECT_EQ(model().subscriptions.peek().size(), 2u);
    EXPECT_EQ(testing::readFile(keptFiles()[0]), damaged);
    // The rebuilt model reads the list that was saved after the repair. Both subscriptions come
    // back, and no further copy is written.
    destroyModel();
    EXPECT_EQ(model().subscriptions.peek().size(), 2u);
    EXPECT_EQ(keptFiles().size(), 1u) << "a list that reads whole is not kept again";
}

// A damaged stored list whose copy cannot be set aside (its "Unreadable" folder a link out of the
// profile, or a file) is never saved over: a new subscription stays in memory and the model says so;
// once the folder can be had, the next change keeps the copy and saves the list.
TEST_F(PodcastCatcherModelTest, ADamagedStoredListThatCannotBeSetAsideIsNotSavedOver)
{
    const std::string damaged = R"([{"id":"https://a/f","title":"A","feedURL":"https://a/f"},)"
                                R"({"id":"https://b/f","title":"B","author":"","feedURL":"https://b/f"}])";
    // Each pass needs its own folder and a newly built model, because the model is given the
    // folder path when it is built.
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link" : "a file");
        testing::TemporaryDirectory support;
        testing::TemporaryDirectory outside;
        unreadableFolder = support.path();
        const std::string unreadable = support.file("Unreadable");
        if (asLink) {
            // The link leads to a real, writable folder, so following it would succeed. The check
            // that this folder stays empty shows that the model refuses the link.
            ASSERT_EQ(::symlink(outside.path().c_str(), unreadable.c_str()), 0);
        } else {
            testing::writeFile(unreadable, "");
        }
        // Written again in each pass, since the pass before ends with a repaired list in the
        // settings.
        defaults->setValue("podcastSubscriptions", SettingsValue(settingsData(damaged)));
        ASSERT_EQ(model().subscriptions.peek().size(), 1u);
        EXPECT_TRUE(model().subscriptionsAreUnsaved.peek());
        subscribeTo("https://c/f", feedOf("C", {}));
        EXPECT_EQ(model().subscriptions.peek().size(), 2u) << "the change is kept in memory";
        EXPECT_TRUE(model().subscriptionsAreUnsaved.peek());
        EXPECT_EQ(storedSubscriptions(), damaged);
        EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << "nothing left the profile";

        // Removing a link deletes the link and not the folder it leads to. With the obstacle gone,
        // the model can make its own folder.
        std::filesystem::remove(unreadable);
        // No separate retry is needed: this change first keeps the copy and then saves the list,
        // which now holds b, c and d.
        subscribeTo("https://d/f", feedOf("D", {}));
        EXPECT_FALSE(model().subscriptionsAreUnsaved.peek());
        EXPECT_EQ(decodePodcastSubscriptions(storedSubscriptions()).elements, model().subscriptions.peek());
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(unreadable)) {
            kept.push_back(testing::readFile(entry.path().string()));
        }
        // Exactly one file is kept, and it holds the original damaged bytes rather than the list
        // as it stood in memory.
        EXPECT_EQ(kept, std::vector<std::string>{damaged});
        // The model goes before the next pass, so that model() builds a new one with that pass's
        // folder.
        destroyModel();
    }
}

TEST_F(PodcastCatcherModelTest, TypedFeedAddresses)
{
    // Empty text, blank text and an address with a space inside are all refused before a request
    // is made.
    for (const char* text : {"", "   ", "http://a b"}) {
        {
            auto task = model().addSubscription(text);
        }
        EXPECT_EQ(model().errorMessage.peek(), "Enter a valid podcast RSS URL.") << text;
    }
    EXPECT_TRUE(client->feedURLs.empty());
    client->feedOutcomes.push_back(feedOf("Typed", {episode("t", "T")}));
    {
        // The spaces and the line break are trimmed before the request, so the client sees the
        // bare address. With no hints given, title and author come from the feed.
        auto task = model().addSubscription("  https://typed.example/rss \n");
    }
    EXPECT_EQ(client->feedURLs, (std::vector<std::string>{"https://typed.example/rss"}));
    EXPECT_EQ(model().subscriptions.peek().at(0).title, "Typed");
    EXPECT_EQ(model().subscriptions.peek().at(0).author, "Author");
}

TEST_F(PodcastCatcherModelTest, SelectingDropsTheFeedItReplaces)
{
    subscribeTo("https://a/f", feedOf("A", {episode("a1", "A1")}));
    subscribeTo("https://b/f", feedOf("B", {episode("b1", "B1")}));
    client->deferred = true;
    // The two selections overlap: B is chosen while A's feed is still on its way, which makes A's
    // request out of date.
    auto selectA = model().select("https://a/f");
    auto selectB = model().select("https://b/f");
    EXPECT_EQ(model().episodes.peek().at(0).id, "b1") << "episodes stay until the load ends";
    // Entries 0 and 1 belong to the two subscriptions above, so the selection of A is entry 2 and
    // that of B entry 3.
    client->pendingFeeds[2]->answer(feedOf("A", {episode("a1", "A1")}));
    EXPECT_EQ(model().episodes.peek().at(0).id, "b1") << "A's late answer is dropped";
    EXPECT_TRUE(model().isLoadingFeed.peek());
    client->pendingFeeds[3]->answer(feedOf("B", {episode("b2", "B2"), episode("b1", "B1")}));
    EXPECT_EQ(model().episodes.peek().size(), 2u);
    EXPECT_FALSE(model().isLoadingFeed.peek());
    EXPECT_EQ(defaults->stringValue("selectedPodcastSubscription"), "https://b/f");

    // Ids are compared exactly, so the capital "B" matches no subscription and no fifth request is
    // made.
    auto unknown = model().select("https://B/f");
    EXPECT_EQ(client->pendingFeeds.size(), 4u) << "an id that is not subscribed changes nothing";
}

// A show's feed that cannot be read when it is loaded again (its connection lost half-way, its text
// unreadable) takes none of the show's 30 episodes away: they stay listed, with why they were not
// refreshed, until its feed reads again; another show's episodes are not shown for a show whose feed
// failed; a removal or another show's selection clears the show's message.
TEST_F(PodcastCatcherModelTest, AFeedThatCannotBeReadKeepsTheShowsEpisodes)
{
    std::vector<PodcastEpisode> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.push_back(episode("b" + std::to_string(i), "B" + std::to_string(i)));
    subscribeTo("https://a/f", feedOf("A", {episode("a1", "A1")}));
    subscribeTo("https://b/f", feedOf("B", thirty));
    PodcastClientFailure lost;
    lost.kind = PodcastClientFailure::Kind::transport;
    lost.message = "The network connection was lost.";
    client->deferred = true;
    // Two kinds of failure must have the same effect: one from the connection, and one from a feed
    // that arrived but could not be read.
    const struct {
        const char* name;
        PodcastClientFailure failure;
    } cases[] = {{"cut short", lost}, {"unreadable", failure(PodcastCatcherError::invalidFeed)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reload = model().select("https://b/f");
        // back() is the newest request, here the reload just started. The entries before it belong
        // to loads that are already finished.
        client->pendingFeeds.back()->answer(Failure(c.failure));
        EXPECT_EQ(model().episodes.peek(), thirty);
        EXPECT_FALSE(model().isLoadingFeed.peek());
        EXPECT_EQ(model().errorMessage.peek(), c.failure.message);
        // The same text is held twice: errorMessage is the general message, while
        // selectedFeedError belongs to the selected show and is cleared when another is selected.
        EXPECT_EQ(model().selectedFeedError.peek(), c.failure.message);
        EXPECT_EQ(model().subscriptions.peek().size(), 2u);
        EXPECT_EQ(model().selectedSubscriptionID.peek(), "https://b/f");
    }
    // Read again: the new episodes, and the message gone.
    auto reload = model().select("https://b/f");
    client->pendingFeeds.back()->answer(feedOf("B", {episode("b30", "B30")}));
    EXPECT_EQ(model().episodes.peek().size(), 1u);
    EXPECT_EQ(model().selectedFeedError.peek(), std::nullopt);

    // Show A's feed fails while B's episodes are listed: A lists none of B's.
    auto selectA = model().select("https://a/f");
    // The show's message is checked while A's load is still open, so it is the selection and not
    // an answer that clears it.
    EXPECT_EQ(model().selectedFeedError.peek(), std::nullopt);
    client->pendingFeeds.back()->answer(Failure(lost));
    EXPECT_TRUE(model().episodes.peek().empty());
    EXPECT_EQ(model().selectedFeedError.peek(), "The network connection was lost.");
    auto selectB = model().select("https://b/f");
    EXPECT_EQ(model().selectedFeedError.peek(), std::nullopt) << "another show is selected";
    // B fails again, but the list was emptied when A failed. B's earlier episodes are not brought
    // back, and the empty list stays.
    client->pendingFeeds.back()->answer(Failure(lost));
    EXPECT_TRUE(model().episodes.peek().empty()) << "A's empty list is not B's";
    // Removing B selects A and starts its load, which becomes the newest pending request and is
    // answered below.
    model().removeSelectedSubscription();
    EXPECT_EQ(model().selectedFeedError.peek(), std::nullopt);
    client->pendingFeeds.back()->answer(feedOf("A", {episode("a1", "A1")})); // the next show's load
    EXPECT_EQ(model().episodes.peek().size(), 1u);
}

TEST_F(PodcastCatcherModelTest, RemovingMovesToTheNextAndStopsPlayback)
{
    subscribeTo("https://c/f", feedOf("C", {episode("c1", "C1")}));
    subscribeTo("https://b/f", feedOf("B", {episode("b1", "B1")}));
    subscribeTo("https://a/f", feedOf("A", {episode("a1", "A1")}));
    model().play(model().episodes.peek()[0]);
    client->deferred = true;
    // This load is left open on purpose, so that the removal has an outstanding request to
    // outdate.
    auto loading = model().select("https://a/f");
    model().removeSelectedSubscription();
    EXPECT_EQ(model().selectedSubscriptionID.peek(), "https://b/f");
    EXPECT_FALSE(model().currentEpisode.peek());
    EXPECT_FALSE(model().isPlaying.peek());
    // Stopping takes the item out of the player as well as pausing it, so nothing of the removed
    // show stays loaded.
    EXPECT_EQ(player->calls.back(), "replace none");
    // Three subscriptions, one selection and the load started by the removal make five requests.
    ASSERT_EQ(client->pendingFeeds.size(), 5u) << "the next subscription's feed is loaded";
    EXPECT_EQ(client->feedURLs.back(), "https://b/f");
    client->pendingFeeds[3]->answer(feedOf("A", {episode("a1", "A1")}));
    EXPECT_TRUE(model().episodes.peek().empty()) << "the removed show's late answer is dropped";
    client->pendingFeeds[4]->answer(feedOf("B", {episode("b1", "B1")}));
    EXPECT_EQ(model().episodes.peek().at(0).id, "b1");

    client->deferred = false;
    // The first of these removals leaves one subscription and the second leaves none, so the last
    // one has no next show to move to.
    model().removeSelectedSubscription();
    model().removeSelectedSubscription();
    EXPECT_TRUE(model().subscriptions.peek().empty());
    EXPECT_FALSE(model().selectedSubscriptionID.peek());
    // With nothing selected the key itself is removed, whereas the subscription list stays stored
    // as an empty array.
    EXPECT_FALSE(defaults->hasStoredValue("selectedPodcastSubscription"));
    EXPECT_TRUE(model().episodes.peek().empty());
    EXPECT_EQ(storedSubscriptions(), "[]");
}

TEST_F(PodcastCatcherModelTest, PlaybackTogglesSeeksAndFollowsThePlayer)
{
    model().togglePlayback();
    EXPECT_TRUE(player->calls.empty()) << "nothing listed, nothing played";
    model().episodes = {episode("new", "Newest", 200, 1800), episode("old", "Older", 100)};
    // With no current episode, toggling starts the first one listed. Its length, 1800, comes from
    // the feed and is the upper limit for the seeks below.
    model().togglePlayback();
    ASSERT_TRUE(model().currentEpisode.peek());
    EXPECT_EQ(model().currentEpisode.peek()->id, "new");
    EXPECT_EQ(model().duration.peek(), 1800);
    EXPECT_TRUE(model().isPlaying.peek());
    EXPECT_EQ(player->current->url(), "https://cdn.example.com/new.mp3");

    // Targets are held between 0 and the duration: -5 becomes 0, 9999 becomes 1800, and 600 passes
    // unchanged.
    const struct {
        double target;
        double expected;
    } seeks[]{{-5, 0}, {9999, 1800}, {600, 600}};
    for (const auto& s : seeks) {
        model().seek(s.target);
        EXPECT_EQ(model().currentTime.peek(), s.expected) << s.target;
        EXPECT_EQ(player->time, s.expected);
    }
    int notified = 0;
    auto connection = model().currentTime.observe([&] { ++notified; });
    // The time is already 600 from the last case above. The player is still told to seek, since
    // its real position may differ, but an equal value notifies no observer.
    model().seek(600);
    EXPECT_EQ(player->calls.back(), "seek 600") << "the player seeks again";
    EXPECT_EQ(notified, 0) << "but nobody hears of an unchanged time";

    // The time observer reports the position and the player's rate; at the end the rate drops.
    player->observer(612.5);
    EXPECT_EQ(model().currentTime.peek(), 612.5);
    // A position below zero is reported as 0, the same lower limit that seek() keeps.
    player->observer(-1);
    EXPECT_EQ(model().currentTime.peek(), 0);
    // The rate drops together with a time that is not a number. The time is ignored, yet the
    // playing flag must still follow the rate.
    player->rate = 0;
    player->observer(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model().currentTime.peek(), 0) << "a time that is not finite is ignored";
    EXPECT_FALSE(model().isPlaying.peek());
    EXPECT_TRUE(model().currentEpisode.peek()) << "the episode stays current at its end";

    // An episode is still current, so toggling resumes it instead of starting the first one
    // listed.
    model().togglePlayback();
    EXPECT_EQ(player->calls.back(), "play");
    model().togglePlayback();
    EXPECT_EQ(player->calls.back(), "pause");
    EXPECT_FALSE(model().isPlaying.peek());

    // A duration without one from the feed comes from the player; a late one for another episode is ignored.
    model().play(episode("x", "No length"));
    EXPECT_EQ(model().duration.peek(), 0);
    model().play(episode("y", "Other"));
    ASSERT_GE(player->durationLoads.size(), 3u);
    const auto count = player->durationLoads.size();
    // Loads are recorded in the order the episodes were played, so the second last is for "x" and
    // the last for "y". "x" is no longer current, and its 3000 must not become the length of "y".
    player->durationLoads[count - 2].second->answer(3000.0);
    EXPECT_EQ(model().duration.peek(), 0);
    player->durationLoads[count - 1].second->answer(4000.0);
    EXPECT_EQ(model().duration.peek(), 4000);
    // Moves the time off zero first, so that the reset made by stop() can be seen.
    model().seek(5);
    model().stop();
    EXPECT_EQ(model().currentTime.peek(), 0);
    EXPECT_EQ(model().duration.peek(), 0);
    EXPECT_FALSE(model().currentEpisode.peek());
}

TEST_F(PodcastCatcherModelTest, ReselectingTheSameEpisodesNotifiesOnlyTheLoadingFlag)
{
    subscribeTo("https://a/f", feedOf("A", {episode("a1", "A1")}));
    int episodesHeard = 0;
    std::vector<bool> loadingHeard;
    auto episodes = model().episodes.observe([&] { ++episodesHeard; });
    // Records the flag's value at every notification, which shows the order of the changes as well
    // as their number.
    auto loading = model().isLoadingFeed.observe([&] { loadingHeard.push_back(model().isLoadingFeed.peek()); });
    // The feed holds the same episode as before, so the new list equals the old one and the
    // episodes observer stays silent.
    client->feedOutcomes.push_back(feedOf("A", {episode("a1", "A1")}));
    {
        auto task = model().select("https://a/f");
    }
    EXPECT_EQ(episodesHeard, 0);
    EXPECT_EQ(loadingHeard, (std::vector<bool>{true, false}));
}

TEST_F(PodcastCatcherModelTest, RestartStateCarriesThePlayerAcrossARelaunch)
{
    subscribeTo("https://a/f", feedOf("A", {episode("a2", "A2", 20, 1800), episode("a1", "A1", 10)}));
    model().play(model().episodes.peek()[0]);
    model().seek(600);
    // Playback is running, so this pauses it. The state taken next must carry the position 600
    // without the playing flag.
    model().togglePlayback();
    const PodcastRestartState paused = model().restartState();
    EXPECT_FALSE(paused.wasPlaying);
    EXPECT_EQ(paused.currentTime, 600);
    EXPECT_EQ(paused.episodes.size(), 2u);
    EXPECT_EQ(paused.artworkURL, "https://example.com/feed.png");
    destroyModel();
    // Clears the calls made by the first model, so that the list checked below holds only what
    // restore() does.
    player->calls.clear();

    model().restore(paused);
    EXPECT_EQ(model().episodes.peek(), paused.episodes);
    EXPECT_EQ(model().currentEpisode.peek(), paused.currentEpisode);
    EXPECT_EQ(model().currentTime.peek(), 600);
    EXPECT_EQ(model().duration.peek(), 1800);
    EXPECT_FALSE(model().isPlaying.peek());
    // The episode is loaded before the seek, and there is no "play" because the state was saved
    // while paused.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"replace https://cdn.example.com/a2.mp3", "seek 600"}));
    {
        auto task = model().loadSelectedFeedIfNeeded();
    }
    // The single request is the one made by the original subscription.
    EXPECT_EQ(client->feedURLs.size(), 1u) << "the restored list stays; no feed is fetched";

    PodcastRestartState playing = paused;
    playing.wasPlaying = true;
    // Only wasPlaying differs from the state restored before, so the final "play" comes from that
    // flag.
    model().restore(playing);
    EXPECT_TRUE(model().isPlaying.peek());
    EXPECT_EQ(player->calls.back(), "play");
}

// After the user left the program, the show's episodes of the last run are listed at once and read anew
// at the first load: a feed that cannot be read then keeps them with why, one that reads replaces them.
TEST_F(PodcastCatcherModelTest, TheLastRunsEpisodesStayUntilTheFeedReadsAgain)
{
    subscribeTo("https://a/f", feedOf("A", {episode("a2", "A2"), episode("a1", "A1")}));
    const PodcastRestartState left = model().restartState();
    ASSERT_EQ(left.episodes.size(), 2u);
    // Nothing was played, so this state carries a list of episodes and no episode to put back into
    // the player.
    ASSERT_FALSE(left.currentEpisode);
    PodcastClientFailure lost;
    lost.kind = PodcastClientFailure::Kind::transport;
    lost.message = "The network connection was lost.";
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "the feed reads" : "the feed is cut short");
        destroyModel();
        // Unlike restore(), this marks the list as one to be read again, so the load below does
        // make a request.
        model().restoreLastRun(left);
        EXPECT_EQ(model().episodes.peek(), left.episodes);
        // Counted after the model is rebuilt, so the checks below measure only the requests made
        // by the two load calls.
        const std::size_t fetched = client->feedURLs.size();
        client->deferred = true;
        {
            auto load = model().loadSelectedFeedIfNeeded();
            ASSERT_EQ(client->feedURLs.size(), fetched + 1) << "the last run's list is read anew";
            if (reads)
                client->pendingFeeds.back()->answer(feedOf("A", {episode("a3", "A3")}));
            else
                client->pendingFeeds.back()->answer(Failure(lost));
        }
        if (reads) {
            ASSERT_EQ(model().episodes.peek().size(), 1u);
            EXPECT_EQ(model().selectedFeedError.peek(), std::nullopt);
        } else {
            EXPECT_EQ(model().episodes.peek(), left.episodes);
            EXPECT_EQ(model().selectedFeedError.peek(), lost.message);
        }
        {
            // This holds in both passes: after a failed read too, a second call makes no further
            // request.
            auto again = model().loadSelectedFeedIfNeeded();
        }
        EXPECT_EQ(client->feedURLs.size(), fetched + 1) << "a list read once is not read again";
        // Returns the client to answering at once, so that the next pass starts the way the first
        // one did.
        client->deferred = false;
    }
}

} // namespace quillfen::podcast_catcher_model_test
