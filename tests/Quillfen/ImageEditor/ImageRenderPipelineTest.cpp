// The render pipeline on small generated pictures with known pixels: each operation and their
// combinations checked at chosen points, the preview and export scales and limits, the backgrounds, the
// annotations, and a preview that agrees with the export at the preview's scale.
#include "Quillfen/ImageEditor/ImageRenderPipeline.h"
#include "Quillfen/ImageEditor/ImagePixels.h"
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "platform/Video/VideoMedia.h"

#include "tests/support/QtWidgetTestApplication.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillfen {
namespace imagerenderpipelinetest {

// Has the same name as the worker tests' function; the enclosing namespace keeps the two apart
// when both are linked into one program.
void ensureApplication()
{
    testing::ensureWidgetApplication("imageeditor_tests", "offscreen");
}

// Each pixel's colour tells where it came from: red = x, green = y (times 40), blue 100.
QImage coordinatePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The step of 40 makes neighbours easy to tell apart but limits the picture to 6 as
            // the highest coordinate: 6 x 40 is 240, while 7 x 40 would leave the range of a
            // colour channel.
            image.setPixelColor(x, y, QColor(x * 40, y * 40, 100));
        }
    }
    return image;
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

QImage render(
    const QImage& source, const ImageEditRecipe& recipe, int width = 0, bool preview = true, bool opaque = false)
{
    // A new colour renderer for each call, so no curve table cached by one render can affect the
    // next.
    VideoEditorColorRenderer colors;
    auto result = renderEditedImage(source, recipe, width, preview, opaque, colors);
    EXPECT_TRUE(result.ok());
    // Converted to one format because QImage only compares pictures of the same format as equal. A
    // failed render is reported above and gives a null picture, so the caller's checks fail and do
    // not crash.
    return result.ok() ? result.value().convertToFormat(QImage::Format_RGBA8888) : QImage();
}

// The counterpart of render() for recipes or sizes that must be refused. If the render succeeds
// after all, the test is already marked as failed and the value returned is only a filler.
ImageEditorFailure failureOf(const QImage& source, const ImageEditRecipe& recipe, int width, bool preview)
{
    VideoEditorColorRenderer colors;
    auto result = renderEditedImage(source, recipe, width, preview, false, colors);
    EXPECT_FALSE(result.ok());
    return result.ok() ? ImageEditorFailure::invalid : result.error();
}

TEST(ImageRenderPipeline, GeometryMovesEveryPixelWhereTheRecipeSays)
{
    ensureApplication();
    const QImage source = coordinatePicture(4, 3);
    struct Case {
        const char* name;
        ImageEditRecipe recipe;
        QSize size;
        // Output pixel -> source pixel.
        std::vector<std::pair<QPoint, QPoint>> moves;
    };
    ImageEditRecipe identity;
    ImageEditRecipe turned;
    turned.turns = 1;
    ImageEditRecipe half;
    half.turns = 2;
    ImageEditRecipe mirrored;
    mirrored.flipX = true;
    ImageEditRecipe upsideDown;
    upsideDown.flipY = true;
    ImageEditRecipe cropped;
    // On the 4 x 3 picture these fractions are whole pixels: 2 columns and 2 rows starting at
    // column 2, row 1. So output (0, 0) comes from source (2, 1).
    cropped.crop = {0.5, 1.0 / 3, 0.5, 2.0 / 3};
    ImageEditRecipe turnedAndMirrored;
    turnedAndMirrored.turns = 1;
    turnedAndMirrored.flipX = true;
    // For the quarter turn, output (x, y) shows source (3 - y, x), so (2, 0) shows (3, 2).
    // Flipping afterwards gives (3 - y, 2 - x), so (2, 0) shows (3, 0); flipping before the turn
    // would put (0, 2) there, which is how the last case fixes the order.
    const std::vector<Case> cases = {
        {"identity", identity, {4, 3}, {{{0, 0}, {0, 0}}, {{3, 2}, {3, 2}}, {{1, 2}, {1, 2}}}},
        // A counter-clockwise quarter turn: the top-right corner comes to the top-left.
        {"quarter turn", turned, {3, 4}, {{{0, 0}, {3, 0}}, {{0, 3}, {0, 0}}, {{2, 0}, {3, 2}}}},
        {"half turn", half, {4, 3}, {{{0, 0}, {3, 2}}, {{3, 2}, {0, 0}}}},
        {"flip x", mirrored, {4, 3}, {{{0, 0}, {3, 0}}, {{3, 1}, {0, 1}}}},
        {"flip y", upsideDown, {4, 3}, {{{0, 0}, {0, 2}}, {{2, 2}, {2, 0}}}},
        {"crop", cropped, {2, 2}, {{{0, 0}, {2, 1}}, {{1, 1}, {3, 2}}}},
        // Mirrored after the turn.
        {"quarter turn then flip x", turnedAndMirrored, {3, 4}, {{{2, 0}, {3, 0}}, {{0, 0}, {3, 2}}}},
    };
    for (const Case& c : cases) {
        const QImage output = render(source, c.recipe);
        EXPECT_EQ(output.size(), c.size) << c.name;
        for (const auto& [out, in] : c.moves) {
            // Compared exactly: these moves take whole pixels to whole pixels, so any blending of
            // neighbours is an error.
            EXPECT_EQ(output.pixelColor(out), source.pixelColor(in)) << c.name << " at " << out.x() << "," << out.y();
        }
    }
}

