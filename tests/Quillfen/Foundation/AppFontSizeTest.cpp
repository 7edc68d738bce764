/*
 * Pins down the table behind the app's font sizes: order, stored text, title, scale factor and
 * dynamic type size. It also checks that stored text is matched exactly, that scaling doesn't
 * round, and which size is chosen for an arbitrary factor.
 */
#include "Quillfen/Foundation/AppFontSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen {
namespace {

TEST(AppFontSizeTest, TableOfSizes)
{
    struct Case {
        AppFontSize size;
        const char* raw;
        const char* title;
        double scale;
        DynamicTypeSize dynamicType;
    };
    // The rows must follow the order of allAppFontSizes, since the two are compared index by
    // index; the size check before the loop keeps the index in range.
    const std::vector<Case> cases{
        {AppFontSize::small, "small", "Small", 0.88, DynamicTypeSize::medium},
        {AppFontSize::standard, "standard", "Standard", 1.0, DynamicTypeSize::large},
        {AppFontSize::large, "large", "Large", 1.18, DynamicTypeSize::xxLarge},
        {AppFontSize::extraLarge, "extraLarge", "Extra Large", 1.36, DynamicTypeSize::xxxLarge},
    };
    ASSERT_EQ(allAppFontSizes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allAppFontSizes[i], c.size);
        EXPECT_EQ(rawValue(c.size), c.raw);
        EXPECT_EQ(appFontSizeFromRawValue(c.raw), c.size);
        EXPECT_EQ(displayName(c.size), QString::fromUtf8(c.title));
        EXPECT_EQ(scale(c.size), c.scale);
        EXPECT_EQ(dynamicTypeSize(c.size), c.dynamicType);
    }
}

TEST(AppFontSizeTest, OnlyExactRawValuesMakeASize)
{
    // No case folding, trimming or use of the title: near misses give no size.
    for (const char* text : {"Large", "extra-large", "Extra Large", "extralarge", "", " small"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(appFontSizeFromRawValue(text));
    }
    EXPECT_EQ(appFontSizeFromRawValue("extraLarge"), AppFontSize::extraLarge);
}

TEST(AppFontSizeTest, ScaledPointSizesAreUnrounded)
{
    // 8 * 1.36 stays 10.88; rounding to whole points would give 11.
    EXPECT_DOUBLE_EQ(appScaledPointSize(8, scale(AppFontSize::extraLarge)), 10.88);
    EXPECT_DOUBLE_EQ(appScaledPointSize(13, scale(AppFontSize::small)), 11.44);
    EXPECT_DOUBLE_EQ(appScaledPointSize(13, defaultAppFontScale), 13.0);
}

TEST(AppFontSizeTest, NearestSizeToAScaleFactor)
{
    struct Case {
        double factor;
        AppFontSize expected;
    };
    // Factors outside the table go to its nearest end. 0.94 is midway between 0.88 and 1.0 and
    // goes to the smaller. NaN compares false with everything, and the first size must come out.
    const std::vector<Case> cases{
        {0.0, AppFontSize::small},
        {44.0 / 50, AppFontSize::small},
        {0.94, AppFontSize::small},
        {0.95, AppFontSize::standard},
        {60.0 / 50, AppFontSize::large},
        {1.27, AppFontSize::large}, // equally far from 1.18 and 1.36: the earlier size wins
        {1.3, AppFontSize::extraLarge},
        {9.0, AppFontSize::extraLarge},
        {std::numeric_limits<double>::quiet_NaN(), AppFontSize::small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(appFontSizeNearestToScale(c.factor), c.expected);
    }
}

} // namespace
} // namespace quillfen
