/*
 * Turns a PDF, picture, plain text or office file into a bounded piece of UTF-8 text, with a
 * notice of what was left out and flags for partial text and for filling. extract hashes the file,
 * has readContent pick a reader by the name's extension, then hashes again and refuses a file that
 * changed in between. PDF pages without text of their own and pictures go through the backend's
 * recognition; .rtf and .doc files go to an outside converter, while .docx and .odt archives are
 * checked and unpacked in memory. Failures travel back as values, mostly as one of the sentences
 * below.
 */
#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/Documents/DocumentText.h"
#include "Quillfen/Documents/OfficeDocumentText.h"
#include "core/PictureChunks.h"
#include "core/RegularFile.h"

#include <QCryptographicHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

// The sizes in these sentences are written out by hand, while the code tests largestFile,
// largestOfficeFile and textKept: a limit and its sentence have to change together.
const std::string tooLarge = "This document exceeds 50 MB.";
const std::string changedWhileRead = "The document changed while being read. Try again.";
const std::string unreadablePdf = "This PDF is unreadable or password protected. Import an unlocked copy.";
const std::string noPages = "This PDF has no pages.";
const std::string noBitmap = "Unable to render this page for OCR.";
const std::string notRendered = "Unable to render this page.";
const std::string noText = "No readable text was found. Try a clearer scan or photo.";
const std::string undecodable = "The image could not be decoded.";
const std::string unsupportedKind
    = "The original is safely filed. To analyze this format, export it as PDF, an image, Word, RTF, or UTF-8 text "
      "and drop that copy here. Filling supports PDFs and images.";
const std::string unsupportedEncoding = "This text encoding is unsupported. Save a UTF-8 copy and import it.";
const std::string officeTooLarge = "For Word/RTF files larger than 5 MB, export a PDF or text copy first.";
const std::string officeRefused = "This Office document exceeds safe extraction limits or uses an unsupported "
                                  "archive. Export it as PDF or text first.";
// A file under a Word or RTF name that holds neither: %1 is what its name says it is.
const std::string notTheNamedFormat = "This file is not the %1 document its name says. Save or export it as "
                                      "PDF, Word, RTF, or UTF-8 text and import that copy.";
const std::string plainComplete = "Complete local text extraction.";
const std::string plainCut = "Only the first 16 KB were extracted; remaining content was not analyzed.";
const std::string conversionNotice = "Local text conversion; layout, images, and some tables may be omitted. ";
const std::string tooSlow = "This PDF takes too long to read. Export a smaller copy and import it.";
const std::string notRegularFile = "This document is not a regular file. Import the document itself.";

DocumentFailure refusal(const std::string& sentence)
{
    return DocumentFailure::document(sentence);
}

// The number is turned into words here, so callers pass errno straight after the failed call,
// before another one can overwrite it.
DocumentFailure systemFailure(int error)
{
    return DocumentFailure::system(std::strerror(error));
}

// Something other than a regular file in the document's place (a FIFO, which would block the
// archive's thread for good, or a link to a device such as /dev/zero) is refused at once.
DocumentFailure openFailure(int error)
{
    return isNotRegularFileError(error) ? refusal(notRegularFile) : systemFailure(error);
}

