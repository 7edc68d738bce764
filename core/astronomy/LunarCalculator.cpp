/*
 * Computes where the Moon stands, how much of it is lit and when it next rises or sets, from short
 * series in days since J2000.0. A date becomes a day number, then ecliptic and equatorial
 * coordinates; from these one path leads to the observer's altitude and azimuth, another through
 * the Sun's position to the phase. Angles stay in radians inside and become degrees or hours when
 * the snapshot is filled. The rise and set search repeats the altitude path for each sample, and
 * the next new and full moon are extrapolated from the phase alone.
 */
#include "core/astronomy/LunarCalculator.h"

#include "core/astronomy/Folding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quillfen {

using astronomy::fold;
using astronomy::foldedDegrees;
using astronomy::pi;
using astronomy::radiansPerDegree;

namespace {

constexpr double rad = radiansPerDegree;
// Obliquity of the ecliptic, 23.4397°.
constexpr double sinObliquity = 0.39778370349342274;
constexpr double cosObliquity = 0.9174792233260962;
constexpr double synodicMonthDays = 29.530588853;
// The same month as above times 86400; the two must change together.
constexpr double synodicMonthSeconds = 2551442.8768992;
constexpr double sunDistanceKilometers = 149598000.0;
// The same angle as horizonThresholdDegrees, in the unit apparentAltitude returns; keep both in
// step.
constexpr double horizonThresholdRadians = 0.0023212879051524586; // 0.133°

// Used in both directions, by nameOf and valueNamed, so changing a text also changes what can be
// read back.
constexpr std::array<std::pair<LunarPhase, std::string_view>, 8> phaseNames{{
    {LunarPhase::newMoon, "New Moon"},
    {LunarPhase::waxingCrescent, "Waxing Crescent"},
    {LunarPhase::firstQuarter, "First Quarter"},
    {LunarPhase::waxingGibbous, "Waxing Gibbous"},
    {LunarPhase::fullMoon, "Full Moon"},
    {LunarPhase::waningGibbous, "Waning Gibbous"},
    {LunarPhase::lastQuarter, "Last Quarter"},
    {LunarPhase::waningCrescent, "Waning Crescent"},
}};

template <typename E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value)
{
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return name;
        }
    }
    // A value missing from the table gives an empty view.
    return {};
}

