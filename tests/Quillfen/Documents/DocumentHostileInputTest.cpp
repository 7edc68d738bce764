// Hostile documents through the extractor with the system's document facility: small files that
// claim or expand into gigabytes, a PDF whose pages inflate one shared stream, form fields with long
// names, and something other than a regular file in the filed copy's place. Each is refused or
// read within its bound of memory (the heap counted while the extraction runs) and time.
#include "DocumentFixtures.h"
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

namespace fs = std::filesystem;
using documentstesting::pdfFile;
using documentstesting::pdfStream;
using testing::HeapPeak;
using testing::TemporaryDirectory;
using testing::writeFile;

constexpr long long mebibyte = 1LL << 20;

std::string bigEndian(std::uint32_t value)
{
    // Each cast keeps the low eight bits, so 0x7FFFFF00 becomes the bytes 7F FF FF 00. The braces
    // build a string of exactly four characters, in which a zero byte counts like the others.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
        static_cast<char>(value)};
}

// The length is passed apart from the data so that a chunk can claim more than it holds. The
// checksum covers the type and the data but not the length, so it still matches the bytes that are
// there.
std::string pngChunk(const std::string& type, const std::string& data, std::uint32_t claimedLength)
{
    const std::string checked = type + data;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(checked.data()), static_cast<uInt>(checked.size())));
    return bigEndian(claimedLength) + checked + bigEndian(crc);
}

// A 1×1 PNG of under 150 bytes whose text chunk claims to hold 2 GB.
std::string pngClaimingHugeText()
{
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. With the two four-byte sizes the header comes to the 13 bytes given below.
    const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string pixels = std::string("\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12);
    // The text chunk holds 28 bytes and claims 0x7FFFFF00, which is 2,147,483,392. That is still
    // under the format's limit of 2^31 - 1, so the length can't be turned down as malformed.
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header, 13)
        + pngChunk("tEXt", std::string("Comment\0claims two gigabytes", 28), 0x7FFFFF00u)
        + pngChunk("IDAT", pixels, static_cast<std::uint32_t>(pixels.size())) + pngChunk("IEND", "", 0);
}

