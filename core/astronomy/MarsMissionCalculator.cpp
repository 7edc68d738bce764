#include "core/astronomy/MarsMissionCalculator.h"

#include "core/astronomy/Folding.h"
#include "core/astronomy/PlanetaryEphemeris.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen::MarsMissionCalculator {

namespace {

constexpr int closestApproachSamples = 820; // days
constexpr int transferWindowSamples = 1640; // half days
constexpr int refinementRounds = 24;

// The required heliocentric longitude of Mars ahead of Earth at departure, in degrees:
// 180° − 360° × duration / 686.98 days outbound, 360° × duration / 365.256 days − 180° homebound.
constexpr double earthToMarsPhaseAngleDegrees = 44.34587148037588;
constexpr double marsToEarthPhaseAngleDegrees = 75.14070463020835;

double phaseError(const PlanetaryPosition& earth, const PlanetaryPosition& mars, double angle)
{
    return std::abs(
        astronomy::fold(mars.eclipticLongitudeDegrees - earth.eclipticLongitudeDegrees - angle + 180, 360.0) - 180);
}

double distanceAU(const PlanetaryPosition& earth, const PlanetaryPosition& mars)
{
    const double dx = mars.position.x - earth.position.x;
    const double dy = mars.position.y - earth.position.y;
    const double dz = mars.position.z - earth.position.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distanceAU(Date date)
{
    return distanceAU(PlanetaryEphemeris::position(SolarSystemBody::earth, date),
        PlanetaryEphemeris::position(SolarSystemBody::mars, date));
}

// How far, in degrees (0 to 180), Mars's lead over Earth in heliocentric longitude is from `angle`.
double phaseError(Date date, double angle)
{
    return phaseError(PlanetaryEphemeris::position(SolarSystemBody::earth, date),
        PlanetaryEphemeris::position(SolarSystemBody::mars, date), angle);
}

// Narrows the span of one step either side of `best` by ternary search; the middle of what is left.
template <typename Value> Date refineAround(Date best, double stepSeconds, const Value& value)
{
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

using PositionPair = std::pair<PlanetaryPosition, PlanetaryPosition>;

// Earth and Mars every half day from `after`, worked out when a search first asks for them. The
// three searches scan the same moments (the closest approach every other one of the windows' half
// days), so each moment is worked out once for all of them.
class ScanSamples {
public:
    explicit ScanSamples(Date after)
        : m_after(after)
        , m_samples(transferWindowSamples + 1)
    {
        const double T = (after.unixTime() / 86400 + 2440587.5 - 2451545) / 36525;
        m_mayPrune = std::abs(T) < prunableCenturies;
    }

    const PositionPair& at(int halfDays)
    {
        std::optional<PositionPair>& sample = m_samples[static_cast<std::size_t>(halfDays)];
        if (!sample) {
            const Date t = m_after + halfDays * 43200.0;
            sample.emplace(PlanetaryEphemeris::position(SolarSystemBody::earth, t),
                PlanetaryEphemeris::position(SolarSystemBody::mars, t));
        }
        return *sample;
    }

    // Whether the rate bounds below hold: within 100,000 years of J2000.0 the elements keep both
    // orbits close to what they are now.
    bool mayPrune() const { return m_mayPrune; }

private:
    static constexpr double prunableCenturies = 1000;
    Date m_after;
    std::vector<std::optional<PositionPair>> m_samples;
    bool m_mayPrune = false;
};

// The sample with the smallest value (the earliest of equals) among `count` + 1 samples `stride`
// half days apart. `maxChangePerSample` bounds how much the value can change from one sample to the
// next: a sample whose value lies further above the best so far than the bound allows to come down
// to it lets the scan pass over the samples in between, which cannot be smaller (nor equal). So the
// answer is the one of a scan of every sample.
template <typename Value>
int bestSample(ScanSamples& samples, int count, int stride, double maxChangePerSample, const Value& value)
{
    const auto valueAt = [&](int i) {
        const auto& [earth, mars] = samples.at(i * stride);
        return value(earth, mars);
    };
    int best = 0;
    double bestValue = valueAt(0);
    int i = 1;
    while (i <= count) {
        const double v = valueAt(i);
        if (v < bestValue) {
            best = i;
            bestValue = v;
        }
        int step = 1;
        if (samples.mayPrune() && v > bestValue) {
            step = std::max(1, static_cast<int>(std::floor((v - bestValue) / maxChangePerSample)));
        }
        i += step;
    }
    return best;
}

// Mars's lead over Earth changes by about 0.26° to 0.58° a day (both planets move prograde, Earth
// by 0.95° to 1.02°, Mars by 0.44° to 0.69°); 2° a day bounds it with room to spare.
constexpr double maxPhaseChangePerHalfDay = 1.0; // degrees
// The distance changes by at most the sum of the two orbital speeds, about 0.03 AU a day.
constexpr double maxDistanceChangePerDay = 0.1; // AU

HohmannTransferWindow windowFromSamples(ScanSamples& samples, Date after, double phaseAngleDegrees, double durationDays)
{
    const int best = bestSample(samples, transferWindowSamples, 1, maxPhaseChangePerHalfDay,
        [phaseAngleDegrees](const PlanetaryPosition& earth, const PlanetaryPosition& mars) {
            return phaseError(earth, mars, phaseAngleDegrees);
        });
    const Date departure = refineAround(
        after + best * 43200.0, 43200.0, [phaseAngleDegrees](Date t) { return phaseError(t, phaseAngleDegrees); });
    return {departure, departure + durationDays * 86400};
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
    return refineAround(best, stepSeconds, value);
}

PlanetaryClosestApproach nextClosestApproach(Date after)
{
    const Date date = minimiseByScan(after, closestApproachSamples, 86400.0, [](Date t) { return distanceAU(t); });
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
    // The samples are taken at the same moments and reduced by the same arithmetic as in a search of
    // its own, so the answers are identical to those of the three separate searches.
    static_assert(transferWindowSamples == 2 * closestApproachSamples);
    ScanSamples samples(after);
    MarsMissionGeometry result;
    result.nextEarthToMarsWindow
        = windowFromSamples(samples, after, earthToMarsPhaseAngleDegrees, idealHohmannTransferDurationDays);
    result.nextMarsToEarthWindow
        = windowFromSamples(samples, after, marsToEarthPhaseAngleDegrees, idealHohmannTransferDurationDays);
    // Every day is every other half day: i days is exactly 2i half days.
    const int closest = bestSample(samples, closestApproachSamples, 2, maxDistanceChangePerDay,
        [](const PlanetaryPosition& earth, const PlanetaryPosition& mars) { return distanceAU(earth, mars); });
    const Date date = refineAround(after + closest * 86400.0, 86400.0, [](Date t) { return distanceAU(t); });
    result.closestApproach = {date, distanceAU(date) * astronomicalUnitKilometers};
    result.idealTransferDurationDays = idealHohmannTransferDurationDays;
    return result;
}

} // namespace quillfen::MarsMissionCalculator
