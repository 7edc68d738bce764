// The directory search and the feed fetch over a scripted transport, and the stored and wire forms.
#include "Quillfen/Podcasts/PodcastClient.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::podcast_client_test {

using testing::waitForTask;

// The test and the client share one transport: answers are queued on `transport` before a call,
// and the requests that were sent are read back from it afterwards. The Japanese locale is what
// puts `country=JP` into the search address. The base address ends in a slash, and the expected
// request still has a single slash before `search`.
struct ClientFixture {
    std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
    PodcastClient client{transport, "https://directory.example/", QLocale(QLocale::Japanese, QLocale::Japan)};
};

// Builds one result object by plain joining, with no JSON escaping, so the arguments must not
// contain quotes or backslashes. `extra` is inserted as it stands and must start with its own
// comma; passing an empty string leaves the artwork key out altogether.
std::string directoryItem(std::int64_t id, const std::string& title, const std::string& feed,
    const std::string& extra = R"(,"artworkUrl100":"https://img.example/a.png")")
{
    return R"({"collectionId":)" + std::to_string(id) + R"(,"collectionName":")" + title
        + R"(","artistName":"Maker","feedUrl":")" + feed + "\"" + extra + R"(,"trackCount":3})";
}

TEST(PodcastClient, SearchAsksTheDirectoryAndKeepsWebFeedsInOrder)
{
    ClientFixture f;
    // Items 2, 4 and 5 have a `feed:` address, an empty one and one without a scheme, so they are
    // dropped without failing the search. Items 1, 3 and 6 remain, in the directory's order.
    f.transport->enqueueResponse(200,
        R"({"resultCount":5,"results":[)" + directoryItem(1, "One", "HTTPS://feeds.example/1") + ","
            + directoryItem(2, "Two", "feed://feeds.example/2") + ","
            + directoryItem(3, "", "http://feeds.example/3", "") + "," + directoryItem(4, "Four", "") + ","
            + directoryItem(5, "Five", "feeds.example/5") + ","
            + directoryItem(6, "Six", "https://feeds.example/6", R"(,"artworkUrl100":null)") + "]}",
        "https://directory.example/search");
    const auto outcome = waitForTask(f.client.search("Café del mar & C++"));
    ASSERT_TRUE(outcome);
    ASSERT_EQ(f.transport->requests().size(), 1u);
    const HttpRequest& request = f.transport->requests()[0];
    // The term must be percent-encoded as UTF-8: é becomes the two bytes `%C3%A9`, a space `%20`,
    // and the ampersand and plus signs `%26` and `%2B`. A raw ampersand would end the term early,
    // and a raw plus may be read as a space.
    EXPECT_EQ(request.url,
        "https://directory.example/search?term=Caf%C3%A9%20del%20mar%20%26%20C%2B%2B&media=podcast&entity=podcast"
        "&country=JP&limit=8");
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.header("User-Agent")) << "the directory gets no user agent of ours";
    const auto& results = outcome.value();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id, 1);
    // The scheme is recognised whatever its case, but the address is kept exactly as the directory
    // wrote it.
    EXPECT_EQ(results[0].feedURL, "HTTPS://feeds.example/1");
    EXPECT_EQ(results[0].artworkURL, "https://img.example/a.png");
    EXPECT_EQ(results[1].id, 3);
    EXPECT_EQ(results[1].title, "") << "an empty name stays empty";
    // Here the artwork key is missing; in item 6 below it is null. Both must give no artwork
    // rather than an error.
    EXPECT_FALSE(results[1].artworkURL);
    EXPECT_EQ(results[2].id, 6);
    EXPECT_FALSE(results[2].artworkURL);
    // Neither locale is given a territory, yet the request needs a country, so both must come out
    // as US.
    EXPECT_EQ(PodcastClient::regionCode(QLocale(QLocale::English, QLocale::AnyTerritory)), "US");
    EXPECT_EQ(PodcastClient::regionCode(QLocale::c()), "US");
}