// `repeats` copies of `unit`, deflated as a zlib stream without holding the whole input.
std::string deflatedRepeats(const std::string& unit, std::size_t repeats)
{
    // The block holds whole units only, so that any number of them can be cut from its front. A
    // unit of 33 bytes goes in 1,986 times, 65,538 bytes in all. The unit must not be empty, or
    // this loop would never end.
    std::string block;
    while (block.size() < 65'536)
        block += unit;
    const std::size_t unitsPerBlock = block.size() / unit.size();
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 6), Z_OK);
    std::string out;
    char buffer[65'536];
    for (std::size_t done = 0; done < repeats;) {
        const std::size_t units = std::min(unitsPerBlock, repeats - done);
        done += units;
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = static_cast<uInt>(units * unit.size());
        // Only the last round may finish the stream; finishing earlier would end it before the
        // remaining units. `repeats` must therefore be at least 1.
        const int flush = done == repeats ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means that deflate may have more to give, so it is called again
        // until some room is left over. Moving on sooner would lose output.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

const std::string helveticaResources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

std::string pageObject(const std::string& contents, const std::string& extra = "")
{
    // The page tree has to be object 2 in files that use this. `contents` is a reference such as 3
    // 0 R, and `extra` must begin with a space because it follows directly.
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + helveticaResources + " /Contents "
        + contents + extra + " >>";
}

class DocumentHostileInputTest : public ::testing::Test {
protected:
    // The heap is counted through the address sanitizer; a build without it checks the outcomes only.
    void SetUp() override { documentstesting::ensureWidgetApplication(); }

    TemporaryDirectory folder;
};

TEST_F(DocumentHostileInputTest, SmallFilesClaimingGigabytesAreRefusedWithinTheirBound)
{
    const std::string office = "This Office document exceeds safe extraction limits or uses an unsupported archive. "
                               "Export it as PDF or text first.";
    // One entity of 4,000 characters, referenced 500,000 times: 2 GB of text once expanded.
    std::string references;
    // The references alone make 2 MB of XML, but the repetition deflates to very little, which
    // keeps the archive under the size checked below.
    for (int i = 0; i < 500'000; ++i)
        references += "&e;";
    // The entity is declared inside the DOCTYPE, which must stand before the root element. `root`
    // is therefore passed as an opening tag, and `inner` has to close it.
    const auto entityBody = [&](const std::string& root, const std::string& inner) {
        return R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE d [<!ENTITY e ")" + std::string(4'000, 'x')
            + R"(">]>)" + root + inner;
    };
    const std::string wordBomb
        = entityBody(R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)",
            "<w:body><w:p><w:r><w:t>" + references + "</w:t></w:r></w:p></w:body></w:document>");
    const std::string openDocumentBomb
        = entityBody(R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                     R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)",
            "<office:body><office:text><text:p>" + references
                + "</text:p></office:text></office:body>"
                  "</office:document-content>");
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
        long long bound;
    };
    // Each archive holds just the one entry in which its format keeps the text. The bounds lie far
    // below the 2 GB claimed, so they would be broken if the content were expanded in full.
    const std::vector<Case> cases = {
        {"text.png", pngClaimingHugeText(), "The image could not be decoded.", 512 * mebibyte},
        {"entities.docx", documentstesting::zipArchive({{"word/document.xml", wordBomb}}), office, 256 * mebibyte},
        {"entities.odt", documentstesting::zipArchive({{"content.xml", openDocumentBomb}}), office, 256 * mebibyte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 16'000u) << "a small file";
        writeFile(folder.file(c.name), c.bytes);
        // Created after the file has been built and written, right before the extraction whose
        // memory it is to measure.
        const HeapPeak heap;
        const auto result = LocalDocumentExtractor().extract(folder.file(c.name), CancellationToken());
        EXPECT_LT(heap.bytes(), c.bound);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST_F(DocumentHostileInputTest, PagesSharingAStreamThatInflatesToHundredsOfMegabytesAreLeftOut)
{
    // Page 1 has its own text; pages 2 to 24 draw one shared stream of 200 MB of text drawing,
    // deflated to a few hundred kilobytes.
    const std::string unit = "BT /F1 12 Tf 72 700 Td (A) Tj ET\n";
    // The unit is 33 bytes long, so it is repeated 6,060,606 times, which makes 199,999,998 bytes.
    const std::string inflating = deflatedRepeats(unit, 200'000'000 / unit.size());
    ASSERT_LT(inflating.size(), 1'000'000u);
    // Object 2 stays empty until the page numbers are known. Object 3 is the text of the first
    // page and object 4 the shared stream, whose /Length counts the deflated bytes.
    std::vector<std::string> objects
        = {"<< /Type /Catalog /Pages 2 0 R >>", "", pdfStream("BT /F1 12 Tf 72 700 Td (Opening page) Tj ET"),
            "<< /Length " + std::to_string(inflating.size()) + " /Filter /FlateDecode >>\nstream\n" + inflating
                + "\nendstream"};
    std::string kids;
    for (int page = 0; page < 24; ++page) {
        // The number has to be taken before the page is added: four objects are there at first, so
        // the pages become objects 5 to 28.
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back(pageObject(page == 0 ? "3 0 R" : "4 0 R"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 24 >>";
    const std::string path = folder.file("shared.pdf");
    writeFile(path, pdfFile(objects));

    const auto started = std::chrono::steady_clock::now();
    const HeapPeak heap;
    const auto result = LocalDocumentExtractor().extract(path, CancellationToken());
    // The 23 pages that share the stream would inflate to 4.6 GB between them, and even two copies
    // held at once would pass this bound.
    EXPECT_LT(heap.bytes(), 256 * mebibyte);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_NE(result.value().text.find("Opening page"), std::string::npos);
    EXPECT_TRUE(result.value().isPartial);
    EXPECT_NE(result.value().notice.find("Page 2 is too large to read; it was not analyzed."), std::string::npos)
        << result.value().notice;
    // The last page is named as well as the second, so the notice doesn't stop at the first page
    // left out.
    EXPECT_NE(result.value().notice.find("Page 24 is too large to read"), std::string::npos);
}

TEST_F(DocumentHostileInputTest, APdfStopsBeingReadWhenItsTimeIsUsedOrItIsCancelled)
{
    const std::string path = folder.file("text.pdf");
    documentstesting::writeTextPdf(path, {{"First page"}, {"Second page"}});
    // A limit of 0 milliseconds is used up at once, so the test needs no slow document. The
    // outcome is an error and not a partial text.
    const auto late = LocalDocumentExtractor(DocumentBackend::system(), std::chrono::milliseconds(0))
                          .extract(path, CancellationToken());
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().message, "This PDF takes too long to read. Export a smaller copy and import it.");

    // Within a page: the facility asks while it reads or draws, and stops.
    auto opened = DocumentBackend::system().openPdf(path);
    ASSERT_TRUE(opened.ok());
    PdfDocument& document = *opened.value();
    // Answers yes the first time it is asked, so both reading and drawing must give up, and the
    // text read so far is not handed out.
    const std::function<bool()> stop = [] { return true; };
    const PdfPageText stopped = document.pageText(0, 600, stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.plain.empty());
    EXPECT_FALSE(document.renderPage(0, 200, stop).ok());
    // The same open document is read again, which shows that a stopped call leaves it usable.
    const PdfPageText whole = document.pageText(0, 600, [] { return false; });
    EXPECT_FALSE(whole.stopped);
    EXPECT_NE(whole.plain.find("First page"), std::string::npos);
    ASSERT_TRUE(whole.lines.has_value());
    EXPECT_EQ(whole.lines->size(), 1u);
}

TEST_F(DocumentHostileInputTest, LongFieldNamesBecomeLabelsOfAHundredAndTwentyCharacters)
{
    // Eighty text fields under one parent whose name is 2 MB long.
    const std::string longName(2'000'000, 'N');
    // Objects 3 and 4, the parent field and the page, are filled in below once the numbers of the
    // text fields are known. Those fields become objects 6 to 85.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "", "", pdfStream("BT /F1 12 Tf 72 700 Td (Form) Tj ET")};
    std::string kids;
    for (int field = 0; field < 80; ++field) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        // Each field is 8 points high with a gap of 1 point. The last one has its top at 780 - 79
        // × 9 = 69, so all eighty lie on the page.
        const int top = 780 - field * 9;
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /Parent 3 0 R /T (f" + std::to_string(field)
            + ") /Rect [300 " + std::to_string(top - 8) + " 500 " + std::to_string(top) + "] /P 4 0 R >>");
    }
    objects[2] = "<< /T (" + longName + ") /Kids [" + kids + "] >>";
    // The same list serves as the parent's children and as the page's annotations, since each of
    // these objects is both a field and its widget.
    objects[3] = pageObject("5 0 R", " /Annots [" + kids + "]");
    const std::string path = folder.file("form.pdf");
    writeFile(path, pdfFile(objects));

    const HeapPeak heap;
    const auto result = LocalDocumentExtractor().extract(path, CancellationToken());
    // Eighty full copies of the name would take 160 MB, more than this bound of about 134 MB, so
    // the names can't all be kept at full length.
    EXPECT_LT(heap.bytes(), 128 * mebibyte);
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result.value().fields.size(), 80u);
    for (const DocumentField& field : result.value().fields)
        EXPECT_EQ(field.label, std::string(120, 'N'));
}

TEST_F(DocumentHostileInputTest, SomethingOtherThanAFileInTheFiledCopysPlaceFailsAtOnce)
{
    const std::string root = folder.file("Documents");
    DocumentArchiveStore store(root, std::make_shared<LocalDocumentExtractor>(), nullptr);
    // The order matters below: the first record's copy becomes a FIFO, the second's a link to a
    // device, and the third's stays as it was.
    std::vector<DocumentRecord> records;
    for (const char* name : {"fifo.txt", "zero.txt", "kept.txt"}) {
        writeFile(folder.file(name), std::string("Invoice ") + name);
        auto imported = store.importDocument(folder.file(name), CancellationToken());
        ASSERT_TRUE(imported.ok()) << imported.error().message;
        records.push_back(imported.value().record);
    }
    // Repeats the store's own folder layout, so it has to change along with it.
    const auto filedCopy
        = [&](const DocumentRecord& record) { return root + "/Items/" + record.id.toString() + "/" + record.filename; };
    const std::string fifo = filedCopy(records[0]);
    // The filed copy must go first, because mkfifo fails on a name that exists; the same holds for
    // the link.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::remove(filedCopy(records[1]));
    // Reading /dev/zero never reaches an end, so a reader that followed the link and read to the
    // end would never finish.
    fs::create_symlink("/dev/zero", filedCopy(records[1]));

    // The FIFO is refused by the extractor; the link, by the archive's own guard.
    const std::string refused[] = {"This document is not a regular file. Import the document itself.",
        "Symbolic links are not allowed in the document archive."};
    for (int k : {0, 1}) {
        SCOPED_TRACE(records[static_cast<std::size_t>(k)].filename);
        // Runs on a thread of its own so that the wait can be limited: opening a FIFO for reading
        // blocks until a writer comes.
        auto extraction = std::async(std::launch::async,
            [&store, record = records[static_cast<std::size_t>(k)]] { return store.extractText(record, {}); });
        if (extraction.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Lets a reader blocked on the FIFO go, so that the test ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // The open succeeds only while a reader has the FIFO open or waits for it, and closing
            // it again gives that reader the end of the file. Without this, get() below would wait
            // for ever.
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << "the extraction waited on what stands in the filed copy's place";
        }
        const auto result = extraction.get();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, refused[k]);
    }
    // The extractor on its own refuses the link's device too.
    const auto device = LocalDocumentExtractor().extract(filedCopy(records[1]), CancellationToken());
    ASSERT_FALSE(device.ok());
    // Called directly, the extractor follows the link and finds a device, so the message is the
    // one for the FIFO and not the archive's one about links.
    EXPECT_EQ(device.error().message, refused[0]);
    // The spoiled neighbours must not affect the third document, which is still read in full.
    const auto kept = store.extractText(records[2], {});
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_EQ(kept.value().text, "Invoice kept.txt");
    const auto listed = store.records();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    // The two replaced copies still have their records, so a refused extraction doesn't take a
    // document off the list.
    EXPECT_EQ(listed.value().size(), 3u);
}

} // namespace
} // namespace quillfen
