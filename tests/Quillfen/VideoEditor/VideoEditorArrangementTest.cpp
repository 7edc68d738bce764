/*
 * Exercises the timeline edits of the video editor model (moving, placing, splitting and removing
 * clips, closing gaps) on small projects put together by VideoEditorProjectBuilder. A test adds
 * tracks and clips, calls build() to get the model, makes edits and then compares starts,
 * selection, undo depth or the engine's build count. Starts are read in two ways: the builder's
 * start() gives the place a clip takes on its lane, while timelineStart is the explicit start
 * stored in the clip, which may be empty or differ from that place.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillfen;
using namespace quillfen::testing;
using namespace std::chrono_literals;

namespace {

// Ids in the order of the model's one clip list, which holds the clips of every lane, so an index
// into it is not a position on a lane.
std::vector<Uuid> order(const VideoEditorModel& model)
{
    std::vector<Uuid> ids;
    for (const auto& clip : model.clips.peek())
        ids.push_back(clip.id);
    return ids;
}

// Every refusal leaves the project, the selection and the history as they were, and asks for nothing.
void expectUnchanged(VideoEditorProjectBuilder& b, const VideoEditorUndoState& before, int builds)
{
    // The history is compared with depth 0, so this suits only a project in which nothing has been
    // edited yet, with `before` captured ahead of the refused calls.
    EXPECT_EQ(b.model->captureUndoState(), before);
    EXPECT_EQ(b.model->undoDepth(), 0);
    // Settling comes before the count, because a build that an edit asked for is counted only once
    // it has run.
    b.settle();
    EXPECT_EQ(b.engine->builds, builds);
}

// In seconds, v1 holds a at 0..4 and c at 10..13, v2 holds x at 5..7 and y at 7..9, and a1 holds
// s1 at 1..3 and s2 at 8..10, so the content ends at 13. a and y have no explicit start and follow
// what precedes them. Members initialize in declaration order: b must stay first and model, which
// builds the project, last. The clips' order here is also the list order that tests index into.
struct TwoLanes {
    VideoEditorProjectBuilder b;
    Uuid v1 = b.track();
    Uuid v2 = b.track();
    Uuid a1 = b.track(VideoEditorMediaKind::audio);
    Uuid a = b.clip(v1, 4);
    Uuid c = b.clip(v1, 3, 10);
    Uuid x = b.clip(v2, 2, 5);
    Uuid y = b.clip(v2, 2);
    Uuid s1 = b.clip(a1, 2, 1);
    Uuid s2 = b.clip(a1, 2, 8);
    VideoEditorModel& model = b.build();
};

// c lands between x and y, and the explicit starts of 5 and 10 give way to packing: x 0..2, c
// 2..5, y 5..7. With c gone from 10..13 the content ends with s2 at 10, so this move shortens the
// extent.
TEST(VideoEditorArrangement, MovingAVideoClipPacksBothLanesIntoOneRebuiltStep)
{
    TwoLanes f;
    f.b.settle();
    const int builds = f.b.engine->builds;
    f.model.moveClip(f.c, f.y, f.v2);
    EXPECT_EQ(f.model.clipsOnTrack(f.v2).size(), 3u);
    EXPECT_EQ(f.b.start(f.x), 0);
    EXPECT_EQ(f.b.start(f.c), 2);
    EXPECT_EQ(f.b.start(f.y), 5);
    EXPECT_EQ(f.b.start(f.a), 0);
    EXPECT_EQ(f.model.selectedClipID.peek(), f.c);
    EXPECT_EQ(f.model.selectedTrackID.peek(), f.v2);
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 10) << "audio lane end";
    EXPECT_EQ(f.model.undoDepth(), 1);
    f.b.settle();
    EXPECT_EQ(f.b.engine->builds, builds + 1);
    f.model.undo();
    EXPECT_EQ(f.b.start(f.c), 10);
}

// Outside audio mode an audio lane keeps explicit starts. Moved before s1, s2 takes 0..2 and s1 is
// pushed from 1 to 2, yet its stored start stays 1, so the place and the stored value differ.
TEST(VideoEditorArrangement, MovingAnAudioClipOutsideAudioModeClearsOnlyItsOwnStart)
{
    TwoLanes f;
    const Uuid a2 = f.model.addTrack(VideoEditorMediaKind::audio).value();
    f.model.moveClip(f.s2, std::nullopt, a2);
    EXPECT_EQ(f.b.start(f.s2), 0) << "an empty lane: at the end of the list, from 0";
    EXPECT_EQ(order(f.model).back(), f.s2);
    f.model.moveClip(f.s2, f.s1, f.a1);
    EXPECT_EQ(f.b.start(f.s2), 0);
    EXPECT_EQ(f.b.start(f.s1), 2) << "its explicit start of 1 now falls inside the moved clip";
    EXPECT_EQ(f.b.find(f.s1)->timelineStart, 1.0);

    f.model.isAudioMode = true;
    f.model.moveClip(f.s1, f.s2, f.a1);
    EXPECT_EQ(f.b.find(f.s1)->timelineStart, std::nullopt) << "audio mode packs";
}

// x is on v2 while the target is v1, so x cannot give a position there: a goes behind c, which
// packs to 0..3. The second move puts y between them, at 3..5.
TEST(VideoEditorArrangement, ABeforeClipOnAnotherLaneLandsTheClipAtTheEndOfTheTarget)
{
    TwoLanes f;
    f.model.moveClip(f.a, f.x, f.v1);
    EXPECT_EQ(order(f.model)[1], f.a) << "after the last clip of its lane";
    EXPECT_EQ(f.b.start(f.a), 3);

    f.model.moveClip(f.y, f.a);
    EXPECT_EQ(f.model.trackIDOfClip(f.y), f.v1) << "without a lane: the lane of the before-clip";
    EXPECT_EQ(f.b.start(f.y), 3);
}

// The refusals cover a clip before itself, a video clip on an audio lane, unknown clips and
// tracks, splits at either end or not a number, and gaps that do not exist. A split at 0.01 of the
// 4 s clip is refused as well; it would leave a first part of 0.04 s.
TEST(VideoEditorArrangement, RefusedMovesChangeNothing)
{
    TwoLanes f;
    f.b.settle();
    const auto before = f.model.captureUndoState();
    const int builds = f.b.engine->builds;
    f.model.moveClip(f.a, f.a, f.v1);
    f.model.moveClip(f.a, std::nullopt, f.a1);
    f.model.moveClip(Uuid::random(), std::nullopt, f.v1);
    f.model.moveClip(f.a, std::nullopt, Uuid::random());
    f.model.placeClip(f.a, f.a1, 0, 100);
    f.model.splitClip(f.a, 0);
    f.model.splitClip(f.a, 1);
    f.model.splitClip(f.a, 0.01);
    f.model.splitClip(f.a, std::numeric_limits<double>::quiet_NaN());
    f.model.removeClip(Uuid::random());
    f.model.selectGap(f.y);
    f.model.deleteGap(f.a);
    expectUnchanged(f.b, before, builds);
}

// A linked text shifts by the distance its clip moves, here 10 s to the left. Splitting c at half
// leaves its first part at 0..1.5 under the old id, which is why the link needs no change.
TEST(VideoEditorArrangement, LinkedTextClipsMoveWithMovesAndGapClosesOnly)
{
    TwoLanes f;
    f.b.rebuildNow();
    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.timelineStart = 10;
    title.duration = 1;
    title.linkedClipID = f.c;
    f.model.textClips = std::vector{title};
    f.model.moveClip(f.c, f.a, f.v1);
    EXPECT_DOUBLE_EQ(f.model.textClips.peek()[0].timelineStart, 0) << "c moved from 10 to 0";
    f.b.rebuildNow();
    f.model.splitClip(f.c, 0.5);
    f.model.removeClip(f.a);
    EXPECT_DOUBLE_EQ(f.model.textClips.peek()[0].timelineStart, 0) << "split and removal shift nothing";
    EXPECT_EQ(f.model.textClips.peek()[0].linkedClipID, f.c) << "linked to the first part";
}

// The split position is a fraction of the clip: 0.25 of c's 3 s is 0.75 s, so the second part
// starts at 10.75 and lasts 2.25 s. The selected track stays v2 even though the newly selected
// clip is on v1.
TEST(VideoEditorArrangement, SplitSelectsTheSecondPartWhichFollowsTheFirst)
{
    TwoLanes f;
    f.model.selectTrack(f.v2);
    f.model.splitClip(f.c, 0.25);
    const auto clips = f.model.clips.peek();
    ASSERT_EQ(clips.size(), 7u);
    const Uuid second = clips[2].id;
    EXPECT_EQ(clips[1].id, f.c);
    EXPECT_EQ(f.model.selectedClipID.peek(), second);
    EXPECT_EQ(f.model.selectedTrackID.peek(), f.v2) << "unchanged";
    EXPECT_DOUBLE_EQ(f.b.start(second), 10.75);
    EXPECT_DOUBLE_EQ(clips[2].timelineDuration(), 2.25);
    EXPECT_EQ(f.model.undoDepth(), 1);
}

// Outside audio mode the first remaining clip is taken. In audio mode a clip on an audio track
// comes first, and without one the video clip that has audio. The selected track follows the
// replacement.
TEST(VideoEditorArrangement, RemovingTheSelectedClipSelectsAReplacement)
{
    struct Case {
        bool audioMode;
        bool withAudioClip;
        int expected; // index into the built clips, -1 for none
    };
    for (const Case c : {Case{false, true, 0}, Case{true, true, 2}, Case{true, false, 1}}) {
        VideoEditorProjectBuilder b;
        const Uuid video = b.track();
        const Uuid audio = b.track(VideoEditorMediaKind::audio);
        std::vector<Uuid> ids{b.clip(video, 2), b.clip(video, 2, std::nullopt, {.hasAudio = true})};
        if (c.withAudioClip)
            ids.push_back(b.clip(audio, 2));
        const Uuid doomed = b.clip(video, 2);
        auto& model = b.build();
        model.isAudioMode = c.audioMode;
        model.selectClip(doomed);
        model.removeClip(doomed);
        EXPECT_EQ(model.selectedClipID.peek(), ids[static_cast<std::size_t>(c.expected)]) << c.audioMode;
        EXPECT_EQ(model.selectedTrackID.peek(), b.find(ids[static_cast<std::size_t>(c.expected)])->trackID);
    }

    // With no clip left, both the clip and the track selection become empty.
    VideoEditorProjectBuilder b;
    const Uuid only = b.clip(b.track(), 2);
    const Uuid text = b.text(0, 1);
    auto& model = b.build();
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = only; });
    model.selectClip(only);
    model.removeClip(only);
    EXPECT_EQ(model.selectedClipID.peek(), std::nullopt);
    EXPECT_EQ(model.selectedTrackID.peek(), std::nullopt);
    ASSERT_EQ(model.textClips.peek().size(), 1u);
    EXPECT_EQ(model.textClips.peek()[0].id, text);
    EXPECT_EQ(model.textClips.peek()[0].linkedClipID, std::nullopt) << "stays, unlinked";
}

// A deleted clip takes its remembered pre-mute volume with it, whether the clip alone or its whole
// track was deleted: brought back by undo it is an ordinary muted clip, which unmutes to the full volume.
TEST(VideoEditorArrangement, RemovingAClipForgetsItsPreMuteVolume)
{
    // If the 0.6 were still remembered after the deletion, the last toggle would bring back 0.6
    // instead of 1.
    for (const bool wholeTrack : {false, true}) {
        SCOPED_TRACE(wholeTrack ? "the track deleted" : "the clip removed");
        VideoEditorProjectBuilder b;
        b.track();
        const Uuid second = b.track();
        const Uuid clip = b.clip(second, 2, std::nullopt, {.hasAudio = true});
        auto& model = b.build();
        model.setVolume(0.6, clip);
        model.toggleMute(clip);
        ASSERT_EQ(b.find(clip)->volume, 0);
        if (wholeTrack)
            model.deleteTrack(second);
        else
            model.removeClip(clip);
        ASSERT_EQ(b.find(clip), nullptr);
        model.undo();
        ASSERT_NE(b.find(clip), nullptr);
        model.toggleMute(clip);
        EXPECT_EQ(b.find(clip)->volume, 1);
    }
}

// A gap is named by the clip after it. Selecting one drops the clip selection, takes that clip's
// track and adds no undo step; closing it is one step.
TEST(VideoEditorArrangement, GapsAreSelectedAndClosedOnTheirLaneOnly)
{
    TwoLanes f;
    f.model.selectClip(f.a);
    f.model.selectGap(f.a);
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt) << "no gap before the first clip at 0";
    f.model.selectTextClip(Uuid::random());
    f.model.selectGap(f.x);
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), f.x) << "the first clip's gap is its start";
    EXPECT_EQ(f.model.selectedClipID.peek(), std::nullopt);
    EXPECT_EQ(f.model.selectedTrackID.peek(), f.v2);
    EXPECT_EQ(f.model.undoDepth(), 0);

    f.model.selectGap(f.c);
    // With a gap selected, deleteSelection closes the gap: c moves from 10 to the end of a at 4,
    // and the new place is stored as an explicit start.
    f.model.deleteSelection();
    EXPECT_EQ(f.model.clips.peek().size(), 6u) << "the gap, not a clip";
    EXPECT_EQ(f.b.start(f.c), 4);
    EXPECT_EQ(f.b.find(f.c)->timelineStart, 4.0);
    EXPECT_EQ(f.b.start(f.x), 5) << "other lanes stay";
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt);
    EXPECT_EQ(f.model.undoDepth(), 1);

    // y had followed x without a start of its own; after the gap closes, it gets 2, the end of x.
    // c now ends at 7, so s2's end at 10 sets the extent.
    f.model.deleteGap(f.x);
    EXPECT_EQ(f.b.start(f.x), 0);
    EXPECT_EQ(f.b.find(f.y)->timelineStart, 2.0) << "a later clip without a start gets one";
    EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), 10);
}

// The gap before the second clip runs from 2 to 5, so everything from that clip on moves 3 s
// earlier: 5 to 2, 10 to 7, and the text from 6 to 3. The text follows its linked clip's shift and
// is not pulled to the clip's start.
TEST(VideoEditorArrangement, ClosingAGapKeepsLaterGapsAndLinkedText)
{
    VideoEditorProjectBuilder b;
    const Uuid lane = b.track();
    b.clip(lane, 2);
    const Uuid second = b.clip(lane, 2, 5);
    const Uuid third = b.clip(lane, 1, 10);
    b.text(6, 1);
    auto& model = b.build();
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = third; });
    b.rebuildNow();
    model.deleteGap(second);
    EXPECT_EQ(b.start(second), 2);
    EXPECT_EQ(b.start(third), 7) << "the later gap keeps its length";
    EXPECT_DOUBLE_EQ(model.textClips.peek()[0].timelineStart, 3);
}

TEST(VideoEditorArrangement, DeleteAndDuplicateSelectionFollowThePrimarySelection)
{
    TwoLanes f;
    f.model.selectClip(f.a);
    f.model.duplicateSelection();
    EXPECT_EQ(f.model.clips.peek().size(), 7u);
    f.model.deleteSelection();
    EXPECT_EQ(f.model.clips.peek().size(), 6u);
    EXPECT_EQ(f.model.undoDepth(), 2);
}

// On a packed lane the proposed time only picks a place in the order. a spans 0..4 with its middle
// at 2, so 1.9 puts c in front of it and 6 puts c behind it.
TEST(VideoEditorDragging, AnOrderedLaneTakesOnlyANewOrder)
{
    TwoLanes f;
    f.model.placeClip(f.c, f.v1, 1.9, 100);
    EXPECT_EQ(order(f.model)[0], f.c) << "before the middle of the first clip";
    EXPECT_EQ(f.b.start(f.c), 0);
    f.model.placeClip(f.c, f.v1, 6, 100);
    EXPECT_EQ(f.b.start(f.a), 0);
    EXPECT_EQ(f.b.start(f.c), 4) << "past the middle of the last clip";
    EXPECT_EQ(f.model.undoDepth(), 2);

    f.model.isAudioMode = true;
    f.model.placeClip(f.s2, f.a1, 0, 100);
    EXPECT_EQ(f.b.start(f.s2), 0);
    EXPECT_EQ(f.b.start(f.s1), 2) << "in audio mode an audio lane is packed too";
}

// Audio lanes outside audio mode take drops at free times. 2.5 would overlap s1 and moves to its
// end at 3; -4 also ends at 3, since a 2 s clip does not fit before s1; 7 would overlap s2 and
// moves to 10.
TEST(VideoEditorDragging, AFreeDropIsPushedPastOverlapsAndFreezesTheTimeline)
{
    struct Case {
        double proposed;
        double expected;
    };
    // Lane: s1 at 1..3, s2 at 8..10; the dropped copy of s1 lasts 2 s. Snapping is off, so only overlaps move it.
    for (const Case c : {Case{2.5, 3}, Case{-4, 3}, Case{7, 10}, Case{5, 5}, Case{30, 30}}) {
        TwoLanes f;
        VideoEditorProjectBuilder& b = f.b;
        const Uuid dropped = f.model.duplicateTrack(f.a1).value();
        const Uuid clip = f.model.clipsOnTrack(dropped).front().id;
        // Clears the step left by duplicating the track, so that the depth of 1 below counts the
        // drop alone.
        f.model.clearUndoHistory();
        f.model.snappingEnabled = false;
        const double extent = f.model.timelineExtent.peek();
        f.model.placeClip(clip, f.a1, c.proposed, 100);
        EXPECT_DOUBLE_EQ(b.start(clip), c.expected) << c.proposed;
        EXPECT_EQ(f.model.trackIDOfClip(clip), f.a1);
        // The extent grows only when the clip ends past it: dropped at 30 the clip ends at 32,
        // while at 10 it ends at 12 and the extent stays 13.
        EXPECT_DOUBLE_EQ(f.model.timelineExtent.peek(), std::max(extent, c.expected + 2));
        // The drop writes an explicit start into every clip, including a and y, which had none, so
        // no clip on another lane shifts.
        for (const auto& each : f.model.clips.peek())
            EXPECT_TRUE(each.timelineStart.has_value());
        EXPECT_EQ(b.start(f.c), 10) << "other lanes keep their places";
        EXPECT_EQ(b.start(f.y), 7);
        EXPECT_EQ(f.model.selectedClipID.peek(), clip);
        EXPECT_EQ(f.model.selectedTrackID.peek(), f.a1);
        EXPECT_EQ(f.model.undoDepth(), 1);
    }
}

// Either edge can snap, and the whole clip moves with it. The end at 9.04 goes to 9, which puts
// the start at 6; the linked text makes the same jump from 20 to 6. In the second drop, the start
// at 2.05 goes to 2.
TEST(VideoEditorDragging, AFreeDropSnapsAnEdgeAndCarriesItsLinkedText)
{
    VideoEditorProjectBuilder b;
    const Uuid lane = b.track(VideoEditorMediaKind::audio);
    const Uuid fixed = b.clip(lane, 2, 0);
    const Uuid moving = b.clip(lane, 3, 20);
    b.text(20, 1);
    auto& model = b.build();
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = moving; });
    b.rebuildNow();
    model.clearUndoHistory();
    model.currentTime = 9;
    model.placeClip(moving, lane, 6.04, 100); // its end (9.04) snaps to the playhead
    EXPECT_DOUBLE_EQ(b.start(moving), 6);
    EXPECT_DOUBLE_EQ(model.textClips.peek()[0].timelineStart, 6);
    EXPECT_DOUBLE_EQ(model.timelineExtent.peek(), 23) << "a drop that shortens the content keeps the extent";
    model.placeClip(moving, lane, 2.05, 100); // its start snaps to the fixed clip's end
    EXPECT_DOUBLE_EQ(b.start(moving), 2);
    EXPECT_EQ(b.start(fixed), 0);
}

} // namespace