// One read of up to `size` bytes, retried when interrupted; negative on failure.
ssize_t readSome(const RegularFile& file, char* buffer, std::size_t size)
{
    ssize_t got = 0;
    do
        got = ::read(file.fd.get(), buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

// Reads the whole file in chunks of 64 KiB, handing each to `take`, which may end the reading with a
// failure; the file's own errors end it too.
std::optional<DocumentFailure> readChunks(
    const std::string& path, const std::function<std::optional<DocumentFailure>(std::string_view)>& take)
{
    auto file = openRegularFile(path, O_RDONLY);
    if (!file)
        return openFailure(file.error());
    // One buffer serves all the reads: the view given to `take` holds good only during that call,
    // and whatever is to be kept has to be copied.
    std::vector<char> chunk(LocalDocumentExtractor::digestChunk);
    for (;;) {
        const ssize_t got = readSome(file.value(), chunk.data(), chunk.size());
        if (got < 0)
            return systemFailure(errno);
        if (got == 0)
            return std::nullopt;
        if (auto failure = take(std::string_view(chunk.data(), static_cast<std::size_t>(got))))
            return failure;
    }
}

// Rich text with every table cell's end (\cell, \nestcell) written as a tab and every row's end (\row,
// \nestrow) as a paragraph's, which the converter keeps; everything else byte for byte. Escaped
// backslashes and braces and the raw bytes of \binN stay as they are.
std::string withCellsAsTabs(std::string_view rtf)
{
    // For example `a\cell b\row` becomes `a\tab b\par`. The space that ends a control word is left
    // for the next turn of the loop, which copies it as an ordinary character.
    std::string out;
    out.reserve(rtf.size() + rtf.size() / 16);
    std::size_t at = 0;
    while (at < rtf.size()) {
        const char c = rtf[at];
        // A backslash that is the very last byte begins no control word, so it is copied like
        // plain text and rtf[at + 1] is never read past the end.
        if (c != '\\' || at + 1 >= rtf.size()) {
            out += c;
            ++at;
            continue;
        }
        // Both characters are taken in one step, so that in `\\cell`, an escaped backslash
        // followed by plain text, the second backslash is not read as the start of a cell's end.
        if (!std::isalpha(static_cast<unsigned char>(rtf[at + 1]))) {
            // A control symbol (\\, \{, \}, \'hh, ...): its two characters as they are.
            out.append(rtf.substr(at, 2));
            at += 2;
            continue;
        }
        // The word is the whole run of letters, so `\cellx1000` gives the word "cellx" and the
        // parameter "1000" and is copied unchanged; comparing only its beginning with "cell" would
        // turn column positions into tabs.
        std::size_t end = at + 1;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end])))
            ++end;
        const std::string_view word = rtf.substr(at + 1, end - at - 1);
        std::size_t parameterEnd = end;
        // A parameter may be negative, as in `\li-720`; the minus sign belongs to it and has to be
        // copied with the digits.
        if (parameterEnd < rtf.size() && rtf[parameterEnd] == '-')
            ++parameterEnd;
        while (parameterEnd < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[parameterEnd])))
            ++parameterEnd;
        const std::string_view parameter = rtf.substr(end, parameterEnd - end);
        if (word == "cell" || word == "nestcell")
            out += "\\tab";
        else if (word == "row" || word == "nestrow")
            out += "\\par";
        else
            out.append(rtf.substr(at, parameterEnd - at));
        at = parameterEnd;
        // In `\bin3 {\c` the three bytes after the space are data and reach the output as they
        // are. A parameter that is missing, negative or too large for `count` leaves it at zero,
        // because from_chars does not touch its result when it fails; reading then goes on as rich
        // text.
        if (word == "bin") {
            // Raw bytes follow the delimiting space: copied without reading them as rich text.
            std::size_t count = 0;
            (void)std::from_chars(parameter.data(), parameter.data() + parameter.size(), count);
            if (at < rtf.size() && rtf[at] == ' ') {
                out += ' ';
                ++at;
            }
            // A count beyond the end of the text is cut to what is left, which keeps `at` from
            // passing rtf.size().
            count = std::min(count, rtf.size() - at);
            out.append(rtf.substr(at, count));
            at += count;
        }
    }
    return out;
}

// The rich text of the open file `file` with its cells marked as withCellsAsTabs does, in an anonymous
// memory file the converter reads as it would the document. The file was at most largestOfficeFile
// bytes when its size was read; one that grew past it since is refused.
Result<UniqueFd, DocumentFailure> richTextWithCellSeparators(const RegularFile& file)
{
    std::string bytes;
    // convertWithProgram has already read the first bytes through this same descriptor. Without
    // going back to the start, the copy would lack the `{\rtf` opening.
    if (::lseek(file.fd.get(), 0, SEEK_SET) < 0)
        return Failure(systemFailure(errno));
    std::vector<char> chunk(LocalDocumentExtractor::digestChunk);
    for (;;) {
        const ssize_t got = readSome(file, chunk.data(), chunk.size());
        if (got < 0)
            return Failure(systemFailure(errno));
        if (got == 0)
            break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        // Tested after each chunk, so a file that keeps growing can fill memory by no more than
        // one chunk beyond the limit.
        if (bytes.size() > static_cast<std::size_t>(LocalDocumentExtractor::largestOfficeFile))
            return Failure(refusal(officeTooLarge));
    }
    const std::string marked = withCellsAsTabs(bytes);
    UniqueFd memory(::memfd_create("rich-text", MFD_CLOEXEC));
    if (memory.get() < 0)
        return Failure(systemFailure(errno));
    // write may take fewer bytes than offered, so the loop goes on from `done` until the whole
    // text is in the memory file.
    for (std::size_t done = 0; done < marked.size();) {
        const ssize_t written = ::write(memory.get(), marked.data() + done, marked.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Failure(systemFailure(errno));
        done += static_cast<std::size_t>(written);
    }
    return memory;
}

// The converter's text of marked rich text without the tab that ends each table row's last cell.
std::string withoutTrailingCellSeparators(const std::string& text)
{
    // The row "a\tb\t\n" becomes "a\tb\n": tabs are held in `out` and taken back when a line ends.
    // The text is not known to be a table at this point, so tabs at the end of any other line go
    // as well, and so do those of empty last cells.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            while (!out.empty() && out.back() == '\t')
                out.pop_back();
        }
        out += c;
    }
    // The last line may have no newline after it, so its tabs are removed here.
    while (!out.empty() && out.back() == '\t')
        out.pop_back();
    return out;
}

