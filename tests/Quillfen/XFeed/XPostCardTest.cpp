/*
 * Drives the card's model without its widgets, on a manual clock and with canned HTTP answers. A
 * test sets the selection and shows the card; advancing the clock past the settling pause starts
 * the load, which takes a matching cached feed or sends a request. refresh() starts a load without
 * that pause. Fetched feeds go into the application model's cache, so the tests check the card's
 * state, the request count and the cache side by side.
 */
#include "XFeedTestModel.h"

#include "Quillfen/XFeed/Views/XPostCardModel.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace xpostcardtest {

using namespace std::chrono_literals;
using xfeedtesting::searchBody;
using xfeedtesting::SearchPost;
using Kind = XPostCardModel::Content::Kind;
using State = XPostCardModel::LoadState;

// The card is declared last and so destroyed first, while the model, the transport and `opened`
// still exist. Its callback captures `this`, so a fixture must stay where it was built.
struct CardFixture {
    CardFixture()
        : transport(std::make_shared<xfeedtesting::ClockedTransport>(*f.clock))
        , card(std::make_unique<XPostCardModel>(*f.model, XPostClient(transport, "https://api.example.test"),
              [this](const std::string& url) { opened.push_back(url); }))
    {
        // Fetched posts have the ids 20 and 21 and those of feed() count from 0, so an id tells
        // where a shown post came from.
        transport->body = searchBody({{"20", "fresh"}, {"21", "fresher"}});
    }
    AppModel& model() { return *f.model; }
    Date now() const { return f.clock->now(); }
    void follow(const std::string& hashtag, const std::string& mention = "")
    {
        model().xFeedHashtag.set(hashtag);
        model().xFeedMentionUsername.set(mention);
    }
    // A feed of `count` posts for a selection, fetched `age` seconds ago.
    XPostFeed feed(const std::string& hashtag, double age, int count = 2) const
    {
        // Posts are listed newest first, a second apart: with an age of 60, post 0 is 60 s old and
        // post 3 is 63 s.
        XPostFeed result{{hashtag, ""}, now() - age, {}};
        for (int i = 0; i < count; ++i) {
            result.posts.push_back(XPost{
                std::to_string(i), "post " + std::to_string(i), now() - age - i, "Aurora Desk", "auroradesk", {}});
        }
        return result;
    }

    xfeedtesting::XFeedTestModel f;
    std::shared_ptr<xfeedtesting::ClockedTransport> transport;
    std::vector<std::string> opened;
    std::unique_ptr<XPostCardModel> card;
};

TEST(XPostCard, MessagesAndTitlesFollowTheTokenFlagAndTheTerms)
{
    CardFixture c;
    c.card->setShown(true);
    struct Case {
        bool flag;
        const char* hashtag;
        const char* mention;
        const char* title;
        const char* section;
        const char* terms;
    };
    // A null title marks the row that gets as far as loading. "#" and "news today" yield no usable
    // term, yet a filled hashtag field still decides the section title; with an empty one it is
    // MENTIONS, whether or not a mention is given.
    const Case cases[] = {
        {false, "news", "", "X API token required", "HASHTAGS", "#news"},
        {true, "#", "", "Choose what to follow", "HASHTAGS", ""},
        {true, "news today", " ", "Choose what to follow", "HASHTAGS", ""},
        {true, "", "", "Choose what to follow", "MENTIONS", ""},
        {true, "", "@", "Choose what to follow", "MENTIONS", ""},
        {true, "rain", "@weatherdesk", nullptr, "HASHTAGS + MENTIONS", "#rain \u00B7 @weatherdesk"},
    };
    for (const Case& k : cases) {
        c.model().hasXAPIToken.set(k.flag);
        c.follow(k.hashtag, k.mention);
        const auto content = c.card->content();
        if (k.title) {
            EXPECT_EQ(content.kind, Kind::message) << k.hashtag;
            EXPECT_EQ(content.title, k.title) << k.hashtag;
            EXPECT_FALSE(content.showsRetry);
        } else {
            EXPECT_EQ(content.kind, Kind::loading) << "the settling pause";
        }
        EXPECT_EQ(c.card->sectionTitle(), k.section) << k.hashtag;
        EXPECT_EQ(c.card->followedTermsText(), k.terms) << k.hashtag;
        EXPECT_EQ(c.card->canRefresh(), k.flag);
    }
    // The terms enter the identity without # and @, and the token flag ends it.
    EXPECT_EQ(c.card->taskIdentity(), "rain|weatherdesk|0|true");
    // Lowering the flag during the pause calls off the load that was due, so a full second later
    // nothing has been sent.
    c.model().hasXAPIToken.set(false);
    c.f.clock->advance(1s);
    EXPECT_TRUE(c.transport->requests.empty());
    EXPECT_EQ(c.card->state(), State::idle);
}

