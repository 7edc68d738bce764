/*
 * Exercises what selecting things in the editor model changes besides the selection itself, and
 * how edits become undo steps. Each test fills a project builder with tracks and clips, calls
 * build() and then works on the model it returns, reading properties through peek(). The undo
 * tests share the shape of a commit: capture the state, change the model, then hand the captured
 * state to commitEdit(). Time for merging steps comes from the builder's clock, which moves only
 * when a test advances it.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::testing;
using namespace std::chrono_literals;

namespace {

// A pan needs two numbers: the horizontal one goes into the keyframe's general value, the vertical
// one into y.
VideoEditorKeyframe panKeyframe(double time, double x, double y)
{
    VideoEditorKeyframe keyframe;
    keyframe.id = Uuid::random();
    keyframe.time = time;
    keyframe.value = x;
    keyframe.y = y;
    return keyframe;
}

TEST(VideoEditorSelection, SelectingAClipClearsWhatTheClipSelectionReplaces)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid clip = b.clip(video, 4);
    const Uuid text = b.text(0, 2);
    auto& model = b.build();
    model.selectTextClip(text);
    model.selectedCaptionID = Uuid::random();
    model.selectedKeyframeID = Uuid::random();
    // Set up so that the checks below can tell what is cleared from what is left alone.
    model.selectedKeyframeProperty = VideoEditorKeyframeProperty::speed;

    // No clip has this id, so the selection must stay with the text clip.
    model.selectClip(Uuid::random());
    EXPECT_EQ(model.selectedCaptionID.peek(), std::nullopt) << "an unknown id still clears the caption";
    EXPECT_NE(model.selectedKeyframeID.peek(), std::nullopt) << "and nothing else";
    EXPECT_EQ(model.selectionKind.peek(), VideoEditorSelectionKind::text);

    // The second argument keeps the text clip selected as well, but the kind still switches to
    // media and the track follows the clip.
    model.selectClip(clip, true);
    EXPECT_EQ(model.selectedClipID.peek(), clip);
    EXPECT_EQ(model.selectedTextClipID.peek(), text) << "kept";
    EXPECT_EQ(model.selectionKind.peek(), VideoEditorSelectionKind::media);
    EXPECT_EQ(model.selectedTrackID.peek(), video);
    EXPECT_EQ(model.selectedKeyframeID.peek(), std::nullopt);
    // Only the keyframe's id is dropped; the property being edited stays chosen.
    EXPECT_EQ(model.selectedKeyframeProperty.peek(), VideoEditorKeyframeProperty::speed);

    model.selectClip(clip);
    EXPECT_EQ(model.selectedTextClipID.peek(), std::nullopt);
    EXPECT_EQ(model.undoDepth(), 0) << "selection is not an edit";
}

// The mirror image of selecting a media clip, with the preview crop following along.
TEST(VideoEditorSelection, SelectingATextClipDeselectsTheMediaClipAndResetsThePreviewCrop)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid clip = b.clip(video, 4);
    b.clips().back().cropScale = 2;
    b.clips().back().cropOffset = {0.3, -0.2};
    const Uuid text = b.text(0, 2);
    auto& model = b.build();
    model.selectClip(clip);
    // The preview takes its scale and offset from the selected clip.
    EXPECT_DOUBLE_EQ(model.previewScale.peek(), 2);
    EXPECT_EQ(model.previewOffset.peek(), (VideoEditorCropOffset{0.3, -0.2}));

    model.selectTextClip(text, true);
    EXPECT_EQ(model.selectedClipID.peek(), clip) << "kept";
    model.selectTextClip(text);
    EXPECT_EQ(model.selectedClipID.peek(), std::nullopt);
    EXPECT_EQ(model.selectionKind.peek(), VideoEditorSelectionKind::text);
    EXPECT_EQ(model.selectedTrackID.peek(), video) << "the track stays";
    // With no media clip selected the preview falls back to scale 1 and no offset.
    EXPECT_DOUBLE_EQ(model.previewScale.peek(), 1);
    EXPECT_EQ(model.previewOffset.peek(), VideoEditorCropOffset{});
}

TEST(VideoEditorSelection, TrackSelectionClearsOnlyTheGap)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid audio = b.track(VideoEditorMediaKind::audio);
    const Uuid gapped = b.clip(video, 2, 3);
    auto& model = b.build();
    model.selectGap(gapped);
    ASSERT_EQ(model.selectedGapBeforeClipID.peek(), gapped);
    // An unknown track clears the gap all the same and leaves the selected track as it was.
    model.selectTrack(Uuid::random());
    EXPECT_EQ(model.selectedGapBeforeClipID.peek(), std::nullopt);
    EXPECT_EQ(model.selectedTrackID.peek(), video);
    model.selectTrack(audio);
    EXPECT_EQ(model.selectedTrackID.peek(), audio);
}

TEST(VideoEditorSelection, ThePreviewShowsTheSelectedClipsPanAtThePlayheadWithinTheCropTravel)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid audioTrack = b.track(VideoEditorMediaKind::audio);
    b.clip(video, 2);
    const Uuid panned = b.clip(video, 10);
    auto& pannedClip = b.clips().back();
    pannedClip.cropScale = 2;
    pannedClip.animation.setKeyframes(
        {panKeyframe(0, 0, 0), panKeyframe(4, 0.4, -1.2)}, VideoEditorKeyframeProperty::cropPan);
    pannedClip.rebuildTimeMap();
    const Uuid flat = b.clip(video, 4);
    b.clips().back().cropOffset = {0.4, 0.4};
    const Uuid sound = b.clip(audioTrack, 4);
    auto& model = b.build();

    struct Case {
        double playhead;
        Uuid clip;
        double scale;
        VideoEditorCropOffset offset;
    };
    // The panned clip starts at 2, after the two-second clip. At playhead 4 it is 2 s in, halfway
    // between its keyframes at 0 and 4: x is 0.2, and y would be -0.6 but stops at -0.5. The flat
    // clip starts at 12, and its offset of 0.4 shows as zero.
    const Case cases[] = {
        {4, panned, 2, {0.2, -0.5}}, // 2 s into the clip: halfway, y held at the limit of 0.5
        {8, panned, 2, {0.4, -0.5}}, // past the last keyframe: its values
        {1, panned, 2, {0, 0}}, // before the clip: its first keyframe
        {13, flat, 1, {0, 0}}, // scale 1 never moves the crop
        {0, sound, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        // The playhead goes first, so that the resync that comes with assigning the selection
        // already sees the new time.
        model.currentTime = c.playhead;
        model.selectedClipID = c.clip;
        EXPECT_DOUBLE_EQ(model.previewScale.peek(), c.scale) << c.playhead;
        EXPECT_NEAR(model.previewOffset.peek().x, c.offset.x, 1e-9) << c.playhead;
        EXPECT_NEAR(model.previewOffset.peek().y, c.offset.y, 1e-9) << c.playhead;
    }
}

TEST(VideoEditorSelection, ReassigningTheSelectedClipNotifiesNoOneButClearsTheGapAndResyncs)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid clip = b.clip(video, 4, 2);
    auto& model = b.build();
    // Selected before the observer is attached, so this change isn't counted.
    model.selectedClipID = clip;
    int notified = 0;
    auto connection = model.selectedClipID.observe([&] { ++notified; });
    int feedbackNotified = 0;
    auto feedbackConnection = model.feedback.observe([&] { ++feedbackNotified; });
    // Both values are made stale on purpose, to show that the assignment below does its work even
    // though the id is the same.
    model.selectedGapBeforeClipID = clip;
    model.previewScale = 3;
    model.selectedClipID = clip;
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(model.selectedGapBeforeClipID.peek(), std::nullopt);
    EXPECT_DOUBLE_EQ(model.previewScale.peek(), 1);

    model.feedback = "Clip copied.";
    // A repeated message is no change, so observers hear of it once.
    model.feedback = "Clip copied.";
    EXPECT_EQ(feedbackNotified, 1);
}

// --- undo and the commit sequence ---

struct UndoFixture {
    VideoEditorProjectBuilder b;
    Uuid track = b.track();
    Uuid first = b.clip(track, 4);
    Uuid second = b.clip(track, 4);
    VideoEditorModel& model = b.build();

    // The result of find() is used unchecked, so the clip must still exist.
    double volume(const Uuid& id) { return b.find(id)->volume; }
    // One step of a volume drag, as the sound controls commit it.
    void setVolume(const Uuid& id, double value)
    {
        // Captured before the change, because undo returns to this state.
        auto before = model.captureUndoState();
        model.clips.mutate([&](auto& list) {
            for (auto& clip : list)
                if (clip.id == id)
                    clip.volume = value;
        });
        // The key holds the clip's id, so drags on two clips have different keys and stay separate
        // steps.
        model.commitEdit(std::move(before), "volume:" + id.toString(), VideoEditorModel::Refresh::audioMix);
    }
};

// The window runs from the latest step, not from the first, so a long drag keeps it open.
TEST(VideoEditorUndo, RepeatsOfOneKeyMergeWhileTheyComeWithinTheWindow)
{
    UndoFixture f;
    for (int i = 1; i <= 30; ++i) {
        f.setVolume(f.first, 1 + i * 0.05);
        f.b.clock->advance(100ms);
    }
    EXPECT_EQ(f.model.undoDepth(), 1) << "a three-second drag is one step";
    f.b.clock->advance(800ms);
    // The loop had already let 100 ms pass after its last step, so 900 ms lie between the two.
    f.setVolume(f.first, 0.5);
    EXPECT_EQ(f.model.undoDepth(), 2) << "0.8 s later the window has closed";
    // The first undo returns to the end of the drag, 1 + 30 * 0.05 = 2.5, and the second to the
    // volume before it.
    f.model.undo();
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.volume(f.first), 1);
    EXPECT_FALSE(f.model.canUndo.peek());

    // Only the newest key counts: the third edit has the key of the first, but another came
    // between them.
    for (const Uuid& id : {f.first, f.second, f.first}) {
        f.setVolume(id, 2);
        f.b.clock->advance(10ms);
    }
    EXPECT_EQ(f.model.undoDepth(), 3) << "alternating keys never merge";
}

TEST(VideoEditorUndo, AnUnchangedSnapshotAddsNoStepButStillOpensTheWindow)
{
    UndoFixture f;
    const auto original = f.model.captureUndoState();
    f.setVolume(f.first, 2);
    // Closes the window by hand, so that whatever merges later does so through the push with key
    // "k".
    f.model.closeUndoCoalescing();
    f.b.clock->advance(1s);
    // The newest entry is the state from before the volume became 2, which is this same snapshot,
    // so nothing is added.
    f.model.pushUndo(original, "k");
    EXPECT_EQ(f.model.undoDepth(), 1) << "equal to the newest entry";
    // This snapshot has volume 2 and is dropped by the merge; the one remaining step still leads
    // back to the original.
    auto before = f.model.captureUndoState();
    f.model.clips.mutate([&](auto& list) { list.front().volume = 3; });
    f.model.commitEdit(std::move(before), "k", VideoEditorModel::Refresh::audioMix);
    EXPECT_EQ(f.model.undoDepth(), 1) << "merged into the window the equal push opened";
}

TEST(VideoEditorUndo, TheHistoryKeepsTheNewestFortySteps)
{
    UndoFixture f;
    for (int i = 0; i < 41; ++i) {
        f.setVolume(f.first, 0.05 * (i + 1));
        // The key repeats and the clock stands still, so without this the 41 edits would merge
        // into one step.
        f.model.closeUndoCoalescing();
    }
    EXPECT_EQ(f.model.undoDepth(), VideoEditorModel::maximumUndoStates);
    // The snapshots hold the volumes 1, 0.05, 0.1 and so on up to 2. Losing the oldest, 1, leaves
    // 0.05 as the furthest state that undo can reach.
    for (int i = 0; i < 40; ++i)
        f.model.undo();
    EXPECT_FALSE(f.model.canUndo.peek());
    EXPECT_DOUBLE_EQ(f.volume(f.first), 0.05) << "the oldest state, from before the first step, was dropped";
}

TEST(VideoEditorUndo, UndoPausesOnlyWhenThereIsAStepAndRestoresTheSnapshotsSelection)
{
    UndoFixture f;
    const int pausesBefore = f.model.pauseCount();
    // With an empty history undo must do nothing: no pause and no rebuild.
    f.model.undo();
    EXPECT_EQ(f.model.pauseCount(), pausesBefore);
    EXPECT_FALSE(f.model.isRebuilding.peek());

    // Selected before the capture, so the snapshot holds this clip; the other is selected before
    // the commit and must be undone with the edit.
    f.model.selectClip(f.first);
    VideoEditorCaption caption{Uuid::random(), 0, 1, "Hi"};
    auto before = f.model.captureUndoState();
    f.model.frameRate = VideoEditorFrameRate::fps24;
    f.model.cropAspect = VideoEditorCropAspect::square;
    f.model.captions = std::vector{caption};
    f.model.selectClip(f.second);
    f.model.commitEdit(std::move(before), std::nullopt, VideoEditorModel::Refresh::visual);
    // Everything from here to the undo is set after the commit and is in no snapshot.
    f.model.isPlaying = true;
    const Uuid keyframe = Uuid::random();
    f.model.selectedKeyframeID = keyframe;
    f.model.selectedCaptionID = caption.id;
    f.model.selectedGapBeforeClipID = f.second;

    f.model.undo();
    EXPECT_FALSE(f.model.isPlaying.peek());
    EXPECT_EQ(f.model.selectedClipID.peek(), f.first);
    EXPECT_EQ(f.model.frameRate.peek(), VideoEditorFrameRate::fps30);
    EXPECT_EQ(f.model.cropAspect.peek(), VideoEditorCropAspect::widescreen);
    EXPECT_TRUE(f.model.captions.peek().empty());
    // The selected caption's id outlives the caption itself, which the undo has just removed.
    EXPECT_EQ(f.model.selectedCaptionID.peek(), caption.id) << "not part of a snapshot";
    EXPECT_EQ(f.model.selectedKeyframeID.peek(), keyframe);
    // Cleared along the way, as restoring the selected clip clears the gap.
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt);
    EXPECT_TRUE(f.model.isRebuilding.peek());
}

TEST(VideoEditorUndo, AnEditWhileAProjectLoadsRecordsNoStepAndDoesNotSave)
{
    UndoFixture f;
    // The flag stands in for a load in progress and covers only the removal; it is lowered before
    // the summaries are asked for.
    f.model.isRestoringProject = true;
    f.model.removeClip(f.first);
    f.model.isRestoringProject = false;
    EXPECT_EQ(f.model.undoDepth(), 0);
    f.model.projectSummaries(); // brings the open project's entry up to date if an edit were pending
    // The saved entry still has both clips while the open project has one: the removal took effect
    // but was never marked for saving.
    EXPECT_EQ(f.model.savedProjects.peek().front().clips.size(), 2u) << "the saved project was not synced";
    EXPECT_EQ(f.model.clips.peek().size(), 1u);
}

} // namespace
