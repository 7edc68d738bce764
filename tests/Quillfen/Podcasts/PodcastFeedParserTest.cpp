// The feed parser on small RSS and Atom documents, hostile ones among them.
#include "Quillfen/Podcasts/PodcastFeedParser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen::podcast_feed_parser_test {

// Builds small RSS and Atom documents from string pieces and checks what PodcastFeedParser makes
// of them: titles, authors, artwork, episodes and their order, or the error it gives. Items are
// wrapped one at a time, joined, and wrapped again as a channel; documents that need their own
// prologue, such as a document type or another encoding, are written out whole. Tests that expect
// a feed go through a helper that reports a failed parse and hands on an empty feed, while tests
// that expect an error call the parser directly. The last test calls the parser's date, duration,
// text and name helpers without a document around them.
std::string rss(const std::string& channel)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:media="http://search.yahoo.com/mrss/">
<channel>)"
        + channel + "</channel></rss>";
}

// Adds only the item tags, so the caller supplies the whole inside. One test relies on the opening
// tag being exactly six characters and cuts it off again.
std::string item(const std::string& inner)
{
    return "<item>" + inner + "</item>";
}

// A failed parse is reported together with the document, but the calling test goes on with an
// empty feed. Callers that index into the episodes therefore check their number first.
ParsedPodcastFeed parsed(const std::string& body)
{
    auto result = PodcastFeedParser::parse(body);
    EXPECT_TRUE(result) << body;
    return result ? result.value() : ParsedPodcastFeed{};
}