// The video editor's frame of `source` with `color` as its clip's grade.
QImage videoEditorGrade(const QImage& source, const VideoEditorColor& color)
{
    // In this format each pixel is one 32-bit word, the form in which VideoImage holds its pixels,
    // so whole rows can be copied over.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    VideoImage frame{argb.width(), argb.height(), {}};
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        frame.pixels.insert(frame.pixels.end(), line, line + argb.width());
    }
    VideoEditorVisualSegment clip;
    clip.clipID = Uuid::random();
    // The clip and its time map run to 10 and the frame is rendered at time 1, so the clip is
    // showing and its grade applies.
    clip.end = 10;
    clip.timeMap = VideoEditorTimeMap(VideoEditorClipAnimation{}, 0, 10);
    clip.color = color;
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    VideoEditorFrameCompositor compositor(settings);
    VideoEditorCompositorWorkspace workspace;
    VideoImage output;
    compositor.render(1, frame, output, workspace);
    QImage graded(output.width, output.height, QImage::Format_ARGB32);
    for (int y = 0; y < output.height; ++y) {
        // Copied row by row, since a QImage finds its rows by its own line length. The index is
        // widened before the multiplication so that it is not formed in int.
        std::memcpy(graded.scanLine(y), output.pixels.data() + static_cast<std::size_t>(y) * output.width,
            static_cast<std::size_t>(output.width) * 4);
    }
    return graded.convertToFormat(QImage::Format_RGBA8888);
}

// Each grade gives the pixels of the video editor's grade (within one step of eight bits, as the two
// write their 8-bit values through tables of their own): the two editors share one colour renderer.
TEST(ImageRenderPipeline, AGradeGivesTheVideoEditorsPixels)
{
    ensureApplication();
    // Greys from black to white and colours muted and strong.
    QImage source(12, 2, QImage::Format_RGBA8888);
    // Every value stays in range up to the last column: the grey reaches 253, the hue 330, the
    // saturation 238 and the brightness 225.
    for (int x = 0; x < 12; ++x) {
        source.setPixelColor(x, 0, QColor(x * 23, x * 23, x * 23));
        source.setPixelColor(x, 1, QColor::fromHsv(x * 30, 40 + x * 18, 60 + x * 15));
    }
    // Starts from a neutral grade each time and applies one change, so a case tests only the
    // settings it names.
    const auto grade = [](auto change) {
        VideoEditorColor color;
        change(color);
        return color;
    };
    const std::vector<std::pair<const char*, VideoEditorColor>> grades = {
        {"contrast", grade([](VideoEditorColor& c) { c.contrast = 1.6; })},
        {"shadows", grade([](VideoEditorColor& c) { c.shadows = 0.8; })},
        {"highlights", grade([](VideoEditorColor& c) { c.highlights = 0.3; })},
        {"vibrance", grade([](VideoEditorColor& c) { c.vibrance = 0.9; })},
        {"warm", grade([](VideoEditorColor& c) { c.temperature = 2000; })},
        {"tint", grade([](VideoEditorColor& c) { c.tint = -60; })},
        {"red curve", grade([](VideoEditorColor& c) {
             c.curves[1] = {0, 0.1, 0.3, 0.6, 1};
         })},
        {"gains", grade([](VideoEditorColor& c) { c.neutralGreen = 1.2; })},
        {"all", grade([](VideoEditorColor& c) {
             c.contrast = 1.2;
             c.vibrance = -0.4;
             c.shadows = 0.3;
             c.highlights = 0.8;
             c.temperature = -900;
             c.tint = 25;
             c.curves[0] = {0.05, 0.3, 0.55, 0.8, 0.95};
             c.neutralBlue = 0.9;
         })},
    };
    for (const auto& [name, color] : grades) {
        ImageEditRecipe recipe;
        recipe.color = color;
        const QImage image = render(source, recipe);
        const QImage video = videoEditorGrade(source, color);
        ASSERT_EQ(image.size(), video.size()) << name;
        // Without this check a grade ignored by both editors would agree perfectly and pass.
        EXPECT_NE(image, source) << name << ": the grade changes the picture";
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QColor a = image.pixelColor(x, y);
                const QColor b = video.pixelColor(x, y);
                // Takes the largest difference of the three channels, so one channel off by 2
                // fails even when the others match.
                EXPECT_LE(std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())}),
                    1)
                    << name << " at " << x << "," << y << ": image " << a.name().toStdString() << ", video "
                    << b.name().toStdString();
            }
        }
    }
}

