/*
 * Checks the time arithmetic of a video project without any widget: where clips start on their
 * lanes, what counts towards the content's end, how a time snaps, and how zoom and aspect turn
 * into sizes. All tests but the last fill a VideoEditorProjectBuilder with tracks, clips, texts
 * and captions, call build() once the content is in place and question the model it returns. The
 * snapping table runs its cases on one shared model, so it sets each switch again before a case.
 * The last test calls the geometry and render size functions directly with tables of numbers.
 */
#include "Quillfen/VideoEditor/Project/VideoEditorTimelineLayout.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

TEST(VideoEditorTimelineLayout, LanesStartEachClipAtThePreviousEndOrItsLaterExplicitStart)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid other = b.track();
    // The video lane runs 0 to 4, then 10 to 13 for the late clip. The early one asks for 2 but
    // waits for 13 and ends at 14, which is the content's end. The gap before the late clip is 10
    // - 4 = 6.
    const Uuid first = b.clip(video, 4);
    const Uuid placed = b.clip(other, 2, 2); // another lane never waits
    const Uuid late = b.clip(video, 3, 10);
    const Uuid early = b.clip(video, 1, 2); // an explicit start before the previous end has no effect
    const Uuid loose = b.clip(std::nullopt, 50);
    auto& model = b.build();
    EXPECT_EQ(model.timelineStart(first), 0);
    EXPECT_EQ(model.timelineStart(placed), 2);
    EXPECT_EQ(model.timelineStart(late), 10);
    EXPECT_EQ(model.timelineStart(early), 13);
    EXPECT_EQ(model.timelineStart(loose), std::nullopt) << "a clip without a track has no start";
    EXPECT_EQ(model.timelineStart(Uuid::random()), std::nullopt);
    EXPECT_DOUBLE_EQ(model.gapDuration(late), 6);
    EXPECT_DOUBLE_EQ(model.timelineContentEnd(), 14) << "the trackless clip does not count";
    EXPECT_EQ(model.clipsOnTrack(video).size(), 3u);
}

TEST(VideoEditorTimelineLayout, ContentEndCountsLanesOfExistingTracksAndTextClips)
{
    VideoEditorProjectBuilder empty;
    EXPECT_DOUBLE_EQ(empty.build().timelineContentEnd(), 0);

    VideoEditorProjectBuilder b;
    b.text(1, 3);
    // Were this lane counted, the end would be 20. The text clip alone gives 1 + 3 = 4.
    b.clip(Uuid::random(), 20); // its track is gone
    EXPECT_DOUBLE_EQ(b.build().timelineContentEnd(), 4);
}

TEST(VideoEditorTimelineLayout, AudioModeDrawsAudioTracksAndVideoTracksWithSound)
{
    VideoEditorProjectBuilder b;
    const Uuid silent = b.track();
    const Uuid voiced = b.track();
    const Uuid audio = b.track(VideoEditorMediaKind::audio);
    b.clip(silent, 2);
    b.clip(voiced, 2, std::nullopt, {.hasAudio = true});
    auto& model = b.build();
    EXPECT_EQ(model.timelineTracks().size(), 3u);
    // Flipped on the built model, so the same project gives both lists. The order of the tracks is
    // kept: the voiced video track still stands before the audio track.
    model.isAudioMode = true;
    const auto shown = model.timelineTracks();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, voiced);
    EXPECT_EQ(shown[1].id, audio);
}

TEST(VideoEditorTimelineLayout, InterlinkNeedsASelectedVideoClipAndASelectedTextClip)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.clip(b.track(), 2);
    const Uuid sound = b.clip(b.track(VideoEditorMediaKind::audio), 2);
    const Uuid text = b.text(0, 1);
    auto& model = b.build();
    model.selectClip(video);
    EXPECT_FALSE(model.canInterlinkSelection());
    // The second argument adds to the selection. With it the video clip stays selected beside the
    // text clip, which is the pair an interlink needs.
    model.selectTextClip(text, true);
    EXPECT_TRUE(model.canInterlinkSelection());
    model.selectClip(sound, true);
    EXPECT_FALSE(model.canInterlinkSelection());
}

TEST(VideoEditorTimelineLayout, LinkedTextClipsFollowTheirClipWithinTheComposition)
{
    VideoEditorProjectBuilder b;
    const Uuid clip = b.clip(b.track(), 10);
    const Uuid linked = b.text(3, 4);
    b.text(3, 4);
    auto& model = b.build();
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = clip; });
    b.rebuildNow();
    // The upper limit in the cases below rests on this duration: a text of 4 s in a composition of
    // 10 s can start no later than 6.
    ASSERT_DOUBLE_EQ(model.duration.peek(), 10);

    struct Case {
        double delta;
        double start;
    };
    // The shifts add up on one text clip. It starts at 3 and goes to 5; the next 2 would give 7
    // and is held at 6; then -10 would give -4 and is held at 0.
    for (const Case c : {Case{2, 5}, Case{2, 6}, Case{-10, 0}}) {
        model.shiftLinkedTextClips(clip, c.delta);
        EXPECT_DOUBLE_EQ(model.textClips.peek()[0].timelineStart, c.start) << c.delta;
    }
    EXPECT_EQ(model.textClips.peek()[0].id, linked);
    EXPECT_DOUBLE_EQ(model.textClips.peek()[1].timelineStart, 3) << "unlinked text stays";
}

// One row of the table: the time asked for, the scale and switches it is asked under, and the time
// expected back. A row gives every switch, because the cases share one model.
struct SnapCase {
    const char* name;
    double time;
    double pointsPerSecond;
    bool magnet;
    bool option;
    bool frames;
    bool audioMode;
    VideoEditorFrameRate rate;
    double expected;
};

