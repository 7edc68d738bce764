/*
 * Runs X feed commands by key against a test model and a scripted transport, then checks both the
 * reply text and what the commands left behind. Settings go into the model's observable values and
 * its defaults, and a refresh goes through the client to the transport and ends in the cached
 * feed. The scope text is then read from that same model state. Each test builds its own fixture,
 * so stored settings, tokens and recorded requests do not carry over between tests.
 */
#include "XFeedTestModel.h"

#include "Quillfen/XFeed/Views/XFeedAIControl.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillfen {
namespace xfeedcommandstest {

using xfeedtesting::searchBody;

struct CommandFixture {
    CommandFixture()
        : transport(std::make_shared<xfeedtesting::ClockedTransport>(*f.clock))
        , client(transport, "https://api.example.test")
    {
        transport->body = searchBody({{"1", "one"}, {"2", "two"}, {"3", "three"}});
    }
    AIModuleCommandResult run(const std::string& key, AIJSONValue::Object arguments = {})
    {
        // Waits for the task to finish, so a test can read the model as soon as this returns.
        return testing::waitForTask(runXFeedCommand(*f.model, client, key, std::move(arguments)));
    }

    // Members are initialised in declaration order: the transport takes the clock out of f, and
    // the client takes the transport, so this order must stay.
    xfeedtesting::XFeedTestModel f;
    std::shared_ptr<xfeedtesting::ClockedTransport> transport;
    XPostClient client;
};

TEST(XFeedCommands, ConfigureStoresTheArgumentsInOrderUntilOneIsRefused)
{
    CommandFixture c;
    AppModel& m = *c.f.model;
    auto result = c.run(
        "configure", {{"hashtag", AIJSONValue::string(" #rain ")}, {"mention", AIJSONValue::string("weatherdesk")}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "X Feed: #rain \u00B7 @weatherdesk; 0 cached post(s).");
    EXPECT_EQ(m.xFeedHashtag.peek(), "#rain") << "trimmed, not otherwise changed";
    EXPECT_EQ(m.defaults().stringValue("xFeedMentionUsername"), "weatherdesk");

    // Text with an inner space is stored but yields no search term, so the summary drops it. The
    // mention was not passed and keeps its earlier value.
    EXPECT_EQ(c.run("configure", {{"hashtag", AIJSONValue::string("heavy rain")}}).value(),
        "X Feed: @weatherdesk; 0 cached post(s).");
    EXPECT_EQ(m.xFeedHashtag.peek(), "heavy rain");
    EXPECT_EQ(c.run("configure", {{"mention", AIJSONValue::string("")}}).value(),
        "X Feed: no source selected; 0 cached post(s).");

    // Out-of-range counts are clamped to 2 through 6 rather than refused: 1 becomes 2, 9 becomes
    // 6, and 4 stays.
    for (const auto& [given, stored] : {std::pair{1, 2}, std::pair{9, 6}, std::pair{4, 4}}) {
        ASSERT_TRUE(c.run("configure", {{"display_count", AIJSONValue::number(given)}}));
        EXPECT_EQ(m.xFeedDisplayCount.peek(), stored);
    }
    ASSERT_TRUE(c.run("configure", {{"refresh_minutes", AIJSONValue::number(30)}}));
    EXPECT_EQ(m.xFeedRefreshInterval.peek(), XFeedRefreshInterval::thirtyMinutes);
    EXPECT_EQ(m.defaults().integerValue("xFeedRefreshInterval"), 30);

    // The refusal of 5 minutes does not roll back the arguments handled before it, while the
    // interval keeps the 30 set above.
    result = c.run("configure",
        {{"hashtag", AIJSONValue::string("news")}, {"mention", AIJSONValue::string("desk")},
            {"refresh_minutes", AIJSONValue::number(5)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Invalid app action: refresh_minutes must be 0, 15, 30, or 60");
    EXPECT_EQ(m.xFeedHashtag.peek(), "news") << "stored before the refusal";
    EXPECT_EQ(m.xFeedMentionUsername.peek(), "desk");
    EXPECT_EQ(m.xFeedRefreshInterval.peek(), XFeedRefreshInterval::thirtyMinutes);

    result = c.run("configure", {{"hashtag", AIJSONValue::number(3)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AIAppControlError::Case::invalid);
    // A fractional count is refused, not rounded.
    result = c.run("configure", {{"display_count", AIJSONValue::number(2.5)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AIAppControlError::Case::invalid);
    result = c.run("retweet");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Invalid app action: unsupported X feed command 'retweet'");
}

TEST(XFeedCommands, RefreshNeedsATokenAndKeepsTheCacheOnAFailure)
{
    CommandFixture c;
    AppModel& m = *c.f.model;
    // A usable source is set first, so the missing token is the only reason left to fail.
    m.xFeedHashtag.set("news");
    auto result = c.run("refresh");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Add an X API bearer token in Settings first.");
    // A keyring that cannot be read gives the same message as one without a token, and neither
    // case reaches the transport.
    c.f.keychain->failRead = keychainStatus::authFailed;
    EXPECT_EQ(c.run("refresh").error().errorDescription(), "Add an X API bearer token in Settings first.");
    c.f.keychain->failRead.reset();
    EXPECT_TRUE(c.transport->requests.empty());

    c.f.storeToken("secret");
    // A lone prefix normalises to nothing, so the refresh now has a token but no search term.
    m.xFeedHashtag.set("#");
    EXPECT_EQ(c.run("refresh").error().errorDescription(), "Enter one hashtag or X username in Settings first.");
    m.xFeedHashtag.set("news");
    result = c.run("refresh");
    ASSERT_TRUE(result) << result.error().errorDescription();
    EXPECT_EQ(result.value(), "X Feed: #news; 3 cached post(s).");
    EXPECT_EQ(m.cachedXPostFeed->fetchedAt, c.f.clock->now());
    EXPECT_TRUE(m.defaults().readData("cachedXPostFeed").found());

    // The feed fetched above must outlive this failed refresh, hence still three posts.
    c.transport->status = 401;
    c.transport->body = R"({"title":"Unauthorized","detail":"Unauthorized","status":401})";
    result = c.run("refresh");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "X API error 401: Unauthorized");
    EXPECT_EQ(m.cachedXPostFeed->posts.size(), 3U);

    // Clearing removes the sources as well as the cached posts, in the model and in the defaults.
    result = c.run("clear");
    EXPECT_EQ(result.value(), "X Feed: no source selected; 0 cached post(s).");
    EXPECT_EQ(c.run("status").value(), result.value());
    EXPECT_FALSE(m.defaults().readData("cachedXPostFeed").found());
    EXPECT_EQ(m.defaults().stringValue("xFeedHashtag"), "");
}

TEST(XFeedScopeText, ListsTheSourcesAndTheCachedPostsTheCardWouldShow)
{
    CommandFixture c;
    AppModel& m = *c.f.model;
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    EXPECT_EQ(xFeedScopeText(m, utc), "Sources: none; refresh: 0 minutes; display count: 4\nPosts:\n- none cached");

    m.xFeedMentionUsername.set("@weatherdesk");
    m.xFeedRefreshInterval.set(XFeedRefreshInterval::sixtyMinutes);
    m.xFeedDisplayCount.set(3);
    // A cached feed without posts differs from no cached feed: the list is left blank instead of
    // saying "none cached".
    XPostFeed feed{{"", "@weatherdesk"}, Date::fromUnix(0), {}};
    m.cacheXPostFeed(feed);
    EXPECT_EQ(xFeedScopeText(m, utc), "Sources: @weatherdesk; refresh: 60 minutes; display count: 3\nPosts:\n");

    // Ten posts against a display count of 3 leave ids 0 to 2. Post 0 has 1200 characters and is
    // cut to 1000 plus the marker, and post 1 has no username, which leaves a bare "@".
    for (int i = 0; i < 10; ++i) {
        feed.posts.push_back(XPost{std::to_string(i), i == 0 ? std::string(1200, 'a') : "post",
            Date::fromUnix(1714557600), "Desk", i == 1 ? "" : "desk", {}});
    }
    m.cacheXPostFeed(feed);
    const std::string text = xFeedScopeText(m, utc);
    EXPECT_EQ(text,
        "Sources: @weatherdesk; refresh: 60 minutes; display count: 3\nPosts:\n- id 0; @desk; "
        "2024-05-01 Wed 10:00:00 Z [UTC]; "
            + std::string(1000, 'a')
            + "… [truncated]\n- id 1; @; 2024-05-01 Wed 10:00:00 Z [UTC]; post\n- id 2; @desk; 2024-05-01 Wed "
              "10:00:00 Z [UTC]; post");
}

} // namespace xfeedcommandstest
} // namespace quillfen
