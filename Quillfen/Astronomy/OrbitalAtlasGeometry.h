#pragma once

#include "core/astronomy/PlanetaryEphemeris.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace quillfen {

// A point on the orbit stage or star chart, in points (origin top left, y down).
struct CanvasPoint {
    double x = 0;
    double y = 0;

    bool operator==(const CanvasPoint&) const = default;
};

// An orbit drag in progress: the pointer location applied last, the running yaw (not reduced, so
// several turns add up) and the running tilt (always within -180…180).
struct OrbitalDragState {
    static constexpr double innerRadius = 24;
    static constexpr double tiltGainPerPoint = 0.3;

    CanvasPoint previousLocation;
    double yaw = 0;
    double tilt = 0;

    // One step to `location` on a stage of `width` × `height`: around the pivot (the Sun, at
    // (0.5 w, 0.48 h)) the angle swept turns the yaw (the other way while the tilt is past ±90°) and
    // the change of distance tilts; near the pivot only vertical movement tilts.
    OrbitalDragState advance(CanvasPoint location, double width, double height) const;
};

// The orbit drawing's camera and its clamps.
namespace OrbitalView {

inline constexpr double minimumZoom = 0.55;
inline constexpr double maximumZoom = 3.0;
inline constexpr double zoomStep = 1.2;
inline constexpr double tolerance = 0.001;

// Committed zoom times the live pinch, clamped (lower bound first, then upper).
double effectiveZoom(double committedZoom, double pinchMagnification);
double clampedZoom(double zoom);
// Whether the view is the standard one (zoom 1, yaw -18, tilt 42) within the tolerance.
bool isStandard(double zoom, double yaw, double tilt);

} // namespace OrbitalView

// The drawing of the schematic solar system: fixed display orbits, true directions.
struct OrbitDisplay {
    double radius; // in units of the drawing radius
    double inclinationDegrees;
    double nodeDegrees;
    double discDiameter; // points
};
const OrbitDisplay& orbitDisplay(SolarSystemBody body);

// The display colour of a planet: sRGB components 0 to 1.
struct BodyColor {
    double red;
    double green;
    double blue;
};
BodyColor displayColor(SolarSystemBody body);

// The projection of the orbit canvas for a canvas of `width` × `height`, zoom, yaw and tilt.
struct OrbitProjection {
    double centerX = 0;
    double centerY = 0;
    double radius = 0;
    double cosYaw = 1;
    double sinYaw = 0;
    double cosTilt = 1;
    double sinTilt = 0;

    OrbitProjection(double width, double height, double zoomScale, double yawDegrees, double tiltDegrees);
    // A point (X, Y, Z) in units of the drawing radius.
    CanvasPoint project(double x, double y, double z) const;
    // The 129 points of a planet's display orbit.
    std::array<CanvasPoint, 129> orbit(SolarSystemBody body) const;
    // Where a planet is drawn: its direction from the Sun on its display orbit (a distance below
    // 0.0001 AU counts as 0.0001 AU).
    CanvasPoint planet(const PlanetaryPosition& position) const;
};

// The canvas's fixed star field: 96 stars, the same on every frame for one canvas size.
struct FieldStar {
    double x;
    double y;
    double diameter;
    double opacity;
};
std::array<FieldStar, 96> orbitStarField(double width, double height);

// The indices of `positions` in drawing order: by screen y ascending, equal ones in list order.
std::vector<std::size_t> planetDrawingOrder(
    std::span<const PlanetaryPosition> positions, const OrbitProjection& projection);

} // namespace quillfen
