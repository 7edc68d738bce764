#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"
#include "tests/Quillfen/VideoEditor/VideoEditorGradeSamples.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

namespace quillfen::videoeditor_frame_compositor_test {

namespace {

constexpr std::uint32_t red = 0xffff0000;
constexpr std::uint32_t green = 0xff00ff00;
constexpr std::uint32_t blue = 0xff0000ff;
constexpr std::uint32_t white = 0xffffffff;
constexpr std::uint32_t black = 0xff000000;

VideoImage solid(int width, int height, std::uint32_t colour)
{
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

// Red top left, green top right, blue bottom left, white bottom right.
VideoImage quadrants(int width = 64, int height = 36)
{
    VideoImage image = solid(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x]
                = y < height / 2 ? (x < width / 2 ? red : green) : (x < width / 2 ? blue : white);
    return image;
}

int channel(std::uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xff);
}

// Each channel within `tolerance` of the wanted one.
::testing::AssertionResult near(std::uint32_t got, std::uint32_t want, int tolerance = 1)
{
    for (int shift : {24, 16, 8, 0}) {
        if (std::abs(channel(got, shift) - channel(want, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "got %08x, want %08x", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

VideoEditorVisualSegment segment(double start = 0, double end = 10, int layer = 0)
{
    VideoEditorVisualSegment made;
    made.clipID = Uuid::random();
    made.start = start;
    made.end = end;
    made.layer = layer;
    made.timeMap = VideoEditorTimeMap(VideoEditorClipAnimation{}, 0, end - start);
    return made;
}

VideoEditorFrameCompositor::Settings exportSettings(double aspect, int width, int height)
{
    VideoEditorFrameCompositor::Settings settings;
    settings.applyingCrop = true;
    settings.aspect = aspect;
    settings.outputWidth = width;
    settings.outputHeight = height;
    return settings;
}

VideoImage render(const VideoEditorFrameCompositor::Settings& settings, const VideoImage& source, double t = 1)
{
    VideoEditorFrameCompositor compositor(settings);
    VideoEditorCompositorWorkspace workspace;
    VideoImage output;
    compositor.render(t, source, output, workspace);
    return output;
}

VideoImage renderOne(const VideoEditorVisualSegment& clip, const VideoImage& source, double t = 1)
{
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    return render(settings, source, t);
}

VideoEditorOverlayImage solidOverlay(int width, int height, std::uint32_t colour)
{
    return videoEditorOverlayImage(solid(width, height, colour));
}

VideoEditorTrack track(VideoEditorMediaKind kind)
{
    return {Uuid::random(), kind, "T"};
}

VideoEditorClip clipOn(const VideoEditorTrack& on, double length, std::optional<double> timelineStart = {})
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = "/media/" + clip.id.toString() + ".mov";
    clip.sourceDuration = length;
    clip.trackID = on.id;
    clip.timelineStart = timelineStart;
    clip.rebuildTimeMap();
    return clip;
}

} // namespace

TEST(VideoEditorFrameCompositor, VisualSegmentsFollowTheirTrackAndTakeTheVideoTracksLayer)
{
    const VideoEditorTrack video1 = track(VideoEditorMediaKind::video);
    const VideoEditorTrack audio = track(VideoEditorMediaKind::audio);
    const VideoEditorTrack video2 = track(VideoEditorMediaKind::video);
    const VideoEditorClip first = clipOn(video1, 3);
    const VideoEditorClip early = clipOn(video1, 2, 1); // asks for 1 s, before the first clip's end
    const VideoEditorClip late = clipOn(video1, 1, 9);
    const VideoEditorClip sound = clipOn(audio, 4);
    VideoEditorClip loose = clipOn(video1, 4);
    loose.trackID.reset();
    VideoEditorClip stray = clipOn(video1, 4);
    stray.trackID = Uuid::random();
    const VideoEditorClip top = clipOn(video2, 5, 2);

    const auto segments
        = videoEditorVisualSegments({first, sound, early, loose, top, late, stray}, {video1, audio, video2});
    struct Want {
        Uuid id;
        double start, end;
        int layer;
    };
    const Want wants[] = {{first.id, 0, 3, 0}, {early.id, 3, 5, 0}, {late.id, 9, 10, 0}, {top.id, 2, 7, 1}};
    ASSERT_EQ(segments.size(), std::size(wants));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].clipID, wants[i].id) << i;
        EXPECT_NEAR(segments[i].start, wants[i].start, 1e-9) << i;
        EXPECT_NEAR(segments[i].end, wants[i].end, 1e-9) << i;
        EXPECT_EQ(segments[i].layer, wants[i].layer) << i;
    }

    // The frame to decode is the top clip's, at its source time through its time map.
    VideoEditorClip fast = clipOn(video1, 8, 10);
    fast.trimStart = 1;
    fast.animation.rate = 2;
    fast.renderedURL = "/stills/picture.mov";
    fast.rebuildTimeMap();
    const VideoEditorFrameCompositor compositor(
        VideoEditorFrameCompositor::settings({fast, top}, {video1, audio, video2}, {}, true));
    const auto source = compositor.frameSource(11);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->clipID, fast.id);
    EXPECT_EQ(source->path, "/stills/picture.mov");
    EXPECT_NEAR(source->sourceTime, 3, 1e-9);
    EXPECT_EQ(compositor.frameSource(5)->clipID, top.id);
    EXPECT_FALSE(compositor.frameSource(7.5));
}

TEST(VideoEditorFrameCompositor, NeutralSettingsKeepEveryPixel)
{
    VideoImage ramp = solid(256, 2, 0);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint32_t>(i);
        ramp.pixels[static_cast<std::size_t>(i)] = 0xff000000u | v << 16 | (255 - v) << 8 | (v * 7 & 0xff);
        ramp.pixels[static_cast<std::size_t>(256 + i)] = 0xff000000u | v << 16 | v << 8 | v;
    }
    const VideoImage preview = renderOne(segment(), ramp);
    EXPECT_EQ(preview.width, 256);
    EXPECT_EQ(preview.height, 2);
    EXPECT_EQ(preview.pixels, ramp.pixels);

    // A red frame stays red through an export of the same shape and size.
    VideoEditorFrameCompositor::Settings settings = exportSettings(16.0 / 9, 64, 36);
    settings.segments = {segment()};
    const VideoImage exported = render(settings, solid(64, 36, red));
    EXPECT_EQ(exported.pixels, solid(64, 36, red).pixels);
}

