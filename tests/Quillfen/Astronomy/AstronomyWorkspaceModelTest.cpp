// The astronomy workspace model: clamping of dates, offsets and the camera, the playback loop on a
// manual clock, and the restart record.
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include "AstronomyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace quillfen;
using namespace std::chrono_literals;

namespace astronomy_workspace_model_test {

// Drives the astronomy model through its setters, its playback loop and its restart record, then
// reads the results back from its observable fields. The state under test is a reference date plus
// an offset in days, which together give the displayed date; playback moves the offset and leaves
// the reference alone. "Now" is passed in as an argument and the loop sleeps on a manual clock, so
// playback moves on when a test calls advance(), and step counts are exact. Expected dates are
// built in UTC, so the machine's own time zone does not matter.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return astronomytesting::utcDate(year, month, day, hour, minute, second);
}

class AstronomyWorkspaceModelTest : public ::testing::Test {
protected:
    AstronomyWorkspaceModelTest() { astronomytesting::ensureApplication(); }
    // A test's local model is already gone when this runs, but its loop may still be winding down.
    // The wait of up to two seconds comes before the clock member is destroyed and keeps one
    // test's tasks from being counted in the next.
    ~AstronomyWorkspaceModelTest() override { TaskHandle::drain(std::chrono::seconds(2)); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(AstronomyWorkspaceModelTest, FreshModelFollowsTheCurrentDateWithTheStandardView)
{
    const AstronomyWorkspaceModel model(utc(2027, 3, 4, 12), clock);
    EXPECT_TRUE(model.followsCurrentDate.peek());
    EXPECT_EQ(model.speed.peek(), AstronomyPlaybackSpeed::month);
    EXPECT_EQ(model.selectedBody.peek(), SolarSystemBody::earth);
    EXPECT_EQ(model.orbitalZoom.peek(), 1.0);
    EXPECT_EQ(model.orbitalYawDegrees.peek(), -18.0);
    EXPECT_EQ(model.orbitalTiltDegrees.peek(), 42.0);
    EXPECT_EQ(model.offsetDays.peek(), 0.0);
    EXPECT_EQ(model.displayedDate(), utc(2027, 3, 4, 12));
    // The constructor clamps as well: a start date in 1700 shows as the first supported day.
    EXPECT_EQ(AstronomyWorkspaceModel(utc(1700, 1, 1), clock).displayedDate(), utc(1800, 1, 1));
}

TEST_F(AstronomyWorkspaceModelTest, DatesAndOffsetsAreClampedIntoTheSupportedRange)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.setDate(utc(1700, 6, 1));
    EXPECT_EQ(model.referenceDate.peek(), utc(1800, 1, 1));
    EXPECT_FALSE(model.followsCurrentDate.peek());

    // A date past the end lands on the last supported second. The offset range then has no room
    // upwards, while the lower side keeps its full 3652.5 days, which is ten years of 365.25 days.
    model.setDate(utc(2100, 1, 1));
    EXPECT_EQ(model.referenceDate.peek(), utc(2050, 12, 31, 23, 59, 59));
    EXPECT_EQ(model.offsetDayRange(), std::make_pair(-3652.5, 0.0));

    model.setDate(utc(2050, 6, 1));
    // From 1 June to the end of December there are 30+31+31+30+31+30+31 = 214 days, and the last
    // supported instant is one second short of that. This is less than 3652.5, so the date bound
    // sets the limit here.
    EXPECT_DOUBLE_EQ(model.offsetDayRange().second, (214 * 86400.0 - 1) / 86400.0);

    model.jumpToNow(utc(2027, 3, 4));
    EXPECT_TRUE(model.followsCurrentDate.peek());
    // From 2027 both sides have the full ten years, so 5000 is cut to 3652.5. Setting an offset
    // also ends following the current date.
    model.setOffsetDays(5000, false);
    EXPECT_EQ(model.offsetDays.peek(), 3652.5);
    EXPECT_FALSE(model.followsCurrentDate.peek());
    // NaN compares false with everything, so an ordinary clamp could let it through; here it must
    // come out as the lower limit.
    model.setOffsetDays(std::nan(""), false);
    EXPECT_EQ(model.offsetDays.peek(), -3652.5);

    // Near the lower bound the range narrows below.
    model.setDate(utc(1801, 1, 1));
    // 1800 was not a leap year, so exactly 365 days lie between the reference and the lower bound.
    EXPECT_DOUBLE_EQ(model.offsetDayRange().first, -365.0);
}

TEST_F(AstronomyWorkspaceModelTest, RefreshMovesTheReferenceOnlyWhileFollowing)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.refreshCurrentDate(utc(2027, 3, 5));
    EXPECT_EQ(model.referenceDate.peek(), utc(2027, 3, 5));
    // Moving the offset stops the following, so the second refresh must leave both the reference
    // of 5 March and the offset of 3 untouched.
    model.setOffsetDays(3, false);
    model.refreshCurrentDate(utc(2027, 3, 9));
    EXPECT_EQ(model.referenceDate.peek(), utc(2027, 3, 5));
    EXPECT_EQ(model.offsetDays.peek(), 3.0);
}

