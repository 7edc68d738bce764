/*
 * Checks how a client turns a hashtag, a mention and a bearer token into one search request, and
 * how the answer becomes a feed or an error. The tests follow that path: the query text, then the
 * built request, then a fetch over a real loopback connection, then a table of answers played
 * through a fake transport. The last test covers failures that come from outside the answer: a
 * transport error, a blank token and a cancelled fetch. Fetches run as tasks, so each is waited
 * for before its result is read.
 */
#include "XFeedTestModel.h"

#include "Quillfen/XFeed/XPostClient.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace xpostclienttest {

using xfeedtesting::searchBody;
using xfeedtesting::SearchPost;

// This is 2024-05-01T10:00:00Z, an hour or less after the two newest kept posts below. Passing the
// time in, not reading a clock, lets the feed's own value be compared exactly.
const Date fetchedAt = Date::fromUnix(1714557600);
// The text is distinctive enough that finding it in an error's description can only mean the token
// leaked there.
constexpr const char* token = "AAAAsecret-bearer";

// Without a transport the client gets a fake with no answer queued, which is enough for tests that
// only build requests. A caller that passes one keeps its own shared pointer, since only the
// parameter is moved from, and can still queue answers and count requests afterwards.
XPostClient clientFor(const std::string& baseURL, std::shared_ptr<HttpTransport> transport = nullptr)
{
    return XPostClient(transport ? std::move(transport) : std::make_shared<FakeHttpTransport>(), baseURL);
}

