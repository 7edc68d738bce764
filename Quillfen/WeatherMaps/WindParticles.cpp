/*
 * Turns a wind field into moving streaks in stages: fixed pseudo-random seeds, one path per seed
 * computed ahead for a field and viewport, and for each frame a short window of every path chosen
 * by the particle's age. Positions stay in the viewport's unit square until `windParticleStrokes`
 * scales them to the canvas. No state passes from frame to frame, so the same particle time gives
 * the same picture. Paths and seeds are matched by index and must keep the same order.
 */
#include "Quillfen/WeatherMaps/WindParticles.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

// Web Mercator is cut off here, where its world map is square; towards the poles the projection
// grows without bound.
constexpr double latitudeLimit = 85.0511;
constexpr double metresPerDegree = 111'320;
// Each path step carries a particle as far as the wind blows in this time: 10 m/s covers 3,000 m,
// about 0.027 degrees of latitude.
constexpr double advectedSeconds = 300;

double mercator(double latitude)
{
    const double phi = std::clamp(latitude, -latitudeLimit, latitudeLimit);
    // The latitude is in degrees, so multiplying by pi / 360 gives half the angle in radians, as
    // the projection needs.
    return std::log(std::tan(M_PI / 4 + phi * M_PI / 360));
}

double smoothstep(double x)
{
    return x * x * (3 - 2 * x);
}

} // namespace

GeoCoordinate WindMapViewport::coordinate(double x, double y) const
{
    // A trail's head may lie outside the square; it is then looked up at the nearest edge.
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    const double mN = mercator(northLatitude);
    const double mS = mercator(southLatitude);
    // Interpolates in projected space and then unprojects: between 60 degrees north and the
    // equator, y = 0.5 is about 35.3 degrees north, not 30.
    const double latitude = (2 * std::atan(std::exp(mN - y * (mN - mS))) - M_PI / 2) * 180 / M_PI;
    const double longitude = westLongitude + std::max(eastLongitude - westLongitude, 1e-6) * x;
    return {latitude, longitude};
}

WindMapViewport windMapViewport(const MapRegion& region)
{
    return {region.latitude - region.latitudeSpan / 2, region.latitude + region.latitudeSpan / 2,
        region.longitude - region.longitudeSpan / 2, region.longitude + region.longitudeSpan / 2};
}

std::vector<WindParticleSeed> windParticleSeeds(int count)
{
    std::vector<WindParticleSeed> seeds;
    if (count <= 0) {
        return seeds;
    }
    std::uint64_t state = 0x5A17'F0E5'D00D'2026ULL;
    const auto draw = [&state] {
        state = state * 6364136223846793005ULL + 1;
        // The upper 53 bits fill a double's precision; the low bits of such a generator repeat
        // after short periods.
        return static_cast<double>(state >> 11) / 9007199254740991.0; // 2^53 - 1
    };
    seeds.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        WindParticleSeed seed;
        // The order of the draws is part of the result: swapping two of them changes the seeds.
        seed.position.x = draw();
        seed.position.y = draw();
        seed.phase = draw();
        seed.lifetime = 2.4 + 2.8 * draw();
        seeds.push_back(seed);
    }
    return seeds;
}

const std::vector<WindParticleSeed>& windParticleSeedTable()
{
    static const std::vector<WindParticleSeed> table = windParticleSeeds(windParticleCount);
    return table;
}

WindParticlePreparation::WindParticlePreparation(const GFSWindField& field, const WindMapViewport& viewport)
{
    double largest = 0;
    const std::size_t pairs = std::min(field.eastwardValues.size(), field.northwardValues.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const double speed = std::hypot(field.eastwardValues[i], field.northwardValues[i]);
        if (speed > largest) {
            largest = speed;
        }
    }
    // The floor keeps a nearly calm field from being coloured as fast, and keeps the later
    // division by this value away from zero.
    maximumSpeed = std::max(largest, 4.0);
    const double mN = mercator(viewport.northLatitude);
    const double mS = mercator(viewport.southLatitude);
    const double span = std::max(viewport.eastLongitude - viewport.westLongitude, 1e-6);
    const double height = std::max(mN - mS, 1e-6);
    const auto& seeds = windParticleSeedTable();
    trajectories.reserve(seeds.size());
    for (const WindParticleSeed& seed : seeds) {
        // Rounded up so the path spans the whole lifetime: 2.5 / (1/15) = 37.5 gives 38 steps,
        // hence 39 points.
        const int steps = std::max(static_cast<int>(std::ceil(seed.lifetime / windParticleStep)), 1);
        std::vector<UnitPoint> path{seed.position};
        path.reserve(static_cast<std::size_t>(steps) + 1);
        double dx = 0;
        double dy = 0;
        for (int step = 0; step < steps; ++step) {
            const UnitPoint current = path.back();
            if (current.x >= 0 && current.x <= 1 && current.y >= 0 && current.y <= 1) {
                const GeoCoordinate at = viewport.coordinate(current.x, current.y);
                const auto wind = field.sample(at.latitude, at.longitude);
                if (!wind) {
                    // Without wind data the path ends early but is still stored, which keeps the
                    // indices aligned with the seeds.
                    break;
                }
                const double latitude = at.latitude + wind->northward * advectedSeconds / metresPerDegree;
                // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees
                // the same wind covers twice as many degrees. The lower bound guards the division
                // near the poles.
                const double longitude = at.longitude
                    + wind->eastward * advectedSeconds
                        / std::max(std::cos(at.latitude * M_PI / 180) * metresPerDegree, 1.0);
                dx = (longitude - viewport.westLongitude) / span - current.x;
                dy = (mN - mercator(latitude)) / height - current.y;
            } else if (step == 0) {
                // Past the edge the last displacement is repeated, so a particle glides out of
                // view in a straight line; at the first step there is none to repeat.
                break;
            }
            path.push_back({current.x + dx, current.y + dy});
        }
        trajectories.push_back(std::move(path));
    }
}