TEST_F(AstronomyWorkspaceModelTest, OrbitalViewIsClampedAndYawReduced)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    // Zoom and tilt are clamped, but yaw is reduced by whole turns: 725 - 720 = 5.
    model.setOrbitalView(10, 725, -200);
    EXPECT_EQ(model.orbitalZoom.peek(), 3.0);
    EXPECT_EQ(model.orbitalYawDegrees.peek(), 5.0);
    EXPECT_EQ(model.orbitalTiltDegrees.peek(), -180.0);
    // An empty argument leaves its value as it was. The reduction keeps the sign, so -370 becomes
    // -10 and not 350.
    model.setOrbitalView(std::nullopt, -370, std::nullopt);
    EXPECT_EQ(model.orbitalYawDegrees.peek(), -10.0);
    EXPECT_EQ(model.orbitalZoom.peek(), 3.0);
    model.setOrbitalView(std::nan(""), std::nullopt, std::nan(""));
    EXPECT_EQ(model.orbitalZoom.peek(), 0.55);
    EXPECT_EQ(model.orbitalTiltDegrees.peek(), -180.0);
    model.resetOrbitalView();
    EXPECT_EQ(model.orbitalZoom.peek(), 1.0);
    EXPECT_EQ(model.orbitalYawDegrees.peek(), -18.0);
    EXPECT_EQ(model.orbitalTiltDegrees.peek(), 42.0);
}

// A fresh model already has the standard view, a zero offset and no playback, so resetting and
// pausing write values equal to the present ones. Observers must stay silent, and pausing must not
// create a task.
TEST_F(AstronomyWorkspaceModelTest, EqualWritesNotifyNobody)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    int changes = 0;
    auto connection = model.orbitalZoom.observe([&] { ++changes; });
    auto offsets = model.offsetDays.observe([&] { ++changes; });
    model.resetOrbitalView();
    model.pause();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.playbackTask().isValid());
}

TEST_F(AstronomyWorkspaceModelTest, PlaybackStepsOncePerTwentiethOfASecond)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.play();
    model.play(); // a second call starts no second loop
    EXPECT_TRUE(model.isPlaying.peek());
    // One sleeper proves there is one loop; a second would double the speed of playback.
    EXPECT_EQ(clock->sleeperCount(), 1);
    // One advance covers many sleeps: the loop wakes every 50 ms, so a second gives 20 steps, and
    // month speed is 30 days per second.
    clock->advance(1s);
    EXPECT_NEAR(model.offsetDays.peek(), 30.0, 1e-9); // twenty steps of 1.5 days
    EXPECT_FALSE(model.followsCurrentDate.peek());

    // The speed is read when the loop wakes, not when it goes to sleep. Both steps in the next 100
    // ms therefore add 1/20 day, giving 30.1; a step still at the old speed would add 1.5.
    model.speed = AstronomyPlaybackSpeed::day;
    clock->advance(100ms);
    EXPECT_NEAR(model.offsetDays.peek(), 30.1, 1e-9);

    // Pausing drops the task and also removes its pending sleep from the clock, so later time
    // moves nothing.
    model.pause();
    EXPECT_FALSE(model.playbackTask().isValid());
    clock->advance(1s);
    EXPECT_NEAR(model.offsetDays.peek(), 30.1, 1e-9);
    EXPECT_EQ(clock->sleeperCount(), 0);
}

TEST_F(AstronomyWorkspaceModelTest, LongPlaybackKeepsOneLoopAndOneSleep)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.speed = AstronomyPlaybackSpeed::day;
    // The running count is shared by the whole process, so the test compares with the count before
    // play() and not with zero.
    const int before = TaskHandle::runningCount();
    model.play();
    for (int step = 0; step < 2000; ++step) {
        // Advancing by a single step lets the counts be checked between steps, where a leaked
        // sleep or task would show at once. In total 2000 steps of 0.05 days make 100 days.
        clock->advance(50ms);
        ASSERT_EQ(clock->sleeperCount(), 1);
        ASSERT_EQ(TaskHandle::runningCount(), before + 1);
    }
    EXPECT_NEAR(model.offsetDays.peek(), 100.0, 1e-6);
    model.pause();
}

