// The system's document facilities in a module of their own: Poppler reads PDF text and draws pages,
// qpdf reads and edits a PDF's structure (pages, annotations, form fields) and writes it, Tesseract
// recognises text, Qt's picture readers decode pictures, libzip opens ZIP archives. The libraries are
// loaded with the first document, not when the program starts, and their headers stay in this file.

#include "platform/Documents/DocumentBackend.h"

#include "core/PictureChunks.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <poppler/qt6/poppler-qt6.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quillfen {

namespace {

// The font that form values are drawn and measured in: PDF's standard Helvetica.
constexpr const char* formFontResource = "/Helv";
constexpr const char* formFontFamily = "Helvetica";

// The most pixels a picture may have: the reader's allocation limit at four bytes per pixel.
constexpr qint64 largestPicturePixels = qint64{largestDecodedPictureMiB} * 1024 * 1024 / 4;

// The bytes of a field's name that are passed on: enough for 120 characters of any script.
constexpr std::size_t longestFieldName = 1024;

// Text fields: read-only (bit 1) and multi-line (bit 13) flags.
constexpr int readOnlyFlag = 1 << 0;
// PDF counts flag bits from 1, so bit 13 is 1 << 12 = 4096; a field with flags 4097 is both
// read-only and multi-line.
constexpr int multilineFlag = 1 << 12;

// PDF allows any two opposite corners, so they are sorted here: [200 700 100 650] becomes min
// (100, 650), max (200, 700). Anything that is not a rectangle gives an all-zero one instead of an
// exception.
PdfRect rectOf(QPDFObjectHandle array)
{
    if (!array.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = array.getArrayAsRectangle();
    return PdfRect{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// Copies row by row because QImage pads its rows to four bytes while RasterImage has none: at
// width 5 a row is 15 bytes here but 16 in the QImage. A failed conversion gives an empty raster,
// which callers detect by its empty `rgb`.
RasterImage rasterOf(const QImage& image)
{
    RasterImage raster;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return raster;
    raster.width = rgb.width();
    raster.height = rgb.height();
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width) * 3;
    raster.rgb.resize(rowBytes * static_cast<std::size_t>(raster.height));
    for (int y = 0; y < raster.height; ++y)
        std::memcpy(raster.rgb.data() + rowBytes * static_cast<std::size_t>(y), rgb.constScanLine(y), rowBytes);
    return raster;
}

QImage imageOf(const RasterImage& raster)
{
    // The constructor only borrows the buffer, so copy() is what makes the result independent of
    // the raster. The row length is passed because packed rows lack the four-byte alignment QImage
    // would otherwise assume. `rgb` must hold width * height * 3 bytes.
    return QImage(raster.rgb.data(), raster.width, raster.height, raster.width * 3, QImage::Format_RGB888).copy();
}

// A paint device at 72 dots per inch, so that a font's point size is its size in PDF points.
QImage& pointDevice()
{
    // One device per thread, since backend calls may run on several threads at once.
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 2835 dots per metre * 0.0254 metres per inch is 72.009 dots per inch, the nearest whole
        // setting to 72.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont formFont(double pointSize)
{
    QFont font(QString::fromLatin1(formFontFamily));
    // Steers Qt to a similar sans-serif face where no font of that family is installed.
    font.setStyleHint(QFont::Helvetica);
    font.setPointSizeF(pointSize);
    return font;
}

// The size of the font in a field's default appearance ("/Helv 0 Tf 0 g") replaced by `pointSize`.
std::string appearanceWithSize(const std::string& appearance, double pointSize)
{
    // Works on blank-separated tokens: "/Helv 0 Tf 0 g" with size 12 has "Tf" at index 2, so token
    // 1 becomes "12" and the result is "/Helv 12 Tf 0 g". The font name and colour of the field
    // are kept.
    std::istringstream in(appearance);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    std::ostringstream size;
    // PDF wants a point as decimal sign, whatever locale the program runs in.
    size.imbue(std::locale::classic());
    size << pointSize;
    // "Tf" takes a font and a size before it. With fewer than two tokens there, or no "Tf" at all,
    // the string is unusable and a complete default in black replaces it.
    const auto tf = std::find(tokens.begin(), tokens.end(), "Tf");
    if (tf == tokens.end() || tf - tokens.begin() < 2)
        return std::string(formFontResource) + " " + size.str() + " Tf 0 g";
    *(tf - 1) = size.str();
    std::string joined;
    for (const std::string& token : tokens)
        joined += (joined.empty() ? "" : " ") + token;
    return joined;
}

// Writes a number for a PDF content stream: fixed notation, because PDF has no exponents, and the
// classic locale for a decimal point. 11.5 becomes "11.500".
std::string number(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(3);
    out << value;
    return out.str();
}

// Keeps two separate views of one document. Poppler's reader serves the text and the drawn pages,
// qpdf's structure serves page info, edits and writing. An edit changes only the qpdf side, so
// pageText and renderPage go on showing the document as it was opened; the edits appear in what
// write() produces.
class SystemPdfDocument final : public PdfDocument {
public:
    // `bytes` keeps a document made in memory alive for qpdf, which reads it lazily.
    SystemPdfDocument(std::unique_ptr<Poppler::Document> reader, std::shared_ptr<QPDF> structure, QByteArray bytes,
        std::vector<QPDFPageObjectHelper> pages)
        : m_reader(std::move(reader))
        , m_structure(std::move(structure))
        , m_bytes(std::move(bytes))
        , m_pages(std::move(pages))
    {
    }

    int pageCount() const override { return m_reader->numPages(); }
    bool isEncrypted() const override { return m_structure->isEncrypted(); }
    // qpdf answers true to both permission questions when the document is not encrypted.
    bool allowsCommenting() const override { return m_structure->allowModifyAnnotation(); }
    bool allowsFormFilling() const override { return m_structure->allowModifyForm(); }

    std::optional<PdfPageInfo> pageInfo(int index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
            return std::nullopt;
        try {
            QPDFPageObjectHelper& page = m_pages[static_cast<std::size_t>(index)];
            PdfPageInfo info;
            info.mediaBox = rectOf(page.getMediaBox());
            // Done before the annotations are looked at, so that the early return below carries
            // the answer too.
            info.contentTooLarge = streamsTooLarge(index);
            // The rotation may be inherited from a parent node of the page tree, which
            // getAttribute follows and a plain getKey would not.
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            // The double remainder brings negative angles into 0 to 359: -90 gives -90, then 270,
            // then 270.
            if (rotate.isInteger())
                info.rotation = static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360);
            QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
            // Returning here also spares a page without annotations the cost of building the form
            // index.
            if (!annotations.isArray())
                return info;
            QPDFAcroFormDocumentHelper& forms = acroForm();
            // Every array item gets an entry, even one that is not a dictionary: the position in
            // `annotations` is the number that setFieldText later takes, so skipping an item would
            // shift the ones after it.
            for (QPDFObjectHandle annotation : annotations.aitems()) {
                PdfAnnotationInfo entry;
                if (annotation.isDictionary()) {
                    entry.rect = rectOf(annotation.getKey("/Rect"));
                    if (annotation.getKey("/Subtype").isNameAndEquals("/Widget"))
                        describeField(forms.getFieldForAnnotation(QPDFAnnotationObjectHelper(annotation)), entry);
                }
                info.annotations.push_back(std::move(entry));
            }
            return info;
        } catch (const std::exception&) {
            // One damaged object makes the whole page count as absent; a half-filled list is never
            // returned.
            return std::nullopt;
        }
    }

    PdfPageText pageText(int index, std::size_t maxLines, const std::function<bool()>& shouldStop) override
    {
        PdfPageText result;
        // The answer for an oversized page looks like that for a page without text: empty, no
        // lines and not `stopped`. Callers tell them apart by `contentTooLarge` of pageInfo.
        if (streamsTooLarge(index))
            return result;
        std::unique_ptr<Poppler::Page> page = m_reader->page(index);
        if (!page)
            return result;
        const QSizeF size = page->pageSizeF();
        // The words are read once; the plain text and the lines are both made from them.
        const std::vector<std::unique_ptr<Poppler::TextBox>> words
            = page->textList(Poppler::Page::Rotate0, askToStop, stopClosure(shouldStop));
        // Asked once more because a stopped textList may return only part of the words, which must
        // not pass for the page's text.
        if (shouldStop && shouldStop()) {
            result.stopped = true;
            return result;
        }
        QString plain;
        std::vector<TextLine> lines;
        QString text;
        QRectF box;
        // Words come in reading order; a word's next word is the one after it on the same line.
        for (std::size_t i = 0; i < words.size(); ++i) {
            const Poppler::TextBox& word = *words[i];
            // A line goes on only if the word's successor is also the next word in the list;
            // otherwise the line is closed here, so that text and boxes of different lines never
            // mix.
            const bool lineGoesOn = i + 1 < words.size() && word.nextWord() == words[i + 1].get();
            // "Total" followed by a space and then "due" at the end of the line gives "Total due"
            // and a line break. Words that touch are joined without a space.
            const QString separator
                = lineGoesOn ? (word.hasSpaceAfter() ? QStringLiteral(" ") : QString()) : QStringLiteral("\n");
            plain += word.text() + separator;
            // The limit holds for the boxed lines only; the plain text still takes in every
            // remaining word.
            if (lines.size() >= maxLines)
                continue;
            text += word.text();
            // A null box marks the start of a line. It is replaced, not united, so that the line's
            // box begins at its first word.
            box = box.isNull() ? word.boundingBox() : box.united(word.boundingBox());
            if (lineGoesOn) {
                text += separator;
                continue;
            }
            // On a page 600 points wide, a line from 60 to 360 gets x = 0.1 and width = 0.5.
            // Poppler's boxes already start at the top left, so y needs no flip.
            lines.push_back(TextLine{NormalisedBox{box.left() / size.width(), box.top() / size.height(),
                                         box.width() / size.width(), box.height() / size.height()},
                text.toStdString()});
            text.clear();
            box = QRectF();
        }
        result.plain = plain.toStdString();
        // Without words or a page size the boxes mean nothing, so `lines` stays unset rather than
        // empty.
        if (!words.empty() && size.width() > 0 && size.height() > 0)
            result.lines = std::move(lines);
        return result;
    }

    Result<RasterImage, std::string> renderPage(
        int index, int longerSide, const std::function<bool()>& shouldStop) override
    {
        if (streamsTooLarge(index))
            return Failure(std::string("the page is too large to draw"));
        std::unique_ptr<Poppler::Page> page = m_reader->page(index);
        if (!page)
            return Failure(std::string("no such page"));
        const QSizeF size = page->pageSizeF();
        const double longer = std::max(size.width(), size.height());
        // Written as a negation so that a NaN size is refused as well; it also guards the division
        // below.
        if (!(longer > 0))
            return Failure(std::string("the page has no size"));
        // Scales the longer side to the pixels asked for: a page 842 points high wanted at 1684
        // pixels is drawn at 144 dots per inch.
        const double dpi = 72.0 * longerSide / longer;
        const QImage image = page->renderToImage(
            dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, askToStop, stopClosure(shouldStop));
        // Checked before the image, since drawing that was stopped may leave a partly drawn one
        // behind.
        if (shouldStop && shouldStop())
            return Failure(std::string("stopped"));
        if (image.isNull())
            return Failure(std::string("the page could not be drawn"));
        RasterImage raster = rasterOf(image);
        if (raster.rgb.empty())
            return Failure(std::string("no bitmap"));
        return raster;
    }

    Result<void, std::string> setFieldText(
        int page, int annotation, const std::string& value, double pointSize) override
    {
        try {
            // Takes the same page and annotation numbers that pageInfo handed out.
            QPDFObjectHandle widget = annotationAt(page, annotation);
            if (!widget.isDictionary())
                return Failure(std::string("no such annotation"));
            QPDFAnnotationObjectHelper annotationHelper(widget);
            QPDFFormFieldObjectHelper field = acroForm().getFieldForAnnotation(annotationHelper);
            // The appearance string goes on the widget itself, where it overrides one inherited
            // from the field or the form, so the other widgets keep theirs. It must be in place
            // before the appearance is generated, which reads the font and size from it.
            widget.replaceKey(
                "/DA", QPDFObjectHandle::newString(appearanceWithSize(field.getDefaultAppearance(), pointSize)));
            // The appearance refers to the font by name, so the form's resources must hold it
            // before generateAppearance runs.
            ensureFormFont();
            // False keeps qpdf from flagging the form for viewers to rebuild its appearances, as
            // the next line makes this one. The value must come first, because the appearance is
            // drawn from it.
            field.setV(value, false);
            field.generateAppearance(annotationHelper);
            return Result<void, std::string>::success();
        } catch (const std::exception& error) {
            return Failure(std::string(error.what()));
        }
    }

    Result<void, std::string> addTextBox(int page, const PdfRect& rect, const std::string& value,
        const std::vector<std::string>& lines, double pointSize) override
    {
        try {
            if (page < 0 || static_cast<std::size_t>(page) >= m_pages.size())
                return Failure(std::string("no such page"));
            const std::string appearance = std::string(formFontResource) + " " + number(pointSize) + " Tf 0 g";
            // What the box shows: its lines in black from the top left, two points in.
            std::string content = "/Tx BMC q BT " + appearance + " ";
            // The distance between baselines: 11.5 points for a 10 point font.
            const double lineHeight = pointSize * 1.15;
            // Places the first baseline, measured from the box's lower left corner: a box 20 high
            // with a 10 point font gives 20 - 1 - 9 = 10. TL sets the step that each later T*
            // moves down.
            content += "2 " + number(rect.height() - 1 - pointSize * 0.9) + " Td " + number(lineHeight) + " TL ";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // The font is declared with WinAnsiEncoding, so the shown bytes must be in it;
                // characters it lacks appear as a question mark.
                const std::string encoded = QUtil::utf8_to_win_ansi(lines[i], '?');
                // unparse() adds the string delimiters and escapes brackets and backslashes,
                // without which text such as "a)" would end the string early and break the stream.
                // The first line needs no T*, as Td has already placed it.
                content += (i == 0 ? "" : "T* ") + QPDFObjectHandle::newString(encoded).unparse() + " Tj ";
            }
            content += "ET Q EMC";
            QPDFObjectHandle stream = QPDFObjectHandle::newStream(m_structure.get(), content);
            QPDFObjectHandle streamDictionary = stream.getDict();
            streamDictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            streamDictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            // The drawing has its own origin at the box's corner, hence 0, 0 and the box's size
            // here, while /Rect below gives its place on the page.
            streamDictionary.replaceKey(
                "/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, rect.width(), rect.height())));
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey(formFontResource, helvetica());
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
            streamDictionary.replaceKey("/Resources", resources);

            QPDFObjectHandle box = QPDFObjectHandle::newDictionary();
            box.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
            box.replaceKey("/Subtype", QPDFObjectHandle::newName("/FreeText"));
            box.replaceKey("/Rect",
                QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(rect.minX, rect.minY, rect.maxX, rect.maxY)));
            // Holds the whole text in Unicode, including characters that the drawn lines had to
            // replace.
            box.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(value));
            box.replaceKey("/DA", QPDFObjectHandle::newString(appearance));
            box.replaceKey("/F", QPDFObjectHandle::newInteger(4));
            // No border is stated in both forms, /BS and the older /Border, because a missing
            // entry would mean a border one point wide.
            QPDFObjectHandle border = QPDFObjectHandle::newDictionary();
            border.replaceKey("/W", QPDFObjectHandle::newInteger(0));
            box.replaceKey("/BS", border);
            box.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
            QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
            appearances.replaceKey("/N", stream);
            box.replaceKey("/AP", appearances);

            QPDFObjectHandle pageObject = m_pages[static_cast<std::size_t>(page)].getObjectHandle();
            QPDFObjectHandle annotations = pageObject.getKey("/Annots");
            // The new array is attached to the page before it is filled; handles share the object
            // they name, so the append below reaches the page.
            if (!annotations.isArray()) {
                annotations = QPDFObjectHandle::newArray();
                pageObject.replaceKey("/Annots", annotations);
            }
            // Appending leaves the numbers of the existing annotations as pageInfo reported them.
            annotations.appendItem(m_structure->makeIndirectObject(box));
            return Result<void, std::string>::success();
        } catch (const std::exception& error) {
            return Failure(std::string(error.what()));
        }
    }

    Result<void, std::string> write(const std::string& path) override
    {
        try {
            // Writes the qpdf side, with all edits made so far. Problems such as a path that
            // cannot be opened arrive as exceptions and become the failure text.
            QPDFWriter writer(*m_structure, path.c_str());
            writer.write();
            return Result<void, std::string>::success();
        } catch (const std::exception& error) {
            return Failure(std::string(error.what()));
        }
    }

private:
    // Poppler asks this while it reads or draws a page; the closure holds the caller's question.
    static bool askToStop(const QVariant& closure)
    {
        // The closure is just the address of the caller's function, so it is valid only during the
        // Poppler call it was made for.
        const auto* question = reinterpret_cast<const std::function<bool()>*>(closure.value<quintptr>());
        // An empty function means the caller never wants to stop, and calling it would throw.
        return question != nullptr && *question && (*question)();
    }
    static QVariant stopClosure(const std::function<bool()>& shouldStop)
    {
        // Must be given the caller's own reference, not a temporary copy: only the address travels
        // through the QVariant.
        return QVariant::fromValue(reinterpret_cast<quintptr>(&shouldStop));
    }

    // Whether a stream that draws the page decodes to more than the limit: its contents and the
    // forms its resources name. Pages often share their streams, so each is decoded once.
    bool streamsTooLarge(int index)
    {
        // A page that does not exist is not "too large"; the callers report it through their own
        // checks.
        if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
            return false;
        try {
            QPDFPageObjectHelper& page = m_pages[static_cast<std::size_t>(index)];
            std::vector<QPDFObjectHandle> streams;
            // The contents may be one stream or an array of them, and both end up in the same
            // list. Other kinds of object are filtered out by the isStream test at the end.
            QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
            if (contents.isArray()) {
                for (QPDFObjectHandle item : contents.aitems())
                    streams.push_back(item);
            } else
                streams.push_back(contents);
            QPDFObjectHandle forms = page.getAttribute("/Resources", false).getKey("/XObject");
            if (forms.isDictionary()) {
                for (auto entry : forms.ditems()) {
                    QPDFObjectHandle form = entry.second;
                    if (form.isStream() && form.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                        streams.push_back(form);
                }
            }
            // The limit applies to each stream alone, not to their sum: two of 20 MiB pass the 32
            // MiB limit, one of 33 MiB does not. The search ends at the first that is too large.
            return std::any_of(streams.begin(), streams.end(),
                [this](QPDFObjectHandle& stream) { return stream.isStream() && streamTooLarge(stream); });
        } catch (const std::exception&) {
            return false;
        }
    }

    bool streamTooLarge(QPDFObjectHandle& stream)
    {
        const QPDFObjGen id = stream.getObjGen();
        if (const auto known = m_largeStreams.find(id); known != m_largeStreams.end())
            return known->second;
        // Counts the decoded bytes and gives up once they pass the limit.
        class Counter final : public Pipeline {
        public:
            Counter()
                : Pipeline("count", nullptr)
            {
            }
            void write(unsigned char const*, size_t length) override
            {
                bytes += length;
                // The exception breaks off the decoding, so a small stream that inflates to
                // gigabytes costs little more than the limit and its output is never stored.
                if (bytes > PdfDocument::largestPageStream)
                    throw std::length_error("the stream is too large");
            }
            void finish() override { }
            std::uint64_t bytes = 0;
        };
        Counter counter;
        try {
            // Decodes the general-purpose and the lossless special filters but leaves picture data
            // such as JPEG compressed, and keeps qpdf's warnings quiet.
            stream.pipeStreamData(&counter, 0, qpdf_dl_specialized, true);
        } catch (const std::exception&) {
        }
        // The count alone decides, whether the pipe ended normally, on the limit or on damaged
        // data; in the last case only the bytes decoded until then count.
        const bool tooLarge = counter.bytes > PdfDocument::largestPageStream;
        // Direct objects all share the id 0 0, so remembering one would answer for every other.
        if (id.isIndirect())
            m_largeStreams.emplace(id, tooLarge);
        return tooLarge;
    }

    QPDFAcroFormDocumentHelper& acroForm()
    {
        // Built on first need, because the helper walks the whole form, and then shared by
        // pageInfo and setFieldText.
        if (!m_forms)
            m_forms = std::make_unique<QPDFAcroFormDocumentHelper>(*m_structure);
        return *m_forms;
    }

    static void describeField(QPDFFormFieldObjectHelper field, PdfAnnotationInfo& entry)
    {
        // The type may be inherited from a parent field. Buttons and choice fields, /Btn and /Ch,
        // both fall under `other`.
        const std::string type = field.getFieldType();
        entry.field = type == "/Tx" ? PdfAnnotationInfo::Field::text
            : type == "/Sig"        ? PdfAnnotationInfo::Field::signature
                                    : PdfAnnotationInfo::Field::other;
        // Callers keep a short label of it: a name of megabytes is not carried further.
        entry.fieldName = field.getFullyQualifiedName().substr(0, longestFieldName);
        const int flags = field.getFlags();
        entry.readOnly = (flags & readOnlyFlag) != 0;
        entry.multiline = (flags & multilineFlag) != 0;
        // May stand on a parent field as well. The clamp keeps the value within an int: -5 becomes
        // 0, and anything above 1 << 30 becomes 1073741824. Without the entry the default 0 stays.
        QPDFObjectHandle maxLength = field.getInheritableFieldValue("/MaxLen");
        if (maxLength.isInteger())
            entry.maxLength = static_cast<int>(std::clamp<long long>(maxLength.getIntValue(), 0, 1 << 30));
    }

    QPDFObjectHandle annotationAt(int page, int annotation)
    {
        // Bad numbers give a null object, not an exception; setFieldText recognises it because it
        // is not a dictionary.
        if (page < 0 || static_cast<std::size_t>(page) >= m_pages.size())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle annotations = m_pages[static_cast<std::size_t>(page)].getObjectHandle().getKey("/Annots");
        if (!annotations.isArray() || annotation < 0 || annotation >= annotations.getArrayNItems())
            return QPDFObjectHandle::newNull();
        return annotations.getArrayItem(annotation);
    }

    QPDFObjectHandle helvetica()
    {
        // Made once per document, so that all text boxes and the form's resources refer to the
        // same font object.
        if (!m_helvetica.isInitialized() || m_helvetica.isNull()) {
            m_helvetica = m_structure->makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        }
        return m_helvetica;
    }

    // The form's resources hold the font that field values are drawn in.
    void ensureFormFont()
    {
        QPDFObjectHandle root = m_structure->getRoot();
        QPDFObjectHandle form = root.getKey("/AcroForm");
        // Without a form dictionary there are no shared resources to complete, and none are
        // invented.
        if (!form.isDictionary())
            return;
        QPDFObjectHandle resources = form.getKey("/DR");
        // Each missing level is attached to its parent first and filled afterwards, which works
        // because the handle and the parent's entry name the same object.
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            form.replaceKey("/DR", resources);
        }
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary()) {
            fonts = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
        }
        // A font the document already has under this name is kept, so that its other fields do not
        // change their look.
        if (!fonts.hasKey(formFontResource))
            fonts.replaceKey(formFontResource, helvetica());
    }

