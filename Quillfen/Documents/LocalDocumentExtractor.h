#pragma once

#include "Quillfen/Documents/DocumentExtractorInterface.h"
#include "Quillfen/Documents/DocumentTextConverter.h"
#include "platform/Documents/DocumentBackend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillfen {

// Turns one filed document into its DocumentExtraction on this computer: a PDF's text layer (and
// text recognition of pages without one), text recognition of a picture, plain text, Word and
// OpenDocument text; its form fields; and the SHA-256 of the bytes read, taken before and after
// reading. Rich-text and older Word files are turned into text by a converter program of the system
// (catdoc), run as a child with a time and an output limit. It keeps no state, writes nothing and
// never changes the file. Every limit below bounds the
// memory and time that one document can take.
class LocalDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr std::int64_t largestFile = 52'428'800;
    static constexpr std::size_t digestChunk = 65'536;
    static constexpr int pagesInspected = 24;
    static constexpr std::size_t textKept = 16'000;
    static constexpr std::size_t linesPerPage = 600;
    static constexpr std::size_t fieldsListed = 80;
    static constexpr std::size_t labelKept = 120;
    static constexpr int recognitionSide = 1'800;
    static constexpr std::size_t plainTextRead = 16'001;
    static constexpr std::int64_t largestOfficeFile = 5'242'880;
    static constexpr std::size_t officeEntries = 512;
    static constexpr std::uint64_t officeUncompressed = 20'000'000;

    // How long the pages of one PDF may take to read; pages after it are left out.
    static constexpr std::chrono::milliseconds defaultPdfReadingTime{60'000};

    explicit LocalDocumentExtractor(DocumentBackend& backend = DocumentBackend::system(),
        std::chrono::milliseconds pdfReadingTime = defaultPdfReadingTime,
        DocumentTextConverter converter = DocumentTextConverter::catdoc());

    Result<DocumentExtraction, DocumentFailure> extractLocalText(
        const std::string& path, const CancellationToken& token) override
    {
        return extract(path, token);
    }

    // The extraction with the digest of the file, which must not change while it is read.
    Result<DocumentExtraction, DocumentFailure> extract(const std::string& path, const CancellationToken& token) const;
    // The lowercase hexadecimal SHA-256 of the file; files over 50 MB fail.
    Result<std::string, DocumentFailure> sourceDigest(const std::string& path, const CancellationToken& token) const;
    // The extraction of the file's kind (by its name's extension), without the digest.
    Result<DocumentExtraction, DocumentFailure> readContent(
        const std::string& path, const CancellationToken& token) const;
    // The first frame of a picture file for text recognition, and its number of frames.
    Result<DecodedImage, DocumentFailure> decodeImage(const std::string& path) const;
    // A page drawn for text recognition, its longer side 1,800 pixels.
    Result<RasterImage, DocumentFailure> renderPageForOCR(
        PdfDocument& document, int index, const std::function<bool()>& shouldStop = {}) const;

    struct RecognizedLines {
        std::string text;
        bool lineLimitReached = false;
    };
    // The text recognised in a picture as box-prefixed lines; fails when there is none.
    Result<RecognizedLines, DocumentFailure> recognizeText(const RasterImage& image) const;

    Result<DocumentExtraction, DocumentFailure> readPlainText(const std::string& path) const;
    Result<DocumentExtraction, DocumentFailure> readConvertedDocument(
        const std::string& path, const CancellationToken& token = {}) const;
    // Refuses a Word or OpenDocument archive that is oversized, encrypted or malformed, before it is
    // expanded.
    static Result<void, DocumentFailure> checkOfficeArchive(std::string_view bytes);

    // The extension of a file name in lower case, without its dot; empty when there is none.
    static std::string lowercaseExtension(const std::string& path);
    // The longest prefix of at most 16,000 bytes that ends with a whole UTF-8 sequence.
    static std::string textPrefix(std::string_view text);
    // "[x=0.100 y=0.200 w=0.300 h=0.040] ": the prefix of a line with its box.
    static std::string boxPrefix(const NormalisedBox& box);

private:
    Result<DocumentExtraction, DocumentFailure> readPdf(const std::string& path, const CancellationToken& token) const;
    Result<DocumentExtraction, DocumentFailure> readImage(const std::string& path) const;

    // Rich text and the older binary Word format: their text through the converter program.
    Result<ConvertedDocumentText, DocumentFailure> convertWithProgram(
        const std::string& path, const std::string& extension, const CancellationToken& token) const;

    DocumentBackend& m_backend;
    std::chrono::milliseconds m_pdfReadingTime;
    DocumentTextConverter m_converter;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isWellFormedUtf8(std::string_view bytes);

} // namespace quillfen
