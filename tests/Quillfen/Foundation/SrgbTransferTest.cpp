#include "Quillfen/Foundation/SrgbTransfer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen {
namespace {

TEST(SrgbTransfer, ExactCurvesMeetAtTheirThresholdsAndInvertEachOther)
{
    // The linear part and the power part join without a step, in both precisions.
    EXPECT_NEAR(srgbToLinear(0.04045), 0.04045 / 12.92, 1e-7);
    EXPECT_NEAR(srgbToLinear(0.04046), 0.04046 / 12.92, 1e-7);
    EXPECT_NEAR(linearToSrgb(0.0031308f), linearToSrgb(0.0031309f), 1e-5f);
    for (const double x : {0.0, 0.01, 0.2, 0.5, 0.9, 1.0}) {
        EXPECT_NEAR(linearToSrgb(srgbToLinear(x)), x, 1e-12) << x;
        EXPECT_NEAR(linearToSrgb(srgbToLinear(static_cast<float>(x))), x, 2e-6) << x;
    }
    EXPECT_NEAR(linearToSrgb(0.5), 0.735357, 1e-6);
}

TEST(SrgbTransfer, EightBitCodesSurviveTheTripThroughLinearLight)
{
    const SrgbByteTables& tables = SrgbByteTables::shared();
    EXPECT_EQ(tables.toLinear[0], 0.0f);
    EXPECT_EQ(tables.toLinear[255], 1.0f);
    for (int code = 0; code < 256; ++code) {
        EXPECT_NEAR(tables.toLinear[static_cast<std::size_t>(code)], srgbToLinear(code / 255.0), 1e-7) << code;
        EXPECT_EQ(tables.encode(tables.toLinear[static_cast<std::size_t>(code)]), code) << code;
    }
    // Out of range clamps; half the light is sRGB 0.735, code 188.
    EXPECT_EQ(tables.encode(-0.5f), 0);
    EXPECT_EQ(tables.encode(3.0f), 255);
    EXPECT_EQ(tables.encode(0.5f), 188);
}

} // namespace
} // namespace quillfen