TEST(XPostCard, ACachedFeedOfTheSameSelectionIsShownWithoutARequest)
{
    CardFixture c;
    c.f.storeToken("secret");
    c.model().cacheXPostFeed(c.feed("#Aurora", 3600));
    // The cached "#Aurora" counts as the same selection: the sign, the outer spaces and the letter
    // case are ignored.
    c.follow(" AURORA ");
    c.card->setShown(true);
    EXPECT_EQ(c.card->content().kind, Kind::loading);
    c.f.clock->advance(600ms);
    EXPECT_EQ(c.card->state(), State::loaded);
    EXPECT_EQ(c.card->content().kind, Kind::posts);
    EXPECT_TRUE(c.transport->requests.empty());

    // Letter case alone keeps the task; another hashtag starts a fetch after the pause.
    c.follow(" aurora ");
    c.f.clock->advance(1s);
    EXPECT_TRUE(c.transport->requests.empty());
    c.follow("Borealis");
    c.f.clock->advance(600ms);
    ASSERT_EQ(c.transport->requests.size(), 1U);
    EXPECT_EQ(c.transport->requests[0].header("Authorization"), "Bearer secret");
    ASSERT_TRUE(c.model().cachedXPostFeed);
    EXPECT_EQ(c.model().cachedXPostFeed->selection.hashtag, "Borealis");
    EXPECT_EQ(c.model().cachedXPostFeed->fetchedAt, c.now()) << "taken before the request";
    // The cache has a second copy in the settings; it must decode to the feed the model holds.
    const auto stored = c.model().defaults().readData("cachedXPostFeed");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(XPostFeed::decode(settingsDataString(*stored.value)).value(), *c.model().cachedXPostFeed);
    EXPECT_EQ(c.card->visiblePosts().front().id, "20");
}

