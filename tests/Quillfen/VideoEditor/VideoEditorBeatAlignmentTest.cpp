/*
 * Aligns the clips of small built projects to lists of beats and checks the cuts that result. A
 * clip's end moves by changing its end trim, the clips behind it shift along, and the next end is
 * measured from its shifted place; the last clip of a lane is left as it is. Around this the tests
 * pin which beats count, how far an end can move, and what happens to undo, fades and speed.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// Three 2 s clips cut from 5 s sources (3 s to spare at the end) on one video lane.
struct BeatLane {
    // Initialisation follows the order of declaration, which matters here: the tracks come before
    // the clips put on them, and the build comes last. The model is a reference obtained from the
    // builder, so it is used only while the builder lives.
    VideoEditorProjectBuilder b;
    Uuid lane = b.track();
    Uuid audioLane = b.track(VideoEditorMediaKind::audio);
    Uuid first = b.clip(lane, 5, std::nullopt, {.trimEnd = 3});
    Uuid second = b.clip(lane, 5, std::nullopt, {.trimEnd = 3});
    Uuid third = b.clip(lane, 5, std::nullopt, {.trimEnd = 3});
    Uuid sound1 = b.clip(audioLane, 5, std::nullopt, {.trimEnd = 3});
    Uuid sound2 = b.clip(audioLane, 5, std::nullopt, {.trimEnd = 3});
    VideoEditorModel& model = b.build();
};

// The beats are unsorted and mixed with negative, infinite and NaN values, which are ignored. The
// first end at 2 is nearer to 2.1 than to 1.8; that moves the second end from 4 to 4.1, from where
// 4.2 is nearest.
TEST(VideoEditorBeatAlignment, EndsMoveToTheNearestBeatAndLaterClipsFollow)
{
    BeatLane f;
    const double inf = std::numeric_limits<double>::infinity();
    const auto changes
        = f.model.alignClipsToBeats({4.2, -1, 2.1, std::numeric_limits<double>::quiet_NaN(), 0.5, inf, 1.8});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].clipID, f.first);
    EXPECT_NEAR(changes[0].previousEnd, 2, 1e-9);
    EXPECT_NEAR(changes[0].alignedEnd, 2.1, 1e-9);
    EXPECT_EQ(changes[1].clipID, f.second);
    EXPECT_NEAR(changes[1].previousEnd, 4.1, 1e-9);
    EXPECT_NEAR(changes[1].alignedEnd, 4.2, 1e-9);
    // Lengthening the clip by 0.1 s takes 0.1 s from its trim of 3.
    EXPECT_NEAR(f.b.find(f.first)->trimEnd, 2.9, 1e-9);
    EXPECT_NEAR(f.b.start(f.third), 4.2, 1e-9);
    EXPECT_NEAR(f.b.find(f.third)->timelineDuration(), 2, 1e-9) << "the last clip keeps its length";
    EXPECT_DOUBLE_EQ(f.b.find(f.sound1)->trimEnd, 3) << "audio lanes are untouched";
    EXPECT_NEAR(f.model.timelineExtent.peek(), 6.2, 1e-9);
    // The whole alignment is one undo step, however many clips it moved.
    EXPECT_EQ(f.model.undoDepth(), 1);
    EXPECT_TRUE(f.model.isRebuilding.peek());
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.b.find(f.first)->trimEnd, 3);
}

TEST(VideoEditorBeatAlignment, NothingReachableChangesNothing)
{
    struct Case {
        const char* name;
        std::vector<double> beats;
    };
    // The clips could reach 5 s and 7 s at most with all their source used, so 7.5 is out of
    // range. The beat at 2.0005 is so close to the first end that it counts as already met, and
    // too close to the second clip's start to serve as its end.
    const Case cases[] = {
        {"no beats", {}},
        {"only invalid beats", {-2, std::numeric_limits<double>::quiet_NaN()}},
        {"closer than 0.05 s after the start", {0.04}},
        {"past the end of every source", {7.5}},
        {"already on the beat", {2.0005}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so the undo depth of 0 refers to that case only.
        BeatLane f;
        const auto before = f.model.captureUndoState();
        EXPECT_TRUE(f.model.alignClipsToBeats(c.beats).empty()) << c.name;
        EXPECT_EQ(f.model.captureUndoState(), before) << c.name;
        EXPECT_EQ(f.model.undoDepth(), 0) << c.name;
        EXPECT_FALSE(f.model.isRebuilding.peek()) << c.name;
    }

    VideoEditorProjectBuilder single;
    // The only clip is also the last of its lane, so its end stays although the beats are within
    // reach.
    single.clip(single.track(), 5, std::nullopt, {.trimEnd = 3});
    EXPECT_TRUE(single.build().alignClipsToBeats({1, 2.5}).empty()) << "a lane of one clip";
}

// Both beats are 0.5 s from the end at 2. The clip shrinks to 1.5 s while its fades need 2 s
// together: the fade-in keeps its 1.5 s and the fade-out gives way to 0.
TEST(VideoEditorBeatAlignment, TiesTakeTheEarlierBeatAndFadesShrinkToFit)
{
    BeatLane f;
    f.model.clips.mutate([&](auto& clips) {
        clips[0].fadeIn = 1.5;
        clips[0].fadeOut = 0.5;
    });
    const auto changes = f.model.alignClipsToBeats({1.5, 2.5});
    ASSERT_FALSE(changes.empty());
    EXPECT_NEAR(changes[0].alignedEnd, 1.5, 1e-9);
    const auto* first = f.b.find(f.first);
    EXPECT_NEAR(first->timelineDuration(), 1.5, 1e-9);
    EXPECT_NEAR(first->fadeIn, 1.5, 1e-9);
    EXPECT_NEAR(first->fadeOut, 0, 1e-9);
}

TEST(VideoEditorBeatAlignment, TheEndTrimIsMeasuredInSourceTimeThroughTheSpeed)
{
    VideoEditorProjectBuilder b;
    const Uuid lane = b.track();
    // Ten seconds of source less 6 s of trim leave 4 s to play.
    VideoEditorClip fast = VideoEditorProjectBuilder::makeClip(10, {.trimEnd = 6});
    fast.animation.rate = 2;
    fast.trackID = lane;
    fast.rebuildTimeMap(); // 4 s of source in 2 s
    const Uuid id = b.clip(fast);
    // A second clip is needed because the last clip of a lane is not aligned.
    b.clip(lane, 2);
    auto& model = b.build();
    ASSERT_NEAR(b.find(id)->timelineDuration(), 2, 1e-9);
    model.alignClipsToBeats({3});
    // The end moves from 2 to 3 s. At double speed that takes 2 s of source, so the trim falls
    // from 6 to 4.
    EXPECT_NEAR(b.find(id)->trimEnd, 4, 1e-9) << "one more timeline second is two source seconds";
}

} // namespace
