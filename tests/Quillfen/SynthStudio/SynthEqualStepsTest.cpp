#include "Quillfen/SynthStudio/SynthEqualSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillfen::synth_equal_steps_test {

struct StepCase {
    const char* name;
    double start;
    double step;
    std::size_t count;
    // Whether the steps are known to move by one amount (otherwise either answer may be right).
    bool equal;
};

// The unit of the last place of `x`.
double unit(double x)
{
    return std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
}

// Whenever the helpers answer yes, the values step by step are exactly start ± n x the amount for
// every n up to the count; and they answer yes where that plainly holds. The steps half-way between
// two units round to the even neighbour, which alternates the amount from an odd start.
TEST(SynthEqualSteps, AYesMeansEveryStepMovesByTheSameAmount)
{
    const double u = unit(0.75);
    const StepCase cases[] = {
        {"phase step", 0.3, 3.05 / 48000, 32, true},
        {"envelope step", 0.6, 0.91 / (3.4 * 48000), 128, true},
        {"tiny step", 0.75, 0.2 * u, 64, true},
        {"tie from even", 0.75, 2.5 * u, 64, true},
        {"tie from odd", 0.75 + u, 2.5 * u, 64, false},
        {"crosses the binade", 0.99, 0.001, 32, false},
        {"at the binade's start", 0.5, 1e-6, 16, false},
        {"one step", 0.3, 1e-5, 1, false},
        {"subnormal", 1e-310, 1e-312, 8, false},
        {"zero start", 0.0, 1e-5, 8, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1e-5, 8, false},
    };
    for (const StepCase& c : cases) {
        for (const bool up : {true, false}) {
            const std::string name = std::string(c.name) + (up ? " up" : " down");
            double amount = 0;
            const bool equal = up ? synthEqualIncrements(c.start, c.step, c.count, amount)
                                  : synthEqualDecrements(c.start, c.step, c.count, amount);
            if (c.equal) {
                EXPECT_TRUE(equal) << name;
            }
            if (!equal)
                continue;
            double value = c.start;
            for (std::size_t n = 1; n <= c.count; ++n) {
                value = up ? value + c.step : value - c.step;
                const double atOnce
                    = up ? c.start + static_cast<double>(n) * amount : c.start - static_cast<double>(n) * amount;
                ASSERT_EQ(value, atOnce) << name << " after " << n;
            }
        }
    }
}

} // namespace quillfen::synth_equal_steps_test
