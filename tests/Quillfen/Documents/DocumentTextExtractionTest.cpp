/*
 * Runs LocalDocumentExtractor over files made on the spot and checks the text, notice, page count
 * and partial and fillable marks, or the error message, that come back. Most cases write into the
 * fixture's temporary folder and read with the system backend through extract() or failureOf(); a
 * fake backend steps in where recognition results or a change during reading must be scripted. PDF
 * text is taken apart again by pageChunks() and then prefixedLines(). Several inputs are built
 * byte by byte, so that a damaged file or one at a limit is exactly what the case needs. Shell
 * scripts replace the Word and RTF converter where its time, output and errors are tested.
 */
#include "DocumentFixtures.h"
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "platform/Documents/FakeDocumentBackend.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace quillfen {
namespace {

using documentstesting::sha256sum;
using documentstesting::writeTextPdf;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// Gives each test its own folder and an application object, which Qt needs for drawing text into
// the test pictures.
class DocumentTextExtractionTest : public ::testing::Test {
protected:
    void SetUp() override { documentstesting::ensureWidgetApplication(); }

    // With the real reading and recognition, and time enough for them on a busy machine: the reading's
    // time limit (a minute) is not what these cases are about, and OCR under the sanitizers beside another
    // build can use it up.
    Result<DocumentExtraction, DocumentFailure> extract(const std::string& path)
    {
        // Each call builds a new extractor and passes a token that is not cancelled, so one
        // reading cannot influence the next.
        return LocalDocumentExtractor(DocumentBackend::system(), std::chrono::minutes(4))
            .extract(path, CancellationToken());
    }
    // Returns a marker instead of failing when the file was read after all; the comparison with
    // the expected message then fails and shows "(extracted)" as the reason.
    std::string failureOf(const std::string& path)
    {
        auto result = extract(path);
        return result.ok() ? "(extracted)" : result.error().message;
    }

    TemporaryDirectory folder;
};

// The lines of a page chunk, each "[x=… y=… w=… h=…] text", split into their boxes and texts.
struct PrefixedLine {
    // Fractions of the page's width and height, measured from the top left corner: a line further
    // down has the larger y.
    double x, y, w, h;
    std::string text;
};
// Lines that do not match the pattern are left out, so the checks on the number of lines also
// catch a line without its box. "[x=0.084 y=0.060 w=0.300 h=0.014] Quarterly statement" gives four
// numbers and the text. Exactly three decimals are required, and x and y may be negative while w
// and h may not.
std::vector<PrefixedLine> prefixedLines(const std::string& chunk)
{
    static const std::regex line(R"(^\[x=(-?\d+\.\d{3}) y=(-?\d+\.\d{3}) w=(\d+\.\d{3}) h=(\d+\.\d{3})\] (.*)$)");
    std::vector<PrefixedLine> lines;
    std::istringstream in(chunk);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            lines.push_back(
                {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), match[5]});
    }
    return lines;
}

// The page chunks of an extraction's text: page number and the text under its header.
std::vector<std::pair<int, std::string>> pageChunks(const std::string& text)
{
    // The line breaks around the header belong to the match, so a chunk begins with the first
    // character of the page's own text.
    static const std::regex header(R"(\n--- Page (\d+) ---\n)");
    std::vector<std::pair<int, std::string>> chunks;
    auto begin = std::sregex_iterator(text.begin(), text.end(), header);
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // A chunk reaches to the start of the next header, or to the end of the text for the last
        // page. Text before the first header belongs to no chunk, and a text without headers gives
        // an empty list.
        const auto next = std::next(it);
        const std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        const std::size_t end
            = next == std::sregex_iterator() ? text.size() : static_cast<std::size_t>(next->position());
        chunks.emplace_back(std::stoi((*it)[1]), text.substr(start, end - start));
    }
    return chunks;
}

TEST_F(DocumentTextExtractionTest, PdfTextLayerGivesBoxedLinesPerPageAndTheDigestOfTheFile)
{
    // The extension is in capitals, so the choice of reader must not depend on its case.
    const std::string path = folder.file("Statement.PDF");
    writeTextPdf(path, {{"Quarterly statement", "Account 4411 balance 120.50"}, {"Second page closing note"}});

    auto result = extract(path);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const DocumentExtraction& extraction = result.value();
    EXPECT_EQ(extraction.notice, "All 2 pages have extractable text.");
    EXPECT_EQ(extraction.pageCount, 2);
    EXPECT_FALSE(extraction.isPartial);
    EXPECT_TRUE(extraction.canFill);
    EXPECT_TRUE(extraction.fields.empty());
    EXPECT_EQ(extraction.sourceDigest, sha256sum(path));
    // rfind() with position 0 can match just at the start, so this checks how the text begins. The
    // first header, too, is preceded by a line break.
    EXPECT_EQ(extraction.text.rfind("\n--- Page 1 ---\n[x=", 0), 0u) << extraction.text;

    const auto chunks = pageChunks(extraction.text);
    ASSERT_EQ(chunks.size(), 2u);
    const auto first = prefixedLines(chunks[0].second);
    ASSERT_EQ(first.size(), 2u) << chunks[0].second;
    EXPECT_EQ(first[0].text, "Quarterly statement");
    EXPECT_EQ(first[1].text, "Account 4411 balance 120.50");
    // Written at 50 pt from the left of an A4 page, the second line 16 pt below the first.
    EXPECT_NEAR(first[0].x, 50.0 / 595.0, 0.01);
    // 16 of 842 points is about 0.019. The tolerance of 0.004 leaves room for rounding to three
    // decimals, yet two lines at the same height, or in the wrong order, would fail.
    EXPECT_NEAR(first[1].y - first[0].y, 16.0 / 842.0, 0.004);
    // Width and height depend on the font in use, so they get just a lower bound.
    EXPECT_GT(first[0].w, 0.1);
    EXPECT_GT(first[0].h, 0.005);
    const auto second = prefixedLines(chunks[1].second);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, "Second page closing note");
}