// The extraction of a Word, RTF or OpenDocument text whose converted text is `text` (`cut`: the
// conversion was stopped at its output limit, with more to come).
DocumentExtraction convertedExtraction(const std::string& text, bool cut = false)
{
    // Converted text is marked partial even when nothing was cut, since the conversion itself may
    // leave out layout, pictures and tables. It has no pages to count, so it passes as one page,
    // and it cannot be filled.
    DocumentExtraction extraction;
    extraction.text = LocalDocumentExtractor::textPrefix(text);
    extraction.notice = conversionNotice;
    if (cut || text.size() > LocalDocumentExtractor::textKept)
        extraction.notice += "Text truncated to 16 KB.";
    extraction.pageCount = 1;
    extraction.canFill = false;
    extraction.isPartial = true;
    return extraction;
}

} // namespace

// "/a.b/Report.PDF" gives "pdf" and "x.tar.gz" gives "gz". The folders are cut off first, so that
// a dot in a folder's name is not taken for the file's. A name without a dot, one ending in a dot
// and one whose only dot comes first, such as ".profile", give an empty string, which readContent
// refuses as unsupported.
std::string LocalDocumentExtractor::lowercaseExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

namespace {

bool isOneOf(const std::string& value, std::initializer_list<const char*> choices)
{
    return std::any_of(choices.begin(), choices.end(), [&](const char* choice) { return value == choice; });
}

// The separator depends on whether anything has been written yet, not on the position: empty parts
// at the start leave no separator behind.
std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

// QString also trims spaces outside ASCII, such as the no-break space. A PDF page that holds
// nothing else therefore counts as empty and is sent to recognition.
std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::optional<std::string> decodeUtf16(std::string_view bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text.toStdString();
}

// Starts with the highest byte and shifts it up: the bytes 34 12 give 0x12, then 0x1234. There is
// no range check here, so the caller must know that `at + width` lies within `bytes`, and `width`
// may be at most 4 for the result to fit.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

// Walks the bytes one character at a time and rebuilds each code point, because the shape of the
// bytes alone does not show overlong forms, surrogates or values above 0x10FFFF. Empty input is
// well formed. textPrefix relies on a character cut short at the end being refused.
bool isWellFormedUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        // Lead bytes C0 and C1 are left out because they could only begin overlong forms of ASCII.
        // That is why two-byte characters need no test of their lowest value further down.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else
            return false;
        // Tested before the following bytes are read, so a character cut off by the end of the
        // input is refused without reading past it.
        if (i + length > n)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
            // 0x20AC, the euro sign.
            point = (point << 6) | (next & 0x3F);
        }
        // E0 80 AF has the right shape but comes to 0x2F, which a single byte can hold, so it is
        // refused as overlong. The last range is that of the UTF-16 surrogates, which are not
        // characters.
        if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF))
            || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

LocalDocumentExtractor::LocalDocumentExtractor(
    DocumentBackend& backend, std::chrono::milliseconds pdfReadingTime, DocumentTextConverter converter)
    : m_backend(backend)
    , m_pdfReadingTime(pdfReadingTime)
    , m_converter(std::move(converter))
{
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::extract(
    const std::string& path, const CancellationToken& token) const
{
    // The readers open the file by its path again, apart from this pass, so the digest belongs to
    // their text only if it is the same before and after. This first pass also refuses anything
    // that is not a regular file or is over largestFile before a reader sees it.
    auto before = sourceDigest(path, token);
    if (!before.ok())
        return Failure(before.error());
    auto extraction = readContent(path, token);
    if (!extraction.ok())
        return Failure(extraction.error());
    auto after = sourceDigest(path, token);
    if (!after.ok())
        return Failure(after.error());
    if (after.value() != before.value())
        return Failure(refusal(changedWhileRead));
    DocumentExtraction result = std::move(extraction).value();
    // Readers leave sourceDigest unset; it is filled in here, once both digests are known to
    // agree.
    result.sourceDigest = before.value();
    return result;
}

Result<std::string, DocumentFailure> LocalDocumentExtractor::sourceDigest(
    const std::string& path, const CancellationToken& token) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::int64_t total = 0;
    const std::optional<DocumentFailure> failure
        = readChunks(path, [&](std::string_view chunk) -> std::optional<DocumentFailure> {
              // Asked for each chunk, so a cancelled extraction stops within one read instead of
              // hashing the rest of a large file.
              if (token.isCancelled())
                  return DocumentFailure::cancelled();
              // Counts the bytes really read instead of trusting a size asked for beforehand, so a
              // file that grows meanwhile is still stopped. Exactly largestFile bytes are
              // accepted.
              total += static_cast<std::int64_t>(chunk.size());
              if (total > largestFile)
                  return refusal(tooLarge);
              hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size())));
              return std::nullopt;
          });
    if (failure)
        return Failure(*failure);
    return hash.result().toHex().toStdString();
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::readContent(
    const std::string& path, const CancellationToken& token) const
{
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    const std::string extension = lowercaseExtension(path);
    if (extension == "pdf")
        return readPdf(path, token);
    if (!extension.empty()) {
        // The type is looked up for a made-up name with the same extension and by extension alone.
        // Neither the file's contents nor the rest of its name can sway the choice, and the file
        // is not opened for it.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("document.") + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
        if (type.isValid() && type.name().startsWith(QLatin1String("image/")))
            return readImage(path);
    }
    // The text and office extensions are named one by one, so a new kind needs an entry here as
    // well as a reader. Whatever matches none of the lists, a name without an extension included,
    // is refused below.
    if (isOneOf(extension, {"txt", "md", "csv", "tsv", "json", "yaml", "yml", "log"}))
        return readPlainText(path);
    if (isOneOf(extension, {"rtf", "doc", "docx", "odt"}))
        return readConvertedDocument(path, token);
    return Failure(refusal(unsupportedKind));
}

