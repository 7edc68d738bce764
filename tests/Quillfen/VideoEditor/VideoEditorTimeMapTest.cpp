/*
 * Checks how a clip's base rate, speed keyframes and trim range become a map of pieces between
 * source seconds and timeline seconds. A map is built from an animation and a range; its full
 * segments cover the source from zero, while its segments cover the used range with the timeline
 * restarted at zero, and the origin links the two. Most expectations are worked out by hand, and
 * the rest check that the pieces join and that lookups in both directions undo each other.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen::videoeditor_time_map_test {

namespace {

using Segment = VideoEditorTimeMap::Segment;

// Each point is a keyframe's source time and its speed; `rate` is the clip's base rate, which
// counts when there are no speed keyframes.
VideoEditorClipAnimation withSpeeds(std::vector<std::pair<double, double>> points, double rate = 1)
{
    VideoEditorClipAnimation animation;
    animation.rate = rate;
    std::vector<VideoEditorKeyframe> keyframes;
    for (const auto& [time, speed] : points)
        keyframes.push_back({Uuid::random(), time, speed, 0, {}});
    animation.setKeyframes(keyframes, VideoEditorKeyframeProperty::speed);
    return animation;
}

// The pieces follow each other without gaps in both clocks.
void expectContiguous(const std::vector<Segment>& pieces)
{
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].sourceStart, pieces[i - 1].sourceStart + pieces[i - 1].sourceDuration, 1e-9) << i;
        EXPECT_NEAR(pieces[i].start, pieces[i - 1].start + pieces[i - 1].duration, 1e-9) << i;
        EXPECT_GT(pieces[i].sourceDuration, 0) << i;
    }
}

} // namespace

TEST(VideoEditorTimeMap, ABaseRateScalesTheTrimmedRangeAndTheFullSource)
{
    const VideoEditorTimeMap map(withSpeeds({}, 2), 1, 5);
    // A segment reads source start, source length, timeline start, timeline length. At rate 2 the
    // five source seconds take 2.5, the trim start at 1 falls at 1 / 2 = 0.5 on the full timeline,
    // and the used seconds 1 to 5 take 2.
    EXPECT_EQ(map.fullSegments, (std::vector<Segment>{{0, 5, 0, 2.5}}));
    EXPECT_EQ(map.origin, 0.5);
    EXPECT_EQ(map.segments, (std::vector<Segment>{{1, 4, 0, 2}}));
    EXPECT_EQ(map.end(), 2);
    EXPECT_EQ(map.sourceTime(1), 3);
    EXPECT_EQ(map.timelineTime(3), 1);
    // Source times before the used range lie before the clip's start.
    EXPECT_EQ(map.timelineTime(0), -0.5);
    for (double t : {-1.0, 0.0, 1.0, 2.0, 7.0})
        EXPECT_EQ(map.rate(t), 2) << t;
    EXPECT_EQ(map.sourceTime(-3), 1);
    EXPECT_EQ(map.sourceTime(30), 5);
}

TEST(VideoEditorTimeMap, ARateThatIsNotANumberPlaysAtNormalSpeed)
{
    const VideoEditorTimeMap map(withSpeeds({}, std::numeric_limits<double>::quiet_NaN()), 0, 3);
    EXPECT_EQ(map.segments, (std::vector<Segment>{{0, 3, 0, 3}}));
    EXPECT_EQ(map.rate(1), 1);
}

TEST(VideoEditorTimeMap, ASpeedKeyframeSplitsTheSourceAtItsTime)
{
    const VideoEditorTimeMap map(withSpeeds({{2, 0.5}}), 0, 6);
    // A single keyframe sets the speed on both sides of its time: two source seconds at 0.5 take
    // 4, the remaining four take 8. The split at the keyframe stays although both pieces run at
    // the same speed.
    EXPECT_EQ(map.fullSegments, (std::vector<Segment>{{0, 2, 0, 4}, {2, 4, 4, 8}}));
    EXPECT_EQ(map.segments, map.fullSegments);
    EXPECT_EQ(map.origin, 0);
    EXPECT_EQ(map.sourceTime(100), 6);
    EXPECT_EQ(map.timelineTime(6), 12);
    EXPECT_EQ(map.rate(5), 0.5);
    // A time on the boundary of two pieces resolves to the end of the earlier one.
    EXPECT_EQ(map.sourceTime(4), 2);
    EXPECT_EQ(map.timelineTime(2), 4);
}

TEST(VideoEditorTimeMap, ALinearRampIsSlicedEvenlyInTimelineTime)
{
    const VideoEditorTimeMap map(withSpeeds({{0, 1}, {4, 2}}), 0, 4);
    ASSERT_EQ(map.segments.size(), 67U);
    expectContiguous(map.segments);
    // The speed rises evenly in timeline time, so its mean is 1.5 and four source seconds take 4 /
    // 1.5, about 2.67.
    EXPECT_NEAR(map.end(), 4 / 1.5, 1e-9);
    // Each slice plays at the speed in its middle: the first at 1 + 0.5 / 67 = 1.0075, the last at
    // 2 - 0.5 / 67 = 1.9925. The exact speeds 1 and 2 therefore do not appear at the ends.
    EXPECT_NEAR(map.rate(0), 1.0075, 1e-4);
    EXPECT_NEAR(map.rate(map.end()), 1.9925, 1e-4);
    EXPECT_NEAR(map.sourceTime(map.end()), 4, 1e-9);
    const double slice = map.end() / 67;
    for (const Segment& piece : map.segments)
        EXPECT_NEAR(piece.duration, slice, 1e-9);
    // Lookups in both directions agree.
    for (double s : {0.3, 1.0, 2.5, 3.9})
        EXPECT_NEAR(map.sourceTime(map.timelineTime(s)), s, 1e-9) << s;
}

TEST(VideoEditorTimeMap, TrimmingAnEasedRampKeepsTheFullMapsTimingOfTheUsedRange)
{
    VideoEditorClipAnimation animation = withSpeeds({{0, 0.5}, {4, 3}});
    // The curve on the first keyframe shapes the ramp towards the next one, an ease in and out.
    animation.speed[0].curve = {true, 0.42, 0, 0.58, 1};
    const VideoEditorTimeMap full(animation, 0, 4);
    const VideoEditorTimeMap trimmed(animation, 1, 3);

    expectContiguous(trimmed.segments);
    EXPECT_EQ(trimmed.fullSegments, full.fullSegments);
    EXPECT_NEAR(trimmed.origin, full.timelineTime(1), 1e-9);
    EXPECT_EQ(trimmed.segments.front().start, 0);
    EXPECT_EQ(trimmed.segments.front().sourceStart, 1);
    EXPECT_NEAR(trimmed.end(), full.timelineTime(3) - full.timelineTime(1), 1e-9);
    // Clip time t in the trimmed map is t plus the origin in the full one. Trimming thus cuts a
    // window out of the eased ramp instead of fitting the ease to the shorter range.
    for (double t : {0.0, 0.3 * trimmed.end(), 0.7 * trimmed.end(), trimmed.end()})
        EXPECT_NEAR(trimmed.sourceTime(t), full.sourceTime(t + trimmed.origin), 1e-9) << t;
}

TEST(VideoEditorTimeMap, APanKeyframeBeyondTheRangeExtendsOnlyTheFullMap)
{
    VideoEditorClipAnimation animation;
    animation.setKeyframes({{Uuid::random(), 10, 0.2, 0, {}}}, VideoEditorKeyframeProperty::cropPan);
    const VideoEditorTimeMap map(animation, 0, 5);
    // The full map reaches to the keyframe at 10 s, past the trim end at 5. A pan keyframe does
    // not alter the speed, so there is one piece at normal rate.
    EXPECT_EQ(map.fullSegments, (std::vector<Segment>{{0, 10, 0, 10}}));
    EXPECT_EQ(map.segments, (std::vector<Segment>{{0, 5, 0, 5}}));
}

TEST(VideoEditorTimeMap, AReversedRangeIsWidenedToAMicrosecond)
{
    // The end at 2 lies before the start at 3. The start wins and the range becomes 3 to 3.000001,
    // so the map still has a piece of positive length.
    const VideoEditorTimeMap map(withSpeeds({}), 3, 2);
    ASSERT_EQ(map.segments.size(), 1U);
    EXPECT_NEAR(map.segments[0].start, 0, 1e-12);
    EXPECT_NEAR(map.segments[0].duration, 0.000001, 1e-12);
    EXPECT_EQ(map.segments[0].sourceStart, 3);
    EXPECT_NEAR(map.origin, 3, 1e-12);
}

TEST(VideoEditorTimeMap, ManyRampsShareTheBudgetOfPieces)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back(i * 0.5, i % 2 == 0 ? 4 : 0.1);
    const VideoEditorTimeMap map(withSpeeds(points), 0, 40);
    // 64 keyframes make 63 ramps of 64 pieces each, 4032, and one more piece holds the last speed
    // from 31.5 to 40.
    EXPECT_EQ(map.fullSegments.size(), 4033U);
    EXPECT_EQ(map.segments, map.fullSegments);
    expectContiguous(map.segments);
    EXPECT_NEAR(map.sourceTime(map.end()), 40, 1e-9);
}

TEST(VideoEditorTimeMap, SpeedMapsOfClipsAsATable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> speeds;
        double rate, trimStart, trimEnd;
        double length; // seconds on the timeline
        double at, source; // the source second shown at clip time `at`
        double tolerance;
    };
    // The linear ramp has a base rate of 3 and still takes 4 / 1.5 seconds, because speed
    // keyframes replace the base rate. The slow start spends 1 / 0.25 = 4 s, then 0.5 / 2.125 on
    // the ramp at its mean speed and 1.5 / 4 = 0.375 on the rest. A speed of 0.01 plays at 0.1, so
    // one source second takes 10.
    const Case cases[] = {
        {"half speed", {}, 0.5, 0, 4, 8, 2, 1, 1e-12},
        {"four times, trimmed", {}, 4, 2, 10, 2, 1, 6, 1e-12},
        {"speed held by keyframes, trimmed", {{0, 2}, {4, 2}}, 1, 1, 3, 1, 0.5, 2, 1e-12},
        {"linear ramp 1 to 2", {{0, 1}, {4, 2}}, 3, 0, 4, 4 / 1.5, 4 / 1.5, 4, 1e-9},
        {"slow start, then fast", {{1, 0.25}, {1.5, 4}}, 1, 0, 3, 4 + 0.5 / 2.125 + 0.375, 4, 1, 1e-3},
        {"speed below the floor", {{0, 0.01}}, 1, 0, 1, 10, 5, 0.5, 1e-9},
    };
    for (const Case& c : cases) {
        const VideoEditorTimeMap map(withSpeeds(c.speeds, c.rate), c.trimStart, c.trimEnd);
        EXPECT_NEAR(map.end(), c.length, c.tolerance) << c.name;
        EXPECT_NEAR(map.sourceTime(c.at), c.source, c.tolerance) << c.name;
        expectContiguous(map.segments);
        // Going to the source and back has to return the same clip time, both ends included.
        for (double f : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            const double t = f * map.end();
            EXPECT_NEAR(map.timelineTime(map.sourceTime(t)), t, 1e-9) << c.name << " at " << t;
        }
    }
}

TEST(VideoEditorTimeMap, AnEmptyMapAnswersWithoutPieces)
{
    // A map built without a clip has no pieces to look up: times come back as 0, and the rate as
    // 1, normal speed.
    const VideoEditorTimeMap map;
    EXPECT_EQ(map.end(), 0);
    EXPECT_EQ(map.sourceTime(3), 0);
    EXPECT_EQ(map.timelineTime(3), 0);
    EXPECT_EQ(map.rate(3), 1);
}

} // namespace quillfen::videoeditor_time_map_test