TEST(ImageRenderPipeline, ExposureWorksInLinearLightAfterTheGrade)
{
    ensureApplication();
    // Left column mid grey, right column a light grey (192) and a dark grey (64) below.
    QImage source(2, 2, QImage::Format_RGBA8888);
    source.setPixelColor(0, 0, QColor(128, 128, 128));
    source.setPixelColor(1, 0, QColor(192, 192, 192));
    source.setPixelColor(0, 1, QColor(128, 128, 128));
    source.setPixelColor(1, 1, QColor(64, 64, 64));
    const auto channel = [](const QImage& image, int x, int y, int c) {
        const QColor color = image.pixelColor(x, y);
        return c == 0 ? color.red() : c == 1 ? color.green() : color.blue();
    };

    // Neutral: exactly the input.
    EXPECT_EQ(render(source, {}), source);

    // Exposure works in linear light: +1 EV doubles the linear value (mid grey 128 -> 0.2158 -> 0.4316).
    ImageEditRecipe exposure;
    exposure.exposure = 1;
    const QImage exposed = render(source, exposure);
    // Doubling 0.2159 gives 0.4317, which encodes to 0.688 and so to 176. Doubling the stored
    // value itself would give 256, beyond white.
    const int expected = static_cast<int>(std::lround(linearToSrgb(2 * srgbToLinear(128 / 255.0f)) * 255));
    // The expected value comes from the same conversion functions the renderer may use, so it is
    // held against a fixed number too; an error shared by both would otherwise go unseen.
    EXPECT_NEAR(expected, 175, 1);
    EXPECT_EQ(channel(exposed, 0, 0, 0), expected);

    // Combined: the grade comes before the exposure (contrast and exposure do not commute): each pixel is
    // the contrasted one at half the light.
    ImageEditRecipe contrast;
    contrast.color.contrast = 2;
    const QImage contrasted = render(source, contrast);
    ImageEditRecipe both = contrast;
    both.exposure = -1;
    const QImage combined = render(source, both);
    // The fourth pixel is left out because it repeats the mid grey of the first. The step of
    // tolerance is needed since the contrasted value is read back already rounded to 8 bits.
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(1, 1)}) {
        EXPECT_NEAR(channel(combined, at.x(), at.y(), 0),
            std::lround(linearToSrgb(0.5f * srgbToLinear(channel(contrasted, at.x(), at.y(), 0) / 255.0f)) * 255), 1)
            << at.x() << "," << at.y();
    }
}

