#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Quillfen/WeatherMaps/GFSWindField.h"
#include "Quillfen/WeatherMaps/WeatherMapFraming.h"

#include <QColor>

class QPainter;

namespace quillfen {

// The area the particles move over (longitudes as the map gives them, -180...180).
struct WindMapViewport {
    double southLatitude = 0;
    double northLatitude = 0;
    double westLongitude = 0;
    double eastLongitude = 0;

    bool operator==(const WindMapViewport&) const = default;

    // The coordinate of a point of the unit square (x from west to east, y from north down to south),
    // in Web Mercator like the map.
    GeoCoordinate coordinate(double x, double y) const;
};

// The viewport of a framed map region: its centre plus and minus half its spans.
WindMapViewport windMapViewport(const MapRegion& region);

struct UnitPoint {
    double x = 0;
    double y = 0;

    bool operator==(const UnitPoint&) const = default;
};

// Where a particle starts (unit square), its phase (0...1) and its lifetime (2.4...5.2 s of particle time).
struct WindParticleSeed {
    UnitPoint position;
    double phase = 0;
    double lifetime = 0;

    bool operator==(const WindParticleSeed&) const = default;
};

inline constexpr int windParticleCount = 150;
inline constexpr double windParticleStep = 1.0 / 15; // particle time per path step
inline constexpr double windParticleTimeScale = 0.72; // particle time per wall-clock second
inline constexpr double windParticleReducedMotionTime = 1.44;
inline constexpr double windParticleFrameInterval = 1.0 / 30; // at most 30 frames a second

// `count` seeds from a fixed 64-bit linear congruential generator: the same on every run.
std::vector<WindParticleSeed> windParticleSeeds(int count);
// The process-wide table of 150 seeds, made once.
const std::vector<WindParticleSeed>& windParticleSeedTable();

// Every particle's whole path, advected through the field ahead of time: one path per seed, in seed
// order, starting at the seed's position.
struct WindParticlePreparation {
    double maximumSpeed = 4;
    std::vector<std::vector<UnitPoint>> trajectories;

    WindParticlePreparation() = default;
    WindParticlePreparation(const GFSWindField& field, const WindMapViewport& viewport);
};

// Keeps the preparation of the last field and viewport.
class WindParticleTrajectoryCache {
public:
    const WindParticlePreparation& preparation(const GFSWindField& field, const WindMapViewport& viewport);

private:
    std::optional<GFSWindField> m_field;
    std::optional<WindMapViewport> m_viewport;
    std::optional<WindParticlePreparation> m_preparation;
};

inline constexpr int windTrailLength = 8;

// The eight-point trail of a path at an age (seconds of particle time), oldest first; fewer points
// near the path's start and end.
std::vector<UnitPoint> trailPoints(const std::vector<UnitPoint>& path, double age);
// The same into `trail`; the number of points.
int trailPoints(const std::vector<UnitPoint>& path, double age, std::array<UnitPoint, windTrailLength>& trail);

// The particle time of a wall-clock date (fixed while motion is reduced).
double windParticleTime(Date date, bool reducesMotion);
// A particle's age at a particle time: (t + lifetime x phase) mod lifetime, never negative.
double windParticleAge(double particleTime, const WindParticleSeed& seed);

// The speed ramp shared with the legend, s in 0...1 (light cyan when calm, deeper blue when fast).
QColor windSpeedColor(double s);

// One short stroke of a particle's trail: from `from` to `to` in a canvas' points, round-capped.
struct WindParticleStroke {
    double fromX = 0;
    double fromY = 0;
    double toX = 0;
    double toY = 0;
    double width = 0;
    QColor colour;
};

// The strokes of one frame of the particles in a canvas of `width` x `height`, in drawing order (each
// particle's trail from its tail to its head). `strokes` is cleared first.
void windParticleStrokes(double width, double height, const WindParticlePreparation& preparation,
    const GFSWindField& field, const WindMapViewport& viewport, double particleTime,
    std::vector<WindParticleStroke>& strokes);

// Draws one frame of the particles into a canvas of `width` x `height`.
void drawWindParticles(QPainter& painter, double width, double height, const WindParticlePreparation& preparation,
    const GFSWindField& field, const WindMapViewport& viewport, double particleTime);

} // namespace quillfen
