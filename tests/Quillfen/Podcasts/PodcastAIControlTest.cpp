// The assistant's podcast commands, the play request and the scope text, over a scripted client.
#include "PodcastTestDoubles.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastAIControl.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::podcast_ai_control_test {

using namespace podcasttesting;

// The text must be valid JSON with an object at its top, since the result is dereferenced
// unchecked. The object is returned by value because the parsed value is a temporary that ends
// with the statement.
AIJSONValue::Object arguments(const char* json)
{
    return *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject();
}

class PodcastAIControlTest : public ::testing::Test {
protected:
    PodcastAIControlTest() { testing::ensureCoreApplication(); }

    // Builds a new context from the fixture's fields for each command, so a test changes the
    // route, the chat sink or the status reporter simply by setting a field between two calls. It
    // waits for the command's task, and the model can be read as soon as it returns.
    AIModuleCommandResult run(const std::string& command, const char* json = "{}")
    {
        AIAppControlContext context;
        context.route = route;
        context.reportActivity = [this](const std::string& line) { activity.push_back(line); };
        context.addChatActivity = chatActivity;
        // Without the flag the reporter stays an empty function, which is how a command sees that
        // there is none.
        if (withStatusReporter) {
            context.reportStatus = [this](const std::string& line) { status.push_back(line); };
        }
        return testing::waitForTask(runPodcastCommand(model, command, arguments(json), context));
    }

    // Puts a show into the model without going through a command. The feed is queued before the
    // call that asks for it, and the generation counter is raised first so that this subscription
    // carries the newest number.
    void subscribe(const std::string& title, std::vector<PodcastEpisode> episodes)
    {
        client->feedOutcomes.push_back(feedOf(title, std::move(episodes)));
        const auto generation = ++model.feedOperationGeneration;
        auto task = model.subscribe("https://feeds.example/" + title, std::nullopt, "", std::nullopt, generation);
    }

    // The model takes a raw pointer to these settings, and members are built in order and
    // destroyed in reverse. The settings, the client and the player state therefore have to stay
    // above the model.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakePodcastClient> client = std::make_shared<FakePodcastClient>();
    std::shared_ptr<FakePodcastPlayer::State> player = std::make_shared<FakePodcastPlayer::State>();
    PodcastCatcherModel model{defaults.get(), client, std::make_unique<FakePodcastPlayer>(player)};
    AIAppControlContext::Route route = AIAppControlContext::Route::chat;
    std::function<void(const std::string&)> chatActivity;
    bool withStatusReporter = true;
    std::vector<std::string> activity;
    std::vector<std::string> status;
};

// The assertion returns from this helper when a command succeeded, so error() is not read from a
// result that holds a value. The calling test goes on.
void expectRefused(const AIModuleCommandResult& result, AIAppControlError expected)
{
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), expected);
}

