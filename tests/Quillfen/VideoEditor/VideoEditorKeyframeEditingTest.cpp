/*
 * Drives the video editor's model through adding, replacing, dragging and deleting keyframes and
 * through changes of a clip's playback rate. A fixture builds a project with one clip; the tests
 * then call the model and read back the stored clip, the undo depth, the selection and the
 * counters of a fake preview engine. Time comes from a manual clock, so delayed engine work shows
 * up once a test advances it. Tests that count engine work compare with a baseline or with the
 * single build made by the fixture.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

using KeyframeKind = VideoEditorKeyframeProperty;

// An editor with one video clip of `seconds` (crop scale 3: pans up to ±1) on the video track, built.
struct KeyframeFixture {
    // Members initialise in declaration order: `builder`, then `clipID`, which adds the clip, then
    // `model`, whose initialiser calls `build()` and needs that clip to exist. Reordering the
    // declarations would break this. The rebuild in the body leaves the engine's build count at 1
    // when a test starts.
    explicit KeyframeFixture(double seconds = 10, double cropScale = 3)
        : clipID(builder.clip(builder.tracks().front().id, seconds))
        , model(build(cropScale))
    {
        builder.rebuildNow();
    }
    VideoEditorModel& build(double cropScale)
    {
        // Set before the project is built, so the model starts with this scale and the undo
        // history stays empty.
        builder.clips().front().cropScale = cropScale;
        return builder.build();
    }

    const VideoEditorClip& clip() const { return model.clips.peek().front(); }
    const std::vector<VideoEditorKeyframe>& list(KeyframeKind property) const
    {
        return clip().animation.keyframes(property);
    }
    // Changes the clip in the list directly instead of through a model command, so no undo step is
    // left: the audio case below expects `canUndo` to be false after such an edit.
    void editClip(const std::function<void(VideoEditorClip&)>& edit)
    {
        model.clips.mutate([&](auto& list) {
            edit(list.front());
            // The time map turns clip time into source time and has to follow the edited fields.
            // The drag test sets `trimStart` here and relies on clip time 0 becoming source time
            // 0.5.
            list.front().rebuildTimeMap();
        });
    }

    quillfen::testing::VideoEditorProjectBuilder builder{true};
    Uuid clipID;
    VideoEditorModel& model;
    std::shared_ptr<ManualClock>& clock = builder.clock;
    std::shared_ptr<quillfen::testing::FakeVideoEditorPreviewEngine>& engine = builder.engine;
};

TEST(VideoEditorKeyframeEditing, AKeyframeAtAnExistingTimeReplacesItAndAFullListRefusesNewTimes)
{
    KeyframeFixture f;
    std::optional<Uuid> first;
    for (int i = 0; i < 64; ++i) {
        // The times run from 0 to 6.3 s in steps of 0.1 s, far more than the 1 ms within which an
        // add replaces, so each of the 64 calls makes a new keyframe.
        const auto added = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, i * 0.1, 0.5, 0.5);
        ASSERT_TRUE(added) << i;
        if (i == 0)
            first = added;
    }
    EXPECT_EQ(f.list(KeyframeKind::cropPan).size(), 64u);
    const int depth = f.model.undoDepth();
    const auto selected = f.model.selectedKeyframeID.peek();

    // 7 s lies past the last keyframe at 6.3 s, so this would be the 65th. The refusal must leave
    // both the undo depth and the selection as they were.
    EXPECT_EQ(f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 7.0), std::nullopt);
    EXPECT_EQ(f.model.feedback.peek(), "Maximum 64 keyframes per property.");
    EXPECT_EQ(f.model.undoDepth(), depth);
    EXPECT_EQ(f.model.selectedKeyframeID.peek(), selected);

    VideoEditorKeyframeCurve eased;
    eased.eased = true;
    // 0.0005 s is half a millisecond after the keyframe at 0. That keyframe keeps its id and takes
    // the new pan and curve, and the call returns the old id.
    const auto replaced = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 0.0005, -0.25, 0.75, eased);
    EXPECT_EQ(replaced, first) << "within 1 ms of a keyframe it is replaced, even in a full list";
    const VideoEditorKeyframe& kept = f.list(KeyframeKind::cropPan).front();
    EXPECT_EQ(kept.id, *first);
    EXPECT_DOUBLE_EQ(kept.value, -0.25);
    EXPECT_DOUBLE_EQ(kept.y, 0.75);
    EXPECT_TRUE(kept.curve.eased);
    EXPECT_EQ(f.list(KeyframeKind::cropPan).size(), 64u);
    EXPECT_EQ(f.model.selectedKeyframeID.peek(), first);
}

// With no time or values given, `addKeyframe` takes the time from the playhead, converted to
// source time, and the values from what the clip has at that moment.
TEST(VideoEditorKeyframeEditing, KeyframesAtThePlayheadTakeWhatTheClipShowsThere)
{
    KeyframeFixture f;
    f.editClip([](VideoEditorClip& clip) { clip.cropOffset = {0.4, -0.2}; });
    f.model.seek(2);
    const auto atTwo = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID);
    ASSERT_TRUE(atTwo);
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan).front().time, 2);
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan).front().value, 0.4) << "the crop offset without pan keyframes";
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan).front().y, -0.2);

    // The pan now runs in a straight line from (0.4, -0.2) at 2 s to (1, 1) at 4 s. Halfway, at 3
    // s, it is (0.4 + 1) / 2 = 0.7 and (-0.2 + 1) / 2 = 0.4.
    f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 4.0, 1.0, 1.0);
    f.model.seek(3);
    f.model.addKeyframe(KeyframeKind::cropPan, f.clipID);
    ASSERT_EQ(f.list(KeyframeKind::cropPan).size(), 3u);
    const VideoEditorKeyframe& middle = f.list(KeyframeKind::cropPan)[1];
    EXPECT_DOUBLE_EQ(middle.time, 3);
    EXPECT_NEAR(middle.value, 0.7, 1e-9) << "the interpolated pan";
    EXPECT_NEAR(middle.y, 0.4, 1e-9);
    EXPECT_EQ(f.model.selectedKeyframeID.peek(), middle.id);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 3);

    // At rate 2 each timeline second uses two source seconds. Keyframes are stored in source time,
    // so a playhead at 1 s gives a keyframe at 2 s.
    f.model.setPlaybackRate(2, std::nullopt, f.clipID);
    f.model.seek(1);
    f.model.addKeyframe(KeyframeKind::speed, f.clipID);
    ASSERT_EQ(f.list(KeyframeKind::speed).size(), 1u);
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::speed).front().time, 2) << "clip second 1 at double speed";
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::speed).front().value, 2) << "the speed the clip plays at";

    EXPECT_EQ(f.model.addKeyframe(KeyframeKind::speed, Uuid::random()), std::nullopt);
}

TEST(VideoEditorKeyframeEditing, PanValuesAreHeldWithinTheCropsReach)
{
    struct Case {
        double cropScale;
        double value;
        double stored;
    };
    // The reach is (scale - 1) / 2 to either side: 1 at scale 3, 0.5 at scale 2 and 0 at scale 1.
    // Scale 6 would give 2.5 by that rule, but 1.5 is expected, which is the reach of scale 4.
    for (const Case c : {Case{3, 2, 1}, Case{3, -2, -1}, Case{2, 0.7, 0.5}, Case{1, 0.3, 0}, Case{6, 2, 1.5}}) {
        KeyframeFixture f(10, c.cropScale);
        f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 1.0, c.value, c.value);
        ASSERT_EQ(f.list(KeyframeKind::cropPan).size(), 1u);
        EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan).front().value, c.stored) << "scale " << c.cropScale;
        EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan).front().y, c.stored) << "scale " << c.cropScale;
    }

    // An audio clip has no picture to pan, so the add is refused and leaves no undo step.
    KeyframeFixture audio;
    audio.editClip([](VideoEditorClip& clip) { clip.kind = VideoEditorMediaKind::audio; });
    EXPECT_EQ(audio.model.addKeyframe(KeyframeKind::cropPan, audio.clipID, 1.0), std::nullopt);
    EXPECT_FALSE(audio.model.canUndo.peek());
}

TEST(VideoEditorKeyframeEditing, TheRateIsHeldWithinItsRange)
{
    // Rates are held to 0.1...4. NaN cannot be ordered against either end, so it has its own
    // result, the normal rate 1.
    const std::pair<double, double> cases[]
        = {{0, 0.1}, {0.05, 0.1}, {10, 4}, {std::numeric_limits<double>::quiet_NaN(), 1}, {1.5, 1.5}};
    for (const auto& [rate, stored] : cases) {
        KeyframeFixture f;
        f.model.setPlaybackRate(rate, false, f.clipID);
        EXPECT_DOUBLE_EQ(f.clip().animation.rate, stored) << rate;
        EXPECT_FALSE(f.clip().animation.preservesPitch);
    }
}

// Follows one 4 s clip through several rates. Its length is the source length divided by the rate,
// until speed keyframes take over from the rate.
TEST(VideoEditorKeyframeEditing, ASpeedChangeCarriesTheNewLengthThroughTheProject)
{
    KeyframeFixture f(4);
    f.editClip([](VideoEditorClip& clip) {
        // The fades fill the 4 s clip exactly, 1 + 3. At rate 2 the clip lasts 2 s, the fade-in
        // keeps its second and 2 - 1 = 1 s is left for the fade-out.
        clip.fadeIn = 1;
        clip.fadeOut = 3;
    });
    const int builds = f.engine->builds;

    f.model.setPlaybackRate(2, std::nullopt, f.clipID);
    EXPECT_DOUBLE_EQ(f.clip().timelineDuration(), 2);
    EXPECT_DOUBLE_EQ(f.clip().fadeIn, 1);
    EXPECT_DOUBLE_EQ(f.clip().fadeOut, 1) << "the fade-out fits after the fade-in";
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 4) << "the extent never shrinks";
    EXPECT_TRUE(f.model.isRebuilding.peek());
    // The rebuild waits on the clock. `duration` is read after it has run, while the clip's own
    // length is already 2 s before it.
    f.clock->advance(60ms);
    EXPECT_EQ(f.engine->builds, builds + 1);
    EXPECT_DOUBLE_EQ(f.model.duration.peek(), 2);

    // 4 / 0.25 = 16 s, longer than the extent of 4 s, so this time the extent grows.
    f.model.setPlaybackRate(0.25, std::nullopt, f.clipID);
    EXPECT_DOUBLE_EQ(f.clip().timelineDuration(), 16);
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 16);

    f.model.addKeyframe(KeyframeKind::speed, f.clipID, 0.0, 1.0);
    const double keyed = f.clip().timelineDuration();
    EXPECT_DOUBLE_EQ(keyed, 4) << "speed keyframes govern the whole clip";
    // With a speed keyframe present the rate is still stored, but the length stays at the
    // keyframe's 4 s.
    f.model.setPlaybackRate(3, std::nullopt, f.clipID);
    EXPECT_DOUBLE_EQ(f.clip().animation.rate, 3);
    EXPECT_DOUBLE_EQ(f.clip().timelineDuration(), keyed);

    f.model.setPlaybackRate(3.5, std::nullopt, f.clipID);
    // Rates 3 and 3.5 were set one after the other, and a single undo returns to 3: consecutive
    // changes are not merged.
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip().animation.rate, 3);
}

TEST(VideoEditorKeyframeEditing, TheFirstAndLastPanKeyframeRebuildTheFrameTiming)
{
    KeyframeFixture f;
    const int before = f.engine->videoCompositionBuilds;
    const auto first = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 1.0, 0.5);
    f.clock->advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, before + 1);
    const auto second = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 2.0, 0.25);
    f.clock->advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, before + 1) << "the compositor reads further pans live";
    ASSERT_TRUE(f.model.previewCropState.crop(f.clipID));
    EXPECT_EQ(f.model.previewCropState.crop(f.clipID)->animation.pan.size(), 2u);
    EXPECT_EQ(f.engine->builds, 1) << "pan changes make no rebuild";

    // Both deletions happen before the clock moves. Removing the last pan keyframe calls for new
    // frame timing, and the two deletions together cost one composition build.
    f.model.deleteKeyframe(*first, KeyframeKind::cropPan, f.clipID);
    f.model.deleteKeyframe(*second, KeyframeKind::cropPan, f.clipID);
    EXPECT_EQ(f.model.selectedKeyframeID.peek(), std::nullopt) << "the selected keyframe was deleted";
    f.clock->advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, before + 2);
}

TEST(VideoEditorKeyframeEditing, ADragIsOneUndoStepAndStaysBetweenItsNeighbours)
{
    KeyframeFixture f;
    f.editClip([](VideoEditorClip& clip) { clip.trimStart = 0.5; });
    // Clip times 0 and 1 are source times 0.5 and 1.5.
    const auto a = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 0.0, 0.0);
    const auto b = f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 1.0, 0.0);
    ASSERT_TRUE(a && b);
    f.clock->advance(1s);
    const auto stepsBefore = f.model.undoDepth();
    const auto clipsBefore = f.model.clips.peek();

    f.model.selectKeyframe(*b, KeyframeKind::cropPan, f.clipID);
    VideoEditorKeyframe dragged = f.list(KeyframeKind::cropPan)[1];
    dragged.time = 0.2; // before its neighbour
    dragged.value = 3;
    f.model.play();
    f.model.updateKeyframeDraft(dragged);
    EXPECT_FALSE(f.model.isPlaying.peek()) << "a drag pauses playback";
    ASSERT_TRUE(f.model.keyframeDraft.peek());
    // The neighbour sits at source 0.5 s, so the requested 0.2 s becomes 0.5 + 0.001 s. The value
    // 3 is cut to the reach of 1 at scale 3.
    EXPECT_DOUBLE_EQ(f.model.keyframeDraft.peek()->time, 0.501);
    EXPECT_DOUBLE_EQ(f.model.keyframeDraft.peek()->value, 1);
    EXPECT_EQ(f.model.previewOffset.peek(), (VideoEditorCropOffset{1, 0}));
    EXPECT_DOUBLE_EQ(f.model.previewCropState.crop(f.clipID)->animation.pan[1].value, 1);
    // Source 0.501 s less the trim of 0.5 s is timeline 0.001 s.
    EXPECT_NEAR(f.engine->fakePlayer.seeks.back(), 0.001, 1e-9) << "the drag shows its frame";
    EXPECT_EQ(f.model.clips.peek(), clipsBefore) << "nothing is stored while dragging";
    EXPECT_EQ(f.model.undoDepth(), stepsBefore);

    dragged.time = 1.2;
    f.model.updateKeyframeDraft(dragged);
    f.model.commitKeyframeDraft();
    EXPECT_EQ(f.model.undoDepth(), stepsBefore + 1);
    EXPECT_DOUBLE_EQ(f.list(KeyframeKind::cropPan)[1].time, 1.2);
    EXPECT_EQ(f.model.keyframeDraft.peek(), std::nullopt);
    f.model.undo();
    EXPECT_EQ(f.model.clips.peek(), clipsBefore);

    f.model.selectKeyframe(*a, KeyframeKind::cropPan, f.clipID);
    VideoEditorKeyframe firstDragged = f.list(KeyframeKind::cropPan)[0];
    firstDragged.time = 0.1;
    f.model.updateKeyframeDraft(firstDragged);
    EXPECT_DOUBLE_EQ(f.model.keyframeDraft.peek()->time, 0.5) << "the first keyframe stops at the trim start";
    f.model.commitKeyframeDraft();
    EXPECT_EQ(f.model.undoDepth(), stepsBefore) << "a drag that ends where it started leaves no step";

    VideoEditorKeyframe other = f.list(KeyframeKind::cropPan)[1];
    other.time = 2;
    f.model.updateKeyframeDraft(other);
    EXPECT_EQ(f.model.keyframeDraft.peek()->id, *a) << "a draft of a keyframe that is not selected is ignored";
    // Committing twice in a row must not add a step either.
    f.model.commitKeyframeDraft();
    f.model.commitKeyframeDraft();
    EXPECT_EQ(f.model.undoDepth(), stepsBefore);
}

TEST(VideoEditorKeyframeEditing, ASpeedDragChangesOnlyTheDraftUntilItIsCommitted)
{
    KeyframeFixture f;
    const auto id = f.model.addKeyframe(KeyframeKind::speed, f.clipID, 1.0, 1.0);
    ASSERT_TRUE(id);
    // Lets the rebuild caused by the add run first, so the baseline below does not include it.
    f.clock->advance(60ms);
    const int builds = f.engine->builds;
    VideoEditorKeyframe faster = f.list(KeyframeKind::speed).front();
    faster.value = 2;
    f.model.updateKeyframeDraft(faster);
    f.clock->advance(60ms);
    EXPECT_EQ(f.engine->builds, builds);
    EXPECT_DOUBLE_EQ(f.clip().timelineDuration(), 10);
    f.model.commitKeyframeDraft();
    // The single keyframe sets the speed of the whole clip: 10 s at speed 2 last 5 s.
    EXPECT_DOUBLE_EQ(f.clip().timelineDuration(), 5);
    f.clock->advance(60ms);
    EXPECT_EQ(f.engine->builds, builds + 1);
}

// An unknown keyframe on a known clip still goes through the commit and adds an undo step, whereas
// an unknown clip stops the call before that.
TEST(VideoEditorKeyframeEditing, DeletingAnUnknownKeyframeStillCommitsAndRestoringSavesNothing)
{
    KeyframeFixture f;
    f.model.deleteKeyframe(Uuid::random(), KeyframeKind::cropPan, f.clipID);
    EXPECT_TRUE(f.model.canUndo.peek()) << "the commit records the snapshot";
    f.model.deleteKeyframe(Uuid::random(), KeyframeKind::cropPan, Uuid::random());
    EXPECT_EQ(f.model.undoDepth(), 1) << "an unknown clip changes nothing";

    const auto saved = f.model.savedProjects.peek();
    // While this flag is set, an add still changes the clip but writes no saved project and
    // records no undo step.
    f.model.isRestoringProject = true;
    EXPECT_TRUE(f.model.addKeyframe(KeyframeKind::cropPan, f.clipID, 1.0, 0.5));
    f.model.isRestoringProject = false;
    EXPECT_EQ(f.list(KeyframeKind::cropPan).size(), 1u);
    EXPECT_EQ(f.model.savedProjects.peek(), saved);
    EXPECT_EQ(f.model.undoDepth(), 1);
}

} // namespace
