/*
 * Checks how trims change a clip's length, fades, undo steps and preview. The tests reach a trim
 * by three ways: the plain setters, which change the clip and leave the rebuild to endTrim;
 * trimClipStart and trimClipEnd, which also end the trim if they changed something; and dragTrim,
 * which takes the moves of a pointer and may show the clip's source in the player. Changes to one
 * clip share an undo step until endTrim closes it. endTrim also gives the player its composition
 * back and asks for a rebuild.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

// One trim on a clip with given trims: setsStart picks the setter that gets value, and the
// expected fields hold both trims afterwards, since setting one can change the other. All times
// are seconds of source.
struct TrimCase {
    const char* name;
    double source;
    double trimStart;
    double trimEnd;
    bool setsStart;
    double value;
    double expectedStart;
    double expectedEnd;
};

// The two edges are not equal: a leading trim pushes the trailing one back, while a trailing trim
// yields to the start. With 10 s of source and 0.05 s to remain, a start of 9.5 cuts the trailing
// trim from 2 to 10 - 9.5 - 0.05 = 0.45, but a trailing trim of 20 behind a start of 1 stops at
// 8.95.
TEST(VideoEditorTrimming, TrimsAreClampedSoThatAtLeastAFiftiethOfASecondOfSourceRemains)
{
    const double inf = std::numeric_limits<double>::infinity();
    const TrimCase cases[] = {
        {"a leading trim shortens the trailing one", 10, 0, 2, true, 9.5, 9.5, 0.45},
        {"a trailing trim stops 0.05 s after the start", 10, 1, 0, false, 20, 1, 8.95},
        {"a negative trim is 0", 10, 1, 2, false, -3, 1, 0},
        {"NaN is 0", 10, 3, 0, true, std::nan(""), 0, 0},
        {"infinity is the largest trim", 10, 0, 0, true, inf, 9.95, 0},
        {"a source shorter than 0.05 s keeps both trims at 0", 0.04, 0, 0, false, 0.02, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorEditing f;
        const Uuid id = f.addClip(c.source, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
            clip.trimStart = c.trimStart;
            clip.trimEnd = c.trimEnd;
        });
        if (c.setsStart)
            f.model.setTrimStart(c.value, id);
        else
            f.model.setTrimEnd(c.value, id);
        EXPECT_NEAR(f.clip(id).trimStart, c.expectedStart, 1e-9);
        EXPECT_NEAR(f.clip(id).trimEnd, c.expectedEnd, 1e-9);
        // The clips run at normal speed, so the length on the timeline is the source that remains.
        EXPECT_NEAR(
            f.clip(id).timelineDuration(), std::max(c.source - c.expectedStart - c.expectedEnd, 0.000001), 1e-6);
    }
}

TEST(VideoEditorTrimming, FadesShrinkToTheTrimmedLengthWithTheFadeInFirst)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(10, VideoEditorMediaKind::video, [](VideoEditorClip& clip) {
        clip.fadeIn = 3;
        clip.fadeOut = 3;
    });
    // 10 - 6 leaves 4 s. The fade-in keeps its 3 s, and the fade-out gets the 1 s left over.
    EXPECT_TRUE(f.model.setTrimEnd(6, id));
    EXPECT_DOUBLE_EQ(f.clip(id).timelineDuration(), 4);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeIn, 3);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeOut, 1);
}

TEST(VideoEditorTrimming, ATrimThatChangesNothingRecordsNothingAndDoesNotEndTheTrim)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(10, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.trimStart = 2; });
    EXPECT_FALSE(f.model.setTrimStart(2, id));
    // An id that belongs to no clip is refused by the return value.
    EXPECT_FALSE(f.model.setTrimEnd(1, Uuid::random()));
    // Both values equal the clip's present trims, so these calls have nothing to change and must
    // not reach endTrim.
    f.model.trimClipStart(id, 2);
    f.model.trimClipEnd(id, 0);
    EXPECT_EQ(f.model.undoDepth(), 0);
    EXPECT_FALSE(f.model.isRebuilding.peek()) << "no endTrim, so no rebuild";

    f.model.trimClipEnd(id, 1);
    EXPECT_EQ(f.model.undoDepth(), 1);
    EXPECT_TRUE(f.model.isRebuilding.peek());
}

TEST(VideoEditorTrimming, TrimsOfOneClipMergeUntilTheTrimEnds)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(10);
    f.model.setTrimStart(1, id);
    // Time alone does not split the step: the second trim comes 300 ms later, on the other edge,
    // and still joins the first.
    f.advance(300ms);
    f.model.setTrimEnd(2, id);
    EXPECT_EQ(f.model.undoDepth(), 1);
    EXPECT_FALSE(f.model.isRebuilding.peek()) << "the setters leave the rebuild to endTrim";
    f.model.endTrim();
    f.model.setTrimEnd(3, id);
    EXPECT_EQ(f.model.undoDepth(), 2);

    // The first undo takes back only the trim made after endTrim; the second takes back both
    // merged trims at once.
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip(id).trimEnd, 2);
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip(id).trimStart, 0);
    EXPECT_DOUBLE_EQ(f.clip(id).trimEnd, 0);
}

TEST(VideoEditorTrimming, EndTrimSavesAndRebuildsEvenWithoutATrimAndNeverShrinksTheExtent)
{
    VideoEditorEditing f;
    f.addClip(4);
    // The content ends at 4 s, so an extent of 30 would shrink if endTrim fitted it to the
    // content.
    f.model.timelineExtent = 30;
    f.model.selectedGapBeforeClipID = Uuid::random();
    f.model.endTrim();
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt);
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 30);
    EXPECT_TRUE(f.model.isRebuilding.peek());
    EXPECT_EQ(f.model.undoDepth(), 0);

    f.model.timelineExtent = 1;
    f.model.endTrim();
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 4) << "the extent grows to the content";
}

TEST(VideoEditorTrimming, DraggingAVideoClipsTrailingEdgeShowsItsSourceJustBeforeTheNewEnd)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(10, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.trimStart = 2; });
    f.build();
    auto& player = f.engine->fakePlayer;
    // The player starts on the composition, so the switch to the source file and back can be told
    // apart.
    ASSERT_EQ(player.item, f.model.composition());
    const int rebuildGeneration = f.model.rebuildGeneration();

    // The last two arguments are the proposed trim in seconds and the timeline's points per
    // second. Trimming 3 s from 10 s of source puts the new end at 7 s, and the preview stops
    // 1/600 s before it, as the end itself is no longer part of the clip. The leading trim of 2
    // does not enter, because the preview time counts from the start of the source.
    f.model.dragTrim(id, false, 3, 50);
    EXPECT_EQ(player.fileItem, f.clip(id).url);
    ASSERT_TRUE(f.model.trimPreviewSourceTime.peek());
    EXPECT_NEAR(*f.model.trimPreviewSourceTime.peek(), 7 - 1.0 / 600, 1e-12);
    EXPECT_NEAR(player.seeks.back(), 7 - 1.0 / 600, 1e-12);
    EXPECT_EQ(f.model.rebuildGeneration(), rebuildGeneration + 1) << "a rebuild in flight is dropped";

    const int replacements = player.itemReplacements;
    f.model.dragTrim(id, false, 0, 50);
    EXPECT_NEAR(*f.model.trimPreviewSourceTime.peek(), 10 - 1.0 / 600, 1e-12);
    EXPECT_EQ(player.itemReplacements, replacements) << "one source item for the whole gesture";

    // The drag moved the player inside the source file, so endTrim has to seek it back to the
    // playhead in the composition.
    f.model.currentTime = 1.5;
    f.model.endTrim();
    EXPECT_EQ(f.model.trimPreviewSourceTime.peek(), std::nullopt);
    EXPECT_EQ(player.item, f.model.composition());
    EXPECT_DOUBLE_EQ(player.seeks.back(), 1.5);
    EXPECT_TRUE(f.model.isRebuilding.peek());
    // The trailing trim is back at 0 by now, yet the gesture still leaves its one step to undo.
    EXPECT_EQ(f.model.undoDepth(), 1);
}

TEST(VideoEditorTrimming, AudioClipsAndLeadingEdgesGetNoTrimPreview)
{
    VideoEditorEditing f;
    const Uuid audio = f.addClip(10, VideoEditorMediaKind::audio);
    const Uuid video = f.addClip(10);
    f.build();
    const int replacements = f.engine->fakePlayer.itemReplacements;
    f.model.dragTrim(audio, false, 2, 50);
    f.model.dragTrim(video, true, 2, 50);
    // The trims below are applied all the same; only the player is left alone.
    EXPECT_EQ(f.engine->fakePlayer.itemReplacements, replacements);
    EXPECT_EQ(f.model.trimPreviewSourceTime.peek(), std::nullopt);
    EXPECT_DOUBLE_EQ(f.clip(audio).trimEnd, 2);
    EXPECT_DOUBLE_EQ(f.clip(video).trimStart, 2);
}

TEST(VideoEditorTrimming, ADragMapsItsEdgeThroughTheClipsSpeedAndKeepsTheStartOfTheDrag)
{
    VideoEditorEditing f;
    // At double speed the clip's 10 s of source last 5 s on the timeline.
    const Uuid id = f.addClip(10, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.animation.rate = 2; });
    // Each move gives the whole trim since the drag began, not an addition to the last one: 4 and
    // then 6 make 6, not 10. The remaining 4 s of source last 2 s at double speed.
    f.model.dragTrim(id, true, 4, 50);
    f.model.dragTrim(id, true, 6, 50);
    EXPECT_NEAR(f.clip(id).trimStart, 6, 1e-9);
    EXPECT_NEAR(f.clip(id).timelineDuration(), 2, 1e-9);
    f.model.dragTrim(id, false, 1, 50);
    EXPECT_NEAR(f.clip(id).trimEnd, 1, 1e-9);
    EXPECT_EQ(f.model.undoDepth(), 1);
}

// The clips packed behind a trimmed clip follow its length: their edges are no snapping targets for its
// trim. A trailing edge dragged in small moves would snap back to the next clip's start (where the edge
// itself was a move before); a leading edge would meet the next clip's start halfway, where the lane does
// not draw it.
TEST(VideoEditorTrimming, TheClipsPackedBehindATrimmedClipAreNoSnappingTargets)
{
    // At 50 points a second, the snapping's 7 points are 0.14 s. Moves of 0.08 s stay within that
    // of the edge's last place, so a snap to the next clip's start would hold the trailing edge
    // back. On the leading side, a trim of 4.9 leaves 5.1 s and puts the next clip at 5.1, only
    // 0.1 s from the move to 5.0.
    struct Case {
        const char* name;
        bool leading;
        std::vector<double> moves; // the trim each pointer move proposes, as the lane gives them
    };
    const Case cases[] = {
        {"a trailing edge in moves of 4 points", false, {0.08, 0.16, 0.24, 0.32, 0.40, 0.48, 0.56, 0.64, 0.72, 0.80}},
        {"a leading edge past the middle", true, {4.8, 4.9, 5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorEditing f;
        const Uuid trimmed = f.addClip(10);
        f.addClip(4);
        f.model.snappingEnabled = true;
        // The moves run as one gesture with endTrim after the check, since the trouble would come
        // from where the earlier moves left the clips.
        for (const double move : c.moves)
            f.model.dragTrim(trimmed, c.leading, move, 50);
        EXPECT_NEAR(c.leading ? f.clip(trimmed).trimStart : f.clip(trimmed).trimEnd, c.moves.back(), 1e-9);
        f.model.endTrim();
    }
}

} // namespace