TEST_F(PodcastAIControlTest, CommandsReplyWithTheStatusLineOrTheModelsError)
{
    // A message left in the model turns even a plain status into a refusal; clear_search removes
    // it and gets the status line back.
    model.errorMessage = std::string("Podcast search returned an invalid response.");
    expectRefused(run("status"), AIAppControlError::unavailable("Podcast search returned an invalid response."));
    EXPECT_EQ(run("clear_search").value(), "Podcasts: 0 subscription(s), 0 episode(s); nothing playing.");
    // The query is a single letter once its blanks are gone. It is accepted without an error, yet
    // no term reaches the client, unlike a missing query, which is refused.
    EXPECT_EQ(
        run("search", R"({"query":" a "})").value(), "Podcasts: 0 subscription(s), 0 episode(s); nothing playing.");
    EXPECT_TRUE(client->searchTerms.empty());
    expectRefused(run("search"), AIAppControlError::missing("query"));

    client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::invalidFeedURL)));
    expectRefused(run("add_feed", R"({"url":"ftp://a.example/rss"})"),
        AIAppControlError::unavailable("Enter a valid podcast RSS URL."));
    EXPECT_TRUE(model.subscriptions.peek().empty());

    // This refusal is the command's own and does not replace the model's message: the next command
    // still answers with the feed URL error.
    expectRefused(run("refresh"), AIAppControlError::unavailable("No podcast subscription is selected."));
    // Nothing selected: nothing is removed, and the message stays.
    expectRefused(run("remove_subscription"), AIAppControlError::unavailable("Enter a valid podcast RSS URL."));
    // Once the message is cleared, the same removal with nothing selected succeeds, so the refusal
    // before came from the old message and not from the removal.
    EXPECT_TRUE(run("clear_search"));
    EXPECT_TRUE(run("remove_subscription"));
    expectRefused(run("shuffle"), AIAppControlError::invalid("unsupported podcasts command 'shuffle'"));

    client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{searchResult(42, "Show")});
    EXPECT_TRUE(run("search", R"({"query":"show"})"));
    // Three separate refusals for the id: a fraction is not rounded, a missing id is named, and an
    // integer that no held result carries asks for the scope to be read again.
    expectRefused(run("add_search_result", R"({"id":1.5})"), AIAppControlError::invalid("'id' must be an integer"));
    expectRefused(run("add_search_result"), AIAppControlError::missing("id"));
    expectRefused(run("add_search_result", R"({"id":7})"),
        AIAppControlError::unavailable("Podcast search result was not found. Read the podcasts scope again."));
    client->feedOutcomes.push_back(
        feedOf("Show", {episode("e2", "Episode Two", 20, 1800), episode("e1", "Episode One", 10)}));
    EXPECT_EQ(run("add_search_result", R"({"id":42})").value(),
        "Podcasts: 1 subscription(s), 2 episode(s); nothing playing.");
    EXPECT_EQ(model.subscriptions.peek()[0].feedURL, "https://feeds.example.com/42.xml");

    // Subscription ids are compared letter by letter, so the upper-case scheme is enough to miss
    // the show.
    expectRefused(run("select_subscription", R"({"id":"HTTPS://feeds.example.com/42.xml"})"),
        AIAppControlError::unavailable("Podcast subscription was not found. Read the podcasts scope again."));
    expectRefused(run("play_episode", R"({"id":"e9"})"),
        AIAppControlError::unavailable("Podcast episode was not found. Read the podcasts scope again."));
    EXPECT_EQ(run("play_episode", R"({"id":"e1"})").value(), "Podcasts: 1 subscription(s), 2 episode(s); Episode One.");
    // The count is taken while an episode plays. Play adds no call to the player, the first pause
    // adds one and the second none, which leaves calls + 1.
    const auto calls = player->calls.size();
    EXPECT_TRUE(run("play"));
    EXPECT_EQ(player->calls.size(), calls) << "play while playing changes nothing";
    EXPECT_TRUE(run("pause"));
    EXPECT_FALSE(model.isPlaying.peek());
    EXPECT_TRUE(run("pause"));
    EXPECT_EQ(player->calls.size(), calls + 1);

    // The first episode is the one with a known length of 1800 seconds. From 10, a skip of -30
    // would give -20 and stops at 0; a seek to 99999 stops at 1800.
    model.play(model.episodes.peek()[0]);
    model.seek(10);
    EXPECT_TRUE(run("skip", R"({"seconds":-30})"));
    EXPECT_EQ(model.currentTime.peek(), 0);
    EXPECT_TRUE(run("seek", R"({"seconds":99999})"));
    EXPECT_EQ(model.currentTime.peek(), 1800);
    expectRefused(run("seek"), AIAppControlError::missing("seconds"));
    EXPECT_EQ(run("stop").value(), "Podcasts: 1 subscription(s), 2 episode(s); nothing playing.");
}

TEST_F(PodcastAIControlTest, MatchScores)
{
    // Lower scores are better. Equal keys give 0; a candidate starting with the query gives 100
    // plus the difference in length, as "daily" in "Daily Tech" gives 100 + 10 - 5 = 105. A query
    // found further in gives 1000 plus it, and a candidate found inside the query 2000 plus it, as
    // 26 - 12 gives 2014. With no match the score is 10000 plus the last argument, here 3. Accents
    // count, and a blank candidate matches nothing.
    const struct {
        const char* query;
        const char* candidate;
        std::int64_t score;
    } cases[]{{"the daily", "The Daily", 0}, {"daily", "The Daily", 1004}, {"daily", "Daily Tech", 105},
        {"Planet Money Extra Edition", "Planet Money", 2014}, {"NPR-News", "npr news", 0}, {"café", "Cafe", 10003},
        {"x", "", 10003}, {"news_today", " \t\n ", 10003}, {"2", "Episode 12", 1009}, {"2", "Episode 2", 1008}};
    for (const auto& c : cases) {
        EXPECT_EQ(podcastTitleMatchScore(podcastMatchKey(c.query), podcastMatchKey(c.candidate), 3), c.score)
            << c.query << " / " << c.candidate;
    }
    EXPECT_EQ(podcastMatchKey("Cafe\u0301"), podcastMatchKey("Caf\u00E9")) << "canonically equivalent forms";
    // With no dates the first episode counts as the latest. A dated one goes before an undated
    // one, and of two with the same date the earlier in the list wins.
    EXPECT_EQ(latestPodcastEpisode({episode("a", "A"), episode("b", "B")}), 0u);
    EXPECT_EQ(latestPodcastEpisode({episode("a", "A"), episode("b", "B", 5), episode("c", "C", 5)}), 1u);
}

