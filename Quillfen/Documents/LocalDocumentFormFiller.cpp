/*
 * Fills a form in one pass that stops at the first failure. fill() first proves that the original
 * still matches the extraction's digest and that the proposals are acceptable, then opens the PDF,
 * or turns a picture into a one-page PDF. Each proposal changes that in-memory document, either
 * through an existing text field or as a drawn box, with fittingFont() choosing the size for both.
 * Only after the last proposal is the document written to a temporary file, read back and renamed
 * to the output path, so an earlier return leaves no draft behind.
 */
#include "Quillfen/Documents/LocalDocumentFormFiller.h"

#include "Quillfen/Documents/DocumentReply.h"
#include "Quillfen/Documents/LocalDocumentExtractor.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace quillfen {

namespace {

const std::string changedAfterReview = "The original changed after review. Prepare a new filling request.";
const std::string cannotFill = "Use an unlocked PDF of at most 24 pages or a single-frame image for filling.";
const std::string manyFrames = "For multi-page or animated images, export a PDF containing all pages before filling.";
const std::string noFormPage = "Could not create the form page.";
const std::string signed_ = "This PDF contains a signature field. Use an unsigned copy or fill it in your PDF editor.";
const std::string factGone = "A selected personal fact is no longer available.";
const std::string formChanged = "The form changed; analyze it again.";
const std::string illegible = "A value does not fit legibly in its form field. Enlarge the overlay or use a PDF "
                              "editor; the original has not been changed.";
const std::string invalidPage = "Invalid form page.";
const std::string rotated = "Rotate this PDF to upright pages before adding text overlays.";
const std::string notSaved = "The filled draft could not be saved. The original is unchanged.";

// Gives the fixed sentences above the document kind of failure; cancellation and encoding errors
// are built separately.
DocumentFailure refusal(const std::string& sentence)
{
    return DocumentFailure::document(sentence);
}

// The number of characters a reader sees (grapheme clusters).
int characterCount(const std::string& value)
{
    const QString text = QString::fromStdString(value);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0 and returns -1 past the end, so each positive result closes
    // one cluster. A letter followed by a combining accent counts as 1, and an empty value as 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The zero-based page and annotation index of a field id "p<page>-a<annotation>"; none when the id
// is not of that form. The page is the field's own.
std::optional<int> annotationIndex(const std::string& id)
{
    std::vector<std::string> pieces;
    std::string piece;
    // The extra "-" closes the last piece inside the loop. "p2-a5" becomes "p2" and "a5", and the
    // result is 5.
    for (char c : id + "-") {
        if (c != '-') {
            piece += c;
            continue;
        }
        if (!piece.empty())
            pieces.push_back(piece);
        piece.clear();
    }
    // The second piece must be one letter and one to nine digits. The upper bound keeps std::stoll
    // below from throwing on a long run of digits.
    if (pieces.size() != 2 || pieces[1].size() < 2 || pieces[1].size() > 10)
        return std::nullopt;
    const std::string digits = pieces[1].substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const long long index = std::stoll(digits);
    if (index > 1'000'000'000)
        return std::nullopt;
    return static_cast<int>(index);
}

// A file removed when this goes out of scope, unless it was kept.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path)
        : m_path(std::move(path))
    {
    }
    ~TemporaryFile()
    {
        // The result of unlink is ignored, so a path at which no file was created is no error
        // here.
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    // Two copies would both remove the same path, one of them perhaps after the other was kept.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

// The proposals pass the checks an assistant's reply passes, as the same JSON text; the checked copy
// is not used further.
Result<void, DocumentFailure> checkFillProposals(const std::vector<DocumentFill>& fills,
    const DocumentExtraction& extraction, const std::vector<DocumentFact>& facts)
{
    // Proposals that cannot be encoded are a system failure, while proposals that the reply check
    // rejects are a document failure carrying its message.
    auto reply = encodeFillsAsReply(fills);
    if (!reply.ok())
        return Failure(DocumentFailure::system(reply.error()));
    auto checked = fillsFromReply(reply.value(), extraction, facts);
    if (!checked.ok())
        return Failure(DocumentFailure::document(checked.error()));
    return Result<void, DocumentFailure>::success();
}

} // namespace

LocalDocumentFormFiller::LocalDocumentFormFiller(DocumentBackend& backend)
    : m_backend(backend)
{
}

Result<LocalDocumentFormFiller::FittingFont, DocumentFailure> LocalDocumentFormFiller::fittingFont(
    const std::string& value, bool multiline, const PdfRect& bounds) const
{
    // Leaves a margin of 4 units across and 2 down, so a box of 104 by 22 offers 100 by 20. The
    // floor of 1 keeps the limits positive for a tiny or empty box.
    const double width = std::max(1.0, bounds.width() - 4);
    const double height = std::max(1.0, bounds.height() - 2);
    // Counting half points as integers avoids rounding drift: 24 is 12.0 points, 23 is 11.5, and
    // 14 is 7.0. Sizes are tried from the largest down, so the first that fits is the answer.
    for (int halfPoints = 24; halfPoints >= 14; --halfPoints) {
        const double size = halfPoints / 2.0;
        TextExtent extent = m_backend.measureText(value, size, multiline, width);
        if (extent.width <= width && extent.height <= height)
            return FittingFont{size, std::move(extent.lines)};
    }
    return Failure(refusal(illegible));
}

Result<void, DocumentFailure> LocalDocumentFormFiller::fill(const std::string& original, const std::string& output,
    const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
    const std::optional<DocumentExtraction>& reviewed, const CancellationToken& token) const
{
    const LocalDocumentExtractor extractor(m_backend);
    DocumentExtraction extraction;
    if (reviewed)
        extraction = *reviewed;
    else {
        auto extracted = extractor.extract(original, token);
        if (!extracted.ok())
            return Failure(extracted.error());
        extraction = std::move(extracted).value();
    }
    // The digest is taken again even when the extraction was made just above, so a file that
    // changed in between is refused too.
    auto digest = extractor.sourceDigest(original, token);
    if (!digest.ok())
        return Failure(digest.error());
    if (digest.value() != extraction.sourceDigest)
        return Failure(refusal(changedAfterReview));
    if (!extraction.canFill)
        return Failure(refusal(cannotFill));
    // The checks use the extraction, so they must follow the digest comparison that ties it to the
    // file on disk.
    auto validated = checkFillProposals(fills, extraction, facts);
    if (!validated.ok())
        return Failure(validated.error());

    std::unique_ptr<PdfDocument> document;
    // A PDF that does not open leaves the document null and goes on to the picture path; if
    // decoding fails as well, that error is the one returned.
    if (LocalDocumentExtractor::lowercaseExtension(original) == "pdf") {
        if (auto opened = m_backend.openPdf(original); opened.ok())
            document = std::move(opened).value();
    }
    if (!document) {
        auto decoded = extractor.decodeImage(original);
        if (!decoded.ok())
            return Failure(decoded.error());
        // Only the first frame is decoded, so further frames would be missing from the draft
        // without notice.
        if (decoded.value().frameCount > 1)
            return Failure(refusal(manyFrames));
        auto page = m_backend.pdfOfImage(decoded.value().image);
        if (!page.ok())
            return Failure(refusal(noFormPage));
        document = std::move(page).value();
    }

    const int pageCount = document->pageCount();
    // Looks through the pages before any field is touched, since a signature on the last page must
    // also stop a change to the first. Pages without information are passed over.
    for (int index = 0; index < pageCount; ++index) {
        const std::optional<PdfPageInfo> page = document->pageInfo(index);
        if (!page)
            continue;
        for (const PdfAnnotationInfo& annotation : page->annotations) {
            if (annotation.field == PdfAnnotationInfo::Field::signature)
                return Failure(refusal(signed_));
        }
    }

    for (const DocumentFill& proposal : fills) {
        if (token.isCancelled())
            return Failure(DocumentFailure::cancelled());
        // The text to write comes from the fact, not from the proposal, which only names it by id.
        const auto fact = std::find_if(
            facts.begin(), facts.end(), [&](const DocumentFact& candidate) { return candidate.id == proposal.factID; });
        if (fact == facts.end())
            return Failure(refusal(factGone));
        // Stays null when the proposal names no field or its id is not in the extraction; the
        // value is then drawn as a box at the proposal's own position.
        const DocumentField* field = nullptr;
        if (proposal.fieldID && !extraction.fields.empty()) {
            const auto found = std::find_if(extraction.fields.begin(), extraction.fields.end(),
                [&](const DocumentField& candidate) { return candidate.id == *proposal.fieldID; });
            if (found != extraction.fields.end())
                field = &*found;
        }
        if (field != nullptr) {
            const std::optional<int> index = annotationIndex(field->id);
            // Field pages count from 1, page indexes from 0. Clamping keeps the 64-bit number
            // within int: with 3 pages, page 900 becomes 3 and page 0 becomes -1, neither of them
            // a valid index.
            const int pageIndex = static_cast<int>(std::clamp<std::int64_t>(field->page - 1, -1, pageCount));
            const std::optional<PdfPageInfo> page = index ? document->pageInfo(pageIndex) : std::nullopt;
            // The order matters: a page is present only if the annotation index was parsed, and
            // the index is compared with the list's size before it is used as a subscript. The
            // annotation must still be a text field.
            if (!page || *index >= static_cast<int>(page->annotations.size())
                || page->annotations[static_cast<std::size_t>(*index)].field != PdfAnnotationInfo::Field::text)
                return Failure(refusal(formChanged));
            const PdfAnnotationInfo& widget = page->annotations[static_cast<std::size_t>(*index)];
            // A limit of 0 or less means that the field sets none. The limit is compared with
            // visible characters, not bytes, so accented letters are not counted twice.
            if (widget.maxLength > 0 && characterCount(fact->value) > widget.maxLength)
                return Failure(refusal("The value for " + field->label
                    + " exceeds this PDF field’s character limit. Review it in a PDF editor."));
            auto font = fittingFont(fact->value, widget.multiline, widget.rect);
            if (!font.ok())
                return Failure(font.error());
            auto set = document->setFieldText(pageIndex, *index, fact->value, font.value().pointSize);
            if (!set.ok())
                return Failure(refusal(formChanged));
            continue;
        }
        // The same clamping as for fields, here on the page that the proposal itself gives.
        const int pageIndex = static_cast<int>(std::clamp<std::int64_t>(proposal.page - 1, -1, pageCount));
        const std::optional<PdfPageInfo> page = document->pageInfo(pageIndex);
        if (!page)
            return Failure(refusal(invalidPage));
        // The box below is worked out on the upright media box, so on a turned page it would land
        // in the wrong place.
        if (page->rotation != 0)
            return Failure(refusal(rotated));
        const PdfRect& media = page->mediaBox;
        // Proposals give fractions of the page measured from its top left, while PDF coordinates
        // rise from the bottom. On a 600 by 800 page starting at 0, x 0.1, y 0.2, width 0.3 and
        // height 0.05 give left 60, bottom 600, right 240 and top 640.
        const double left = media.minX + proposal.x * media.width();
        const double bottom = media.maxY - (proposal.y + proposal.height) * media.height();
        const PdfRect box{
            left, bottom, left + proposal.width * media.width(), bottom + proposal.height * media.height()};
        // Overlay text is measured with wrapping on, and the lines found here are the ones drawn,
        // so the drawn text breaks where it was measured.
        auto font = fittingFont(fact->value, true, box);
        if (!font.ok())
            return Failure(font.error());
        auto added = document->addTextBox(pageIndex, box, fact->value, font.value().lines, font.value().pointSize);
        if (!added.ok())
            return Failure(refusal(invalidPage));
    }

    // The last point at which cancelling takes effect; from here on the draft is either finished
    // or fails.
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    // Written beside the draft and moved into place only once it reads back whole.
    TemporaryFile written(output + ".writing");
    if (!document->write(written.path()).ok())
        return Failure(refusal(notSaved));
    // Opening the file again and comparing page counts catches a truncated or unreadable result
    // before it can replace an existing draft.
    auto reread = m_backend.openPdf(written.path());
    if (!reread.ok() || reread.value()->pageCount() != pageCount)
        return Failure(refusal(notSaved));
    // The temporary name is in the output's own directory, so the rename stays on one file system
    // and swaps the file in as a single step.
    if (std::rename(written.path().c_str(), output.c_str()) != 0)
        return Failure(refusal(notSaved));
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    // The returns above skip this and thereby delete the partial file.
    written.keep();
    return Result<void, DocumentFailure>::success();
}

} // namespace quillfen
