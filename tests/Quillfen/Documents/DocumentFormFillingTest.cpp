/*
 * Runs LocalDocumentFormFiller on small hand-made PDFs and a picture, and checks the drafts it
 * writes as well as the refusals that leave none. A test writes an original into its temporary
 * folder, extracts it, builds facts and fills, and hands these to the filler with the extraction
 * and the draft path. Fills point to facts by ID, and to form fields by the ID the extractor gave
 * them, so extraction has to come before filling. Finished drafts are read back with pypdf rather
 * than with the program's own reader, so that a mistake common to its writer and reader would
 * still show.
 */
#include "DocumentFixtures.h"
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "Quillfen/Documents/LocalDocumentFormFiller.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace {

using documentstesting::pdfFile;
using documentstesting::pdfStream;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// `page` is the object number of the page, not its index, so it must match the page's place in the
// object list. Size 0 in /DA means that the font size is worked out from the field's box.
std::string widget(const std::string& extra, const std::string& rect, int page)
{
    return "<< /Type /Annot /Subtype /Widget /F 4 /P " + std::to_string(page) + " 0 R /Rect [" + rect
        + "] /DA (/Helv 0 Tf 0 g) " + extra + " >>";
}

// A two-page form. Page 1 (object 3): a link, then the text fields FullName, Locked (read-only) and
// Zip (at most 5 characters), and a check box. Page 2 (object 9) is turned by 90 degrees and holds the
// multi-line text field Notes, and a signature field when asked for.
std::string formPdf(bool withSignature = false)
{
    // The signature field comes last, as object 14, so asking for it renumbers nothing. It has to
    // be named twice, among the form's fields and among the page's annotations.
    const std::string secondPageAnnotations = withSignature ? "[10 0 R 14 0 R]" : "[10 0 R]";
    const std::string fields
        = withSignature ? "[5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 14 0 R]" : "[5 0 R 6 0 R 7 0 R 8 0 R 10 0 R]";
    // The place in this list is the object number: the font is 11 0 R because it stands eleventh.
    // An object inserted further up would shift the later ones and break the references to them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields
            + " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 11 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R /Resources << /Font << /F1 11 0 R >> >> "
        "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>",
        "<< /Type /Annot /Subtype /Link /Rect [50 50 100 60] /Border [0 0 0] >>",
        widget("/FT /Tx /T (FullName)", "100 680 400 700", 3),
        widget("/FT /Tx /T (Locked) /Ff 1", "100 640 400 660", 3),
        widget("/FT /Tx /T (Zip) /MaxLen 5", "100 600 200 620", 3),
        widget("/FT /Btn /T (Agree)", "100 560 115 575", 3),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 13 0 R "
        "/Resources << /Font << /F1 11 0 R >> >> /Annots "
            + secondPageAnnotations + " >>",
        widget("/FT /Tx /T (Notes) /Ff 4096", "100 100 500 300", 9),
        helvetica,
        pdfStream("BT /F1 14 Tf 100 720 Td (Application form) Tj ET"),
        pdfStream("BT /F1 14 Tf 100 400 Td (Remarks) Tj ET"),
    };
    if (withSignature)
        objects.push_back(widget("/FT /Sig /T (Signature)", "300 100 500 140", 9));
    return pdfFile(objects);
}

// A form without fields whose second page is turned by 90 degrees.
std::string flatPdf()
{
    // Both pages draw the same content stream, object 6. The catalog has no /AcroForm, so a value
    // can only be placed here as an overlay.
    return pdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 90 /Contents 6 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        helvetica,
        pdfStream("BT /F1 14 Tf 72 720 Td (Name:) Tj ET"),
    });
}

DocumentFact fact(const std::string& label, const std::string& value)
{
    // Each call draws a new random ID, so the fill and the list of facts given to the filler must
    // use the same fact; a second one with equal text would carry another ID.
    return DocumentFact{Uuid::random(), label, value, "User-provided", Date{}};
}

