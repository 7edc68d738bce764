/*
 * Turns planet positions and a camera into canvas points. An OrbitProjection fixes centre, scale
 * and rotation when it is built; orbit and planet both take their radius from orbitDisplay and
 * pass through project, which keeps rings and planets on one scale. planetDrawingOrder sorts by
 * the same projected points. Dragging works on values: advance returns a new state.
 */
#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillfen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double radians = pi / 180.0;

// Also gives a non-negative result below zero: -0.25 becomes 0.75.
double fraction(double v)
{
    return v - std::floor(v);
}

// A repeatable scatter value: the same n gives the same result, so the star field does not change
// between redraws.
double hash(double n)
{
    return fraction(std::sin(12.9898 * n) * 43758.5453);
}

} // namespace

OrbitalDragState OrbitalDragState::advance(CanvasPoint location, double width, double height) const
{
    OrbitalDragState next = *this;
    const double cx = width * 0.5;
    // The same centre as OrbitProjection uses; the two must agree for a drag to turn around the
    // drawn centre.
    const double cy = height * 0.48;
    const double px = previousLocation.x - cx;
    const double py = previousLocation.y - cy;
    const double qx = location.x - cx;
    const double qy = location.y - cy;
    const double rP = std::hypot(px, py);
    const double rQ = std::hypot(qx, qy);
    if (std::min(rP, rQ) >= innerRadius) {
        // Cross and dot product give the signed angle between the two locations, without a jump at
        // ±180° of either one: from (100, 0) to (0, 100) it is +90°.
        const double a = std::atan2(px * qy - py * qx, px * qx + py * qy);
        const double d = a * 180.0 / pi;
        // A negative cosine flips the drawing vertically in project, so yaw must run the other way
        // to follow the pointer.
        if (std::cos(tilt * radians) < 0) {
            next.yaw -= d;
        } else {
            next.yaw += d;
        }
        next.tilt = std::clamp(tilt + (rQ - rP) * tiltGainPerPoint, -180.0, 180.0);
    } else {
        // Near the centre a tiny movement would be a large angle, so only vertical movement counts
        // and yaw stays.
        next.tilt = std::clamp(tilt + (previousLocation.y - location.y) * tiltGainPerPoint, -180.0, 180.0);
    }
    next.previousLocation = location;
    return next;
}

namespace OrbitalView {

double clampedZoom(double zoom)
{
    return std::min(std::max(zoom, minimumZoom), maximumZoom);
}

double effectiveZoom(double committedZoom, double pinchMagnification)
{
    return clampedZoom(committedZoom * pinchMagnification);
}

bool isStandard(double zoom, double yaw, double tilt)
{
    // These numbers repeat the model's standard zoom, yaw and tilt and must change with them.
    return std::abs(zoom - 1) < tolerance && std::abs(yaw + 18) < tolerance && std::abs(tilt - 42) < tolerance;
}

} // namespace OrbitalView

const OrbitDisplay& orbitDisplay(SolarSystemBody body)
{
    static constexpr std::array<OrbitDisplay, 8> table{{
        {0.105, 7.005, 48.33, 7},
        {0.16, 3.395, 76.68, 10},
        {0.22, 0, 0, 11},
        {0.29, 1.85, 49.56, 8},
        {0.43, 1.304, 100.47, 20},
        {0.57, 2.486, 113.66, 17},
        {0.72, 0.773, 74.02, 13},
        {0.88, 1.77, 131.78, 13},
    }};
    // The row is chosen by enum value, so the rows must keep the order of SolarSystemBody.
    return table[static_cast<std::size_t>(body)];
}

BodyColor displayColor(SolarSystemBody body)
{
    static constexpr std::array<BodyColor, 8> table{{
        {0.66, 0.64, 0.61},
        {0.88, 0.69, 0.42},
        {0.28, 0.60, 0.88},
        {0.83, 0.38, 0.24},
        {0.79, 0.62, 0.47},
        {0.86, 0.74, 0.49},
        {0.45, 0.80, 0.82},
        {0.31, 0.46, 0.88},
    }};
    return table[static_cast<std::size_t>(body)];
}

// The tighter dimension sets the scale: 1000 by 600 at zoom 1 gives min(354, 460) = 354.
OrbitProjection::OrbitProjection(double width, double height, double zoomScale, double yawDegrees, double tiltDegrees)
    : centerX(0.5 * width)
    , centerY(0.48 * height)
    , radius(std::min(0.59 * height, 0.46 * width) * zoomScale)
    , cosYaw(std::cos(yawDegrees * radians))
    , sinYaw(std::sin(yawDegrees * radians))
    , cosTilt(std::cos(tiltDegrees * radians))
    , sinTilt(std::sin(tiltDegrees * radians))
{
}

// Yaw turns the point within the ecliptic plane, then tilt foreshortens it. At tilt 0 the height z
// has no effect.
CanvasPoint OrbitProjection::project(double x, double y, double z) const
{
    return {centerX + radius * (cosYaw * x - sinYaw * y),
        centerY + radius * (cosTilt * (sinYaw * x + cosYaw * y) - sinTilt * z)};
}

std::array<CanvasPoint, 129> OrbitProjection::orbit(SolarSystemBody body) const
{
    const OrbitDisplay& display = orbitDisplay(body);
    const double r = display.radius;
    const double cosI = std::cos(display.inclinationDegrees * radians);
    const double sinI = std::sin(display.inclinationDegrees * radians);
    const double cosN = std::cos(display.nodeDegrees * radians);
    const double sinN = std::sin(display.nodeDegrees * radians);
    std::array<CanvasPoint, 129> points;
    for (int k = 0; k <= 128; ++k) {
        // The angle starts at the ascending node, and k = 128 repeats the first point to close the
        // ring.
        const double u = 2 * pi * k / 128;
        const double cosU = std::cos(u);
        const double sinU = std::sin(u);
        points[static_cast<std::size_t>(k)]
            = project(r * (cosU * cosN - sinU * cosI * sinN), r * (cosU * sinN + sinU * cosI * cosN), r * sinU * sinI);
    }
    return points;
}

CanvasPoint OrbitProjection::planet(const PlanetaryPosition& position) const
{
    // The floor prevents division by zero. Only the direction of the position survives; its length
    // becomes the display radius.
    const double d = std::max(position.position.distanceAU(), 0.0001);
    const double r = orbitDisplay(position.body).radius;
    return project(position.position.x / d * r, position.position.y / d * r, position.position.z / d * r);
}

std::array<FieldStar, 96> orbitStarField(double width, double height)
{
    std::array<FieldStar, 96> stars;
    for (int i = 0; i < 96; ++i) {
        stars[static_cast<std::size_t>(i)] = {width * hash(31.0 * i + 7), height * hash(47.0 * i + 13),
            0.55 + 1.15 * hash(59.0 * i + 3), 0.08 + 0.1 * hash(i)};
    }
    return stars;
}

std::vector<std::size_t> planetDrawingOrder(
    std::span<const PlanetaryPosition> positions, const OrbitProjection& projection)
{
    std::vector<std::size_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> ys(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        ys[i] = projection.planet(positions[i]).y;
    }
    // Planets higher on the canvas come first; equal heights keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ys[a] < ys[b]; });
    return order;
}

} // namespace quillfen