TEST(XPostClient, QueriesCombineTheTermsHashtagFirst)
{
    struct Case {
        const char* hashtag;
        const char* mention;
        // Empty when neither term is usable, in which case the missing-term error is expected.
        std::optional<std::string> query;
    };
    // Outer spaces and leading marks are stripped, even doubled ones, so "##news" gives "#news". A
    // hashtag with a space inside is dropped whole, not cut to its first word: "news today" leaves
    // the mention alone, or nothing at all. The brackets appear only with two terms, where they
    // make the retweet exclusion apply to both sides of the OR.
    const Case cases[] = {
        {"  #news  ", "", "#news -is:retweet"},
        {"news", "@somebody", "(#news OR @somebody) -is:retweet"},
        {"news today", "@somebody", "@somebody -is:retweet"},
        {"news today", "", std::nullopt},
        {"##news", " ", "#news -is:retweet"},
        {"#", "@", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto query = XPostClient::searchQuery(c.hashtag, c.mention);
        if (c.query) {
            ASSERT_TRUE(query) << c.hashtag;
            EXPECT_EQ(query.value(), *c.query);
        } else {
            EXPECT_EQ(query.error(), XPostServiceError::missingSearchTerm()) << c.hashtag;
        }
    }
}

TEST(XPostClient, RequestsCarryTheQueryItemsInOrderAndOneHeader)
{
    // The base address ends in a slash and the token is wrapped in blanks; the expected URL has no
    // double slash and the header holds the bare token.
    const auto client = clientFor("https://api.example.test/");
    const auto request = client.makeRequest("news", "somebody", "  " + std::string(token) + "\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request.value().method, "GET");
    // In the query, "#" becomes %23 and a space %20, while brackets, "@" and ":" stay as they are.
    // The comparison is of the whole string, so reordering the items fails it too.
    EXPECT_EQ(request.value().url,
        "https://api.example.test/2/tweets/search/recent?query=(%23news%20OR%20@somebody)%20-is:retweet"
        "&max_results=10&tweet.fields=author_id,created_at&expansions=author_id"
        "&user.fields=name,username,profile_image_url");
    ASSERT_EQ(request.value().headers.size(), 1U);
    EXPECT_EQ(request.value().header("Authorization"), "Bearer " + std::string(token));
    EXPECT_EQ(request.value().timeout, std::chrono::seconds(30));

    // A typed name cannot add query items of its own.
    const auto typed = client.makeRequest("a&max_results=100+b", "", token);
    ASSERT_TRUE(typed);
    // The "&", "=" and "+" of the typed name come out as %26, %3D and %2B. The closing "&" in the
    // searched text shows that the query item ends right after the exclusion.
    EXPECT_NE(typed.value().url.find("query=%23a%26max_results%3D100%2Bb%20-is:retweet&"), std::string::npos)
        << typed.value().url;

    EXPECT_EQ(client.makeRequest("", "", " \n").error(), XPostServiceError::missingToken()) << "the token comes first";
    EXPECT_EQ(client.makeRequest("bad tag", "", token).error(), XPostServiceError::missingSearchTerm());
    // Each address breaks a different rule: plain http to another host, a scheme other than http
    // even on loopback, a user and password, a query of its own, and text that is no URL. All give
    // the same error before a request exists.
    for (const char* refused : {"http://api.example.test", "ftp://127.0.0.1", "https://user:pw@api.example.test",
             "https://api.example.test/?a=1", "not a url"}) {
        EXPECT_EQ(clientFor(refused).makeRequest("news", "", token).error(), XPostServiceError::invalidResponse())
            << refused;
    }
    EXPECT_TRUE(clientFor("http://127.0.0.1:9").makeRequest("news", "", token)) << "plain http on this machine";
}

TEST(XPostClient, FetchesFromALoopbackPeerAndDecodesInResponseOrder)
{
    xfeedtesting::ensureWidgetApplication();
    testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    // Seven posts go in and four come out. The second "3" is a repeat. The first "7" has an
    // unreadable date, and its id still counts as seen, so the well-formed "7" after it is dropped
    // as well. Posts "8" and "9" stay although no listed user matches them.
    std::string body = searchBody({
        {"3", "later &amp; \"quoted\"\n#news", "2024-05-01T09:59:00.000Z", "u1"},
        {"1", "&lt;3 &gt; &amp;amp; &#8212; &#x1F30A; &bogus; &#xZZ; 5 & 6", "2024-05-01T09:00:00Z", "u2"},
        {"3", "a repeat", "2024-05-01T09:58:00.000Z", "u1"},
        {"7", "bad date", "yesterday", "u1"},
        {"7", "the repeat of a dropped post", "2024-05-01T09:00:00Z", "u1"},
        {"8", "nobody", "2024-05-01T08:00:00.123456+02:00", ""},
        {"9", "stranger", "2024-05-01T08:00:00Z", "u404"},
    });
    // A user listed twice keeps the first entry.
    const std::string users = R"("users":[)";
    // Inserted straight after the opening bracket, this entry precedes the list's own "u2", so the
    // name expected below shows which of the two was kept.
    body.insert(body.find(users) + users.size(), R"({"id":"u2","name":"First Sky","username":"firstsky"},)");
    peer.setHandler([&](const testing::RecordedHttpRequest&) { return testing::PeerResponse{200, {}, body}; });
    const auto client = clientFor(peer.baseUrl(), std::make_shared<NetworkHttpTransport>());
    // The leading space and "#" are there on purpose: the request must carry the cleaned term,
    // while the feed must return the selection untouched.
    const XFeedSelection selection{" #news", ""};
    const auto result = testing::waitForTask(client.fetch(selection, token, fetchedAt));
    ASSERT_TRUE(result) << result.error().description();

    ASSERT_EQ(peer.requests().size(), 1U);
    const auto& sent = peer.requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target,
        "/2/tweets/search/recent?query=%23news%20-is:retweet&max_results=10&tweet.fields=author_id,created_at"
        "&expansions=author_id&user.fields=name,username,profile_image_url");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + std::string(token));

    const XPostFeed& feed = result.value();
    EXPECT_EQ(feed.selection, selection) << "the settings as passed in";
    EXPECT_EQ(feed.fetchedAt, fetchedAt);
    std::vector<std::string> ids;
    for (const XPost& post : feed.posts) {
        ids.push_back(post.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "8", "9"}));
    EXPECT_EQ(feed.posts[0].text, "later & \"quoted\"\n#news") << "the entities become their characters";
    // Entities are decoded in a single pass: "&amp;amp;" becomes "&amp;" and is not decoded again
    // to "&". Decimal and hexadecimal references both work, and an unknown name, a malformed
    // number or a bare "&" stays as written.
    EXPECT_EQ(feed.posts[1].text, "<3 > &amp; \u2014 \U0001F30A &bogus; &#xZZ; 5 & 6");
    EXPECT_EQ(feed.posts[0].authorName, "Aurora Desk");
    EXPECT_EQ(feed.posts[0].authorUsername, "auroradesk");
    EXPECT_EQ(feed.posts[0].createdAt, Date::fromUnix(1714557540));
    EXPECT_EQ(feed.posts[1].authorUsername, "firstsky");
    // 08:00 at +02:00 is 06:00 UTC, the base time subtracted here. The tolerance is tight enough
    // to need all six decimals: losing the last digit would be off by 0.000006.
    EXPECT_NEAR(feed.posts[2].createdAt - Date::fromUnix(1714543200), 0.123456, 1e-6);
    for (const std::size_t unknown : {2U, 3U}) {
        EXPECT_EQ(feed.posts[unknown].authorName, "Unknown author");
        EXPECT_EQ(feed.posts[unknown].authorUsername, "");
        EXPECT_FALSE(feed.posts[unknown].authorProfileImageURL);
    }
}