DocumentFill intoField(const DocumentField& field, const DocumentFact& fact)
{
    // The label is the field's and not the fact's: a fact called Postcode goes into the field Zip,
    // and the link between the two is factID.
    DocumentFill fill;
    fill.fieldID = field.id;
    fill.label = field.label;
    fill.factID = fact.id;
    fill.page = field.page;
    fill.x = field.x;
    fill.y = field.y;
    fill.width = field.width;
    fill.height = field.height;
    return fill;
}

DocumentFill overlay(const DocumentFact& fact, std::int64_t page, double x, double y, double width, double height)
{
    // fieldID is left unset, which sets this apart from a fill made by intoField. The page counts
    // from 1, and the box is given in fractions of the page's width and height, measured from the
    // top left corner.
    DocumentFill fill;
    fill.label = fact.label;
    fill.factID = fact.id;
    fill.page = page;
    fill.x = x;
    fill.y = y;
    fill.width = width;
    fill.height = height;
    return fill;
}

// What an independent reader (pypdf) finds in a draft: field values, and per page its size and the
// free-text annotations with their rectangles.
QJsonObject readBack(const std::string& path)
{
    // json.dumps escapes line breaks and letters outside ASCII, so even a value of two lines
    // arrives in the single line that runPypdf returns. The script must not contain a closing
    // parenthesis directly followed by a double quote, since that would end the raw string.
    const std::string line = documentstesting::runPypdf(R"(
r = pypdf.PdfReader(sys.argv[1])
fields = {k: str(v.get("/V", "")) for k, v in (r.get_fields() or {}).items()}
pages = []
for p in r.pages:
    boxes = []
    annots = p.get("/Annots")
    for a in (annots.get_object() if annots is not None else []):
        a = a.get_object()
        if a.get("/Subtype") == "/FreeText":
            boxes.append({"contents": str(a.get("/Contents")), "rect": [float(v) for v in a["/Rect"]],
                          "appearance": a["/AP"]["/N"].get_object().get_data().decode("latin-1")})
    pages.append({"width": float(p.mediabox.width), "height": float(p.mediabox.height), "boxes": boxes})
print(json.dumps({"fields": fields, "pages": pages})))",
        path);
    // If the script prints no valid JSON, this is an empty object in which each field reads as
    // empty. A test that expects an empty value therefore needs another check, such as the number
    // of pages.
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

class DocumentFormFillingTest : public ::testing::Test {
protected:
    void SetUp() override { documentstesting::ensureWidgetApplication(); }

    DocumentExtraction extracted(const std::string& path)
    {
        auto result = LocalDocumentExtractor().extract(path, CancellationToken());
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        // A failed extraction is recorded but does not stop the test; the caller goes on with an
        // empty result. Check the number of fields before using an index into them.
        return result.ok() ? result.value() : DocumentExtraction{};
    }
    std::string fillFailure(const std::string& original, const std::vector<DocumentFill>& fills,
        const std::vector<DocumentFact>& facts, const DocumentExtraction& extraction)
    {
        // Besides the draft itself, the name with .writing added is checked, so a half-written
        // file fails the test too. The text "(filled)" equals none of the expected messages, so an
        // unexpected success shows up in the comparison.
        auto result = LocalDocumentFormFiller().fill(original, draft, fills, facts, extraction, CancellationToken());
        EXPECT_FALSE(std::filesystem::exists(draft));
        EXPECT_FALSE(std::filesystem::exists(draft + ".writing"));
        return result.ok() ? "(filled)" : result.error().message;
    }

    TemporaryDirectory folder;
    // Initialized from folder, so it must stay declared after it.
    const std::string draft = folder.file("Draft.pdf");
};