TEST(ImageRenderPipeline, SharpeningRaisesEdgesAndLeavesFlatAreas)
{
    ensureApplication();
    QImage source(8, 4, QImage::Format_RGBA8888);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            source.setPixelColor(x, y, x < 4 ? QColor(80, 80, 80) : QColor(160, 160, 160));
        }
    }
    ImageEditRecipe recipe;
    recipe.sharpness = 2;
    const QImage sharp = render(source, recipe);
    // Columns 0 and 7 have only their own grey around them, so the blurred value equals the pixel
    // and nothing may change, not even at the picture's border.
    EXPECT_EQ(sharp.pixelColor(0, 1), source.pixelColor(0, 1));
    EXPECT_EQ(sharp.pixelColor(7, 1), source.pixelColor(7, 1));
    // The two columns beside the edge move apart: the dark side gets darker and the light side
    // lighter.
    EXPECT_LT(sharp.pixelColor(3, 1).red(), 80);
    EXPECT_GT(sharp.pixelColor(4, 1).red(), 160);
}

TEST(ImageRenderPipeline, PreviewFitsWithin1600AndExportScalesToItsWidth)
{
    ensureApplication();
    // A preview with width 0 takes its size from the source, and a source already within 1600 is
    // not scaled up.
    EXPECT_EQ(render(filled(1200, 800, Qt::gray), {}).size(), QSize(1200, 800));
    EXPECT_EQ(render(filled(1600, 1200, Qt::gray), {}).size(), QSize(1600, 1200));
    ImageEditRecipe straightened;
    straightened.angle = 10;
    const QImage tilted = render(filled(1600, 1200, Qt::gray), straightened);
    EXPECT_EQ(std::max(tilted.width(), tilted.height()), 1600);
    // Turned by 10 degrees, 1600 x 1200 needs about 1784 x 1460, and fitting that into 1600 gives
    // a height near 1309. The bound works out at 1076, the height if the turn had added none.
    EXPECT_GT(tilted.height(), 1200 * 1600 / 1600 * 1600 / 1784); // grown, then scaled back

    const QImage source = filled(400, 300, Qt::gray);
    EXPECT_EQ(render(source, {}, 200, false).size(), QSize(200, 150));
    EXPECT_EQ(render(source, {}, 800, false).size(), QSize(800, 600));
    // An export of width 0 still gives one pixel: the renderer keeps both sides at 1 or more, and
    // refusing the width is left to the worker.
    EXPECT_EQ(render(source, {}, 0, false).size(), QSize(1, 1));
    // 16,000 wide at 4:3 would be 192 megapixels.
    EXPECT_EQ(failureOf(source, {}, 16000, false), ImageEditorFailure::tooLarge);
    // The same width as the refused case, but 16,000 x 2,000 is only 32 megapixels, so it is the
    // area and not the width that decides.
    EXPECT_EQ(render(filled(1600, 200, Qt::gray), {}, 16000, false).size(), QSize(16000, 2000));
    // A scale that falls a hair short of the width asked (500 / 1062 × 1062 is 499.99999999999994) still
    // gives every pixel of it, and the height its exact share.
    EXPECT_EQ(render(filled(1062, 531, Qt::gray), {}, 500, false).size(), QSize(500, 250));
    EXPECT_EQ(render(filled(1062, 1062, Qt::gray), {}, 500, false).size(), QSize(500, 500));
    // 500 x 700 / 1062 is 329.57, so the height is cut to whole pixels and not rounded.
    EXPECT_EQ(render(filled(1062, 700, Qt::gray), {}, 500, false).size(), QSize(500, 329));
}

TEST(ImageRenderPipeline, RefusesInvalidRecipesAndCropsBelowAPixel)
{
    ensureApplication();
    ImageEditRecipe invalid;
    // The quarter turns run from 0 to 3; 4 is refused and not taken as a full circle.
    invalid.turns = 4;
    EXPECT_EQ(failureOf(filled(10, 10, Qt::gray), invalid, 0, true), ImageEditorFailure::invalid);
    ImageEditRecipe tiny;
    // A twentieth of 10 pixels is half a pixel. The recipe itself is valid and would work on a
    // larger picture, so the failure is render and not invalid.
    tiny.crop = {0, 0, 0.05, 1};
    EXPECT_EQ(failureOf(filled(10, 10, Qt::gray), tiny, 0, true), ImageEditorFailure::render);
}

