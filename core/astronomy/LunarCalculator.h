#pragma once

#include "core/Date.h"

#include <functional>
#include <optional>
#include <string_view>

namespace quillfen {

// The Moon's named phase, by phase fraction (0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter).
enum class LunarPhase {
    newMoon, // "New Moon": [0, 0.0625) and [0.9375, 1)
    waxingCrescent, // "Waxing Crescent": [0.0625, 0.1875)
    firstQuarter, // "First Quarter": [0.1875, 0.3125)
    waxingGibbous, // "Waxing Gibbous": [0.3125, 0.4375)
    fullMoon, // "Full Moon": [0.4375, 0.5625)
    waningGibbous, // "Waning Gibbous": [0.5625, 0.6875)
    lastQuarter, // "Last Quarter": [0.6875, 0.8125)
    waningCrescent, // "Waning Crescent": everything else
};

enum class LunarDirection { waxing, waning };

enum class LunarHorizonEventKind { rise, set };

// The name shown to the user ("Full Moon", "Waxing", "Moonrise").
std::string_view rawValue(LunarPhase phase);
std::string_view rawValue(LunarDirection direction);
std::string_view rawValue(LunarHorizonEventKind kind);

// Exact, case-sensitive matches of the names above; nothing for any other text.
std::optional<LunarPhase> lunarPhaseFromRawValue(std::string_view text);
std::optional<LunarDirection> lunarDirectionFromRawValue(std::string_view text);
std::optional<LunarHorizonEventKind> lunarHorizonEventKindFromRawValue(std::string_view text);

// The named phase for a phase fraction, tested in the order of the enumeration; a value outside
// [0, 1) (or not a number) falls to `waningCrescent`.
LunarPhase lunarPhaseForFraction(double phaseFraction);
// Waxing below 0.5, waning from 0.5 on.
LunarDirection lunarDirectionForFraction(double phaseFraction);

struct LunarHorizonEvent {
    LunarHorizonEventKind kind;
    Date date;

    bool operator==(const LunarHorizonEvent&) const = default;
};

struct LunarPhaseState {
    double phaseFraction = 0.0; // 0 <= value < 1
    double illumination = 0.0; // illuminated fraction of the disc, 0 to 1

    LunarDirection direction() const { return lunarDirectionForFraction(phaseFraction); }
    bool operator==(const LunarPhaseState&) const = default;
};

struct LunarSnapshot {
    LunarPhase phase = LunarPhase::newMoon;
    double phaseFraction = 0.0;
    double illumination = 0.0;
    double ageDays = 0.0; // days since new moon
    double distanceKilometers = 0.0; // Earth to Moon
    double altitudeDegrees = 0.0; // above the observer's horizon, refraction included
    double azimuthDegrees = 0.0; // 0 <= value < 360, from north through east
    double rightAscensionHours = 0.0; // geocentric, 0 <= value < 24
    double declinationDegrees = 0.0; // geocentric
    double eclipticLongitudeDegrees = 0.0; // geocentric, 0 <= value < 360
    double eclipticLatitudeDegrees = 0.0; // geocentric
    std::optional<LunarHorizonEvent> nextHorizonEvent; // first rise or set within 3 days
    Date nextNewMoon; // estimated from the current phase
    Date nextFullMoon;

    LunarDirection direction() const { return lunarDirectionForFraction(phaseFraction); }
    bool operator==(const LunarSnapshot&) const = default;
};

// The Moon for a moment and an observer, from a low-precision lunar and solar series (a few tenths of
// a degree, a few thousand kilometres). Pure functions: no state, no failure, any thread.
// Latitude is north positive, longitude east positive, both in degrees.
namespace LunarCalculator {

LunarSnapshot snapshot(Date date, double latitude, double longitude);
// The apparent altitude in degrees that `snapshot` reports, without the rest.
double altitudeDegrees(Date date, double latitude, double longitude);
double phaseFraction(Date date);
LunarPhaseState phaseState(Date date);

// The steps a snapshot is assembled from.

// Altitude, in degrees, at which the Moon counts as risen or set.
inline constexpr double horizonThresholdDegrees = 0.133;
inline constexpr double horizonSampleSeconds = 600.0;
inline constexpr int horizonSampleCount = 432; // 3 days of 600 s steps

// Samples `heightAboveThreshold` at `start` and every 600 s for 3 days and returns the first sign
// change, interpolated linearly between the two samples around it; nothing when there is none.
std::optional<LunarHorizonEvent> firstHorizonCrossing(
    Date start, const std::function<double(Date)>& heightAboveThreshold);

struct NextSyzygies {
    Date newMoon;
    Date fullMoon;
};
// The next new and full moon estimated from the phase fraction at `date` and the mean synodic month;
// an event less than 0.0001 of a cycle away counts as just passed and lies a whole month ahead.
NextSyzygies nextSyzygies(Date date, double phaseFraction);

} // namespace LunarCalculator

} // namespace quillfen