    std::unique_ptr<Poppler::Document> m_reader;
    std::shared_ptr<QPDF> m_structure;
    QByteArray m_bytes;
    std::vector<QPDFPageObjectHelper> m_pages;
    // Refers to the QPDF object, and so is declared after it and destroyed before it.
    std::unique_ptr<QPDFAcroFormDocumentHelper> m_forms;
    QPDFObjectHandle m_helvetica;
    // Whether a stream passed the limit, by object id; pages sharing a stream then decode it once.
    std::map<QPDFObjGen, bool> m_largeStreams;
};

// A field's own name, its name for people and its export name are cut to `longestFieldName` bytes before
// either library reads the form. Poppler parses a field's parent again for each child that reaches it,
// so a parent named with megabytes takes minutes to open, and qpdf's form index keeps every child's
// full name; no reader shows more than a short label of a name anyway.
bool cutLongFieldNames(QPDF& structure, const std::vector<QPDFPageObjectHelper>& pages)
{
    // A work list instead of recursion, so that deeply nested fields cannot exhaust the call
    // stack.
    std::vector<QPDFObjectHandle> pending;
    QPDFObjectHandle form = structure.getRoot().getKey("/AcroForm");
    if (form.isDictionary() && form.getKey("/Fields").isArray()) {
        for (QPDFObjectHandle field : form.getKey("/Fields").aitems())
            pending.push_back(field);
    }
    // Widgets that the form does not list are fields to Poppler too.
    for (QPDFPageObjectHelper page : pages) {
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (annotations.isArray()) {
            for (QPDFObjectHandle annotation : annotations.aitems())
                pending.push_back(annotation);
        }
    }
    // Kids and parents point at each other, so without this set the walk would never end.
    std::set<QPDFObjGen> seen;
    bool cut = false;
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        // Drops nulls, such as the missing parent of a top field, and indirect nodes already
        // visited. Direct nodes have no id of their own to remember.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        for (const char* key : {"/T", "/TU", "/TM"}) {
            QPDFObjectHandle name = node.getKey(key);
            // Measures the string as stored, before conversion. A name of 600 Latin letters in
            // UTF-16 takes over 1200 bytes, so it goes on, and is then rewritten whole as its
            // UTF-8 form has only 600.
            if (!name.isString() || name.getStringValue().size() <= longestFieldName)
                continue;
            std::string text = name.getUTF8Value();
            std::size_t end = std::min(text.size(), longestFieldName);
            // Steps back to the start of a character so that none is split: if a three-byte
            // character covers bytes 1023 to 1025, byte 1024 is a continuation byte and the cut
            // moves to 1023. Where nothing is cut, text[size()] is the terminating zero and the
            // loop ends at once.
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            text.resize(end);
            node.replaceKey(key, QPDFObjectHandle::newUnicodeString(text));
            cut = true;
        }
        if (QPDFObjectHandle kids = node.getKey("/Kids"); kids.isArray()) {
            for (QPDFObjectHandle kid : kids.aitems())
                pending.push_back(kid);
        }
        // Widgets found through a page may hang under fields the form does not list, so the walk
        // climbs as well as descends.
        pending.push_back(node.getKey("/Parent"));
    }
    return cut;
}

