/*
 * Checks the lunar calculator from three sides: against reference tables, against itself over a
 * spread of dates and places, and with small hand-made cases for its helper operations. The table
 * tests load JSON, stop if it is unusable or too short, then compare one snapshot per row within
 * tolerances that reflect how far the two methods may differ. The horizon search and the new and
 * full moon estimate take their height function or phase fraction as an argument, so edge cases
 * can be fed in without finding a real date that shows them. The tests share no mutable state and
 * can run in any order.
 */
#include "core/astronomy/LunarCalculator.h"

#include "tests/core/astronomy/AstronomyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillfen {
namespace {

using testing::circularDifference;
using testing::loadAstronomyFixture;

// Mean length of a lunar month in days. The range test compares the age with an exact product of
// this value, so it must be the same double the calculator uses, down to the last digit.
constexpr double synodicMonthDays = 29.530588853;
constexpr double day = 86400.0;

// Accepts whole or fractional JSON numbers; get<double> throws on null or a string, so a damaged
// row fails the test instead of turning into 1970.
Date unixDate(const nlohmann::json& seconds)
{
    return Date::fromUnix(seconds.get<double>());
}

// SunCalc 1.x evaluates the same series; only the rounding of the day number differs.
TEST(LunarCalculatorTest, MatchesSunCalcPositionAndIllumination)
{
    const auto table = loadAstronomyFixture("lunar-suncalc.json");
    // Must come before any lookup: parsing reports failure through a discarded value rather than
    // an exception, and ASSERT leaves the test here where EXPECT would go on to index it.
    ASSERT_FALSE(table.is_discarded());
    // A loop over an empty or cut-down table would pass without checking much, so the row count
    // has a floor.
    ASSERT_GE(table["positions"].size(), 40u);
    // Same formulas: differences are rounding of the day number (1e-9 day is 4e-7° of sidereal time).
    constexpr double angleTolerance = 1e-6;
    constexpr double fractionTolerance = 1e-9;
    for (const auto& row : table["positions"]) {
        const Date t = unixDate(row["unix"]);
        const double latitude = row["latitude"];
        const double longitude = row["longitude"];
        SCOPED_TRACE(row.dump());
        const LunarSnapshot s = LunarCalculator::snapshot(t, latitude, longitude);

        EXPECT_NEAR(s.altitudeDegrees, row["altitudeDegrees"].get<double>(), angleTolerance);
        // The table counts azimuth from south and the snapshot from north, hence the 180. The sum
        // may pass 360, as in 200 + 180 = 380, which the circular difference treats as equal to
        // 20.
        EXPECT_LT(circularDifference(s.azimuthDegrees, row["azimuthFromSouthDegrees"].get<double>() + 180, 360),
            angleTolerance);
        // A millionth of a kilometre is one millimetre, so this too allows for nothing but
        // rounding.
        EXPECT_NEAR(s.distanceKilometers, row["distanceKilometers"].get<double>(), 1e-6);
        EXPECT_NEAR(s.illumination, row["illuminatedFraction"].get<double>(), fractionTolerance);
        // SunCalc leaves a phase of exactly 1 unfolded.
        EXPECT_LT(circularDifference(s.phaseFraction, row["phase"].get<double>(), 1.0), fractionTolerance);

        // The single-value operations give exactly what the snapshot carries.
        EXPECT_EQ(LunarCalculator::altitudeDegrees(t, latitude, longitude), s.altitudeDegrees);
        EXPECT_EQ(LunarCalculator::phaseFraction(t), s.phaseFraction);
        // The extra parentheses are needed: without them the preprocessor would split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ(LunarCalculator::phaseState(t), (LunarPhaseState{s.phaseFraction, s.illumination}));
    }
}

TEST(LunarCalculatorTest, NextRiseOrSetMatchesSunCalc)
{
    const auto table = loadAstronomyFixture("lunar-suncalc.json");
    ASSERT_FALSE(table.is_discarded());
    ASSERT_GE(table["horizonEvents"].size(), 30u);
    // Our line through 10-minute samples and SunCalc's parabola through 2-hour spans each miss the
    // crossing by up to about a minute.
    constexpr double toleranceSeconds = 180;
    for (const auto& row : table["horizonEvents"]) {
        SCOPED_TRACE(row.dump());
        const Date t = unixDate(row["unix"]);
        const auto event = LunarCalculator::snapshot(t, row["latitude"], row["longitude"]).nextHorizonEvent;
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(event.has_value());
        // Any kind other than "rise" in the table is taken as a set.
        EXPECT_EQ(event->kind, row["kind"] == "rise" ? LunarHorizonEventKind::rise : LunarHorizonEventKind::set);
        EXPECT_NEAR(event->date.unixTime(), row["eventUnix"].get<double>(), toleranceSeconds);
    }
}

TEST(LunarCalculatorTest, NoRiseOrSetWhileTheMoonStaysUpOrDownForDays)
{
    const auto table = loadAstronomyFixture("lunar-suncalc.json");
    ASSERT_FALSE(table.is_discarded());
    ASSERT_GE(table["noHorizonEvents"].size(), 4u);
    // These record which of the two situations the table really contained, so that rows of one
    // sort alone cannot pass the test.
    bool sawAbove = false;
    bool sawBelow = false;
    for (const auto& row : table["noHorizonEvents"]) {
        SCOPED_TRACE(row.dump());
        const LunarSnapshot s = LunarCalculator::snapshot(unixDate(row["unix"]), row["latitude"], row["longitude"]);
        EXPECT_FALSE(s.nextHorizonEvent.has_value());
        const bool above = row["staysAbove"];
        // With no crossing ahead, the side of the threshold at the start is the side for the whole
        // search, so one altitude is enough to tell "stays up" from "stays down".
        EXPECT_EQ(s.altitudeDegrees > LunarCalculator::horizonThresholdDegrees, above);
        (above ? sawAbove : sawBelow) = true;
    }
    EXPECT_TRUE(sawAbove && sawBelow);
}

// PyEphem's lunar theory is complete; the series keeps only its largest terms.
TEST(LunarCalculatorTest, AgreesWithAPhysicalEphemerisWithinTheSeriesAccuracy)
{
    const auto table = loadAstronomyFixture("ephemeris-pyephem.json");
    ASSERT_FALSE(table.is_discarded());
    ASSERT_GE(table["moon"].size(), 30u);
    // Only the largest distance term is kept; evection and variation alone reach 3,700 and 3,000 km.
    constexpr double distanceKm = 10000;
    // The missing longitude terms (evection 1.27°, variation 0.66°, ...) move the phase angle by up to ~2.5°.
    constexpr double illumination = 0.03;
    // Evection and variation together make 1.27 + 0.66 = 1.93°, which leaves about 1° for the
    // smaller missing terms.
    constexpr double longitudeDegrees = 3.0;
    // Only the main latitude term is kept; the next ones are 0.28° each.
    constexpr double latitudeDegrees = 1.0;
    // The estimate assumes the mean synodic rate, while the Moon's speed varies by about ±12 %.
    constexpr double syzygyDays = 1.25;
    for (const auto& row : table["moon"]) {
        SCOPED_TRACE(row.dump());
        const Date t = unixDate(row["unix"]);
        const LunarSnapshot s = LunarCalculator::snapshot(t, 0, 0);
        EXPECT_NEAR(s.distanceKilometers, row["distanceKilometers"].get<double>(), distanceKm);
        EXPECT_NEAR(s.illumination, row["illuminatedFraction"].get<double>(), illumination);
        EXPECT_LT(
            circularDifference(s.eclipticLongitudeDegrees, row["eclipticLongitudeDegrees"], 360), longitudeDegrees);
        EXPECT_NEAR(s.eclipticLatitudeDegrees, row["eclipticLatitudeDegrees"].get<double>(), latitudeDegrees);

        // An event that just passed is estimated a whole month on: compare with the nearer of the real
        // next one and the one a mean month after the last.
        const auto daysOff = [&](Date estimate, const char* previous, const char* next) {
            const double toNext = std::abs(estimate.unixTime() - row[next].get<double>());
            const double toAfterPrevious
                = std::abs(estimate.unixTime() - row[previous].get<double>() - synodicMonthDays * day);
            // Example: the last new moon was 1 day ago and the true month lasts 29.8 days, so the
            // real next one is 28.8 days ahead and the mean one 28.53. An estimate of 27.6 days is
            // 1.2 off the first and 0.93 off the second, and 0.93 is returned.
            return std::min(toNext, toAfterPrevious) / day;
        };
        EXPECT_LT(daysOff(s.nextNewMoon, "previousNewMoon", "nextNewMoon"), syzygyDays);
        EXPECT_LT(daysOff(s.nextFullMoon, "previousFullMoon", "nextFullMoon"), syzygyDays);
    }
}

TEST(LunarCalculatorTest, SnapshotFieldsStayInRangeAndAgree)
{
    // The horizon checks below sit inside an if, so they are counted; otherwise a search that
    // found nothing would pass unnoticed.
    int rises = 0;
    int sets = 0;
    // Steps of 37.3 hours shift the time of day from sample to sample and carry the 150 samples
    // over about 232 days, nearly eight lunar months.
    for (int i = 0; i < 150; ++i) {
        const Date t = Date::fromUnix(1.6e9 + i * 37.3 * 3600);
        // Whole degrees from -70 to 70. As 7 and 141 share no factor, 141 different latitudes come
        // up before one repeats; i = 21 gives 147 % 141 = 6, so -64. The longitude works the same
        // way over -180 to 179.
        const double latitude = -70 + (i * 7) % 141;
        const double longitude = -180 + (i * 53) % 360;
        SCOPED_TRACE(std::to_string(t.unixTime()) + " " + std::to_string(latitude) + " " + std::to_string(longitude));
        const LunarSnapshot s = LunarCalculator::snapshot(t, latitude, longitude);

        EXPECT_GE(s.phaseFraction, 0.0);
        EXPECT_LT(s.phaseFraction, 1.0);
        EXPECT_GE(s.illumination, 0.0);
        EXPECT_LE(s.illumination, 1.0);
        EXPECT_EQ(s.phase, lunarPhaseForFraction(s.phaseFraction));
        EXPECT_EQ(s.direction(), lunarDirectionForFraction(s.phaseFraction));
        // Exact equality on purpose: the age has to be this very product, so a quarter of the
        // cycle is about 7.38 days.
        EXPECT_EQ(s.ageDays, s.phaseFraction * synodicMonthDays);
        // Half-open ranges: a full turn must come out as 0, not as 360.
        for (double degrees : {s.azimuthDegrees, s.eclipticLongitudeDegrees}) {
            EXPECT_GE(degrees, 0.0);
            EXPECT_LT(degrees, 360.0);
        }
        EXPECT_GE(s.rightAscensionHours, 0.0);
        EXPECT_LT(s.rightAscensionHours, 24.0);
        // The Moon's declination can reach the tilt of Earth's axis plus its own ecliptic
        // latitude, about 23.44 + 5.13 = 28.57°.
        EXPECT_LE(std::abs(s.declinationDegrees), 29.0);
        // With a single latitude term the value cannot exceed that term's amplitude; the tiny
        // addition is for rounding.
        EXPECT_LE(std::abs(s.eclipticLatitudeDegrees), 5.128 + 1e-9);
        EXPECT_GT(s.nextNewMoon, t);
        // The millisecond of slack absorbs rounding when a duration is added to a date and
        // subtracted again.
        EXPECT_LE(s.nextNewMoon - t, synodicMonthDays * day + 1e-3);
        EXPECT_GT(s.nextFullMoon, t);
        EXPECT_LE(s.nextFullMoon - t, synodicMonthDays * day + 1e-3);

        if (s.nextHorizonEvent) {
            const LunarHorizonEvent event = *s.nextHorizonEvent;
            // Equality is allowed because a search that starts exactly on the threshold may report
            // its own start.
            EXPECT_GE(event.date, t);
            EXPECT_LE(event.date - t, 259200.0);
            // Below the threshold now, the first event is a rise; above it, a set.
            const bool below = s.altitudeDegrees < LunarCalculator::horizonThresholdDegrees;
            EXPECT_EQ(event.kind, below ? LunarHorizonEventKind::rise : LunarHorizonEventKind::set);
            // The interpolated moment is on the threshold to well within the Moon's own size (the
            // refraction term bends the curve near the horizon, so a straight line between 10-minute
            // samples misses by a few hundredths of a degree).
            EXPECT_NEAR(LunarCalculator::altitudeDegrees(event.date, latitude, longitude),
                LunarCalculator::horizonThresholdDegrees, 0.1);
            (event.kind == LunarHorizonEventKind::rise ? rises : sets)++;
        }
    }
    EXPECT_GT(rises, 30);
    EXPECT_GT(sets, 30);
}

TEST(LunarCalculatorTest, NamedPhaseAndDirectionByFraction)
{
    struct Case {
        double fraction;
        LunarPhase phase;
        LunarDirection direction;
    };
    // The eight names each cover 0.125 and are centred on multiples of it, so the edges lie at odd
    // sixteenths and belong to the later phase: 0.0624 is still new moon, 0.0625 is waxing
    // crescent. New moon wraps round and holds both ends of the range. The direction changes at
    // 0.5, in the middle of full moon. NaN fails every ordered comparison and is expected to land
    // on the fallback values.
    const Case cases[] = {
        {0.0, LunarPhase::newMoon, LunarDirection::waxing},
        {0.0624, LunarPhase::newMoon, LunarDirection::waxing},
        {0.0625, LunarPhase::waxingCrescent, LunarDirection::waxing},
        {0.1875, LunarPhase::firstQuarter, LunarDirection::waxing},
        {0.3125, LunarPhase::waxingGibbous, LunarDirection::waxing},
        {0.4375, LunarPhase::fullMoon, LunarDirection::waxing},
        {0.4999, LunarPhase::fullMoon, LunarDirection::waxing},
        {0.5, LunarPhase::fullMoon, LunarDirection::waning},
        {0.5625, LunarPhase::waningGibbous, LunarDirection::waning},
        {0.6875, LunarPhase::lastQuarter, LunarDirection::waning},
        {0.8125, LunarPhase::waningCrescent, LunarDirection::waning},
        {0.9374, LunarPhase::waningCrescent, LunarDirection::waning},
        {0.9375, LunarPhase::newMoon, LunarDirection::waning},
        {0.9999, LunarPhase::newMoon, LunarDirection::waning},
        // Outside [0, 1), which the calculator never produces.
        {1.0, LunarPhase::waningCrescent, LunarDirection::waning},
        {-0.01, LunarPhase::waningCrescent, LunarDirection::waxing},
        {std::numeric_limits<double>::quiet_NaN(), LunarPhase::waningCrescent, LunarDirection::waning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(lunarPhaseForFraction(c.fraction), c.phase);
        EXPECT_EQ(lunarDirectionForFraction(c.fraction), c.direction);
        // The illumination is the same 0.5 in each case, so the direction has to come from the
        // fraction.
        EXPECT_EQ((LunarPhaseState{c.fraction, 0.5}).direction(), c.direction);
    }
}

TEST(LunarCalculatorTest, RawValuesMatchExactly)
{
    const std::vector<std::pair<LunarPhase, std::string>> phases = {
        {LunarPhase::newMoon, "New Moon"},
        {LunarPhase::waxingCrescent, "Waxing Crescent"},
        {LunarPhase::firstQuarter, "First Quarter"},
        {LunarPhase::waxingGibbous, "Waxing Gibbous"},
        {LunarPhase::fullMoon, "Full Moon"},
        {LunarPhase::waningGibbous, "Waning Gibbous"},
        {LunarPhase::lastQuarter, "Last Quarter"},
        {LunarPhase::waningCrescent, "Waning Crescent"},
    };
    for (const auto& [phase, name] : phases) {
        EXPECT_EQ(rawValue(phase), name);
        EXPECT_EQ(lunarPhaseFromRawValue(name), phase);
    }
    // Lookup is by exact text: a change of case, an empty string or a trailing space gives no
    // value instead of a near match.
    EXPECT_EQ(lunarPhaseFromRawValue("new moon"), std::nullopt);
    EXPECT_EQ(lunarPhaseFromRawValue(""), std::nullopt);
    EXPECT_EQ(lunarPhaseFromRawValue("Full Moon "), std::nullopt);

    EXPECT_EQ(rawValue(LunarDirection::waxing), "Waxing");
    EXPECT_EQ(rawValue(LunarDirection::waning), "Waning");
    EXPECT_EQ(lunarDirectionFromRawValue("Waning"), LunarDirection::waning);
    EXPECT_EQ(lunarDirectionFromRawValue("waning"), std::nullopt);

    EXPECT_EQ(rawValue(LunarHorizonEventKind::rise), "Moonrise");
    EXPECT_EQ(rawValue(LunarHorizonEventKind::set), "Moonset");
    EXPECT_EQ(lunarHorizonEventKindFromRawValue("Moonset"), LunarHorizonEventKind::set);
    // The raw value is "Moonrise"; the shorter enumerator name is not accepted in its place.
    EXPECT_EQ(lunarHorizonEventKindFromRawValue("Rise"), std::nullopt);
}

TEST(LunarCalculatorTest, NextNewAndFullMoonEstimates)
{
    const Date t = Date::fromReference(800000000);
    struct Case {
        const char* name;
        double fraction;
        double newMoonDays;
        double fullMoonDays;
    };
    // At 0.99995 the new moon is 0.00005 of a month ahead, about 128 seconds, yet a whole month is
    // expected; the full moon is then 1.5 - 0.99995 = 0.50005 months away. At 0.5001 the full moon
    // has really passed, and the answer is the plain 0.9999 months, not rounded up to a whole one.
    const Case cases[] = {
        {"exactly new", 0.0, synodicMonthDays, 14.7652944265},
        {"first quarter", 0.25, 0.75 * synodicMonthDays, 0.25 * synodicMonthDays},
        {"new moon minutes ahead counts as passed", 0.99995, synodicMonthDays, (1.5 - 0.99995) * synodicMonthDays},
        {"full moon minutes ahead counts as passed", 0.49995, (1 - 0.49995) * synodicMonthDays, synodicMonthDays},
        {"just past full", 0.5001, (1 - 0.5001) * synodicMonthDays, (1.5 - 0.5001) * synodicMonthDays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = LunarCalculator::nextSyzygies(t, c.fraction);
        EXPECT_NEAR((next.newMoon - t) / day, c.newMoonDays, 1e-9);
        EXPECT_NEAR((next.fullMoon - t) / day, c.fullMoonDays, 1e-9);
    }
    // The whole month is the exact constant in seconds.
    EXPECT_NEAR(LunarCalculator::nextSyzygies(t, 0.0).newMoon - t, 2551442.8768992, 1e-6);
}

TEST(LunarCalculatorTest, HorizonSearchRules)
{
    const Date start = Date::fromReference(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Kind = LunarHorizonEventKind;
    struct Case {
        const char* name;
        // Positive means above the threshold. A sample of exactly 0 settles nothing until the next
        // one: above makes it a rise, below a set. So |s - 1200| gives a rise at 1200 though it
        // was never below, while a zero on the last sample gives no event.
        std::function<double(double)> height; // of seconds after start
        // Empty when no event is expected; the time below is then ignored.
        std::optional<Kind> kind;
        double at;
    };
    // Samples lie 600 seconds apart. In the first case they are -0.667 at 600 and 0.333 at 1200,
    // and the line between them crosses zero at 600 + 600 * 0.667 = 1000. A pair containing NaN
    // yields no crossing, so the jump from -1 at 600 to 1 at 1800 is lost when the sample at 1200
    // is NaN.
    const Case cases[] = {
        {"rise between samples", [](double s) { return (s - 1000) / 600; }, Kind::rise, 1000},
        {"set between samples", [](double s) { return 2500 - s; }, Kind::set, 2500},
        {"starts on the threshold", [](double s) { return s; }, Kind::rise, 0},
        {"a sample on the threshold, then below", [](double s) { return 1200 - s; }, Kind::set, 1200},
        {"touching the threshold from above counts as a rise", [](double s) { return std::abs(s - 1200); }, Kind::rise,
            1200},
        {"not a number is stepped over", [nan](double s) { return s < 3000 ? nan : s - 3300; }, Kind::rise, 3300},
        {"a gap of not a number hides a crossing", [nan](double s) { return s < 1000 ? -1.0 : (s < 1500 ? nan : 1.0); },
            std::nullopt, 0},
        {"crossing in the last step", [](double s) { return s - 258900; }, Kind::rise, 258900},
        {"ends exactly on the threshold", [](double s) { return s - 259200; }, std::nullopt, 0},
        {"crossing after three days", [](double s) { return s - 259500; }, std::nullopt, 0},
        {"never crosses", [](double) { return 1.0; }, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int samples = 0;
        const auto event = LunarCalculator::firstHorizonCrossing(start, [&](Date t) {
            ++samples;
            return c.height(t - start);
        });
        // Three days of 600-second steps are 259200 / 600 = 432 intervals, so 433 samples with
        // both ends counted. A search that finds an event may stop sooner.
        EXPECT_LE(samples, 433);
        ASSERT_EQ(event.has_value(), c.kind.has_value());
        if (event) {
            EXPECT_EQ(event->kind, *c.kind);
            EXPECT_NEAR(event->date - start, c.at, 1e-6);
        } else {
            // Without an event the search must cover the whole span, evaluating each sample once
            // and not giving up at NaN.
            EXPECT_EQ(samples, 433);
        }
    }
}

TEST(LunarCalculatorTest, NonFiniteInputGivesNoEventAndNoCrash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN date makes every computed height NaN, so no pair of samples can form a crossing. The
    // last check does the same through the latitude, with a valid date.
    const LunarSnapshot s = LunarCalculator::snapshot(Date::fromReference(nan), 10, 20);
    EXPECT_FALSE(s.nextHorizonEvent.has_value());
    EXPECT_TRUE(std::isnan(s.distanceKilometers));
    EXPECT_FALSE(LunarCalculator::snapshot(Date::fromReference(0), nan, 20).nextHorizonEvent.has_value());
}

} // namespace
} // namespace quillfen
