// The forms real podcast feeds are written in, each a small feed of its own with the value the feed
// format's own definition gives it: RSS 0.9x, 1.0 and 2.0, Atom 0.3 and 1.0, and the iTunes, Media RSS
// and Dublin Core vocabularies beside them.
#include "Quillfen/Podcasts/PodcastFeedParser.h"
#include "Quillfen/Podcasts/PodcastFeedText.h"
#include "core/Iso8601.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillfen::podcast_feed_forms_test {

// Begins with a space because it is appended straight after an attribute of the root element. The
// fixtures built by rss and atom can then use these prefixes without declaring them.
const std::string vocabularies
    = R"( xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd")"
      R"( xmlns:content="http://purl.org/rss/1.0/modules/content/")"
      R"( xmlns:media="http://search.yahoo.com/mrss/" xmlns:dc="http://purl.org/dc/elements/1.1/")"
      R"( xmlns:dcterms="http://purl.org/dc/terms/" xmlns:atom="http://www.w3.org/2005/Atom")";

// Wraps channel content in an RSS 2.0 document whose channel is already titled "The Show", ahead
// of whatever the fixture adds. Channel attributes are pasted directly after the element's name
// and so must bring their own leading space, as the xml:base fixture does.
std::string rss(const std::string& channel, const std::string& channelAttributes = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0")" + vocabularies + "><channel"
        + channelAttributes + "><title>The Show</title>" + channel + "</channel></rss>";
}

// Adds no title of its own, unlike rss, so each fixture writes the feed's title itself. The
// default namespace is Atom 1.0, which lets entries go unprefixed.
std::string atom(const std::string& feed)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><feed xmlns="http://www.w3.org/2005/Atom")" + vocabularies + ">"
        + feed + "</feed>";
}

// The older namespace and the version attribute mark this as Atom 0.3, where text carries a mode
// such as escaped or base64. The other vocabularies are not declared here, so a fixture that needs
// one has to declare it.
std::string atom03(const std::string& feed)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><feed version="0.3" xmlns="http://purl.org/atom/ns#">)" + feed
        + "</feed>";
}

// The audio shared by fixtures that are about something else. Several items may carry the same
// address, so tests tell episodes apart by guid or id.
const std::string audio = R"(<enclosure url="https://a.example/1.mp3" type="audio/mpeg" length="1"/>)";
const std::string atomAudio = R"(<link rel="enclosure" type="audio/mpeg" href="https://a.example/1.mp3"/>)";

// One value of a parsed feed, named as the fixtures name it: "title", "author", "artwork", "ids" (of all
// episodes, in order), or an episode field of the first episode ("episode.title" and so on).
std::string valueOf(const ParsedPodcastFeed& feed, const std::string& field)
{
    if (field == "title") {
        return feed.title;
    }
    if (field == "author") {
        return feed.author;
    }
    if (field == "artwork") {
        // A missing value becomes "(none)", so a fixture can expect absence and an empty string is
        // not mistaken for it.
        return feed.artworkURL.value_or("(none)");
    }
    if (field == "ids") {
        // Ids are joined by one space in the parser's order, so a single string checks the number
        // of episodes, their order and their ids together.
        std::string ids;
        for (const auto& episode : feed.episodes) {
            ids += (ids.empty() ? "" : " ") + episode.id;
        }
        return ids;
    }
    // From here on the feed must have at least one episode, also for "dates", because front() on
    // an empty vector is undefined. A fixture that expects no episodes can only ask for the fields
    // above.
    const PodcastEpisode& episode = feed.episodes.front();
    if (field == "episode.title") {
        return episode.title;
    }
    if (field == "episode.id") {
        return episode.id;
    }
    if (field == "episode.audio") {
        return episode.audioURL;
    }
    if (field == "episode.artwork") {
        return episode.artworkURL.value_or("(none)");
    }
    if (field == "episode.description") {
        return episode.descriptionText.value_or("(none)");
    }
    if (field == "episode.date") {
        return episode.publishedAt ? formatIso8601(*episode.publishedAt) : "(none)";
    }
    if (field == "dates") {
        std::string dates;
        for (const auto& each : feed.episodes) {
            dates += (dates.empty() ? "" : " ") + (each.publishedAt ? formatIso8601(*each.publishedAt) : "(none)");
        }
        return dates;
    }
    if (field == "episode.duration") {
        // The cast drops any fraction of a second, so 61.9 would read as "61".
        return episode.duration ? std::to_string(static_cast<long long>(*episode.duration)) : "(none)";
    }
    // A misspelt field name in a fixture fails the comparison and shows itself in the message,
    // where an empty string might have matched by chance.
    return "(unknown field " + field + ")";
}