TEST(VideoEditorFrameCompositor, CorrectionsAndFadesWorkInLinearLight)
{
    struct Case {
        const char* name;
        double brightness, exposure, saturation, opacity;
        std::uint32_t in;
        std::uint32_t want;
    };
    const Case cases[] = {
        // Linear 0.5 of full red is sRGB 188, not 128.
        {"half opacity", 0, 0, 1, 0.5, red, 0xffbc0000},
        {"opacity a hair below 1 is left out", 0, 0, 1, 0.9995, 0xff406080, 0xff406080},
        {"one stop doubles the light", 0, 1, 1, 1, 0xff404040, 0xff595959},
        {"brightness adds light to each channel", 0.1, 0, 1, 1, black, 0xff595959},
        {"no saturation leaves the luma", 0, 0, 0, 1, red, 0xff7f7f7f},
        {"more saturation pushes away from grey", 0, 0, 2, 1, 0xff806040, 0xff955a00},
    };
    for (const Case& c : cases) {
        VideoEditorVisualSegment clip = segment();
        clip.brightness = c.brightness;
        clip.exposure = c.exposure;
        clip.saturation = c.saturation;
        clip.opacity = c.opacity;
        EXPECT_TRUE(near(renderOne(clip, solid(4, 4, c.in)).pixel(2, 2), c.want, 2)) << c.name;
    }
}

TEST(VideoEditorFrameCompositor, FadesRampOverTheClipsEnds)
{
    VideoEditorVisualSegment clip = segment(2, 8);
    clip.fadeIn = 2;
    clip.fadeOut = 1;
    struct Case {
        double opacity, t, want;
    };
    const Case cases[] = {
        {0.5, 5, 0.5},
        {1, 3, 0.5},
        {1, 2, 0},
        {1, 4, 1},
        {1, 7.5, 0.5},
        {0.8, 7.75, 0.2},
        {1, 9, 0},
    };
    for (const Case& c : cases) {
        clip.opacity = c.opacity;
        EXPECT_NEAR(videoEditorFadeFactor(clip, c.t), c.want, 1e-12) << c.opacity << " at " << c.t;
    }
    // Halfway through the fade-in the picture has half its light.
    clip.opacity = 1;
    EXPECT_TRUE(near(renderOne(clip, solid(4, 4, red), 3).pixel(0, 0), 0xffbc0000, 1));
}

TEST(VideoEditorFrameCompositor, LiveColourAndCropStatesWinInAPreview)
{
    VideoEditorVisualSegment clip = segment();
    clip.brightness = 0.5;
    VideoEditorPreviewColorState colours;
    VideoEditorClip live;
    live.id = clip.clipID;
    live.exposure = -1;
    colours.update(live);
    VideoEditorPreviewCropState crops;
    crops.set(clip.clipID, {2, {0.5, 0}, {}, std::nullopt});

    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    settings.colorState = &colours;
    settings.cropState = &crops;
    // Half the light of the left half of the picture, zoomed twice: the live values, not the clip's.
    const VideoImage out = render(settings, quadrants());
    EXPECT_TRUE(near(out.pixel(60, 4), 0xffbc0000, 1));
    EXPECT_TRUE(near(out.pixel(60, 32), 0xff0000bc, 1));

    // The live grade wins over the clip's: the clip's own inverting curve is not drawn.
    settings.segments[0].color.curves[0] = {1, 0.75, 0.5, 0.25, 0};
    live.color.neutralRed = 0.5;
    colours.update(live);
    const VideoImage graded = render(settings, quadrants());
    EXPECT_TRUE(near(graded.pixel(60, 4), 0xff890000, 1)) << "red at linear 0.5, halved";

    // Another clip's entries change nothing.
    VideoEditorFrameCompositor::Settings other = settings;
    other.segments = {segment()};
    EXPECT_EQ(render(other, quadrants()).pixels, quadrants().pixels);
}

TEST(VideoEditorFrameCompositor, QuarterTurnsAndTheMirrorFitTheTurnedPictureIntoTheFrame)
{
    struct Case {
        int turns;
        bool flipped;
        // The colours at the top left, top right, bottom left and bottom right of the shown picture,
        // sampled inside a square region around the middle.
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
        bool bars;
    };
    const Case cases[] = {
        {0, true, green, red, white, blue, false},
        {2, false, white, blue, green, red, false},
        {4, false, red, green, blue, white, false},
        {1, false, blue, red, white, green, true},
        {-1, false, green, white, red, blue, true},
        {3, false, green, white, red, blue, true},
        {1, true, red, blue, green, white, true},
    };
    for (const Case& c : cases) {
        VideoEditorVisualSegment clip = segment();
        clip.orientation = {c.turns, c.flipped};
        const VideoImage out = renderOne(clip, quadrants());
        ASSERT_EQ(out.width, 64);
        ASSERT_EQ(out.height, 36);
        // A turned 64 × 36 picture is 20.25 × 36 in the middle of the frame.
        const int left = c.bars ? 25 : 4;
        const int right = c.bars ? 38 : 59;
        const std::string name = std::to_string(c.turns) + (c.flipped ? " flipped" : "");
        EXPECT_EQ(out.pixel(left, 4), c.topLeft) << name;
        EXPECT_EQ(out.pixel(right, 4), c.topRight) << name;
        EXPECT_EQ(out.pixel(left, 31), c.bottomLeft) << name;
        EXPECT_EQ(out.pixel(right, 31), c.bottomRight) << name;
        EXPECT_EQ(out.pixel(10, 18) == black, c.bars) << name;
        EXPECT_EQ(out.pixel(53, 18) == black, c.bars) << name;
    }

    // A square picture turned once fills the frame.
    VideoEditorVisualSegment clip = segment();
    clip.orientation = {1, false};
    const VideoImage square = renderOne(clip, quadrants(32, 32));
    EXPECT_EQ(square.pixel(0, 0), blue);
    EXPECT_EQ(square.pixel(31, 0), red);
    EXPECT_EQ(square.pixel(31, 31), green);
    EXPECT_EQ(square.pixel(0, 31), white);
}