std::string LocalDocumentExtractor::boxPrefix(const NormalisedBox& box)
{
    // A box at 0.1, 0.25, half the width and 0.03 high gives "[x=0.100 y=0.250 w=0.500 h=0.030] ".
    // The closing space parts it from the line's text.
    std::string prefix = "[";
    const std::pair<const char*, double> parts[]
        = {{"x=", box.x}, {" y=", box.y}, {" w=", box.width}, {" h=", box.height}};
    for (const auto& [name, value] : parts) {
        char digits[64];
        // to_chars pays no heed to the locale, so the decimal sign is a point on every system. It
        // writes no terminating zero, hence the append up to `end`.
        const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3).ptr;
        prefix += name;
        prefix.append(digits, end);
    }
    return prefix + "] ";
}

std::string LocalDocumentExtractor::textPrefix(std::string_view text)
{
    std::string_view prefix = text.substr(0, textKept);
    // A cut at textKept bytes can leave one to three bytes of an unfinished character. If two of
    // the three bytes of a euro sign are left, the loop fails with 0 and 1 dropped and succeeds
    // with 2. Bytes that are malformed further back are not mended: the result is then empty, so
    // callers should pass valid UTF-8.
    for (std::size_t drop = 0; drop <= 3 && drop <= prefix.size(); ++drop) {
        const std::string_view candidate = prefix.substr(0, prefix.size() - drop);
        if (isWellFormedUtf8(candidate))
            return std::string(candidate);
    }
    return {};
}

Result<RasterImage, DocumentFailure> LocalDocumentExtractor::renderPageForOCR(
    PdfDocument& document, int index, const std::function<bool()>& shouldStop) const
{
    auto rendered = document.renderPage(index, recognitionSide, shouldStop);
    // The backend tells its failures apart by text alone, so this comparison depends on the exact
    // words "no bitmap"; any other error gives the general sentence.
    if (!rendered.ok())
        return Failure(refusal(rendered.error() == "no bitmap" ? noBitmap : notRendered));
    return std::move(rendered).value();
}