// One feed and what it should parse to. The body is a std::string and not a C string because the
// UTF-16 and UTF-32 fixtures contain zero bytes.
struct Fixture {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> expected; // field, value
    // The address the feed was fetched from, against which relative addresses are resolved. Its
    // default lets a fixture that doesn't depend on it leave it out.
    std::string feedURL = {};
};

void expectFixtures(const std::vector<Fixture>& fixtures)
{
    for (const Fixture& fixture : fixtures) {
        // Adds the fixture's name to each failure inside this pass of the loop; without it,
        // failures from one table would all point at the same line.
        SCOPED_TRACE(fixture.name);
        const auto result = PodcastFeedParser::parse(fixture.body, fixture.feedURL);
        if (!result) {
            // A refused feed has no value to look into, so it is reported with its error and its
            // text, and the loop goes on to the remaining fixtures.
            ADD_FAILURE() << "refused: " << podcastCatcherErrorMessage(result.error()) << "\n" << fixture.body;
            continue;
        }
        for (const auto& [field, value] : fixture.expected) {
            EXPECT_EQ(valueOf(result.value(), field), value) << field;
        }
    }
}

// Each field from the feed's own element where it has one; another vocabulary's only where it has none.
TEST(PodcastFeedForms, OwnElementsBeforeOtherVocabularies)
{
    // Competing elements are placed so that reading order alone gives the wrong answer. The Media
    // RSS title "1.mp3" comes before the item's own title, which defeats taking the first; the
    // foreign id comes after the guid, which defeats taking the last. The description and the full
    // notes appear in both orders, and the description wins each time; the full notes count only
    // when it is absent. Titles nested in an image name neither the item nor the show, though the
    // image's address still becomes the artwork. Media RSS content supplies address and duration
    // when there is no enclosure.
    expectFixtures({
        {"a Media RSS title before the item's title",
            rss("<item><media:title>1.mp3</media:title><title>The real episode title</title>" + audio + "</item>"),
            {{"episode.title", "The real episode title"}}},
        {"a nested image title before the item's title",
            rss("<item><image><title>Cover art</title><url>https://a.example/c.png</url></image>"
                "<title>The real episode title</title>"
                + audio + "</item>"),
            {{"episode.title", "The real episode title"}}},
        {"a title only in the iTunes vocabulary",
            rss("<item><itunes:title>Only iTunes</itunes:title>" + audio + "</item>"),
            {{"episode.title", "Only iTunes"}}},
        {"another vocabulary's id after the guid",
            rss("<item><guid isPermaLink=\"false\">rss-1</guid>" + audio
                + "<x:id xmlns:x=\"urn:example:other\">other-1</x:id></item>"),
            {{"episode.id", "rss-1"}}},
        {"a Media RSS description before the item's own",
            rss("<item>" + audio
                + "<media:description>Media words</media:description><description>Own words</description></item>"),
            {{"episode.description", "Own words"}}},
        {"content:encoded when there is no description",
            rss("<item>" + audio + "<content:encoded><![CDATA[<p>Full notes</p>]]></content:encoded></item>"),
            {{"episode.description", "Full notes"}}},
        // The notes read past once the description is read still hold their own elements.
        {"the description before the full notes",
            rss("<item>" + audio
                + "<description>Short notes</description><content:encoded><p>Full notes</p>"
                  "<enclosure url=\"https://a.example/inside.mp3\" type=\"audio/mpeg\"/><title>Inside</title>"
                  "</content:encoded><title>Own title</title></item>"),
            {{"episode.description", "Short notes"}, {"episode.audio", "https://a.example/1.mp3"},
                {"episode.title", "Own title"}}},
        {"the full notes before the description",
            rss("<item>" + audio
                + "<content:encoded><![CDATA[<p>Full notes</p>]]></content:encoded>"
                  "<description><![CDATA[<p>Short notes</p>]]></description></item>"),
            {{"episode.description", "Short notes"}}},
        {"Media RSS content as the only audio",
            rss("<item><guid>m-1</guid><media:group><media:content url=\"https://a.example/m.mp3\" "
                "type=\"audio/mpeg\" medium=\"audio\" duration=\"61\"/></media:group></item>"),
            {{"episode.audio", "https://a.example/m.mp3"}, {"episode.duration", "61"}}},
        {"an image's title before the channel's does not name the show",
            R"(<?xml version="1.0"?><rss version="2.0"><channel><image><title>Image alt text</title><url>https://a.example/c.png</url></image><title>The Show</title><item>)"
                + audio + "</item></channel></rss>",
            {{"title", "The Show"}, {"artwork", "https://a.example/c.png"}}},
        {"an undeclared iTunes prefix is still the iTunes vocabulary",
            R"(<?xml version="1.0"?><rss version="2.0"><channel><title>S</title><itunes:author>Maker</itunes:author><item>)"
                + audio + "</item></channel></rss>",
            {{"author", "Maker"}}},
    });
}