TEST(VideoEditorFrameCompositor, CropZoomAndKeyframedPanShowTheExpectedRegion)
{
    VideoEditorClipAnimation animation;
    animation.setKeyframes(
        {{Uuid::random(), 0, -0.5, 0, {}}, {Uuid::random(), 2, 0.5, 0, {}}}, VideoEditorKeyframeProperty::cropPan);
    struct Case {
        const char* name;
        double scale;
        VideoEditorCropOffset offset;
        bool keyframed;
        double t;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        // Twice the size about the centre: the four quadrants still meet in the middle.
        {"zoom", 2, {0, 0}, false, 1, red, green, blue, white},
        // At the pan limit the picture's left edge lies on the frame's: its left half fills the frame.
        {"pan right", 2, {0.5, 0}, false, 1, red, red, blue, blue},
        {"pan beyond the limit", 2, {0.9, 0}, false, 1, red, red, blue, blue},
        {"pan down", 2, {0, 0.5}, false, 1, red, green, red, green},
        {"no zoom, no pan", 1, {0.5, 0.5}, false, 1, red, green, blue, white},
        // The keyframes run from −0.5 to 0.5 over source 0...2 s: the left end shows the right half.
        {"keyframes at the start", 2, {0, 0}, true, 0, green, green, white, white},
        {"keyframes halfway", 2, {0, 0}, true, 1, red, green, blue, white},
        {"keyframes at the end", 2, {0.9, 0}, true, 2, red, red, blue, blue},
    };
    for (const Case& c : cases) {
        VideoEditorVisualSegment clip = segment();
        clip.cropScale = c.scale;
        clip.cropOffset = c.offset;
        if (c.keyframed) {
            clip.animation = animation;
            clip.timeMap = VideoEditorTimeMap(animation, 0, 10);
        }
        const VideoImage out = renderOne(clip, quadrants(), c.t);
        EXPECT_EQ(out.pixel(2, 2), c.topLeft) << c.name;
        EXPECT_EQ(out.pixel(61, 2), c.topRight) << c.name;
        EXPECT_EQ(out.pixel(2, 33), c.bottomLeft) << c.name;
        EXPECT_EQ(out.pixel(61, 33), c.bottomRight) << c.name;
    }

    // A zoom of 2 shows the middle quarter: a marker pixel's neighbourhood spreads over 2 × 2 pixels.
    VideoImage marked = solid(64, 36, black);
    marked.pixels[static_cast<std::size_t>(17) * 64 + 40] = white;
    VideoEditorVisualSegment clip = segment();
    clip.cropScale = 2;
    const VideoImage out = renderOne(clip, marked);
    // Source x 40.5 shows at 32 + 2 × (40.5 − 32) = 49, source y 17.5 at 18 + 2 × (17.5 − 18) = 17.
    EXPECT_GT(channel(out.pixel(48, 16), 16), 100);
    EXPECT_EQ(out.pixel(40, 17), black);
    EXPECT_EQ(out.pixel(52, 17), black);
}

TEST(VideoEditorFrameCompositor, AnExportCutsToTheAspectAndScalesToTheOutputSize)
{
    VideoEditorFrameCompositor::Settings square = exportSettings(1, 18, 18);
    square.segments = {segment()};
    // The square is source x 14...50: each quadrant a quarter of it.
    const VideoImage out = render(square, quadrants());
    ASSERT_EQ(out.width, 18);
    ASSERT_EQ(out.height, 18);
    EXPECT_EQ(out.pixel(1, 1), red);
    EXPECT_EQ(out.pixel(16, 1), green);
    EXPECT_EQ(out.pixel(1, 16), blue);
    EXPECT_EQ(out.pixel(16, 16), white);

    // Without an output size the cut keeps its own size.
    const VideoImage cut = render(exportSettings(1, 0, 0), quadrants());
    EXPECT_EQ(cut.width, 36);
    EXPECT_EQ(cut.height, 36);

    // A preview keeps the source frame whatever the aspect.
    VideoEditorFrameCompositor::Settings preview;
    preview.aspect = 1;
    EXPECT_EQ(render(preview, quadrants()).width, 64);

    // With no frame to show an export is black at its size, a preview empty.
    const VideoImage blank = render(exportSettings(1, 8, 8), VideoImage{});
    EXPECT_EQ(blank.pixels, solid(8, 8, black).pixels);
    EXPECT_TRUE(render(preview, VideoImage{}).isEmpty());
}

TEST(VideoEditorFrameCompositor, TheClipOnTheTopLayerSetsTheLook)
{
    VideoEditorVisualSegment bottom = segment(0, 10, 0);
    VideoEditorVisualSegment top = segment(2, 4, 1);
    VideoEditorVisualSegment sameLayer = segment(0, 10, 1);
    bottom.opacity = 0.5;
    sameLayer.exposure = -1;
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {bottom, top, sameLayer};
    EXPECT_EQ(render(settings, solid(4, 4, red), 3).pixel(0, 0), red); // `top`, first of layer 1
    EXPECT_NE(render(settings, solid(4, 4, red), 5).pixel(0, 0), red); // `sameLayer`
    settings.segments = {bottom};
    EXPECT_EQ(render(settings, solid(4, 4, red), 10).pixel(0, 0), red); // after its end: nothing applies
}

TEST(VideoEditorFrameCompositor, TextClipsLandWhereTheTextFrameSaysAndFade)
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 255));
    VideoEditorRenderedTextSegment text{1, 3, 1, 0, {0.25, 0.75}, image};
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {segment()};
    settings.texts = videoEditorTextOverlays(std::vector<VideoEditorRenderedTextSegment>{text});
    ASSERT_EQ(settings.texts.size(), 1U);

    const QRectF frame = textSegmentFrame(text, QRectF(0, 0, 192, 108));
    const VideoImage out = render(settings, solid(192, 108, red), 2.5);
    for (int y = 0; y < 108; ++y) {
        for (int x = 0; x < 192; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (frame.adjusted(1, 1, -1, -1).contains(centre)) {
                EXPECT_EQ(out.pixel(x, y), blue) << x << "," << y;
            } else if (!frame.adjusted(-1, -1, 1, 1).contains(centre)) {
                EXPECT_EQ(out.pixel(x, y), red) << x << "," << y;
            }
        }
    }
    const int x = static_cast<int>(frame.center().x());
    const int y = static_cast<int>(frame.center().y());
    // Halfway through the fade-in, half of each in linear light; nothing of it at its start, where the
    // fade-in begins at 0, nor at its end.
    EXPECT_TRUE(near(render(settings, solid(192, 108, red), 1.5).pixel(x, y), 0xffbc00bc, 1));
    EXPECT_EQ(render(settings, solid(192, 108, red), 1).pixel(x, y), red);
    EXPECT_EQ(render(settings, solid(192, 108, red), 3).pixel(x, y), red);
    EXPECT_EQ(render(settings, solid(192, 108, red), 2.999).pixel(x, y), blue);
}

namespace {

class FixedCaption final : public VideoEditorCaptionSource {
public:
    FixedCaption(int width, int height, std::uint32_t colour)
        : m_image(std::make_shared<const VideoEditorOverlayLevels>(
            videoEditorOverlayLevels(solidOverlay(width, height, colour))))
    {
    }
    std::shared_ptr<const VideoEditorOverlayLevels> captionImage(double t) const override
    {
        return t < 5 ? m_image : nullptr;
    }

private:
    std::shared_ptr<const VideoEditorOverlayLevels> m_image;
};

} // namespace