TEST_F(DocumentTextExtractionTest, LongPdfIsInspectedOnlyOverItsFirstTwentyFourPages)
{
    const std::string path = folder.file("long.pdf");
    std::vector<std::vector<std::string>> pages;
    // 25 pages are one more than are inspected. The count reported is still the file's real one,
    // and the text ends with page 24.
    for (int page = 1; page <= 25; ++page)
        pages.push_back({"Page text " + std::to_string(page)});
    writeTextPdf(path, pages);

    auto result = extract(path);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().pageCount, 25);
    EXPECT_TRUE(result.value().isPartial);
    // A PDF with more than 24 pages cannot be filled, which agrees with the limit named in the
    // message for refused filling requests.
    EXPECT_FALSE(result.value().canFill);
    EXPECT_EQ(result.value().notice, "Only the first 24 of 25 pages were inspected.");
    const auto chunks = pageChunks(result.value().text);
    ASSERT_EQ(chunks.size(), 24u);
    EXPECT_EQ(chunks.back().first, 24);
}

TEST_F(DocumentTextExtractionTest, PdfTextStopsAtTheFirstPageThatPassesTheTextLimit)
{
    const std::string path = folder.file("dense.pdf");
    // Each line takes about 88 bytes with its box, so a page takes about 3,500, and the limit of
    // 16,000 falls on the fifth of the eight pages. The test reads the page number from the text
    // itself, so small differences in measuring do not matter.
    std::vector<std::vector<std::string>> pages(8);
    for (auto& page : pages)
        for (int line = 0; line < 40; ++line)
            page.push_back("Line " + std::to_string(line) + " of a dense page with many words to read aloud");
    writeTextPdf(path, pages);

    auto result = extract(path);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const auto chunks = pageChunks(result.value().text);
    ASSERT_FALSE(chunks.empty());
    const int lastPage = chunks.back().first;
    EXPECT_LT(lastPage, 8);
    EXPECT_EQ(result.value().notice,
        "Text limit reached on page " + std::to_string(lastPage) + "; later content was not analyzed.");
    EXPECT_TRUE(result.value().isPartial);
    EXPECT_LE(result.value().text.size(), 16'000u);
    // Four whole pages would come to a little over 14,000 bytes. More than 15,000 shows that the
    // page passing the limit is cut and not dropped.
    EXPECT_GT(result.value().text.size(), 15'000u);
}

TEST_F(DocumentTextExtractionTest, ScannedPdfPageIsReadByTextRecognition)
{
    const std::string path = folder.file("mixed.pdf");
    // Page 1 has a text layer; page 2 is a picture of text only.
    documentstesting::writeScannedPdf(
        path, {documentstesting::scannedText({"INVOICE NUMBER 58213", "TOTAL DUE 740 EUR"})}, "Cover letter");

    auto result = extract(path);
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The notice names page 2 alone, because page 1 was read from its text layer. Recognition is
    // used for a page, not for the whole file.
    EXPECT_EQ(result.value().notice, "Page 2 uses local OCR; verify names, numbers, and checkboxes.");
    const auto chunks = pageChunks(result.value().text);
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(prefixedLines(chunks[0].second).size(), 1u);
    EXPECT_EQ(prefixedLines(chunks[0].second)[0].text, "Cover letter");
    const auto lines = prefixedLines(chunks[1].second);
    ASSERT_EQ(lines.size(), 2u) << chunks[1].second;
    EXPECT_EQ(lines[0].text, "INVOICE NUMBER 58213");
    EXPECT_EQ(lines[1].text, "TOTAL DUE 740 EUR");
    // Recognised lines must come in reading order, the upper one first.
    EXPECT_LT(lines[0].y, lines[1].y);
    EXPECT_TRUE(result.value().canFill);
}

TEST_F(DocumentTextExtractionTest, PictureIsReadByTextRecognition)
{
    const std::string path = folder.file("receipt.png");
    ASSERT_TRUE(documentstesting::scannedText({"RECEIPT 2041", "PAID WITH CARD"}).save(QString::fromStdString(path)));

    auto result = extract(path);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().pageCount, 1);
    EXPECT_TRUE(result.value().canFill);
    EXPECT_FALSE(result.value().isPartial);
    EXPECT_EQ(
        result.value().notice, "Local OCR of the first of 1 image frames. Verify names, numbers, and checkboxes.");
    const auto lines = prefixedLines(result.value().text);
    ASSERT_EQ(lines.size(), 2u) << result.value().text;
    EXPECT_EQ(lines[0].text, "RECEIPT 2041");
    EXPECT_EQ(lines[1].text, "PAID WITH CARD");
    // The picture is 1,600 pixels wide and its text starts 80 pixels from the left, which gives
    // 0.05.
    EXPECT_NEAR(lines[0].x, 80.0 / 1600.0, 0.02);
}

TEST_F(DocumentTextExtractionTest, RecognitionLineLimitAndEmptyPagesAreReported)
{
    const std::string picture = folder.file("scan.jpg");
    ASSERT_TRUE(documentstesting::scannedText({"ANYTHING"}).save(QString::fromStdString(picture)));
    const std::string pdf = folder.file("scan.pdf");
    documentstesting::writeScannedPdf(pdf, {documentstesting::scannedText({"ANYTHING"})});

    // The real recogniser is replaced, so what the test pictures show does not matter here; the
    // scripted lines alone decide the result.
    FakeDocumentBackend backend;
    RecognizedText many;
    // The lines the recogniser kept, and word that there were more.
    for (int i = 0; i < 300; ++i)
        many.lines.push_back({NormalisedBox{0.1, i / 700.0, 0.5, 0.001}, "row " + std::to_string(i)});
    // This flag, and not the number of lines, tells the extractor that something was left out. The
    // 300 rows come to about 12,600 bytes with their boxes, which is below the text limit, so the
    // line limit is the one reported.
    many.moreLines = true;
    backend.scriptRecognition(many);
    const LocalDocumentExtractor extractor(backend);

    auto image = extractor.extract(picture, CancellationToken());
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_TRUE(image.value().isPartial);
    EXPECT_EQ(image.value().notice,
        "Local OCR of the first of 1 image frames. Verify names, numbers, and checkboxes."
        " OCR line limit reached; some content was not analyzed.");
    // A picture goes to the recogniser at its own size, unlike a PDF page, which is drawn first.
    EXPECT_EQ(backend.calls().back(), "recognizeText 1600x290");

    auto page = extractor.extract(pdf, CancellationToken());
    ASSERT_TRUE(page.ok()) << page.error().message;
    EXPECT_EQ(page.value().notice,
        "OCR line limit reached on page 1; some content was not analyzed. "
        "Page 1 uses local OCR; verify names, numbers, and checkboxes.");
    EXPECT_TRUE(page.value().isPartial);
    // Pages are drawn for recognition with their longer side at 1,800 pixels.
    const std::string drawn = backend.calls().back();
    // The page is upright, so its longer side is the height, the second number in the recorded
    // call.
    EXPECT_TRUE(drawn.find("x1800") != std::string::npos) << drawn;

    // The extractor keeps using the same backend object, so the new script takes effect without
    // building another one. A page on which nothing is recognised ends in an error, not in an
    // empty text.
    backend.scriptRecognition(RecognizedText{});
    EXPECT_EQ(extractor.extract(pdf, CancellationToken()).error().message,
        "No readable text was found. Try a clearer scan or photo.");
}

// A PDF of pages with these media boxes (as PDF arrays' contents), each showing one line of text.
std::string pdfWithMediaBoxes(const std::vector<std::string>& boxes)
{
    // Object 1 is the catalog and object 2 the page tree. The tree stays empty for now, since its
    // list of pages is known just after the loop.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const std::string stream = "BT /F1 12 Tf 10 10 Td (Hidden words) Tj ET";
    // The pages start at object 3, then come the shared contents and the font. With two boxes the
    // pages are 3 and 4, the contents 5 and the font 6, so the pages can refer to objects that are
    // added later.
    const int contents = static_cast<int>(boxes.size()) + 3;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + boxes[i] + "] /Contents "
            + std::to_string(contents) + " 0 R /Resources << /Font << /F1 " + std::to_string(contents + 1)
            + " 0 R >> >> >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(boxes.size()) + " >>";
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The position is noted before the object is appended, because the cross-reference table
        // lists where each object begins. The first one starts at byte 9, right after the
        // "%PDF-1.4" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    // The table counts one entry more than there are objects: entry 0 is the head of the free list
    // and belongs to none of them.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // Each entry must be exactly 20 bytes long, so the offset is padded to ten digits and the
        // line ends with a space and a line break. Offset 9 becomes "0000000009 00000 n ".
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// Pages without a size are not read, and the notice does not claim their text.
TEST_F(DocumentTextExtractionTest, PagesWithoutASizeAreNamedInTheNotice)
{
    // The first box has neither width nor height, the second has a height but no width. Both count
    // as pages without a size.
    writeFile(folder.file("sizeless.pdf"), pdfWithMediaBoxes({"5 5 5 5", "0 0 0 792"}));
    auto none = extract(folder.file("sizeless.pdf"));
    ASSERT_TRUE(none.ok()) << none.error().message;
    EXPECT_EQ(none.value().notice, "2 pages have no size and were not analyzed.");
    // The reading succeeds with an empty text, unlike a scanned page on which nothing is
    // recognised, which ends in an error.
    EXPECT_EQ(none.value().text, "");
    EXPECT_TRUE(none.value().isPartial);

    writeFile(folder.file("one-sizeless.pdf"), pdfWithMediaBoxes({"0 0 612 792", "5 5 5 5"}));
    auto one = extract(folder.file("one-sizeless.pdf"));
    ASSERT_TRUE(one.ok()) << one.error().message;
    EXPECT_EQ(one.value().notice, "1 page has no size and was not analyzed.");
    // The page with a size is read as usual. The other gets no header either, so the text does not
    // suggest that it was looked at.
    EXPECT_NE(one.value().text.find("--- Page 1 ---"), std::string::npos);
    EXPECT_EQ(one.value().text.find("--- Page 2 ---"), std::string::npos);
}

TEST_F(DocumentTextExtractionTest, BlankScannedPageFailsTheWholePdf)
{
    const std::string path = folder.file("blank.pdf");
    QImage blank(1200, 1600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // The first page can be read and the second is white. One scanned page without text is enough
    // to refuse the whole PDF, whatever the other pages gave.
    documentstesting::writeScannedPdf(path, {documentstesting::scannedText({"FIRST PAGE"}), blank});
    EXPECT_EQ(failureOf(path), "No readable text was found. Try a clearer scan or photo.");
}

TEST_F(DocumentTextExtractionTest, PlainTextKeepsEveryLineEndStyle)
{
    // The UTF-16 samples give their lengths, 8 and 6 bytes, because they contain zero bytes at
    // which a plain literal would end. Their byte order marks select the encoding and do not
    // appear in the text. Line ends come out as they went in, so "\r\n" is not turned into "\n".
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"unix.txt", "first line\nsecond line\n", "first line\nsecond line\n"},
        {"windows.md", "first line\r\nsecond line\r\n", "first line\r\nsecond line\r\n"},
        {"classic.log", "first line\rsecond line\r", "first line\rsecond line\r"},
        {"accents.csv", "name;city\nZoë;Kraków\n", "name;city\nZoë;Kraków\n"},
        {"utf16le.txt",
            std::string("\xFF\xFE"
                        "h\0i\0\n\0",
                8),
            "hi\n"},
        {"utf16be.yaml", std::string("\xFE\xFF\0h\0i", 6), "hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder.file(c.name), c.bytes);
        auto result = extract(folder.file(c.name));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value().text, c.text);
        EXPECT_EQ(result.value().notice, "Complete local text extraction.");
        EXPECT_EQ(result.value().pageCount, 1);
        EXPECT_FALSE(result.value().canFill);
        EXPECT_FALSE(result.value().isPartial);
    }
    // These bytes are not valid UTF-8 and have no byte order mark. The file is refused with
    // advice; its encoding is not guessed.
    writeFile(folder.file("latin1.txt"), "Caf\xE9 cr\xE8me\n");
    EXPECT_EQ(
        failureOf(folder.file("latin1.txt")), "This text encoding is unsupported. Save a UTF-8 copy and import it.");
}

TEST_F(DocumentTextExtractionTest, LongPlainTextIsCutAtAWholeCharacter)
{
    // 15,999 letters and a four-byte character that the 16,001-byte read cuts in two.
    writeFile(folder.file("long.txt"), std::string(15'999, 'a') + "\xF0\x9F\x98\x80" + std::string(100, 'b'));
    auto result = extract(folder.file("long.txt"));
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The character would fill bytes 15,999 to 16,002, so just one of its four bytes lies within
    // the first 16,000. It is dropped whole, and the text ends one byte short of the limit.
    EXPECT_EQ(result.value().text, std::string(15'999, 'a'));
    EXPECT_EQ(result.value().notice, "Only the first 16 KB were extracted; remaining content was not analyzed.");
    EXPECT_TRUE(result.value().isPartial);
}

// Covers the parts that need care: two runs of one paragraph join without a break, a tab and a
// line break are elements of their own, and "&amp;" has to be decoded. The line breaks between the
// paragraphs of the XML must not reach the text.
const std::string wordBody = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:r><w:t>Dear </w:t></w:r><w:r><w:t xml:space="preserve">Ms Ortega,</w:t></w:r></w:p>
<w:p><w:r><w:t>Amount</w:t><w:tab/><w:t>312 EUR</w:t></w:r></w:p>
<w:p><w:r><w:t>Due</w:t><w:br/><w:t>next month &amp; later</w:t></w:r></w:p>
</w:body></w:document>)";

// The counterpart for OpenDocument: a heading and a list entry each become a line, and the space
// element with a count of 2 stands for two spaces, which XML text alone would not be sure to keep.
const std::string openDocumentBody = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>
<text:h text:outline-level="1">Tenancy</text:h>
<text:p>Rent<text:tab/>900<text:s text:c="2"/>per month</text:p>
<text:list><text:list-item><text:p>Deposit paid</text:p></text:list-item></text:list>
</office:text></office:body></office:document-content>)";

TEST_F(DocumentTextExtractionTest, WordAndOpenDocumentTextAreConvertedFromTheirArchives)
{
    writeFile(folder.file("letter.docx"),
        documentstesting::zipArchive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", wordBody}}));
    // The extension is in capitals here as well. The text of this format lies in content.xml, that
    // of the Word format in word/document.xml.
    writeFile(folder.file("lease.ODT"),
        documentstesting::zipArchive(
            {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", openDocumentBody}}));

    // Paragraphs are joined by line breaks, and none follows the last one.
    const std::pair<std::string, std::string> cases[] = {
        {"letter.docx", "Dear Ms Ortega,\nAmount\t312 EUR\nDue\nnext month & later"},
        {"lease.ODT", "Tenancy\nRent\t900  per month\nDeposit paid"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        auto result = extract(folder.file(name));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value().text, text);
        // The closing space belongs to the fixed sentence; the remark on truncated text is added
        // after it where it applies. A converted document counts as partial even when its text is
        // complete, since layout and pictures are lost.
        EXPECT_EQ(result.value().notice, "Local text conversion; layout, images, and some tables may be omitted. ");
        EXPECT_TRUE(result.value().isPartial);
        EXPECT_FALSE(result.value().canFill);
        EXPECT_EQ(result.value().pageCount, 1);
    }
}

TEST_F(DocumentTextExtractionTest, LongWordDocumentIsTruncated)
{
    std::string body = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    // The 400 paragraphs come to about 19,500 bytes of text, enough to pass the limit. They are
    // plain ASCII, so the cut falls at exactly 16,000 bytes.
    for (int i = 0; i < 400; ++i)
        body += "<w:p><w:r><w:t>Paragraph " + std::to_string(i)
            + " with enough words to fill the page</w:t></w:r></w:p>";
    body += "</w:body></w:document>";
    writeFile(folder.file("long.docx"), documentstesting::zipArchive({{"word/document.xml", body}}));
    auto result = extract(folder.file("long.docx"));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().text.size(), 16'000u);
    EXPECT_EQ(result.value().notice,
        "Local text conversion; layout, images, and some tables may be omitted. Text truncated to 16 KB.");
}

// A Word 97-2003 file as its writers lay it out, small as it can be: an OLE compound file (512-byte
// sectors; one FAT sector, one directory sector) holding the one stream "WordDocument", whose file
// information block says where the text (in Windows-1252) lies. No fast save, no encryption.
std::string word97Document(const std::string& windows1252Text)
{
    // Both helpers write the lowest byte first, whatever the byte order of the machine, as the
    // file format asks: 0x00C1 becomes the bytes C1 00.
    const auto put16 = [](std::string& bytes, std::size_t at, std::uint16_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    const auto put32 = [&](std::string& bytes, std::size_t at, std::uint32_t value) {
        put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
        put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
    };
    // Two special values of the sector table: the last sector of a chain, and a sector or link
    // that is not in use.
    constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
    constexpr std::uint32_t free = 0xFFFFFFFF;
    // The stream: the information block, the text from byte 1,024 on, padded past the mini-stream cutoff
    // (4,096 bytes) so that it lies in ordinary sectors.
    std::string stream(1024, '\0');
    // A Word text ends with a paragraph mark, which is a carriage return.
    const std::string text = windows1252Text + "\r";
    put16(stream, 0, 0xA5EC); // the Word identifier
    put16(stream, 2, 0x00C1); // Word 97
    put16(stream, 6, 0x0409); // US English
    put32(stream, 24, 1024); // first character
    put32(stream, 28, static_cast<std::uint32_t>(1024 + text.size())); // past the last
    stream += text;
    // The length is rounded up to whole sectors and to at least 4,096. A text of 45 letters and
    // its mark ends at byte 1,070, which rounds to 1,536 and is then raised to 4,096, that is
    // eight sectors.
    stream.resize(std::max<std::size_t>(4096, (stream.size() + 511) / 512 * 512), '\0');
    const auto streamSectors = static_cast<std::uint32_t>(stream.size() / 512);

    std::string header(512, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9); // 512-byte sectors
    put16(header, 32, 6);
    put32(header, 44, 1); // FAT sectors
    put32(header, 48, 1); // the directory's sector
    put32(header, 56, 4096);
    put32(header, 60, endOfChain);
    put32(header, 68, endOfChain);
    put32(header, 76, 0); // the FAT's sector
    // The header has 109 places for the numbers of FAT sectors. The first was set just above, and
    // the other 108 must be marked as unused.
    for (std::size_t i = 1; i < 109; ++i)
        put32(header, 76 + 4 * i, free);

    std::string fat(512, '\0');
    // 128 entries of four bytes fill the one FAT sector. Two of them go to the FAT and the
    // directory, so the stream can have at most 126 sectors, or 64,512 bytes.
    for (std::size_t i = 0; i < 128; ++i)
        put32(fat, 4 * i, free);
    put32(fat, 0, 0xFFFFFFFD); // the FAT itself
    put32(fat, 4, endOfChain); // the directory
    // Links each stream sector to the one after it, beginning with sector 2. With eight sectors,
    // entries 2 to 8 hold 3 to 9, and entry 9 ends the chain.
    for (std::uint32_t i = 0; i < streamSectors; ++i)
        put32(fat, 4 * (2 + i), i + 1 < streamSectors ? 3 + i : endOfChain);

    // Builds one directory entry of 128 bytes. The name is spread over every second byte, which
    // makes UTF-16 of it as long as it is ASCII, and it must stay within 31 characters to leave
    // room for its terminator.
    const auto entry = [&](const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
        std::string bytes(128, '\0');
        for (std::size_t i = 0; i < name.size(); ++i)
            bytes[2 * i] = name[i];
        // The length is counted in bytes and includes the terminator: "WordDocument" has 12
        // letters and gives 26. An unused entry has the length 0.
        put16(bytes, 64, static_cast<std::uint16_t>(name.empty() ? 0 : 2 * (name.size() + 1)));
        bytes[66] = static_cast<char>(type);
        bytes[67] = 1; // black
        put32(bytes, 68, free);
        put32(bytes, 72, free);
        put32(bytes, 76, child);
        put32(bytes, 116, start);
        put32(bytes, 120, size);
        return bytes;
    };
    // The root's child is entry 1, the stream, which starts at sector 2. Two unused entries
    // follow, because a directory sector holds four.
    const std::string directory = entry("Root Entry", 5, 1, endOfChain, 0)
        + entry("WordDocument", 2, free, 2, static_cast<std::uint32_t>(stream.size())) + entry("", 0, free, 0, 0)
        + entry("", 0, free, 0, 0);
    // The order settles the sector numbers used above: after the header, the FAT is sector 0, the
    // directory sector 1, and the stream starts at sector 2.
    return header + fat + directory + stream;
}

// A converter of the test's own: a shell script at `path`.
DocumentTextConverter scriptConverter(const std::string& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    // Time and output limits keep their defaults unless a test sets them. The single argument "-"
    // is what the script sees as its "$*".
    DocumentTextConverter converter;
    converter.program = path;
    converter.arguments = {"-"};
    return converter;
}

TEST_F(DocumentTextExtractionTest, RichTextAndOlderWordFilesAreConvertedByTheSystemsConverter)
{
    writeFile(folder.file("note.rtf"),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times;}}\\f0 Dear Ms Ortega,\\par "
        "The rent is \\b 900 EUR\\b0 , caf\\'e9 included; na\\u239?ve.\\par}");
    // The byte EF stands for "ï" in Windows-1252, so the expected text also shows that the old
    // encoding is converted to UTF-8.
    writeFile(folder.file("letter.doc"), word97Document("Deposit returned in full, na\xEFve as it sounds."));
    // Word writes rich text under a .doc name too.
    writeFile(folder.file("saved-as.doc"), "{\\rtf1\\ansi Saved as rich text\\par}");
    const std::pair<std::string, std::string> cases[] = {
        {"note.rtf", "Dear Ms Ortega,\nThe rent is 900 EUR, caf\u00e9 included; na\u00efve."},
        {"letter.doc", "Deposit returned in full, na\u00efve as it sounds."},
        {"saved-as.doc", "Saved as rich text"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        auto result = extract(folder.file(name));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value().text, text);
        EXPECT_EQ(result.value().notice, "Local text conversion; layout, images, and some tables may be omitted. ");
        EXPECT_TRUE(result.value().isPartial);
        EXPECT_FALSE(result.value().canFill);
        EXPECT_EQ(result.value().pageCount, 1);
    }

    // A table's cells keep a tab between them and each row its own line; a row's last cell ends the line. The
    // "\\cell" after an escaped backslash (which the converter leaves out) and the "\\cellx" of a cell's width are no
    // cell ends.
    writeFile(folder.file("prices.rtf"),
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
        "\\trowd\\cellx1000\\cellx2000\\cellx3000\n\\intbl Item\\cell Qty\\cell Price\\cell\\row\n"
        "\\trowd\\cellx1000\\cellx2000\\cellx3000\n\\intbl Cr\\u234?pe\\cell 3\\cell 12,00\\cell\\row\n"
        "\\pard Path C:\\\\cellar\\par}");
    auto table = extract(folder.file("prices.rtf"));
    ASSERT_TRUE(table.ok()) << table.error().message;
    EXPECT_EQ(table.value().text, "Item\tQty\tPrice\nCr\u00eape\t3\t12,00\nPath C:cellar");

    // A long document's text is cut at 16 KB.
    std::string paragraphs;
    // The 600 paragraphs come to about 29,000 bytes, well past the 16,000 that are kept.
    for (int i = 0; i < 600; ++i)
        paragraphs += "Paragraph " + std::to_string(i) + " with enough words to fill the page\\par ";
    writeFile(folder.file("long.rtf"), "{\\rtf1\\ansi " + paragraphs + "}");
    auto longer = extract(folder.file("long.rtf"));
    ASSERT_TRUE(longer.ok()) << longer.error().message;
    EXPECT_EQ(longer.value().text.size(), 16'000u);
    EXPECT_EQ(longer.value().notice,
        "Local text conversion; layout, images, and some tables may be omitted. Text truncated to 16 KB.");
}

// The converter gets the document on its standard input and never its path; a converter that is
// missing, fails, hangs or writes without end is stopped within its limits, and says so.
TEST_F(DocumentTextExtractionTest, TheConverterIsBoundedInTimeAndOutput)
{
    // The name begins like an option and contains a semicolon and spaces, which would do damage if
    // it reached a command line. The script below prints its arguments to show that it does not.
    const std::string path = folder.file("-rf; a note.rtf");
    writeFile(path, "{\\rtf1 hello}");
    const auto extractWith = [&](DocumentTextConverter converter) {
        return LocalDocumentExtractor(DocumentBackend::system(), std::chrono::minutes(4), std::move(converter))
            .extract(path, CancellationToken());
    };

    // The script prints its arguments and then copies its input. The result must therefore show
    // "-" as the one argument and the document's bytes unchanged after it.
    auto echoed = extractWith(scriptConverter(folder.file("echo"), "echo \"arguments: $*\"; cat"));
    ASSERT_TRUE(echoed.ok()) << echoed.error().message;
    EXPECT_EQ(echoed.value().text, "arguments: -\n{\\rtf1 hello}");

    // Starts from the usual catdoc settings and changes the program to a path in a folder that
    // does not exist, so the test gives the same result whether or not catdoc is installed.
    DocumentTextConverter missing = DocumentTextConverter::catdoc();
    missing.program = folder.file("no-such-folder/catdoc");
    EXPECT_EQ(extractWith(missing).error().message,
        "Word and RTF files cannot be read on this computer: their converter (catdoc) is not installed. Export a PDF "
        "or text copy and import it.");

    // What the converter writes to its error output becomes the reason in the message, so that the
    // user learns more than that it failed.
    EXPECT_EQ(extractWith(scriptConverter(folder.file("fails"), "echo 'Unsupported charset 1234.' >&2; exit 1"))
                  .error()
                  .message,
        "The document could not be converted: Unsupported charset 1234.");

    // A hanging converter (here its own child, which holds the output open) is stopped at its time.
    DocumentTextConverter hanging = scriptConverter(folder.file("hangs"), "echo started; sleep 30; echo late");
    hanging.timeLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(extractWith(hanging).error().message,
        "This document takes too long to convert. Export a PDF or text copy and import it.");
    // Ten seconds lie well between the limit of 300 milliseconds and the sleep of 30 seconds: a
    // slow machine still passes, while waiting for the child to finish would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Output without end is read only up to the limit; the text kept is cut as a long document's is.
    DocumentTextConverter endless = scriptConverter(folder.file("endless"), "yes 'many words'");
    // Here the converter's limit lies above the 16,000 bytes that are kept, so the usual cut
    // decides the length.
    endless.outputLimit = 20'000;
    auto cut = extractWith(endless);
    ASSERT_TRUE(cut.ok()) << cut.error().message;
    EXPECT_EQ(cut.value().text.size(), 16'000u);
    EXPECT_TRUE(cut.value().text.starts_with("many words\nmany words\n"));
    EXPECT_EQ(cut.value().notice,
        "Local text conversion; layout, images, and some tables may be omitted. Text truncated to 16 KB.");
    // Now the converter's limit is met first. The 100 bytes are far below the usual cut, yet the
    // text must still be reported as truncated, because the output went on.
    endless.outputLimit = 100;
    auto shortCut = extractWith(endless);
    ASSERT_TRUE(shortCut.ok());
    EXPECT_EQ(shortCut.value().text.size(), 100u);
    EXPECT_TRUE(shortCut.value().notice.ends_with("Text truncated to 16 KB.")) << "cut before its end";

    // A cancelled reading stops the converter too.
    CancellationSource cancel;
    DocumentTextConverter slow = scriptConverter(folder.file("slow"), "sleep 30");
    // The reading blocks this thread, so the cancellation has to come from another one, 200
    // milliseconds in, when the script should be asleep.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.cancel();
    });
    const auto cancelledAt = std::chrono::steady_clock::now();
    auto cancelled = LocalDocumentExtractor(DocumentBackend::system(), std::chrono::minutes(4), slow)
                         .extract(path, cancel.token());
    // The thread is joined before the ASSERT. Leaving the test with a thread that is still
    // joinable would end the whole program.
    canceller.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(10));
}

// The CRC-32 that PNG uses for its chunks, worked out bit by bit. It lets a changed header carry a
// matching checksum, so that the header's size is what remains to refuse.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The factor 0 - (crc & 1) has all bits set when the lowest bit is 1 and is zero
        // otherwise, so the polynomial is applied exactly in the first case.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Sets bit 0 (encrypted) of the general-purpose flags of every central-directory header.
std::string withEncryptedEntries(std::string zip)
{
    // The flags lie 8 bytes into the header, after the signature of four bytes and two version
    // numbers of two. The contents stay unencrypted, so a refusal must come from the flag. The
    // search goes on behind the signature just found.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4))
        zip[at + 8] = static_cast<char>(zip[at + 8] | 1);
    return zip;
}

// The format is the name shown to users and not the extension: a .doc file gives "Word" and an
// .rtf file "RTF".
std::string notNamedFormat(const std::string& format)
{
    return "This file is not the " + format
        + " document its name says. Save or export it as PDF, Word, RTF, or UTF-8 text and import that copy.";
}

TEST_F(DocumentTextExtractionTest, DamagedOrHostileInputFailsWithItsMessage)
{
    // One message serves all the office archives below, whether they have too many entries, are
    // marked as encrypted, unpack to too much or are no archive at all.
    const std::string office = "This Office document exceeds safe extraction limits or uses an unsupported archive. "
                               "Export it as PDF or text first.";
    const std::string unreadablePdf = "This PDF is unreadable or password protected. Import an unlocked copy.";
    const std::string undecodable = "The image could not be decoded.";

    std::vector<std::pair<std::string, std::string>> manyEntries;
    for (int i = 0; i < 513; ++i)
        manyEntries.emplace_back("part" + std::to_string(i) + ".xml", "<x/>");
    // 20,000,001 zero bytes deflate to a few kilobytes.
    const std::string bomb = documentstesting::zipArchive({{"word/document.xml", std::string(20'000'001, '\0')}});
    // Makes sure that the packed file is small, so that it is refused for its unpacked size and
    // not for its size on disk.
    ASSERT_LT(bomb.size(), 100'000u);

    // A PNG that claims 60,000 × 60,000 pixels.
    std::string hugePng("\x89PNG\r\n\x1a\n", 8);
    {
        // Starts from a real picture of 8 by 8 pixels, so that all but the two sizes and their
        // checksum stays well formed.
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::white);
        small.save(QString::fromStdString(folder.file("small.png")));
        std::string bytes = readFile(folder.file("small.png"));
        // IHDR: width and height at bytes 16...23, its CRC (over type and data) at 29...32.
        bytes.replace(16, 8, std::string("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8));
        // The 17 bytes are the chunk's type (4) and its data (13), bytes 12 to 28. The checksum
        // follows them.
        const std::uint32_t crc = crc32(bytes.substr(12, 17));
        // PNG stores numbers with the highest byte first, so the shifts run 24, 16, 8 and 0.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(29 + i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
        hugePng = bytes;
    }

    writeTextPdf(folder.file("whole.pdf"), {{"Some text"}});
    const std::string wholePdf = readFile(folder.file("whole.pdf"));
    // Each entry holds the file's name, its bytes and the message expected for it. The name
    // decides which reader gets the bytes, so the same huge picture fails as an image under .png
    // and as a wrong format under .rtf.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"garbage.pdf", "%PDF-1.7\nthis is not a PDF at all", unreadablePdf},
        {"truncated.pdf", wholePdf.substr(0, 400), unreadablePdf},
        {"noise.png", "not a picture", undecodable},
        {"huge.png", hugePng, undecodable},
        {"many.docx", documentstesting::zipArchive(manyEntries), office},
        {"locked.docx", withEncryptedEntries(documentstesting::zipArchive({{"word/document.xml", wordBody}})), office},
        {"bomb.docx", bomb, office},
        {"notzip.odt", "plain text pretending", office},
        // The converter passes on as text what is no document; the reader refuses it first, saying that the
        // file is not what its name gives.
        {"words.rtf", "plain words, not rich text", notNamedFormat("RTF")},
        {"words.doc", "plain words, not a Word file", notNamedFormat("Word")},
        {"picture.rtf", hugePng, notNamedFormat("RTF")},
        {"sheet.xlsx", "PK",
            "The original is safely filed. To analyze this format, export it as PDF, an image, Word, RTF, "
            "or UTF-8 text and drop that copy here. Filling supports PDFs and images."},
    };
    for (const auto& [name, bytes, message] : cases) {
        SCOPED_TRACE(name);
        writeFile(folder.file(name), bytes);
        EXPECT_EQ(failureOf(folder.file(name)), message);
    }
}

TEST_F(DocumentTextExtractionTest, SizeLimitsHoldAtTheirBoundaries)
{
    // Sparse files: the digest reads them whole.
    const std::string exact = folder.file("exact.txt");
    const std::string over = folder.file("over.txt");
    const std::string rtf = folder.file("big.rtf");
    // 52,428,800 is 50 times 1,048,576, the largest size accepted, and the second file is one byte
    // longer. The third, at 6 MB, is well under that limit but over the separate one of 5 MB for
    // Word and RTF files.
    for (const auto& [path, size] :
        {std::pair{exact, 52'428'800L}, std::pair{over, 52'428'801L}, std::pair{rtf, 6L << 20}}) {
        std::ofstream(path).close();
        // Stretching an empty file gives it the full length without writing its contents, so the
        // test needs little time and disk space.
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
    }
    // The digest alone is asked for here, which is enough to show that a file of exactly 50 MB is
    // accepted and read to its end.
    auto atLimit = LocalDocumentExtractor().sourceDigest(exact, CancellationToken());
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.value(), sha256sum(exact));
    EXPECT_EQ(failureOf(over), "This document exceeds 50 MB.");
    EXPECT_EQ(failureOf(rtf), "For Word/RTF files larger than 5 MB, export a PDF or text copy first.");
}

TEST_F(DocumentTextExtractionTest, EncryptedPdfsOpenOnlyWithoutAUserPassword)
{
    const std::string plain = folder.file("plain.pdf");
    writeTextPdf(plain, {{"Restricted content"}});
    // With "-c" Python sets sys.argv[0] to "-c", so the arguments after the script start at index
    // 1: the source, the user password and the output path.
    const std::string script = R"(
w = pypdf.PdfWriter()
for page in pypdf.PdfReader(sys.argv[1]).pages:
    w.add_page(page)
w.encrypt(user_password=sys.argv[2], owner_password="owner")
w.write(sys.argv[3])
print("ok"))";
    for (const char* user : {"", "secret"}) {
        const std::string out = folder.file(std::string("encrypted-") + (*user ? user : "none") + ".pdf");
        testing::Subprocess python(
            {"/usr/bin/python3", "-c", "import sys, pypdf\n" + script, plain, user, out}, {}, true);
        // The script prints "ok" after the file has been written, so this line is the sign that
        // the output can be read.
        ASSERT_EQ(python.readLine(std::chrono::seconds(60)).value_or(""), "ok");
        python.waitForExit(std::chrono::seconds(10));
    }
    auto ownerOnly = extract(folder.file("encrypted-none.pdf"));
    ASSERT_TRUE(ownerOnly.ok()) << ownerOnly.error().message;
    // The text can be read without a password, but the file is still encrypted and so is not
    // offered for filling.
    EXPECT_FALSE(ownerOnly.value().canFill);
    EXPECT_NE(ownerOnly.value().text.find("Restricted content"), std::string::npos);
    EXPECT_EQ(failureOf(folder.file("encrypted-secret.pdf")),
        "This PDF is unreadable or password protected. Import an unlocked copy.");
}

TEST_F(DocumentTextExtractionTest, ChangeWhileReadingAndCancellationReturnNothing)
{
    const std::string path = folder.file("moving.pdf");
    writeTextPdf(path, {{"Original wording"}});
    FakeDocumentBackend backend;
    // The change happens at the moment the backend opens the file, between the extractor's first
    // look at it and its last. The added line is a PDF comment, so the pages stay the same and the
    // changed bytes are what gives it away.
    backend.onOpenPdf(
        [&](const std::string& opened) { std::ofstream(opened, std::ios::app) << "\n% appended while being read\n"; });
    EXPECT_EQ(LocalDocumentExtractor(backend).extract(path, CancellationToken()).error().message,
        "The document changed while being read. Try again.");

    CancellationSource cancelled;
    // The token is cancelled before the reading begins. The result must be marked as cancelled,
    // which callers can tell from an ordinary failure.
    cancelled.cancel();
    auto result = LocalDocumentExtractor().extract(path, cancelled.token());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isCancelled());
}

TEST(DocumentTextPrefix, CutsAtTheEndOfAWholeUtf8Sequence)
{
    EXPECT_EQ(LocalDocumentExtractor::textPrefix(std::string(16'100, 'x')).size(), 16'000u);
    // The euro sign takes three bytes. After 15,998 letters it would end at 16,001 and is dropped
    // whole; after 15,997, as on the next line, it ends at exactly 16,000 and stays.
    EXPECT_EQ(LocalDocumentExtractor::textPrefix(std::string(15'998, 'x') + "\xE2\x82\xAC"), std::string(15'998, 'x'));
    EXPECT_EQ(LocalDocumentExtractor::textPrefix(std::string(15'997, 'x') + "\xE2\x82\xAC"),
        std::string(15'997, 'x') + "\xE2\x82\xAC");
    // Numbers get three decimals, so 0.0125 is rounded to 0.013. The space at the end separates
    // the box from the line's text, in the form that prefixedLines() expects.
    EXPECT_EQ(LocalDocumentExtractor::boxPrefix({0.1, 0.25, 0.5, 0.0125}), "[x=0.100 y=0.250 w=0.500 h=0.013] ");
}

} // namespace
} // namespace quillfen