TEST(PodcastFeedForms, NothingInsideAnAtomSourceBelongsToTheEntry)
{
    // Each value here differs from those of the entries, so a leak shows in the result. The id
    // matters most: were it read, both entries would end up with the id urn:source-feed.
    const std::string source = R"(<source><id>urn:source-feed</id><title>Source</title>)"
                               R"(<updated>2020-06-01T00:00:00Z</updated>)"
                               R"(<link rel="enclosure" href="https://source.example/s.mp3"/></source>)";
    // The source stands last in each entry, where a parser that let later elements overwrite
    // earlier ones would take its id, title, date and audio. The expected order also shows
    // sorting: urn:e2, dated March 2024, comes before urn:e1 from February although it is written
    // second, so the fields of the first episode are those of "Two". Had the 2020 date of the
    // source been taken, both dates would be equal.
    expectFixtures({
        {"two entries copied from one source feed",
            atom("<title>Copies</title><entry><id>urn:e1</id><title>One</title><updated>2024-02-01T00:00:00Z</updated>"
                + atomAudio + source + "</entry><entry><id>urn:e2</id><title>Two</title>"
                + "<updated>2024-03-01T00:00:00Z</updated>"
                  "<link rel=\"enclosure\" href=\"https://a.example/2.mp3\"/>"
                + source + "</entry>"),
            {{"ids", "urn:e2 urn:e1"}, {"dates", "2024-03-01T00:00:00Z 2024-02-01T00:00:00Z"},
                {"episode.audio", "https://a.example/2.mp3"}, {"episode.title", "Two"}}},
    });
}

TEST(PodcastFeedForms, AtomTextConstructs)
{
    // Id and audio are appended after the element under test, so the entries differ only in their
    // text.
    const std::string entry = "<id>urn:1</id>" + atomAudio;
    // The type decides how often text is decoded. Escaped markup first becomes real markup through
    // XML; with type html the tags are then removed, giving "Why this works", while with type text
    // they are literal characters and stay. The escaped Atom 0.3 summary needs both steps: its
    // doubly escaped ampersand becomes an HTML entity after XML and a plain ampersand after HTML.
    // In XHTML, inline bold adds no space of its own, but neighbouring paragraphs are parted by
    // one, as in "First part. Second & last."
    expectFixtures({
        {"an XHTML feed title with inline markup",
            atom(
                R"(<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">The <b>Bold</b> Show</div></title><entry>)"
                + entry + "</entry>"),
            {{"title", "The Bold Show"}}},
        {"an HTML entry title",
            atom("<title>T</title><entry><title type=\"html\">Why &lt;b&gt;this&lt;/b&gt; works</title>" + entry
                + "</entry>"),
            {{"episode.title", "Why this works"}}},
        {"a plain text title keeps what looks like a tag",
            atom(
                "<title>T</title><entry><title type=\"text\">Why &lt;div&gt; tags matter</title>" + entry + "</entry>"),
            {{"episode.title", "Why <div> tags matter"}}},
        {"an XHTML summary of paragraphs",
            atom(
                R"(<title>T</title><entry><summary type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>First part.</p><p>Second &amp; last.</p></div></summary>)"
                + entry + "</entry>"),
            {{"episode.description", "First part. Second & last."}}},
        {"content fills the description when there is no summary",
            atom("<title>T</title><entry><content type=\"html\">&lt;p&gt;Show notes&lt;/p&gt;</content>" + entry
                + "</entry>"),
            {{"episode.description", "Show notes"}}},
        {"an Atom 0.3 title in base64",
            atom03("<title>T</title><entry><title mode=\"base64\">RW5jb2RlZCB0aXRsZQ==</title><id>urn:1</id>"
                   "<link rel=\"enclosure\" type=\"audio/mpeg\" href=\"https://a.example/1.mp3\"/></entry>"),
            {{"episode.title", "Encoded title"}}},
        {"an Atom 0.3 escaped HTML summary",
            atom03("<title>T</title><entry><summary type=\"text/html\" mode=\"escaped\">&lt;p&gt;Hi &amp;amp; "
                   "bye&lt;/p&gt;</summary><id>urn:1</id>"
                   "<link rel=\"enclosure\" type=\"audio/mpeg\" href=\"https://a.example/1.mp3\"/></entry>"),
            {{"episode.description", "Hi & bye"}}},
    });
}