TEST(VideoEditorFrameCompositor, BurnedInCaptionsSitAboveTheBottomAndOverTheText)
{
    // At 192 × 108 a caption 3,000 wide is scaled by 0.88 × 192 ÷ 3000: 168.96 × 16.896, centred, its
    // bottom 6.48 above the frame's.
    VideoEditorFrameCompositor::Settings settings = exportSettings(16.0 / 9, 192, 108);
    settings.segments = {segment()};
    settings.captions = std::make_shared<FixedCaption>(3000, 300, white);
    VideoEditorCompositedText text{0, 10, 0, 0, {0.5, 0.95}, solidOverlay(200, 100, blue)};
    settings.texts = {text};
    const VideoImage out = render(settings, solid(192, 108, red));
    EXPECT_EQ(out.pixel(96, 99), white); // over the text
    EXPECT_EQ(out.pixel(96, 93), white);
    EXPECT_EQ(out.pixel(13, 93), white);
    EXPECT_EQ(out.pixel(178, 93), white);
    EXPECT_EQ(out.pixel(10, 93), red);
    EXPECT_EQ(out.pixel(96, 104), blue); // text below the caption
    EXPECT_EQ(out.pixel(96, 83), red);

    // A small caption keeps its 1080-line size: 100 × 40 becomes 10 × 4.
    settings.captions = std::make_shared<FixedCaption>(100, 40, white);
    settings.texts.clear();
    const VideoImage small = render(settings, solid(192, 108, red));
    EXPECT_EQ(small.pixel(96, 99), white);
    EXPECT_EQ(small.pixel(92, 99), white);
    EXPECT_EQ(small.pixel(89, 99), red);
    EXPECT_EQ(small.pixel(96, 98), white);
    EXPECT_EQ(small.pixel(96, 95), red);

    settings.burnsCaptions = false;
    EXPECT_EQ(render(settings, solid(192, 108, red)).pixel(96, 99), red);
    settings.burnsCaptions = true;
    EXPECT_EQ(render(settings, solid(192, 108, red), 6).pixel(96, 99), red);
}

TEST(VideoEditorFrameCompositor, TheGradeComesAfterTheFadeAndBeforeTheOrientation)
{
    // A master curve falling from 1 to 0 in even steps inverts every linear value.
    VideoEditorVisualSegment clip = segment();
    clip.color.curves[0] = {1, 0.75, 0.5, 0.25, 0};
    clip.opacity = 0.5;
    clip.orientation = {2, false};
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    // Red faded to linear 0.5, then inverted: (0.5, 1, 1); turned upside down, the red quadrant is at
    // the bottom right.
    VideoImage out = render(settings, quadrants());
    EXPECT_TRUE(near(out.pixel(60, 32), 0xffbcffff, 1));

    settings.segments[0].color = VideoEditorColor();
    out = render(settings, quadrants());
    EXPECT_TRUE(near(out.pixel(60, 32), 0xffbc0000, 1));
}

} // namespace quillfen::videoeditor_frame_compositor_test

namespace quillfen::videoeditor_frame_compositor_test {
namespace {

TEST(VideoEditorFrameCompositor, AWorkspaceKeptAcrossFramesOfEveryShapeDrawsWhatAFreshOneDraws)
{
    // Detail in every row and column, so that a row or a column left over from an earlier frame shows.
    VideoImage detail = solid(64, 36, 0);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            detail.pixels[static_cast<std::size_t>(y) * 64 + x] = 0xff000000u | static_cast<std::uint32_t>(x * 4) << 16
                | static_cast<std::uint32_t>(y * 7) << 8 | static_cast<std::uint32_t>((x * y) & 0xff);

    VideoEditorVisualSegment zoomed = segment();
    zoomed.cropScale = 1.7;
    zoomed.cropOffset = {0.1, -0.2};
    zoomed.brightness = 0.05;
    VideoEditorVisualSegment turned = segment();
    turned.orientation = {1, true};
    VideoEditorVisualSegment upsideDown = segment();
    upsideDown.orientation = {2, false};
    upsideDown.cropScale = 1.2;
    // A correction other than the first frame's, after a frame with none.
    upsideDown.saturation = 1.3;

    std::vector<VideoEditorFrameCompositor::Settings> frames;
    for (const VideoEditorVisualSegment& clip : {zoomed, turned, upsideDown, segment()}) {
        VideoEditorFrameCompositor::Settings preview;
        preview.segments = {clip};
        frames.push_back(preview);
    }
    frames.back().texts = {{0, 10, 0, 0, {0.3, 0.6}, solidOverlay(9, 5, 0x80408000)}};
    VideoEditorFrameCompositor::Settings shrunk = exportSettings(1, 20, 20);
    shrunk.segments = {zoomed};
    frames.push_back(shrunk);
    VideoEditorFrameCompositor::Settings grown = exportSettings(16.0 / 9.0, 150, 80);
    grown.segments = {turned};
    frames.push_back(grown);
    frames.push_back(frames.front());

    VideoEditorCompositorWorkspace workspace;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        VideoImage kept;
        VideoEditorFrameCompositor(frames[i]).render(1, detail, kept, workspace);
        const VideoImage fresh = render(frames[i], detail);
        EXPECT_EQ(kept.width, fresh.width) << i;
        EXPECT_EQ(kept.height, fresh.height) << i;
        EXPECT_EQ(kept.pixels, fresh.pixels) << i;
    }
}

} // namespace
} // namespace quillfen::videoeditor_frame_compositor_test

