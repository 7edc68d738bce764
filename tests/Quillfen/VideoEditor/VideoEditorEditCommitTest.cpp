/*
 * Checks how edits become undo steps and delayed engine work. An edit captures the undo state,
 * changes the clips and commits, which records a step and here also schedules a rebuild. Time
 * moves when a test advances the manual clock, so waits can be checked to the millisecond, and the
 * fake engine counts the work that ran. Undo groups gather the commits made in their scope into
 * one step, recorded when the outermost group ends.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

// The clock and the engine are declared before the model because members are initialised in that
// order and the model's initialiser uses both. The tests keep their own pointers to them to move
// time and read the counters.
struct CommitFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<quillfen::testing::FakeVideoEditorPreviewEngine> engine
        = std::make_shared<quillfen::testing::FakeVideoEditorPreviewEngine>();
    VideoEditorModel model{std::nullopt, {clock, std::make_shared<FakeVideoMedia>(), engine}};

    VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};

    CommitFixture() { model.tracks.set({track}); }

    // A clip of `seconds` on the video track.
    VideoEditorClip clip(double seconds)
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.trackID = track.id;
        clip.url = "/media/" + clip.id.toString() + ".mov";
        clip.sourceDuration = seconds;
        // Comes after the duration is set, since the map is built from the clip's own values.
        clip.rebuildTimeMap();
        return clip;
    }
    // One edit through the commit sequence: a clip added at the end.
    void addClip(double seconds, VideoEditorModel::Refresh refresh = VideoEditorModel::Refresh::rebuild)
    {
        // The state has to be captured before the list changes. Taken afterwards, it would already
        // contain the new clip, and undo would have nothing to go back to.
        auto before = model.captureUndoState();
        model.clips.mutate([&](auto& list) { list.push_back(clip(seconds)); });
        model.commitEdit(std::move(before), std::nullopt, refresh);
    }
};

TEST(VideoEditorEditCommit, ABurstOfEditsRebuildsOnceAndIsRebuildingHoldsUntilItEnds)
{
    CommitFixture f;
    // The edits fall at 0, 50 and 100 ms, and the loop ends at 150 ms. Each edit restarts the 60
    // ms wait, so the single build comes at 160 ms. The duration of 6 is three clips of 2 seconds,
    // and merging the rebuilds does not merge the three undo steps.
    for (int i = 0; i < 3; ++i) {
        f.addClip(2);
        f.clock->advance(50ms);
        EXPECT_TRUE(f.model.isRebuilding.peek());
    }
    EXPECT_EQ(f.engine->builds, 0);
    f.clock->advance(10ms);
    EXPECT_EQ(f.engine->builds, 1);
    EXPECT_FALSE(f.model.isRebuilding.peek());
    EXPECT_DOUBLE_EQ(f.model.duration.peek(), 6);
    EXPECT_EQ(f.engine->fakePlayer.item, f.model.composition());
    EXPECT_EQ(f.model.undoDepth(), 3);
}

TEST(VideoEditorEditCommit, AFailedRebuildTellsTheUserAndAnEmptyProjectClearsThePreview)
{
    CommitFixture f;
    f.engine->failure = "no decoder";
    f.addClip(2);
    f.clock->advance(60ms);
    EXPECT_EQ(f.model.feedback.peek(), "Timeline update failed: no decoder");
    EXPECT_FALSE(f.model.isRebuilding.peek());

    f.engine->failure.reset();
    // Asks for a rebuild without an edit, so the history still holds just the added clip. The undo
    // below therefore empties the project, and it schedules the rebuild that clears the
    // composition and the player's item.
    f.model.scheduleRebuild();
    f.clock->advance(60ms);
    ASSERT_NE(f.model.composition(), nullptr);
    f.model.undo();
    f.clock->advance(60ms);
    EXPECT_TRUE(f.model.clips.peek().empty());
    EXPECT_EQ(f.model.composition(), nullptr);
    EXPECT_EQ(f.engine->fakePlayer.item, nullptr);
    EXPECT_DOUBLE_EQ(f.model.duration.peek(), 0);
}

TEST(VideoEditorEditCommit, VisualRefreshWaitsForACompositionAndKeepsOnlyTheNewestResult)
{
    CommitFixture f;
    f.model.scheduleVisualRefresh();
    EXPECT_EQ(f.model.visualGeneration(), 0) << "nothing happens before a composition exists";
    f.addClip(2);
    f.clock->advance(60ms);
    // The two requests are 10 ms apart, and 30 ms after the second there has been one build in
    // all. The earlier request was replaced, not run as well.
    f.model.scheduleVisualRefresh();
    f.clock->advance(10ms);
    f.model.scheduleVisualRefresh();
    f.clock->advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, 1);
    EXPECT_NE(f.engine->lastBuilt->videoComposition, nullptr);
}

TEST(VideoEditorEditCommit, AudioMixRefreshRunsOnce90MillisecondsAfterTheLastRequest)
{
    CommitFixture f;
    f.addClip(2);
    f.clock->advance(60ms);
    // Requests fall at 0, 50, 100 and 150 ms. At 200 ms nothing has run, although the first is
    // long past 90 ms, because each request restarts the wait. The refresh comes at 240 ms, 90 ms
    // after the last one.
    for (int i = 0; i < 4; ++i) {
        f.model.scheduleAudioMixRefresh();
        f.clock->advance(50ms);
    }
    EXPECT_EQ(f.engine->audioMixRefreshes, 0);
    f.clock->advance(40ms);
    EXPECT_EQ(f.engine->audioMixRefreshes, 1);
}

} // namespace

TEST(VideoEditorEditCommit, AnUndoGroupIsOneStepBackToTheStateBeforeIt)
{
    CommitFixture f;
    f.addClip(1);
    const VideoEditorUndoState start = f.model.captureUndoState();
    {
        VideoEditorUndoGroup outer(f.model);
        // A change before the first step (here the selection) belongs to the group's step too.
        f.model.selectedClipID = f.model.clips.peek().front().id;
        f.addClip(2);
        {
            VideoEditorUndoGroup inner(f.model);
            f.addClip(3);
        }
        EXPECT_EQ(f.model.undoDepth(), 1) << "an inner group records nothing before the outer one ends";
        f.addClip(4);
    }
    // One step is the first clip and the other is the whole group with its three clips. Undoing
    // the group must restore the full captured state, including the selection, not just the clip
    // list.
    EXPECT_EQ(f.model.undoDepth(), 2);
    EXPECT_EQ(f.model.clips.peek().size(), 4U);
    f.model.undo();
    EXPECT_TRUE(f.model.captureUndoState() == start);
    f.model.undo();
    EXPECT_TRUE(f.model.clips.peek().empty());
}

TEST(VideoEditorEditCommit, UndoGroupsRecordNothingWhenEmptyOrClearedAndNeverMergeWithTheStepBefore)
{
    CommitFixture f;
    f.addClip(1);
    {
        VideoEditorUndoGroup nothing(f.model);
    }
    EXPECT_EQ(f.model.undoDepth(), 1);

    {
        VideoEditorUndoGroup cleared(f.model);
        f.addClip(2);
        // Clearing drops the state the group would have gone back to. The clip added afterwards is
        // therefore not recorded either when the group ends.
        f.model.clearUndoHistory();
        f.addClip(3);
    }
    EXPECT_EQ(f.model.undoDepth(), 0) << "the state before the group belonged to the cleared history";
    EXPECT_FALSE(f.model.canUndo.peek());

    // A keyed step would absorb the next one of its key within 0.75 s; a group's step stands alone.
    auto before = f.model.captureUndoState();
    f.model.clips.mutate([&](auto& list) { list.push_back(f.clip(1)); });
    f.model.commitEdit(std::move(before), "volume", VideoEditorModel::Refresh::rebuild);
    {
        // The clock has not moved since the commit above, so the merge window is still open and
        // the key is the same. Two steps show that the group kept its commit apart.
        VideoEditorUndoGroup keyed(f.model);
        before = f.model.captureUndoState();
        f.model.clips.mutate([&](auto& list) { list.push_back(f.clip(1)); });
        f.model.commitEdit(std::move(before), "volume", VideoEditorModel::Refresh::rebuild);
    }
    EXPECT_EQ(f.model.undoDepth(), 2);
}

TEST(VideoEditorEditCommit, AnUndoGroupOnAFullHistoryIsStillOneStep)
{
    CommitFixture f;
    // Fills the history to its limit, one clip per step, so the clip count equals the number of
    // steps.
    for (int i = 0; i < VideoEditorModel::maximumUndoStates; ++i)
        f.addClip(1);
    ASSERT_EQ(f.model.undoDepth(), VideoEditorModel::maximumUndoStates);
    {
        VideoEditorUndoGroup group(f.model);
        f.addClip(2);
        f.addClip(2);
        f.addClip(2);
    }
    EXPECT_EQ(f.model.undoDepth(), VideoEditorModel::maximumUndoStates);
    // The depth is at the limit either way, so the clip count is what proves the grouping. One
    // undo must remove all three clips added in the group; with separate steps, two of them would
    // remain.
    f.model.undo();
    EXPECT_EQ(f.model.clips.peek().size(), static_cast<std::size_t>(VideoEditorModel::maximumUndoStates));
}