template <typename E, std::size_t N>
std::optional<E> valueNamed(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view text)
{
    for (const auto& [candidate, name] : names) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

constexpr std::array<std::pair<LunarDirection, std::string_view>, 2> directionNames{{
    {LunarDirection::waxing, "Waxing"},
    {LunarDirection::waning, "Waning"},
}};

constexpr std::array<std::pair<LunarHorizonEventKind, std::string_view>, 2> eventNames{{
    {LunarHorizonEventKind::rise, "Moonrise"},
    {LunarHorizonEventKind::set, "Moonset"},
}};

// Geocentric Moon from the lunar series.
struct MoonCoordinates {
    double longitude; // ecliptic, radians, not reduced
    double latitude; // ecliptic, radians
    // Stays 0 when the value comes from moonDirection; moonCoordinates sets it.
    double distance; // km
    double ascension; // right ascension, radians in (-π, π]
    double declination; // radians
};

// The direction of the Moon alone: what an altitude needs.
MoonCoordinates moonDirection(double d)
{
    // These three are in degrees and grow with d without being reduced: at d = 1, L is 231.492396.
    // Sine and cosine absorb the whole turns.
    const double L = 218.316 + 13.176396 * d;
    const double M = 134.963 + 13.064993 * d;
    const double F = 93.272 + 13.229350 * d;
    MoonCoordinates c{};
    // The sine's factor is already in radians, unlike L, so only L is converted.
    c.longitude = L * rad + 0.10976375665792339 * std::sin(M * rad);
    c.latitude = 0.08950048404226922 * std::sin(F * rad);
    // Rotates ecliptic to equatorial coordinates; atan2 keeps the quadrant, which a plain
    // arctangent would lose.
    c.ascension
        = std::atan2(std::sin(c.longitude) * cosObliquity - std::tan(c.latitude) * sinObliquity, std::cos(c.longitude));
    c.declination
        = std::asin(std::sin(c.latitude) * cosObliquity + std::cos(c.latitude) * sinObliquity * std::sin(c.longitude));
    return c;
}

MoonCoordinates moonCoordinates(double d)
{
    MoonCoordinates c = moonDirection(d);
    const double M = 134.963 + 13.064993 * d;
    // Lies between 364096 and 405906 km. The phase needs it, the altitude does not, so the horizon
    // search skips this step.
    c.distance = 385001 - 20905 * std::cos(M * rad);
    return c;
}

struct SunCoordinates {
    double ascension;
    double declination;
};

SunCoordinates sunCoordinates(double d)
{
    const double M = (357.5291 + 0.98560028 * d) * rad;
    // C is in degrees although M is already in radians, hence the conversion in the next line.
    const double C = 1.9148 * std::sin(M) + 0.02 * std::sin(2 * M) + 0.0003 * std::sin(3 * M);
    const double lambda = M + C * rad + 1.796593062783907 + pi;
    return {std::atan2(std::sin(lambda) * cosObliquity, std::cos(lambda)), std::asin(std::sin(lambda) * sinObliquity)};
}

struct Horizontal {
    double altitude; // apparent, radians
    double azimuth; // radians from south towards west
};

// An observer, with the sine and cosine of the latitude worked out once for a series of altitudes.
struct Observer {
    Observer(double latitudeDegrees, double longitudeDegrees)
        : longitude(longitudeDegrees)
        , sinPhi(std::sin(latitudeDegrees * rad))
        , cosPhi(std::cos(latitudeDegrees * rad))
    {
    }

    double longitude; // degrees
    double sinPhi;
    double cosPhi;
};

double hourAngle(double d, const MoonCoordinates& moon, const Observer& observer)
{
    // Longitude is added in degrees, before the conversion. The angle is not reduced, since it is
    // only passed to sine and cosine.
    const double theta = (280.16 + 360.9856235 * d + observer.longitude) * rad;
    return theta - moon.ascension;
}

double apparentAltitude(double d, const MoonCoordinates& moon, const Observer& observer)
{
    const double H = hourAngle(d, moon, observer);
    const double h = std::asin(
        observer.sinPhi * std::sin(moon.declination) + observer.cosPhi * std::cos(moon.declination) * std::cos(H));
    // Below the horizon the refraction is held at its value for altitude 0, about 0.48°. Without
    // this the inner divisor would reach zero near -0.089 radians and the result would jump.
    const double hr = h > 0 ? h : 0.0;
    const double refraction = 0.0002967 / std::tan(hr + 0.00312536 / (hr + 0.08901179));
    return h + refraction;
}

Horizontal horizontal(double d, const MoonCoordinates& moon, const Observer& observer)
{
    const double H = hourAngle(d, moon, observer);
    // Zero is south and positive is west: once the Moon has passed the meridian, sin(H) is
    // positive. Refraction does not enter here.
    const double A
        = std::atan2(std::sin(H), std::cos(H) * observer.sinPhi - std::tan(moon.declination) * observer.cosPhi);
    return {apparentAltitude(d, moon, observer), A};
}

double apparentAltitude(Date date, const Observer& observer)
{
    const double d = astronomy::daysSinceJ2000(date.unixTime());
    return apparentAltitude(d, moonDirection(d), observer);
}

// Samples at `start` and every 600 s for 3 days; the first sign change, interpolated.
template <typename Height>
std::optional<LunarHorizonEvent> firstCrossing(Date start, const Height& heightAboveThreshold)
{
    // The share of a step at which the line between two samples of opposite sign crosses zero.
    const auto share = [](double before, double sum) { return sum > 0 ? before / sum : 0.5; };
    constexpr double step = LunarCalculator::horizonSampleSeconds;

    double previous = heightAboveThreshold(start);
    for (int i = 1; i <= LunarCalculator::horizonSampleCount; ++i) {
        const Date previousTime = start + step * (i - 1);
        const double current = heightAboveThreshold(start + step * i);
        // A sample that is not a number rules out both steps it belongs to, but the scan goes on.
        if (!std::isnan(previous) && !std::isnan(current)) {
            if (previous < 0 && current > 0) {
                // With -0.002 before and 0.004 after, the share is 0.002 / 0.006, so the rise
                // falls 200 s after the earlier sample.
                const double s = share(std::abs(previous), std::abs(previous) + current);
                return LunarHorizonEvent{LunarHorizonEventKind::rise, previousTime + step * s};
            }
            if (previous > 0 && current < 0) {
                const double s = share(previous, previous + std::abs(current));
                return LunarHorizonEvent{LunarHorizonEventKind::set, previousTime + step * s};
            }
            // A sample of exactly zero matches neither test above. It is reported one step later,
            // at its own time, and the sample after it decides between rise and set; in a run of
            // zeros the last one counts.
            if (previous == 0 && current != 0) {
                return LunarHorizonEvent{
                    current > 0 ? LunarHorizonEventKind::rise : LunarHorizonEventKind::set, previousTime};
            }
        }
        previous = current;
    }
    return std::nullopt;
}

LunarPhaseState phaseStateFor(double d, const MoonCoordinates& moon)
{
    const SunCoordinates sun = sunCoordinates(d);
    const double cosElongation = std::sin(sun.declination) * std::sin(moon.declination)
        + std::cos(sun.declination) * std::cos(moon.declination) * std::cos(sun.ascension - moon.ascension);
    // Rounding can push the cosine just past 1, where acos would give not-a-number.
    const double psi = std::acos(std::clamp(cosElongation, -1.0, 1.0));
    // The angle at the Moon between Sun and Earth: π when the Moon is in line with the Sun
    // (illumination 0), 0 when it is opposite (illumination 1).
    const double i
        = std::atan2(sunDistanceKilometers * std::sin(psi), moon.distance - sunDistanceKilometers * std::cos(psi));
    const double chi = std::atan2(std::cos(sun.declination) * std::sin(sun.ascension - moon.ascension),
        std::sin(sun.declination) * std::cos(moon.declination)
            - std::cos(sun.declination) * std::sin(moon.declination) * std::cos(sun.ascension - moon.ascension));
    // Illumination is the same before and after full moon, so the sign of chi tells the halves
    // apart: negative when the Moon is east of the Sun, which is waxing.
    const double s = chi < 0 ? -1.0 : 1.0;
    LunarPhaseState state;
    state.illumination = (1 + std::cos(i)) / 2;
    // With i = π/2, s = -1 gives 0.25 and s = 1 gives 0.75. At i = π and s = 1 the sum is 1, which
    // the fold turns into 0.
    state.phaseFraction = fold(0.5 + 0.5 * i * s / pi, 1.0);
    return state;
}

} // namespace

