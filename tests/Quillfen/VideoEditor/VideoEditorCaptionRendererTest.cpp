#include "Quillfen/VideoEditor/Render/VideoEditorCaptionRenderer.h"

#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quillfen::videoeditor_caption_renderer_test {

namespace {

using quillfen::testing::VideoEditorProjectBuilder;

class VideoEditorCaptionRendering : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetApplication("videoeditor_tests"); }
};

std::string letters(std::size_t count, char letter = 'a')
{
    return std::string(count, letter);
}

// Whether a pixel of the frame is (almost) white.
bool isWhite(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xff) > 220 && ((pixel >> 8) & 0xff) > 220 && (pixel & 0xff) > 220;
}

// The rows of `image` that hold a white pixel, as [first, last], or none.
std::optional<std::pair<int, int>> whiteRows(const VideoImage& image)
{
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isWhite(image.pixel(x, y))) {
                rows = rows ? std::pair{rows->first, y} : std::pair{y, y};
                break;
            }
    return rows;
}

} // namespace

TEST(VideoEditorCaptionWrapping, LinesBreakAtWhiteSpaceFromCharacter22Or44Hard)
{
    const std::string spaced = letters(30) + " " + letters(14, 'b');
    const std::string early = letters(10) + " " + letters(39, 'b');
    const std::string accented = [] {
        std::string text;
        for (int i = 0; i < 45; ++i)
            text += "e\xCC\x81"; // one character of two code points
        return text;
    }();
    const struct {
        std::string line;
        std::vector<std::string> lines;
    } cases[] = {
        {letters(44), {letters(44)}},
        {spaced, {letters(30), letters(14, 'b')}},
        {letters(60), {letters(44), letters(16)}},
        {early, {early.substr(0, 44), early.substr(44)}},
        {letters(44) + " ", {letters(44), ""}},
        {letters(44) + "   \t ", {letters(44), ""}},
        {letters(22) + " " + letters(30, 'b'), {letters(22), letters(30, 'b')}},
        {letters(21) + " " + letters(30, 'b'), {letters(21) + " " + letters(22, 'b'), letters(8, 'b')}},
        // Two spaces in the window: the break goes at the later one.
        {letters(25) + " " + letters(10, 'b') + " " + letters(20, 'c'),
            {letters(25) + " " + letters(10, 'b'), letters(20, 'c')}},
        {letters(100), {letters(44), letters(44), letters(12)}},
        {accented, {accented.substr(0, 44 * 3), accented.substr(44 * 3)}},
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoEditorCaptionRenderer::wrapLine(c.line), c.lines) << c.line;

    // Every line is wrapped on its own and the text's own breaks stay.
    EXPECT_EQ(VideoEditorCaptionRenderer::wrappedText("short\n" + spaced + "\n\nend"),
        "short\n" + letters(30) + "\n" + letters(14, 'b') + "\n\nend");
}

TEST_F(VideoEditorCaptionRendering, TheCaptionStyleAndAMarginOfTwelvePixels)
{
    const VideoEditorCaption caption{Uuid::random(), -1, -0.99, "Hello"};
    const VideoEditorTextClip clip = VideoEditorCaptionRenderer::textClip(caption);
    EXPECT_NE(clip.id, caption.id);
    EXPECT_EQ(clip.fontName, "System");
    EXPECT_EQ(clip.fontSize, 38);
    EXPECT_EQ(clip.colorHex, "#FFFFFF");
    EXPECT_TRUE(clip.dropShadow);
    EXPECT_EQ(clip.timelineStart, 0);
    EXPECT_DOUBLE_EQ(clip.duration, 0.05);

    const VideoEditorCaptionRenderer renderer;
    const auto levels = renderer.image(caption);
    ASSERT_NE(levels, nullptr);
    const VideoEditorOverlayImage* image = &levels->image;
    // Nothing is drawn within 12 pixels of the edges; the text is white at the size of 38-pixel type.
    int left = image->width, right = -1, top = image->height, bottom = -1, whiteTop = image->height, whiteBottom = -1;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const float* p = image->rgba.data() + (static_cast<std::size_t>(y) * image->width + x) * 4;
            if (p[3] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            if (p[3] > 0.9f && p[0] > 0.9f) {
                whiteTop = std::min(whiteTop, y);
                whiteBottom = std::max(whiteBottom, y);
            }
        }
    EXPECT_GE(left, 12);
    EXPECT_GE(top, 12);
    EXPECT_LE(right, image->width - 13);
    EXPECT_LE(bottom, image->height - 13);
    ASSERT_GE(whiteBottom, whiteTop);
    EXPECT_GT(whiteBottom - whiteTop, 20); // "H" and "l" stand about 27 pixels tall
    EXPECT_LT(whiteBottom - whiteTop, 45);
}

