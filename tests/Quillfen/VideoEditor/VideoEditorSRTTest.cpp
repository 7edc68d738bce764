/*
 * Pins down how SubRip text becomes captions and back: parse() gives either the full list of cues
 * sorted by start or a single failure, and format() writes numbered blocks that parse() is
 * expected to read again. Files that should be read go through expectCues(), while refused ones
 * are compared by kind of failure and, where one cue is to blame, by its place and line.
 * numberedCues() and utf16() build inputs that are too long or too awkward to write out. The tests
 * share no state, so they can run in any order.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace quillfen::videoeditor_srt_test {

namespace {

using VideoEditorSRT::Failure;

// What a parsed caption should hold, without an id, since the reader gives captions ids of its own
// that a test cannot predict.
struct Cue {
    double start;
    double end;
    std::string text;
};

// "N\nstart --> end\ntext\n\n" for cue n lasting a second from second n.
std::string numberedCues(int count, const std::string& text = "x")
{
    std::string file;
    for (int n = 0; n < count; ++n) {
        // Each cue ends exactly where the next one starts, which is allowed, so a file from here
        // can fail on its size or count but not on overlap. With a one-line text each cue takes
        // four lines, the blank one included, and the line number expected for a bad cue relies on
        // that.
        file += std::to_string(n + 1) + "\n" + VideoEditorSRT::formatTimestamp(n) + " --> "
            + VideoEditorSRT::formatTimestamp(n + 1) + "\n" + text + "\n\n";
    }
    return file;
}

std::string utf16(const std::string& ascii, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        // Every character becomes two bytes, one of them zero, so this holds for ASCII input only.
        // The braces build the string from a list of characters; a C string would end at the zero
        // byte.
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

void expectCues(const std::string& data, const std::vector<Cue>& expected, const std::string& label)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next input. The
    // label tells which input it was.
    const auto read = VideoEditorSRT::parse(data);
    ASSERT_TRUE(read) << label << ": " << VideoEditorSRT::message(read.error());
    // The sizes must agree before the loop, which indexes the parsed list by the expected one.
    ASSERT_EQ(read.value().size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(read.value()[i].start, expected[i].start) << label << " cue " << i;
        EXPECT_DOUBLE_EQ(read.value()[i].end, expected[i].end) << label << " cue " << i;
        EXPECT_EQ(read.value()[i].text, expected[i].text) << label << " cue " << i;
    }
}

} // namespace

// One pair of cues is written in many forms, and each form must give the same result, line breaks
// inside the text coming back as a single line feed.
TEST(VideoEditorSRT, ReadsCuesInEveryEncodingAndLineEndTheSame)
{
    const std::string plain
        = "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n";
    const std::vector<Cue> cues{{1, 2.5, "Hello\nthere"}, {3, 4, "Bye"}};
    std::string crlf;
    std::string cr;
    // Both variants are derived from the plain text, so the line ends are the only thing that
    // differs.
    for (const char c : plain) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    expectCues(plain, cues, "line feeds");
    expectCues("\xEF\xBB\xBF" + crlf, cues, "byte-order mark and CR LF");
    expectCues(cr, cues, "lone CR");
    // Every U+FEFF goes, not only the first.
    expectCues("1\n00:00:01,000 --> 00:00:02,500\nHel\xEF\xBB\xBFlo\nthere\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n",
        cues, "inner mark");
    // The mark is what makes UTF-16 readable: the same encoding without it is among the refused
    // files further down.
    expectCues(utf16(plain, false, true), cues, "UTF-16 little-endian with mark");
    expectCues(utf16(plain, true, true), cues, "UTF-16 big-endian with mark");
    // Spaces and tabs alone separate cues; runs of separators, and at both ends, are harmless.
    expectCues(
        "\n \t\n1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n \t \n\n\n00:00:03,000 --> 00:00:04,000\nBye\n\n", cues,
        "blank lines");
    // Accented letters and grapheme clusters in UTF-8 are kept.
    expectCues("00:00:01,000 --> 00:00:02,000\nH\xC3\xA9llo \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n",
        {{1, 2, "H\xC3\xA9llo \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}}, "UTF-8 text");
}

// Shows how lenient the reader is. The index may be absent, signed or padded with spaces, and it
// doesn't decide the order. Hours, minutes and seconds may have one digit, the fraction may follow
// a comma or a full stop, and a doubled colon counts as one. Minutes may have a fraction too:
// 00:01.5:00 is 1.5 * 60 = 90 seconds. A cue whose text is only tags is kept with an empty text.
TEST(VideoEditorSRT, IndexLinesTimingLinesAndText)
{
    const struct {
        std::string data;
        std::vector<Cue> cues;
    } cases[] = {
        {"00:00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
        {"007\n00:00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
        {"+3\n00:00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
        {" -3 \n00:00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
        {"00:00:01.500-->00:00:02.250\nHi\n", {{1.5, 2.25, "Hi"}}},
        {"0:0:1,5 --> 0:0:2\nHi\n", {{1.5, 2, "Hi"}}},
        {"00::00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
        {"00:01.5:00 --> 00:02:00\nHi\n", {{90, 120, "Hi"}}},
        {"998:00:00,000 --> 999:59:59,999\nHi\n", {{998 * 3600.0, 999 * 3600 + 59 * 60 + 59.999, "Hi"}}},
        // Only lower-case bold, italic and underline tags go; the rest of the markup stays.
        {"00:00:01,000 --> 00:00:02,000\n<i>Hello</i> <b>big</b> <u>u</u>\n", {{1, 2, "Hello big u"}}},
        {"00:00:01,000 --> 00:00:02,000\n<I>Hello</I> <font color=\"red\">x</font> {b}\n",
            {{1, 2, "<I>Hello</I> <font color=\"red\">x</font> {b}"}}},
        {"00:00:01,000 --> 00:00:02,000\n<i></i>\n", {{1, 2, ""}}},
        // Spaces around text lines stay.
        {"00:00:01,000 --> 00:00:02,000\n  A\nB  \n", {{1, 2, "  A\nB  "}}},
        // Out of order comes back sorted; touching cues are fine.
        {"2\n00:00:02,000 --> 00:00:03,000\nB\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n", {{1, 2, "A"}, {2, 3, "B"}}},
    };
    // The data doubles as the label, so a failure prints the input that caused it.
    for (const auto& c : cases)
        expectCues(c.data, c.cues, c.data);
}

// Any fault fails the whole file, even when good cues come before it. The rows also fix which
// failure wins when a file has several faults.
TEST(VideoEditorSRT, DamagedFilesGiveTheirFailureAndNeverAPartialList)
{
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    // Pads a valid file with spaces to exactly the byte limit. The replacement has the same length
    // as what it overwrites, so the size stays put, and the spaces form a blank last line that
    // adds nothing to the cue.
    std::string exactly(VideoEditorSRT::maximumBytes, ' ');
    exactly.replace(0, cue.size(), cue);
    std::string oneMore = exactly + " ";
    // In UTF-8 the byte E9 opens a three-byte sequence, and the letter after it cannot continue
    // one.
    std::string latin1 = "1\n00:00:01,000 --> 00:00:02,000\nH\xE9llo\n";
    // Size is judged before encoding: 2,000,001 bytes of FF are too large, not invalid. Overlap is
    // judged last, so a malformed block or a text that is too long is reported even when cues also
    // overlap. It is looked for in sorted order: 1 to 5.5 and 5 to 6 collide although the later
    // cue is given first. A line break counts towards the length, so 1000 + 1 + 1000 characters
    // make 2,001. Data holding zero bytes needs an explicit length, as the lone surrogate has.
    const struct {
        std::string label;
        std::string data;
        Failure failure;
    } cases[] = {
        {"empty", "", Failure::invalid},
        {"blank lines only", "\n \n\t\n", Failure::invalid},
        {"2,000,001 bytes, not SubRip", std::string(2'000'001, '\xFF'), Failure::tooLarge},
        {"2,000,001 bytes", oneMore, Failure::tooLarge},
        {"Latin-1", latin1, Failure::invalid},
        {"UTF-16 without mark", utf16(cue, false, false), Failure::invalid},
        {"odd UTF-16",
            "\xFF\xFE"
            "1\0\n",
            Failure::invalid},
        {"lone surrogate", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), Failure::invalid},
        {"UTF-8 surrogate", "1\n00:00:01,000 --> 00:00:02,000\n\xED\xA0\x80\n", Failure::invalid},
        {"overlong UTF-8", "1\n00:00:01,000 --> 00:00:02,000\n\xC0\xAF\n", Failure::invalid},
        {"index with a full stop", "1.\n00:00:01,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"index past 64 bits", "99999999999999999999\n00:00:01,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"minutes and seconds only", "01:02,500 --> 01:03,000\nHi\n", Failure::invalid},
        {"minutes of 60", "00:60:00,000 --> 00:61:00,000\nHi\n", Failure::invalid},
        {"seconds of 60", "00:00:60,000 --> 00:01:01,000\nHi\n", Failure::invalid},
        {"hours of 1000", "1000:00:00,000 --> 1000:00:01,000\nHi\n", Failure::invalid},
        {"negative minutes", "00:-01:00,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"not a number", "nan:00:01 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"infinite", "inf:00:01 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"letters", "00:00:0a,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"position after the end", "1\n00:00:01,000 --> 00:00:02,000 X1:10 X2:20 Y1:5 Y2:6\nHi\n", Failure::invalid},
        {"two arrows", "00:00:01,000 --> 00:00:02,000 --> 00:00:03,000\nHi\n", Failure::invalid},
        {"no arrow", "1\n00:00:01,000 -> 00:00:02,000\nHi\n", Failure::invalid},
        {"start equals end", "1\n00:00:02,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"backwards", "1\n00:00:03,000 --> 00:00:02,000\nHi\n", Failure::invalid},
        {"no text", "1\n00:00:01,000 --> 00:00:02,000\n", Failure::invalid},
        {"index only", "1\n", Failure::invalid},
        {"a good cue then a bad one", cue + "\n2\n00:00:05,000 --> 00:00:04,000\nBad\n", Failure::invalid},
        {"2,001 characters", "00:00:01,000 --> 00:00:02,000\n" + std::string(2001, 'x') + "\n", Failure::tooLarge},
        {"line breaks count",
            "00:00:01,000 --> 00:00:02,000\n" + std::string(1000, 'x') + "\n" + std::string(1000, 'x') + "\n",
            Failure::tooLarge},
        {"5,001 cues", numberedCues(5001), Failure::tooLarge},
        {"overlap by 1 ms", "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:01,999 --> 00:00:03,000\nB\n", Failure::overlap},
        {"overlap given out of order", "00:00:05,000 --> 00:00:06,000\nB\n\n00:00:01,000 --> 00:00:05,500\nA\n",
            Failure::overlap},
        {"malformed first block before an overlap",
            "1\nnonsense\nA\n\n00:00:01,000 --> 00:00:03,000\nB\n\n00:00:02,000 --> 00:00:04,000\nC\n",
            Failure::invalid},
        {"too long text before an overlap",
            "00:00:01,000 --> 00:00:03,000\nB\n\n00:00:02,000 --> 00:00:04,000\n" + std::string(2001, 'x') + "\n",
            Failure::tooLarge},
    };
    for (const auto& c : cases) {
        const auto read = VideoEditorSRT::parse(c.data);
        // The error may be looked at only once the read is known to have failed, hence ASSERT
        // here.
        ASSERT_FALSE(read) << c.label;
        EXPECT_EQ(read.error(), c.failure) << c.label;
    }

    // The limits themselves are read: 2,000,000 bytes, 5,000 cues, 2,000 characters (a line break and a
    // cluster of several code points each count as one).
    ASSERT_TRUE(VideoEditorSRT::parse(exactly));
    // One cue fewer than the refused 5,001, and the full count must come back.
    const auto most = VideoEditorSRT::parse(numberedCues(5000));
    ASSERT_TRUE(most);
    EXPECT_EQ(most.value().size(), 5000u);
    EXPECT_TRUE(VideoEditorSRT::parse("00:00:01,000 --> 00:00:02,000\n" + std::string(2000, 'x') + "\n"));
    // 999 + 1 + 1000 is exactly 2,000 with the line break.
    EXPECT_TRUE(VideoEditorSRT::parse(
        "00:00:01,000 --> 00:00:02,000\n" + std::string(999, 'x') + "\n" + std::string(1000, 'x') + "\n"));
    // These are 6,000 bytes and 4,000 code points but 2,000 clusters, so counting by either of the
    // smaller units would refuse the text.
    std::string accents;
    for (int i = 0; i < 2000; ++i)
        accents += "e\xCC\x81"; // e and a combining acute accent
    EXPECT_TRUE(VideoEditorSRT::parse("00:00:01,000 --> 00:00:02,000\n" + accents + "\n"));
    // The tags bring the raw line to 2,007 characters; it passes because they are removed before
    // the length is measured.
    EXPECT_TRUE(VideoEditorSRT::parse("00:00:01,000 --> 00:00:02,000\n" + std::string(2000, 'x') + "<i></i>\n"));
}

// A file refused for one bad cue names it: its place among the cues and the line it begins on, blank
// lines and CR LF counted as the user's editor counts them; a failure of the whole file names none.
TEST(VideoEditorSRT, TheCueThatCannotBeReadIsNamed)
{
    const std::string invalid = "Invalid SRT. Use numbered cues with start --> end timestamps and text.";
    std::string file = numberedCues(36);
    // The extra line feed makes two blank lines in a row, which must move the line number but not
    // the cue number. Cue 38 is good and changes nothing.
    file += "\n37\n00:02:00,000 -> 00:02:01,000\nNo arrow\n\n38\n00:03:00,000 --> 00:03:01,000\nFine\n";
    const auto read = VideoEditorSRT::parse(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().cue, 37u);
    EXPECT_EQ(read.error().line, 36u * 4 + 2) << "after 36 cues of four lines and one more blank line";
    EXPECT_EQ(VideoEditorSRT::message(read.error()), invalid + " Cue 37, line 146, cannot be read.");

    const auto windows = VideoEditorSRT::parse("1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n2\r\nnonsense\r\nB\r\n");
    ASSERT_FALSE(windows);
    EXPECT_EQ(VideoEditorSRT::message(windows.error()), invalid + " Cue 2, line 5, cannot be read.");

    // An empty file and one that cannot be decoded have no cue to blame, so the message ends after
    // the general sentence. The second string needs its length because its third byte is zero.
    for (const std::string& whole : {std::string(), std::string("\xFF\xFE\x00\xD8", 4)}) {
        const auto failed = VideoEditorSRT::parse(whole);
        ASSERT_FALSE(failed);
        EXPECT_EQ(VideoEditorSRT::message(failed.error()), invalid);
    }
}

// The byte limit and the cue limit must each stop a huge file without help from the other.
TEST(VideoEditorSRT, AHundredThousandCuesFailWithoutReadingThemAll)
{
    // Far past the cue limit (about 2.9 MB): too large by its size; a file kept under 2 MB with more
    // than 5,000 cues fails by its count.
    EXPECT_EQ(VideoEditorSRT::parse(numberedCues(100'000)).error(), Failure::tooLarge);
    std::string compact;
    // A block takes 21 or 23 bytes, so the size stops the loop at over 80,000 cues, still below
    // the byte limit. The times repeat every 60 cues and therefore overlap, yet the answer must be
    // too large: the count is settled before overlaps are looked for.
    for (int n = 0; n < 100'000 && compact.size() < 1'900'000; ++n)
        compact += "0:0:" + std::to_string(n % 60) + " --> 0:0:" + std::to_string(n % 60) + ".5\nx\n\n";
    EXPECT_EQ(VideoEditorSRT::parse(compact).error(), Failure::tooLarge);
}

// The writer numbers captions in the order given and doesn't sort them, whereas the reader sorts
// by start.
TEST(VideoEditorSRT, TheWriterGivesNumberedBlocksAndRoundTrips)
{
    EXPECT_EQ(VideoEditorSRT::format({}), "");
    EXPECT_EQ(VideoEditorSRT::format({{Uuid::random(), 1.5, 3.25, "Hi"}}), "1\n00:00:01,500 --> 00:00:03,250\nHi\n");
    EXPECT_EQ(VideoEditorSRT::format({{Uuid::random(), 5, 6, "B"}, {Uuid::random(), 1, 2, "A\nsecond"}}),
        "1\n00:00:05,000 --> 00:00:06,000\nB\n\n2\n00:00:01,000 --> 00:00:02,000\nA\nsecond\n");

    // Times are rounded to whole milliseconds before they are split into fields, so 59.9996
    // becomes 60,000 ms and carries into the minutes instead of showing 60 seconds. Half a
    // millisecond rounds up: 62.5 ms gives 063. Negative times and NaN are written as zero, and
    // hours may grow past two digits.
    const struct {
        double seconds;
        const char* text;
    } stamps[] = {
        {-2, "00:00:00,000"},
        {std::nan(""), "00:00:00,000"},
        {0.0625, "00:00:00,063"},
        {0.0005, "00:00:00,001"},
        {59.9996, "00:01:00,000"},
        {3723.004, "01:02:03,004"},
        {360'000, "100:00:00,000"},
    };
    for (const auto& stamp : stamps)
        EXPECT_EQ(VideoEditorSRT::formatTimestamp(stamp.seconds), stamp.text) << stamp.seconds;

    // What the writer gives, the reader reads back (ids aside).
    const std::vector<VideoEditorCaption> captions{{Uuid::random(), 0.5, 1.25, "One"},
        {Uuid::random(), 1.25, 4, "Two\n  lines  "}, {Uuid::random(), 3600.001, 3700, "{\\an8}<font>Top</font>"}};
    // The captions are already in order of start, so sorting in the reader leaves the positions
    // comparable. The second starts where the first ends, and its inner spaces and the unknown
    // markup of the third must survive.
    const auto read = VideoEditorSRT::parse(VideoEditorSRT::format(captions));
    ASSERT_TRUE(read);
    ASSERT_EQ(read.value().size(), captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i) {
        EXPECT_DOUBLE_EQ(read.value()[i].start, captions[i].start);
        EXPECT_DOUBLE_EQ(read.value()[i].end, captions[i].end);
        EXPECT_EQ(read.value()[i].text, captions[i].text);
        // The format has no place for an id, so each caption read gets a new one.
        EXPECT_NE(read.value()[i].id, captions[i].id);
    }
    // A text holding an empty line is written as it stands, and that cannot be read back.
    const std::string gap = VideoEditorSRT::format({{Uuid::random(), 1, 2, "above\n\nbelow"}});
    EXPECT_EQ(gap, "1\n00:00:01,000 --> 00:00:02,000\nabove\n\nbelow\n");
    EXPECT_EQ(VideoEditorSRT::parse(gap).error(), Failure::invalid);
}

// A cue covers its start but not its end. At 2 the first cue is over and the second has begun, so
// touching cues never both match; at 3, in the gap up to 5, there is none.
TEST(VideoEditorSRT, TheLookupFindsTheCueCoveringATime)
{
    const std::vector<VideoEditorCaption> cues{
        {Uuid::random(), 1, 2, "first"}, {Uuid::random(), 2, 3, "second"}, {Uuid::random(), 5, 6, "third"}};
    const struct {
        double time;
        const char* text;
    } cases[] = {{2, "second"}, {1.999, "first"}, {1, "first"}, {3, nullptr}, {0.5, nullptr}, {4, nullptr},
        {5.5, "third"}, {6, nullptr}, {std::nan(""), nullptr}};
    for (const auto& c : cases) {
        const VideoEditorCaption* found = VideoEditorCaption::caption(c.time, cues);
        if (c.text == nullptr) {
            EXPECT_EQ(found, nullptr) << c.time;
        } else {
            // Must stop here on null, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr) << c.time;
            EXPECT_EQ(found->text, c.text) << c.time;
        }
    }
    EXPECT_EQ(VideoEditorCaption::caption(1, {}), nullptr);
}

} // namespace quillfen::videoeditor_srt_test