std::string_view rawValue(LunarPhase phase)
{
    return nameOf(phaseNames, phase);
}
std::string_view rawValue(LunarDirection direction)
{
    return nameOf(directionNames, direction);
}
std::string_view rawValue(LunarHorizonEventKind kind)
{
    return nameOf(eventNames, kind);
}

std::optional<LunarPhase> lunarPhaseFromRawValue(std::string_view text)
{
    return valueNamed(phaseNames, text);
}
std::optional<LunarDirection> lunarDirectionFromRawValue(std::string_view text)
{
    return valueNamed(directionNames, text);
}
std::optional<LunarHorizonEventKind> lunarHorizonEventKindFromRawValue(std::string_view text)
{
    return valueNamed(eventNames, text);
}

LunarPhase lunarPhaseForFraction(double f)
{
    // Each phase is 0.125 wide and centred on a multiple of 0.125. This one straddles the wrap, so
    // 0.97 and 0.03 both land here.
    if ((f >= 0 && f < 0.0625) || (f >= 0.9375 && f < 1)) {
        return LunarPhase::newMoon;
    }
    if (f >= 0.0625 && f < 0.1875) {
        return LunarPhase::waxingCrescent;
    }
    if (f >= 0.1875 && f < 0.3125) {
        return LunarPhase::firstQuarter;
    }
    if (f >= 0.3125 && f < 0.4375) {
        return LunarPhase::waxingGibbous;
    }
    if (f >= 0.4375 && f < 0.5625) {
        return LunarPhase::fullMoon;
    }
    if (f >= 0.5625 && f < 0.6875) {
        return LunarPhase::waningGibbous;
    }
    if (f >= 0.6875 && f < 0.8125) {
        return LunarPhase::lastQuarter;
    }
    return LunarPhase::waningCrescent;
}

