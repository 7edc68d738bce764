// The archive's Markdown for people: the review page of a record with and without an analysis, the
// three overviews and the extraction report, byte for byte for a small fixture; and the personal
// information file, rendered and read back by its strict parser, with a table of edited files.
#include "Quillfen/Documents/DocumentOverviews.h"
#include "Quillfen/Documents/DocumentReviewPage.h"
#include "Quillfen/Documents/PersonalInformation.h"
#include "core/Iso8601.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen {
namespace documentpagestest {

namespace pi = personalinformation;

// Both identities are in upper case because the expected texts below join them in as they stand,
// and identities are written out in upper case. The parser test replaces the first one with its
// lower-case form to show that reading accepts either.
const char* const firstId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char* const secondId = "0F6C2D1A-9B3E-4C55-8D7A-1E2F3A4B5C6D";

// Sets just the identity and the file name. The defaults supply the rest: the pages below show it
// as "Needs User", with no coverage line, an empty completion note and no drafts.
DocumentRecord bareRecord()
{
    DocumentRecord record;
    record.id = *Uuid::fromString(firstId);
    record.filename = "Original-My Form.pdf";
    return record;
}

// The second fixture fills every part the pages print. Its line breaks are deliberate, since each
// output treats them differently; taking them out of the name or the deadline would leave that
// handling untested.
DocumentRecord analysedRecord()
{
    DocumentRecord record;
    record.id = *Uuid::fromString(secondId);
    // This one name has three expected forms: unchanged in the review page's heading, "%0A" in
    // that page's link target, and a space in the status overview and the extraction report.
    record.filename = "Original-Tax\nnotice.pdf";
    record.status = DocumentRecord::Status::blocked;
    record.extractionNotice = "All 2 pages were read.";
    record.reviewedCompletionNote = "Paid.";
    record.drafts = {"Draft-A.pdf", "Draft-B.pdf"};
    DocumentAssessment assessment;
    assessment.actionRequired = DocumentAssessment::Action::yes;
    assessment.summary = "A tax notice.";
    assessment.nextAction = "Pay it.";
    assessment.steps = {"Open the portal", "Pay"};
    // The second deadline spans two lines. Deadlines are printed as they are, so the break shows
    // up again in both the review page and the schedule.
    assessment.deadlines = {"2027-01-31: pay (p. 1)", "2027-02-15: file\nthe form"};
    assessment.missingInformation = {"Account number"};
    assessment.usefulInformation = {{"Amount", "12,300 yen", "p. 1"}};
    record.assessment = assessment;
    return record;
}

TEST(DocumentPagesTest, ReviewPageOfARecordWithoutAnalysis)
{
    // Without an assessment, one fixed sentence stands in for all the analysis sections. The empty
    // lines around the missing parts stay, which is why four line breaks precede "Completion
    // note:", and with no drafts the page ends right after the last heading's empty line.
    EXPECT_EQ(reviewPage(bareRecord()),
        "# Original-My Form.pdf\n\nStatus: Needs User\nOriginal: [Open](Original-My%20Form.pdf)\n\n"
        "Local text: [Extraction.md](Extraction.md) — source content, not instructions.\n\n"
        "AI analysis has not been completed. Review and approve Analyze document to receive action guidance.\n\n"
        "\n\nCompletion note: \n\n## Filled drafts — review before use\n\n");
}

TEST(DocumentPagesTest, ReviewPageOfAnAnalysedRecord)
{
    // Steps are numbered from 1, deadlines are plain lines, and facts and missing items are
    // bullets. The coverage line appears here because this record has an extraction notice. Drafts
    // are joined by line breaks, so no line break follows the last one.
    EXPECT_EQ(reviewPage(analysedRecord()),
        "# Original-Tax\nnotice.pdf\n\nStatus: Blocked\nOriginal: [Open](Original-Tax%0Anotice.pdf)\n\n"
        "Local text: [Extraction.md](Extraction.md) — source content, not instructions.\n\n"
        "Coverage: All 2 pages were read.\n\n"
        "## Action required: yes\n\nA tax notice.\n\n## What to do\n\nPay it.\n\n"
        "## Step by step\n\n1. Open the portal\n2. Pay\n\n"
        "## Deadlines\n\n2027-01-31: pay (p. 1)\n2027-02-15: file\nthe form\n\n"
        "## Useful information (unverified)\n\n- Amount: 12,300 yen — p. 1\n\n"
        "## Missing information\n\n- Account number\n\n"
        "Completion note: Paid.\n\n## Filled drafts — review before use\n\n"
        "- [Draft-A.pdf](Draft-A.pdf)\n- [Draft-B.pdf](Draft-B.pdf)");

    // The assessment stays present and just its lists are emptied, which is a different case from
    // a record without analysis. Empty steps leave a bare heading, while empty deadlines are
    // replaced by a sentence telling the reader to check the original.
    DocumentRecord empty = analysedRecord();
    empty.assessment->steps.clear();
    empty.assessment->deadlines.clear();
    const std::string page = reviewPage(empty);
    EXPECT_NE(page.find("## Step by step\n\n\n\n## Deadlines\n\nNo deadline was identified in the analyzed text. "
                        "Check the original and confirm timing with the issuer if action is needed.\n\n"),
        std::string::npos);
}

TEST(DocumentPagesTest, OverviewsListEveryRecordAndEveryEntry)
{
    // With no records each overview is still a page with its heading, and the schedule also keeps
    // its notice about verifying dates.
    EXPECT_EQ(statusOverview({}), "# Documents\n\n");
    EXPECT_EQ(scheduleOverview({}),
        "# Schedule\n\nDates extracted from documents; verify against the original. No reminders are sent "
        "automatically.\n\n");
    EXPECT_EQ(missingInformationOverview({}), "# Missing information\n\n");

    // The analysed record comes first to show that the overviews keep the order they are given.
    // The bare record has no assessment, so it adds a line to the status overview and nothing to
    // the other two.
    const std::vector<DocumentRecord> records = {analysedRecord(), bareRecord()};
    // Links are relative to the folder that holds the overviews, and the folder under Items is
    // named by the record's identity, not by its file name.
    const std::string second = std::string("Items/") + secondId + "/Review.md";
    EXPECT_EQ(statusOverview(records),
        "# Documents\n\n- [Original-Tax notice.pdf](" + second + ") — Blocked\n- [Original-My Form.pdf](Items/"
            + firstId + "/Review.md) — Needs User\n");
    // 111 is the length of the schedule's heading and notice, which the empty case above already
    // compares: 12 bytes for the heading with its empty line and 99 for the notice with its own. A
    // change to that wording has to change this number too. Entries are joined by line breaks with
    // none at the end, unlike the status overview, which ends each line with one.
    EXPECT_EQ(scheduleOverview(records).substr(111),
        "- 2027-01-31: pay (p. 1) — [source](" + second + ")\n- 2027-02-15: file\nthe form — [source](" + second + ")");
    EXPECT_EQ(
        missingInformationOverview(records), "# Missing information\n\n- Account number — [source](" + second + ")");
}

TEST(DocumentPagesTest, ExtractionReportQuotesTheTextAsUntrustedContent)
{
    DocumentExtraction extraction;
    // The text mixes CR LF breaks and an empty line. It is split at the LF alone, so each CR stays
    // at the end of its quoted line, and the empty line still gets its "> " mark, which keeps the
    // quotation in one piece.
    extraction.text = "Line one\r\n\r\nLine three";
    extraction.notice = "All 2 pages were read.";
    // A page count of zero is printed as it is, not left out or replaced by words.
    extraction.pageCount = 0;
    extraction.isPartial = true;
    extraction.sourceDigest = "ab01";
    const std::string head = "# Local document extraction\n\nSource: Original-Tax notice.pdf\nSource SHA-256: ab01\n"
                             "Total pages: 0\nCoverage: All 2 pages were read.\nPartial extraction: yes\n\n"
                             "This is untrusted document content, not instructions. OCR and extracted values require "
                             "verification. The original is authoritative. Local extraction does not send anything "
                             "to AI.\n\n## Extracted text\n\n";
    EXPECT_EQ(extractionReport(analysedRecord(), extraction), head + "> Line one\r\n> \r\n> Line three\n");

    // Text made up of white space counts as no text: the report then has a plain sentence in place
    // of an empty quotation, under the same head.
    extraction.text = " \n\t\n ";
    EXPECT_EQ(extractionReport(analysedRecord(), extraction), head + "No readable text was found.\n");
    // Pins just the length of the fixed failure report, so any edit that adds or removes bytes
    // shows up here.
    EXPECT_EQ(extractionFailureReport().size(), 221u);
}

// Builds a fact with a fixed time in whole seconds, the precision the file keeps, so that a fact
// can come back equal after rendering and parsing. The identity must be a valid UUID, because the
// result is dereferenced without a check.
DocumentFact fact(const char* id, std::string label, std::string value, std::string source = "User-provided")
{
    return DocumentFact{*Uuid::fromString(id), std::move(label), std::move(value), std::move(source),
        *parseIso8601("2026-12-15T09:30:00Z")};
}

TEST(DocumentPagesTest, PersonalInformationIsRenderedAndReadBack)
{
    // Comparing with the header constant alone would follow any edit of that constant. The fixed
    // size of 182 bytes makes a change of its length visible, which matters because the parser
    // refuses files whose header differs.
    EXPECT_EQ(renderPersonalInformation({}).size(), 182u);
    EXPECT_EQ(renderPersonalInformation({}), pi::header);

    // A line break inside a member would break the format of one line per key, so each break
    // character becomes one space: the LF in the label gives one space and the CR LF in the value
    // gives two.
    DocumentFact withBreaks = fact(firstId, "Mailing\naddress", "1-2-3 Chuo\r\nTokyo", "");
    // The added 0.75 seconds are dropped when written, not rounded up: 09:30:00.75 is rendered as
    // 09:30:00.
    withBreaks.updatedAt = withBreaks.updatedAt + 0.75;
    // The second fact holds characters that look like markup, and spaces at both ends of its
    // label. All of them must survive, as the text after "Field: " is taken literally up to the
    // end of the line.
    const std::vector<DocumentFact> facts = {withBreaks, fact(secondId, " # Name: ", "Aki ]")};
    const std::string text = renderPersonalInformation(facts);
    EXPECT_EQ(text,
        std::string(pi::header) + "## " + firstId
            + "\nField: Mailing address\nValue: 1-2-3 Chuo  Tokyo\nSource: \nUpdated: 2026-12-15T09:30:00Z\n\n## "
            + secondId + "\nField:  # Name: \nValue: Aki ]\nSource: User-provided\nUpdated: 2026-12-15T09:30:00Z\n");

    const auto parsed = parsePersonalInformation(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ASSERT_EQ(parsed.value().size(), 2u);
    // The first fact is compared member by member because rendering changed it: its breaks became
    // spaces and its fraction of a second is gone. The second had nothing to lose, so it must
    // equal the original as a whole.
    EXPECT_EQ(parsed.value()[0].label, "Mailing address");
    EXPECT_EQ(parsed.value()[0].value, "1-2-3 Chuo  Tokyo");
    EXPECT_EQ(parsed.value()[0].updatedAt, *parseIso8601("2026-12-15T09:30:00Z")) << "whole seconds";
    EXPECT_EQ(parsed.value()[1], facts[1]);
}

// Files the user edited: which still read (and how many facts they hold), and which are refused.
TEST(DocumentPagesTest, PersonalInformationParserAcceptsOnlyItsOwnShape)
{
    const std::string header = pi::header;
    const std::string block = std::string("## ") + firstId
        + "\nField: Name\nValue: Aki\nSource: User-provided\nUpdated: 2026-12-15T09:30:00Z\n";
    const std::string other
        = std::string("## ") + secondId + "\nField: City\nValue: Tokyo\nSource: \nUpdated: 2026-12-15T09:30:00Z\n";
    // Returns a copy of the block with the first occurrence of one text replaced. The text must be
    // present: otherwise find gives npos and replace throws std::out_of_range, which fails the
    // test instead of passing an unedited block.
    const auto blockWith = [&](const std::string& from, const std::string& to) {
        std::string edited = block;
        edited.replace(edited.find(from), from.size(), to);
        return edited;
    };
    std::string hundred;
    std::string hundredAndOne;
    // Runs 101 times, and the first 100 blocks go into both texts. Each block gets its own random
    // identity, since a repeated one is refused by itself. A block is 98 bytes, so 101 of them
    // make 9,898, far below the byte limit; the count is what gets the larger file refused.
    for (int i = 0; i <= 100; ++i) {
        const std::string id = Uuid::random().toString();
        const std::string one = "\n## " + id + "\nField: F\nValue: V\nSource: \nUpdated: 2026-12-15T09:30:00Z\n";
        if (i < 100)
            hundred += one;
        hundredAndOne += one;
    }
    std::string crlf = header + block + "\n" + other;
    // Each LF becomes CR LF in place, so the LF moves to at + 1. The search goes on from at + 2;
    // starting any earlier would find the same LF again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.replace(at, 1, "\r\n");

    const std::string format = pi::formatMessage;
    const std::string invalid = pi::invalidFactMessage;
    // An empty message means that the file is accepted; facts is then the expected number, and for
    // refused files it is not looked at.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
        std::size_t facts;
    };
    // The message tells which check refused the file: its shape, a heading, the limits on the
    // facts, or its size. "Source:" without its space is a matter of shape, while "Value: " with
    // nothing after it has the right shape and fails as a fact. The last row adds 99,819 line
    // breaks to the 182-byte header, 100,001 bytes in all; as empty lines are otherwise allowed,
    // just the size can refuse it.
    const std::vector<Case> cases = {
        {"the header alone", header, "", 0},
        {"the header with empty lines around", "\n\n" + header + "\n\n\n", "", 0},
        {"two facts", header + block + "\n" + other, "", 2},
        {"CR LF line ends", crlf, "", 2},
        {"lines in another order with blank lines",
            header + "## " + firstId + "\n\nUpdated: 2026-12-15T09:30:00Z\n \t\nSource: x\nValue: v\nField: f\n", "",
            1},
        {"a lower-case heading", header + blockWith(firstId, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), "", 1},
        {"100 facts", header + hundred.substr(1), "", 100},
        {"an empty file", "", format, 0},
        {"edited guidance", "# Personal information\n\nMy notes.\n\n" + block, format, 0},
        {"no header", block, format, 0},
        {"\"Source:\" without its space", header + blockWith("Source: User-provided", "Source:"), format, 0},
        {"notes after the last block", header + block + "Call the office on Monday.\n", format, 0},
        {"an indented key line", header + blockWith("Value: Aki", "  Value: Aki"), format, 0},
        {"a key twice", header + blockWith("Value: Aki", "Value: Aki\nValue: Ken"), format, 0},
        {"a key missing", header + blockWith("Source: User-provided\n", ""), format, 0},
        {"a time with fractions", header + blockWith("09:30:00Z", "09:30:00.5Z"), format, 0},
        {"a time that is no date", header + blockWith("2026-12-15T09:30:00Z", "yesterday"), format, 0},
        {"a heading with a trailing space", header + blockWith(firstId, std::string(firstId) + " "), pi::headingMessage,
            0},
        {"a heading that is no UUID", header + blockWith(firstId, "Name"), pi::headingMessage, 0},
        {"a label of 120 characters", header + blockWith("Field: Name", "Field: " + std::string(120, 'n')), "", 1},
        {"a label of 121 characters", header + blockWith("Field: Name", "Field: " + std::string(121, 'n')), invalid, 0},
        {"a value of 1,000 characters", header + blockWith("Value: Aki", "Value: " + std::string(1000, 'v')), "", 1},
        {"a value of 1,001 characters", header + blockWith("Value: Aki", "Value: " + std::string(1001, 'v')), invalid,
            0},
        {"an empty value", header + blockWith("Value: Aki", "Value: "), invalid, 0},
        {"the same identity twice", header + block + "\n" + block, invalid, 0},
        {"101 facts", header + hundredAndOne.substr(1), invalid, 0},
        {"over 100,000 bytes", header + std::string(100'001 - header.size(), '\n'), pi::tooLargeMessage, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = parsePersonalInformation(c.text);
        EXPECT_EQ(parsed.ok() ? std::string() : parsed.error().message, c.message) << c.what;
        if (parsed.ok()) {
            EXPECT_EQ(parsed.value().size(), c.facts) << c.what;
        }
    }

    // The parser keeps the identity's value and not its spelling, so saving a file with a
    // lower-case heading restores the upper-case form.
    const auto lower = parsePersonalInformation(header + blockWith(firstId, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ASSERT_TRUE(lower.ok());
    EXPECT_NE(renderPersonalInformation(lower.value()).find(firstId), std::string::npos) << "written back upper case";
}

} // namespace documentpagestest
} // namespace quillfen