namespace quillfen::videoeditor_frame_compositor_test {
namespace {

// Premultiplied pixels whose colour and alpha change at every step, some fully transparent.
VideoEditorOverlayImage softOverlay(int width, int height)
{
    VideoImage image = solid(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = static_cast<std::uint32_t>((x * 37 + y * 11) % 256);
            const std::uint32_t r = alpha * static_cast<std::uint32_t>(x % 5) / 4;
            const std::uint32_t g = alpha * static_cast<std::uint32_t>(y % 3) / 2;
            image.pixels[static_cast<std::size_t>(y) * width + x] = alpha << 24 | r << 16 | g << 8 | alpha / 3;
        }
    }
    return videoEditorOverlayImage(image);
}

// Every channel of every pixel different from its neighbours'.
VideoImage varied(int width, int height)
{
    VideoImage detail = solid(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            detail.pixels[static_cast<std::size_t>(y) * width + x] = 0xff000000u
                | static_cast<std::uint32_t>((x * 5 + y) & 0xff) << 16
                | static_cast<std::uint32_t>((y * 3 + x * 7) & 0xff) << 8 | static_cast<std::uint32_t>((x * y) & 0xff);
    return detail;
}

TEST(VideoEditorFrameCompositor, EveryInstructionSetDrawsThePortablePictureToTheBit)
{
    using Set = VideoEditorColorRenderer::InstructionSet;
    if (VideoEditorColorRenderer::widestInstructionSet() == Set::baseline)
        GTEST_SKIP() << "the processor runs only the portable row work";
    // Odd sizes, so that every row ends part way through a group of lanes; every channel value differs
    // from its neighbours.
    const VideoImage detail = varied(203, 117);

    // Corrections, a fade, zoom and pan, a grade, a text hanging over the left edge and one over the
    // right, and a caption.
    VideoEditorVisualSegment look = segment();
    look.brightness = 0.03;
    look.exposure = 0.4;
    look.saturation = 1.3;
    look.fadeIn = 2;
    look.cropScale = 1.37;
    look.cropOffset = {0.05, -0.1};
    VideoEditorVisualSegment graded = look;
    graded.color.contrast = 1.2;
    graded.color.vibrance = 0.4;
    graded.color.temperature = 700;
    graded.color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    VideoEditorVisualSegment plain = segment();
    VideoEditorVisualSegment turned = look;
    turned.orientation = {1, true};
    VideoEditorVisualSegment brightened = segment();
    brightened.brightness = 0.06;
    brightened.exposure = 0.3;

    std::vector<VideoEditorFrameCompositor::Settings> frames;
    for (const VideoEditorVisualSegment& clip : {look, graded, plain, turned, brightened}) {
        VideoEditorFrameCompositor::Settings preview;
        preview.segments = {clip};
        preview.texts
            = {{0, 10, 0, 0, {0.02, 0.4}, softOverlay(400, 150)}, {0, 10, 0, 0, {0.97, 0.7}, softOverlay(300, 120)}};
        preview.captions = std::make_shared<FixedCaption>(1500, 100, 0xc0806040);
        frames.push_back(preview);
    }
    VideoEditorFrameCompositor::Settings cut = exportSettings(1.25, 131, 97);
    cut.segments = {graded};
    frames.push_back(cut);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const VideoEditorFrameCompositor compositor(frames[i]);
        VideoEditorCompositorWorkspace portable;
        portable.instructionSet = Set::baseline;
        VideoImage want;
        compositor.render(1, detail, want, portable);
        VideoEditorCompositorWorkspace widest;
        VideoImage got;
        compositor.render(1, detail, got, widest);
        ASSERT_EQ(got.width, want.width) << i;
        ASSERT_EQ(got.pixels.size(), want.pixels.size()) << i;
        int differing = 0;
        for (std::size_t p = 0; p < got.pixels.size(); ++p)
            differing += got.pixels[p] != want.pixels[p];
        EXPECT_EQ(differing, 0) << "frame " << i;
    }
}

TEST(VideoEditorFrameCompositor, CorrectedPixelsAreTheirMatrixInLinearLightToTheBit)
{
    // Each output channel is ((m0·r + m1·g) + m2·b) + offset of the pixel's linear light, in single
    // precision in that order, encoded by the 8-bit table: whatever way the row work packs its pixels.
    // 203 pixels a row: the rows end part way through every group of pixels worked on together.
    const VideoImage detail = varied(203, 6);
    const SrgbByteTables& tables = SrgbByteTables::shared();
    using Set = VideoEditorColorRenderer::InstructionSet;
    // With the saturation left as it is, every channel changes alike and by itself.
    for (const auto& [brightness, exposure, saturation] : {std::tuple{0.1, 0.0, 1.3}, std::tuple{-0.02, 0.4, 0.6},
             std::tuple{0.07, -0.3, 1.0}, std::tuple{-0.05, 0.0, 1.0}}) {
        VideoEditorVisualSegment clip = segment();
        clip.brightness = brightness;
        clip.exposure = exposure;
        clip.saturation = saturation;
        const float s = static_cast<float>(saturation);
        const float gain = static_cast<float>(std::exp2(exposure));
        const float rest = 1 - s;
        const float luma[3] = {0.2125f, 0.7154f, 0.0721f};
        const float offset = gain * static_cast<float>(brightness);
        for (const Set set : {Set::baseline, VideoEditorColorRenderer::widestInstructionSet()}) {
            VideoEditorFrameCompositor::Settings settings;
            settings.segments = {clip};
            const VideoEditorFrameCompositor compositor(settings);
            VideoEditorCompositorWorkspace workspace;
            workspace.instructionSet = set;
            VideoImage out;
            compositor.render(1, detail, out, workspace);
            ASSERT_EQ(out.pixels.size(), detail.pixels.size());
            int differing = 0;
            for (std::size_t i = 0; i < out.pixels.size(); ++i) {
                const std::uint32_t p = detail.pixels[i];
                const float in[3]
                    = {tables.toLinear[(p >> 16) & 0xff], tables.toLinear[(p >> 8) & 0xff], tables.toLinear[p & 0xff]};
                std::uint32_t want = 0xff000000u;
                for (int c = 0; c < 3; ++c) {
                    float m[3];
                    for (int k = 0; k < 3; ++k)
                        m[k] = k == c ? gain * (s + rest * luma[k]) : gain * rest * luma[k];
                    const float value = ((m[0] * in[0] + m[1] * in[1]) + m[2] * in[2]) + offset;
                    want |= static_cast<std::uint32_t>(tables.encode(value)) << (16 - 8 * c);
                }
                differing += out.pixels[i] != want;
            }
            EXPECT_EQ(differing, 0) << "saturation " << saturation
                                    << (set == Set::baseline ? ", portable" : ", widest");
        }
    }
}

// A movie's planes of `width` × `height` with rows padded past their ends (as an encoder's frames are),
// the padding filled with a byte that shows when it is written or read as a sample.
struct PaddedPlanes {
    static constexpr std::ptrdiff_t padding = 13;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> cb;
    std::vector<std::uint8_t> cr;
    VideoYuvPlanes planes;