TEST_F(AstronomyWorkspaceModelTest, PlaybackAtYearSpeedStopsAtTheOffsetLimit)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.speed = AstronomyPlaybackSpeed::year;
    model.play();
    clock->advance(200 * 50ms);
    EXPECT_TRUE(model.isPlaying.peek()); // 200 additions of 18.2625 fall just short
    EXPECT_LT(model.offsetDays.peek(), 3652.5);
    // Year speed adds 365.25 / 20 = 18.2625 days a step. The 201st step would pass the limit, so
    // it is clamped to exactly 3652.5, and reaching the limit clears both the playing flag and the
    // task.
    clock->advance(50ms);
    EXPECT_EQ(model.offsetDays.peek(), 3652.5);
    EXPECT_FALSE(model.isPlaying.peek());
    EXPECT_FALSE(model.playbackTask().isValid());
}

TEST_F(AstronomyWorkspaceModelTest, PlaybackAtTheLastSupportedInstantStopsAfterOneStep)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    // The reference is clamped to the last supported second, where the largest offset is 0. The
    // first step's 1.5 days are clamped back to 0, which counts as reaching the limit.
    model.setDate(utc(2100, 1, 1));
    model.play();
    clock->advance(50ms);
    EXPECT_FALSE(model.isPlaying.peek());
    EXPECT_EQ(model.offsetDays.peek(), 0.0);
}

TEST_F(AstronomyWorkspaceModelTest, DirectWriteOfIsPlayingEndsTheLoopAtItsNextStep)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    model.play();
    // Unlike pause(), a plain write does not cancel the sleep. The loop wakes once more, sees the
    // flag is false and returns before adding to the offset.
    model.isPlaying = false;
    clock->advance(50ms);
    EXPECT_EQ(model.offsetDays.peek(), 0.0);
    EXPECT_EQ(clock->sleeperCount(), 0);
    EXPECT_TRUE(model.playbackTask().isFinished());
}

TEST_F(AstronomyWorkspaceModelTest, ALoopOutlivingItsModelEndsQuietly)
{
    auto model = std::make_unique<AstronomyWorkspaceModel>(utc(2027, 3, 4), clock);
    model->play();
    // The model dies while its loop is asleep on the clock, which the fixture keeps alive. When
    // woken, the loop must notice this and end without touching the model or sleeping again.
    model.reset();
    clock->advance(100ms);
    EXPECT_EQ(clock->sleeperCount(), 0);
}

TEST_F(AstronomyWorkspaceModelTest, RestoreMapsUnknownNamesAndKeepsTheStoredOffset)
{
    AstronomyWorkspaceModel model(utc(2027, 3, 4), clock);
    AstronomyRestartState state;
    state.referenceDate = utc(2030, 1, 1);
    state.followsCurrentDate = false;
    state.offsetDays = 9000;
    state.speed = "weekly";
    state.selectedBody = "Pluto";
    state.zoom = 10;
    state.yaw = 725;
    state.tilt = -200;
    // Starting from year shows that the unknown name "weekly" really sets month, and does not just
    // leave the previous speed in place.
    model.speed = AstronomyPlaybackSpeed::year;
    model.restore(state);
    EXPECT_EQ(model.speed.peek(), AstronomyPlaybackSpeed::month);
    EXPECT_EQ(model.selectedBody.peek(), SolarSystemBody::earth);
    // Restoring keeps the offset beyond the 3652.5 limit. The displayed date is still bounded:
    // 9000 days after 2030 falls in 2054, so the upper bound is shown. The next ordinary
    // setOffsetDays() call clamps the stored value.
    EXPECT_EQ(model.offsetDays.peek(), 9000.0);
    EXPECT_EQ(model.displayedDate(), AstronomyWorkspaceModel::upperDateBound());
    EXPECT_EQ(model.orbitalZoom.peek(), 3.0);
    EXPECT_EQ(model.orbitalYawDegrees.peek(), 5.0);
    model.setOffsetDays(model.offsetDays.peek(), false);
    EXPECT_EQ(model.offsetDays.peek(), 3652.5);

    state.speed = "day";
    state.selectedBody = "Mars";
    state.wasPlaying = true;
    // A record saved during playback starts the loop again. The record read back then holds the
    // values after clamping, so the tilt is -180 and not the -200 that went in.
    model.restore(state);
    EXPECT_TRUE(model.isPlaying.peek());
    const AstronomyRestartState saved = model.restartState();
    EXPECT_EQ(saved.speed, "day");
    EXPECT_EQ(saved.selectedBody, "Mars");
    EXPECT_TRUE(saved.wasPlaying);
    EXPECT_EQ(saved.tilt, -180.0);
    model.pause();
}

} // namespace astronomy_workspace_model_test