TEST(ImageRenderPipeline, StraightenedCornersAreWhiteForJpegAndTransparentForPng)
{
    ensureApplication();
    ImageEditRecipe recipe;
    recipe.angle = 15;
    const QImage source = filled(100, 80, QColor(0, 0, 255));
    // The two calls differ only in the last argument, which asks for an opaque result, so any
    // difference in the corners comes from that alone.
    const QImage png = render(source, recipe, 100, false, false);
    const QImage jpeg = render(source, recipe, 100, false, true);
    EXPECT_EQ(png.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(jpeg.pixelColor(0, 0), QColor(Qt::white));
    const QPoint centre(png.width() / 2, png.height() / 2);
    // QColor also compares alpha, so this shows the middle of the transparent picture to be fully
    // opaque.
    EXPECT_EQ(png.pixelColor(centre), QColor(0, 0, 255));
    EXPECT_EQ(jpeg.pixelColor(centre), QColor(0, 0, 255));
}

TEST(ImageRenderPipeline, AnnotationsAreSizedFromTheOutputWidth)
{
    ensureApplication();
    // The limits are loose enough for softened edges but reject white and pale pink.
    const auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    ImageMarkup rectangle;
    rectangle.kind = "Rectangle";
    // The middle point is ignored: only the first and last corners count.
    rectangle.points = {{0.2, 0.2}, {0.95, 0.95}, {0.8, 0.8}};
    // A mark's width is a share of the output width: 0.05 of 200 is 10 pixels, so the left side
    // covers columns 35 to 45. Pixels 36 and 44 lie inside it, and the white at (100, 100) shows
    // that the rectangle is not filled.
    rectangle.width = 0.05;
    ImageEditRecipe recipe;
    recipe.marks = {rectangle};
    const QImage big = render(filled(200, 200, Qt::white), recipe, 200, false);
    // A 10-pixel line centred on x = 40.
    EXPECT_TRUE(isRed(big.pixelColor(36, 100)));
    EXPECT_TRUE(isRed(big.pixelColor(44, 100)));
    EXPECT_FALSE(isRed(big.pixelColor(30, 100)));
    EXPECT_FALSE(isRed(big.pixelColor(100, 100)));
    EXPECT_FALSE(isRed(big.pixelColor(180, 180)));
    // On an output half as wide the line is half as thick.
    const QImage small = render(filled(200, 200, Qt::white), recipe, 100, false);
    // Here the line is 5 pixels thick around x = 20, covering 17.5 to 22.5.
    EXPECT_TRUE(isRed(small.pixelColor(18, 50)));
    EXPECT_FALSE(isRed(small.pixelColor(14, 50)));
    // Never thinner than a pixel.
    recipe.marks[0].width = 0.0001;
    // The stated width would be 0.005 pixels, which would leave no visible trace. A line one pixel
    // wide, centred on x = 10, covers that column only in part, so the check asks for a clear
    // darkening of green and not for full red.
    const QImage thin = render(filled(50, 50, Qt::white), recipe, 50, false);
    EXPECT_LT(thin.pixelColor(10, 25).green(), 128);

    // An arrow whose ends coincide points along +x: its arms reach back to the left.
    ImageMarkup arrow;
    arrow.kind = "Arrow";
    // Equal ends give no direction to work from, so this case tests the fallback.
    arrow.points = {{0.5, 0.5}, {0.5, 0.5}};
    arrow.width = 0.01;
    recipe.marks = {arrow};
    const QImage pointed = render(filled(200, 200, Qt::white), recipe, 200, false);
    // Head length 10: the arms end about 8.8 pixels to the left, 4.8 above and below.
    EXPECT_TRUE(isRed(pointed.pixelColor(95, 97)) || isRed(pointed.pixelColor(95, 98)));
    // This is about where an arm would run if the arrow pointed to the left.
    EXPECT_FALSE(isRed(pointed.pixelColor(106, 97)));

    // A pen of a single point draws nothing.
    ImageMarkup dot;
    dot.kind = "Pen";
    dot.points = {{0.5, 0.5}};
    dot.width = 0.05;
    recipe.marks = {dot};
    EXPECT_EQ(render(filled(40, 40, Qt::white), recipe, 40, false), render(filled(40, 40, Qt::white), {}, 40, false));

    // Text sits below and right of its point, with a 10-pixel minimum size.
    ImageMarkup text;
    text.kind = "Text";
    text.text = "MMMM";
    text.points = {{0.25, 0.25}};
    // At this output width the mark is 0.2 pixels wide, far too small to size letters by, so the
    // minimum has to take over.
    text.width = 0.001;
    recipe.marks = {text};
    const QImage written = render(filled(200, 200, Qt::white), recipe, 200, false);
    // The starting values lie outside the picture the wrong way round. If no red is found, bottom
    // - top is -201 and the height check fails.
    int top = 200;
    int bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (isRed(written.pixelColor(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                // The text's point is at 0.25 x 200 = 50, and no letter may start to the left of
                // it.
                EXPECT_GE(x, 50);
            }
        }
    }
    EXPECT_GE(top, 50);
    EXPECT_GE(bottom - top, 5) << "a 10-pixel font, not 1.4";
    // One line of a 10-pixel font starting at 50 ends by 64; a larger font or a second line would
    // pass below that.
    EXPECT_LE(bottom, 64);
}

TEST(ImageRenderPipeline, PreviewAndExportAgreeAtThePreviewsScale)
{
    ensureApplication();
    // A smooth picture at full size and its half-size thumbnail.
    QImage full(640, 400, QImage::Format_RGBA8888);
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            // The colours change by less than one step from pixel to pixel, so the two ways of
            // scaling can differ only slightly and a larger gap points to geometry or colour.
            full.setPixelColor(x, y, QColor(x * 255 / 639, y * 255 / 399, 128));
        }
    }
    const QImage thumbnail = full.scaled(320, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ImageEditRecipe recipe;
    recipe.angle = 5;
    recipe.turns = 1;
    recipe.crop = {0.1, 0.2, 0.7, 0.6};
    recipe.exposure = 0.5;
    recipe.color.contrast = 1.3;
    ImageMarkup line;
    line.kind = "Pen";
    // The line crosses the middle of the picture, so the sample at (0.5, 0.5) compares the
    // annotation as well as the pixels.
    line.points = {{0.1, 0.5}, {0.9, 0.5}};
    line.width = 0.02;
    recipe.marks = {line};

    const QImage preview = render(thumbnail, recipe);
    // The export takes its width from the preview, which lets the same pixel position be compared
    // in both.
    const QImage exported = render(full, recipe, preview.width(), false);
    ASSERT_EQ(exported.width(), preview.width());
    // Each height is worked out from a source of a different size, so cutting to whole pixels may
    // leave them one apart.
    EXPECT_NEAR(exported.height(), preview.height(), 1);
    for (const QPointF at : {QPointF(0.3, 0.3), QPointF(0.7, 0.2), QPointF(0.5, 0.8), QPointF(0.5, 0.5)}) {
        const QPoint p(static_cast<int>(at.x() * preview.width()), static_cast<int>(at.y() * preview.height()));
        const QColor a = preview.pixelColor(p);
        const QColor b = exported.pixelColor(p);
        EXPECT_NEAR(a.red(), b.red(), 4) << at.x() << "," << at.y();
        EXPECT_NEAR(a.green(), b.green(), 4) << at.x() << "," << at.y();
        EXPECT_NEAR(a.blue(), b.blue(), 4) << at.x() << "," << at.y();
    }
}