    PaddedPlanes(int width, int height)
        : luma(static_cast<std::size_t>((width + padding) * height), 0x5a)
        , cb(static_cast<std::size_t>((width / 2 + padding) * (height / 2)), 0x5a)
        , cr(cb.size(), 0x5a)
        , planes{width, height, luma.data(), cb.data(), cr.data(), width + padding, width / 2 + padding,
              width / 2 + padding}
    {
    }
};

TEST(VideoEditorFrameCompositor, AnExportDrawnIntoPlanesIsItsPictureConverted)
{
    constexpr int width = 96;
    constexpr int height = 54;
    const VideoImage detail = varied(width, height);
    VideoEditorVisualSegment look = segment();
    look.brightness = 0.1;
    look.saturation = 1.3;
    VideoEditorVisualSegment graded = look;
    graded.color.contrast = 1.2;
    graded.color.temperature = 700;
    graded.fadeIn = 2;
    VideoEditorVisualSegment zoomed = look;
    zoomed.cropScale = 1.37;
    zoomed.cropOffset = {0.05, -0.1};
    VideoEditorVisualSegment turned = look;
    turned.orientation = {1, true};
    VideoEditorVisualSegment brightened = segment();
    brightened.brightness = 0.06;
    brightened.exposure = 0.3;

    struct Case {
        const char* name;
        VideoEditorVisualSegment clip;
        int outputWidth;
        int outputHeight;
        bool hasSource;
    };
    const Case cases[] = {
        {"corrections at the source's size", look, width, height, true},
        {"a grade and a fade", graded, width, height, true},
        {"zoomed and panned", zoomed, width, height, true},
        {"turned and mirrored", turned, width, height, true},
        {"brightened, the saturation as it is", brightened, width, height, true},
        {"scaled down and cut to another shape", look, 40, 30, true},
        {"scaled up", graded, 150, 84, true},
        {"black where no clip shows", look, width, height, false},
    };
    using Set = VideoEditorColorRenderer::InstructionSet;
    for (const Case& c : cases) {
        for (const Set set : {Set::baseline, VideoEditorColorRenderer::widestInstructionSet()}) {
            SCOPED_TRACE(std::string(c.name) + (set == Set::baseline ? ", portable" : ", widest"));
            VideoEditorFrameCompositor::Settings settings = exportSettings(16.0 / 9.0, c.outputWidth, c.outputHeight);
            settings.segments = {c.clip};
            // A title over the middle, one hanging over the right edge, and a caption.
            settings.texts
                = {{0, 10, 0, 0, {0.5, 0.5}, softOverlay(70, 30)}, {0, 10, 0, 0, {0.97, 0.3}, softOverlay(40, 20)}};
            settings.captions = std::make_shared<FixedCaption>(1500, 100, 0xc0806040);
            const VideoEditorFrameCompositor compositor(settings);
            const VideoImage source = c.hasSource ? detail : VideoImage{};
            VideoEditorCompositorWorkspace workspace;
            workspace.instructionSet = set;
            VideoImage picture;
            compositor.render(1, source, picture, workspace);
            ASSERT_EQ(picture.width, c.outputWidth);
            ASSERT_EQ(picture.height, c.outputHeight);
            PaddedPlanes want(c.outputWidth, c.outputHeight);
            videoYuvFromPixels(picture.pixels.data(), want.planes);
            // The same workspace, as a drawing thread keeps it from frame to frame.
            PaddedPlanes got(c.outputWidth, c.outputHeight);
            ASSERT_TRUE(compositor.render(1, source, got.planes, workspace));
            EXPECT_TRUE(got.luma == want.luma);
            EXPECT_TRUE(got.cb == want.cb);
            EXPECT_TRUE(got.cr == want.cr);
        }
    }

    // Planes of another size than the picture's, or of an odd one, are left as they are.
    const VideoEditorFrameCompositor compositor(exportSettings(16.0 / 9.0, width, height));
    VideoEditorCompositorWorkspace workspace;
    for (const auto& [w, h] : {std::pair{width + 2, height}, std::pair{width, height + 2}}) {
        PaddedPlanes other(w, h);
        EXPECT_FALSE(compositor.render(1, detail, other.planes, workspace));
        EXPECT_TRUE(std::all_of(other.luma.begin(), other.luma.end(), [](std::uint8_t b) { return b == 0x5a; }));
    }
    const VideoEditorFrameCompositor odd(exportSettings(16.0 / 9.0, 95, 53));
    PaddedPlanes oddPlanes(95, 53);
    EXPECT_FALSE(odd.render(1, detail, oddPlanes.planes, workspace));
    // A preview has no output size: nothing to draw into planes without a source.
    VideoEditorFrameCompositor::Settings preview;
    PaddedPlanes previewPlanes(width, height);
    EXPECT_FALSE(VideoEditorFrameCompositor(preview).render(1, VideoImage{}, previewPlanes.planes, workspace));
}

TEST(VideoEditorFrameCompositor, AGradedClipShownWholeIsGradedAsThroughTheBlends)
{
    // A graded clip shown at its own size is graded straight into its codes outside the overlays. The
    // same picture cut by a column on each side at its scale goes through the blends, where a weight of
    // 0 keeps each graded value, then the overlays and the encode of every pixel: the two are the same to
    // the bit. Rows of several of the grade's blocks and part of one, titles over the middle and over
    // the right edge, a caption.
    constexpr int width = 602;
    constexpr int height = 120;
    const VideoImage wider = varied(width + 2, height);
    VideoImage source = solid(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.pixels[static_cast<std::size_t>(y) * width + x]
                = wider.pixels[static_cast<std::size_t>(y) * (width + 2) + x + 1];
    VideoEditorVisualSegment curves = segment();
    curves.color = testing::everyGradeOperation();
    VideoEditorVisualSegment noCurves = segment();
    noCurves.color.contrast = 1.3;
    noCurves.color.vibrance = -0.4;
    noCurves.color.temperature = -900;
    VideoEditorVisualSegment fadedCurves = curves;
    fadedCurves.brightness = 0.05;
    fadedCurves.saturation = 1.2;
    fadedCurves.fadeIn = 2;
    const std::pair<const char*, VideoEditorVisualSegment> cases[]
        = {{"curves and gains", curves}, {"no curves", noCurves}, {"corrected, faded and curved", fadedCurves}};
    for (const auto& [name, clip] : cases) {
        SCOPED_TRACE(name);
        VideoEditorFrameCompositor::Settings settings
            = exportSettings(static_cast<double>(width) / height, width, height);
        settings.segments = {clip};
        settings.texts
            = {{0, 10, 0, 0, {0.5, 0.5}, softOverlay(2000, 300)}, {0, 10, 0, 0, {0.99, 0.3}, softOverlay(600, 200)}};
        settings.captions = std::make_shared<FixedCaption>(1500, 100, 0xc0806040);
        const VideoEditorFrameCompositor compositor(settings);
        VideoEditorCompositorWorkspace blended;
        VideoImage want;
        compositor.render(1, wider, want, blended);
        ASSERT_FALSE(blended.colour.empty()) << "the cut picture went through the blends";
        VideoEditorCompositorWorkspace whole;
        VideoImage got;
        compositor.render(1, source, got, whole);
        EXPECT_FALSE(whole.gradedSpan.empty()) << "the whole picture was graded into its codes";
        ASSERT_EQ(got.pixels.size(), want.pixels.size());
        int differing = 0;
        for (std::size_t p = 0; p < got.pixels.size(); ++p)
            differing += got.pixels[p] != want.pixels[p];
        EXPECT_EQ(differing, 0);

        PaddedPlanes wantPlanes(width, height);
        ASSERT_TRUE(compositor.render(1, wider, wantPlanes.planes, blended));
        PaddedPlanes gotPlanes(width, height);
        EXPECT_TRUE(whole.gradedPixels.empty());
        ASSERT_TRUE(compositor.render(1, source, gotPlanes.planes, whole));
        EXPECT_FALSE(whole.gradedPixels.empty()) << "the planes' rows were graded into codes";
        EXPECT_TRUE(gotPlanes.luma == wantPlanes.luma);
        EXPECT_TRUE(gotPlanes.cb == wantPlanes.cb);
        EXPECT_TRUE(gotPlanes.cr == wantPlanes.cr);
    }
}

// Decoded planes with detail in every sample, rows padded as a decoder pads them.
VideoDecodedPlanes decodedDetail(int width, int height, VideoYuvMatrix matrix, bool fullRange)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const std::ptrdiff_t lumaStride = width + 11;
    const std::ptrdiff_t chromaStride = chromaWidth + 5;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(lumaStride * height + 2 * chromaStride * chromaHeight));
    std::uint8_t* luma = bytes->data();
    std::uint8_t* cb = luma + lumaStride * height;
    std::uint8_t* cr = cb + chromaStride * chromaHeight;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[y * lumaStride + x] = static_cast<std::uint8_t>((x * 9 + y * 4) & 0xff);
    for (int y = 0; y < chromaHeight; ++y)
        for (int x = 0; x < chromaWidth; ++x) {
            cb[y * chromaStride + x] = static_cast<std::uint8_t>((x * 23 + y * 5 + 40) & 0xff);
            cr[y * chromaStride + x] = static_cast<std::uint8_t>((200 - x * 11 + y * 17) & 0xff);
        }
    return {width, height, luma, cb, cr, lumaStride, chromaStride, chromaStride, matrix, fullRange, bytes};
}

