/*
 * Checks detectTemperatureTrend, which compares the earliest and the latest temperature inside a
 * time window, and the parsing of trend names. The samples come from reading(), which places them
 * in minutes around a fixed moment, so the results do not depend on the clock. Window lengths are
 * in seconds and temperature changes in degrees.
 */
#include "core/sensors/TemperatureTrend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen {
namespace {

const Date tenOClock = Date::fromReference(794656800.0);

// Negative minutes give a time before the base moment. The random id has no part in the trend.
TemperatureSample reading(double minutesAfterTen, std::optional<double> celsius)
{
    return TemperatureSample{
        Uuid::random(), tenOClock + minutesAfterTen * 60, celsius, SystemThermalState::nominal, false, false};
}

TEST(TemperatureTrendTest, RawValues)
{
    for (const auto trend : {TemperatureTrend::rising, TemperatureTrend::steady, TemperatureTrend::falling,
             TemperatureTrend::unavailable}) {
        EXPECT_EQ(temperatureTrendFromRawValue(rawValue(trend)), trend);
    }
    EXPECT_FALSE(temperatureTrendFromRawValue("Rising").has_value());
    EXPECT_FALSE(temperatureTrendFromRawValue("").has_value());
}

TEST(TemperatureTrendTest, Detection)
{
    using Samples = std::vector<TemperatureSample>;
    const Samples tenMinutes = {reading(0, 30.0), reading(10, 31.0)};
    struct Case {
        const char* name;
        Samples samples;
        double window;
        double minimumChange;
        TemperatureTrend expected;
    };
    // The window runs back from the newest sample that has a temperature, edge included: readings
    // 600 seconds apart fit a window of 600 but not one of 300. A trend needs two temperatures at
    // different times. A change equal to the minimum counts, and rising is decided first, so no
    // change with a minimum of 0 is rising. With equal earliest times the first in the input is
    // used: 30.0 to 33.0 passes 0.6, whereas 32.5 to 33.0 would be steady.
    const Case cases[] = {
        {"empty", {}, 3600, 0.5, TemperatureTrend::unavailable},
        {"no temperatures", {reading(0, std::nullopt), reading(5, std::nullopt)}, 3600, 0.5,
            TemperatureTrend::unavailable},
        {"one reading", {reading(0, 30.0), reading(5, std::nullopt)}, 3600, 0.5, TemperatureTrend::unavailable},
        {"same time", {reading(0, 30.0), reading(0, 35.0)}, 3600, 0.5, TemperatureTrend::unavailable},
        {"rising", tenMinutes, 3600, 0.5, TemperatureTrend::rising},
        {"bound counts", tenMinutes, 3600, 1.0, TemperatureTrend::rising},
        {"steady", tenMinutes, 3600, 1.5, TemperatureTrend::steady},
        {"window holds one reading", tenMinutes, 300, 0.5, TemperatureTrend::unavailable},
        {"window edge counts", tenMinutes, 600, 0.5, TemperatureTrend::rising},
        {"falling", {reading(0, 31.0), reading(10, 30.2)}, 3600, 0.8, TemperatureTrend::falling},
        {"zero change with zero minimum", {reading(0, 30.0), reading(10, 30.0)}, 3600, 0, TemperatureTrend::rising},
        {"oldest outside the window is ignored", {reading(-120, 20.0), reading(0, 30.0), reading(10, 30.2)}, 3600, 1.0,
            TemperatureTrend::steady},
        {"missing temperatures are skipped", {reading(0, 30.0), reading(5, std::nullopt), reading(10, 29.0)}, 3600, 0.5,
            TemperatureTrend::falling},
        {"a reading outside the window after the newest one",
            {reading(10, 31.0), reading(-120, 20.0), reading(0, 30.0)}, 3600, 0.5, TemperatureTrend::rising},
        {"equal first times keep input order", {reading(10, 33.0), reading(0, 30.0), reading(0, 32.5)}, 3600, 0.6,
            TemperatureTrend::rising},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectTemperatureTrend(c.samples, c.window, c.minimumChange), c.expected) << c.name;
    }
}

TEST(TemperatureTrendTest, UnsortedInputGivesTheSortedResult)
{
    // The window of 2400 seconds reaches back from minute 50 to minute 10, so the reading at
    // minute 0 is left out. Taken in input order, the ends would be 33.0 and 29.0 and the trend
    // would come out as falling.
    std::vector<TemperatureSample> samples
        = {reading(50, 33.0), reading(0, 30.0), reading(20, 36.0), reading(40, 31.0), reading(10, 29.0)};
    // Computed before the sort below, which reorders the same vector in place.
    const auto unsorted = detectTemperatureTrend(samples, 2400, 1.0);
    std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.recordedAt < b.recordedAt; });
    EXPECT_EQ(detectTemperatureTrend(samples, 2400, 1.0), unsorted);
    EXPECT_EQ(unsorted, TemperatureTrend::rising); // 29.0 at 10:10 against 33.0 at 10:50
}

} // namespace
} // namespace quillfen