// The document as qpdf holds it now, written to memory with its streams as they are stored.
QByteArray writtenToMemory(QPDF& structure)
{
    QPDFWriter writer(structure);
    writer.setOutputMemory();
    // With no decoding and no compression the streams are copied byte for byte, so the copy costs
    // no inflating, however large they would become.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    // This constructor copies, so the result outlives the writer's buffer.
    return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), static_cast<qsizetype>(written->getSize()));
}

std::shared_ptr<QPDF> structureOf(const std::string& path, const QByteArray* bytes)
{
    auto structure = std::make_shared<QPDF>();
    // Otherwise qpdf would print its warnings about damaged files to the error output.
    structure->setSuppressWarnings(true);
    // qpdf does not copy the bytes, so their owner must keep them as long as the structure lives.
    // The name given here serves only for messages.
    if (bytes != nullptr)
        structure->processMemoryFile("form.pdf", bytes->constData(), static_cast<std::size_t>(bytes->size()));
    else
        structure->processFile(path.c_str());
    return structure;
}

// Has no fields: each call builds the readers it needs and leaves nothing behind for the next,
// which lets calls run side by side on several threads.
class SystemDocumentBackend final : public DocumentBackend {
public:
    SystemDocumentBackend()
    {
        // Poppler's complaints about damaged files would go to the log, with parts of the document.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    }

    Result<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdf(const std::string& path) override
    {
        // qpdf reads the structure first, so that Poppler is given the form with its names cut; a
        // document qpdf cannot open (one locked with a password, say) is told apart by Poppler.
        std::shared_ptr<QPDF> structure;
        std::vector<QPDFPageObjectHelper> pages;
        QByteArray cutCopy;
        try {
            // Without bytes qpdf reads the file itself, and goes on fetching objects from it as
            // they are needed.
            structure = structureOf(path, nullptr);
            pages = QPDFPageDocumentHelper(*structure).getAllPages();
            if (cutLongFieldNames(*structure, pages))
                cutCopy = writtenToMemory(*structure);
        } catch (const std::exception&) {
            // Not reported yet: the empty pointer is judged only after Poppler has said whether
            // the document is locked.
            structure.reset();
        }
        // The copy is filled only when a name was cut; otherwise Poppler opens the file directly.
        std::unique_ptr<Poppler::Document> reader = cutCopy.isEmpty()
            ? Poppler::Document::load(QString::fromStdString(path))
            : Poppler::Document::loadFromData(cutCopy);
        if (!reader)
            return Failure(PdfOpenFailure::unreadable);
        // Must come before the test of `structure`: qpdf fails on a document locked with a
        // password too, and the other order would report it as unreadable.
        if (reader->isLocked())
            return Failure(PdfOpenFailure::locked);
        if (!structure)
            return Failure(PdfOpenFailure::unreadable);
        // No bytes are handed over, because here qpdf reads from the path and Poppler was given
        // its own data.
        return std::unique_ptr<PdfDocument>(
            new SystemPdfDocument(std::move(reader), std::move(structure), {}, std::move(pages)));
    }

    Result<std::unique_ptr<PdfDocument>, std::string> pdfOfImage(const RasterImage& image) override
    {
        if (image.width <= 0 || image.height <= 0)
            return Failure(std::string("the picture is empty"));
        QByteArray bytes;
        {
            // The inner scope closes the writer and the buffer, so that the PDF is complete before
            // it is read back.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // At 72 dots per inch one unit of the painter is one point, which makes a pixel of the
            // picture a point of the page.
            writer.setResolution(72);
            // An exact match keeps Qt from taking a nearby standard size instead, such as A4's 595
            // by 842 for a picture of 596 by 842.
            writer.setPageSize(
                QPageSize(QSizeF(image.width, image.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter;
            if (!painter.begin(&writer))
                return Failure(std::string("the page could not be made"));
            painter.drawImage(QRectF(0, 0, image.width, image.height), imageOf(image));
            painter.end();
        }
        std::unique_ptr<Poppler::Document> reader = Poppler::Document::loadFromData(bytes);
        if (!reader)
            return Failure(std::string("the page could not be read back"));
        try {
            std::shared_ptr<QPDF> structure = structureOf({}, &bytes);
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*structure).getAllPages();
            // QByteArray shares its data on copying, so the document keeps alive the very buffer
            // that qpdf was pointed at above.
            return std::unique_ptr<PdfDocument>(
                new SystemPdfDocument(std::move(reader), std::move(structure), bytes, std::move(pages)));
        } catch (const std::exception& error) {
            return Failure(std::string(error.what()));
        }
    }

    Result<RecognizedText, std::string> recognizeText(const RasterImage& image, std::size_t maxLines) override
    {
        if (image.width <= 0 || image.height <= 0)
            return Failure(std::string("the picture is empty"));
        tesseract::TessBaseAPI api;
        // A null path lets Tesseract look for its language data in its default place.
        if (api.Init(nullptr, "eng") != 0)
            return Failure(std::string("text recognition has no English data"));
        api.SetVariable("debug_file", "/dev/null");
        // Three bytes per pixel and rows without padding, as RasterImage stores them.
        api.SetImage(image.rgb.data(), image.width, image.height, 3, image.width * 3);
        if (api.Recognize(nullptr) != 0)
            return Failure(std::string("text recognition failed"));
        RecognizedText found;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it)
            return found;
        const double width = image.width;
        const double height = image.height;
        std::size_t observations = 0;
        do {
            // In a do-while loop `continue` goes to the condition, so Next() still moves on and
            // the loop cannot stall here.
            if (it->Empty(tesseract::RIL_TEXTLINE))
                continue;
            // Lines are counted before blank ones are dropped, so fewer than `maxLines` may come
            // back: with a limit of 2 and a blank second line of three, one line is returned and
            // `moreLines` is set.
            if (++observations > maxLines) {
                found.moreLines = true;
                break;
            }
            // Tesseract hands over an array made with new[], so it needs the array form of
            // unique_ptr.
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::string line = text ? std::string(text.get()) : std::string();
            // Tesseract ends each line with a line break, which goes here along with any trailing
            // blanks.
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            if (line.empty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            // The sizes are doubles, so these divisions keep their fractions: in a picture 800
            // pixels wide, a line from 80 to 480 gets x = 0.1 and width = 0.5.
            found.lines.push_back(
                TextLine{NormalisedBox{left / width, top / height, (right - left) / width, (bottom - top) / height},
                    std::move(line)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return found;
    }

    std::optional<DecodedImage> decodeImage(const std::string& path, int longerSide) override
    {
        // A small file may claim a huge picture (or inflate to one). Qt's readers refuse to allocate
        // more than their limit; a picture whose declared size would pass that limit at full size is
        // refused before any of it is decoded, so that neither memory nor time grows with what the
        // file claims.
        static std::once_flag decodingLimit;
        // The limit is a setting of the whole process, so it is made once even if several threads
        // decode first pictures together.
        std::call_once(decodingLimit, [] { QImageReader::setAllocationLimit(largestDecodedPictureMiB); });
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(true);
        // Asks for the size the file declares, without decoding the pixels. A format that cannot
        // tell its size in advance is refused, as the check below would have nothing to go by.
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            return std::nullopt;
        // Multiplied in 64 bits, since two large sides overflow an int. At four bytes per pixel
        // each MiB of the limit allows 262144 pixels, or 512 by 512.
        if (static_cast<qint64>(size.width()) * size.height() > largestPicturePixels)
            return std::nullopt;
        DecodedImage decoded;
        // Readers may answer 0 or a negative number when they cannot count the frames; one is then
        // assumed.
        decoded.frameCount = std::max(1, reader.imageCount());
        // Only ever scales down: 4000 by 3000 with a longer side of 1000 becomes 1000 by 750. A
        // quarter turn applied on reading swaps the sides but keeps the longer one within the
        // limit.
        if (std::max(size.width(), size.height()) > longerSide)
            reader.setScaledSize(size.scaled(longerSide, longerSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        // Transparency shows as white, as on a page.
        QImage flat(image.size(), QImage::Format_RGB888);
        if (flat.isNull())
            return std::nullopt;
        // A new QImage holds uninitialised memory, so it must be filled before the picture is
        // drawn over it.
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        decoded.image = rasterOf(flat);
        if (decoded.image.rgb.empty())
            return std::nullopt;
        return decoded;
    }

    std::optional<std::string> zipEntry(
        const std::string& archive, const std::string& name, std::size_t maxBytes) override
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer: the archive remains the caller's and must
        // outlive the source.
        zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
        if (source == nullptr) {
            zip_error_fini(&error);
            return std::nullopt;
        }
        zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (zip == nullptr) {
            // A failed open leaves the source with this function; after a successful one it
            // belongs to `zip` and must not be freed here.
            zip_source_free(source);
            return std::nullopt;
        }
        std::optional<std::string> contents;
        if (zip_file_t* file = zip_fopen(zip, name.c_str(), 0)) {
            // Read no more than the limit, whatever the archive's directory claims.
            std::string read;
            char chunk[65536];
            zip_int64_t got = 0;
            // Stops after the first chunk that passes the limit, so at most one chunk too much is
            // held: with a limit of 100000 two chunks make 131072 and the entry is refused. An
            // entry of exactly the limit is followed by one more read, which returns 0.
            while (read.size() <= maxBytes && (got = zip_fread(file, chunk, sizeof chunk)) > 0)
                read.append(chunk, static_cast<std::size_t>(got));
            // A negative count is a read error, such as damaged data, and what was read before it
            // is dropped.
            if (got >= 0 && read.size() <= maxBytes)
                contents = std::move(read);
            zip_fclose(file);
        }
        // Closes the archive without writing anything back and releases the source with it.
        zip_discard(zip);
        return contents;
    }

    TextExtent measureText(const std::string& text, double pointSize, bool wrapped, double width) override
    {
        const QFont font = formFont(pointSize);
        TextExtent extent;
        QString value = QString::fromStdString(text);
        if (!wrapped) {
            // Measured on the 72 dot device, so the results are in points and not in the screen's
            // pixels.
            const QFontMetricsF metrics(font, &pointDevice());
            extent.width = metrics.horizontalAdvance(value);
            extent.height = metrics.height();
            extent.lines.push_back(text);
            return extent;
        }
        // QTextLayout does not break lines at a plain line feed, only at Unicode's line separator.
        // Both are one character, so positions in `value` stay the same.
        value.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(value, font, &pointDevice());
        QTextOption option;
        // Breaks between words where it can, and inside a word only when that word alone is wider
        // than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line is measured, because it decides how much text
            // the line takes.
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            extent.height += line.height();
            // The widest line actually used, which may be less than the width allowed.
            extent.width = std::max(extent.width, line.naturalTextWidth());
            // Trimming takes off the blank or separator at which the line was broken. These
            // strings fit addTextBox, which draws its lines as given.
            extent.lines.push_back(value.mid(line.textStart(), line.textLength()).trimmed().toStdString());
        }
        layout.endLayout();
        return extent;
    }
};

} // namespace

} // namespace quillfen

// C linkage keeps the name unmangled and default visibility exports it, so that the loader finds
// it by its plain text; renaming it here means renaming it there.
extern "C" __attribute__((visibility("default"))) quillfen::DocumentBackend* quillfenCreateDocumentBackend()
{
    // The module owns the one backend, made on the first call; the caller gets a borrowed pointer
    // and must not delete it.
    static quillfen::SystemDocumentBackend backend;
    return &backend;
}