TEST(VideoEditorTimelineLayout, SnappingTable)
{
    VideoEditorProjectBuilder b;
    const Uuid track = b.track();
    b.clip(track, 4); // edges 0 and 4
    const Uuid dragged = b.clip(track, 2, 6); // edges 6 and 8, excluded below
    b.caption(20, 21.5);
    b.text(30, 2);
    auto& model = b.build();
    model.currentTime = 12;
    bool optionHeld = false;
    // The model asks through this function at the moment of snapping. The variable is captured by
    // reference, so the loop below changes the answer by assigning to it.
    model.snapOverrideHeld = [&] { return optionHeld; };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto fps30 = VideoEditorFrameRate::fps30;
    // The reach of the magnet is 7 points, which is 0.07 s at 100 points per second: 0.05 s away
    // snaps and 0.08 s does not. The scale counts as at least 1, so the reach is never more than 7
    // s; from 17 both 12 and 20 are within it and the nearer 20 wins. On the frame grid 4.04 s is
    // frame 121.2 at 30 a second, so 121 / 30, and 1.0 s at 29.97 lands on frame 30, which is
    // 1.001 s.
    const SnapCase cases[] = {
        {"negative", -3, 100, false, false, false, false, fps30, 0},
        {"not a number", nan, 100, false, false, false, false, fps30, 0},
        {"edge 0.05 s away snaps", 4.05, 100, true, false, false, false, fps30, 4},
        {"edge 0.08 s away does not", 4.08, 100, true, false, false, false, fps30, 4.08},
        {"own edges are excluded", 6.02, 100, true, false, false, false, fps30, 6.02},
        {"playhead", 12.03, 100, true, false, false, false, fps30, 12},
        {"caption end", 21.45, 100, true, false, false, false, fps30, 21.5},
        {"text clip end", 32.06, 100, true, false, false, false, fps30, 32},
        {"7 s threshold below 1 point per second", 10.9, 0.5, true, false, false, false, fps30, 12},
        {"7 s threshold without a zoom", 17, nan, true, false, false, false, fps30, 20},
        {"option suspends the magnet", 4.05, 100, true, true, false, false, fps30, 4.05},
        {"option keeps the frame grid", 4.04, 100, true, true, true, false, fps30, 4.0333333333333333},
        {"29.97 grid", 1.0, 100, false, false, true, false, VideoEditorFrameRate::fps2997, 1.001},
        {"no grid in audio mode", 1.0, 100, false, false, true, true, VideoEditorFrameRate::fps2997, 1.0},
    };
    for (const auto& c : cases) {
        model.snappingEnabled = c.magnet;
        optionHeld = c.option;
        model.isAudioMode = c.audioMode;
        model.frameRate = c.rate;
        EXPECT_NEAR(model.snapTime(c.time, dragged, c.pointsPerSecond, true, c.frames), c.expected, 1e-9) << c.name;
    }
    // The last row left the magnet off and audio mode on. With both put back, the playhead
    // argument is what keeps 12.03 from snapping to 12.
    model.snappingEnabled = true;
    optionHeld = false;
    model.isAudioMode = false;
    EXPECT_NEAR(model.snapTime(12.03, dragged, 100, false, false), 12.03, 1e-9) << "the playhead only when asked";
}

TEST(VideoEditorTimelineLayout, GeometryAndRenderSizes)
{
    struct Case {
        double width, duration, zoom, pointsPerSecond, contentWidth, seconds;
    };
    // The lanes get the width less 72 points, and at least 1: 1000 leaves 928. Over 10 s at zoom
    // 0.5 that is 46.4 points per second, and the 928 points span 20 s. A zoom of 0.25 counts as
    // 0.5 and one of 20 as 8, and a duration of 0 counts as 0.05 s.
    const Case cases[] = {
        {1000, 10, 0.5, 46.4, 928, 20},
        {1000, 0, 1, 928 / 0.05, 928, 0.05},
        {50, 10, 1, 0.1, 1, 10},
        {1000, 10, 0.25, 46.4, 928, 20},
        {1000, 10, 20, 742.4, 7424, 10},
    };
    for (const auto& c : cases) {
        const auto g = VideoEditorTimelineLayout::geometry(c.width, c.duration, c.zoom);
        EXPECT_NEAR(g.pointsPerSecond, c.pointsPerSecond, 1e-9) << c.width << " " << c.zoom;
        EXPECT_NEAR(g.contentWidth, c.contentWidth, 1e-9);
        EXPECT_NEAR(g.secondsSpanned, c.seconds, 1e-9);
    }

    struct Size {
        VideoEditorCropAspect aspect;
        VideoEditorExportResolution resolution;
        int width, height;
    };
    // Both sides come out even, with the fraction cut off: 1280 x 9 / 21 is 548.6 and gives 548,
    // and 7680 x 9 / 21 is 3291.4 and gives 3290, not 3291.
    const Size sizes[] = {
        {VideoEditorCropAspect::cinema, VideoEditorExportResolution::hd, 1280, 548},
        {VideoEditorCropAspect::cinema, VideoEditorExportResolution::uhd8K, 7680, 3290},
        {VideoEditorCropAspect::portrait, VideoEditorExportResolution::fullHD, 1080, 1350},
        {VideoEditorCropAspect::vertical, VideoEditorExportResolution::uhd4K, 2160, 3840},
        {VideoEditorCropAspect::print, VideoEditorExportResolution::hd, 900, 720},
    };
    for (const auto& s : sizes) {
        const auto size = renderSize(s.aspect, s.resolution);
        EXPECT_EQ(size.width, s.width);
        EXPECT_EQ(size.height, s.height);
    }
}

} // namespace