TEST(ImagePixels, TransferTablesStayWellWithinASixteenBitStepOfTheExactCurves)
{
    // Dense sweeps across the linear segments, the tables and the exact curves past their ends; the
    // allowance is relative above 1, where values only matter once a later gain brings them back.
    const auto worst = [](float end, float (*fast)(float), float (*exact)(float)) {
        double largest = 0;
        for (int i = 0; i <= 500'000; ++i) {
            const float x = end * static_cast<float>(i) / 500'000;
            const double difference = std::abs(static_cast<double>(fast(x)) - exact(x));
            // Dividing by at least 1 makes the error absolute for values up to 1 and relative
            // above, so small values near black do not inflate it.
            largest = std::max(largest, difference / std::max(1.0, std::abs(static_cast<double>(exact(x)))));
        }
        return largest;
    };
    const double sixteenBitStep = 1.0 / 65535;
    // A sixteen-bit step is about 0.0000153, so the fast curves may be off by at most about
    // 0.0000015.
    EXPECT_LT(worst(3, srgbToLinearFast, srgbToLinear), sixteenBitStep / 10);
    EXPECT_LT(worst(6, linearToSrgbFast, linearToSrgb), sixteenBitStep / 10);
    // Includes 0.04045 and 0.0031308, where the two sRGB curves pass from their straight part to
    // the power part, since an approximation is most likely to slip at such a joint.
    for (const float x : {0.0f, 0.04045f, 0.0031308f, 1.0f, 2.0f, 4.0f, 7.5f}) {
        // The allowance grows with the value because decoding rises faster than x squared above 1,
        // and a float's own error grows along with it.
        EXPECT_NEAR(srgbToLinearFast(x), srgbToLinear(x), 1e-6 * std::max(1.0f, x * x * x)) << x;
        EXPECT_NEAR(linearToSrgbFast(x), linearToSrgb(x), 1e-6 * std::max(1.0f, x)) << x;
    }
}