// HTML's entities and bare ampersands, which XML does not allow, are read as a browser reads them; a
// damaged item is left out and the rest kept.
TEST(PodcastFeedForms, HTMLEntitiesAndDamagedItems)
{
    // Known HTML names become their characters, so eacute gives the UTF-8 bytes C3 A9, while an
    // unknown name such as chips keeps its ampersand and semicolon. The broken item closes its
    // title with a misspelt tag, which is fatal in strict XML; only g2 is lost, and g3 after it is
    // still read. The next two feeds add text before the declaration or a comment after the root,
    // so recovery must cope with both at once. Character reference 146 is a control code in
    // Unicode but is read as Windows-1252, giving the curly apostrophe U+2019.
    expectFixtures({
        {"undeclared HTML entities in titles and descriptions",
            rss("<item><title>Caf&eacute; &amp; more</title>" + audio
                + "<description>&zeta; is a letter</description></item>"),
            {{"episode.title", "Caf\xC3\xA9 & more"}, {"episode.description", "\xCE\xB6 is a letter"}}},
        {"a bare ampersand in an address",
            rss("<item><title>Q&A</title><enclosure url=\"https://a.example/x.mp3?a=1&b=2\"/></item>"),
            {{"episode.title", "Q&A"}, {"episode.audio", "https://a.example/x.mp3?a=1&b=2"}}},
        {"RSS 0.91 with its document type and an HTML entity",
            R"(<?xml version="1.0"?><!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN" "http://my.netscape.com/publish/formats/rss-0.91.dtd">)"
            "<rss version=\"0.91\"><channel><title>Caf&eacute;</title><item>"
                + audio + "</item></channel></rss>",
            {{"title", "Caf\xC3\xA9"}}},
        {"an entity no one declares stays as text",
            rss("<item><title>Fish &chips; tonight</title>" + audio + "</item>"),
            {{"episode.title", "Fish &chips; tonight"}}},
        {"a damaged item among good ones",
            rss("<item><guid>g1</guid>" + audio + "</item><item><guid>g2</guid><title>Broken</titel>" + audio
                + "</item><item><guid>g3</guid>" + audio + "</item>"),
            {{"ids", "g1 g3"}, {"title", "The Show"}}},
        {"a server's warning before the declaration, and a damaged item",
            "Warning: Undefined variable $x in /var/www/feed.php on line 3\n"
                + rss("<item><guid>g1</guid>" + audio + "</item><item><guid>g2</guid><title>Broken</titel>" + audio
                    + "</item>"),
            {{"ids", "g1"}}},
        {"a damaged item, and a generator's comment after the end",
            rss("<item><guid>g1</guid>" + audio + "</item><item><guid>g2</guid><title>Broken</titel>" + audio
                + "</item>")
                + "\n<!-- generated in 0.12 s -->\n",
            {{"ids", "g1"}}},
        {"entities of HTML in a CDATA description",
            rss("<item>" + audio
                + "<description><![CDATA[don&#146;t &ldquo;quote&rdquo; &copy;]]></description></item>"),
            {{"episode.description", "don\xE2\x80\x99t \xE2\x80\x9Cquote\xE2\x80\x9D \xC2\xA9"}}},
        {"script and style bodies are no text",
            rss("<item>" + audio
                + "<description><![CDATA[<style>p { color: red }</style><p>Words</p><script>alert('x')</script>]]>"
                  "</description></item>"),
            {{"episode.description", "Words"}}},
    });
}

