/*
 * Checks the text form of points and rectangles, the conversion between window-system and
 * dashboard coordinates, and the fake screens that supply such coordinates. Text is tested in both
 * directions, so the writer and the reader must change together. Conversion tables likewise run
 * each row forwards and back. The expected numbers are plain literals that can be recomputed by
 * hand from the primary screen's frame.
 */
#include "platform/Screens/GeometryStrings.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/ScreenCoordinateSpace.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quillfen {
namespace {

TEST(GeometryStrings, WritesPointsAndRectsInTheStoredForm)
{
    struct Case {
        ScreenPoint point;
        std::string text;
    };
    // The sign of -0.0 must not reach the text. The way back still matches, because 0.0 and -0.0
    // compare equal as doubles.
    const Case cases[] = {
        {{1034, 752}, "{1034, 752}"},
        {{0, 0}, "{0, 0}"},
        {{-0.0, 12}, "{0, 12}"},
        {{10.5, -3.25}, "{10.5, -3.25}"},
        {{0.1, 1e21}, "{0.1, 1e+21}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringFromPoint(c.point), c.text);
        EXPECT_EQ(pointFromString(c.text), c.point) << c.text;
    }
    EXPECT_EQ(stringFromRect({24, 96.5, 358, 640}), "{{24, 96.5}, {358, 640}}");
    EXPECT_EQ(rectFromString("{{24, 96.5}, {358, 640}}"), (ScreenRect{24, 96.5, 358, 640}));
}

TEST(GeometryStrings, ReadsEveryWrittenValueBackExactly)
{
    // These are hard values for a decimal round trip: 1.0 / 3.0 needs up to 17 significant digits,
    // 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest finite one.
    // Writing with fewer digits would break the exact comparison.
    const double values[] = {0.1, 1.0 / 3.0, -1234.5678, 5e-324, 1.7976931348623157e308, 3};
    for (const double x : values) {
        for (const double y : values) {
            EXPECT_EQ(pointFromString(stringFromPoint({x, y})), (ScreenPoint{x, y}));
            // The order x, y, y, x over all pairs puts each value into each of the four fields.
            EXPECT_EQ(rectFromString(stringFromRect({x, y, y, x})), (ScreenRect{x, y, y, x}));
        }
    }
}

TEST(GeometryStrings, ReadsLenientlyAndGarbageAsZero)
{
    struct Case {
        const char* text;
        ScreenPoint point;
        ScreenRect rect;
    };
    // Numbers are taken in order of appearance, whatever the braces and separators: "{{1, 2},
    // {3}}" gives 1, 2, 3 and a zero height, and a fifth number is dropped. An unfinished exponent
    // keeps the digits before it, so "1e" is 1. An overflowing number becomes zero but still holds
    // its place, so in "{1e999, 5}" the 5 stays in y. The words nan and inf are not numbers.
    const Case cases[] = {
        {"", {}, {}},
        {"garbage", {}, {}},
        {"{, }", {}, {}},
        {"{x, y}", {}, {}},
        {"{-.}", {}, {}},
        {"{12}", {12, 0}, {12, 0, 0, 0}},
        {"{3,4}", {3, 4}, {3, 4, 0, 0}},
        {"  { +3 ,\t-4.5 }  ", {3, -4.5}, {3, -4.5, 0, 0}},
        {"7 8 9 10 11", {7, 8}, {7, 8, 9, 10}},
        {"{{1, 2}, {3}}", {1, 2}, {1, 2, 3, 0}},
        {"{.5, 2.}", {0.5, 2}, {0.5, 2, 0, 0}},
        {"{1e2, 2E-1}", {100, 0.2}, {100, 0.2, 0, 0}},
        {"{1e, 2}", {1, 2}, {1, 2, 0, 0}},
        {"{1e999, 5}", {0, 5}, {0, 5, 0, 0}},
        {"{nan, inf}", {}, {}},
        {"x=10;y=-20", {10, -20}, {10, -20, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointFromString(c.text), c.point) << c.text;
        EXPECT_EQ(rectFromString(c.text), c.rect) << c.text;
    }
}

TEST(GeometryStrings, NonFiniteValuesAreWrittenAsZero)
{
    // Zero keeps the text readable, since the reader takes no number from nan or inf.
    EXPECT_EQ(
        stringFromPoint({std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}), "{0, 0}");
}

TEST(ScreenCoordinateSpace, ConvertsBetweenBottomLeftAndTopLeftOrigins)
{
    // Primary 1440 x 900 at the window system's origin; a second screen 2560 x 1440 to its right, its top
    // edge aligned with the primary's (so it reaches 540 points below the primary's bottom).
    const ScreenCoordinateSpace space({0, 0, 1440, 900});
    struct Case {
        ScreenRect windowSystem;
        ScreenRect dashboard;
    };
    // With the primary at the origin, y becomes 900 - y - height and x stays. The second row gives
    // 900 - 25 - 805 = 70, the third 900 - 0 - 1440 = -540. The same formula undoes itself, which
    // is why each row can be checked both ways.
    const Case cases[] = {
        {{0, 0, 1440, 900}, {0, 0, 1440, 900}},
        {{0, 25, 1440, 805}, {0, 70, 1440, 805}},
        {{1440, 0, 2560, 1440}, {1440, -540, 2560, 1440}},
        {{-1920, -1080, 1920, 1080}, {-1920, 900, 1920, 1080}},
        {{1058, 49, 358, 600}, {1058, 251, 358, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(space.toDashboard(c.windowSystem), c.dashboard);
        EXPECT_EQ(space.toWindowSystem(c.dashboard), c.windowSystem);
    }
    // A point has no height to subtract, so y is just 900 - y; -100 becomes 1000.
    EXPECT_EQ(space.toDashboard(ScreenPoint{100, 0}), (ScreenPoint{100, 900}));
    EXPECT_EQ(space.toDashboard(ScreenPoint{100, 900}), (ScreenPoint{100, 0}));
    EXPECT_EQ(space.toWindowSystem(ScreenPoint{1500, -100}), (ScreenPoint{1500, 1000}));
}

TEST(ScreenCoordinateSpace, PrimaryAwayFromTheWindowSystemOriginStillAnchorsTheOrigin)
{
    // The primary screen sits right of and below another screen in window-system coordinates.
    const ScreenCoordinateSpace space({1920, 180, 1440, 900});
    // The primary's own corner becomes the dashboard origin: x loses 1920, and y is measured from
    // the primary's far edge at 180 + 900 = 1080. The other screen therefore lands at x = 0 - 1920
    // and y = 1080 - 0 - 1080 = 0.
    EXPECT_EQ(space.toDashboard(ScreenRect{1920, 180, 1440, 900}), (ScreenRect{0, 0, 1440, 900}));
    EXPECT_EQ(space.toDashboard(ScreenRect{0, 0, 1920, 1080}), (ScreenRect{-1920, 0, 1920, 1080}));
    const ScreenRect somewhere{123.5, -77, 358, 412};
    EXPECT_EQ(space.toDashboard(space.toWindowSystem(somewhere)), somewhere);
}

TEST(FakeScreenProvider, OffersNoneOneOrTwoScreens)
{
    const FakeScreenProvider none;
    EXPECT_TRUE(none.screens().empty());
    EXPECT_FALSE(none.mainScreen());

    const FakeScreenProvider one({FakeScreenProvider::builtInScreen()});
    // The lines below dereference the main screen, so a missing one has to end the test here.
    ASSERT_TRUE(one.mainScreen());
    EXPECT_EQ(one.mainScreen()->visibleFrame, (ScreenRect{0, 70, 1440, 805}));
    EXPECT_EQ(one.coordinateSpace().toDashboard(ScreenRect{0, 0, 1440, 25}), (ScreenRect{0, 875, 1440, 25}));

    const FakeScreenProvider two({FakeScreenProvider::builtInScreen(), FakeScreenProvider::externalScreen()}, 1);
    EXPECT_EQ(two.mainScreen()->name, "HDMI-1");
}

} // namespace
} // namespace quillfen