TEST(XPostCard, ACachedFeedExpiresAfterADayOrIsFetchedAgainOnAnInterval)
{
    {
        SCOPED_TRACE("exactly a day old, manual interval");
        CardFixture c;
        c.f.storeToken("secret");
        // A day is 86,400 s. With the manual interval the old feed isn't fetched again by itself:
        // it is dropped from the model and the settings, and the user is offered a retry.
        c.model().cacheXPostFeed(c.feed("news", 86'400));
        c.follow("news");
        c.card->setShown(true);
        c.f.clock->advance(600ms);
        EXPECT_EQ(c.card->state(), State::expired);
        EXPECT_EQ(c.card->content().title, "Cached posts expired");
        EXPECT_TRUE(c.card->content().showsRetry);
        EXPECT_FALSE(c.model().cachedXPostFeed);
        EXPECT_FALSE(c.model().defaults().readData("cachedXPostFeed").found());
        EXPECT_TRUE(c.transport->requests.empty());
    }
    {
        SCOPED_TRACE("exactly a day old, fifteen-minute interval");
        CardFixture c;
        c.f.storeToken("secret");
        c.model().xFeedRefreshInterval.set(XFeedRefreshInterval::fifteenMinutes);
        c.model().cacheXPostFeed(c.feed("news", 86'400));
        c.follow("news");
        c.card->setShown(true);
        c.f.clock->advance(600ms);
        EXPECT_EQ(c.transport->requests.size(), 1U);
        EXPECT_EQ(c.card->state(), State::loaded);
        // Counts one request at the load and one for each quarter of an hour: 2 here, then 3 with
        // the failure, then 4 with the recovery.
        c.f.clock->advance(15min);
        EXPECT_EQ(c.transport->requests.size(), 2U);
        c.transport->status = 500; // the loop goes on whatever a refresh gives
        c.f.clock->advance(15min);
        c.transport->status = 200;
        c.f.clock->advance(15min);
        EXPECT_EQ(c.transport->requests.size(), 4U);
        EXPECT_EQ(c.card->state(), State::loaded);
    }
    {
        SCOPED_TRACE("86,000 s old, manual interval");
        CardFixture c;
        c.f.storeToken("secret");
        c.model().cacheXPostFeed(c.feed("news", 86'000));
        c.follow("news");
        c.card->setShown(true);
        c.f.clock->advance(600ms);
        EXPECT_EQ(c.card->state(), State::loaded);
        c.f.clock->advance(399s);
        EXPECT_EQ(c.card->state(), State::loaded);
        // The feed was 86,000 s old at the start; after 0.6 s and 399 s it is 86,399.6 s old and
        // still shown, and this second takes it to 86,400.6 s, past the day.
        c.f.clock->advance(1s);
        EXPECT_EQ(c.card->state(), State::expired);
        EXPECT_TRUE(c.transport->requests.empty());
    }
}

TEST(XPostCard, AFailedRefreshKeepsThePostsAndShowsItsErrorInTheFooter)
{
    CardFixture c;
    c.f.storeToken("secret");
    c.model().xFeedDisplayCount.set(4);
    c.model().cacheXPostFeed(c.feed("news", 60, 10));
    c.follow("news");
    c.card->setShown(true);
    c.f.clock->advance(600ms);
    ASSERT_EQ(c.card->visiblePosts().size(), 4U);
    EXPECT_EQ(c.card->visiblePosts()[3].id, "3");
    EXPECT_EQ(c.card->footerText().rfind("Updated ", 0), 0U);

    struct Case {
        int status;
        std::string body;
        const char* shown;
    };
    // The error's text comes from `detail`, at the top level or in an entry of `errors`. A body
    // that isn't JSON or an empty detail leaves the status alone, and a 200 whose `data` is an
    // object and not an array counts as invalid.
    const Case cases[] = {
        {503, R"({"title":"Service Unavailable","detail":"Try later"})", "X API error 503: Try later"},
        {503, "<html>busy</html>", "X API returned error 503."},
        {503, R"({"detail":""})", "X API returned error 503."},
        {429, R"({"errors":[{"detail":"Too Many Requests"}]})", "X API error 429: Too Many Requests"},
        {200, R"({"data":{"id":1}})", "X returned an invalid response."},
    };
    for (const Case& k : cases) {
        c.transport->status = k.status;
        c.transport->body = k.body;
        // No delay is set, so the refresh has finished when the call returns and the clock needn't
        // move.
        c.card->refresh();
        EXPECT_EQ(c.card->state(), State::loaded) << k.shown;
        EXPECT_EQ(c.card->visiblePosts().size(), 4U);
        EXPECT_EQ(c.card->refreshError(), k.shown);
        EXPECT_EQ(c.card->footerText(), k.shown);
        EXPECT_EQ(c.model().cachedXPostFeed->posts.size(), 10U) << "a failure never touches the cache";
    }
    c.transport->status = 200;
    c.transport->body = searchBody({{"20", "back"}});
    c.card->refresh();
    // A success clears the old error and replaces the cache whole, ten posts by one.
    EXPECT_FALSE(c.card->refreshError());
    EXPECT_EQ(c.card->visiblePosts().size(), 1U);
    EXPECT_EQ(c.model().cachedXPostFeed->posts.size(), 1U);

    // Without posts on screen ("Try Again" on expired posts) the error takes the content area.
    c.card->expireCachedFeed();
    c.transport->status = 503;
    c.transport->body = "<html>busy</html>";
    c.card->refresh();
    EXPECT_EQ(c.card->state(), State::failed);
    EXPECT_EQ(c.card->content().title, "Could not load the X feed");
    EXPECT_EQ(c.card->content().detail, "X API returned error 503.");
    EXPECT_TRUE(c.card->content().showsRetry);
    EXPECT_EQ(c.card->footerText(), "");

    c.transport->status = 200;
    // An answer without `data` is a valid empty result and not a failure, so no retry is offered.
    c.transport->body = R"({"meta":{"result_count":0}})";
    c.card->refresh();
    EXPECT_EQ(c.card->content().title, "No recent posts found");
    EXPECT_FALSE(c.card->content().showsRetry);
}

TEST(XPostCard, AFlagWithoutATokenInTheKeychainFailsWithoutARequest)
{
    CardFixture c;
    c.model().hasXAPIToken.set(true);
    c.follow("news");
    c.card->setShown(true);
    c.f.clock->advance(600ms);
    EXPECT_EQ(c.card->state(), State::failed);
    EXPECT_EQ(c.card->content().title, "Could not load the X feed");
    EXPECT_EQ(c.card->content().detail, "Add an X API bearer token in Settings first.");
    c.card->refresh(); // "Try Again"
    EXPECT_EQ(c.card->content().detail, "Add an X API bearer token in Settings first.");
    // Now the read itself fails, where before it found no item. Either way the refresh must end,
    // or isRefreshing() would stay true and block further tries.
    c.f.keychain->failRead = keychainStatus::authFailed;
    c.card->refresh();
    EXPECT_EQ(c.card->state(), State::failed);
    EXPECT_FALSE(c.card->isRefreshing());
    EXPECT_TRUE(c.transport->requests.empty());
}

TEST(XPostCard, RefreshesNeverOverlapAndALateFeedStillReachesTheCache)
{
    CardFixture c;
    c.f.storeToken("secret");
    c.follow("news");
    // The card is never shown here, so refresh() alone starts the loads; the delay keeps each one
    // pending until the clock moves.
    c.transport->delay = 1s;
    c.card->refresh();
    EXPECT_EQ(c.card->state(), State::loading);
    EXPECT_TRUE(c.card->isRefreshing());
    EXPECT_FALSE(c.card->canRefresh());
    c.card->refresh();
    c.f.clock->advance(1s);
    EXPECT_EQ(c.transport->requests.size(), 1U);
    EXPECT_FALSE(c.card->isRefreshing());
    EXPECT_EQ(c.card->state(), State::loaded);

    // The button's task outlives the card; its feed lands in the model.
    c.model().clearCachedXPostFeed();
    c.card->refresh();
    // The cache was emptied above, so the feed found below can come only from the request still
    // pending when the card is destroyed.
    c.card.reset();
    c.f.clock->advance(1s);
    ASSERT_TRUE(c.model().cachedXPostFeed);
    EXPECT_EQ(c.model().cachedXPostFeed->posts.size(), 2U);
}

TEST(XPostCard, AChangeOfSelectionDuringAFetchDropsItsResult)
{
    CardFixture c;
    c.f.storeToken("secret");
    c.follow("news");
    c.transport->delay = 1s;
    c.card->setShown(true);
    c.f.clock->advance(600ms);
    ASSERT_EQ(c.transport->requests.size(), 1U);
    EXPECT_TRUE(c.card->isRefreshing());
    c.follow("weather");
    // Changing the selection cancels the running fetch and starts the pause again. After this step
    // 1.2 s have gone by and both requests are out; a further second brings the answer for
    // "weather".
    c.f.clock->advance(600ms);
    EXPECT_EQ(c.transport->requests.size(), 2U) << "the cancelled fetch has ended";
    EXPECT_FALSE(c.model().cachedXPostFeed) << "its result is dropped";
    c.f.clock->advance(1s);
    ASSERT_TRUE(c.model().cachedXPostFeed);
    EXPECT_EQ(c.model().cachedXPostFeed->selection.hashtag, "weather");
    c.card->setShown(false);
    EXPECT_EQ(c.card->state(), State::loaded);
}

TEST(XPostCard, LinksOpenOnTheWebsiteExceptWhileRearranging)
{
    CardFixture c;
    const XPost named{"5", "t", c.now(), "Aurora Desk", "auroradesk", {}};
    const XPost anonymous{"6", "t", c.now(), "Unknown author", "", {}};
    c.card->openPost(named);
    c.card->openPost(anonymous);
    c.card->openAuthorProfile(named);
    c.card->openAuthorProfile(anonymous);
    c.model().isReorderingDesktopModules.set(true);
    // Five calls give three addresses: a post without a username gets the address form without a
    // name, a profile without one opens nothing, and this last call comes while rearranging.
    c.card->openPost(named);
    EXPECT_EQ(c.opened,
        (std::vector<std::string>{
            "https://x.com/auroradesk/status/5", "https://x.com/i/web/status/6", "https://x.com/auroradesk"}));
}

} // namespace xpostcardtest
} // namespace quillfen