TEST(PodcastClient, DirectoryFailures)
{
    // Rows with `decoding` set arrive with status 200 but cannot be read. A missing or wrongly
    // typed field fails the whole search, unlike an unsuitable feed address, which only drops its
    // own item. The id 1.5 must be refused, not cut down to 1.
    const struct {
        const char* name;
        int status;
        std::string body;
        bool decoding;
    } cases[]{
        {"status 503", 503, "{}", false},
        {"not JSON", 200, "<html>", true},
        {"no results", 200, R"({"resultCount":0})", true},
        {"id as text", 200,
            R"({"results":[{"collectionId":"1","collectionName":"A","artistName":"B","feedUrl":"https://a"}]})", true},
        {"fractional id", 200,
            R"({"results":[{"collectionId":1.5,"collectionName":"A","artistName":"B","feedUrl":"https://a"}]})", true},
        {"missing author", 200, R"({"results":[{"collectionId":1,"collectionName":"A","feedUrl":"https://a"}]})", true},
        {"artwork as number", 200,
            R"({"results":[{"collectionId":1,"collectionName":"A","artistName":"B","feedUrl":"https://a","artworkUrl100":5}]})",
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f;
        f.transport->enqueueResponse(c.status, c.body, "https://directory.example/search");
        const auto outcome = waitForTask(f.client.search("news"));
        // This leaves the whole test on failure, so `error()` below is only read when there is an
        // error; rows after a failing one do not run.
        ASSERT_FALSE(outcome);
        if (c.decoding) {
            EXPECT_EQ(outcome.error().kind, PodcastClientFailure::Kind::decoding);
            EXPECT_NE(outcome.error().message.find("could not be read"), std::string::npos) << outcome.error().message;
        } else {
            EXPECT_EQ(outcome.error().message, "Podcast search returned an invalid response.");
        }
    }
    // An address the program may not use is never asked.
    auto transport = std::make_shared<FakeHttpTransport>();
    // No answer is queued here, because the plain http directory address must be refused before
    // anything reaches the transport.
    PodcastClient plain(transport, "http://directory.example");
    const auto refused = waitForTask(plain.search("news"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().podcastError, PodcastCatcherError::invalidDirectoryResponse);
    EXPECT_TRUE(transport->requests().empty());
    // A transport failure passes through, cancellation marked as such.
    ClientFixture f;
    f.transport->enqueue(Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."}));
    const auto cancelled = waitForTask(f.client.search("news"));
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().cancelled);
}

TEST(PodcastClient, DirectoryAddressComesFromTheSettingThenTheEnvironment)
{
    auto settings = SettingsStore::inMemory();
    ::unsetenv("HALVANE_PODCAST_DIRECTORY_URL");
    // With neither the setting nor the variable present, the built-in address is used.
    EXPECT_EQ(PodcastClient::configuredDirectoryURL(settings.get()), PodcastClient::defaultDirectoryURL);
    ::setenv("HALVANE_PODCAST_DIRECTORY_URL", "http://127.0.0.1:9", 1);
    // The same settings object now gives another address, so the variable has to be read on each
    // call and not remembered from the first.
    EXPECT_EQ(PodcastClient::configuredDirectoryURL(settings.get()), "http://127.0.0.1:9");
    settings->setValue("podcastDirectoryBaseURL", SettingsValue(std::string("https://mirror.example")));
    // The variable is still set at this point, which shows that the setting wins over it.
    EXPECT_EQ(PodcastClient::configuredDirectoryURL(settings.get()), "https://mirror.example");
    ::unsetenv("HALVANE_PODCAST_DIRECTORY_URL");
}

TEST(PodcastClient, FeedFetch)
{
    // A small feed that is accepted: one item with an audio enclosure. The failure rows reuse it,
    // so the 404 row fails on its status alone. Its first 60 bytes stop after the guid and before
    // the enclosure, leaving `item`, `channel` and `rss` open.
    const std::string good = R"(<rss><channel><title>Show</title><item><guid>1</guid>
        <enclosure url="https://cdn.example/1.mp3"/></item></channel></rss>)";
    {
        ClientFixture f;
        f.transport->enqueueResponse(200, good, "http://plain.example/feed");
        const auto outcome = waitForTask(f.client.feed("http://plain.example/feed"));
        ASSERT_TRUE(outcome) << "a feed the publisher serves over http is fetched over http";
        EXPECT_EQ(outcome.value().title, "Show");
        const HttpRequest& request = f.transport->requests().at(0);
        EXPECT_EQ(request.url, "http://plain.example/feed");
        EXPECT_EQ(request.header("User-Agent"), "Zentrova/0.1 Podcast Reader");
        EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    }
    // A row without an `answer` is one whose address must be refused before any request. Among the
    // transport failures, an oversized answer gets the general unreadable-feed message, while a
    // timeout keeps its own text.
    const struct {
        const char* name;
        std::string url;
        std::optional<HttpResult> answer;
        std::string message;
    } cases[]{
        {"feed scheme", "feed://a.example/rss", std::nullopt, "Enter a valid podcast RSS URL."},
        {"ftp", "ftp://a.example/rss", std::nullopt, "Enter a valid podcast RSS URL."},
        {"no scheme", "a.example/rss", std::nullopt, "Enter a valid podcast RSS URL."},
        {"status 404", "https://a.example/rss", HttpResponse{true, 404, {}, good, ""},
            "Zentrova could not read that podcast feed."},
        {"cut off", "https://a.example/rss", HttpResponse{true, 200, {}, good.substr(0, 60), ""},
            "Zentrova could not read that podcast feed."},
        {"too large", "https://a.example/rss", HttpResult(Failure(HttpError{HttpError::Kind::responseTooLarge, "big"})),
            "Zentrova could not read that podcast feed."},
        {"no audio", "https://a.example/rss", HttpResponse{true, 200, {}, "<rss><channel><item/></channel></rss>", ""},
            "That feed has no playable audio episodes."},
        {"timed out", "https://a.example/rss",
            HttpResult(Failure(HttpError{HttpError::Kind::timedOut, "The request timed out."})),
            "The request timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f;
        if (c.answer) {
            f.transport->enqueue(*c.answer);
        }
        const auto outcome = waitForTask(f.client.feed(c.url));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, c.message);
        // One request when an answer was queued, none when the address itself was refused.
        EXPECT_EQ(f.transport->requests().size(), c.answer ? 1u : 0u);
    }
}

// A feed whose connection closes after some whole items must not be taken for a shorter feed: the
// items that came are not the publisher's list.
TEST(PodcastClient, AFeedCutHalfWayIsALostConnectionNotAShorterFeed)
{
    std::string body = "<rss><channel><title>Show</title>";
    for (int i = 1; i <= 40; ++i) {
        body += "<item><guid>" + std::to_string(i) + "</guid><enclosure url=\"https://cdn.example/" + std::to_string(i)
            + ".mp3\"/></item>\n";
    }
    body += "</channel></rss>";
    // The offset where item 21 starts, so exactly 20 whole items lie before it.
    const std::size_t afterTwentyItems = body.find("<item><guid>21<");
    // Both ways of marking the end of a body are tried: with a stated length the body comes up
    // short, and with chunks the closing chunk does not arrive.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "stated length");
        testing::LoopbackHttpPeer peer;
        ASSERT_TRUE(peer.listening());
        peer.setHandler([&](const testing::RecordedHttpRequest&) {
            testing::PeerResponse response{200, {{"Content-Type", "application/rss+xml"}}, body};
            response.chunked = chunked;
            // Item 21 takes 74 bytes, so even with 64 more the cut comes before its end.
            response.cutAfterBodyBytes = afterTwentyItems + (chunked ? 64 : 0);
            return response;
        });
        // A real network transport is used, since the cut has to happen on an actual connection.
        // The directory address plays no part in fetching a feed.
        PodcastClient client(std::make_shared<NetworkHttpTransport>(), "https://directory.example/");
        const auto outcome = waitForTask(client.feed(peer.baseUrl() + "/feed.xml"));
        // The streamed text is evaluated only when the assertion fails, which is when `value()`
        // exists.
        ASSERT_FALSE(outcome) << "a cut feed was read as " << outcome.value().episodes.size() << " episodes";
        EXPECT_EQ(outcome.error().message, "The network connection was lost.");
    }
}

// A feed host that sends a byte every few hundred milliseconds: the fetch fails at the services'
// whole-answer limit instead of leaving the episodes loading for ever.
TEST(PodcastClient, ATricklingFeedFailsAtTheWholeAnswerLimit)
{
    // 1000 bytes at one every 300 ms would take about 300 seconds. No single gap is long, so a
    // limit on silence alone might not trigger; only a limit on the whole answer surely ends it.
    testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 1000, .chunkBytes = 1, .interval = std::chrono::milliseconds(300)});
    ASSERT_TRUE(trickle.listening());
    PodcastClient client(std::make_shared<NetworkHttpTransport>(), "https://directory.example/");
    // This limit is set through a free function and not on the client, so it outlasts this test
    // unless it is put back.
    setServiceAnswerTimeLimit(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = waitForTask(client.feed(trickle.httpUrl("/feed.xml")));
    const auto took = std::chrono::steady_clock::now() - start;
    // Restored before the first assertion that could leave the test early, so a failure here does
    // not pass the one-second limit on to later tests.
    setServiceAnswerTimeLimit({});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, PodcastClientFailure::Kind::transport) << outcome.error().message;
    // The lower bound rules out a fetch that failed at once for some other reason.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(10)) << "the limit, not the server, ended it";
}

TEST(PodcastRecords, SubscriptionsRoundTripAndABadElementIsLeftOutAlone)
{
    // The first entry has an empty author and no artwork, the second has every field filled, so
    // the round trip covers both forms.
    const std::vector<PodcastSubscription> list{{"https://a/f", "A", "", "https://a/f", std::nullopt},
        {"https://b/f", "B", "Bee", "https://b/f", "https://b/i.png"}};
    const std::string stored = encodePodcastSubscriptions(list);
    EXPECT_EQ(stored.find("\"artworkURL\":null"), std::string::npos) << "absent artwork is left out";
    const auto decoded = decodePodcastSubscriptions(stored);
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.elements, list);
    // The three bad elements are an unusable feed address, a null author and a number in place of
    // an object. Each sits between two good ones, so decoding has to carry on past it; `complete`
    // then tells the caller that something was left out.
    for (const char* bad : {R"({"id":"x","title":"T","author":"","feedURL":"not a url"})",
             R"({"id":"x","title":"T","author":null,"feedURL":"https://x"})", "17"}) {
        const std::string text = R"([{"id":"https://a/f","title":"A","author":"","feedURL":"https://a/f"},)"
            + std::string(bad) + R"(,{"id":"https://b/f","title":"B","author":"Bee","feedURL":"https://b/f",)"
            + R"("artworkURL":"https://b/i.png"}])";
        const auto partly = decodePodcastSubscriptions(text);
        EXPECT_FALSE(partly.complete) << bad;
        EXPECT_EQ(partly.elements, list) << bad;
    }
    // Here the text as a whole is not a list: one is a lone object, the other a byte that is not
    // valid UTF-8. Nothing can be kept, and `complete` being false sets this apart from an empty
    // list that was stored properly.
    for (const char* bad : {R"({"id":"x"})", "\xff"}) {
        const auto none = decodePodcastSubscriptions(bad);
        EXPECT_FALSE(none.complete) << bad;
        EXPECT_TRUE(none.elements.empty()) << bad;
    }
}

} // namespace quillfen::podcast_client_test