TEST_F(VideoEditorCaptionRendering, TheCacheHoldsTheLastTwoImagesInTheOrderTheyWereDrawn)
{
    const VideoEditorCaption a{Uuid::random(), 0, 1, "A"};
    const VideoEditorCaption b{Uuid::random(), 1, 2, "B"};
    const VideoEditorCaption c{Uuid::random(), 2, 3, "C"};
    {
        // The same caption twice is drawn once; A, B, C and A again draws A twice.
        const VideoEditorCaptionRenderer renderer;
        const auto first = renderer.image(a);
        EXPECT_EQ(renderer.image(a), first);
        const auto imageB = renderer.image(b);
        renderer.image(c);
        EXPECT_NE(renderer.image(a), first);
    }
    {
        // A, B, A, C: a hit does not refresh A, so C takes A's place and B stays.
        const VideoEditorCaptionRenderer renderer;
        const auto imageA = renderer.image(a);
        const auto imageB = renderer.image(b);
        EXPECT_EQ(renderer.image(a), imageA);
        const auto imageC = renderer.image(c);
        EXPECT_EQ(renderer.image(b), imageB);
        EXPECT_EQ(renderer.image(c), imageC);
        EXPECT_NE(renderer.image(a), imageA);
    }
    {
        // The cache goes by id alone: a changed text under the same id shows the first image.
        const VideoEditorCaptionRenderer renderer;
        const auto before = renderer.image(a);
        VideoEditorCaption edited = a;
        edited.text = "A much longer caption text";
        EXPECT_EQ(renderer.image(edited), before);
    }
}

TEST_F(VideoEditorCaptionRendering, ImagesStayWholeWhileOtherThreadsReplaceThem)
{
    // Threads that draw frames keep their caption image while others push it out of the cache.
    std::vector<VideoEditorCaption> captions;
    for (int i = 0; i < 4; ++i)
        captions.push_back({Uuid::random(), static_cast<double>(i), i + 1.0, "Caption " + std::to_string(i)});
    const VideoEditorCaptionRenderer renderer(captions);
    std::vector<std::thread> threads;
    std::vector<int> drawn(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round) {
                const auto image = renderer.captionImage((round + t) % 4 + 0.5);
                if (!image)
                    continue;
                // Read every pixel after the others had their chance to evict it.
                std::this_thread::yield();
                float sum = 0;
                for (const float value : image->image.rgba)
                    sum += value;
                drawn[static_cast<std::size_t>(t)] += sum > 0 ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : drawn)
        EXPECT_EQ(count, 12);
    EXPECT_EQ(renderer.captionImage(4.5), nullptr);
}

TEST_F(VideoEditorCaptionRendering, AFrameShowsTheCaptionAtTheBottomWhileItsCueLasts)
{
    VideoEditorProjectBuilder project;
    const Uuid track = project.track();
    project.clip(track, 4);
    FakeVideoMedia media;
    VideoMediaInfo info;
    info.duration = 4;
    info.videoTracks = 1;
    info.width = 64;
    info.height = 36;
    info.frameRate = 30;
    constexpr std::uint32_t blue = 0xff2040c0;
    media.addMedia(project.clips().front().url, info, [](double) { return blue; });

    VideoEditorRenderSnapshot snapshot;
    snapshot.clips = project.clips();
    snapshot.tracks = project.tracks();
    // Out of order on purpose: the renderer finds cues by start.
    snapshot.captions = {{Uuid::random(), 2, 3, "Second caption"}, {Uuid::random(), 0.5, 1.5, "First caption"}};
    VideoEditorVideoCompositionOptions exporting;
    exporting.applyingCrop = true;
    exporting.outputWidth = 1280;
    exporting.outputHeight = 720;
    const auto composition = videoEditorMakeVideoComposition(snapshot, exporting);
    ASSERT_NE(composition, nullptr);
    VideoEditorFrameRenderer renderer(media);
    VideoImage frame;

    for (const double t : {1.0, 2.5}) {
        ASSERT_TRUE(renderer.render(*composition, t, frame).ok());
        ASSERT_EQ(frame.width, 1280);
        const auto rows = whiteRows(frame);
        ASSERT_TRUE(rows) << t;
        // 38-pixel type at two thirds of 1080 lines: about 25 pixels, its image's bottom 6 % of the
        // height (43.2 pixels) above the frame's bottom, with at least 8 pixels of margin under the text.
        EXPECT_GT(rows->first, 600) << t;
        EXPECT_LT(rows->second, 720 - 43 - 8) << t;
        EXPECT_LT(rows->second - rows->first, 40) << t;
        // Centred: white on both sides of the middle, none near the sides.
        int leftmost = 1280, rightmost = 0;
        for (int y = rows->first; y <= rows->second; ++y)
            for (int x = 0; x < 1280; ++x)
                if (isWhite(frame.pixel(x, y))) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        EXPECT_LT(leftmost, 620);
        EXPECT_GT(rightmost, 660);
        EXPECT_LT(std::abs((leftmost + rightmost) / 2 - 640), 16) << t;
        // Above the caption the picture is the clip's own.
        const std::uint32_t above = frame.pixel(640, 40);
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((above >> shift) & 0xff), static_cast<int>((blue >> shift) & 0xff), 1);
    }
    for (const double t : {0.25, 1.5, 3.5}) {
        ASSERT_TRUE(renderer.render(*composition, t, frame).ok());
        EXPECT_FALSE(whiteRows(frame)) << t;
    }

    // Burning switched off, or no captions: no caption source at all.
    snapshot.burnsCaptions = false;
    EXPECT_EQ(videoEditorMakeVideoComposition(snapshot, exporting)->compositor().current().captions, nullptr);
    snapshot.burnsCaptions = true;
    snapshot.captions.clear();
    EXPECT_EQ(videoEditorMakeVideoComposition(snapshot, exporting)->compositor().current().captions, nullptr);
}

} // namespace quillfen::videoeditor_caption_renderer_test
