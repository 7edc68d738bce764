#include "core/astronomy/MarsMissionCalculator.h"

#include "core/astronomy/LunarCalculator.h"
#include "core/astronomy/PlanetaryEphemeris.h"
#include "tests/core/astronomy/AstronomyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>
#include <string>
#include <vector>

namespace quillfen {
namespace {

using testing::loadAstronomyFixture;

constexpr double secondsPerDay = 86400.0;
constexpr double transferDays = MarsMissionCalculator::idealHohmannTransferDurationDays;

double nearestDays(Date date, const nlohmann::json& candidates)
{
    double best = INFINITY;
    for (const auto& c : candidates) {
        best = std::min(best, std::abs(date.unixTime() - c.get<double>()) / secondsPerDay);
    }
    return best;
}

TEST(MarsMissionCalculatorTest, AgreesWithAPhysicalEphemeris)
{
    const auto table = loadAstronomyFixture("ephemeris-pyephem.json");
    ASSERT_FALSE(table.is_discarded());
    ASSERT_GE(table["mars"].size(), 8u);
    // Mars's elements are good to about 25,000 km in distance and Earth's row is the Earth–Moon
    // barycentre (up to 4,700 km off), so close-approach distances differ by a few 10,000 km.
    constexpr double distanceKm = 60000;
    // The distance is flat at its minimum: those errors move its date by hours at most.
    constexpr double approachDays = 0.25;
    // Mars gains 0.46° a day on Earth; longitudes good to a few hundredths of a degree move a window
    // by a few hours.
    constexpr double windowDays = 0.25;
    for (const auto& row : table["mars"]) {
        SCOPED_TRACE(row["unix"].dump());
        const MarsMissionGeometry g = MarsMissionCalculator::geometry(Date::fromUnix(row["unix"].get<double>()));
        EXPECT_NEAR(
            g.closestApproach.date.unixTime(), row["closestApproach"].get<double>(), approachDays * secondsPerDay);
        EXPECT_NEAR(g.closestApproach.distanceKilometers, row["closestApproachKilometers"].get<double>(), distanceKm);
        // Where two windows fall in the 820 days, both lie within a few hundredths of a degree of
        // the angle and either may be the best sample; the reference lists every window.
        EXPECT_LT(nearestDays(g.nextEarthToMarsWindow.departureDate, row["earthToMarsDepartures"]), windowDays);
        EXPECT_LT(nearestDays(g.nextMarsToEarthWindow.departureDate, row["marsToEarthDepartures"]), windowDays);
    }
}

TEST(MarsMissionCalculatorTest, GeometryAssemblesTheThreeSearches)
{
    const Date t = Date::fromUnix(1780272000); // 2026-06-01
    const MarsMissionGeometry g = MarsMissionCalculator::geometry(t);
    EXPECT_EQ(g.closestApproach, MarsMissionCalculator::nextClosestApproach(t));
    EXPECT_EQ(g.idealTransferDurationDays, MarsMissionCalculator::idealHohmannTransferDurationDays);
    EXPECT_EQ(g.nextEarthToMarsWindow, MarsMissionCalculator::nextTransferWindow(t, 44.34587148037588, transferDays));
    EXPECT_EQ(g.nextMarsToEarthWindow, MarsMissionCalculator::nextTransferWindow(t, 75.14070463020835, transferDays));
    for (const HohmannTransferWindow& w : {g.nextEarthToMarsWindow, g.nextMarsToEarthWindow}) {
        // Dates are seconds since 2001 in a double: exact to well under a microsecond here.
        EXPECT_NEAR(w.arrivalDate - w.departureDate, 258.8657589178094 * secondsPerDay, 1e-6);
        EXPECT_GE(w.departureDate, t - secondsPerDay / 2);
        EXPECT_LE(w.departureDate, t + 820 * secondsPerDay + secondsPerDay / 2);
    }
    // The phase angles follow from the transfer time and the two orbital periods.
    EXPECT_NEAR(180 - 360 * transferDays / 686.98, 44.34587148037588, 1e-11);
    EXPECT_NEAR(360 * transferDays / 365.256 - 180, 75.14070463020835, 1e-11);
    // And the transfer time from Kepler's third law for the ellipse between 1 and 1.523679 AU.
    const double a = (1 + 1.523679) / 2 * 149597870700.0;
    EXPECT_NEAR(std::numbers::pi * std::sqrt(a * a * a / 1.32712440018e20) / secondsPerDay, transferDays, 1e-9);
    EXPECT_EQ(MarsMissionCalculator::astronomicalUnitKilometers, 149597870.7);
}

TEST(MarsMissionCalculatorTest, SharedSamplesGiveExactlyTheAnswersOfTheSeparateSearches)
{
    // Dates across two synodic periods and a little (so that every kind of start is met: before and
    // after each window, and with two windows in the 820 days), and far from today, where the
    // elements drift and where the shared scan no longer passes over samples.
    std::vector<double> starts;
    for (double unix = 1.6e9; unix < 1.6e9 + 5.0e7 * 3.2; unix += 1.9e6) {
        starts.push_back(unix);
    }
    for (double unix : {-5.0e9, 1.0e10, 5.0e11, -2.9e12, 4.0e12}) {
        starts.push_back(unix);
    }
    for (double unix : starts) {
        SCOPED_TRACE(unix);
        const Date t = Date::fromUnix(unix);
        const MarsMissionGeometry g = MarsMissionCalculator::geometry(t);
        EXPECT_EQ(g.closestApproach, MarsMissionCalculator::nextClosestApproach(t));
        EXPECT_EQ(
            g.nextEarthToMarsWindow, MarsMissionCalculator::nextTransferWindow(t, 44.34587148037588, transferDays));
        EXPECT_EQ(
            g.nextMarsToEarthWindow, MarsMissionCalculator::nextTransferWindow(t, 75.14070463020835, transferDays));
    }
}

TEST(MarsMissionCalculatorTest, AtAWindowMarsLeadsEarthByTheRequiredAngle)
{
    for (double unix : {1.0e9, 1.5e9, 2.0e9}) {
        const Date t = Date::fromUnix(unix);
        const HohmannTransferWindow w = MarsMissionCalculator::nextTransferWindow(t, 44.34587148037588, transferDays);
        const double mars
            = PlanetaryEphemeris::position(SolarSystemBody::mars, w.departureDate).eclipticLongitudeDegrees;
        const double earth
            = PlanetaryEphemeris::position(SolarSystemBody::earth, w.departureDate).eclipticLongitudeDegrees;
        EXPECT_LT(testing::circularDifference(mars - earth, 44.34587148037588, 360), 1e-4) << unix;
    }
}

TEST(MarsMissionCalculatorTest, SearchKeepsTheEarlierOfEqualValues)
{
    const Date start = Date::fromReference(0);
    const double step = 86400;
    // Two equal minima on samples 5 and 12: the coarse scan keeps sample 5.
    const auto twoDips = [&](Date t) {
        const double s = (t - start) / step;
        return std::min(std::abs(s - 5), std::abs(s - 12));
    };
    EXPECT_NEAR((MarsMissionCalculator::minimiseByScan(start, 20, step, twoDips) - start) / step, 5, 1e-4);

    // A constant: every refinement round sees equal values and moves the upper end down, so the
    // result sits at the lower end, a whole step before the start.
    const Date flat = MarsMissionCalculator::minimiseByScan(start, 20, step, [](Date) { return 1.0; });
    EXPECT_NEAR((flat - start) / step, -1, 1e-3);
    EXPECT_LT(flat, start);

    // Rising from the start: the best sample is the start itself and the refined moment lies before it.
    const Date rising = MarsMissionCalculator::minimiseByScan(start, 20, step, [&](Date t) { return t - start; });
    EXPECT_NEAR((rising - start) / step, -1, 1e-3);
}

TEST(MarsMissionCalculatorTest, JustAfterACloseApproachTheResultIsWithinADayBefore)
{
    // Mars passed closest to Earth on 2020-10-06; nothing in the next 820 days comes closer.
    const Date t = Date::fromUnix(1602028800); // 2020-10-07
    const PlanetaryClosestApproach approach = MarsMissionCalculator::nextClosestApproach(t);
    EXPECT_LE(approach.date, t);
    EXPECT_GE(approach.date, t - secondsPerDay);
    EXPECT_NEAR(approach.distanceKilometers, 62.07e6, 0.1e6);
}

TEST(MarsMissionCalculatorTest, CalculatorsGiveTheSameAnswersOnManyThreads)
{
    const Date t = Date::fromUnix(1780272000);
    const MarsMissionGeometry expectedGeometry = MarsMissionCalculator::geometry(t);
    const LunarSnapshot expectedSnapshot = LunarCalculator::snapshot(t, 48.2, 16.4);
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::async(std::launch::async, [&] {
            return MarsMissionCalculator::geometry(t) == expectedGeometry
                && LunarCalculator::snapshot(t, 48.2, 16.4) == expectedSnapshot;
        }));
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
}

} // namespace
} // namespace quillfen
