#pragma once

#include "core/Date.h"

#include <functional>

namespace quillfen {

struct PlanetaryClosestApproach {
    Date date;
    double distanceKilometers = 0.0; // Earth to Mars at `date`

    bool operator==(const PlanetaryClosestApproach&) const = default;
};

struct HohmannTransferWindow {
    Date departureDate;
    Date arrivalDate;

    bool operator==(const HohmannTransferWindow&) const = default;
};

struct MarsMissionGeometry {
    PlanetaryClosestApproach closestApproach;
    double idealTransferDurationDays = 0.0;
    HohmannTransferWindow nextEarthToMarsWindow;
    HohmannTransferWindow nextMarsToEarthWindow;

    bool operator==(const MarsMissionGeometry&) const = default;
};

// When Earth and Mars next come closest, and when the next Hohmann transfer windows open each way,
// from the planetary ephemeris. Each search takes the best of the next 820 days (not the first
// local minimum) and refines it. Pure functions: no failure, any thread.
namespace MarsMissionCalculator {

inline constexpr double astronomicalUnitKilometers = 149597870.7;
// Half the period of the transfer ellipse between circular orbits of 1 and 1.523679 AU.
inline constexpr double idealHohmannTransferDurationDays = 258.8657589178094;

PlanetaryClosestApproach nextClosestApproach(Date after);
MarsMissionGeometry geometry(Date after);

// The window search for a required phase angle and a transfer duration.
HohmannTransferWindow nextTransferWindow(Date after, double phaseAngleDegrees, double durationDays);

// The search both answers share: samples `value` at `start` and `count` steps of `stepSeconds`
// after it, keeps the smallest sample (the earliest of equals), then narrows the span of one step
// either side of it by 24 rounds of ternary search and returns the middle of what is left.
Date minimiseByScan(Date start, int count, double stepSeconds, const std::function<double(Date)>& value);

} // namespace MarsMissionCalculator

} // namespace quillfen
