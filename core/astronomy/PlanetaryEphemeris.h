#pragma once

#include "core/Date.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The eight planets, in order from the Sun. Each value is its own identifier.
enum class SolarSystemBody { mercury, venus, earth, mars, jupiter, saturn, uranus, neptune };

inline constexpr std::array<SolarSystemBody, 8> allSolarSystemBodies{
    SolarSystemBody::mercury,
    SolarSystemBody::venus,
    SolarSystemBody::earth,
    SolarSystemBody::mars,
    SolarSystemBody::jupiter,
    SolarSystemBody::saturn,
    SolarSystemBody::uranus,
    SolarSystemBody::neptune,
};

// "Mercury" … "Neptune".
std::string_view rawValue(SolarSystemBody body);
// Exact, case-sensitive match of a name above; nothing for any other text.
std::optional<SolarSystemBody> solarSystemBodyFromRawValue(std::string_view text);

// Heliocentric ecliptic coordinates in astronomical units: x towards the equinox of J2000.0,
// z towards the north ecliptic pole.
struct HeliocentricPosition {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    double distanceAU() const;
    bool operator==(const HeliocentricPosition&) const = default;
};

struct PlanetaryPosition {
    SolarSystemBody body = SolarSystemBody::mercury;
    HeliocentricPosition position;
    double eclipticLongitudeDegrees = 0.0; // heliocentric, 0 <= value < 360

    SolarSystemBody id() const { return body; }
    bool operator==(const PlanetaryPosition&) const = default;
};

// Heliocentric planet positions from Keplerian mean elements that change linearly with time (the
// approximate-positions elements for 1800 to 2050; Earth is the Earth–Moon barycentre). Good to
// arcminutes for the inner planets and a few tenths of a degree for Jupiter and Saturn inside that
// range; any moment gives a result. No light time, aberration, nutation or precession is applied.
// Pure functions: no failure, any thread.
namespace PlanetaryEphemeris {

PlanetaryPosition position(SolarSystemBody body, Date date);
// All eight, Mercury first.
std::array<PlanetaryPosition, 8> positions(Date date);

} // namespace PlanetaryEphemeris

} // namespace quillfen
