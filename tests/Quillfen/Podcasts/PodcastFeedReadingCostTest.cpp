// What reading a feed costs: the work grows with the feed's length whatever the feed holds, and a reading
// that is no longer wanted stops.
#include "PodcastTestDoubles.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastClient.h"
#include "Quillfen/Podcasts/PodcastFeedParser.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quillfen::podcast_feed_reading_cost_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reading's failure; nothing when it read.
std::optional<PodcastCatcherError> failureOf(const Result<ParsedPodcastFeed, PodcastCatcherError>& result)
{
    return result ? std::nullopt : std::optional<PodcastCatcherError>(result.error());
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string items(int count, bool damagedFirst)
{
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += "<item>";
        if (damagedFirst && n == 0) {
            // Not well-formed, and nothing mends it: each item is then read on its own.
            text += "<title>A stray <b>bold</title>";
        }
        text += "<guid>g" + std::to_string(n) + "</guid><enclosure url=\"https://a.example/" + std::to_string(n)
            + ".mp3\"/></item>";
    }
    return text;
}

// A channel whose scope is large (namespaces with long names, a long base) before many small items: read
// item by item behind a copy of that scope, it cost the scope's length times the items.
std::string wideScopeFeed(int itemCount, bool damaged)
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"";
    for (int n = 0; n < 100; ++n) {
        feed += " xmlns:n" + std::to_string(n) + "=\"urn:x-wide:" + std::string(7000, 'w') + std::to_string(n) + "\"";
    }
    feed += "><channel xml:base=\"https://a.example/" + std::string(8000, 'b') + "/\"><title>Wide</title>";
    return feed + items(itemCount, damaged) + "</channel></rss>";
}

// A feed of the same length and items whose scope is small: the channel's bytes are a comment.
std::string narrowScopeFeed(int itemCount, bool damaged)
{
    const std::size_t length = wideScopeFeed(itemCount, damaged).size();
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Narrow</title>";
    const std::string rest = items(itemCount, damaged) + "</channel></rss>";
    feed += "<!--" + std::string(length - feed.size() - rest.size() - 7, 'c') + "-->";
    return feed + rest;
}

TEST(PodcastFeedReadingCost, AWideChannelScopeCostsWhatItsLengthDoes)
{
    constexpr int itemCount = 12000;
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "read item by item" : "well-formed");
        const std::string wide = wideScopeFeed(itemCount, damaged);
        const std::string narrow = narrowScopeFeed(itemCount, damaged);
        ASSERT_EQ(wide.size(), narrow.size());
        ASSERT_GT(wide.size(), 1'400'000u);
        Result<ParsedPodcastFeed, PodcastCatcherError> wideRead = Failure(PodcastCatcherError::invalidFeed);
        Result<ParsedPodcastFeed, PodcastCatcherError> narrowRead = Failure(PodcastCatcherError::invalidFeed);
        const double narrowSeconds = secondsOf([&] { narrowRead = PodcastFeedParser::parse(narrow); });
        const double wideSeconds = secondsOf([&] { wideRead = PodcastFeedParser::parse(wide); });
        ASSERT_TRUE(narrowRead);
        ASSERT_TRUE(wideRead);
        // The damaged item is left out; the others are all there.
        const std::size_t expected = damaged ? itemCount - 1 : itemCount;
        EXPECT_EQ(wideRead.value().episodes.size(), expected);
        EXPECT_EQ(narrowRead.value().episodes.size(), expected);
        EXPECT_LT(wideSeconds, 4 * narrowSeconds + 0.5)
            << "narrow " << narrowSeconds << " s, wide " << wideSeconds << " s";
    }
}

