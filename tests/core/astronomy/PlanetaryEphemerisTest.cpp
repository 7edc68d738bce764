#include "core/astronomy/PlanetaryEphemeris.h"

#include "tests/core/astronomy/AstronomyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace quillfen {
namespace {

using testing::circularDifference;
using testing::loadAstronomyFixture;

constexpr double degree = 0.017453292519943295;
const Date j2000 = Date::fromUnix(946728000);

struct Tolerance {
    double longitudeDegrees;
    double latitudeDegrees;
    double distanceAU;
};

// The element table's own errors over 1800 to 2050 (tens of arcseconds for the inner planets, up to
// 0.2° and 0.02 AU for Jupiter and Saturn, whose mutual perturbations it leaves out), with Earth's
// row standing for the Earth–Moon barycentre, up to 4,700 km from Earth's centre.
const std::map<std::string, Tolerance> tolerances = {
    {"Mercury", {0.02, 0.003, 3e-5}},
    {"Venus", {0.015, 0.003, 6e-5}},
    {"Earth", {0.015, 0.003, 1.2e-4}},
    {"Mars", {0.03, 0.003, 4e-4}},
    {"Jupiter", {0.2, 0.005, 0.007}},
    {"Saturn", {0.3, 0.012, 0.025}},
    {"Uranus", {0.05, 0.003, 0.012}},
    {"Neptune", {0.03, 0.003, 0.012}},
};

TEST(PlanetaryEphemerisTest, AgreesWithAPhysicalEphemerisFrom1850To2050)
{
    const auto table = loadAstronomyFixture("ephemeris-pyephem.json");
    ASSERT_FALSE(table.is_discarded());
    ASSERT_GE(table["planets"].size(), 200u);
    for (const auto& row : table["planets"]) {
        SCOPED_TRACE(row.dump());
        const std::string name = row["body"];
        const auto body = solarSystemBodyFromRawValue(name);
        ASSERT_TRUE(body.has_value());
        const Tolerance& tolerance = tolerances.at(name);

        const PlanetaryPosition p = PlanetaryEphemeris::position(*body, Date::fromUnix(row["unix"].get<double>()));
        const double r = p.position.distanceAU();
        EXPECT_LT(
            circularDifference(p.eclipticLongitudeDegrees, row["longitudeDegrees"], 360), tolerance.longitudeDegrees);
        EXPECT_NEAR(
            std::asin(p.position.z / r) / degree, row["latitudeDegrees"].get<double>(), tolerance.latitudeDegrees);
        EXPECT_NEAR(r, row["distanceAU"].get<double>(), tolerance.distanceAU);
        // The longitude is the direction of the position itself.
        EXPECT_LT(
            circularDifference(std::atan2(p.position.y, p.position.x) / degree, p.eclipticLongitudeDegrees, 360), 1e-9);
    }
}

// Earth at J2000.0 solved independently: mean anomaly 357.52688973°, true anomaly from the
// eccentric anomaly, longitude = perihelion + true anomaly (the node is 0 and the inclination tiny).
TEST(PlanetaryEphemerisTest, EarthAtJ2000FromItsMeanAnomaly)
{
    const double a = 1.00000261;
    const double e = 0.01671123;
    const double perihelion = 102.93768193;
    const double M = 357.52688973 * degree;
    double E = M;
    for (int i = 0; i < 50; ++i) {
        E = M + e * std::sin(E); // fixed-point iteration, a different route from Newton's method
    }
    const double trueAnomaly = std::atan2(std::sqrt(1 - e * e) * std::sin(E), std::cos(E) - e);
    const double expectedLongitude = std::fmod(perihelion + trueAnomaly / degree + 360, 360);

    const PlanetaryPosition earth = PlanetaryEphemeris::position(SolarSystemBody::earth, j2000);
    EXPECT_NEAR(earth.eclipticLongitudeDegrees, expectedLongitude, 1e-7);
    EXPECT_NEAR(earth.position.distanceAU(), a * (1 - e * std::cos(E)), 1e-10);
    EXPECT_NEAR(earth.position.z, 0.0, 1e-6);
}

TEST(PlanetaryEphemerisTest, DistancesStayBetweenPerihelionAndAphelion)
{
    // Semi-major axis and eccentricity at J2000.0, when the elements are their base values.
    const std::map<SolarSystemBody, std::pair<double, double>> orbits = {
        {SolarSystemBody::mercury, {0.38709927, 0.20563593}},
        {SolarSystemBody::venus, {0.72333566, 0.00677672}},
        {SolarSystemBody::earth, {1.00000261, 0.01671123}},
        {SolarSystemBody::mars, {1.52371034, 0.09339410}},
        {SolarSystemBody::jupiter, {5.20288700, 0.04838624}},
        {SolarSystemBody::saturn, {9.53667594, 0.05386179}},
        {SolarSystemBody::uranus, {19.18916464, 0.04725744}},
        {SolarSystemBody::neptune, {30.06992276, 0.00859048}},
    };
    for (const auto& [body, orbit] : orbits) {
        const auto [a, e] = orbit;
        for (double days = -5; days <= 5; days += 0.25) { // within five days the elements barely move
            SCOPED_TRACE(std::string(rawValue(body)) + " " + std::to_string(days));
            const double r = PlanetaryEphemeris::position(body, j2000 + days * 86400).position.distanceAU();
            EXPECT_GE(r, a * (1 - e) * (1 - 1e-6));
            EXPECT_LE(r, a * (1 + e) * (1 + 1e-6));
        }
    }
}

TEST(PlanetaryEphemerisTest, PositionsListsAllEightInOrder)
{
    const Date t = Date::fromReference(812345678.5);
    const auto all = PlanetaryEphemeris::positions(t);
    ASSERT_EQ(all.size(), 8u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].body, allSolarSystemBodies[i]);
        EXPECT_EQ(all[i].id(), allSolarSystemBodies[i]);
        EXPECT_EQ(all[i], PlanetaryEphemeris::position(allSolarSystemBodies[i], t));
    }
    EXPECT_EQ(all[0].body, SolarSystemBody::mercury);
    EXPECT_EQ(all[7].body, SolarSystemBody::neptune);
}