LunarDirection lunarDirectionForFraction(double phaseFraction)
{
    // Not-a-number fails the comparison and gives waning.
    return phaseFraction < 0.5 ? LunarDirection::waxing : LunarDirection::waning;
}

namespace LunarCalculator {

double altitudeDegrees(Date date, double latitude, double longitude)
{
    // The distance is not computed, yet the result matches the snapshot's, as both end in the same
    // altitude function.
    return apparentAltitude(date, Observer(latitude, longitude)) / rad;
}

LunarPhaseState phaseState(Date date)
{
    const double d = astronomy::daysSinceJ2000(date.unixTime());
    return phaseStateFor(d, moonCoordinates(d));
}

double phaseFraction(Date date)
{
    return phaseState(date).phaseFraction;
}

std::optional<LunarHorizonEvent> firstHorizonCrossing(
    Date start, const std::function<double(Date)>& heightAboveThreshold)
{
    // The function must already have the threshold subtracted, since the search looks for zero.
    return firstCrossing(start, heightAboveThreshold);
}

NextSyzygies nextSyzygies(Date date, double f)
{
    // At f = 0.25 the new moon is 0.75 of a month away, about 22.15 days, and the full moon 0.25,
    // about 7.38 days. Below 0.0001, some 255 s, a whole month is used, so the event found is not
    // the present one.
    const auto interval = [](double r) { return r < 0.0001 ? synodicMonthSeconds : r * synodicMonthDays * 86400; };
    return {date + interval(fold(0.0 - f, 1.0)), date + interval(fold(0.5 - f, 1.0))};
}

LunarSnapshot snapshot(Date date, double latitude, double longitude)
{
    const double d = astronomy::daysSinceJ2000(date.unixTime());
    const MoonCoordinates moon = moonCoordinates(d);
    const Observer observer(latitude, longitude);
    const Horizontal sky = horizontal(d, moon, observer);
    const LunarPhaseState state = phaseStateFor(d, moon);

    LunarSnapshot s;
    s.phase = lunarPhaseForFraction(state.phaseFraction);
    s.phaseFraction = state.phaseFraction;
    s.illumination = state.illumination;
    // Scales the fraction by the mean month, so 0.25 gives about 7.38 days whatever the real
    // length of this month.
    s.ageDays = state.phaseFraction * synodicMonthDays;
    s.distanceKilometers = moon.distance;
    s.altitudeDegrees = sky.altitude / rad;
    // Adding π moves the zero from south to north: due east, -π/2, becomes 90°.
    s.azimuthDegrees = foldedDegrees(sky.azimuth + pi);
    // Folding comes first because the ascension can be negative: -π/2 becomes 270°, which is 18
    // hours.
    const double hours = foldedDegrees(moon.ascension) / 15;
    s.rightAscensionHours = hours >= 24.0 ? 0.0 : hours;
    s.declinationDegrees = moon.declination / rad;
    s.eclipticLongitudeDegrees = foldedDegrees(moon.longitude);
    s.eclipticLatitudeDegrees = moon.latitude / rad;
    // The threshold is subtracted in radians, matching the altitude. Capturing the observer by
    // reference is enough, as the search ends before this call returns.
    s.nextHorizonEvent
        = firstCrossing(date, [&observer](Date t) { return apparentAltitude(t, observer) - horizonThresholdRadians; });
    const NextSyzygies next = nextSyzygies(date, state.phaseFraction);
    s.nextNewMoon = next.newMoon;
    s.nextFullMoon = next.fullMoon;
    return s;
}

} // namespace LunarCalculator

} // namespace quillfen
