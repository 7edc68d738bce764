/*
 * Compares the saturation function with std::tanh over a dense sweep and at special values, then
 * holds the block version to the single-value version bit for bit, so the accuracy found for one
 * carries over to the other.
 */
#include "Quillfen/SynthStudio/SynthSaturation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace quillfen;

TEST(SynthSaturation, FollowsTanhToTheLastPlacesAndKeepsSignsInfinitiesAndNaN)
{
    double worst = 0;
    for (double x = -30; x <= 30; x += 0.000731)
        worst = std::max(worst, std::abs(synthSaturate(x) - std::tanh(x)));
    EXPECT_LT(worst, 1e-15);

    constexpr double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(synthSaturate(infinity), 1);
    EXPECT_EQ(synthSaturate(-infinity), -1);
    EXPECT_EQ(synthSaturate(1e300), 1);
    EXPECT_TRUE(std::signbit(synthSaturate(-0.0)));
    EXPECT_EQ(synthSaturate(-0.0), 0);
    EXPECT_TRUE(std::isnan(synthSaturate(std::numeric_limits<double>::quiet_NaN())));
}

TEST(SynthSaturation, ABlockGivesExactlyWhatEachValueGivesAlone)
{
    // Counts of every remainder by four, in place and into another array, across the whole range and
    // its ends.
    std::vector<double> values;
    for (double x = -25; x <= 25; x += 0.0137)
        values.push_back(x);
    // Adds both zeros, a subnormal, infinity and a close pair on either side of 20 to the sweep.
    values.insert(values.end(), {0.0, -0.0, 1e-310, std::numeric_limits<double>::infinity(), 19.9999, 20.0001});
    for (const std::size_t count : {values.size(), values.size() - 1, values.size() - 2, values.size() - 3,
             std::size_t{3}, std::size_t{1}, std::size_t{0}}) {
        // The fill value 7 lies outside the function's range of -1 to 1, so an element left
        // unwritten fails the comparison.
        std::vector<double> out(count, 7);
        synthSaturateBlock(values.data(), out.data(), count);
        std::vector<double> inPlace(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
        synthSaturateBlock(inPlace.data(), inPlace.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Bits are compared because == would accept 0.0 in place of -0.0.
            const auto alone = std::bit_cast<std::uint64_t>(synthSaturate(values[i]));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), alone) << values[i];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(inPlace[i]), alone) << values[i];
        }
    }
}