Result<LocalDocumentExtractor::RecognizedLines, DocumentFailure> LocalDocumentExtractor::recognizeText(
    const RasterImage& image) const
{
    auto recognized = m_backend.recognizeText(image, linesPerPage);
    if (!recognized.ok())
        return Failure(DocumentFailure::system(recognized.error()));
    std::vector<std::string> lines;
    for (const TextLine& line : recognized.value().lines)
        lines.push_back(boxPrefix(line.box) + line.text);
    RecognizedLines result{joined(lines, "\n"), recognized.value().moreLines};
    // Each line carries its box in front, so the joined text is empty exactly when no line at all
    // was recognized.
    if (result.text.empty())
        return Failure(refusal(noText));
    return result;
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::readPdf(
    const std::string& path, const CancellationToken& token) const
{
    auto opened = m_backend.openPdf(path);
    if (!opened.ok())
        return Failure(refusal(unreadablePdf));
    PdfDocument& document = *opened.value();
    const int pageCount = document.pageCount();
    if (pageCount <= 0)
        return Failure(refusal(noPages));
    // Bounds the work on a long document. The extraction still reports the full pageCount, and is
    // partial from the outset when there are more pages than are looked at.
    const int inspected = std::min(pageCount, pagesInspected);
    DocumentExtraction extraction;
    extraction.pageCount = pageCount;
    extraction.isPartial = pageCount > pagesInspected;
    std::string text;
    std::vector<std::string> notices;
    // Pages skipped for having no size: the notice must not claim their text.
    int pagesWithoutSize = 0;
    // A page may take long to read (a small file can inflate to hundreds of megabytes of drawing):
    // its reading is stopped when the extraction is cancelled or has used its time.
    const auto deadline = std::chrono::steady_clock::now() + m_pdfReadingTime;
    // The time is measured on the steady clock, so setting the computer's clock neither shortens
    // nor lengthens it. It is one allowance for all the pages together, not one for each.
    const auto outOfTime = [&] { return std::chrono::steady_clock::now() >= deadline; };
    const std::function<bool()> shouldStop = [&] { return token.isCancelled() || outOfTime(); };
    // Decides what a stop means. Cancelling is a failure whatever was read; running out of time is
    // one only while no page has been finished. Otherwise the finished pages are kept with a
    // notice, and the empty result tells the caller to leave the loop instead of returning.
    // Cancelling is asked first, so it wins when both are true.
    const auto stoppedAt = [&](const std::string& number) -> std::optional<DocumentFailure> {
        if (token.isCancelled())
            return DocumentFailure::cancelled();
        if (text.empty())
            return refusal(tooSlow);
        notices.push_back("Time limit reached on page " + number + "; later content was not analyzed.");
        extraction.isPartial = true;
        return std::nullopt;
    };
    for (int index = 0; index < inspected; ++index) {
        const std::string number = std::to_string(index + 1);
        if (token.isCancelled())
            return Failure(DocumentFailure::cancelled());
        // Asked before each page as well as during it, since recognition is not given shouldStop
        // and may itself have used up the time.
        if (outOfTime()) {
            if (auto failure = stoppedAt(number))
                return Failure(*failure);
            break;
        }
        const std::optional<PdfPageInfo> page = document.pageInfo(index);
        // Written as "not greater than zero" so that a size that is not a number is caught too.
        // The field positions below divide by this width and height.
        if (!page || !(page->mediaBox.width() > 0) || !(page->mediaBox.height() > 0)) {
            ++pagesWithoutSize;
            continue;
        }
        if (page->contentTooLarge) {
            notices.push_back("Page " + number + " is too large to read; it was not analyzed.");
            extraction.isPartial = true;
            continue;
        }
        PdfPageText read = document.pageText(index, linesPerPage, shouldStop);
        // What was read of a stopped page is dropped: only finished pages reach `text`.
        if (read.stopped) {
            if (auto failure = stoppedAt(number))
                return Failure(*failure);
            break;
        }
        std::string pageText = trimmed(read.plain);
        // With line positions at hand, the page is written again as one boxed line each; without
        // them the plain text stands. Should every line turn out empty, pageText becomes empty and
        // the page goes to recognition next.
        if (!pageText.empty() && read.lines) {
            std::vector<std::string> written;
            for (const TextLine& line : *read.lines) {
                if (!line.text.empty())
                    written.push_back(boxPrefix(line.box) + line.text);
            }
            pageText = joined(written, "\n");
        }
        if (pageText.empty()) {
            auto image = renderPageForOCR(document, index, shouldStop);
            // Rendering gives a plain failure whatever the cause, so shouldStop is asked again to
            // tell a stop from a page that cannot be drawn. A stop may keep the earlier pages; a
            // page that cannot be drawn ends the whole extraction.
            if (!image.ok() && shouldStop()) {
                if (auto failure = stoppedAt(number))
                    return Failure(*failure);
                break;
            }
            if (!image.ok())
                return Failure(image.error());
            auto recognized = recognizeText(image.value());
            if (!recognized.ok())
                return Failure(recognized.error());
            if (recognized.value().lineLimitReached) {
                notices.push_back("OCR line limit reached on page " + number + "; some content was not analyzed.");
                extraction.isPartial = true;
            }
            notices.push_back("Page " + number + " uses local OCR; verify names, numbers, and checkboxes.");
            pageText = std::move(recognized).value().text;
        }
        // The heading is added even before the first page, so `text` is empty exactly as long as
        // no page has been finished, which stoppedAt relies on. Skipped pages get no heading.
        text += "\n--- Page " + number + " ---\n" + pageText;

        const PdfRect& media = page->mediaBox;
        // fieldsListed bounds the fields of the whole document, not of one page, because
        // extraction.fields grows across the pages.
        for (std::size_t k = 0; k < page->annotations.size() && extraction.fields.size() < fieldsListed; ++k) {
            const PdfAnnotationInfo& annotation = page->annotations[k];
            if (annotation.field != PdfAnnotationInfo::Field::text || annotation.readOnly)
                continue;
            DocumentField field;
            // The number after "a" is the place among all the page's annotations, including those
            // passed over: if only the fourth annotation of the first page is a text field, its id
            // is "p0-a3". The id counts pages from 0, while `page` counts from 1.
            field.id = "p" + std::to_string(index) + "-a" + std::to_string(k);
            // A field's name can be megabytes long; answers may name at most 120 characters of it.
            field.label = annotation.fieldName.empty() ? "Text field"
                                                       : documenttext::firstCharacters(annotation.fieldName, labelKept);
            field.page = index + 1;
            // PDF measures upwards from the bottom, the field downwards from the top, and as
            // fractions of the page. On a page 600 wide and 800 high starting at 0, a field from
            // 60 to 240 across and 680 to 720 up gives x 0.1, y (800 - 720) / 800 = 0.1, width 0.3
            // and height 0.05. Subtracting the box's own edges allows for pages that do not start
            // at 0.
            field.x = (annotation.rect.minX - media.minX) / media.width();
            field.y = (media.maxY - annotation.rect.maxY) / media.height();
            field.width = annotation.rect.width() / media.width();
            field.height = annotation.rect.height() / media.height();
            field.widget = true;
            extraction.fields.push_back(std::move(field));
        }

        // Tested after the page is complete, so its fields are listed even when part of its text
        // is cut off by textPrefix below. A text of exactly textKept bytes goes on to the next
        // page.
        if (text.size() > textKept) {
            notices.push_back("Text limit reached on page " + number + "; later content was not analyzed.");
            extraction.isPartial = true;
            break;
        }
    }
    // Counted during the loop and told in one sentence, so a document with many such pages does
    // not fill the notice.
    if (pagesWithoutSize > 0) {
        notices.push_back(formatCount(pagesWithoutSize, std::string("1 page has no size and was not analyzed."),
            std::string("%1 pages have no size and were not analyzed.")));
        extraction.isPartial = true;
    }
    // The claim that all pages have text is made only with no notices at all: skipping,
    // recognizing or stopping each leaves one, so without any, every page gave text of its own.
    if (pageCount > pagesInspected) {
        notices.push_back("Only the first " + std::to_string(inspected) + " of " + std::to_string(pageCount)
            + " pages were inspected.");
        extraction.notice = joined(notices, " ");
    } else if (!notices.empty())
        extraction.notice = joined(notices, " ");
    else
        // One page reads "The page has extractable text.", not "All 1 pages have extractable text.".
        extraction.notice = formatCount(pageCount, std::string("The page has extractable text."),
            std::string("All %1 pages have extractable text."));
    extraction.text = textPrefix(text);
    // Filling needs every page to have been within the inspected range and the document not to be
    // encrypted; after that, either of the two permissions is enough.
    if (pageCount > pagesInspected || document.isEncrypted())
        extraction.canFill = false;
    else
        extraction.canFill = document.allowsCommenting() || document.allowsFormFilling();
    return extraction;
}

Result<DecodedImage, DocumentFailure> LocalDocumentExtractor::decodeImage(const std::string& path) const
{
    // The picture reader would allocate whatever a chunk claims before finding the file too short.
    if (!pngChunksFitFile(path))
        return Failure(refusal(undecodable));
    std::optional<DecodedImage> decoded = m_backend.decodeImage(path, recognitionSide);
    if (!decoded)
        return Failure(refusal(undecodable));
    return std::move(*decoded);
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::readImage(const std::string& path) const
{
    auto decoded = decodeImage(path);
    if (!decoded.ok())
        return Failure(decoded.error());
    auto recognized = recognizeText(decoded.value().image);
    if (!recognized.ok())
        return Failure(recognized.error());
    const int frames = decoded.value().frameCount;
    // Measured on the whole recognized text, before textPrefix shortens it; the shortened copy
    // could no longer show that anything was lost.
    const bool cut = recognized.value().text.size() > textKept;
    const bool lineLimit = recognized.value().lineLimitReached;
    DocumentExtraction extraction;
    extraction.text = textPrefix(recognized.value().text);
    extraction.notice = "Local OCR of the first of " + std::to_string(frames)
        + " image frames. Verify names, numbers, and checkboxes.";
    if (frames > 1)
        extraction.notice += " Later frames were not analyzed. Export a PDF containing all pages before filling.";
    if (cut)
        extraction.notice += " Text truncated to 16 KB; remaining content was not analyzed.";
    if (lineLimit)
        extraction.notice += " OCR line limit reached; some content was not analyzed.";
    extraction.pageCount = frames;
    // Only the first frame was recognized, so a picture with several frames is not offered for
    // filling; the notice asks for a PDF instead.
    extraction.canFill = frames == 1;
    extraction.isPartial = frames > 1 || cut || lineLimit;
    return extraction;
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::readPlainText(const std::string& path) const
{
    std::string bytes(plainTextRead, '\0');
    {
        auto file = openRegularFile(path, O_RDONLY);
        if (!file)
            return Failure(openFailure(file.error()));
        const ssize_t got = readSome(file.value(), bytes.data(), bytes.size());
        if (got < 0)
            return Failure(systemFailure(errno));
        bytes.resize(static_cast<std::size_t>(got));
    }
    // A file longer than the limit shows itself by bringing in more than textKept bytes, without
    // its size being asked for.
    const bool cut = bytes.size() > textKept;
    std::optional<std::string> text;
    if (isWellFormedUtf8(bytes))
        text = bytes;
    // Where the reading stopped inside a character, up to three bytes are dropped to reach the
    // last whole one. This is done only for a cut file: one that really ends in a broken character
    // is not UTF-8 and goes on to the next test.
    for (std::size_t drop = 1; !text && cut && drop <= 3; ++drop) {
        const std::string_view shorter = std::string_view(bytes).substr(0, bytes.size() - drop);
        if (isWellFormedUtf8(shorter))
            text = std::string(shorter);
    }
    // UTF-16 is accepted only with its byte order mark: FF FE means the low byte comes first, FE
    // FF the high byte. Neither byte can occur in UTF-8, so trying UTF-8 first cannot claim such a
    // file by mistake.
    if (!text && bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE)
            text = decodeUtf16(bytes, QStringConverter::Utf16LE);
        else if (first == 0xFE && second == 0xFF)
            text = decodeUtf16(bytes, QStringConverter::Utf16BE);
    }
    if (!text)
        return Failure(refusal(unsupportedEncoding));
    DocumentExtraction extraction;
    extraction.text = textPrefix(*text);
    extraction.notice = cut ? plainCut : plainComplete;
    extraction.pageCount = 1;
    extraction.canFill = false;
    extraction.isPartial = cut;
    return extraction;
}

Result<DocumentExtraction, DocumentFailure> LocalDocumentExtractor::readConvertedDocument(
    const std::string& path, const CancellationToken& token) const
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return Failure(systemFailure(errno));
    // An early refusal, before anything is opened. The size can still change, so both ways of
    // reading below measure again what they take in.
    if (status.st_size > largestOfficeFile)
        return Failure(refusal(officeTooLarge));
    const std::string extension = lowercaseExtension(path);
    // .rtf and .doc need the outside program. The other two are archives of XML and are read here,
    // without starting one.
    if (extension != "docx" && extension != "odt") {
        auto converted = convertWithProgram(path, extension, token);
        if (!converted.ok())
            return Failure(converted.error());
        return convertedExtraction(converted.value().text, converted.value().cut);
    }
    std::string bytes;
    const std::optional<DocumentFailure> failure
        = readChunks(path, [&](std::string_view chunk) -> std::optional<DocumentFailure> {
              bytes.append(chunk);
              // The file grew after its size was read.
              if (bytes.size() > static_cast<std::size_t>(largestOfficeFile))
                  return refusal(officeTooLarge);
              return std::nullopt;
          });
    if (failure)
        return Failure(*failure);
    // Must come before unpacking: it adds up the sizes the archive declares and refuses too large
    // a total while nothing has been inflated yet. The same limit is then handed to zipEntry.
    auto checked = checkOfficeArchive(bytes);
    if (!checked.ok())
        return Failure(checked.error());
    const OfficeFormat format = extension == "docx" ? OfficeFormat::wordprocessingML : OfficeFormat::openDocumentText;
    const std::optional<std::string> body = m_backend.zipEntry(bytes, officeBodyEntry(format), officeUncompressed);
    if (!body)
        return Failure(refusal(officeRefused));
    const auto text = officeDocumentText(*body, format, textKept);
    if (!text) {
        // A body that declares a document type is refused with the sentence for unsafe archives;
        // other reading failures are reported as the system's.
        if (text.error() == OfficeTextFailure::declaresDocumentType)
            return Failure(refusal(officeRefused));
        return Failure(DocumentFailure::system("The document’s text could not be read."));
    }
    return convertedExtraction(text.value());
}

Result<ConvertedDocumentText, DocumentFailure> LocalDocumentExtractor::convertWithProgram(
    const std::string& path, const std::string& extension, const CancellationToken& token) const
{
    auto file = openRegularFile(path, O_RDONLY);
    if (!file)
        return Failure(openFailure(file.error()));
    // What the name says must be what the file holds: the converter passes anything else on as text.
    char start[8] = {};
    const ssize_t got = readSome(file.value(), start, sizeof start);
    if (got < 0)
        return Failure(systemFailure(errno));
    // The view has the length really read, so a file shorter than eight bytes cannot match the
    // Word signature by way of the zeros in `start`.
    const std::string_view head(start, static_cast<std::size_t>(got));
    const bool richText = head.starts_with("{\\rtf");
    const bool wordBinary = head == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Word saves rich text under a .doc name too.
    if (!(richText || (extension == "doc" && wordBinary))) {
        std::string message = notTheNamedFormat;
        message.replace(message.find("%1"), 2, extension == "doc" ? "Word" : "RTF");
        return Failure(refusal(message));
    }
    // The converter runs a table's cells together: it reads rich text whose cells end as tabs instead.
    std::optional<UniqueFd> marked;
    // Stays empty for binary Word files, which are given to the converter as they are. It is
    // declared out here because the memory file has to stay open until the converter has finished.
    if (richText) {
        auto rewritten = richTextWithCellSeparators(file.value());
        if (!rewritten.ok())
            return Failure(rewritten.error());
        marked = std::move(rewritten).value();
    }
    auto converted = runDocumentTextConverter(m_converter, marked ? marked->get() : file.value().fd.get(), token);
    if (!converted.ok())
        return Failure(converted.error());
    // Text cut at the output limit may end inside a character, and a converter may pass on bytes that
    // are no text: they become replacement characters.
    ConvertedDocumentText result = std::move(converted).value();
    std::string& text = result.text;
    if (!isWellFormedUtf8(text))
        text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
    // Done only where tabs were put in beforehand; in text from a binary Word file, tabs at a
    // line's end are left alone.
    if (richText)
        text = withoutTrailingCellSeparators(text);
    // Blank space at the end is removed only from a complete text. A cut one stops somewhere in
    // the middle, so its last bytes are not the document's end.
    if (!result.cut) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
    }
    return result;
}

