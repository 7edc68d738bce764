/*
 * Turns a date into heliocentric planet positions. position() evaluates a planet's linear elements
 * for the date, solves Kepler's equation to place the planet on its ellipse, then rotates that
 * point from the orbital plane into the ecliptic frame; positions() repeats this for the eight
 * planets. The enum value doubles as the index into both the name list and the element table, so
 * the enum, the list and the table must keep one order. The tables are constant, so calls share no
 * changing state.
 */
#include "core/astronomy/PlanetaryEphemeris.h"

#include "core/astronomy/Folding.h"

#include <cmath>
#include <cstddef>

namespace quillfen {

using astronomy::fold;
using astronomy::radiansPerDegree;

namespace {

constexpr std::array<std::string_view, 8> bodyNames{
    "Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};

// An element's value at J2000.0 and its change per Julian century.
struct LinearElement {
    double base;
    double rate;

    // With T = 0.25, Mars's eccentricity is 0.09339410 + 0.25 * 0.00007882 = 0.0934138. Nothing
    // limits T, so distant dates simply extrapolate the line.
    double at(double centuries) const { return base + rate * centuries; }
};

struct OrbitalElements {
    LinearElement semiMajorAxis; // AU
    LinearElement eccentricity; //
    LinearElement inclination; // degrees
    LinearElement meanLongitude; // degrees
    LinearElement longitudeOfPerihelion; // degrees
    LinearElement longitudeOfAscendingNode; // degrees
};

// Indexed by SolarSystemBody. Built once, on first use (the language guards the construction of a
// function's static against concurrent first calls), and read-only afterwards.
const std::array<OrbitalElements, 8>& elementsTable()
{
    static const std::array<OrbitalElements, 8> table{{
        // mercury
        {{0.38709927, 0.00000037}, {0.20563593, 0.00001906}, {7.00497902, -0.00594749}, {252.25032350, 149472.67411175},
            {77.45779628, 0.16047689}, {48.33076593, -0.12534081}},
        // venus
        {{0.72333566, 0.00000390}, {0.00677672, -0.00004107}, {3.39467605, -0.00078890}, {181.97909950, 58517.81538729},
            {131.60246718, 0.00268329}, {76.67984255, -0.27769418}},
        // earth (the Earth–Moon barycentre)
        {{1.00000261, 0.00000562}, {0.01671123, -0.00004392}, {-0.00001531, -0.01294668},
            {100.46457166, 35999.37244981}, {102.93768193, 0.32327364}, {0.0, 0.0}},
        // mars
        {{1.52371034, 0.00001847}, {0.09339410, 0.00007882}, {1.84969142, -0.00813131}, {-4.55343205, 19140.30268499},
            {-23.94362959, 0.44441088}, {49.55953891, -0.29257343}},
        // jupiter
        {{5.20288700, -0.00011607}, {0.04838624, -0.00013253}, {1.30439695, -0.00183714}, {34.39644051, 3034.74612775},
            {14.72847983, 0.21252668}, {100.47390909, 0.20469106}},
        // saturn
        {{9.53667594, -0.00125060}, {0.05386179, -0.00050991}, {2.48599187, 0.00193609}, {49.95424423, 1222.49362201},
            {92.59887831, -0.41897216}, {113.66242448, -0.28867794}},
        // uranus
        {{19.18916464, -0.00196176}, {0.04725744, -0.00004397}, {0.77263783, -0.00242939}, {313.23810451, 428.48202785},
            {170.95427630, 0.40805281}, {74.01692503, 0.04240589}},
        // neptune
        {{30.06992276, 0.00026291}, {0.00859048, 0.00005105}, {1.77004347, 0.00035372}, {-55.12002969, 218.45945325},
            {44.96476227, -0.32241464}, {131.78422574, -0.00508664}},
    }};
    return table;
}

std::size_t indexOf(SolarSystemBody body)
{
    // No range check here: rawValue() tests the index itself, and position() relies on at().
    return static_cast<std::size_t>(body);
}

// Kepler's equation E − e·sin E = M by Newton's method: stops after the first step below 1e-12,
// and after the seventh step in any case.
double eccentricAnomaly(double M, double e)
{
    // A series in e gives a start close to the root. For M = 1.5708 and e = 0.0934 it is 1.6642,
    // and the first Newton step moves it by only about 0.0004.
    double E = M + e * std::sin(M) * (1 + e * std::cos(M));
    for (int step = 1; step <= 7; ++step) {
        // The divisor is the derivative of the equation; it is at least 1 - e, so it stays
        // positive on an ellipse.
        const double delta = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
        E -= delta;
        if (std::abs(delta) < 1e-12) {
            break;
        }
    }
    return E;
}

} // namespace

std::string_view rawValue(SolarSystemBody body)
{
    const std::size_t i = indexOf(body);
    // A value outside the enum gives an empty view; a negative one becomes a huge index, so one
    // comparison covers both ends.
    return i < bodyNames.size() ? bodyNames[i] : std::string_view{};
}

std::optional<SolarSystemBody> solarSystemBodyFromRawValue(std::string_view text)
{
    // Searching through rawValue() keeps the two conversions exact inverses.
    for (SolarSystemBody body : allSolarSystemBodies) {
        if (rawValue(body) == text) {
            return body;
        }
    }
    return std::nullopt;
}

double HeliocentricPosition::distanceAU() const
{
    return std::sqrt(x * x + y * y + z * z);
}

namespace PlanetaryEphemeris {

PlanetaryPosition position(SolarSystemBody body, Date date)
{
    const OrbitalElements& elements = elementsTable().at(indexOf(body));
    // Julian centuries since J2000.0, negative before it. Unix time 946728000 is day 10957.5,
    // Julian date 2451545, so T = 0.
    const double T = (date.unixTime() / 86400 + 2440587.5 - 2451545) / 36525;

    const double a = elements.semiMajorAxis.at(T);
    const double e = elements.eccentricity.at(T);
    const double I = elements.inclination.at(T);
    const double L = fold(elements.meanLongitude.at(T), 360.0);
    const double varpi = fold(elements.longitudeOfPerihelion.at(T), 360.0);
    const double Omega = fold(elements.longitudeOfAscendingNode.at(T), 360.0);

    // The mean anomaly. The difference of two folded angles can be negative, hence another fold:
    // 10 - 336 = -326 becomes 34.
    const double M = fold(L - varpi, 360.0) * radiansPerDegree;
    // The argument of perihelion may stay negative, as only its sine and cosine are used.
    const double omega = (varpi - Omega) * radiansPerDegree;
    const double E = eccentricAnomaly(M, e);

    // In-plane coordinates with the Sun at the origin and x towards perihelion; subtracting e
    // shifts the origin from the ellipse's centre to its focus. At E = 0 this is a(1 - e), about
    // 1.381 AU for Mars.
    const double xp = a * (std::cos(E) - e);
    // The clamp keeps the root from becoming NaN should extrapolation push e beyond 1.
    const double yp = a * std::sqrt(std::fmax(1 - e * e, 0.0)) * std::sin(E);

    const double cw = std::cos(omega), sw = std::sin(omega);
    const double cO = std::cos(Omega * radiansPerDegree), sO = std::sin(Omega * radiansPerDegree);
    const double cI = std::cos(I * radiansPerDegree), sI = std::sin(I * radiansPerDegree);

    PlanetaryPosition result;
    result.body = body;
    result.position.x = (cw * cO - sw * sO * cI) * xp + (-sw * cO - cw * sO * cI) * yp;
    result.position.y = (cw * sO + sw * cO * cI) * xp + (-sw * sO + cw * cO * cI) * yp;
    // Omega is absent because turning about the ecliptic pole leaves the height unchanged.
    result.position.z = (sw * sI) * xp + (cw * sI) * yp;
    // atan2 gives -180 to 180 degrees, so -90 folds to 270.
    result.eclipticLongitudeDegrees = fold(std::atan2(result.position.y, result.position.x) / radiansPerDegree, 360.0);
    return result;
}

std::array<PlanetaryPosition, 8> positions(Date date)
{
    std::array<PlanetaryPosition, 8> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = position(allSolarSystemBodies[i], date);
    }
    return all;
}

} // namespace PlanetaryEphemeris

} // namespace quillfen