TEST(VideoEditorFrameCompositor, AClipDecodedIntoPlanesDrawsThePictureOfThosePlanesConverted)
{
    VideoEditorVisualSegment look = segment();
    look.brightness = 0.1;
    look.saturation = 1.3;
    VideoEditorVisualSegment graded = look;
    graded.color.contrast = 1.2;
    graded.color.temperature = 700;
    VideoEditorVisualSegment zoomed = look;
    zoomed.cropScale = 1.37;
    zoomed.cropOffset = {0.05, -0.1};
    VideoEditorVisualSegment turned = look;
    turned.orientation = {1, true};
    VideoEditorVisualSegment brightened = segment();
    brightened.brightness = 0.06;
    brightened.exposure = 0.3;
    struct Case {
        const char* name;
        VideoEditorVisualSegment clip;
        bool titled;
    };
    const Case cases[] = {
        {"shown as it is", segment(), false},
        {"shown as it is under a title", segment(), true},
        {"corrected", look, true},
        {"brightened", brightened, true},
        {"graded", graded, false},
        {"zoomed and panned", zoomed, true},
        {"turned and mirrored", turned, false},
    };
    struct Source {
        int width;
        int height;
        VideoYuvMatrix matrix;
        bool fullRange;
    };
    // Odd sides have a chroma sample for the last column and row alone.
    const Source sources[] = {{96, 54, VideoYuvMatrix::bt709, false}, {96, 54, VideoYuvMatrix::bt601, true},
        {61, 35, VideoYuvMatrix::bt601, false}};
    using Set = VideoEditorColorRenderer::InstructionSet;
    for (const Source& from : sources) {
        VideoEditorSourceFrame decoded;
        decoded.planes = decodedDetail(from.width, from.height, from.matrix, from.fullRange);
        const VideoImage converted = videoImageFromPlanes(decoded.planes);
        ASSERT_EQ(converted.width, from.width);
        for (const Case& c : cases) {
            for (const Set set : {Set::baseline, VideoEditorColorRenderer::widestInstructionSet()}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(from.width) + " wide"
                    + (set == Set::baseline ? ", portable" : ", widest"));
                VideoEditorFrameCompositor::Settings settings;
                settings.segments = {c.clip};
                if (c.titled)
                    settings.texts = {{0, 10, 0, 0, {0.5, 0.5}, softOverlay(40, 20)}};
                VideoEditorCompositorWorkspace workspace;
                workspace.instructionSet = set;
                // A preview's picture.
                const VideoEditorFrameCompositor preview(settings);
                VideoImage want;
                VideoImage got;
                preview.render(1, converted, want, workspace);
                preview.render(1, decoded, got, workspace);
                ASSERT_EQ(got.width, from.width);
                EXPECT_TRUE(got.pixels == want.pixels);
                // An export's planes, at the source's even size.
                if (from.width % 2 != 0)
                    continue;
                VideoEditorFrameCompositor::Settings exporting
                    = exportSettings(from.width / double(from.height), from.width, from.height);
                exporting.segments = settings.segments;
                exporting.texts = settings.texts;
                const VideoEditorFrameCompositor movie(exporting);
                PaddedPlanes wantPlanes(from.width, from.height);
                PaddedPlanes gotPlanes(from.width, from.height);
                ASSERT_TRUE(movie.render(1, converted, wantPlanes.planes, workspace));
                ASSERT_TRUE(movie.render(1, decoded, gotPlanes.planes, workspace));
                EXPECT_TRUE(gotPlanes.luma == wantPlanes.luma);
                EXPECT_TRUE(gotPlanes.cb == wantPlanes.cb);
                EXPECT_TRUE(gotPlanes.cr == wantPlanes.cr);
            }
        }
    }
}