// The older item stands first in the document, so finding "Newer" at index 0 shows that the
// episodes were sorted and not merely copied in document order.
TEST(PodcastFeedParser, ReadsAnRSSFeedNewestFirst)
{
    const auto feed = parsed(rss(R"(<title>  The Daily  </title><itunes:author>Times</itunes:author>
        <image><url>https://example.com/rss.png</url><title>Not the title</title></image>
        <itunes:image href="https://example.com/cover.png"/>)"
        + item(R"(<title>Older</title><guid> g-1 </guid><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>
            <enclosure url="https://cdn.example.com/1.mp3" type="audio/mpeg" length="1"/><itunes:duration>45:30</itunes:duration>
            <itunes:image href="https://example.com/e1.png"/>)")
        + item(R"(<title>Newer</title><pubDate>Tue, 2 Jan 2024 10:00:00 GMT</pubDate>
            <enclosure url="https://cdn.example.com/2.mp3"/><description>Plain words</description>)")));
    // The spaces around the title are trimmed, and the title nested in the image, which comes
    // later, does not replace the channel's own.
    EXPECT_EQ(feed.title, "The Daily");
    EXPECT_EQ(feed.author, "Times");
    EXPECT_EQ(feed.artworkURL, "https://example.com/cover.png") << "a start-tag image replaces the nested url";
    ASSERT_EQ(feed.episodes.size(), 2u);
    EXPECT_EQ(feed.episodes[0].title, "Newer");
    EXPECT_EQ(feed.episodes[0].id, "https://cdn.example.com/2.mp3") << "no guid: the audio address";
    EXPECT_EQ(feed.episodes[0].descriptionText, "Plain words");
    // 2 January 2024, 10:00 UTC. The day has one digit and the zone is written GMT; the other item
    // has two digits and +0000, and lies exactly 86,400 seconds earlier.
    EXPECT_EQ(feed.episodes[0].publishedAt, Date::fromUnix(1704189600));
    EXPECT_EQ(feed.episodes[1].id, "g-1");
    // 45:30 is 45 * 60 + 30 = 2730 seconds.
    EXPECT_EQ(feed.episodes[1].duration, 2730);
    EXPECT_EQ(feed.episodes[1].artworkURL, "https://example.com/e1.png");
    EXPECT_EQ(feed.episodes[1].publishedAt, Date::fromUnix(1704103200));
}

// The entry offers competing values for the same field: two dates, two links, and a content beside
// a summary. Only the link whose rel is enclosure supplies the audio.
TEST(PodcastFeedParser, ReadsAnAtomFeed)
{
    const auto feed = parsed(R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom">
        <title>Atom Show</title><author><name>Someone</name></author>
        <entry><title>One</title><id>urn:1</id><published>2024-03-01T08:00:00Z</published>
          <updated>2024-03-02T08:00:00.250+01:00</updated>
          <link rel="alternate" href="https://example.com/page"/>
          <link rel="enclosure" href="https://example.com/one.m4a"/>
          <content>Not read</content><summary type="html">&lt;b&gt;Short&lt;/b&gt; text</summary>
          <media:content xmlns:media="http://search.yahoo.com/mrss/" medium="image" url="https://example.com/one.jpg"/></entry>
        </feed>)");
    EXPECT_EQ(feed.title, "Atom Show");
    EXPECT_EQ(feed.author, "Someone");
    ASSERT_EQ(feed.episodes.size(), 1u);
    EXPECT_EQ(feed.episodes[0].id, "urn:1");
    EXPECT_EQ(feed.episodes[0].audioURL, "https://example.com/one.m4a");
    // 08:00 UTC on 1 March 2024. The updated element comes later in the entry and names a later
    // moment, so letting the last date win would fail here.
    EXPECT_EQ(feed.episodes[0].publishedAt, Date::fromUnix(1709280000)) << "published, not updated";
    // The XML reader turns &lt;b&gt; into a real tag, and the HTML cleaning then removes it. The
    // content element comes first and still does not supply the description.
    EXPECT_EQ(feed.episodes[0].descriptionText, "Short text") << "an HTML summary";
    EXPECT_EQ(feed.episodes[0].artworkURL, "https://example.com/one.jpg");
}

// Episode fields from one item each.
TEST(PodcastFeedParser, ItemRules)
{
    // One row of the table. The optional fields do not all mean the same when left empty: an empty
    // audio is not compared at all, while an empty description or duration demands that the
    // episode has none.
    struct Case {
        const char* name;
        std::string items;
        std::vector<std::string> ids; // of the episodes, in order
        // Compared with the first episode only, and only when set.
        std::optional<std::string> audio = {};
        std::optional<std::string> description = {};
        std::optional<double> duration = {};
        // Whether the first episode has a date at all; the exact moment is not compared here.
        bool dated = true;
    };
    const std::string enclosure = R"(<enclosure url="https://a.example/x.mp3"/>)";
    // In the double-escaped row two decoders work in turn: the XML reader makes &amp;lt; of
    // &amp;amp;lt;, and the cleaning makes &lt; of that and stops. In the row with escaped markup
    // the CDATA section keeps the XML reader from decoding, so the cleaning meets &lt;b&gt; as
    // text; the tags that appear by decoding it are not removed afterwards. In the row with two
    // guids the second is blank after trimming, so the id falls back to the audio address.
    const std::vector<Case> cases{
        {"two enclosures keep the second",
            item(
                R"(<guid>a</guid><enclosure url="https://a.example/1.mp3"/><enclosure url="https://a.example/2.mp3"/>)"),
            {"a"}, "https://a.example/2.mp3", {}, {}, false},
        {"an enclosure link after an enclosure wins",
            item(
                R"(<guid>a</guid><enclosure url="https://a.example/1.mp3"/><link rel="enclosure" href="https://a.example/3.mp3"/>)"),
            {"a"}, "https://a.example/3.mp3", {}, {}, false},
        {"missing enclosure drops the item",
            item("<guid>x</guid><title>No audio</title>") + item("<guid>b</guid>" + enclosure), {"b"}, {}, {}, {},
            false},
        {"ftp enclosure drops the item",
            item(R"(<guid>x</guid><enclosure url="ftp://a.example/x.mp3"/>)") + item("<guid>b</guid>" + enclosure),
            {"b"}, {}, {}, {}, false},
        {"the last guid wins even when empty", item("<guid>a</guid><guid> </guid>" + enclosure),
            {"https://a.example/x.mp3"}, {}, {}, {}, false},
        {"duplicate guids stay", item("<guid>d</guid>" + enclosure) + item("<guid>d</guid>" + enclosure), {"d", "d"},
            {}, {}, {}, false},
        {"CDATA description with markup and nbsp",
            item(
                "<guid>a</guid>" + enclosure + "<description><![CDATA[<p>Hello&nbsp;<b>world</b></p>]]></description>"),
            {"a"}, {}, "Hello world", {}, false},
        {"tags only leave it for a later summary",
            item("<guid>a</guid>" + enclosure
                + "<description><![CDATA[<p> </p>]]></description><itunes:summary>Later</itunes:summary>"),
            {"a"}, {}, "Later", {}, false},
        {"double-escaped entity decoded once",
            item("<guid>a</guid>" + enclosure + "<description>a &amp;amp;lt; b &amp;amp;amp; c</description>"), {"a"},
            {}, "a &lt; b &amp; c", {}, false},
        {"escaped markup inside CDATA stays visible",
            item("<guid>a</guid>" + enclosure + "<description><![CDATA[&lt;b&gt;bold&lt;/b&gt;]]></description>"),
            {"a"}, {}, "<b>bold</b>", {}, false},
        {"a second date that does not parse leaves the first",
            item("<guid>a</guid>" + enclosure
                + "<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate><pubDate>soon</pubDate>"),
            {"a"}, {}, {}, {}, true},
        {"bad date", item("<guid>a</guid>" + enclosure + "<pubDate>2024/01/01</pubDate>"), {"a"}, {}, {}, {}, false},
        {"duration h:m:s", item("<guid>a</guid>" + enclosure + "<itunes:duration>1:02:03</itunes:duration>"), {"a"}, {},
            {}, 3723.0, false},
        {"content of another medium sets no artwork",
            item("<guid>a</guid>" + enclosure + R"(<media:content medium="video" url="https://a.example/v.jpg"/>)"),
            {"a"}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = parsed(rss("<title>T</title>" + c.items));
        std::vector<std::string> ids;
        for (const auto& episode : feed.episodes) {
            ids.push_back(episode.id);
        }
        // The whole list is compared, so a row also fails when an item that should be dropped is
        // kept, or when the order changes.
        EXPECT_EQ(ids, c.ids);
        // The comparison above does not end the test, so without this an empty feed would be
        // indexed below.
        if (feed.episodes.empty()) {
            continue;
        }
        if (c.audio) {
            EXPECT_EQ(feed.episodes[0].audioURL, *c.audio);
        }
        // Both sides are optional, so an unset expectation matches only an episode without a
        // description.
        EXPECT_EQ(feed.episodes[0].descriptionText, c.description);
        EXPECT_EQ(feed.episodes[0].duration, c.duration);
        EXPECT_EQ(feed.episodes[0].publishedAt.has_value(), c.dated);
        // Holds for all rows, as none gives usable artwork. The row it matters for has a
        // media:content whose address ends in .jpg but whose medium is video: the medium decides,
        // not the ending.
        EXPECT_FALSE(feed.episodes[0].artworkURL);
    }
}

// Dated episodes come first, newest to oldest, and those without a date follow. Equal dates, and
// missing ones, keep the order of the document, which an unstable sort would not promise.
TEST(PodcastFeedParser, SortsDatedEpisodesFirstAndKeepsDocumentOrderOnTies)
{
    const auto entry = [](const char* id, const char* date) {
        // An empty date string writes no pubDate element at all, which differs from an element
        // that is empty or cannot be parsed.
        return item(std::string("<guid>") + id + "</guid><enclosure url=\"https://a.example/" + id + ".mp3\"/>"
            + (date[0] ? std::string("<pubDate>") + date + "</pubDate>" : std::string()));
    };
    const auto feed = parsed(rss(entry("u1", "") + entry("old", "Mon, 01 Jan 2024 10:00:00 +0000")
        + entry("tieA", "Wed, 03 Jan 2024 10:00:00 +0000") + entry("u2", "")
        + entry("tieB", "Wed, 03 Jan 2024 11:00:00 +0100")));
    std::vector<std::string> ids;
    for (const auto& episode : feed.episodes) {
        ids.push_back(episode.id);
    }
    // tieB's 11:00 at +0100 is 10:00 UTC, the same moment as tieA's, so only the document order
    // separates the two. u1 stands first in the document and still ends up behind all dated
    // episodes.
    EXPECT_EQ(ids, (std::vector<std::string>{"tieA", "tieB", "old", "u1", "u2"}));
}

TEST(PodcastFeedParser, ChannelRules)
{
    // A channel without a playable episode fails as a whole, so each document here needs one item
    // with audio before its channel fields can be looked at.
    const std::string episode = item(R"(<enclosure url="https://a.example/x.mp3"/>)");
    EXPECT_EQ(parsed(rss(episode)).title, "Untitled Podcast");
    EXPECT_EQ(
        parsed(rss("<image><url>https://a.example/i.png</url><title>Image title</title></image>" + episode)).title,
        "Image title")
        << "the image's title fills a channel without one";
    // The reverse order of the first test: here the nested url comes after the itunes:image and
    // must not replace it. Together the two tests show that the itunes:image wins wherever it
    // stands.
    const auto itunesFirst = parsed(
        rss(R"(<itunes:image href="https://a.example/2.png"/><image><url>https://a.example/1.png</url></image>)"
            + episode));
    EXPECT_EQ(itunesFirst.artworkURL, "https://a.example/2.png");
    // The second image has a refused href beside a usable url attribute. The expected cover is
    // 1.png and not 3.png, so the url attribute is no fallback for the href.
    const auto badHref = parsed(rss(
        R"(<image><url>https://a.example/1.png</url></image><itunes:image href="ftp://a.example/2.png" url="https://a.example/3.png"/>)"
        + episode));
    EXPECT_EQ(badHref.artworkURL, "https://a.example/1.png") << "an href that is no web URL leaves the cover";
    // The prefix is bound to an arbitrary namespace, x, so the element is recognised by its local
    // name and not by its namespace address.
    EXPECT_EQ(parsed(rss("<dc:creator xmlns:dc='x'>Maker</dc:creator>" + episode)).author, "Maker");
    EXPECT_EQ(
        parsed(rss("<item><enclosure url='https://a.example/x.mp3'/></item>")).episodes[0].title, "Untitled Episode");
}

TEST(PodcastFeedParser, FailuresAndHostileDocuments)
{
    const std::string episode = item(R"(<guid>a</guid><enclosure url="https://a.example/x.mp3"/>)");
    // 300 start tags that are never closed. The item placed inside them is whole, and the feed
    // must still fail rather than yield that item.
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<x>";
    }
    // From b to f each entity repeats the one before ten times, so the single &f; in the title
    // stands for 10 to the fifth, or 100,000, copies of a.
    const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE rss [
        <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
        <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
        <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
        <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>
        <rss><channel><title>&f;</title>)"
        + episode + "</channel></rss>";
    // Kept out of the table of failures because this document does parse; it is checked after the
    // loop.
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
        <rss><channel><title>&secret;</title>)"
        + episode + "</channel></rss>";
    // invalidFeed stands for a document that could not be read, noPlayableEpisodes for one that
    // was read but left no episode, which includes XML that is no feed at all. The cut at 200
    // characters falls inside the rss start tag, before any item, so there is nothing whole to
    // rescue.
    const struct {
        const char* name;
        std::string body;
        PodcastCatcherError error;
    } cases[]{
        {"HTML page", "<html><body><p>Hello<br></body></html>", PodcastCatcherError::invalidFeed},
        {"cut off midway", rss(episode).substr(0, 200), PodcastCatcherError::invalidFeed},
        {"empty body", "", PodcastCatcherError::invalidFeed},
        {"HTML page with entities", "<html><body><p>Caf&eacute; &amp; more&nbsp;<br></body></html>",
            PodcastCatcherError::invalidFeed},
        {"an item that never ends after entities", rss("<title>&nope; &</title><item><guid>a</guid>"),
            PodcastCatcherError::invalidFeed},
        {"entity expansion bomb", laughs, PodcastCatcherError::invalidFeed},
        {"nested too deep", rss(deep + episode), PodcastCatcherError::invalidFeed},
        {"no items", rss("<title>Quiet</title>"), PodcastCatcherError::noPlayableEpisodes},
        {"other vocabulary", "<doc><a>1</a></doc>", PodcastCatcherError::noPlayableEpisodes},
        {"only ftp audio", rss(item(R"(<enclosure url="ftp://a.example/x.mp3"/>)")),
            PodcastCatcherError::noPlayableEpisodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PodcastFeedParser::parse(c.body);
        // Ends the test at once, since the next line asks for an error that only a failed result
        // has.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    // A small internal entity is expanded as any XML reader does.
    const auto small = parsed(R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY show "Small Show">]>
        <rss><channel><title>&show;</title>)"
        + episode + "</channel></rss>");
    EXPECT_EQ(small.title, "Small Show");
    // An external entity is never read: a reference to one gives nothing. A feed whose type declares the
    // XHTML entity set, as some sites' generators write into every feed, reads as any other, used or not.
    EXPECT_EQ(parsed(external).title, "Untitled Podcast");
    // Left open on purpose: the two uses below close the document type, one straight away and one
    // after a reference to the declared set.
    const std::string declaresSet = R"(<?xml version="1.0" encoding="utf-8"?>
        <!DOCTYPE rss [<!ENTITY % HTMLlat1 PUBLIC "-//W3C//ENTITIES Latin 1 for XHTML//EN"
        "http://www.w3.org/TR/xhtml1/DTD/xhtml-lat1.ent">)";
    // The third type declares a notation and an entity that is not text. None of the three defines
    // eacute in the document itself, yet the title below uses it.
    for (const std::string& type : {declaresSet + "]>", declaresSet + "%HTMLlat1;]>",
             std::string(
                 R"(<!DOCTYPE rss [<!NOTATION gif SYSTEM "image/gif"><!ENTITY logo SYSTEM "logo.gif" NDATA gif>]>)")}) {
        SCOPED_TRACE(type);
        const auto feed = parsed(
            type + "<rss version=\"2.0\"><channel><title>Caf&eacute;&nbsp;Show</title>" + episode + "</channel></rss>");
        // The HTML names are resolved although XML predefines neither of them, and the no-break
        // space becomes an ordinary one.
        EXPECT_EQ(feed.title, "Caf\u00E9 Show");
        EXPECT_EQ(feed.episodes.size(), 1u);
    }
}

// A publisher's feed that leaves off its last end tags, or an item's, is read item by item as feed readers
// read it: every whole item, a damaged one left out. (An answer cut short on the way is the transport's
// failure and never reaches the parser.)
TEST(PodcastFeedParser, AFeedWithoutItsLastEndTagsIsReadItemByItem)
{
    // The id also names the audio file, so each episode can be told apart by its id alone.
    const auto episode = [](const std::string& id) {
        return item("<guid>" + id + "</guid><enclosure url=\"https://a.example/" + id + ".mp3\"/>");
    };
    // The channel as a publisher writes it, its own end tags left off.
    const auto unended = [](const std::string& channel) {
        const std::string whole = rss(channel);
        // Cutting at the last channel end tag also takes off the root's, which follows it.
        return whole.substr(0, whole.rfind("</channel>"));
    };
    const std::string show = "<title>Show</title>";
    // A complete feed; the rows below cut it at the last occurrence of an end tag to choose how
    // much is lacking.
    const std::string three = rss("<title>Show</title>" + episode("a") + episode("b") + episode("c"));
    const std::string atom = R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Atom</title>
        <entry><id>urn:a</id><link rel="enclosure" href="https://a.example/a.mp3"/></entry>
        <entry><id>urn:b</id><link rel="enclosure" href="https://a.example/b.mp3"/></entry>)";
    // Where a row uses substr(6), it drops the opening <item> of episode c, so that c's guid and
    // audio continue the item opened by hand before them. The mismatched </titel> then costs that
    // whole item, while &eacute; alone costs nothing. In the row cut at the last </item>, c is
    // left out although its guid and enclosure are complete. In the last row c starts inside the
    // unfinished b; b is dropped and c is kept.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> ids;
        std::string title;
    } cases[]{
        {"without the root's end tag", three.substr(0, three.rfind("</rss>")), {"a", "b", "c"}, "Show"},
        {"without the channel's and the root's", unended(show + episode("a") + episode("b") + episode("c")) + "\n",
            {"a", "b", "c"}, "Show"},
        {"an Atom feed without its end tag", atom, {"urn:a", "urn:b"}, "Atom"},
        {"the last item without its end tag either: the whole items", three.substr(0, three.rfind("</item>")),
            {"a", "b"}, "Show"},
        {"a bare ampersand in the channel and a damaged item",
            unended("<title>Q&A</title>" + episode("a") + "<item><title>x</titel></item>" + episode("b")), {"a", "b"},
            "Q&A"},
        {"an HTML entity and a damaged tag in the last item",
            unended(show + episode("a") + episode("b") + "<item><title>Caf&eacute;</titel>" + episode("c").substr(6)),
            {"a", "b"}, "Show"},
        {"an HTML entity in the last item",
            unended(show + episode("a") + episode("b") + "<item><title>Caf&eacute;</title>" + episode("c").substr(6)),
            {"a", "b", "c"}, "Show"},
        {"an item that never ends among whole ones",
            unended(show + episode("a") + "<item><guid>b</guid><enclosure url=\"https://a.example/b.mp3\"/>"
                + episode("c")),
            {"a", "c"}, "Show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = parsed(c.body);
        std::vector<std::string> ids;
        for (const auto& read : feed.episodes) {
            ids.push_back(read.id);
        }
        // The ids must match in number and order, so a damaged item that slips in fails as surely
        // as a whole one that is lost.
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(feed.title, c.title);
    }
}

TEST(PodcastFeedParser, RepeatedEntitiesAreBoundedOverTheWholeFeed)
{
    // Each reference stays within the reader's limit for one entity; 2,000 of them in a 66 KB feed
    // would expand to 120 million characters.
    const std::string big(60'000, 'a');
    // Ten of these make up one big, so the nested form expands to the same 60,000 characters as
    // the plain one.
    const std::string tenth(6'000, 'a');
    // Puts all the references either into the title or into the enclosure's address, since text
    // and attribute values must both be bounded. In the attribute form the title is a plain word.
    const auto feed = [](const std::string& declarations, const std::string& reference, int count, bool inAttribute) {
        std::string references;
        for (int i = 0; i < count; ++i) {
            references += reference;
        }
        const std::string episode = inAttribute
            ? item(R"(<guid>a</guid><enclosure url="https://a.example/)" + references + R"(.mp3"/>)")
            : item(R"(<guid>a</guid><enclosure url="https://a.example/x.mp3"/>)");
        return R"(<?xml version="1.0"?><!DOCTYPE rss [)" + declarations + R"(]><rss><channel><title>)"
            + (inAttribute ? std::string("Show") : references) + "</title>" + episode + "</channel></rss>";
    };
    const std::string one = R"(<!ENTITY big ")" + big + R"(">)";
    // Here the declaration of big is only 60 characters long: ten references of six characters
    // each. A bound that counted declared lengths alone would miss the 60,000 they expand to.
    const std::string nested = R"(<!ENTITY part ")" + tenth
        + R"("><!ENTITY big "&part;&part;&part;&part;&part;)"
          R"(&part;&part;&part;&part;&part;">)";
    const struct {
        const char* name;
        std::string body;
    } cases[]{
        {"in the text", feed(one, "&big;", 2000, false)},
        {"in an attribute", feed(one, "&big;", 2000, true)},
        {"through a nested entity", feed(nested, "&big;", 2000, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input itself stays small: 2,000 references of five characters add 10,000 to the
        // 60,000 of the longest declaration. Large memory use could then come only from expansion.
        EXPECT_LT(c.body.size(), 72'000u);
        // Created after the bodies are built and directly before the parse, so that the growth it
        // reports is the parser's.
        const quillfen::testing::PeakMemoryGrowth memory;
        ASSERT_TRUE(memory.started());
        const auto result = PodcastFeedParser::parse(c.body);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), PodcastCatcherError::invalidFeed);
        // 64 MiB is about 67 million bytes, well below the 120 million characters of a full
        // expansion. The parser must therefore stop while expanding and not check the size
        // afterwards.
        EXPECT_LT(memory.bytes(), 64LL * 1024 * 1024);
    }
    // A few references are expanded as before.
    const auto few = parsed(feed(nested, "&big;", 3, false));
    // Three references give 180,000 characters, and all of them must arrive: the bound refuses a
    // feed and does not shorten its text.
    EXPECT_EQ(few.title, big + big + big);
}

TEST(PodcastFeedParser, ForeignAndBrokenEncodings)
{
    const std::string episode = item(R"(<guid>a</guid><enclosure url="https://a.example/x.mp3"/>)");
    // The byte E9 is é in ISO-8859-1 and becomes the two bytes C3 A9, so the parser's strings are
    // UTF-8 whatever the document declares.
    const auto latin1 = parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>Caf\xE9</title>"
        + episode + "</channel></rss>");
    EXPECT_EQ(latin1.title, "Caf\xC3\xA9");
    // Bytes that are not UTF-8 in a UTF-8 document stand for what cannot be read; the rest reads.
    const auto broken
        = parsed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Bad \xFF\xFE bytes</title>" + episode
            + "</channel></rss>");
    // Each unreadable byte gets its own replacement character, EF BF BD in UTF-8; the two
    // neighbours are not merged into one.
    EXPECT_EQ(broken.title, "Bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST(PodcastFeedParser, DatesDurationsAndCleaning)
{
    EXPECT_EQ(PodcastFeedParser::parseDate("Tue, 10 Jun 2003 04:00:00 GMT"), Date::fromUnix(1055217600));
    // 04:00 at seven hours behind UTC is 11:00 UTC, 25,200 seconds after the GMT case above.
    EXPECT_EQ(PodcastFeedParser::parseDate("Tue, 10 Jun 2003 04:00:00 -0700"), Date::fromUnix(1055242800));
    EXPECT_EQ(PodcastFeedParser::parseDate("2003-06-10T04:00:00+02:00"), Date::fromUnix(1055210400));
    // The fraction of a second is kept, not rounded away.
    EXPECT_EQ(PodcastFeedParser::parseDate("2003-06-10T04:00:00.500Z"), Date::fromUnix(1055217600.5));
    // A day that its month lacks is refused and not carried over into March, and an hour of 25 is
    // not carried into the next day.
    for (const char* bad : {"", "Tue, 31 Feb 2003 04:00:00 GMT", "Tue, 10 Jun 2003 25:00:00 GMT"}) {
        EXPECT_FALSE(PodcastFeedParser::parseDate(bad)) << bad;
    }
    // A part that is no number is left out rather than counted as zero: 1:xx:30 is read as 1:30,
    // which is 90 seconds, where a zero would give 3630. Four parts are too many. 1e999 overflows,
    // and it and nan give nothing, so a duration is always a finite number here.
    const struct {
        const char* text;
        std::optional<double> seconds;
    } durations[]{{"45:30", 2730}, {"1:02:03", 3723}, {"3600", 3600}, {"3600.5", 3600.5}, {"1:02:03:04", std::nullopt},
        {"1:xx:30", 90}, {"1::30", 90}, {"abc", std::nullopt}, {"1e999", std::nullopt}, {"nan", std::nullopt},
        {" 12 ", 12}, {"", std::nullopt}};
    for (const auto& d : durations) {
        EXPECT_EQ(PodcastFeedParser::parseDuration(d.text), d.seconds) << d.text;
    }
    EXPECT_EQ(PodcastFeedParser::cleanHTML("<p>Hello&nbsp;<b>world</b></p>"), "Hello world");
    // An empty pair of angle brackets is no tag and stays, as does a reference with an unknown
    // name. Named and numeric references are both decoded.
    EXPECT_EQ(PodcastFeedParser::cleanHTML("a <> b &quot;q&quot; &#39;s&apos; &copy; &bogus;"),
        "a <> b \"q\" 's' \xC2\xA9 &bogus;");
    EXPECT_EQ(PodcastFeedParser::cleanHTML(" \n\t "), "");
    EXPECT_EQ(PodcastFeedParser::localName("itunes:image"), "image");
    // The name is lower-cased as well, so comparisons with it must use lower case.
    EXPECT_EQ(PodcastFeedParser::localName("pubDate"), "pubdate");
    // With nothing behind the colon the name comes back whole instead of empty.
    EXPECT_EQ(PodcastFeedParser::localName(":"), ":");
}

} // namespace quillfen::podcast_feed_parser_test
