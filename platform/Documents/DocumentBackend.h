#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A picture as tightly packed 8-bit RGB rows.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A rectangle in a PDF page's own space: points, origin at the bottom left, y growing upwards.
struct PdfRect {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
};

// A box normalised to a page or a picture: 0...1, origin at the top left, y growing downwards.
struct NormalisedBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// One line of text with its box.
struct TextLine {
    NormalisedBox box;
    std::string text;
};

// One entry of a page's annotation list, with the form field behind it when it is a widget.
struct PdfAnnotationInfo {
    enum class Field { none, text, signature, other };
    Field field = Field::none;
    std::string fieldName;
    bool readOnly = false;
    bool multiline = false;
    int maxLength = 0;
    PdfRect rect;
};

struct PdfPageInfo {
    PdfRect mediaBox;
    int rotation = 0;
    std::vector<PdfAnnotationInfo> annotations;
    // Whether a stream that draws the page (its contents or a form it shows) decodes to more than
    // a document may ask to be read for one stream: such a page is neither read nor drawn.
    bool contentTooLarge = false;
};

// A page's text layer, read once: its plain text and its first lines with their boxes over the media
// box (none when the page has no text layer). `stopped` when the reading was stopped before its end;
// the text is then empty.
struct PdfPageText {
    std::string plain;
    std::optional<std::vector<TextLine>> lines;
    bool stopped = false;
};

// What text recognition found in a picture: at most the lines asked for, in reading order, and
// whether there were more.
struct RecognizedText {
    std::vector<TextLine> lines;
    bool moreLines = false;
};

// The first frame of a picture file, scaled down to the longer side asked for and turned upright,
// and the number of frames in the file.
struct DecodedImage {
    RasterImage image;
    int frameCount = 1;
};

// The size a text needs in a font of a given point size: one line, or wrapped at a width.
struct TextExtent {
    double width = 0;
    double height = 0;
    std::vector<std::string> lines;
};

enum class PdfOpenFailure { unreadable, locked };

// One PDF document held in memory: read (text layer, pictures of pages, form structure) and edited
// (text field values, text boxes drawn on pages) before it is written elsewhere. Pages are counted
// from zero. The file it was opened from is never written.
class PdfDocument {
public:
    virtual ~PdfDocument() = default;
    virtual int pageCount() const = 0;
    // Whether the document is encrypted, and what its permissions allow.
    virtual bool isEncrypted() const = 0;
    virtual bool allowsCommenting() const = 0;
    virtual bool allowsFormFilling() const = 0;
    // The most bytes one stream of a page may decode to for the page to be read or drawn.
    static constexpr std::uint64_t largestPageStream = 32ULL << 20;

    // The media box, rotation and annotations of a page, and whether its streams are within the
    // limit; none when there is no such page.
    virtual std::optional<PdfPageInfo> pageInfo(int index) = 0;
    // The page's text layer, at most `maxLines` lines of it. `shouldStop` (when given) is asked
    // again and again while the page is read, and stops the reading when it answers true.
    virtual PdfPageText pageText(int index, std::size_t maxLines, const std::function<bool()>& shouldStop) = 0;
    // The page drawn on white, its longer side `longerSide` pixels; stopped like the text.
    virtual Result<RasterImage, std::string> renderPage(
        int index, int longerSide, const std::function<bool()>& shouldStop = {})
        = 0;

    // Sets the value of the text field behind the page's annotation, shown in a font of `pointSize`.
    virtual Result<void, std::string> setFieldText(int page, int annotation, const std::string& value, double pointSize)
        = 0;
    // Draws a borderless text box without background over `rect`, in black at `pointSize`, its
    // lines as given (wrapped by the caller).
    virtual Result<void, std::string> addTextBox(int page, const PdfRect& rect, const std::string& value,
        const std::vector<std::string>& lines, double pointSize)
        = 0;
    // Writes the document, as it is in memory, to `path`.
    virtual Result<void, std::string> write(const std::string& path) = 0;
};

// The system's document facilities: PDF (Poppler for text and pictures, qpdf for forms), text
// recognition (Tesseract with its English data), picture decoding, ZIP entries (libzip) and the text
// measure of the font that form values are drawn in. They live in the module quillfen-documents,
// opened on first use; where it cannot be opened every call fails with a description that says so.
// Each call stands alone and may run on any thread.
class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;

    virtual Result<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdf(const std::string& path) = 0;
    // A one-page document whose page is the picture at one point per pixel.
    virtual Result<std::unique_ptr<PdfDocument>, std::string> pdfOfImage(const RasterImage& image) = 0;
    // Recognises at most `maxLines` lines of text in the picture.
    virtual Result<RecognizedText, std::string> recognizeText(const RasterImage& image, std::size_t maxLines) = 0;
    // Decodes the first frame of a picture file; none when it cannot be decoded or is too large to.
    virtual std::optional<DecodedImage> decodeImage(const std::string& path, int longerSide) = 0;
    // The uncompressed bytes of one entry of a ZIP archive held in memory; none when the archive or
    // the entry cannot be read or the entry holds more than `maxBytes`.
    virtual std::optional<std::string> zipEntry(
        const std::string& archive, const std::string& name, std::size_t maxBytes)
        = 0;
    // The extent of `text` in the form font at `pointSize`: one line, or wrapped at `width`.
    virtual TextExtent measureText(const std::string& text, double pointSize, bool wrapped, double width) = 0;

    // The process's one system facility.
    static DocumentBackend& system();
};

} // namespace quillfen