// A clip turned or mirrored into a picture of its own turned size, or cut to another shape at its scale,
// moves each source pixel onto one output pixel: drawn from its pixels or its planes, into a picture or
// into planes, under a title, it is the picture the blends between source pixels give. A grade that
// changes no value (a contrast of 1 in single precision) sends the same clip through the blends.
TEST(VideoEditorFrameCompositor, AClipTurnedOrMirroredAtItsOwnScaleIsItsPixelsMoved)
{
    constexpr int width = 96;
    constexpr int height = 54;
    VideoEditorSourceFrame decoded;
    decoded.planes = decodedDetail(width, height, VideoYuvMatrix::bt709, false);
    VideoEditorSourceFrame pixels;
    pixels.image = varied(width, height);
    using Set = VideoEditorColorRenderer::InstructionSet;
    struct Case {
        int turns;
        bool mirrored;
        int outputWidth;
        int outputHeight;
    };
    // The last two cut the middle 72 columns (an even number in from each side) and the middle 70 (an odd
    // number in: each pair of output pixels then straddles two chroma samples of planes) at the clip's own
    // scale.
    const Case cases[] = {{1, false, height, width}, {3, false, height, width}, {1, true, height, width},
        {3, true, height, width}, {2, false, width, height}, {0, true, width, height}, {2, true, width, height},
        {0, false, 72, height}, {0, false, 70, height}};
    for (const Case& c : cases) {
        VideoEditorVisualSegment clip = segment();
        clip.brightness = 0.1;
        clip.saturation = 1.3;
        clip.orientation = {c.turns, c.mirrored};
        VideoEditorVisualSegment throughBlends = clip;
        throughBlends.color.contrast = 1 + 1e-12;
        VideoEditorFrameCompositor::Settings settings
            = exportSettings(double(c.outputWidth) / c.outputHeight, c.outputWidth, c.outputHeight);
        settings.texts = {{0, 10, 0, 0, {0.5, 0.5}, softOverlay(30, 20)}};
        settings.segments = {clip};
        const VideoEditorFrameCompositor moved(settings);
        settings.segments = {throughBlends};
        const VideoEditorFrameCompositor blended(settings);
        for (const VideoEditorSourceFrame* source : {&pixels, &decoded}) {
            for (const Set set : {Set::baseline, VideoEditorColorRenderer::widestInstructionSet()}) {
                SCOPED_TRACE(std::to_string(c.turns) + " turns" + (c.mirrored ? ", mirrored" : "")
                    + (source == &decoded ? ", from planes" : ", from pixels")
                    + (set == Set::baseline ? ", portable" : ", widest"));
                VideoEditorCompositorWorkspace workspace;
                workspace.instructionSet = set;
                VideoEditorCompositorWorkspace blending = workspace;
                VideoImage got;
                VideoImage want;
                moved.render(1, *source, got, workspace);
                blended.render(1, *source, want, blending);
                // The pixels were moved, not blended in linear light (but planes whose pairs of output pixels
                // straddle two chroma samples).
                const bool planesMoved = source == &decoded && c.outputWidth != 70;
                EXPECT_TRUE(workspace.colour.empty() == (source != &decoded || planesMoved));
                EXPECT_EQ(workspace.movedPlanes.empty(), !planesMoved);
                EXPECT_EQ(workspace.movedPixels.empty(), source == &decoded);
                EXPECT_FALSE(blending.colour.empty());
                ASSERT_EQ(got.width, c.outputWidth);
                ASSERT_EQ(got.height, c.outputHeight);
                EXPECT_TRUE(got.pixels == want.pixels);
                PaddedPlanes gotPlanes(c.outputWidth, c.outputHeight);
                PaddedPlanes wantPlanes(c.outputWidth, c.outputHeight);
                ASSERT_TRUE(moved.render(1, *source, gotPlanes.planes, workspace));
                ASSERT_TRUE(blended.render(1, *source, wantPlanes.planes, blending));
                EXPECT_TRUE(gotPlanes.luma == wantPlanes.luma);
                EXPECT_TRUE(gotPlanes.cb == wantPlanes.cb);
                EXPECT_TRUE(gotPlanes.cr == wantPlanes.cr);
            }
        }
    }
}

// A clip shown whole with no title over it goes into the planes in one pass on some processors: the
// planes are still its picture converted, for every code of every channel, light pushed past white and
// below black, and rows that end part way through a group of lanes.
TEST(VideoEditorFrameCompositor, AClipShownAsItIsGoesIntoPlanesAsItsPictureConverted)
{
    // Every pair of a channel's codes side by side in some row, the three channels apart.
    constexpr int height = 8;
    const auto source = [](int width) {
        VideoImage image = solid(width, height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int i = y * width + x;
                image.pixels[static_cast<std::size_t>(i)] = 0xff000000u | static_cast<std::uint32_t>(i & 0xff) << 16
                    | static_cast<std::uint32_t>((i * 7 + 3) & 0xff) << 8
                    | static_cast<std::uint32_t>((i * 13 + y) & 0xff);
            }
        return image;
    };
    // Runs of one colour, 1 to 19 pixels long across groups of pixels and stretches of them, and a row
    // of one colour; the last two rows have none, so that one pair of rows is drawn pixel by pixel.
    const auto runs = [](int width) {
        VideoImage image = solid(width, height, 0);
        for (int y = 0; y < height; ++y) {
            int run = 0;
            int left = 0;
            for (int x = 0; x < width; ++x) {
                if (y >= 6 || (left == 0 && y != 5)) {
                    ++run;
                    left = 1 + (run * 7 + y * 3) % 19;
                }
                --left;
                const int k = y >= 6 ? x : run;
                image.pixels[static_cast<std::size_t>(y) * width + x] = 0xff000000u
                    | static_cast<std::uint32_t>((k * 37 + y) & 0xff) << 16
                    | static_cast<std::uint32_t>((k * 11 + 90) & 0xff) << 8
                    | static_cast<std::uint32_t>((k * 5) & 0xff);
            }
        }
        return image;
    };
    const auto look = [](double brightness, double exposure, double saturation, double fadeIn) {
        VideoEditorVisualSegment made = segment();
        made.brightness = brightness;
        made.exposure = exposure;
        made.saturation = saturation;
        made.fadeIn = fadeIn;
        return made;
    };
    struct Case {
        const char* name;
        VideoEditorVisualSegment clip;
    };
    const Case cases[] = {
        {"unchanged", segment()},
        {"brightness and saturation", look(0.1, 0, 1.3, 0)},
        {"past white", look(0.4, 1.5, 2, 0)},
        {"below black", look(-0.3, 0, 0, 0)},
        {"half faded in", look(0, 0.2, 0.8, 2)},
    };
    using Set = VideoEditorColorRenderer::InstructionSet;
    for (const int width : {2, 62, 96, 128, 200, 258}) {
        for (const bool inRuns : {false, true}) {
            const VideoImage picture = inRuns ? runs(width) : source(width);
            for (const Case& c : cases) {
                for (const Set set : {Set::baseline, Set::avx2, Set::avx512}) {
                    if (set > VideoEditorColorRenderer::widestInstructionSet())
                        continue;
                    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " wide, set "
                        + std::to_string(static_cast<int>(set)) + (inRuns ? ", in runs" : ""));
                    VideoEditorFrameCompositor::Settings settings
                        = exportSettings(width / double(height), width, height);
                    settings.segments = {c.clip};
                    const VideoEditorFrameCompositor compositor(settings);
                    VideoEditorCompositorWorkspace workspace;
                    workspace.instructionSet = set;
                    VideoImage drawn;
                    compositor.render(1, picture, drawn, workspace);
                    ASSERT_EQ(drawn.width, width);
                    PaddedPlanes want(width, height);
                    videoYuvFromPixels(drawn.pixels.data(), want.planes);
                    PaddedPlanes got(width, height);
                    ASSERT_TRUE(compositor.render(1, picture, got.planes, workspace));
                    EXPECT_TRUE(got.luma == want.luma);
                    EXPECT_TRUE(got.cb == want.cb);
                    EXPECT_TRUE(got.cr == want.cr);
                }
            }
        }
    }
}

} // namespace
} // namespace quillfen::videoeditor_frame_compositor_test