TEST_F(DocumentFormFillingTest, FormFieldsAreListedWithTheirAnnotationIndexAndPageBox)
{
    writeFile(folder.file("form.pdf"), formPdf());
    const DocumentExtraction extraction = extracted(folder.file("form.pdf"));
    // Six annotations lie on the two pages, but only FullName, Zip and Notes are listed. The link,
    // the read-only field and the check box are left out.
    ASSERT_EQ(extraction.fields.size(), 3u);
    // The ID counts pages and annotations from 0, while `page` counts from 1. The link takes index
    // 0, so FullName is a1; Locked still uses up index 2 although it isn't listed, so Zip is a3.
    EXPECT_EQ(extraction.fields[0].id, "p0-a1");
    EXPECT_EQ(extraction.fields[0].label, "FullName");
    EXPECT_EQ(extraction.fields[0].page, 1);
    EXPECT_DOUBLE_EQ(extraction.fields[0].x, 100.0 / 612);
    // A PDF rectangle counts from the bottom of the page and y from the top: the upper edge at 700
    // lies 792 - 700 = 92 points down.
    EXPECT_DOUBLE_EQ(extraction.fields[0].y, 92.0 / 792);
    EXPECT_DOUBLE_EQ(extraction.fields[0].width, 300.0 / 612);
    EXPECT_DOUBLE_EQ(extraction.fields[0].height, 20.0 / 792);
    EXPECT_EQ(extraction.fields[1].id, "p0-a3");
    EXPECT_EQ(extraction.fields[2].id, "p1-a0");
    EXPECT_EQ(extraction.fields[2].page, 2);
    EXPECT_TRUE(extraction.canFill);
    EXPECT_NE(extraction.text.find("] Application form"), std::string::npos);
}

TEST_F(DocumentFormFillingTest, ValuesGoIntoTheFieldsOfANewDraft)
{
    const std::string original = folder.file("form.pdf");
    writeFile(original, formPdf());
    const std::string before = readFile(original);
    const DocumentExtraction extraction = extracted(original);
    ASSERT_EQ(extraction.fields.size(), 3u);
    const DocumentFact name = fact("Name", "Ada María Lovelace");
    // Exactly five characters, the most that Zip takes, so this also shows that the limit itself
    // is allowed.
    const DocumentFact zip = fact("Postcode", "10115");
    const DocumentFact notes = fact("Notes", "Allergic to penicillin.\nPrefers morning appointments.");

    auto result = LocalDocumentFormFiller().fill(original, draft,
        {intoField(extraction.fields[0], name), intoField(extraction.fields[1], zip),
            intoField(extraction.fields[2], notes)},
        {name, zip, notes}, extraction, CancellationToken());
    ASSERT_TRUE(result.ok()) << result.error().message;

    // The original must stay the same byte for byte; the values go into the draft alone.
    EXPECT_EQ(readFile(original), before);
    const QJsonObject read = readBack(draft);
    const QJsonObject fields = read["fields"].toObject();
    EXPECT_EQ(fields["FullName"].toString().toStdString(), "Ada María Lovelace");
    EXPECT_EQ(fields["Zip"].toString().toStdString(), "10115");
    EXPECT_EQ(fields["Notes"].toString().toStdString(), notes.value);
    // No fill was given for the read-only field, and it must still be empty in the draft.
    EXPECT_EQ(fields["Locked"].toString().toStdString(), "");
    EXPECT_EQ(read["pages"].toArray().size(), 2);
}