TEST_F(PodcastAIControlTest, TitleSelection)
{
    // Per case: the chosen subscription or episode title, and the chosen search result.
    const struct {
        const char* query;
        std::vector<std::string> titles;
        std::optional<std::size_t> title;
        std::optional<std::size_t> searchResult;
    } cases[]{
        {"daily_news", {"The Daily News Hour", "Daily News"}, 1, 1},
        {"news", {"World News", "News Today"}, 1, 1},
        {"news_today_extra", {"News", "News Today"}, 1, 1},
        {"news", {"News Hour", "News Talk"}, 0, 0},
        {"sports", {"World News", "News Today"}, std::nullopt, 0},
        {"news", {}, std::nullopt, std::nullopt},
        // An untitled episode matches nothing, whatever is asked.
        {"sports", {"", "World News"}, std::nullopt, 0},
        {"news", {"", "World News"}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        std::vector<PodcastSearchResult> results;
        for (const auto& title : c.titles) {
            keys.push_back(podcastMatchKey(title));
            // The size before the insertion serves as the id, so ids run 0, 1, 2 in step with the
            // positions.
            results.push_back(searchResult(static_cast<std::int64_t>(results.size()), title));
        }
        EXPECT_EQ(bestPodcastTitleMatch(c.query, keys), c.title) << c.query;
        EXPECT_EQ(bestPodcastSearchResult(c.query, results), c.searchResult) << c.query;
    }
}

TEST_F(PodcastAIControlTest, PlayRequestUsesASubscriptionWhenOneMatches)
{
    // "daily" fits both shows, but "Daily Tech" starts with it and scores 105 against 1004 for
    // "The Daily".
    subscribe("Daily Tech", {episode("t1", "Tech One", 10)});
    subscribe("The Daily", {episode("d12", "Episode 12", 30), episode("d2", "Episode 2", 20)});
    // The reloaded feed holds an episode the subscription did not have before. Playing Tech Two
    // shows that the request reads the feed again before it picks the latest.
    client->feedOutcomes.push_back(
        feedOf("Daily Tech", {episode("t2", "Tech Two", 40), episode("t1", "Tech One", 10)}));
    EXPECT_EQ(run("play_requested", R"({"show":"daily"})").value(), "Playing Tech Two from Daily Tech.");
    EXPECT_EQ(activity, (std::vector<std::string>{"Loading Daily Tech\u2026", "Playing Tech Two\u2026"}));
    EXPECT_TRUE(client->searchTerms.empty());

    activity.clear();
    // "2" occurs in both titles. "Episode 2" scores 1008 and "Episode 12" 1009, so the shorter
    // title wins although the other one is newer and comes first.
    client->feedOutcomes.push_back(
        feedOf("The Daily", {episode("d12", "Episode 12", 30), episode("d2", "Episode 2", 20)}));
    EXPECT_EQ(
        run("play_requested", R"({"show":"the daily","episode":"2"})").value(), "Playing Episode 2 from The Daily.");

    client->feedOutcomes.push_back(feedOf("The Daily", {episode("d12", "Episode 12", 30)}));
    expectRefused(run("play_requested", R"({"show":"The Daily","episode":"Finale"})"),
        AIAppControlError::unavailable("Could not find the requested episode 'Finale' in The Daily. Read the podcasts "
                                       "scope to inspect available episode titles."));
    // Setting latest to false without naming an episode leaves nothing to choose. The refusal
    // comes after the feed was loaded, which is why the show stays selected.
    client->feedOutcomes.push_back(feedOf("Daily Tech", {episode("t1", "Tech One", 10)}));
    expectRefused(run("play_requested", R"({"show":"Daily Tech","latest":false})"),
        AIAppControlError::invalid("provide episode or set latest to true"));
    EXPECT_EQ(model.selectedSubscription()->title, "Daily Tech") << "the show stays loaded";
    client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::invalidFeed)));
    expectRefused(run("play_requested", R"({"show":"Daily Tech"})"),
        AIAppControlError::unavailable("Zentrova could not read that podcast feed."));
}

