// The fractal animations of the animated wallpaper: Fractal Terrain with its module ripple, Fractal
// Bloom and Audio Focus Fractal.
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace quillfen {

using wallpaperdrawing::frac;
using wallpaperdrawing::hsb;
using wallpaperdrawing::ReducedLayer;
using wallpaperdrawing::stroke;
using wallpaperdrawing::strokePen;

// Computes the geometry of three fractal pictures for one moment of animation time and paints it
// in layers, soft parts first and sharp parts over them. The terrain goes from a clock reading to
// ripple parameters, then to projected grid points, then to depth-sorted cells under a wireframe.
// The bloom grows one branching path and strokes it twice, wide and thin. The audio picture takes
// a fixed point set, built once and shared by later frames, and sorts its points by focus into six
// bands of discs. Apart from that set nothing is kept between frames, so equal arguments give the
// same geometry.
const std::vector<AudioFocusFractalPoint>& AudioFocusFractalPoint::fractalPoints()
{
    // A function-local static is initialised once, also when two screens draw their first frame at once.
    static const std::vector<AudioFocusFractalPoint> points = [] {
        std::vector<AudioFocusFractalPoint> result;
        result.reserve(720);
        std::uint64_t state = 0x6a09e667f3bcc909ULL;
        double x = 0;
        double y = 0;
        // The first 18 of the 738 steps are run but not kept. Each step halves the distance to a
        // corner, so after them the arbitrary start (0, 0) counts for only 1/2^18 of a position;
        // the remaining 720 match the reserve.
        for (int iteration = 0; iteration < 738; ++iteration) {
            // Unsigned arithmetic wraps at 64 bits, so the sequence, and with it the picture, is
            // the same on every run. The choice of corner uses the upper half because the low bits
            // of such a generator repeat after short periods.
            state = state * 6364136223846793005ULL + 1;
            const std::uint64_t k = (state >> 32) % 3;
            // k picks one of three corners: 0 is (-1, 0.88), 1 is (1, 0.88) and 2 is (0, -1).
            // Moving halfway to a corner each time keeps the points inside that triangle.
            const double cx = k == 1 ? 1.0 : k == 0 ? -1.0 : 0.0;
            const double cy = k == 2 ? -1.0 : 0.88;
            x = (x + cx) * 0.5;
            y = (y + cy) * 0.5;
            if (iteration >= 18) {
                // The order runs from 0 to 719/720 and stays below 1; the focus patterns add a
                // share of it to their wave key.
                result.push_back({x, y, double(iteration - 18) / 720.0});
            }
        }
        return result;
    }();
    return points;
}

namespace AnimatedWallpaperRenderer {

// Turns seconds into one 2.4-second cycle into a ring that widens, softens and fades. At 1.2 s, p
// is 0.5 and b is 0.9, so the squared radius is 0.81, the sharpness 1/0.478 or about 2.09, and the
// amplitude 0.25 * 0.24 = 0.06. Times outside the cycle, and NaN, give the default ripple.
WallpaperModuleRipple moduleRippleParameters(double elapsed)
{
    if (!std::isfinite(elapsed) || elapsed < 0 || elapsed >= 2.4) {
        return {};
    }
    const double p = elapsed / 2.4;
    const double b = 1.8 * p;
    WallpaperModuleRipple ripple;
    ripple.radiusSquared = b * b;
    ripple.sharpness = 1 / (0.42 * b + 0.1);
    // The ramp over the first 0.16 s lets the ripple rise from nothing, and the squared falloff
    // brings it back to nothing at the cycle's end, so repeated cycles join without a jump.
    ripple.amplitude = (1 - p) * (1 - p) * std::min(elapsed / 0.16, 1.0) * 0.24;
    ripple.none = false;
    return ripple;
}

// Repeats the cycle while there are active uses, and afterwards lets the cycle that held the last
// activity run out instead of cutting it off. Started at 10 with the last activity at 13, floor(3
// / 2.4) + 1 is 2, so the ripple goes on until 14.8.
WallpaperModuleRipple moduleRipple(FrameDate now, double startedAt, double lastActivity, std::int64_t activeUses)
{
    if (!now) {
        return {};
    }
    const double elapsed = *now - startedAt;
    if (!std::isfinite(elapsed)) {
        return {};
    }
    const double cycleEnd = (std::floor((lastActivity - startedAt) / 2.4) + 1) * 2.4;
    // Written as a negated comparison so that a cycle end that is NaN counts as passed.
    if (activeUses <= 0 && !(elapsed < cycleEnd)) {
        return {};
    }
    // The remainder keeps the sign of the elapsed time, so a start that lies in the future gives a
    // negative value, which moduleRippleParameters answers with its default.
    return moduleRippleParameters(std::fmod(elapsed, 2.4));
}

// Returns (e + 1) * (e + 1) points row by row, so point (i, j) is at i * (e + 1) + j.
// drawFractalTerrain indexes them by that layout and must clamp the detail in the same way.
std::vector<ProjectedTerrainPoint> projectTerrain(const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const WallpaperModuleRipple& ripple, double t, double w, double h)
{
    const int e = int(std::clamp<std::int64_t>(configuration.terrainDetail, 1, 64));
    const double sR = std::sin(0.34 * t);
    const double cR = std::cos(0.34 * t);
    const double scale = std::min(w, h) * 0.285;
    std::vector<ProjectedTerrainPoint> points;
    points.reserve(std::size_t((e + 1) * (e + 1)));
    for (int i = 0; i <= e; ++i) {
        for (int j = 0; j <= e; ++j) {
            const double height = terrain.sample(double(j) / e, double(i) / e);
            const double xn = 2.0 * j / e - 1;
            const double zn = 2.0 * i / e - 1;
            double rippleTerm = 0;
            if (!ripple.none) {
                // Measures how far the point lies from the ring in squared radius, scaled so that
                // the ripple ends at -1 and 1. Working on squares needs no square root per point.
                const double v = (xn * xn + zn * zn - ripple.radiusSquared) * ripple.sharpness;
                if (std::abs(v) < 1) {
                    const double fall = 1 - v * v;
                    // Zero on the ring and at both edges, a dip inside and a crest outside. The
                    // crest, at v of about 0.447, reaches about 0.86 of the amplitude, and the
                    // squared falloff joins the undisturbed ground without a crease.
                    rippleTerm = 3 * ripple.amplitude * v * fall * fall;
                }
            }
            ProjectedTerrainPoint point;
            point.x = 0.5 * w + scale * (cR * xn - sR * zn);
            // The ground turns about its vertical axis. Depth is the turned z coordinate, from
            // about -1.41 to 1.41, and serves both the tilt below and the drawing order of the
            // cells.
            point.depth = cR * zn + sR * xn;
            point.elevation = height + rippleTerm;
            // Screen y grows downwards, so elevation is subtracted to raise a point.
            point.y = 0.53 * h + configuration.terrainTilt * scale * point.depth
                - 0.46 * configuration.terrainElevation * scale * point.elevation;
            points.push_back(point);
        }
    }
    return points;
}

void drawFractalTerrain(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c,
    const FractalTerrainHeightMap& terrain, const WallpaperModuleRipple& ripple, double t, double w, double h)
{
    const std::vector<ProjectedTerrainPoint> points = projectTerrain(c, terrain, ripple, t, w, h);
    const int e = int(std::clamp<std::int64_t>(c.terrainDetail, 1, 64));
    const int side = e + 1;
    const auto at = [&](int i, int j) -> const ProjectedTerrainPoint& { return points[std::size_t(i * side + j)]; };
    struct Cell {
        int i;
        int j;
        double depth;
    };
    std::vector<Cell> cells;
    cells.reserve(std::size_t(e * e));
    for (int i = 0; i < e; ++i) {
        for (int j = 0; j < e; ++j) {
            const double depth
                = (at(i, j).depth + at(i, j + 1).depth + at(i + 1, j + 1).depth + at(i + 1, j).depth) / 4;
            cells.push_back({i, j, depth});
        }
    }
    // Cells are painted by ascending depth so that later ones cover earlier ones. The stable sort
    // keeps grid order among equal depths, which stops such cells from swapping places.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.depth < b.depth; });
    const double op = c.opacity;
    // The flat cells go into a layer of half the resolution; the wireframe, drawn over their edges at
    // full resolution, keeps the picture sharp.
    ReducedLayer fills(painter, w, h, 2);
    for (const Cell& cell : cells) {
        const ProjectedTerrainPoint& topLeft = at(cell.i, cell.j);
        const ProjectedTerrainPoint& topRight = at(cell.i, cell.j + 1);
        const ProjectedTerrainPoint& bottomRight = at(cell.i + 1, cell.j + 1);
        const ProjectedTerrainPoint& bottomLeft = at(cell.i + 1, cell.j);
        const QPointF quad[4] = {QPointF(topLeft.x, topLeft.y), QPointF(topRight.x, topRight.y),
            QPointF(bottomRight.x, bottomRight.y), QPointF(bottomLeft.x, bottomLeft.y)};
        const double sum = topLeft.elevation + topRight.elevation + bottomRight.elevation + bottomLeft.elevation;
        // Maps a mean elevation of -1...1 to 0...1. A level cell at elevation 0 has m = 0.5 and
        // slope 0.55, hence a brightness of 0.1 + 0.6 + 0.066 = 0.766.
        const double m = std::clamp(sum / 4 * 0.5 + 0.5, 0.0, 1.0);
        const double slope = (topLeft.elevation - bottomRight.elevation) * 0.34 + 0.55
            + (topRight.elevation - bottomLeft.elevation) * 0.16;
        double brightness = m * 0.2 + 0.6;
        if (slope >= 0) {
            brightness += std::min(slope, 1.0) * 0.12;
        }
        // The added 1 keeps the hue from going negative, since frac truncates toward zero.
        fills.fillPolygon(quad, 4, hsb(frac(c.hue + (m - 0.5) * 0.1 + 1), m * 0.18 + 0.28, brightness, op * 0.7));
    }
    // The fills must be on the canvas before the wire is stroked, or they would cover it.
    fills.drawOnto(painter);
    QPainterPath wire;
    for (int i = 0; i < side; ++i) {
        wire.moveTo(at(i, 0).x, at(i, 0).y);
        for (int j = 1; j < side; ++j) {
            wire.lineTo(at(i, j).x, at(i, j).y);
        }
    }
    for (int j = 0; j < side; ++j) {
        wire.moveTo(at(0, j).x, at(0, j).y);
        for (int i = 1; i < side; ++i) {
            wire.lineTo(at(i, j).x, at(i, j).y);
        }
    }
    stroke(painter, wire, strokePen(hsb(c.hue, 0.24, 1, op * 0.48), 0.55));
}

QPainterPath fractalBloomPath(const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const int depth = int(std::clamp<std::int64_t>(c.fractalDepth, 0, 12));
    const std::int64_t arms = std::clamp<std::int64_t>(c.fractalSymmetry, 0, 64);
    // The budget is the number of segments to draw. An arm of depth d has 2^d - 1 of them, and
    // between 0.22 and 1 of the total is shown as the sine swings. With depth 3, six arms and t =
    // 0 it is 0.61 * 42 = 25.62: three whole arms, then four segments of the fourth and 0.62 of
    // its fifth.
    double budget
        = std::max(((std::sin(0.42 * t) * 0.5 + 0.5) * 0.78 + 0.22) * (std::pow(2.0, depth) - 1) * double(arms), 0.001);
    // Lengths shrink by 0.71 per level, so a whole branch stays under 0.96 * 0.135 / 0.29, or
    // about 0.447, of the shorter side and its tips remain on the canvas.
    const double length0 = (std::sin(0.7 * t) * 0.08 + 0.88) * std::min(w, h) * 0.135;
    const double spread = std::sin(0.31 * t) * 0.045 + c.fractalBranchAngle;
    QPainterPath path;
    // Depth-first, left branch first; a partial segment spends the budget and ends everything.
    const auto grow = [&](auto&& self, QPointF p, int d, double L, double a) -> void {
        while (d > 0 && budget > 0) {
            const double part = std::min(budget, 1.0);
            budget -= part;
            const QPointF end = p + L * QPointF(std::cos(a), std::sin(a));
            // Every segment starts its own subpath, because the left branch drawn in between
            // leaves the path's end somewhere else.
            path.moveTo(p);
            path.lineTo(p + (end - p) * part);
            if (part < 1) {
                return;
            }
            --d;
            L *= 0.71;
            // Only the left branch recurses; the right one continues in this loop, so the
            // recursion is never deeper than the clamped 12 levels.
            self(self, end, d, L, a - spread);
            p = end;
            a += spread;
        }
    };
    const QPointF centre(w / 2, h / 2);
    for (std::int64_t i = 0; i < arms && budget > 0; ++i) {
        grow(grow, centre, depth, length0,
            0.025 * t + 2 * std::numbers::pi * double(i) / double(arms) - std::numbers::pi / 2);
    }
    return path;
}

void drawFractalBloom(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const QPainterPath path = fractalBloomPath(c, t, w, h);
    const double op = c.opacity;
    // The glow goes into a layer of half the resolution, the line over it at full resolution.
    ReducedLayer glow(painter, w, h, 2);
    glow.stroke(path, strokePen(hsb(frac(c.hue + 0.08), 0.46, 0.94, op * 0.2), 5));
    glow.drawOnto(painter);
    stroke(painter, path, strokePen(hsb(frac(c.hue), 0.46, 0.94, op * 0.9), 0.9));
}

void drawAudioFocusFractal(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c,
    const std::vector<AudioFocusFractalPoint>& points, const WallpaperAudioBands& bands, double t, double w, double h)
{
    const double R = c.focusAudioResponse;
    const double op = c.opacity;
    const std::size_t count = std::min<std::size_t>(
        {std::size_t(720), std::size_t(std::max<std::int64_t>(c.focusPointCount, 0)), points.size()});
    const double rho = 0.045 * t + bands.mid * R * 0.035;
    const double scale = std::min(w, h) * 0.43 * (bands.low * R * 0.055 + 1);
    const double waveWidth = c.focusWaveWidth * 0.105 + 0.025;
    const double wavePhase = t * (bands.low * R * 0.035 + 0.17);
    const double haloBase = c.focusBlurSpread * 7.2 + 2.2;
    const double gain = bands.energy * R * 0.92 + 0.58;
    const double sizeBoost = bands.high * R * 0.45;
    const double cosRho = std::cos(rho);
    const double sinRho = std::sin(rho);
    // Each band's discs: centres and radii.
    struct Discs {
        std::vector<QPointF> centres;
        std::vector<double> radii;
    };
    std::array<Discs, 6> cores;
    std::array<Discs, 6> halos;
    for (std::size_t n = 0; n < count; ++n) {
        const AudioFocusFractalPoint& point = points[n];
        const double r = std::hypot(point.x, point.y);
        double key = 0;
        switch (c.focusPattern) {
        case WallpaperFocusPattern::spiral:
            key = point.order * 0.08 + r * 0.82 + std::atan2(point.y, point.x) / (2 * std::numbers::pi) * 0.72;
            break;
        case WallpaperFocusPattern::radial:
            key = point.order * 0.04 + r * 1.28;
            break;
        case WallpaperFocusPattern::sweep:
            key = point.x * 0.58 + point.y * 0.34 + point.order * 0.12;
            break;
        }
        // Wraps the key's distance from the moving wave so that a crest sits at 0.5, with another
        // at every whole step of the key.
        double I = frac(key - wavePhase + 0.5);
        if (I < 0) {
            I += 1;
        }
        const double off = std::abs(I - 0.5) / waveWidth;
        const double k = std::min(gain * std::exp(-off * off), 1.0);
        // Sorting into six bands lets all discs of a band share one colour and one fill. A k of
        // 0.5 goes to band 3; a k of exactly 1 would give 6 and is held to 5.
        const std::size_t band = std::size_t(std::min(int(6 * k), 5));
        const QPointF position(0.5 * w + scale * (point.x * cosRho - point.y * sinRho),
            0.51 * h + scale * (point.x * sinRho + point.y * cosRho));
        // A diameter: 0.9 in full focus and 2.15 fully out of it, before the treble's boost.
        const double dot = sizeBoost + (1 - k) * 1.25 + 0.9;
        cores[band].centres.push_back(position);
        cores[band].radii.push_back(dot / 2);
        if (k > 0.025) {
            const double halo = haloBase * k + dot;
            halos[band].centres.push_back(position);
            halos[band].radii.push_back(halo / 2);
        }
    }
    const double coreHue = frac(c.hue + bands.high * R * 0.07);
    const double haloHue = frac(c.hue + bands.high * R * 0.07 + 0.1);
    // A band's discs straight into the pixels where they can be, as a path of their ellipses otherwise.
    const auto fill = [&](const Discs& discs, const QColor& colour) {
        if (wallpaperdrawing::fillDiscs(painter, discs.centres, discs.radii, colour)) {
            return;
        }
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (std::size_t i = 0; i < discs.centres.size(); ++i) {
            path.addEllipse(discs.centres[i], discs.radii[i], discs.radii[i]);
        }
        painter.fillPath(path, colour);
    };
    // Higher bands are in sharper focus and come later, so their halos lie over the cores of lower
    // bands. From band 0 to 5 the halo's opacity rises from 0.025 to 0.165 while the core's falls
    // from 0.92 to 0.38.
    for (std::size_t b = 0; b < 6; ++b) {
        fill(halos[b], hsb(haloHue, 0.46, 0.94, op * (0.025 + 0.028 * double(b))));
        fill(cores[b], hsb(coreHue, 0.46, 0.94, op * (0.92 - 0.108 * double(b))));
    }
}

} // namespace AnimatedWallpaperRenderer

} // namespace quillfen
