/*
 * Checks how the model drives a preview player through play, pause, seek, frame steps, end of
 * item, idle release and restart. Each test works on a fixture whose builder owns the model, a
 * fake player and a manual clock: the test calls the model, sets the player's time by hand, then
 * advances the clock so that the model's timers run. What the model told the player is read back
 * from the player's recorded seeks, item and end handler. Nothing moves in time unless the clock
 * is advanced, so a check made right after a call sees its immediate effect.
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

// An editor with one video clip of `seconds` on the video track, built into a composition.
struct TransportFixture {
    // Zero seconds means no clip and no rebuild, which leaves the timeline without a duration to
    // play.
    explicit TransportFixture(double seconds = 2)
        : clipID(seconds > 0 ? builder.clip(builder.tracks().front().id, seconds) : Uuid())
        , model(builder.build())
    {
        if (seconds > 0)
            builder.rebuildNow();
    }

    quillfen::testing::FakeVideoEditorPreviewPlayer& player() { return builder.engine->fakePlayer; }

    // The order of these members matters, as they are initialized in it: the builder comes first,
    // then the clip is added to it, and build() runs last, so that it finds the clip.
    quillfen::testing::VideoEditorProjectBuilder builder{true};
    Uuid clipID;
    VideoEditorModel& model;
    std::shared_ptr<ManualClock>& clock = builder.clock;
};

TEST(VideoEditorTransport, PlayNeedsADurationAndRestartsFromTheBeginningNearTheEnd)
{
    TransportFixture empty(0);
    empty.model.play();
    EXPECT_FALSE(empty.model.isPlaying.peek());
    EXPECT_EQ(empty.player().plays, 0);

    TransportFixture f;
    ASSERT_DOUBLE_EQ(f.model.duration.peek(), 2);
    // 1.99 s is 0.01 s short of the end, near enough for play to start over at 0 rather than run
    // out at once.
    f.model.seek(1.99);
    f.model.play();
    EXPECT_TRUE(f.model.isPlaying.peek());
    EXPECT_TRUE(f.player().playing);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0);
    EXPECT_DOUBLE_EQ(f.player().seeks.back(), 0);
    EXPECT_TRUE(f.model.playbackTimerRuns());
    ASSERT_TRUE(f.player().playedToEnd);

    f.model.pause();
    EXPECT_FALSE(f.player().playing);
    EXPECT_FALSE(f.model.playbackTimerRuns());
    EXPECT_FALSE(f.player().playedToEnd) << "the end handler is removed by pause";
}

TEST(VideoEditorTransport, ThePlaybackClockFollowsThePlayerAndParksAtTheEnd)
{
    TransportFixture f;
    f.model.play();
    // The model's time is read from the player on a clock tick, so this value shows up only after
    // the advance.
    f.player().time = 0.5;
    f.clock->advance(100ms);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0.5);

    f.player().time = std::numeric_limits<double>::quiet_NaN();
    f.clock->advance(100ms);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0.5) << "an unknown player time leaves the playhead";

    // 0.015 s before the end already counts as the end. The playhead is put on exactly 2, not left
    // at 1.985, and the player is sought there too.
    f.player().time = 1.985;
    f.clock->advance(100ms);
    EXPECT_FALSE(f.model.isPlaying.peek());
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 2);
    EXPECT_DOUBLE_EQ(f.player().seeks.back(), 2);
    EXPECT_FALSE(f.model.playbackTimerRuns());

    f.player().time = 0.3;
    f.clock->advance(300ms);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 2) << "the clock stops with playback";
}

TEST(VideoEditorTransport, TheEndOfTheItemStopsPlaybackOnlyForTheItemThatPlays)
{
    TransportFixture f;
    f.model.seek(0.5);
    f.model.play();
    // A copy is kept so that the handler can be called again once playback has stopped, as a late
    // end notice would.
    const auto ended = f.player().playedToEnd;
    ASSERT_TRUE(ended);
    ended();
    EXPECT_FALSE(f.model.isPlaying.peek());
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 2);

    f.model.seek(0.5);
    ended();
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0.5) << "ignored while not playing";

    f.model.play();
    // The new item has the same length of 2 s, so that only its identity can tell the model that
    // the notice is not for its own item.
    f.player().item = std::make_shared<quillfen::testing::FakeBuiltComposition>(2, VideoEditorRenderSnapshot{});
    f.player().playedToEnd();
    EXPECT_TRUE(f.model.isPlaying.peek()) << "ignored for an item the player no longer plays";
}

TEST(VideoEditorTransport, SeekingClampsToTheTimeline)
{
    TransportFixture f;
    int notes = 0;
    const auto watch = f.model.currentTime.observe([&] { ++notes; });
    f.model.seek(-1);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0);
    EXPECT_EQ(notes, 0) << "the playhead was already at 0";
    f.model.seek(50);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 2);
    EXPECT_DOUBLE_EQ(f.player().seeks.back(), 2);
    EXPECT_EQ(notes, 1);
    // NaN fails every comparison, so a plain clamp might let it through; here it has to come out
    // as 0.
    f.model.seek(std::nan(""));
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 0);
}

TEST(VideoEditorTransport, FrameStepsLandOnFrameBoundaries)
{
    struct Case {
        VideoEditorFrameRate rate;
        double length;
        double from;
        int direction;
        double expected;
    };
    // One frame at 25 frames a second, in seconds.
    const double frame25 = 0.04;
    // Direction 0 steps back like -1: from 2.0 to 1.96. A clip of 2 s at 25 frames a second has 50
    // frames, the last starting at 49 * 0.04 = 1.96, so a step forward from there stays. A time a
    // hair below a boundary counts as on it: 0.03999996 is frame 1, so the steps lead to frame 2
    // at 0.08 and to frame 0.
    const Case cases[] = {
        {VideoEditorFrameRate::fps2997, 10, 0, 1, 1001.0 / 30000},
        {VideoEditorFrameRate::fps30, 10, 0, -1, 0},
        {VideoEditorFrameRate::fps25, 10, 2.0, 1, 2.04},
        {VideoEditorFrameRate::fps25, 10, 2.0, 0, 1.96},
        {VideoEditorFrameRate::fps25, 2, 1.96, 1, 1.96}, // the last frame's start
        {VideoEditorFrameRate::fps25, 10, 0.999999 * frame25, 1, 2 * frame25},
        {VideoEditorFrameRate::fps25, 10, 0.999999 * frame25, -1, 0},
    };
    for (const auto& c : cases) {
        TransportFixture f(c.length);
        f.model.frameRate = c.rate;
        f.model.seek(c.from);
        // Playing first shows that a step stops playback. In the case from 1.96 of 2 s it also has
        // to leave the playhead alone: a restart from 0 would make the step end at 0.04.
        f.model.play();
        f.model.stepFrame(c.direction);
        EXPECT_FALSE(f.model.isPlaying.peek());
        EXPECT_NEAR(f.model.currentTime.peek(), c.expected, 1e-9)
            << rawValue(c.rate) << " from " << c.from << " direction " << c.direction;
    }
}

TEST(VideoEditorTransport, AHiddenIdlePreviewGivesUpItsItemAndGetsItBackOnUse)
{
    TransportFixture f;
    f.model.seek(1.25);
    f.model.pause();
    // The countdown to the release takes 15 s. The seek and pause after these 10 s must not start
    // it anew, so 5 s more are enough.
    f.clock->advance(10s);
    f.model.seek(1.5);
    f.model.pause();
    f.clock->advance(5s);
    EXPECT_EQ(f.player().item, nullptr) << "pauses and seeks do not extend a running countdown";
    EXPECT_TRUE(f.model.previewIsSuspended());

    f.model.play();
    EXPECT_EQ(f.player().item, f.model.composition());
    EXPECT_FALSE(f.model.previewIsSuspended());
    EXPECT_DOUBLE_EQ(f.player().seeks.back(), 1.5);
    EXPECT_TRUE(f.model.isPlaying.peek());

    f.model.pause();
    f.model.setPreviewPresented(true);
    f.clock->advance(20s);
    EXPECT_EQ(f.player().item, f.model.composition()) << "a preview on screen keeps its item";
    f.model.setPreviewPresented(false);
    f.clock->advance(15s);
    EXPECT_EQ(f.player().item, nullptr);
    f.model.setPreviewPresented(true);
    // Showing the preview is enough to bring the item back, without play or a seek, and the player
    // returns to the playhead.
    EXPECT_EQ(f.player().item, f.model.composition());
    EXPECT_DOUBLE_EQ(f.player().seeks.back(), 1.5);
}

TEST(VideoEditorTransport, NoReleaseWhileThePreviewIsNeeded)
{
    // Each entry sets one reason to keep the item, on a fixture of its own, so that no reason can
    // hide the failure of another.
    const std::pair<const char*, std::function<void(TransportFixture&)>> blockers[] = {
        {"presented", [](TransportFixture& f) { f.model.setPreviewPresented(true); }},
        {"playing", [](TransportFixture& f) { f.model.play(); }},
        {"trim preview", [](TransportFixture& f) { f.model.trimPreviewSourceTime = 0.5; }},
        {"exporting", [](TransportFixture& f) { f.model.isExporting = true; }},
        {"importing", [](TransportFixture& f) { f.model.isImporting = true; }},
        {"rebuilding", [](TransportFixture& f) { f.model.isRebuilding = true; }},
    };
    for (const auto& [name, block] : blockers) {
        TransportFixture f;
        f.model.pause();
        block(f);
        // Keeps the playing case going: the ticks read 0.5 s, well before the end at 2 s, so
        // playback does not stop and lose its hold on the item during the 15 s.
        f.player().time = 0.5;
        f.clock->advance(15s);
        EXPECT_NE(f.player().item, nullptr) << name;
        EXPECT_FALSE(f.model.previewIsSuspended()) << name;
    }
}

TEST(VideoEditorTransport, TheRestartRecordWaitsForTheFirstRebuildAndResumesPlayback)
{
    TransportFixture f(4);
    const VideoEditorRestartState record{1.5, f.clipID, std::nullopt, true};
    // Cleared so that a selection seen later can only come from the record.
    f.model.selectedClipID = std::nullopt;
    f.model.scheduleRebuild();
    bool done = false;
    CancellationSource source;
    // The captures of a coroutine lambda live in the lambda, not in the coroutine's frame, so it
    // is a local that outlasts the task.
    auto run = [&](CancellationToken token) -> QCoro::Task<> {
        co_await f.model.restore(record, token);
        done = true;
    };
    const TaskHandle restoring = TaskHandle::start([&](CancellationToken) { return run(source.token()); });
    // The scheduled rebuild is still outstanding after 50 ms, and the record must not be applied
    // in part: neither selection nor completion shows until 100 ms.
    f.clock->advance(50ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(f.model.selectedClipID.peek(), std::nullopt);
    f.clock->advance(50ms);
    EXPECT_TRUE(done);
    EXPECT_EQ(f.model.selectedClipID.peek(), f.clipID);
    EXPECT_DOUBLE_EQ(f.model.currentTime.peek(), 1.5);
    EXPECT_TRUE(f.model.isPlaying.peek());
    EXPECT_TRUE(f.player().playing);
    // A full round trip: the state taken from the model now equals the record it was restored
    // from.
    EXPECT_EQ(f.model.restartState(), record);
}

} // namespace
