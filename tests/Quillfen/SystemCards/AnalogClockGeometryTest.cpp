// The analog faces' measures: radius and scale unit per frame, hand values, numeral thinning and sizes.
#include "Quillfen/SystemCards/AnalogClockGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillfen {
namespace {

using F = DesktopAnalogClockFace;

TEST(AnalogClockGeometry, RadiusAndScaleUnitFollowTheShorterSide)
{
    // The radius is half the shorter side less 4, but at least 12: 138 gives 69 - 4 = 65, and 10
    // gives 1, raised to 12. The scale is radius / 65 held between 0.52 and 1.15, so 28 / 65 =
    // 0.43 becomes 0.52 and 146 / 65 = 2.25 becomes 1.15. The 200 x 94 frame must measure like the
    // 94 square, with only its centre moved.
    struct Case {
        double width, height, radius, scale;
    };
    for (const Case& c : {Case{138, 138, 65, 1.0}, Case{94, 94, 43, 43.0 / 65}, Case{64, 64, 28, 0.52},
             Case{200, 94, 43, 43.0 / 65}, Case{300, 300, 146, 1.15}, Case{10, 10, 12, 0.52}}) {
        const AnalogClockMetrics m = analogClockMetrics(c.width, c.height);
        EXPECT_DOUBLE_EQ(m.radius, c.radius) << c.width << 'x' << c.height;
        EXPECT_NEAR(m.scale, c.scale, 1e-12) << c.width << 'x' << c.height;
        EXPECT_DOUBLE_EQ(m.centerX, c.width / 2);
        EXPECT_DOUBLE_EQ(m.centerY, c.height / 2);
    }
}

TEST(AnalogClockGeometry, HandValuesAndAngles)
{
    // Each hand carries the fraction of the next smaller unit: 45 + 30 / 60 = 45.5 minutes, and 15
    // reduced to 3 plus 45.5 / 60 = 3.758333 hours.
    const auto quarterToFour = analogClockHandValues(15, 45, 30);
    EXPECT_DOUBLE_EQ(quarterToFour.minute, 45.5);
    EXPECT_NEAR(quarterToFour.hour, 3.758333, 1e-6);
    // Hours 0 and 12 must both give exactly straight up, which is -pi / 2 because angle 0 points
    // to three o'clock.
    for (const int hour : {0, 12}) {
        const auto top = analogClockHandValues(hour, 0, 0);
        EXPECT_DOUBLE_EQ(analogHourAngle(top.hour), -std::numbers::pi / 2);
        EXPECT_DOUBLE_EQ(analogMinuteAngle(top.minute), -std::numbers::pi / 2);
        EXPECT_DOUBLE_EQ(analogSecondsAngle(top.second), -std::numbers::pi / 2);
    }
    // One whole second moves the seconds hand 6 degrees.
    EXPECT_NEAR(analogSecondsAngle(31) - analogSecondsAngle(30), std::numbers::pi / 30, 1e-12);
    // Six hours apart: hour hands opposite.
    EXPECT_NEAR(
        analogHourAngle(analogClockHandValues(15, 0, 0).hour) - analogHourAngle(analogClockHandValues(9, 0, 0).hour),
        -std::numbers::pi, 1e-12);
    EXPECT_DOUBLE_EQ(analogDivisionAngle(3, 12), 0);
}

TEST(AnalogClockGeometry, NumeralThinningBySize)
{
    struct Case {
        double side;
        F face;
        double circle;
        bool all;
    };
    // Roman and California numerals sit 18 scaled units inside the rim (28 - 18 * 0.52 = 18.64),
    // sector ones at 0.84 of the radius (0.84 * 28 = 23.52). The cases put the limit for showing
    // all numerals between 23.52 and about 31.09.
    for (const Case& c : {Case{64, F::roman, 18.64, false}, Case{64, F::california, 18.64, false},
             Case{64, F::sector, 23.52, false}, Case{94, F::roman, 43 - 18 * 43.0 / 65, true},
             Case{94, F::sector, 0.84 * 43, true}, Case{138, F::roman, 47, true}, Case{138, F::sector, 54.6, true}}) {
        const auto circle = analogNumeralCircleRadius(c.face, analogClockMetrics(c.side, c.side));
        ASSERT_TRUE(circle.has_value());
        EXPECT_NEAR(*circle, c.circle, 1e-9) << c.side << ' ' << rawValue(c.face);
        EXPECT_EQ(analogShowsAllNumerals(*circle), c.all) << c.side << ' ' << rawValue(c.face);
    }
    // A face without numerals gives no radius at all rather than 0, so callers must check before
    // they dereference.
    EXPECT_FALSE(analogNumeralCircleRadius(F::railway, analogClockMetrics(138, 138)).has_value());
    EXPECT_FALSE(analogNumeralCircleRadius(F::minimal, analogClockMetrics(138, 138)).has_value());
}

TEST(AnalogClockGeometry, HandsNumeralsAndPinPerFace)
{
    EXPECT_DOUBLE_EQ(analogNumeralBaseSize(1.0), 11);
    EXPECT_DOUBLE_EQ(analogNumeralBaseSize(0.52), 6); // 5.72 raised to the floor
    // The pin is 0.34 of the cap radius times the scale, but never under 0.8: Bauhaus at full
    // scale gives 0.34 * 3.4 = 1.156.
    EXPECT_DOUBLE_EQ(analogCenterPinRadius(F::classic, 0.52), 0.8);
    EXPECT_DOUBLE_EQ(analogCenterPinRadius(F::pilot, 0.52), 0.8);
    EXPECT_NEAR(analogCenterPinRadius(F::classic, 1.0), 0.85, 1e-12);
    EXPECT_NEAR(analogCenterPinRadius(F::bauhaus, 1.0), 1.156, 1e-12);
    EXPECT_FALSE(analogClockHandProportions(F::orbit).secondsLength.has_value());
    struct Case {
        F face;
        double hourLength, hourWidth, minuteLength, minuteWidth, secondsLength, cap;
    };
    for (const Case& c : {Case{F::minimal, 0.48, 2.4, 0.74, 1.35, 0.8, 2.5},
             Case{F::railway, 0.45, 3.6, 0.68, 2.6, 0.79, 2.5}, Case{F::bauhaus, 0.43, 4.8, 0.72, 2.8, 0.78, 3.4},
             Case{F::pilot, 0.46, 5.2, 0.7, 3.2, 0.78, 3.4}, Case{F::eclipse, 0.44, 3.4, 0.72, 1.8, 0.8, 2.5}}) {
        const auto hands = analogClockHandProportions(c.face);
        EXPECT_DOUBLE_EQ(hands.hourLength, c.hourLength);
        EXPECT_DOUBLE_EQ(hands.hourWidth, c.hourWidth);
        EXPECT_DOUBLE_EQ(hands.minuteLength, c.minuteLength);
        EXPECT_DOUBLE_EQ(hands.minuteWidth, c.minuteWidth);
        // No listed length is 0, so a face that lost its seconds hand would fail here.
        EXPECT_DOUBLE_EQ(hands.secondsLength.value_or(0), c.secondsLength);
        EXPECT_DOUBLE_EQ(hands.centerCapRadius, c.cap);
    }
}

} // namespace
} // namespace quillfen