const WindParticlePreparation& WindParticleTrajectoryCache::preparation(
    const GFSWindField& field, const WindMapViewport& viewport)
{
    // The returned reference lasts until a call with a different field or viewport builds a new
    // preparation.
    if (!m_preparation || !m_field || !(*m_field == field) || !m_viewport || !(*m_viewport == viewport)) {
        m_preparation.emplace(field, viewport);
        m_field = field;
        m_viewport = viewport;
    }
    return *m_preparation;
}

int trailPoints(const std::vector<UnitPoint>& path, double age, std::array<UnitPoint, windTrailLength>& trail)
{
    int count = 0;
    if (path.empty()) {
        return count;
    }
    const double h = age / windParticleStep;
    // Walks from the oldest point to the head, one path step apart. Age 0.25 is 3.75 steps, so the
    // points lie at 0.75, 1.75, 2.75 and 3.75; the four before the start are left out.
    for (int k = windTrailLength - 1; k >= 0; --k) {
        const double a = h - k;
        if (a < 0) {
            continue;
        }
        const auto i = static_cast<std::size_t>(a);
        // On a path that ended early the head drops out first, and the trail shrinks to nothing.
        if (i >= path.size()) {
            continue;
        }
        const UnitPoint& from = path[i];
        const UnitPoint& to = path[std::min(i + 1, path.size() - 1)];
        const double f = a - static_cast<double>(i);
        trail[static_cast<std::size_t>(count++)] = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
    }
    return count;
}

std::vector<UnitPoint> trailPoints(const std::vector<UnitPoint>& path, double age)
{
    std::array<UnitPoint, windTrailLength> trail;
    const int count = trailPoints(path, age, trail);
    return {trail.begin(), trail.begin() + count};
}

double windParticleTime(Date date, bool reducesMotion)
{
    return reducesMotion ? windParticleReducedMotionTime : date.sinceReference * windParticleTimeScale;
}

double windParticleAge(double particleTime, const WindParticleSeed& seed)
{
    // `fmod` keeps the sign of its first operand, so a date before the reference needs the
    // correction below.
    double age = std::fmod(particleTime + seed.lifetime * seed.phase, seed.lifetime);
    if (age < 0) {
        age += seed.lifetime;
    }
    return age;
}

QColor windSpeedColor(double s)
{
    return QColor::fromRgbF(
        static_cast<float>(0.24 - 0.08 * s), static_cast<float>(0.86 - 0.18 * s), static_cast<float>(0.98 - 0.12 * s));
}

void windParticleStrokes(double width, double height, const WindParticlePreparation& preparation,
    const GFSWindField& field, const WindMapViewport& viewport, double particleTime,
    std::vector<WindParticleStroke>& strokes)
{
    strokes.clear();
    const auto& seeds = windParticleSeedTable();
    const std::size_t count = std::min(seeds.size(), preparation.trajectories.size());
    for (std::size_t i = 0; i < count; ++i) {
        const WindParticleSeed& seed = seeds[i];
        const double age = windParticleAge(particleTime, seed);
        // Into a buffer of the trail's length: a frame allocates nothing per particle.
        std::array<UnitPoint, windTrailLength> trail;
        const int points = trailPoints(preparation.trajectories[i], age, trail);
        // A single point makes no stroke; this also skips paths that stopped at their seed.
        if (points < 2) {
            continue;
        }
        const UnitPoint head = trail[static_cast<std::size_t>(points - 1)];
        const GeoCoordinate at = viewport.coordinate(head.x, head.y);
        double s = 0;
        if (const auto wind = field.sample(at.latitude, at.longitude)) {
            s = std::min(std::hypot(wind->eastward, wind->northward) / preparation.maximumSpeed, 1.0);
        }
        // Fades in over the first 12% of the life and out over the last 20%, which hides the jump
        // back to the start when the age wraps.
        const double p = age / seed.lifetime;
        const double alpha
            = smoothstep(std::clamp(p / 0.12, 0.0, 1.0)) * smoothstep(std::clamp((1 - p) / 0.2, 0.0, 1.0));
        QColor colour = windSpeedColor(s);
        const double n = static_cast<double>(points);
        for (std::size_t j = 1; j < static_cast<std::size_t>(points); ++j) {
            // Tapers towards the tail: with eight points the first stroke has share 1/7, so about
            // 0.66 of the full width and 0.19 of the opacity before the fade.
            const double share = static_cast<double>(j) / (n - 1);
            colour.setAlphaF(static_cast<float>(std::clamp(alpha * std::sqrt(share) * 0.5, 0.0, 1.0)));
            strokes.push_back({trail[j - 1].x * width, trail[j - 1].y * height, trail[j].x * width, trail[j].y * height,
                (1.2 + 1.1 * s) * (0.6 + 0.4 * share), colour});
        }
    }
}

void drawWindParticles(QPainter& painter, double width, double height, const WindParticlePreparation& preparation,
    const GFSWindField& field, const WindMapViewport& viewport, double particleTime)
{
    std::vector<WindParticleStroke> strokes;
    windParticleStrokes(width, height, preparation, field, viewport, particleTime, strokes);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
    for (const WindParticleStroke& stroke : strokes) {
        pen.setColor(stroke.colour);
        pen.setWidthF(stroke.width);
        painter.setPen(pen);
        painter.drawLine(QPointF(stroke.fromX, stroke.fromY), QPointF(stroke.toX, stroke.toY));
    }
    painter.restore();
}

} // namespace quillfen