TEST(PlanetaryEphemerisTest, LongitudesStayInRangeAtAnyTime)
{
    // Far outside the table's range too, where Mars's and Neptune's negative mean longitudes and the
    // rates make large negative and positive angles.
    for (double years : {-12000.0, -3000.0, -150.0, 0.0, 26.45, 500.0, 9000.0}) {
        const Date t = j2000 + years * 365.25 * 86400;
        for (const PlanetaryPosition& p : PlanetaryEphemeris::positions(t)) {
            SCOPED_TRACE(std::string(rawValue(p.body)) + " " + std::to_string(years));
            EXPECT_GE(p.eclipticLongitudeDegrees, 0.0);
            EXPECT_LT(p.eclipticLongitudeDegrees, 360.0);
            EXPECT_TRUE(std::isfinite(p.position.distanceAU()));
        }
    }
    // Not a number in, not a number out, no crash.
    const auto p = PlanetaryEphemeris::position(
        SolarSystemBody::mars, Date::fromReference(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(p.position.x));
}

TEST(PlanetaryEphemerisTest, RawValuesMatchExactly)
{
    const char* names[] = {"Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};
    for (std::size_t i = 0; i < allSolarSystemBodies.size(); ++i) {
        EXPECT_EQ(rawValue(allSolarSystemBodies[i]), names[i]);
        EXPECT_EQ(solarSystemBodyFromRawValue(names[i]), allSolarSystemBodies[i]);
    }
    EXPECT_EQ(solarSystemBodyFromRawValue("mars"), std::nullopt);
    EXPECT_EQ(solarSystemBodyFromRawValue("Pluto"), std::nullopt);
    EXPECT_EQ(solarSystemBodyFromRawValue(""), std::nullopt);
}

} // namespace
} // namespace quillfen