TEST(ImagePixels, RowBandsCoverEveryRowOnce)
{
    struct Case {
        int rows;
        int minimumRows;
    };
    // Covers no rows, a single one, one fewer and one more than the minimum, and large counts with
    // small and larger minimums.
    for (const Case c : {Case{0, 8}, Case{1, 8}, Case{7, 8}, Case{9, 8}, Case{1000, 1}, Case{4001, 16}}) {
        // The counters are atomic because bands may run on several threads at once, and an overlap
        // must be counted, not lost in a race.
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.rows));
        forEachRowBand(
            c.rows,
            [&](int first, int last, int worker) {
                // A band is never empty and its last row is not part of it. With no rows at all
                // the function therefore may not be called even once.
                EXPECT_LT(first, last);
                // The worker number stays below rowBandWorkers() for the same arguments, so a
                // caller can size an array of per-worker buffers by it.
                EXPECT_LT(worker, rowBandWorkers(c.rows, c.minimumRows));
                for (int row = first; row < last; ++row) {
                    ++visits[static_cast<std::size_t>(row)];
                }
            },
            c.minimumRows);
        for (int row = 0; row < c.rows; ++row) {
            // Zero visits would mean a gap between bands and two an overlap. The counts are read
            // straight after the call, which must therefore return only when every band is done.
            ASSERT_EQ(visits[static_cast<std::size_t>(row)], 1) << c.rows << " rows, row " << row;
        }
    }
}

TEST(ImagePixels, RowsAreSharpenedAcrossBandEdgesAsOnTheWholePicture)
{
    // Grey noise tall enough for several bands, rendered unturned with and without sharpening: every
    // sharpened row must be the whole picture's 3 × 3 unsharp mask of the unsharpened rows.
    constexpr int width = 23;
    constexpr int height = 301;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 4);
    unsigned noise = 7;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A fixed start and unsigned arithmetic that wraps give the same noise on every run. The
        // top byte is used, and every fourth value is replaced by full alpha.
        noise = noise * 1664525u + 1013904223u;
        bytes[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(noise >> 24);
    }
    const Rgba8Pixels source{bytes.data(), width, height, width * 4};
    const ImageRect crop{0, 0, width, height};
    const auto rows = [&](double sharpness) {
        // Starts as NaN, which is near to nothing: a row that was never delivered fails the checks
        // below and cannot pass as black.
        std::vector<float> out(bytes.size(), std::nanf(""));
        renderRows(source, ImageTransform(), crop, width, height, {}, sharpness, [&](int y, const float* row) {
            // Each row is copied to the place its number gives, so the rows may arrive in any
            // order.
            std::copy(row, row + width * 4, out.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
        });
        return out;
    };
    const std::vector<float> plain = rows(0);
    const std::vector<float> sharp = rows(1.5);
    const auto lumaAt = [&](int x, int y) {
        // Positions outside the picture are clamped to the nearest edge pixel, so the mask at the
        // border repeats the outer row or column.
        const float* p = plain.data()
            + (static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width
                  + static_cast<std::size_t>(std::clamp(x, 0, width - 1)))
                * 4;
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float blur = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The weights are 1 2 1 in both directions: 4 for the centre, 2 for each of
                    // the four sides and 1 for each corner. They add up to 16, the divisor below.
                    blur += lumaAt(x + dx, y + dy) * static_cast<float>((dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1));
                }
            }
            const float delta = 1.5f * (lumaAt(x, y) - blur / 16);
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            ASSERT_FLOAT_EQ(plain[at + 3], 1.0f) << x << "," << y;
            for (int c = 0; c < 3; ++c) {
                // The same amount is added to all three channels, and no limit is applied: a
                // sharpened value below 0 or above 1 is expected here as it is.
                ASSERT_NEAR(sharp[at + c], plain[at + c] + delta, 1e-5) << x << "," << y;
            }
        }
    }
}