TEST_F(DocumentFormFillingTest, OverlaysAreDrawnAsTextBoxesOnAFlatForm)
{
    const std::string original = folder.file("flat.pdf");
    writeFile(original, flatPdf());
    const DocumentExtraction extraction = extracted(original);
    ASSERT_TRUE(extraction.fields.empty());
    const DocumentFact name = fact("Name", "Grace Hopper");

    auto result = LocalDocumentFormFiller().fill(
        original, draft, {overlay(name, 1, 0.25, 0.1, 0.5, 0.05)}, {name}, extraction, CancellationToken());
    ASSERT_TRUE(result.ok()) << result.error().message;

    const QJsonArray pages = readBack(draft)["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    const QJsonArray boxes = pages[0].toObject()["boxes"].toArray();
    ASSERT_EQ(boxes.size(), 1);
    const QJsonObject box = boxes[0].toObject();
    EXPECT_EQ(box["contents"].toString().toStdString(), "Grace Hopper");
    // 600 × 800 points: left 150, top 80 from the top edge, 300 × 40.
    const QJsonArray rect = box["rect"].toArray();
    EXPECT_NEAR(rect[0].toDouble(), 150, 1e-6);
    // The rectangle counts from the bottom again: the top edge is 800 - 80 = 720, and the bottom
    // edge 720 - 40 = 680.
    EXPECT_NEAR(rect[1].toDouble(), 680, 1e-6);
    EXPECT_NEAR(rect[2].toDouble(), 450, 1e-6);
    EXPECT_NEAR(rect[3].toDouble(), 720, 1e-6);
    EXPECT_NE(box["appearance"].toString().indexOf(QStringLiteral("(Grace Hopper) Tj")), -1);
    // The name fits into 300 × 40 points at size 12, so the font isn't made smaller.
    EXPECT_NE(box["appearance"].toString().indexOf(QStringLiteral("/Helv 12.000 Tf")), -1);
}

TEST_F(DocumentFormFillingTest, SingleFramePictureBecomesAOnePageDraft)
{
    const std::string original = folder.file("form.png");
    ASSERT_TRUE(documentstesting::scannedText({"NAME", "CITY"}, 1000).save(QString::fromStdString(original)));
    const DocumentExtraction extraction = extracted(original);
    ASSERT_TRUE(extraction.canFill);
    const DocumentFact city = fact("City", "Lisbon");

    auto result = LocalDocumentFormFiller().fill(
        original, draft, {overlay(city, 1, 0.5, 0.5, 0.3, 0.1)}, {city}, extraction, CancellationToken());
    ASSERT_TRUE(result.ok()) << result.error().message;
    const QJsonArray pages = readBack(draft)["pages"].toArray();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_DOUBLE_EQ(pages[0].toObject()["width"].toDouble(), 1000);
    // Two lines give a picture 200 + 2 × 90 = 380 pixels high, and the draft's page has one point
    // for each pixel.
    EXPECT_DOUBLE_EQ(pages[0].toObject()["height"].toDouble(), 380);
    ASSERT_EQ(pages[0].toObject()["boxes"].toArray().size(), 1);
    EXPECT_EQ(pages[0].toObject()["boxes"].toArray()[0].toObject()["contents"].toString(), QStringLiteral("Lisbon"));
}

TEST_F(DocumentFormFillingTest, RefusalsLeaveNoDraft)
{
    const std::string form = folder.file("form.pdf");
    writeFile(form, formPdf());
    const DocumentExtraction formExtraction = extracted(form);
    ASSERT_EQ(formExtraction.fields.size(), 3u);
    const std::string flat = folder.file("flat.pdf");
    writeFile(flat, flatPdf());
    const DocumentExtraction flatExtraction = extracted(flat);
    const std::string signedForm = folder.file("signed.pdf");
    writeFile(signedForm, formPdf(true));
    const DocumentExtraction signedExtraction = extracted(signedForm);

    const DocumentFact name = fact("Name", "Ada Lovelace");
    const DocumentFact longZip = fact("Postcode", "SW1A 1AA");
    const DocumentField& zipField = formExtraction.fields[1];
    // The altered extractions are copies, each with one thing changed, so that the rows below can
    // still use the unaltered ones.
    DocumentExtraction locked = flatExtraction;
    locked.canFill = false;
    DocumentExtraction stale = flatExtraction;
    stale.sourceDigest = std::string(64, '0');
    DocumentExtraction movedField = formExtraction;
    // The first page has annotations 0 to 4, so index 9 finds nothing there.
    movedField.fields[0].id = "p0-a9";

    struct Case {
        const char* name;
        std::string original;
        std::vector<DocumentFill> fills;
        DocumentExtraction extraction;
        std::vector<DocumentFact> facts;
        std::string message;
    };
    // The message tells which check refused the request, so a row should give a single reason for
    // refusal. The postcode has 8 characters where 5 are allowed. In the signed form the fill aims
    // at an ordinary text field on page 1, yet the signature field on page 2 rules out the whole
    // document. The last box is 0.008 × 800 = 6.4 points high.
    const Case cases[] = {
        {"edited after review", flat, {overlay(name, 1, 0.1, 0.1, 0.4, 0.05)}, stale, {name},
            "The original changed after review. Prepare a new filling request."},
        {"cannot be filled", flat, {overlay(name, 1, 0.1, 0.1, 0.4, 0.05)}, locked, {name},
            "Use an unlocked PDF of at most 24 pages or a single-frame image for filling."},
        {"signature field", signedForm, {intoField(signedExtraction.fields[0], name)}, signedExtraction, {name},
            "This PDF contains a signature field. Use an unsigned copy or fill it in your PDF editor."},
        {"fact not among those given", form, {intoField(formExtraction.fields[0], name)}, formExtraction, {},
            "The proposed form fields were invalid. No document was changed."},
        {"character limit", form, {intoField(zipField, longZip)}, formExtraction, {longZip},
            "The value for Zip exceeds this PDF field’s character limit. Review it in a PDF editor."},
        {"annotation gone", form, {intoField(movedField.fields[0], name)}, movedField, {name},
            "The form changed; analyze it again."},
        {"rotated page", flat, {overlay(name, 2, 0.1, 0.1, 0.4, 0.05)}, flatExtraction, {name},
            "Rotate this PDF to upright pages before adding text overlays."},
        {"overlay over a form with fields", form, {overlay(name, 1, 0.1, 0.1, 0.4, 0.05)}, formExtraction, {name},
            "Use the PDF's existing text fields instead of drawing over them."},
        {"box 6.4 points high", flat, {overlay(name, 1, 0.1, 0.1, 0.4, 0.008)}, flatExtraction, {name},
            "A value does not fit legibly in its form field. Enlarge the overlay or use a PDF editor; the original has "
            "not been changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one draft path, so a draft left behind by one of them would also fail the
        // existence checks of the rows after it.
        EXPECT_EQ(fillFailure(c.original, c.fills, c.facts, c.extraction), c.message);
    }
}

TEST_F(DocumentFormFillingTest, FontShrinksUntilTheValueFits)
{
    const LocalDocumentFormFiller filler;
    // A one-line value too wide at 12 points for a 150-point box fits at a smaller size.
    const std::string value = "Bartholomew Featherstonehaugh";
    // The second argument says whether the value may be wrapped. It may not here, so only a
    // smaller font can make it fit the width.
    auto font = filler.fittingFont(value, false, PdfRect{0, 0, 150, 20});
    ASSERT_TRUE(font.ok());
    EXPECT_LT(font.value().pointSize, 12);
    EXPECT_GE(font.value().pointSize, 7);
    EXPECT_TRUE(filler.fittingFont(value, false, PdfRect{0, 0, 400, 20}).ok());
    // With 400 points of width the same value keeps size 12, so the font shrinks only when it has
    // to.
    EXPECT_EQ(filler.fittingFont(value, false, PdfRect{0, 0, 400, 20}).value().pointSize, 12);
    // Wrapped over lines in a tall box; nothing fits a box 6 points high.
    auto wrapped = filler.fittingFont(value + " " + value, true, PdfRect{0, 0, 120, 80});
    ASSERT_TRUE(wrapped.ok());
    EXPECT_GT(wrapped.value().lines.size(), 1u);
    // A single x is narrow enough for this box, so it is the height that refuses it, even with
    // wrapping allowed.
    EXPECT_FALSE(filler.fittingFont("x", true, PdfRect{0, 0, 400, 6}).ok());
}

TEST_F(DocumentFormFillingTest, CancelledFillWritesNoDraft)
{
    const std::string original = folder.file("flat.pdf");
    writeFile(original, flatPdf());
    const DocumentExtraction extraction = extracted(original);
    const DocumentFact name = fact("Name", "Ada Lovelace");
    CancellationSource source;
    // Cancelled before the call, so the token is already set when filling begins and the outcome
    // doesn't depend on timing.
    source.cancel();
    auto result = LocalDocumentFormFiller().fill(
        original, draft, {overlay(name, 1, 0.1, 0.1, 0.4, 0.05)}, {name}, extraction, source.token());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isCancelled());
    EXPECT_FALSE(std::filesystem::exists(draft));
}

} // namespace
} // namespace quillfen