TEST(PodcastFeedForms, DatesOfEveryVocabulary)
{
    // In RSS 1.0 the image and the items are siblings of the channel, not its children, so a
    // parser that looks only inside the channel would find neither. There is no guid here: the
    // episode's id comes from rdf:about, and the audio's address from rdf:resource in place of a
    // url attribute.
    const std::string rdf
        = R"(<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:enc="http://purl.oclc.org/net/rss_2.0/enc#">
        <channel rdf:about="https://a.example/"><title>RDF Show</title></channel>
        <image rdf:about="https://a.example/i.png"><url>https://a.example/i.png</url></image>
        <item rdf:about="https://a.example/1"><title>One</title><dc:date>2024-01-02T10:00:00Z</dc:date>
          <enc:enclosure rdf:resource="https://a.example/1.mp3" enc:type="audio/mpeg"/></item></rdf:RDF>)";
    // Where an entry has several dates, the one for publication wins over the one for
    // modification, whichever is written first: dcterms:modified precedes dcterms:issued here and
    // still loses. A date without a time means midnight UTC, and the Atom 0.3 time without a zone
    // is read as UTC, so 12:00:00 stays 12:00:00Z. An unreadable pubDate after a good one must not
    // clear the value already read.
    expectFixtures({
        {"RSS 1.0 with dc:date and an enclosure module", rdf,
            {{"title", "RDF Show"}, {"artwork", "https://a.example/i.png"}, {"episode.date", "2024-01-02T10:00:00Z"},
                {"episode.audio", "https://a.example/1.mp3"}, {"episode.id", "https://a.example/1"}}},
        {"dcterms dates",
            rss("<item>" + audio
                + "<dcterms:modified>2024-05-01</dcterms:modified>"
                  "<dcterms:issued>2024-04-01</dcterms:issued></item>"),
            {{"episode.date", "2024-04-01T00:00:00Z"}}},
        {"Atom 0.3 issued before modified",
            atom03("<title>T</title><entry><id>urn:1</id><modified>2024-03-05T00:00:00Z</modified>"
                   "<issued>2024-03-01T12:00:00</issued>"
                   "<link rel=\"enclosure\" type=\"audio/mpeg\" href=\"https://a.example/1.mp3\"/></entry>"),
            {{"episode.date", "2024-03-01T12:00:00Z"}}},
        {"Atom published before a later updated",
            atom("<title>T</title><entry><id>urn:1</id><published>2024-03-01T08:00:00Z</published>"
                 "<updated>2024-03-09T08:00:00Z</updated>"
                + atomAudio + "</entry>"),
            {{"episode.date", "2024-03-01T08:00:00Z"}}},
        {"a date that does not read leaves the one that did",
            rss("<item>" + audio + "<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate><pubDate>soon</pubDate></item>"),
            {{"episode.date", "2024-01-01T10:00:00Z"}}},
    });
    // 2003-06-10T04:00:00Z in the forms publishers write.
    const Date instant = Date::fromUnix(1055217600);
    // Local times are chosen so that the zone brings them back to the same instant: 05:00 CET and
    // 06:00 MEST are both 04:00 UTC. The short American names mean standard time even in June, so
    // ET is five hours behind and 23:00 on the 9th is 04:00 on the 10th, while AT is four behind.
    // Of the single letters, N counts as one hour ahead of UTC and E as five behind. A bare date
    // is midnight UTC, hence four hours less, and the two-digit year 03 is 2003.
    const struct {
        const char* text;
        Date date;
    } forms[]{
        {"Tue, 10 Jun 2003 04:00 GMT", instant},
        {"Tue, 10 Jun 2003 4:00:00 GMT", instant},
        {"Tue, 3 Jun 2003 04:00:00 GMT", instant - 7 * 86400},
        {"10 Jun 2003 04:00:00 GMT", instant},
        {"Tuesday, 10 June 2003 04:00:00 GMT", instant},
        {"Tue, 10 Jun 03 04:00:00 GMT", instant},
        {"Tue, 10 Jun 2003 05:00:00 BST", instant},
        {"Tue, 10 Jun 2003 05:00:00 CET", instant},
        {"Tue, 10 Jun 2003 05:00:00 MET", instant},
        {"Tue, 10 Jun 2003 06:00:00 MEST", instant},
        {"Tue, 10 Jun 2003 00:00:00 AT", instant},
        {"Mon, 9 Jun 2003 23:00:00 ET", instant},
        {"Mon, 9 Jun 2003 22:00:00 CT", instant},
        {"Mon, 9 Jun 2003 21:00:00 MT", instant},
        {"Mon, 9 Jun 2003 20:00:00 PT", instant},
        {"Tue, 10 Jun 2003 04:00:00 Z", instant},
        {"Tue, 10 Jun 2003 05:00:00 N", instant},
        {"Mon, 9 Jun 2003 23:00:00 E", instant},
        {"2003-06-10T04:00:00.5Z", instant + 0.5},
        {"2003-06-10T04:00:00.123456Z", instant + 0.123456},
        {"2003-06-10t04:00:00z", instant},
        {"2003-06-10T06:00+02:00", instant},
        {"2003-06-10", instant - 4 * 3600},
    };
    for (const auto& form : forms) {
        const auto date = PodcastFeedParser::parseDate(form.text);
        EXPECT_TRUE(date) << form.text;
        // The expectation above does not stop the test, so an unread date is skipped here before
        // it is dereferenced and the remaining forms still run.
        if (date) {
            // The tolerance absorbs floating-point rounding but still notices a lost digit:
            // reading .123456 as .12345 would be off by 0.000006, six times the limit.
            EXPECT_NEAR(date->sinceReference, form.date.sinceReference, 1e-6) << form.text;
        }
    }
    // Each text breaks one thing: an unknown month, an unknown zone, a thirteenth month, a decimal
    // point with no digits, a missing time, and no date at all. The time is required only in the
    // form with a month name; the ISO form is accepted as a bare date in the table above. Refusing
    // an unknown zone matters, since guessing UTC would give a wrong instant unnoticed.
    for (const char* bad : {"Tue, 10 Foo 2003 04:00:00 GMT", "Tue, 10 Jun 2003 04:00:00 XYZ", "2003-13-10",
             "2003-06-10T04:00:00.Z", "Tue, 10 Jun 2003", "yesterday"}) {
        EXPECT_FALSE(PodcastFeedParser::parseDate(bad)) << bad;
    }
}