TEST(XPostClient, AnswersMapToFeedsOrTheFeedsErrors)
{
    using E = XPostServiceError;
    struct Case {
        const char* name;
        HttpResult answer;
        std::optional<E> error;
        // Read only when no error is expected.
        std::size_t posts = 0;
    };
    const auto response = [](int status, std::string body, bool isHttp = true) -> HttpResult {
        HttpResponse r;
        r.statusCode = status;
        r.body = std::move(body);
        r.isHttp = isHttp;
        return r;
    };
    const std::string html = "<html><body>Service Unavailable</body></html>";
    // For a failed status, detail comes before title, and after those only the first entry of the
    // errors list counts, so the "b" in the second is never used. A field of the wrong type voids
    // the whole envelope: a numeric title loses the valid detail beside it, leaving just the
    // status. With status 200, missing or null data is an empty feed, but one malformed post or
    // user fails the entire answer, unlike an unreadable date, which costs only its own post.
    const Case cases[] = {
        {"401 with title and detail",
            response(401, R"({"title":"Unauthorized","type":"about:blank","status":401,"detail":"Unauthorized"})"),
            E::apiError(401, "Unauthorized")},
        {"detail wins even when empty", response(403, R"({"title":"Forbidden","detail":""})"), E::apiError(403, "")},
        {"title alone", response(400, R"({"title":"Invalid Request"})"), E::apiError(400, "Invalid Request")},
        {"first error's detail",
            response(
                400, R"({"errors":[{"message":"x","detail":"One or more parameters are invalid."},{"detail":"b"}]})"),
            E::apiError(400, "One or more parameters are invalid.")},
        {"first error without detail", response(401, R"({"errors":[{"message":"x"},{"detail":"b"}]})"),
            E::apiError(401, std::nullopt)},
        {"an envelope of wrong types", response(500, R"({"title":7,"detail":"d"})"), E::apiError(500, std::nullopt)},
        {"503 with HTML", response(503, html), E::apiError(503, std::nullopt)},
        {"rate limit", response(429, R"({"title":"Too Many Requests","detail":"Too Many Requests","status":429})"),
            E::apiError(429, "Too Many Requests")},
        {"no data", response(200, R"({"meta":{"result_count":0}})"), std::nullopt, 0},
        {"null data", response(200, R"({"data":null})"), std::nullopt, 0},
        {"not JSON", response(200, html), E::invalidResponse()},
        {"an array", response(200, "[]"), E::invalidResponse()},
        {"data not a list", response(200, R"({"data":{}})"), E::invalidResponse()},
        {"an id that is a number",
            response(200, R"({"data":[{"id":1,"text":"t","created_at":"2024-05-01T09:00:00Z"}]})"),
            E::invalidResponse()},
        {"a post without text", response(200, R"({"data":[{"id":"1","created_at":"2024-05-01T09:00:00Z"}]})"),
            E::invalidResponse()},
        {"a user without a name", response(200, R"({"data":[],"includes":{"users":[{"id":"u1","username":"a"}]}})"),
            E::invalidResponse()},
        {"a picture that is not text",
            response(200, R"({"includes":{"users":[{"id":"u1","name":"A","username":"a","profile_image_url":5}]}})"),
            E::invalidResponse()},
        {"not an HTTP answer", response(200, searchBody({{"1", "t"}}), false), E::invalidResponse()},
        {"one post", response(200, searchBody({{"1", "t"}})), std::nullopt, 1},
    };
    for (const Case& c : cases) {
        // A fresh transport for each case keeps one case's queued answer from reaching the next.
        auto transport = std::make_shared<FakeHttpTransport>();
        transport->enqueue(c.answer);
        const auto result = testing::waitForTask(
            clientFor("https://api.example.test", transport).fetch({"news", ""}, token, fetchedAt));
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), XFeedFetchError{*c.error}) << c.name << ": " << result.error().description();
            EXPECT_EQ(result.error().description().find(token), std::string::npos) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name << ": " << result.error().description();
            EXPECT_EQ(result.value().posts.size(), c.posts) << c.name;
        }
    }
}

TEST(XPostClient, TransportFailuresPassThroughAndNothingIsSentWithoutAToken)
{
    auto transport = std::make_shared<FakeHttpTransport>();
    const HttpError offline{HttpError::Kind::connectionFailed, "Could not connect to the server."};
    transport->enqueue(Failure(offline));
    const auto client = clientFor("https://api.example.test", transport);
    const auto failed = testing::waitForTask(client.fetch({"news", ""}, token, fetchedAt));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), XFeedFetchError{offline});
    EXPECT_FALSE(failed.error().isCancellation());

    // Both terms are blank too, so this also shows that fetch checks the token first. The count
    // below stays at one, the request of the failed fetch above.
    const auto blank = testing::waitForTask(client.fetch({"", ""}, "  ", fetchedAt));
    EXPECT_EQ(blank.error(), XFeedFetchError{XPostServiceError::missingToken()});
    EXPECT_EQ(transport->requests().size(), 1U);

    // Cancelling the fetch aborts the request in flight.
    xfeedtesting::ensureWidgetApplication();
    testing::LoopbackHttpPeer peer;
    peer.setHandler([](const testing::RecordedHttpRequest&) { return testing::PeerResponse{200, {}, {}, true}; });
    CancellationSource source;
    // The timer needs a running event loop, so the cancel arrives while the wait below is under
    // way and not before the fetch has begun.
    QTimer::singleShot(50, [&] { source.cancel(); });
    // The client is a temporary, but it lives to the end of the full expression and so outlasts
    // the wait.
    const auto cancelled = testing::waitForTask(clientFor(peer.baseUrl(), std::make_shared<NetworkHttpTransport>())
                                                    .fetch({"news", ""}, token, fetchedAt, source.token()));
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancellation());
}

} // namespace xpostclienttest
} // namespace quillfen
