/*
 * Feeds hand-built temperature histories to the function that derives the battery card's state,
 * and checks the text, the graph's samples and axes, and the trend. The latest reading and the
 * history are separate inputs: the first gives only the text, while the second gives the graph and
 * the trend. The current time is passed in as well, so no result depends on the system clock. The
 * last test also checks the symbol and word shown for each trend.
 */
#include "SystemCardsTestModel.h"

#include "Quillfen/SystemCards/BatteryTemperatureCardState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen {
namespace batterytemperaturestatetest {

using systemcardstesting::batteryReading;
using systemcardstesting::temperatureHistory;

const Date now = Date::fromReference(800000000);

// Dereferences each sample's reading unchecked, so it relies on the state keeping samples without
// a reading out of the graph.
std::vector<double> readings(const BatteryTemperatureCardState& state)
{
    std::vector<double> values;
    for (const auto& sample : state.graphSamples) {
        values.push_back(*sample.batteryCelsius);
    }
    return values;
}

TEST(BatteryTemperatureCardState, WithoutSamplesTheHourEndsNow)
{
    const auto state = batteryTemperatureCardState(std::nullopt, TemperatureHistory{}, now);
    EXPECT_EQ(state.latestTemperatureText, "\u2014");
    EXPECT_EQ(state.trend, TemperatureTrend::unavailable);
    EXPECT_TRUE(state.graphSamples.empty());
    EXPECT_FALSE(state.showsGraph());
    EXPECT_EQ(state.rangeEnd, now);
    EXPECT_EQ(state.rangeStart, now - 3600);
    // With nothing to measure, the axis falls back to the fixed range 20 to 50.
    EXPECT_EQ(state.lowerCelsius, 20);
    EXPECT_EQ(state.upperCelsius, 50);
}

TEST(BatteryTemperatureCardState, LatestReadingHasOneDecimal)
{
    EXPECT_EQ(latestTemperatureText(batteryReading(now, 31.0)), "31.0");
    EXPECT_EQ(latestTemperatureText(batteryReading(now, 31.44)), "31.4");
    // -2.25 is exact in binary, so this is a true tie, and it goes to the even digit: -2.2, not
    // -2.3.
    EXPECT_EQ(latestTemperatureText(batteryReading(now, -2.25)), "-2.2");
    EXPECT_EQ(latestTemperatureText(batteryReading(now, std::nullopt)), "\u2014");
}

TEST(BatteryTemperatureCardState, TheGraphHoldsTheReadingsOfTheHourBeforeTheNewestSample)
{
    // The newest sample anchors the hour even without a reading; the one exactly an hour older is in.
    const Date newest = now - 120;
    const auto state = batteryTemperatureCardState(batteryReading(now, 33.3),
        temperatureHistory({batteryReading(newest - 3601, 10.0), batteryReading(newest - 3600, 30.0),
            batteryReading(newest - 1800, std::nullopt), batteryReading(newest - 60, 35.0),
            batteryReading(newest, std::nullopt)}),
        now);
    EXPECT_EQ(state.latestTemperatureText, "33.3");
    EXPECT_EQ(readings(state), (std::vector<double>{30.0, 35.0}));
    EXPECT_TRUE(state.showsGraph());
    EXPECT_EQ(state.rangeEnd, newest);
    EXPECT_EQ(state.rangeStart, newest - 3600);
    // The bounds come from the kept readings 30 and 35 with half a degree added on each side; the
    // 10.0 that is one second too old must not pull the lower bound down.
    EXPECT_DOUBLE_EQ(state.lowerCelsius, 29.5);
    EXPECT_DOUBLE_EQ(state.upperCelsius, 35.5);

    // One reading in the hour is no graph.
    const auto single = batteryTemperatureCardState(std::nullopt,
        temperatureHistory(
            {batteryReading(now - 4000, 28.0), batteryReading(now - 10, std::nullopt), batteryReading(now, 30.0)}),
        now);
    // The hour starts at now - 3600, so the sample 4000 seconds old drops out and the one without
    // a reading does not count.
    EXPECT_EQ(readings(single), (std::vector<double>{30.0}));
    EXPECT_FALSE(single.showsGraph());
    EXPECT_DOUBLE_EQ(single.lowerCelsius, 29.0);
    EXPECT_DOUBLE_EQ(single.upperCelsius, 31.0);

    const auto flat = batteryTemperatureCardState(
        std::nullopt, temperatureHistory({batteryReading(now - 60, 30.0), batteryReading(now, 30.0)}), now);
    // Equal readings would leave an axis of no height, so a whole degree is added on each side.
    EXPECT_DOUBLE_EQ(flat.lowerCelsius, 29.0);
    EXPECT_DOUBLE_EQ(flat.upperCelsius, 31.0);
}

TEST(BatteryTemperatureCardState, TrendComparesTheLastTenMinutes)
{
    struct Case {
        double earliest;
        double newest;
        double earliestAge;
        TemperatureTrend trend;
    };
    // A change of exactly 0.3 degrees already counts, in both directions. A reading 600 seconds
    // old is still compared; at 601 only the newest one is left, so even a rise of 10.3 degrees
    // gives no trend.
    const std::vector<Case> cases = {
        {30.0, 30.3, 600, TemperatureTrend::rising},
        {30.0, 30.29, 600, TemperatureTrend::steady},
        {30.0, 29.7, 600, TemperatureTrend::falling},
        {20.0, 30.3, 601, TemperatureTrend::unavailable},
    };
    for (const Case& c : cases) {
        const auto state = batteryTemperatureCardState(std::nullopt,
            temperatureHistory({batteryReading(now - c.earliestAge, c.earliest), batteryReading(now - 30, std::nullopt),
                batteryReading(now, c.newest)}),
            now);
        EXPECT_EQ(state.trend, c.trend) << c.earliest << " to " << c.newest;
    }
    // Steady and unavailable share the minus symbol, so only the word tells them apart.
    const std::vector<std::pair<TemperatureTrend, std::pair<std::string, std::string>>> presentations = {
        {TemperatureTrend::rising, {"arrow.up.right", "Rising"}},
        {TemperatureTrend::steady, {"minus", "Steady"}},
        {TemperatureTrend::falling, {"arrow.down.right", "Falling"}},
        {TemperatureTrend::unavailable, {"minus", "Collecting"}},
    };
    for (const auto& [trend, expected] : presentations) {
        const auto shown = temperatureTrendPresentation(trend);
        EXPECT_EQ(std::make_pair(std::string(shown.symbolName), std::string(shown.word)), expected);
    }
}

} // namespace batterytemperaturestatetest
} // namespace quillfen