// Reads only the archive's directory, never the packed data: it finds the closing record, follows
// it to the first entry and walks all the entries, adding up their declared sizes. A directory
// that is damaged, encrypted, too long or too large gives the same refusal.
Result<void, DocumentFailure> LocalDocumentExtractor::checkOfficeArchive(std::string_view bytes)
{
    const DocumentFailure refused = refusal(officeRefused);
    const std::size_t size = bytes.size();
    if (size < 22)
        return Failure(refused);
    // The end-of-central-directory record, searched from the end back over the longest comment.
    std::optional<std::size_t> end;
    // The record takes 22 bytes and the comment after it at most 65,535, together 65,557. In a
    // file of 100,000 bytes the search therefore runs from 99,978 down to 34,443.
    const std::size_t lowest = size > 65'557 ? size - 65'557 : 0;
    for (std::size_t at = size - 22;; --at) {
        if (bytes.substr(at, 4) == std::string_view("PK\x05\x06", 4)) {
            end = at;
            break;
        }
        // Asked before the step down: `at` is unsigned, and going below 0 would wrap to a huge
        // position.
        if (at == lowest)
            break;
    }
    if (!end)
        return Failure(refused);
    // The search began 22 bytes before the end, so both numbers lie within the bytes. The first is
    // the count of entries, the second the place where the directory starts, which must come
    // before this record.
    const std::uint32_t entries = littleEndian(bytes, *end + 10, 2);
    std::uint64_t offset = littleEndian(bytes, *end + 16, 4);
    if (entries < 1 || entries > officeEntries || offset >= *end)
        return Failure(refused);
    std::uint64_t total = 0;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        // 46 bytes is the fixed part of an entry. Making sure of them first allows the reads below
        // without checks of their own; `offset` has 64 bits, so the sum cannot wrap.
        if (offset + 46 > size || bytes.substr(offset, 4) != std::string_view("PK\x01\x02", 4))
            return Failure(refused);
        const std::uint32_t flags = littleEndian(bytes, offset + 8, 2);
        const std::uint32_t uncompressed = littleEndian(bytes, offset + 24, 4);
        // The lowest flag bit marks an encrypted entry, which could not be read as text.
        if ((flags & 1) != 0 || uncompressed > officeUncompressed)
            return Failure(refused);
        total += uncompressed;
        // Many small entries can add up to too much, so the sum is held to the same limit as a
        // single entry.
        if (total > officeUncompressed)
            return Failure(refused);
        // The name, extra data and comment follow the fixed part, each with its own length: an
        // entry for "word/document.xml" with neither of the other two takes 46 + 17 = 63 bytes.
        offset += 46 + std::uint64_t{littleEndian(bytes, offset + 28, 2)} + littleEndian(bytes, offset + 30, 2)
            + littleEndian(bytes, offset + 32, 2);
        // Ending exactly at the closing record is right for the last entry. If more entries were
        // promised, the next turn finds the wrong signature there and refuses.
        if (offset > *end)
            return Failure(refused);
    }
    return Result<void, DocumentFailure>::success();
}

} // namespace quillfen