// Encodes UTF-8 text as big-endian units of two or four bytes with no byte-order mark. With width
// 2 just the low 16 bits of a character are written and no surrogate pairs are made, so the text
// must stay within U+FFFF; the highest character used here is U+201D.
std::string bigEndian(const std::string& utf8, int width)
{
    std::string bytes;
    // Going through code points yields one number per character, so the letter é, two bytes in
    // UTF-8, becomes 00 E9 at width 2 and 00 00 00 E9 at width 4.
    for (const char32_t c : QString::fromStdString(utf8).toUcs4()) {
        // The two high bytes exist only in the four-byte form and must be written first to keep
        // the order big-endian.
        if (width == 4) {
            bytes += static_cast<char>((c >> 24) & 0xFF);
            bytes += static_cast<char>((c >> 16) & 0xFF);
        }
        bytes += static_cast<char>((c >> 8) & 0xFF);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

TEST(PodcastFeedForms, EncodingsAsTheyAreLabelled)
{
    // Has no XML declaration because each encoding below puts its own in front. The curly quotes
    // lie outside Latin-1, so they fill both bytes of a UTF-16 unit and expose a decoder that
    // handles only one. When editing, note that a hex escape swallows any hex digits that follow
    // it; the letters after these escapes are not hex digits.
    const std::string body
        = "<rss version=\"2.0\"><channel><title>Caf\xC3\xA9 \xE2\x80\x9Cradio\xE2\x80\x9D</title><item>" + audio
        + "</item></channel></rss>";
    // In true ISO-8859-1 the bytes 92, 93 and 94 are control codes; the label is read as
    // Windows-1252, which makes them the curly apostrophe and quotes, while E9 is é in both.
    // Without a byte-order mark the encoding shows in the first character: the opening angle
    // bracket is 00 3C in big-endian UTF-16 and 00 00 00 3C in UTF-32. The declaration is itself
    // in that encoding, so its label can't be read before the unit width is known.
    expectFixtures({
        {"Windows-1252 declared ISO-8859-1",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\"><channel><title>don\x92t "
            "\x93quote\x94 caf\xE9</title><item>"
                + audio + "</item></channel></rss>",
            {{"title", "don\xE2\x80\x99t \xE2\x80\x9Cquote\xE2\x80\x9D caf\xC3\xA9"}}},
        {"UTF-16 big-endian without a byte-order mark",
            bigEndian("<?xml version=\"1.0\" encoding=\"utf-16\"?>" + body, 2),
            {{"title", "Caf\xC3\xA9 \xE2\x80\x9Cradio\xE2\x80\x9D"}}},
        {"UTF-32 big-endian without a byte-order mark",
            bigEndian("<?xml version=\"1.0\" encoding=\"utf-32\"?>" + body, 4),
            {{"title", "Caf\xC3\xA9 \xE2\x80\x9Cradio\xE2\x80\x9D"}}},
        {"UTF-16 little-endian with a byte-order mark",
            "\xFF\xFE" +
                [&] {
                    std::string little = bigEndian("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, 2);
                    // Swapping the two bytes of each unit turns 00 3C into 3C 00, which is the
                    // little-endian form. The bound i + 1 keeps the swap inside the string. The
                    // mark FF FE is put in front afterwards and is already in little-endian order.
                    for (std::size_t i = 0; i + 1 < little.size(); i += 2) {
                        std::swap(little[i], little[i + 1]);
                    }
                    return little;
                }(),
            {{"title", "Caf\xC3\xA9 \xE2\x80\x9Cradio\xE2\x80\x9D"}}},
    });
}

TEST(PodcastFeedForms, AddressesAuthorsAndCovers)
{
    // Relative addresses follow the usual URL rules: under a base ending in shows/, "../art/1.png"
    // climbs to the root of the host, and against show/feed.xml the last segment is dropped before
    // "audio/ep.mp3" is added. Authors come out as name, then email in parentheses, whichever was
    // written first and whether RSS puts the name in parentheses or the email in angle brackets.
    // The iTunes author is not taken apart, so "(Official)" survives. A url inside an author is
    // not artwork, unlike one inside an image.
    expectFixtures({
        {"an Atom enclosure link with its address as text",
            atom("<title>T</title><entry><id>urn:1</id><link rel=\"enclosure\" "
                 "type=\"audio/mpeg\">https://a.example/t.mp3</link></entry>"),
            {{"episode.audio", "https://a.example/t.mp3"}}},
        {"an iTunes image link",
            rss(R"(<itunes:link rel="image" type="image/jpeg" href="https://a.example/cover.jpg"/><item>)" + audio
                + "</item>"),
            {{"artwork", "https://a.example/cover.jpg"}}},
        {"relative addresses under xml:base",
            rss(R"(<item><guid>g</guid><enclosure url="ep1.mp3" type="audio/mpeg"/><itunes:image href="../art/1.png"/></item>)",
                R"( xml:base="https://cdn.example/shows/")"),
            {{"episode.audio", "https://cdn.example/shows/ep1.mp3"},
                {"episode.artwork", "https://cdn.example/art/1.png"}}},
        {"a relative enclosure under the feed's own address",
            rss(R"(<item><guid>g</guid><enclosure url="audio/ep.mp3" type="audio/mpeg"/></item>)"),
            {{"episode.audio", "https://feeds.example/show/audio/ep.mp3"}, {"episode.id", "g"}},
            "https://feeds.example/show/feed.xml"},
        {"a relative Atom id under xml:base",
            atom("<title>T</title><entry xml:base=\"https://a.example/e/\"><id>42</id><link rel=\"enclosure\" "
                 "href=\"42.mp3\"/></entry>"),
            {{"episode.id", "https://a.example/e/42"}, {"episode.audio", "https://a.example/e/42.mp3"}}},
        {"an Atom author's name and email",
            atom("<title>T</title><author><name>Someone</name><email>s@a.example</email></author><entry><id>urn:1</id>"
                + atomAudio + "</entry>"),
            {{"author", "Someone (s@a.example)"}}},
        {"an Atom author's email before the name, and a page",
            atom("<title>T</title><author><email> s@a.example </email><uri>https://a.example/</uri><name>Some "
                 "One</name></author><entry><id>urn:1</id>"
                + atomAudio + "</entry>"),
            {{"author", "Some One (s@a.example)"}}},
        {"an RSS managing editor",
            rss("<managingEditor>editor@a.example (Jane Doe)</managingEditor><item>" + audio + "</item>"),
            {{"author", "Jane Doe (editor@a.example)"}}},
        {"an RSS author with the email in angle brackets",
            rss("<author>Jane Doe &lt;editor@a.example&gt;</author><item>" + audio + "</item>"),
            {{"author", "Jane Doe (editor@a.example)"}}},
        {"an iTunes author as it is",
            rss("<itunes:author>Dock Workers (Official)</itunes:author><item>" + audio + "</item>"),
            {{"author", "Dock Workers (Official)"}}},
        {"an Atom 0.3 author's home page is no cover",
            atom03(
                "<title>T</title><author><name>N</name><url>https://a.example/home</url></author><entry>"
                "<id>urn:1</id><link rel=\"enclosure\" type=\"audio/mpeg\" href=\"https://a.example/1.mp3\"/></entry>"),
            {{"artwork", "(none)"}, {"author", "N"}}},
        {"an Atom logo",
            atom("<title>T</title><logo>https://a.example/logo.png</logo><entry><id>urn:1</id>" + atomAudio
                + "</entry>"),
            {{"artwork", "https://a.example/logo.png"}}},
    });
}

// Forms other podcast catchers read: an XHTML body, Atom content in base64, relative Atom ids.
TEST(PodcastFeedForms, BodiesBase64ContentAndRelativeIds)
{
    // Starts with a space because it is pasted directly after the element's name. It makes the
    // body element XHTML, distinct from RSS's own unprefixed elements.
    const std::string xhtml = R"( xmlns="http://www.w3.org/1999/xhtml")";
    // Body text keeps paragraphs apart by a space and drops scripts and frames along with their
    // fallback text. Content of an unfamiliar media type is decoded from base64 even with a line
    // break inside, but a picture gives no description. An Atom id is a reference, so
    // "episodes/42" is resolved against the feed's address; ids with a scheme, like urn or tag,
    // stay, as does "not an address". An RSS guid is an opaque string, so "42" remains "42" even
    // when the feed's address is known. Undated entries keep the order of the document.
    expectFixtures({
        {"an RSS item's XHTML body",
            rss("<item>" + audio + "<body" + xhtml
                + "><p>Notes &amp; <b>more</b></p><script>track()</script><iframe src=\"https://a.example/x\">Your "
                  "browser shows no frames</iframe><p>Last</p></body></item>"),
            {{"episode.description", "Notes & more Last"}}},
        {"an xhtml:body",
            rss("<item>" + audio
                + R"(<xhtml:body xmlns:xhtml="http://www.w3.org/1999/xhtml"><xhtml:p>Notes</xhtml:p><xhtml:script>x()</xhtml:script></xhtml:body></item>)"),
            {{"episode.description", "Notes"}}},
        {"a description before the body",
            rss("<item>" + audio + "<description>Short</description><body" + xhtml + "><p>Long</p></body></item>"),
            {{"episode.description", "Short"}}},
        {"a frame in an HTML description",
            rss("<item>" + audio
                + "<description><![CDATA[<p>Hi</p><IFRAME src=\"https://a.example/\">fallback</IFRAME>"
                  "<frameset><frame src=\"a\"><noframes>x</noframes></frameset>]]></description></item>"),
            {{"episode.description", "Hi"}}},
        {"Atom content of another media type, in base64",
            atom("<title>T</title><entry><id>urn:1</id>" + atomAudio
                + R"(<content type="application/octet-stream">Tm90ZXMgZnJvbSB0aGUg
                aGFyYm91cg==</content></entry>)"),
            {{"episode.description", "Notes from the harbour"}}},
        {"Atom content of a picture is no description",
            atom("<title>T</title><entry><id>urn:1</id>" + atomAudio
                + R"(<content type="image/png">iVBORw0KGgoAAAANSUhEUg==</content></entry>)"),
            {{"episode.description", "(none)"}}},
        {"Atom content of plain text and of XML",
            atom("<title>T</title><entry><id>urn:1</id>" + atomAudio
                + R"(<content type="text/plain">Plain &amp; simple</content></entry><entry><id>urn:2</id>)" + atomAudio
                + R"(<content type="application/x-notes+xml"><n><p>In XML</p></n></content></entry>)"),
            {{"ids", "urn:1 urn:2"}, {"episode.description", "Plain & simple"}}},
        {"a relative Atom id under the feed's address",
            atom("<title>T</title><entry><id>episodes/42</id>" + atomAudio + "</entry>"),
            {{"episode.id", "https://feeds.example/show/episodes/42"}}, "https://feeds.example/show/feed.xml"},
        {"absolute Atom ids stay as they are",
            atom("<title>T</title><entry><id>tag:a.example,2024:1</id>" + atomAudio
                + "</entry><entry><id>urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a</id>" + atomAudio
                + "</entry><entry><id>not an address</id>" + atomAudio + "</entry>"),
            {{"ids", "tag:a.example,2024:1 urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a not an address"}},
            "https://feeds.example/show/feed.xml"},
        {"an RSS guid is no address of the feed", rss("<item><guid>42</guid>" + audio + "</item>"),
            {{"episode.id", "42"}}, "https://feeds.example/show/feed.xml"},
    });
    // The second entry's XML content is its text.
    const auto feed = PodcastFeedParser::parse(atom("<title>T</title><entry><id>urn:2</id>" + atomAudio
        + R"(<content type="application/x-notes+xml"><n><p>In XML</p></n></content></entry>)"));
    // Fatal, because the next line reads the parsed value, which a refused feed does not have.
    ASSERT_TRUE(feed);
    // Parsed as a feed of its own because valueOf reads the description of the first episode only,
    // so the table above could not check this one.
    EXPECT_EQ(feed.value().episodes[0].descriptionText, "In XML");
}

} // namespace quillfen::podcast_feed_forms_test
