/*
 * Checks the drawing of titles, from a colour string or font name through the image of one title
 * to timed segments painted onto a picture. Fonts differ between machines, so the tests compare
 * renderings with each other or look at where the ink lies, and don't expect exact glyph pixels.
 * The full block character stands in where a solid area of known colour is needed. The last test
 * follows the whole path: clips become segments, and opacity and frame decide how a segment is
 * painted.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"

#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSkips.h"

#include <QFontDatabase>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

class VideoEditorTextRendering : public ::testing::Test {
protected:
    // Qt needs an application object before fonts can be used, so it has to exist before the first
    // render.
    void SetUp() override { testing::ensureWidgetApplication("videoeditor_tests"); }

    static VideoEditorTextClip clip(const std::string& text)
    {
        VideoEditorTextClip made;
        made.text = text;
        // The shadow would widen the image and count as ink, so only the shadow test turns it on.
        made.dropShadow = false;
        return made;
    }

    static QImage render(const VideoEditorTextClip& clip)
    {
        std::optional<QImage> image = renderTextImage(clip);
        // ASSERT_TRUE cannot be used in a function that returns a value. A missing image is
        // recorded as a failure and the test goes on with a null QImage.
        EXPECT_TRUE(image.has_value());
        return image.value_or(QImage());
    }
};

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkBounds(const QImage& image)
{
    // Starts as a null rectangle, which united() ignores, so an image without ink gives an empty
    // result.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

TEST_F(VideoEditorTextRendering, HexColours)
{
    struct Case {
        const char* hex;
        QColor expected;
    };
    const QColor orange(0xFF, 0x88, 0x00);
    // Characters around the digits are dropped, so "##Ff8800!" reads as FF8800, but exactly six
    // hex digits must remain. Seven digits, a G among them or no text at all give white.
    const Case cases[] = {
        {"#FF8800", orange},
        {"ff8800", orange},
        {"  #ff8800 \n", orange},
        {"##Ff8800!", orange},
        {"#FFF", Qt::white},
        {"#FF88000", Qt::white},
        {"#FF88G0", Qt::white},
        {"", Qt::white},
        {"#0000ff", QColor(0, 0, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(videoEditorColor(c.hex), c.expected) << c.hex;
        EXPECT_EQ(videoEditorColor(c.hex).alpha(), 255) << c.hex;
    }
}

TEST_F(VideoEditorTextRendering, TextInItsColourWithATwelvePixelMargin)
{
    VideoEditorTextClip red = clip("\u2588\u2588");
    red.colorHex = "#FF0000";
    const QImage image = render(red);
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // Nothing within 12 pixels of the edges; the text fills the rest to the margin across.
    EXPECT_GE(ink.left(), 12);
    EXPECT_GE(ink.top(), 12);
    // QRect::right() is the last column inside the rectangle. In an image 100 wide the margin is
    // columns 88 to 99, so ink may reach 87 = 100 - 13.
    EXPECT_LE(ink.right(), image.width() - 13);
    EXPECT_LE(ink.bottom(), image.height() - 13);
    EXPECT_LE(ink.left(), 16);
    const QColor middle = image.pixelColor(ink.center());
    EXPECT_EQ(middle, QColor(255, 0, 0)) << middle.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
}

TEST_F(VideoEditorTextRendering, EmptyTextIsOneLineOfASpace)
{
    const QImage empty = render(clip(""));
    const QImage space = render(clip(" "));
    EXPECT_TRUE(inkBounds(empty).isEmpty());
    EXPECT_EQ(empty.size(), space.size());
    // The two margins alone make 24, so the space itself must add width.
    EXPECT_GT(empty.width(), 24);
    EXPECT_EQ(empty.height(), render(clip("Hg")).height());
    // Two lines are taller than one.
    EXPECT_GT(render(clip("Hg\nHg")).height(), empty.height() + 40);
}

TEST_F(VideoEditorTextRendering, SpacingAndSizeWidenTheImage)
{
    VideoEditorTextClip plain = clip("ABCD");
    VideoEditorTextClip spaced = plain;
    spaced.characterSpacing = 20;
    const int widening = render(spaced).width() - render(plain).width();
    // Four letters have three gaps, 3 x 20 = 60. Spacing after the last letter too would make 80,
    // and one more pixel is allowed for rounding.
    EXPECT_GE(widening, 60);
    EXPECT_LE(widening, 81);
    VideoEditorTextClip large = plain;
    large.fontSize = 144;
    // The margins don't grow with the font, so both are taken off before comparing: 144 is twice
    // the default size of 72.
    EXPECT_NEAR(render(large).height() - 24, 2 * (render(plain).height() - 24), 3);
}

TEST_F(VideoEditorTextRendering, FontsByFamilyNameAndTheSystemFontOtherwise)
{
    const VideoEditorTextClip system = clip("Quillfen");
    VideoEditorTextClip misspelt = system;
    // An unknown family must give the very same image as the system font.
    misspelt.fontName = "DejaVu Serrif";
    EXPECT_EQ(render(misspelt), render(system));
    // Any installed family other than the system font's draws differently.
    const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const QString& family : {QStringLiteral("DejaVu Serif"), QStringLiteral("Nimbus Roman")}) {
        if (family == systemFamily || !QFontDatabase::families().contains(family))
            continue;
        VideoEditorTextClip installed = system;
        installed.fontName = family.toStdString();
        EXPECT_NE(render(installed), render(system)) << family.toStdString();
        // One installed family is enough; the skip below is reached only when neither can be used.
        return;
    }
    SKIP_WITHOUT_PEER() << "no second font family installed";
}

TEST_F(VideoEditorTextRendering, ShadowFallsBelowRightOfTheText)
{
    VideoEditorTextClip shadowed = clip("\u2588");
    const QImage plain = render(shadowed);
    shadowed.dropShadow = true;
    const QImage image = render(shadowed);
    // The shadow's blur reaches beyond the margin.
    EXPECT_GT(image.width(), plain.width());
    // The white text, placed by its ink.
    QRect text;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::white))
                text = text.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(text.isEmpty());
    const int midY = text.center().y();
    // The four samples lie 4 pixels outside the ink, one on each side. A shadow shifted right and
    // down is clearly denser at the right and below than opposite.
    const QColor right = image.pixelColor(text.right() + 4, midY);
    const QColor left = image.pixelColor(text.left() - 4, midY);
    const QColor below = image.pixelColor(text.center().x(), text.bottom() + 4);
    const QColor above = image.pixelColor(text.center().x(), text.top() - 4);
    EXPECT_GT(right.alpha(), left.alpha() + 40);
    EXPECT_GT(below.alpha(), above.alpha() + 40);
    EXPECT_EQ(right.red(), 0);
    // The shadow is at most 72 % opaque: 0.72 x 255 = 183.6, plus one for rounding.
    EXPECT_LT(right.alpha(), 0.72 * 255 + 1);
}

TEST_F(VideoEditorTextRendering, FontListKeepsSystemAndTheInstalledNamesInOrder)
{
    EXPECT_EQ(videoEditorFontNames({"Georgia", "Arial", "Futura", "YuMincho"}),
        (std::vector<std::string>{"System", "Futura", "Georgia", "YuMincho"}));
    EXPECT_EQ(videoEditorFontNames({}), (std::vector<std::string>{"System"}));
    ASSERT_FALSE(videoEditorAvailableFontNames().empty());
    EXPECT_EQ(videoEditorAvailableFontNames().front(), "System");
}

TEST_F(VideoEditorTextRendering, SegmentsFadeAndPlaceTheirImages)
{
    VideoEditorTextClip first = clip("\u2588");
    first.colorHex = "#00FF00";
    first.timelineStart = 2;
    first.duration = 3;
    first.fadeIn = 1;
    first.fadeOut = 0.5;
    first.position = {0.5, 0.1};
    VideoEditorTextClip second = first;
    second.fontSize = 36;
    const auto segments = renderTextSegments({first, second});
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].start, 2);
    EXPECT_EQ(segments[0].end, 5);
    EXPECT_LT(segments[1].image.height(), segments[0].image.height());

    struct Case {
        double t;
        std::optional<double> opacity;
    };
    // The segment runs from 2 to 5, start included and end excluded. At 2.5 the fade-in gives 0.5
    // / 1 = 0.5, at 4.75 the fade-out gives 0.25 / 0.5 = 0.5. At 2 it is present with opacity 0,
    // which is not the same as having none.
    const Case cases[] = {{1.99, std::nullopt}, {2, 0.0}, {2.5, 0.5}, {3, 1.0}, {4.75, 0.5}, {5, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(textSegmentOpacity(segments[0], c.t), c.opacity) << c.t;

    // In a 720-pixel picture the image is drawn at 720 / 1080 of its size, its centre a tenth of the
    // height below the top.
    const QRectF picture(0, 0, 1280, 720);
    const QRectF frame = textSegmentFrame(segments[0], picture);
    EXPECT_NEAR(frame.height(), segments[0].image.height() * 720.0 / 1080, 1e-9);
    EXPECT_NEAR(frame.center().x(), 640, 1e-9);
    EXPECT_NEAR(frame.center().y(), 72, 1e-9);

    QImage drawn(1280, 720, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished before the image is read or
        // filled again.
        QPainter painter(&drawn);
        // 3.5 s lies between the end of the fade-in at 3 and the start of the fade-out at 4.5, so
        // the green is undiluted.
        drawTextSegments(painter, {segments[0]}, picture, 3.5);
    }
    EXPECT_EQ(drawn.pixelColor(640, 72), QColor(0, 255, 0));
    EXPECT_EQ(drawn.pixelColor(640, 360), QColor(Qt::black));
    drawn.fill(Qt::black);
    {
        QPainter painter(&drawn);
        // At its end time the segment is over, and the picture must stay black.
        drawTextSegments(painter, {segments[0]}, picture, 5);
    }
    EXPECT_EQ(drawn.pixelColor(640, 72), QColor(Qt::black));
}

} // namespace
} // namespace quillfen
