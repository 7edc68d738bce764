#include "core/astronomy/MarsMissionCalculator.h"

#include "core/astronomy/Folding.h"
#include "core/astronomy/PlanetaryEphemeris.h"

#include <cmath>

namespace quillfen::MarsMissionCalculator {

namespace {

constexpr int closestApproachSamples = 820; // days
constexpr int transferWindowSamples = 1640; // half days
constexpr int refinementRounds = 24;

// The required heliocentric longitude of Mars ahead of Earth at departure, in degrees:
// 180° − 360° × duration / 686.98 days outbound, 360° × duration / 365.256 days − 180° homebound.
constexpr double earthToMarsPhaseAngleDegrees = 44.34587148037588;
constexpr double marsToEarthPhaseAngleDegrees = 75.14070463020835;

double distanceAU(Date date)
{
    const HeliocentricPosition earth = PlanetaryEphemeris::position(SolarSystemBody::earth, date).position;
    const HeliocentricPosition mars = PlanetaryEphemeris::position(SolarSystemBody::mars, date).position;
    const double dx = mars.x - earth.x;
    const double dy = mars.y - earth.y;
    const double dz = mars.z - earth.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How far, in degrees (0 to 180), Mars's lead over Earth in heliocentric longitude is from `angle`.
double phaseError(Date date, double angle)
{
    const double earth = PlanetaryEphemeris::position(SolarSystemBody::earth, date).eclipticLongitudeDegrees;
    const double mars = PlanetaryEphemeris::position(SolarSystemBody::mars, date).eclipticLongitudeDegrees;
    return std::abs(astronomy::fold(mars - earth - angle + 180, 360.0) - 180);
}

} // namespace

Date minimiseByScan(Date start, int count, double stepSeconds, const std::function<double(Date)>& value)
{
    Date best = start;
    double bestValue = value(start);
    for (int i = 1; i <= count; ++i) {
        const Date t = start + i * stepSeconds;
        const double v = value(t);
        if (v < bestValue) {
            best = t;
            bestValue = v;
        }
    }

    Date lo = best - stepSeconds;
    Date hi = best + stepSeconds;
    for (int round = 0; round < refinementRounds; ++round) {
        const double w = hi - lo;
        const Date m1 = lo + w / 3;
        const Date m2 = hi - w / 3;
        if (value(m1) > value(m2)) {
            lo = m1;
        } else {
            hi = m2;
        }
    }
    return lo + (hi - lo) / 2;
}

PlanetaryClosestApproach nextClosestApproach(Date after)
{
    const Date date = minimiseByScan(after, closestApproachSamples, 86400.0, distanceAU);
    return {date, distanceAU(date) * astronomicalUnitKilometers};
}

HohmannTransferWindow nextTransferWindow(Date after, double phaseAngleDegrees, double durationDays)
{
    const Date departure = minimiseByScan(after, transferWindowSamples, 43200.0,
        [phaseAngleDegrees](Date t) { return phaseError(t, phaseAngleDegrees); });
    return {departure, departure + durationDays * 86400};
}

MarsMissionGeometry geometry(Date after)
{
    MarsMissionGeometry result;
    result.nextEarthToMarsWindow
        = nextTransferWindow(after, earthToMarsPhaseAngleDegrees, idealHohmannTransferDurationDays);
    result.nextMarsToEarthWindow
        = nextTransferWindow(after, marsToEarthPhaseAngleDegrees, idealHohmannTransferDurationDays);
    result.closestApproach = nextClosestApproach(after);
    result.idealTransferDurationDays = idealHohmannTransferDurationDays;
    return result;
}

} // namespace quillfen::MarsMissionCalculator