TEST(ImageRenderPipeline, SourcesOfEveryPixelFormatRenderAlike)
{
    ensureApplication();
    // Half-transparent and opaque colours, in the byte order of each format.
    QImage straight(6, 4, QImage::Format_RGBA8888);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The upper two rows are opaque and the lower two half transparent, so both kinds pass
            // through the blending at the straightened edges.
            straight.setPixelColor(x, y, QColor(40 * x, 60 * y, 200 - 30 * x, y < 2 ? 255 : 128));
        }
    }
    ImageEditRecipe recipe;
    recipe.angle = 5;
    recipe.exposure = 0.4;
    recipe.color.contrast = 1.2;
    const QImage expected = render(straight, recipe);
    const QImage opaque = straight.convertToFormat(QImage::Format_RGBX8888);
    const QImage expectedOpaque = render(opaque, recipe);
    // ARGB32 keeps the alpha unchanged, so it can be compared with the picture that has
    // transparent rows.
    EXPECT_EQ(render(straight.convertToFormat(QImage::Format_ARGB32), recipe), expected);
    for (const QImage::Format format :
        {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBA8888_Premultiplied}) {
        // These start from the opaque picture because RGB32 and RGB888 cannot hold alpha, and
        // multiplying half-transparent colours by their alpha would round them. With full alpha
        // nothing is lost.
        EXPECT_EQ(render(opaque.convertToFormat(format), recipe), expectedOpaque) << format;
    }
}

TEST(VideoEditorColorRenderer, CurvesAreMonotoneHermiteThroughTheirPointsAndCachedFourDeep)
{
    const VideoEditorColor::Curve steep{0, 0, 1, 1, 1};
    // The points lie a quarter apart. Where a flat stretch meets a steep one the slope must be
    // zero, or the curve would swing below 0 before the rise or above 1 after it.
    EXPECT_EQ(VideoEditorColorRenderer::curveSlope(steep, 1), 0);
    EXPECT_EQ(VideoEditorColorRenderer::curveSlope(steep, 2), 0);
    for (double x = 0; x <= 1; x += 0.01) {
        const double v = VideoEditorColorRenderer::curveValue(steep, x);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        if (x <= 0.25) {
            // Between two points of value 0 with zero slopes the curve is exactly 0, hence no
            // tolerance.
            EXPECT_EQ(v, 0);
        }
    }
    // Master [0, 0.5, 1, 1, 1]: exactly 2x up to 0.25.
    std::vector<VideoEditorColor::Curve> curves = VideoEditorColor::identityCurves();
    curves[0] = {0, 0.5, 1, 1, 1};
    VideoEditorColorRenderer renderer;
    const auto table = renderer.curveTable(curves);
    for (int i = 0; i <= 8; ++i) {
        // Entry i stands for the input i / 32 and holds three values in a row, one for each
        // channel: entry 8 is the input 0.25 with the value 0.5.
        EXPECT_NEAR(table[static_cast<std::size_t>(i * 3)], 2.0 * i / 32, 1e-6);
        // The master curve acts on every channel, so with the others left at identity the first
        // and third values are the same.
        EXPECT_EQ(table[static_cast<std::size_t>(i * 3)], table[static_cast<std::size_t>(i * 3 + 2)]);
    }
    EXPECT_EQ(table[16 * 3], 1.0f);
    // Five distinct curve sets evict the first.
    std::vector<std::vector<VideoEditorColor::Curve>> sets;
    for (int i = 0; i < 5; ++i) {
        auto set = VideoEditorColor::identityCurves();
        // Sets the middle point to 0, 0.1, 0.2, 0.3 and 0.4, so no two sets are alike and each one
        // needs a table of its own.
        set[1][2] = 0.1 * i;
        sets.push_back(set);
        renderer.curveTable(set);
    }
    // With room for four tables the fifth set pushes out the first, and the newest has to be among
    // those kept.
    EXPECT_FALSE(renderer.holdsTable(sets[0]));
    EXPECT_TRUE(renderer.holdsTable(sets[4]));
}

} // namespace imagerenderpipelinetest
} // namespace quillfen