// Markup the XML reader itself reads in more than linear time.
TEST(PodcastFeedReadingCost, MarkupTheReaderWouldTakeLongOverIsRefused)
{
    const std::string episode = "<item><enclosure url=\"https://a.example/1.mp3\"/></item>";
    const auto feedWithChannelAttributes = [&](int count) {
        std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel";
        for (int n = 0; n < count; ++n) {
            feed += " a" + std::to_string(n) + "=\"1\"";
        }
        return feed + "><title>T</title>" + episode + "</channel></rss>";
    };
    // A tag of 40,000 attributes took the reader seconds, one of 400,000 minutes.
    double seconds = 0;
    seconds += secondsOf([&] {
        EXPECT_EQ(
            failureOf(PodcastFeedParser::parse(feedWithChannelAttributes(400000))), PodcastCatcherError::invalidFeed);
    });
    EXPECT_TRUE(PodcastFeedParser::parse(feedWithChannelAttributes(100)))
        << "a tag with as many attributes as real feeds give (namespaces and all) is read";
    // An attribute in quotes is one; "=" in text is none.
    EXPECT_TRUE(PodcastFeedParser::parse(
        "<rss><channel><title a=\"" + std::string(1000, '=') + "\">x = y == z</title>" + episode + "</channel></rss>"));

    // Attributes declared in the document type: the reader compared every tag with each declaration.
    std::string declared = "<?xml version=\"1.0\"?><!DOCTYPE rss [";
    for (int n = 0; n < 40000; ++n) {
        declared += "<!ATTLIST x" + std::to_string(n) + " a CDATA \"1\">";
    }
    declared += "]><rss version=\"2.0\"><channel><title>T</title>";
    for (int n = 0; n < 40000; ++n) {
        declared += "<x/>";
    }
    declared += episode + "</channel></rss>";
    seconds += secondsOf(
        [&] { EXPECT_EQ(failureOf(PodcastFeedParser::parse(declared)), PodcastCatcherError::invalidFeed); });
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(PodcastFeedParser::parse("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY show \"Harbour\">]><rss "
                                         "version=\"2.0\"><channel><title>&show;</title>"
        + episode + "</channel></rss>"))
        << "a declaration of entities alone is read as before";
}

// Show notes whose HTML would make each "<" or "&" look far ahead.
TEST(PodcastFeedReadingCost, ShowNotesWithoutTagEndsOrReferenceEndsAreReadOnce)
{
    const auto feedWith = [](const std::string& notes) {
        return "<rss version=\"2.0\"><channel><title>T</title><item><description><![CDATA[" + notes
            + "]]></description><enclosure url=\"https://a.example/1.mp3\"/></item></channel></rss>";
    };
    std::string openings;
    std::string ampersands;
    for (int n = 0; n < 300000; ++n) {
        openings += "<a";
        ampersands += "& ";
    }
    Result<ParsedPodcastFeed, PodcastCatcherError> tags = Failure(PodcastCatcherError::invalidFeed);
    Result<ParsedPodcastFeed, PodcastCatcherError> references = Failure(PodcastCatcherError::invalidFeed);
    const double seconds = secondsOf([&] {
        tags = PodcastFeedParser::parse(feedWith(openings + "<!-- to the end"));
        references = PodcastFeedParser::parse(feedWith(ampersands + "&amp;"));
    });
    EXPECT_LT(seconds, 5.0);
    ASSERT_TRUE(tags);
    ASSERT_TRUE(references);
    // A "<" that starts no tag is text; a comment without its end runs to the end.
    EXPECT_EQ(tags.value().episodes[0].descriptionText->size(), openings.size());
    EXPECT_EQ(references.value().episodes[0].descriptionText->substr(0, 4), "& & ");
    EXPECT_EQ(references.value().episodes[0].descriptionText->back(), '&');
    // Addresses as long as the feed are none; a base that long is no base.
    const std::string longAddress = "https://a.example/" + std::string(10000, 'p') + ".mp3";
    const auto longOne = PodcastFeedParser::parse("<rss><channel><item><enclosure url=\"" + longAddress
        + "\"/></item><item><enclosure url=\"https://a.example/2.mp3\"/></item></channel></rss>");
    ASSERT_TRUE(longOne);
    EXPECT_EQ(longOne.value().episodes.size(), 1u);
    EXPECT_EQ(failureOf(PodcastFeedParser::parse("<rss><channel xml:base=\"https://a.example/" + std::string(10000, 'b')
                  + "/\"><item><enclosure url=\"1.mp3\"/></item></channel></rss>")),
        PodcastCatcherError::noPlayableEpisodes);
}

std::string largeFeed(int itemCount, bool damaged = false)
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Large</title>";
    for (int n = 0; n < itemCount; ++n) {
        feed += std::string(damaged && n == 0 ? "<item><b>" : "") + "<item><title>Episode " + std::to_string(n)
            + "</title><description><![CDATA[<p>Notes &amp; more " + std::to_string(n)
            + "</p>]]></description><enclosure url=\"https://a.example/" + std::to_string(n) + ".mp3\"/></item>";
    }
    return feed + "</channel></rss>";
}

