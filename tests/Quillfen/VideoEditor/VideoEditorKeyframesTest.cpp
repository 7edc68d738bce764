/*
 * Checks how keyframes are cleaned, stored, eased and interpolated. Sanitising brings one keyframe
 * into range; setKeyframes leaves a whole list within the same limits and sorted by time, the
 * order interpolate's lists are also given in. Interpolate takes the pair around a time, turns the
 * position between them into a fraction, eases it with the earlier keyframe's curve and mixes
 * value and y. Speed keyframes can shape that fraction too, through the time map.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen::videoeditor_keyframes_test {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Each call draws a fresh id, so setKeyframes does not take two results for duplicates even at
// equal times; a test that needs a repeated id copies a keyframe instead.
VideoEditorKeyframe keyframe(double time, double value, double y = 0, VideoEditorKeyframeCurve curve = {})
{
    return {Uuid::random(), time, value, y, curve};
}

VideoEditorKeyframeCurve easedCurve()
{
    return {true, 0.33, 0, 0.67, 1};
}

} // namespace

TEST(VideoEditorKeyframes, SanitisingHoldsEachFieldWithinItsPropertysRange)
{
    struct Case {
        const char* name;
        VideoEditorKeyframeProperty property;
        VideoEditorKeyframe in;
        VideoEditorKeyframe want;
    };
    const Uuid id = Uuid::random();
    using P = VideoEditorKeyframeProperty;
    const VideoEditorKeyframeCurve linear;
    // The second handle is held between the first and 1 on both axes: x of 0.8 and 0.2 becomes 0.8
    // and 0.8, and a second height of 0.5 rises to 1 once the first is cut from 2 to 1. An
    // infinite coordinate takes its default, 0.67, not the limit 1.
    const Case cases[] = {
        {"negative time", P::speed, {id, -2, 1, 0, linear}, {id, 0, 1, 0, linear}},
        {"speed 0", P::speed, {id, 1, 0, 0, linear}, {id, 1, 0.1, 0, linear}},
        {"speed 10", P::speed, {id, 1, 10, 0, linear}, {id, 1, 4, 0, linear}},
        {"speed y -3", P::speed, {id, 1, 2, -3, linear}, {id, 1, 2, -1.5, linear}},
        {"pan 2", P::cropPan, {id, 1, 2, 0.4, linear}, {id, 1, 1.5, 0.4, linear}},
        {"pan -0.05 stays", P::cropPan, {id, 1, -0.05, -1.6, linear}, {id, 1, -0.05, -1.5, linear}},
        {"crossed handles", P::cropPan, {id, 0, 0, 0, {true, 0.8, -0.5, 0.2, 0.6}},
            {id, 0, 0, 0, {true, 0.8, 0, 0.8, 0.6}}},
        {"handles above 1", P::cropPan, {id, 0, 0, 0, {false, 1.4, 2, 3, 0.5}}, {id, 0, 0, 0, {false, 1, 1, 1, 1}}},
        {"non-finite handles", P::speed, {id, 0, 1, 0, {true, nan, nan, infinity, nan}},
            {id, 0, 1, 0, {true, 0.33, 0, 0.67, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.sanitized(c.property), c.want) << c.name;
}

TEST(VideoEditorKeyframes, SetKeyframesDropsNonFiniteEntriesSortsAndKeepsTheFirstOfAnId)
{
    VideoEditorClipAnimation animation;
    const VideoEditorKeyframe late = keyframe(3, 0.2);
    VideoEditorKeyframe earlyCopy = late;
    earlyCopy.time = 1;
    earlyCopy.value = -0.2;
    VideoEditorKeyframe nanHandles = keyframe(2, 0.1, 0, {true, nan, nan, nan, nan});
    const VideoEditorKeyframe tieA = keyframe(4, 1);
    const VideoEditorKeyframe tieB = keyframe(4, 2);
    // Three of the eight entries go for a non-finite time, value or y, while NaN handles are
    // repaired. Of the two sharing an id, the one at time 1 stays although late was passed first,
    // so "first" means earliest in time. Times 1, 2, 4 and 4 remain.
    animation.setKeyframes(
        {late, keyframe(nan, 0), keyframe(1, infinity), keyframe(1, 0, nan), tieA, nanHandles, tieB, earlyCopy},
        VideoEditorKeyframeProperty::cropPan);

    ASSERT_EQ(animation.pan.size(), 4U);
    EXPECT_EQ(animation.pan[0], earlyCopy);
    EXPECT_EQ(animation.pan[1].id, nanHandles.id);
    EXPECT_EQ(animation.pan[1].curve, (VideoEditorKeyframeCurve{true, 0.33, 0, 0.67, 1}));
    // Equal times keep the order they were given in.
    EXPECT_EQ(animation.pan[2], tieA);
    EXPECT_EQ(animation.pan[3], (VideoEditorKeyframe{tieB.id, 4, 1.5, 0, {}}));
    EXPECT_TRUE(animation.speed.empty());
}

TEST(VideoEditorKeyframes, SetKeyframesKeepsTheSixtyFourEarliestAndLeavesTheOtherListAlone)
{
    VideoEditorClipAnimation animation;
    animation.rate = 2;
    animation.preservesPitch = false;
    animation.pan = {keyframe(1, 0.5)};
    const auto pan = animation.pan;
    std::vector<VideoEditorKeyframe> keyframes;
    // Passed latest first, so sorting has to come before the cut: cutting the unsorted list would
    // keep times 69 down to 6 instead of 0 to 63.
    for (int i = 69; i >= 0; --i)
        keyframes.push_back(keyframe(i, 1));
    animation.setKeyframes(keyframes, VideoEditorKeyframeProperty::speed);

    ASSERT_EQ(animation.speed.size(), 64U);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(animation.speed[i].time, static_cast<double>(i));
    EXPECT_EQ(animation.pan, pan);
    EXPECT_EQ(animation.rate, 2);
    EXPECT_FALSE(animation.preservesPitch);
}

TEST(VideoEditorKeyframes, EasedProgressSolvesTheCurveBySixteenHalvings)
{
    const VideoEditorKeyframeCurve linear;
    EXPECT_EQ(linear.easedProgress(0.25), 0.25);
    EXPECT_EQ(linear.easedProgress(-1), 0);
    EXPECT_EQ(linear.easedProgress(2), 1);

    const VideoEditorKeyframeCurve eased = easedCurve();
    // The curve passes through 0.5 at parameter 0.5, but the search ends 2^-17 short of it; at
    // slope 1.5 that gives 0.5 - 0.0000114 = 0.4999886.
    EXPECT_NEAR(eased.easedProgress(0.5), 0.4999886, 1e-7);
    EXPECT_NEAR(eased.easedProgress(0.25), 0.1573070, 1e-7);
    // The fixed number of halvings never lands exactly on the ends.
    EXPECT_GT(eased.easedProgress(0), 0);
    // Sixteen halvings of 0 to 1 leave a span 2^-16 wide. Its middle is s = 2^-17, where the
    // height is about 3s², or 1.7e-10; the upper end mirrors this.
    EXPECT_NEAR(eased.easedProgress(0), 1.7e-10, 1e-10);
    EXPECT_LT(eased.easedProgress(1), 1);
    EXPECT_NEAR(eased.easedProgress(1), 1 - 1.7e-10, 1e-10);
}

TEST(VideoEditorKeyframes, InterpolationHoldsTheEndsAndEasesWithTheEarlierKeyframesCurve)
{
    using Sample = VideoEditorClipAnimation::Sample;
    EXPECT_FALSE(VideoEditorClipAnimation::interpolate({}, 1));

    const std::vector<VideoEditorKeyframe> single{keyframe(2, 0.3, -0.4)};
    for (double t : {0.0, 2.0, 9.0})
        EXPECT_EQ(VideoEditorClipAnimation::interpolate(single, t), (Sample{0.3, -0.4})) << t;

    const std::vector<VideoEditorKeyframe> list{
        keyframe(1, 0, 0), keyframe(3, 1, -1, easedCurve()), keyframe(5, 0, 1), keyframe(7, 0.5, 0.5)};
    struct Case {
        double time;
        Sample want;
        double tolerance;
    };
    // At 4 the fraction is (4 - 3) / (5 - 3) = 0.5, eased to 0.4999886. At 6.5 it is 0.75, so
    // value is 0.5 * 0.75 = 0.375 and y is 1 - 0.5 * 0.75 = 0.625. Tolerance 0 demands the exact
    // held values.
    const Case cases[] = {
        {0, {0, 0}, 0},
        {1, {0, 0}, 0},
        {2, {0.5, -0.5}, 1e-12}, // linear stretch
        {4, {1 - 0.4999886, -1 + 2 * 0.4999886}, 1e-6}, // eased stretch from the keyframe at 3
        {3, {1, -1}, 1e-9}, // on an eased keyframe: off by a hair toward the next
        {6.5, {0.375, 0.625}, 1e-12}, // found by halving among four keyframes
        {7, {0.5, 0.5}, 0},
        {100, {0.5, 0.5}, 0},
    };
    for (const Case& c : cases) {
        const auto got = VideoEditorClipAnimation::interpolate(list, c.time);
        ASSERT_TRUE(got) << c.time;
        EXPECT_NEAR(got->value, c.want.value, c.tolerance) << c.time;
        EXPECT_NEAR(got->y, c.want.y, c.tolerance) << c.time;
    }
}

TEST(VideoEditorKeyframes, KeyframesSharingATimeStepFromTheEarlierToTheLater)
{
    using Sample = VideoEditorClipAnimation::Sample;
    const std::vector<VideoEditorKeyframe> list{keyframe(0, 0), keyframe(2, 1), keyframe(2, 3), keyframe(4, 5)};
    // At exactly 2 the later of the pair answers. Just before, 1.999 / 2 gives 0.9995; just after,
    // the stretch from 3 to 5 gives 3 + 2 * 0.0005 = 3.001.
    EXPECT_EQ(VideoEditorClipAnimation::interpolate(list, 2), (Sample{3, 0}));
    EXPECT_NEAR(VideoEditorClipAnimation::interpolate(list, 1.999)->value, 0.9995, 1e-9);
    EXPECT_NEAR(VideoEditorClipAnimation::interpolate(list, 2.001)->value, 3.001, 1e-9);

    const std::vector<VideoEditorKeyframe> atStart{keyframe(0, 1), keyframe(0, 3), keyframe(2, 5)};
    // At the very start the hold before the list wins, so here the first of the pair answers.
    EXPECT_EQ(VideoEditorClipAnimation::interpolate(atStart, 0), (Sample{1, 0}));
    EXPECT_NEAR(VideoEditorClipAnimation::interpolate(atStart, 1)->value, 4, 1e-12);
}

TEST(VideoEditorKeyframes, WithATimeMapTheFractionIsMeasuredOnTheClipsTimeline)
{
    VideoEditorClipAnimation animation;
    animation.setKeyframes({keyframe(0, 1), keyframe(4, 2)}, VideoEditorKeyframeProperty::speed);
    const VideoEditorTimeMap map(animation, 0, 4);
    const std::vector<VideoEditorKeyframe> pan{keyframe(0, 0), keyframe(4, 1)};

    // Speed climbs evenly over timeline time from 1 to 2, averaging 1.5, so 4 source seconds last
    // 4 / 1.5 = 2.667. Source second 2 falls at 1.550, and 1.550 / 2.667 is the pan fraction
    // 0.581, against 0.5 without a map.
    EXPECT_NEAR(map.timelineTime(2), 1.550, 0.001);
    EXPECT_NEAR(map.timelineTime(4), 2.667, 0.001);
    EXPECT_NEAR(VideoEditorClipAnimation::interpolate(pan, 2, &map)->value, 0.581, 0.001);
    EXPECT_EQ(VideoEditorClipAnimation::interpolate(pan, 2)->value, 0.5);

    // An empty map puts every time at 0: between two keyframes the earlier one's values hold.
    const VideoEditorTimeMap empty;
    EXPECT_EQ(VideoEditorClipAnimation::interpolate(pan, 2, &empty)->value, 0);
}

} // namespace quillfen::videoeditor_keyframes_test