TEST_F(PodcastAIControlTest, PlayRequestSearchesAndSubscribesOtherwise)
{
    // "café" and "Cafe" are different keys, so this subscription does not match and the request
    // goes on to the directory.
    subscribe("Cafe", {episode("c", "C")});
    route = AIAppControlContext::Route::voice;
    std::vector<std::string> chat;
    chatActivity = [&chat](const std::string& line) { chat.push_back(line); };
    // Neither title resembles the query, so the first result is taken.
    client->searchOutcomes.push_back(
        std::vector<PodcastSearchResult>{searchResult(7, "Unrelated Hour"), searchResult(8, "Something Else")});
    // The feed calls itself "Feed Name", but the subscription and the reply keep the title of the
    // search result. Neither episode has a date, so the first one plays.
    client->feedOutcomes.push_back(feedOf("Feed Name", {episode("u1", "Undated one"), episode("u2", "Undated two")}));
    EXPECT_EQ(run("play_requested", R"({"show":"café"})").value(), "Playing Undated one from Unrelated Hour.");
    EXPECT_EQ(client->searchTerms, (std::vector<std::string>{"café"}));
    EXPECT_EQ(model.subscriptions.peek()[0].title, "Unrelated Hour");
    const std::vector<std::string> lines{"Searching for café\u2026",
        "Adding Unrelated Hour and loading its episodes\u2026", "Playing Undated one\u2026"};
    // The status reporter writes each line into the conversation, so the handler does not add it too.
    EXPECT_EQ(status, lines);
    EXPECT_TRUE(chat.empty());
    EXPECT_TRUE(activity.empty());

    // Without a status reporter the lines go to the chat session.
    withStatusReporter = false;
    status.clear();
    client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{});
    expectRefused(run("play_requested", R"({"show":"qqq"})"),
        AIAppControlError::unavailable("No podcast search result matched 'qqq'."));
    EXPECT_EQ(chat, (std::vector<std::string>{"Voice \u00B7 Searching for qqq\u2026"}));
    EXPECT_TRUE(status.empty());
    withStatusReporter = true;

    // The chat session gone: status lines still arrive, the reply is the same.
    chatActivity = nullptr;
    status.clear();
    client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{});
    expectRefused(run("play_requested", R"({"show":"zzz"})"),
        AIAppControlError::unavailable("No podcast search result matched 'zzz'."));
    EXPECT_EQ(status, (std::vector<std::string>{"Searching for zzz\u2026"}));
    // One letter is too short to be sent to the directory, as with the one-letter search command,
    // so no outcome is queued here. The refusal reads the same as for an empty search.
    expectRefused(run("play_requested", R"({"show":"z"})"),
        AIAppControlError::unavailable("No podcast search result matched 'z'."));
}

TEST_F(PodcastAIControlTest, ScopeText)
{
    // The zone is passed in, so the text does not depend on the machine's own. An empty model
    // still writes each heading, with "- none" below it.
    EXPECT_EQ(podcastsScopeText(model, QTimeZone::utc()),
        "Selected subscription: none\nPlayback: nothing loaded; 0.00/0.00 seconds; playing: no\nSubscriptions:\n- none"
        "\nEpisodes:\n- none\nSearch results:\n- none");
    std::vector<PodcastSubscription> many;
    // Ten more than the text lists: ids 0 to 49 make fifty lines, and number 50 is the first left
    // out.
    for (int i = 0; i < 60; ++i) {
        many.push_back(
            {"https://s/" + std::to_string(i), "S" + std::to_string(i), "", "https://s/" + std::to_string(i), {}});
    }
    model.subscriptions = many;
    // A date of 0 is the start of 2001 in UTC, so the first episode counts as dated, while the
    // second has neither date nor length and reads "unknown" for both. 61.5 is written with two
    // decimals.
    model.episodes = {episode("a", "Dated", 0, 61.5), episode("b", "Undated")};
    model.searchResults = {searchResult(5, "Found")};
    const std::string text = podcastsScopeText(model, QTimeZone::utc());
    EXPECT_NE(text.find("- id https://s/49; S49; \n"), std::string::npos);
    EXPECT_EQ(text.find("https://s/50"), std::string::npos);
    EXPECT_NE(text.find("- id a; Dated; published 2001-01-01 Mon 00:00:00 Z [UTC]; duration 61.50 seconds\n"
                        "- id b; Undated; published unknown; duration unknown seconds\nSearch results:\n"
                        "- id 5; Found; Maker of Found"),
        std::string::npos)
        << text;
}

} // namespace quillfen::podcast_ai_control_test