TEST(PodcastFeedReadingCost, ACancelledReadingStops)
{
    // Well-formed, and with a damaged item first, so that every item is read on its own.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "read item by item" : "well-formed");
        const std::string feed = largeFeed(damaged ? 30000 : 60000, damaged);
        Result<ParsedPodcastFeed, PodcastCatcherError> whole = Failure(PodcastCatcherError::invalidFeed);
        const double wholeSeconds = secondsOf([&] { whole = PodcastFeedParser::parse(feed); });
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole.value().episodes.size(), damaged ? 30000u : 60000u);

        CancellationSource already;
        already.cancel();
        EXPECT_EQ(failureOf(PodcastFeedParser::parse(feed, {}, already.token())), PodcastCatcherError::invalidFeed);

        // Cancelled from another thread a tenth of the way in, the reading ends well before its end.
        CancellationSource source;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(wholeSeconds / 10));
            source.cancel();
        });
        Result<ParsedPodcastFeed, PodcastCatcherError> stopped = Failure(PodcastCatcherError::noPlayableEpisodes);
        const double stoppedSeconds = secondsOf([&] { stopped = PodcastFeedParser::parse(feed, {}, source.token()); });
        canceller.join();
        EXPECT_EQ(failureOf(stopped), PodcastCatcherError::invalidFeed);
        EXPECT_LT(stoppedSeconds, wholeSeconds / 2) << "whole " << wholeSeconds << " s";
    }
    const std::string feed = largeFeed(60000);
    const double wholeSeconds = secondsOf([&] { (void)PodcastFeedParser::parse(feed); });

    // Through the client: the reading of a fetched feed fails as cancelled, as its transfer does.
    auto transport = std::make_shared<FakeHttpTransport>();
    transport->enqueueResponse(200, feed, "https://a.example/feed.xml");
    PodcastClient client(transport, "https://directory.example");
    CancellationSource fetch;
    auto task = client.feed("https://a.example/feed.xml", fetch.token());
    // The answer is there at once; the reading runs on the pool while the test cancels it.
    std::thread fetchCanceller([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(wholeSeconds / 10));
        fetch.cancel();
    });
    const auto outcome = testing::waitForTask(std::move(task));
    fetchCanceller.join();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().cancelled);
}

// A refresh, a removal and the model's end each stop the feed operation in flight.
TEST(PodcastFeedReadingCost, ALaterFeedOperationCancelsTheOneInFlight)
{
    auto client = std::make_shared<podcasttesting::FakePodcastClient>();
    client->deferred = true;
    auto defaults = SettingsStore::inMemory();
    defaults->setValue("podcastSubscriptions",
        SettingsValue(settingsData(
            encodePodcastSubscriptions({{"https://a.example/a.xml", "A", "", "https://a.example/a.xml", {}},
                {"https://a.example/b.xml", "B", "", "https://a.example/b.xml", {}}}))));
    auto model = std::make_unique<PodcastCatcherModel>(defaults.get(), client,
        std::make_unique<podcasttesting::FakePodcastPlayer>(
            std::make_shared<podcasttesting::FakePodcastPlayer::State>()));
    auto first = model->select("https://a.example/a.xml");
    ASSERT_EQ(client->feedTokens.size(), 1u);
    EXPECT_FALSE(client->feedTokens[0].isCancelled());
    // The refresh: the same show again.
    auto refresh = model->select("https://a.example/a.xml");
    ASSERT_EQ(client->feedTokens.size(), 2u);
    EXPECT_TRUE(client->feedTokens[0].isCancelled()) << "the earlier reading goes on for nothing";
    EXPECT_FALSE(client->feedTokens[1].isCancelled());
    // The removal of the selected show stops its reading and reads the next show's.
    model->removeSelectedSubscription();
    EXPECT_TRUE(client->feedTokens[1].isCancelled());
    ASSERT_EQ(client->feedTokens.size(), 3u);
    EXPECT_FALSE(client->feedTokens[2].isCancelled());
    model.reset();
    EXPECT_TRUE(client->feedTokens[2].isCancelled()) << "the program's end waits for no reading";
    for (const auto& pending : client->pendingFeeds) {
        if (!pending->value) {
            pending->answer(Failure(PodcastClientFailure::of(PodcastCatcherError::invalidFeed)));
        }
    }
}

} // namespace quillfen::podcast_feed_reading_cost_test
