/*
 * These tests pin down the editor's sound, colour and frame rate values: what normalize() repairs,
 * which sounds count as neutral, how the level curve is read, how seconds become timecodes and how
 * a picked grey sets the colour gains. Tables run one rule over many inputs, starting from a fresh
 * object for each row so that cases can't affect each other. Many checks compare whole objects,
 * which also catches a field that changed when it should not have.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen::videoeditor_finishing_test {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The id is random on each call, so a test that compares whole points has to keep the point it
// made and reuse its id.
VideoEditorVolumePoint point(double time, double gain)
{
    return {Uuid::random(), time, gain};
}

} // namespace

TEST(VideoEditorSound, NormalizeHoldsEverySettingInItsRange)
{
    // The lambdas below capture nothing, so they convert to plain function pointers; they can
    // still name nan and infinity because those are constants at namespace scope.
    struct Case {
        const char* name;
        void (*change)(VideoEditorSound&);
        void (*check)(const VideoEditorSound&);
    };
    // Finite values are clamped to the nearest limit, but non-finite ones go to a fixed value
    // inside the range: a pan of 1.7 becomes 1, while an infinite pan becomes 0. Hum is a choice,
    // not a range: 55 lies between the two accepted values and still turns into 0, as does 100.
    const Case cases[] = {
        {"infinite pan", [](VideoEditorSound& s) { s.pan = infinity; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.pan, 0); }},
        {"pan 1.7", [](VideoEditorSound& s) { s.pan = 1.7; }, [](const VideoEditorSound& s) { EXPECT_EQ(s.pan, 1); }},
        {"high-pass -20", [](VideoEditorSound& s) { s.highPass = -20; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.highPass, 0); }},
        {"high-pass 900", [](VideoEditorSound& s) { s.highPass = 900; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.highPass, 400); }},
        {"hum 55", [](VideoEditorSound& s) { s.humHz = 55; }, [](const VideoEditorSound& s) { EXPECT_EQ(s.humHz, 0); }},
        {"hum 100", [](VideoEditorSound& s) { s.humHz = 100; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.humHz, 0); }},
        {"hum 50", [](VideoEditorSound& s) { s.humHz = 50; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.humHz, 50); }},
        {"hum 60", [](VideoEditorSound& s) { s.humHz = 60; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.humHz, 60); }},
        {"threshold -200", [](VideoEditorSound& s) { s.gateThreshold = -200; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateThreshold, -80); }},
        {"threshold NaN", [](VideoEditorSound& s) { s.gateThreshold = nan; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateThreshold, -45); }},
        {"attack 0.1", [](VideoEditorSound& s) { s.gateAttack = 0.1; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateAttack, 0.5); }},
        {"attack NaN", [](VideoEditorSound& s) { s.gateAttack = nan; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateAttack, 5); }},
        {"release 5000", [](VideoEditorSound& s) { s.gateRelease = 5000; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateRelease, 1000); }},
        {"release -inf", [](VideoEditorSound& s) { s.gateRelease = -infinity; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateRelease, 120); }},
        {"reduction -3", [](VideoEditorSound& s) { s.gateReduction = -3; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateReduction, 0); }},
        {"reduction NaN", [](VideoEditorSound& s) { s.gateReduction = nan; },
            [](const VideoEditorSound& s) { EXPECT_EQ(s.gateReduction, 24); }},
    };
    for (const Case& c : cases) {
        // The expectations run inside the check lambdas, so without this a failure would not say
        // which row it came from.
        SCOPED_TRACE(c.name);
        VideoEditorSound sound;
        c.change(sound);
        sound.normalize();
        c.check(sound);
    }
    VideoEditorSound neutral;
    neutral.normalize();
    // Normalizing must leave a default sound as it is, or untouched clips would stop comparing
    // equal to a new one.
    EXPECT_EQ(neutral, VideoEditorSound{});
}

TEST(VideoEditorSound, NormalizeCleansTheVolumePoints)
{
    VideoEditorSound sound;
    // Times are added from 70 down to 1, so the result is right only if normalize() sorts.
    for (int i = 69; i >= 0; --i)
        sound.volumePoints.push_back(point(i + 1, 1));
    const VideoEditorVolumePoint loud = point(0.5, 5);
    const VideoEditorVolumePoint early = point(-2, 0.5);
    sound.volumePoints.push_back(loud);
    sound.volumePoints.push_back(point(0.7, nan));
    sound.volumePoints.push_back(point(infinity, 1));
    sound.volumePoints.push_back(early);
    sound.normalize();

    // Of the 74 points, the NaN gain and the infinite time are dropped, which leaves 72. Sorted
    // and cut to the first 64 they are 0, 0.5 and then 1 to 62, so the latest points are the ones
    // lost.
    ASSERT_EQ(sound.volumePoints.size(), 64U);
    // The time of -2 is raised to 0 and, in the next check, the gain of 5 is lowered to 3; both
    // points keep their ids.
    EXPECT_EQ(sound.volumePoints[0], (VideoEditorVolumePoint{early.id, 0, 0.5}));
    EXPECT_EQ(sound.volumePoints[1], (VideoEditorVolumePoint{loud.id, 0.5, 3}));
    EXPECT_EQ(sound.volumePoints[2].sourceTime, 1);
    EXPECT_EQ(sound.volumePoints.back().sourceTime, 62);
}

TEST(VideoEditorSound, NeutralIgnoresGateValuesWhileTheGateIsOff)
{
    VideoEditorSound sound;
    sound.gateThreshold = -20;
    sound.gateRelease = 400;
    EXPECT_TRUE(sound.isNeutral());
    // Each change is made to its own copy, so each one alone must end neutrality. The last adds a
    // point with gain 1, which leaves the level as it was but still counts.
    for (auto change : std::initializer_list<void (*)(VideoEditorSound&)>{[](VideoEditorSound& s) { s.pan = -0.1; },
             [](VideoEditorSound& s) { s.highPass = 80; }, [](VideoEditorSound& s) { s.humHz = 50; },
             [](VideoEditorSound& s) { s.gateEnabled = true; },
             [](VideoEditorSound& s) { s.volumePoints.push_back(point(0, 1)); }}) {
        VideoEditorSound changed = sound;
        change(changed);
        EXPECT_FALSE(changed.isNeutral());
    }
}

TEST(VideoEditorSound, TheLevelCurveIsLinearBetweenPointsAndFlatOutside)
{
    VideoEditorSound sound;
    EXPECT_EQ(sound.gain(4), 1);
    sound.volumePoints = {point(2, 0.25)};
    EXPECT_EQ(sound.gain(0), 0.25);
    EXPECT_EQ(sound.gain(9), 0.25);

    sound.volumePoints = {point(1, 0.5), point(3, 1.5)};
    EXPECT_EQ(sound.gain(0), 0.5);
    EXPECT_EQ(sound.gain(1), 0.5);
    EXPECT_EQ(sound.gain(2), 1.0);
    EXPECT_EQ(sound.gain(3), 1.5);
    // A NaN time gives the last point's gain instead of passing NaN on into the sound.
    EXPECT_EQ(sound.gain(nan), 1.5);

    // Two points at one time form a step; at the very first time the first point holds.
    sound.volumePoints = {point(0, 0.1), point(0, 0.9), point(2, 0), point(2, 2), point(4, 1), point(6, 3)};
    EXPECT_EQ(sound.gain(0), 0.1);
    // After the step at 0 the line runs from 0.9 down to 0 at time 2, so halfway it is 0.45. Just
    // before 2 it is 0.9 × 0.001 ÷ 2 = 0.00045, and at 2 itself the later point's gain of 2 holds.
    EXPECT_NEAR(sound.gain(1), 0.45, 1e-12);
    EXPECT_NEAR(sound.gain(1.999), 0.00045, 1e-9);
    EXPECT_EQ(sound.gain(2), 2);
    EXPECT_EQ(sound.gain(3), 1.5);
    EXPECT_EQ(sound.gain(5), 2);
}

TEST(VideoEditorColor, NormalizeClampsEveryValueAndRepairsTheCurves)
{
    VideoEditorColor color;
    color.contrast = 5;
    color.vibrance = nan;
    color.shadows = -3;
    color.highlights = infinity;
    color.temperature = 9000;
    color.tint = -500;
    color.neutralRed = nan;
    color.neutralGreen = 9;
    color.neutralBlue = 0;
    color.curves[1] = {1.4, -0.2, nan, 0.75, infinity};
    color.normalize();

    // Vibrance, highlights and the red gain are not set here: their non-finite inputs must return
    // to the defaults, so infinite highlights do not become the upper limit.
    VideoEditorColor want;
    want.contrast = 2;
    want.shadows = -1;
    want.temperature = 4000;
    want.tint = -150;
    want.neutralGreen = 4;
    want.neutralBlue = 0.25;
    // The NaN in the middle takes the identity's 0.5 for that place. The first two points are only
    // clamped: a curve that falls from 1 to 0 is valid and is not put in rising order.
    want.curves[1] = {1, 0, 0.5, 0.75, 1};
    EXPECT_EQ(color, want);
    EXPECT_NE(color, VideoEditorColor{});
}

TEST(VideoEditorColor, ACurveSetOfTheWrongShapeBecomesTheIdentity)
{
    const std::vector<VideoEditorColor::Curve> identity{
        {0, 0.25, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1}};
    EXPECT_EQ(VideoEditorColor::identityCurves(), identity);

    VideoEditorColor threeCurves;
    threeCurves.curves = {{0, 0.1, 0.2, 0.3, 0.4}, {0, 0.1, 0.2, 0.3, 0.4}, {0, 0.1, 0.2, 0.3, 0.4}};
    threeCurves.normalize();
    EXPECT_EQ(threeCurves.curves, identity);

    VideoEditorColor sixPoints;
    // This curve has the right number of points, yet it is reset too: one curve of the wrong
    // length discards the whole set.
    sixPoints.curves[0] = {0, 0.1, 0.2, 0.3, 0.4};
    sixPoints.curves[2] = {0, 0.1, 0.2, 0.3, 0.4, 0.5};
    sixPoints.normalize();
    EXPECT_EQ(sixPoints.curves, identity);
}

TEST(VideoEditorFrameRate, FrameDurationsAndTimecodes)
{
    EXPECT_EQ(frameDuration(VideoEditorFrameRate::fps23976), 1001.0 / 24000);
    EXPECT_EQ(frameDuration(VideoEditorFrameRate::fps2997), 1001.0 / 30000);
    EXPECT_EQ(frameDuration(VideoEditorFrameRate::fps5994), 1001.0 / 60000);
    EXPECT_EQ(frameDuration(VideoEditorFrameRate::fps25), 1.0 / 25);
    EXPECT_EQ(frameDuration(VideoEditorFrameRate::fps120), 1.0 / 120);

    struct Case {
        VideoEditorFrameRate rate;
        double seconds;
        const char* want;
    };
    using R = VideoEditorFrameRate;
    // Seconds are rounded to the nearest frame, then counted at the whole-number rate with no
    // frame numbers skipped. At 29.97, 3600 s is frame 107892; divided by 30 that is 3596 s and 12
    // frames, hence 00:59:56:12. Negative and NaN times read as zero, and hours go on past 99.
    const Case cases[] = {
        {R::fps30, 3600, "01:00:00:00"},
        {R::fps2997, 3600, "00:59:56:12"},
        {R::fps2997, 60.06, "00:01:00:00"},
        {R::fps24, 0.0625, "00:00:00:02"}, // exactly a frame and a half rounds up
        {R::fps120, 0.999, "00:00:01:00"},
        {R::fps23976, 10, "00:00:10:00"},
        {R::fps25, 61.48, "00:01:01:12"},
        {R::fps5994, 1.5, "00:00:01:30"},
        {R::fps30, -4, "00:00:00:00"},
        {R::fps30, nan, "00:00:00:00"},
        {R::fps60, 360001, "100:00:01:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timecode(c.rate, c.seconds), c.want) << rawValue(c.rate) << " " << c.seconds;
}

TEST(VideoEditorColor, ANeutralSampleScalesOnlyTheGainsTowardsGrey)
{
    // The worked example: [0.6, 0.5, 0.4] decodes to (0.31855, 0.21404, 0.13287), mean 0.22182.
    VideoEditorColor color;
    color.contrast = 1.3;
    color.temperature = 300;
    color.tint = -12;
    color.curves[2] = {0, 0.2, 0.5, 0.8, 1};
    VideoEditorColor before = color;
    ASSERT_TRUE(color.applyNeutralSample(0.6, 0.5, 0.4));
    // Each gain is the mean light divided by the channel's own: 0.22182 ÷ 0.31855 = 0.6963 for
    // red, so the brightest channel is lowered and the darkest raised.
    EXPECT_NEAR(color.neutralRed, 0.6963, 1e-4);
    EXPECT_NEAR(color.neutralGreen, 1.0363, 1e-4);
    EXPECT_NEAR(color.neutralBlue, 1.6695, 1e-4);
    // Copying just the three gains across lets the whole-object comparison prove that contrast,
    // temperature, tint and curves were left alone.
    before.neutralRed = color.neutralRed;
    before.neutralGreen = color.neutralGreen;
    before.neutralBlue = color.neutralBlue;
    EXPECT_EQ(color, before) << "nothing but the gains changes";

    // Gains multiply what is stored, and are clamped to 0.25 ... 4.
    VideoEditorColor strong;
    strong.neutralRed = 0.3;
    strong.neutralBlue = 3;
    ASSERT_TRUE(strong.applyNeutralSample(0.6, 0.5, 0.4));
    // 0.3 × 0.6963 is about 0.21, below the lower limit; blue's 3 × 1.6695 is about 5.01, above
    // the upper one.
    EXPECT_EQ(strong.neutralRed, 0.25);
    EXPECT_NEAR(strong.neutralGreen, 1.0363, 1e-4);
    EXPECT_EQ(strong.neutralBlue, 4);

    // An even grey changes nothing; a channel in the dark part of the curve decodes linearly.
    VideoEditorColor grey;
    ASSERT_TRUE(grey.applyNeutralSample(0.42, 0.42, 0.42));
    EXPECT_EQ(grey, VideoEditorColor());
    VideoEditorColor dark;
    ASSERT_TRUE(dark.applyNeutralSample(0.03, 0.04, 0.04));
    // On the linear part every channel is divided by the same constant, which cancels in the
    // ratio, so the raw samples give the expected gain of about 1.222.
    EXPECT_NEAR(dark.neutralRed, (0.03 + 0.04 + 0.04) / 3 / 0.03, 1e-12);
}

TEST(VideoEditorColor, ANeutralSampleOutsideTheMidtonesIsRefused)
{
    // The limits themselves, 0.02 and 0.98, are refused, and one bad channel is enough to refuse
    // the sample.
    const double refused[][3] = {{0.02, 0.5, 0.5}, {0.5, 0.98, 0.5}, {0.5, 0.5, 0.01}, {0.99, 0.5, 0.5},
        {nan, 0.5, 0.5}, {0.5, infinity, 0.5}, {0.5, 0.5, -0.3}};
    for (const auto& sample : refused) {
        VideoEditorColor color;
        // A gain other than the default shows up a refusal that resets the gains instead of
        // leaving them as they were.
        color.neutralGreen = 1.5;
        const VideoEditorColor before = color;
        EXPECT_FALSE(color.applyNeutralSample(sample[0], sample[1], sample[2])) << sample[0] << sample[1] << sample[2];
        EXPECT_EQ(color, before);
    }
    VideoEditorColor justInside;
    EXPECT_TRUE(justInside.applyNeutralSample(0.0201, 0.9799, 0.5));
}

} // namespace quillfen::videoeditor_finishing_test
