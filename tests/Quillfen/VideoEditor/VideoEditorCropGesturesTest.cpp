/*
 * Drives crop gestures on the editor model and compares what the user sees with what is stored.
 * Scale and offset updates reach the preview values and the preview crop state at once, while the
 * clip and the undo history wait for the commit. The current selection decides what a gesture acts
 * on, so the tests also cover no selection, an audio clip, a clip that has gone, and a selected
 * pan keyframe, which takes the drag in place of the crop.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

// Starts with one video clip that already has the given crop and is selected. The crop is written
// while the clip is being added, not through a gesture, so undoDepth() is still 0 when a test
// begins.
struct CropGesture : VideoEditorEditing {
    Uuid video;
    explicit CropGesture(double scale = 1, VideoEditorCropOffset offset = {})
    {
        video = addClip(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
            clip.cropScale = scale;
            clip.cropOffset = offset;
        });
        // The preview takes its crop from the selected clip. Without a selection it would stay at
        // scale 1 and offset {0, 0}, and no gesture would open.
        model.selectedClipID = video;
    }
};

TEST(VideoEditorCropGestures, LiveUpdatesAreClampedAndChangeOnlyThePreview)
{
    // Scale is held to 1 through 4. The offset bound on both axes follows the scale and matches
    // (scale - 1) / 2 in these rows: 0 at scale 1, 0.5 at 2 and 1 at 3. So zooming out from 3 to 2
    // pulls {1, -1} in to {0.5, -0.5}.
    const struct {
        const char* name;
        double startScale;
        VideoEditorCropOffset startOffset;
        double pinch;
        std::optional<VideoEditorCropOffset> drag;
        double shownScale;
        VideoEditorCropOffset shownOffset;
    } cases[] = {
        {"pinched below the whole frame", 2, {0.3, 0.3}, 0.6, std::nullopt, 1, {0, 0}},
        {"pinched beyond 4", 1, {0, 0}, 5, std::nullopt, 4, {0, 0}},
        {"zooming out pulls the window in", 3, {1, -1}, 2, std::nullopt, 2, {0.5, -0.5}},
        {"a drag stays within the bound", 2, {0, 0}, 2, VideoEditorCropOffset{0.9, 0.2}, 2, {0.5, 0.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropGesture f(c.startScale, c.startOffset);
        // The pinch comes first because the drag is bounded by the scale it leaves. In the last
        // row it repeats the starting scale, so the drag alone changes the picture.
        f.model.updateCropGestureScale(c.pinch);
        if (c.drag)
            f.model.updateCropGestureOffset(c.drag->x, c.drag->y);
        EXPECT_DOUBLE_EQ(f.model.previewScale.peek(), c.shownScale);
        EXPECT_EQ(f.model.previewOffset.peek(), c.shownOffset);
        EXPECT_DOUBLE_EQ(f.clip(f.video).cropScale, c.startScale) << "the clip waits for the commit";
        EXPECT_EQ(f.model.undoDepth(), 0);
        // The preview crop state is held per clip, apart from the two preview values, and must
        // carry the same clamped offset. The assertion also guards the dereference that follows.
        ASSERT_TRUE(f.model.previewCropState.crop(f.video));
        EXPECT_EQ(f.model.previewCropState.crop(f.video)->offset, c.shownOffset);
    }
}

TEST(VideoEditorCropGestures, TheSelectionsObserversReadTheNewClipsCrop)
{
    CropGesture f(1.5, {0.1, 0});
    const Uuid zoomed = f.addClip(4, VideoEditorMediaKind::video, [](VideoEditorClip& clip) {
        clip.cropScale = 3;
        clip.cropOffset = {0.4, -0.2};
    });
    // Records the preview as seen from inside the selection's own notification. The preview must
    // already hold the new clip's crop by then, or an observer would read the crop of the clip
    // just left.
    std::vector<std::pair<double, VideoEditorCropOffset>> heard;
    const auto watch = f.model.selectedClipID.observe(
        [&] { heard.emplace_back(f.model.previewScale.peek(), f.model.previewOffset.peek()); });
    f.model.selectClip(zoomed, false);
    f.model.selectedClipID = f.video;
    f.model.selectedClipID = std::nullopt;
    // Three changes give three entries: the selection made in the fixture is not replayed when the
    // observer is added. Clearing the selection puts the preview back to scale 1 and no offset.
    const std::vector<std::pair<double, VideoEditorCropOffset>> expected{
        {3, {0.4, -0.2}}, {1.5, {0.1, 0}}, {1, {0, 0}}};
    EXPECT_EQ(heard, expected);
}

TEST(VideoEditorCropGestures, EachCommittedGestureIsOneUndoStep)
{
    CropGesture f;
    // Each update gives the scale for the whole gesture, not a factor on the one before. The
    // result is therefore 2.4, whereas multiplying the four values would give about 9.2 and stop
    // at the limit of 4.
    for (double scale : {1.2, 1.6, 2.0, 2.4})
        f.model.updateCropGestureScale(scale);
    f.model.commitCropGesture();
    EXPECT_DOUBLE_EQ(f.clip(f.video).cropScale, 2.4);
    f.model.updateCropGestureOffset(0.2, 0.1);
    f.model.updateCropGestureOffset(0.4, -0.3);
    f.model.commitCropGesture();
    EXPECT_EQ(f.clip(f.video).cropOffset, (VideoEditorCropOffset{0.4, -0.3}));
    EXPECT_EQ(f.model.undoDepth(), 2);

    // Takes back the second gesture alone: the offset returns to {0, 0} and the scale from the
    // first gesture stays at 2.4. The preview has to follow the restored clip as well.
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip(f.video).cropScale, 2.4);
    EXPECT_EQ(f.clip(f.video).cropOffset, (VideoEditorCropOffset{0, 0}));
    EXPECT_EQ(f.model.previewOffset.peek(), (VideoEditorCropOffset{0, 0}));
}

TEST(VideoEditorCropGestures, AGestureEndingWhereItBeganLeavesNoStepButCloses)
{
    CropGesture f(2);
    f.model.updateCropGestureScale(3);
    // Back at the starting scale, the gesture is still open, since being open does not depend on a
    // difference. The commit must close it even though there is nothing to record.
    f.model.updateCropGestureScale(2);
    EXPECT_TRUE(f.model.cropGestureIsOpen());
    f.model.commitCropGesture();
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    EXPECT_EQ(f.model.undoDepth(), 0);
}

TEST(VideoEditorCropGestures, NoVideoClipSelectedMeansNoGesture)
{
    // The plain base fixture has no clip, so the first update meets an empty selection. The second
    // round selects a clip that is audio, which must be refused in the same way.
    VideoEditorEditing f;
    f.model.updateCropGestureScale(2);
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    const Uuid sound = f.addClip(4, VideoEditorMediaKind::audio);
    f.model.selectedClipID = sound;
    f.model.updateCropGestureScale(2);
    f.model.updateCropGestureOffset(0.3, 0.3);
    f.model.commitCropGesture();
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    EXPECT_DOUBLE_EQ(f.model.previewScale.peek(), 1);
    EXPECT_EQ(f.model.undoDepth(), 0);
}

TEST(VideoEditorCropGestures, AGestureWhoseClipWentIsDropped)
{
    CropGesture f;
    f.model.updateCropGestureScale(3);
    // Empties the list directly, without a commit, so the undo depth stays 0 unless the gesture
    // itself records something. The commit then finds no clip to write scale 3 to.
    f.model.clips = std::vector<VideoEditorClip>{};
    f.model.commitCropGesture();
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    EXPECT_EQ(f.model.undoDepth(), 0);
    EXPECT_DOUBLE_EQ(f.model.previewScale.peek(), 1) << "the preview follows the selection again";
}

// With a pan keyframe selected, a drag in the preview moves that keyframe (within the preview's crop
// bound) and opens no crop gesture; the end of the drag records the keyframe as one step.
TEST(VideoEditorCropGestures, ADragWithAPanKeyframeSelectedMovesTheKeyframe)
{
    CropGesture f(2);
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    VideoEditorClip clip = f.clip(f.video);
    VideoEditorKeyframe start;
    start.id = first;
    start.time = 0.5;
    VideoEditorKeyframe later;
    later.id = second;
    later.time = 3;
    clip.animation.setKeyframes({start, later}, VideoEditorKeyframeProperty::cropPan);
    f.model.clips = std::vector<VideoEditorClip>{clip};
    // Clearing first makes the next assignment a real change of selection, made after the clip
    // with its keyframes is in the list.
    f.model.selectedClipID = std::nullopt;
    f.model.selectedClipID = f.video;
    f.model.selectedKeyframeProperty = VideoEditorKeyframeProperty::cropPan;
    f.model.selectedKeyframeID = first;

    // Scale 2 allows 0.5 on either side, so x is cut from 0.9 to 0.5 while y passes unchanged. The
    // keyframe keeps x in value and y in y. Until the commit this lives in keyframeDraft, not in
    // the clip.
    f.model.updateCropGestureOffset(0.9, 0.2);
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    ASSERT_TRUE(f.model.keyframeDraft.peek());
    EXPECT_DOUBLE_EQ(f.model.keyframeDraft.peek()->value, 0.5) << "held within the bound of scale 2";
    EXPECT_DOUBLE_EQ(f.model.keyframeDraft.peek()->y, 0.2);
    EXPECT_EQ(f.model.undoDepth(), 0);

    f.model.commitCropGesture();
    const auto& pan = f.clip(f.video).animation.keyframes(VideoEditorKeyframeProperty::cropPan);
    ASSERT_EQ(pan.size(), 2u);
    // The front keyframe is the one dragged, as its time of 0.5 comes before 3. The 0.5 expected
    // here is the clamped x, not that time.
    EXPECT_DOUBLE_EQ(pan.front().value, 0.5);
    EXPECT_DOUBLE_EQ(pan.front().y, 0.2);
    EXPECT_EQ(f.clip(f.video).cropOffset, (VideoEditorCropOffset{0, 0})) << "the crop itself stays";
    EXPECT_EQ(f.model.undoDepth(), 1);
}

TEST(VideoEditorCropGestures, ThePausedFrameIsRedrawnOnlyWhilePaused)
{
    CropGesture f;
    f.build();
    f.model.updateCropGestureScale(2);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 1);
    f.model.isPlaying = true;
    // During playback the crop state still takes scale 3, but no redraw is requested, so the count
    // stays at 1.
    f.model.updateCropGestureScale(3);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 1);
    EXPECT_DOUBLE_EQ(f.model.previewCropState.crop(f.video)->scale, 3);

    // An ID that belongs to no clip still gets a crop entry, with a default animation and no time
    // map because there is no clip to take them from. Playback is off again, so this update adds
    // the second redraw.
    const Uuid stranger = Uuid::random();
    f.model.isPlaying = false;
    f.model.updatePreviewCrop(stranger, 2, {0.1, 0.1});
    ASSERT_TRUE(f.model.previewCropState.crop(stranger));
    EXPECT_EQ(f.model.previewCropState.crop(stranger)->animation, VideoEditorClipAnimation{});
    EXPECT_EQ(f.model.previewCropState.crop(stranger)->timeMap, std::nullopt);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 2);
}

} // namespace
