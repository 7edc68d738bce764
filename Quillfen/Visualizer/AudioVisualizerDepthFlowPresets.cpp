// Wormhole, star field and fractal terrain: rings, stars and a landscape flowing towards the viewer.
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen::visualizer {

namespace {

// Draws three scenes with depth, each computed afresh from the time, signal and size of the frame;
// only the terrain's height map is kept between calls. Scattered positions come from a hash and
// not from stored particles, so a given moment gives the same picture again. Ring and star depths
// run from 0 far away to 1 near the viewer, and a power of the depth spreads them outwards. Far
// parts are drawn before near ones, which makes the sorting steps and the drawing order matter.
double frac(double x)
{
    return x - std::trunc(x);
}

// A repeatable scatter from 0 up to but not including 1: the large factor turns small differences
// of the sine into unrelated fractions. frac keeps the sign of its input, hence the absolute
// value.
double starHash(double x)
{
    return std::abs(frac(43758.5453 * std::sin(x)));
}

QPointF along(QPointF centre, double angle, double distance)
{
    return centre + distance * QPointF(std::cos(angle), std::sin(angle));
}

// Built on the first call and reused, so the landscape has the same shape in each frame. C++ lets
// only one thread build such a static while others wait.
const FractalTerrainHeightMap& terrainHeightMap()
{
    static const FractalTerrainHeightMap map(7319, 0.55);
    return map;
}

// One corner of the grid: its place on the screen, its unscaled depth and elevation for sorting
// and shading, and in frequency its position across the bands from 0 to 1, which picks the colour.
struct TerrainPoint {
    QPointF position;
    double depth = 0;
    double elevation = 0;
    double frequency = 0;
};

} // namespace

void drawWormhole(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const double T = frame.time;
    const double t = truncatingRemainder(T, 120);
    const double w = frame.width;
    const double h = frame.height;
    const bool compact = h < 90;
    const int rings = compact ? 12 : 18;
    const int pointsPerRing = compact ? 18 : 28;
    // The step divides the points evenly, 18 / 3 = 6 spokes or 28 / 4 = 7, so the spacing is the
    // same all round.
    const int spokeStep = compact ? 3 : 4;
    const double m = std::min(w, h);
    const QPointF c0(w / 2, h / 2);

    std::vector<double> depths(rings);
    for (int j = 0; j < rings; ++j) {
        // This uses the full time T: at the wrap after 120 seconds, 0.16 × 120 = 19.2 would make
        // the depths jump by 0.2.
        depths[j] = frac(0.16 * T + static_cast<double>(j) / rings);
    }
    // The fraction wraps at a different j as time passes: with 12 rings at T = 10, j = 0 has depth
    // 0.6 and j = 5 about 0.02. Sorting puts the farthest ring first again, so near rings are
    // drawn later and the spokes join neighbours.
    std::sort(depths.begin(), depths.end());
    const double drift = m * (0.04 + 0.045 * s.mid);
    const double twist = 0.32 * t + 0.12 * (s.centroid - 0.5);
    const double waveFrequency = 3.5 + 1.5 * s.centroid;
    const double wavePhase = t * (0.9 + 0.8 * s.treble);

    // The points are kept because the spokes later join the same index across the rings.
    std::vector<std::vector<QPointF>> ringPoints(rings, std::vector<QPointF>(pointsPerRing));
    for (int r = 0; r < rings; ++r) {
        const double d = depths[r];
        // The square of the depth holds far rings near the middle and lets near ones swing by up
        // to the full drift.
        const QPointF centre = c0 + d * d * drift * QPointF(std::sin(0.31 * t + 5.2 * d), std::cos(0.23 * t + 4.1 * d));
        // Without bass, depth 0.5 gives a radius of about 0.23m and depth 1 gives 0.695m, beyond
        // half the shorter side, so a ring has grown past the nearer edges before it starts again.
        const double baseRadius = m * (0.025 + std::pow(d, 1.72) * (0.67 + 0.035 * s.bass));
        const double startAngle = twist * (0.12 + 0.42 * d);
        // Each depth starts reading the bands at another place, 15 at depth 0.5, so the bulges do
        // not line up from ring to ring.
        const int offset = static_cast<int>(31 * d);
        QPainterPath ring;
        for (int k = 0; k < pointsPerRing; ++k) {
            const double angle = startAngle + 2 * pi * k / pointsPerRing;
            const double level = wrappedLevel(v, offset + k);
            const double wave = std::sin(waveFrequency * angle - wavePhase);
            ringPoints[r][k] = along(centre, angle, baseRadius * (1 + 0.045 * level + 0.025 * s.treble * wave));
            if (k == 0) {
                ring.moveTo(ringPoints[r][k]);
            } else {
                ring.lineTo(ringPoints[r][k]);
            }
        }
        ring.closeSubpath();
        // A new ring starts faint at opacity 0.1 and rises towards 0.75, which softens its
        // appearance in the middle.
        strokePath(painter, ring, colors.at(d, 0.1 + 0.65 * d), std::max(h / 260 + 0.85 * d, 0.45));
    }

    QPainterPath spokes;
    for (int p = 0; p < pointsPerRing; p += spokeStep) {
        spokes.moveTo(ringPoints[0][p]);
        for (int r = 1; r < rings; ++r) {
            spokes.lineTo(ringPoints[r][p]);
        }
    }
    strokePath(painter, spokes, colors.at(0.55, 0.16 + 0.3 * s.mid), std::max(h / 260, 0.45));
    // Drawn last so that it covers the inner ends of the spokes.
    fillCircle(painter, c0, std::max(m * (0.025 + 0.025 * s.bass), 2.0), colors.at(0.06, 0.42 + 0.42 * s.bass));
}

void drawStarfield(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const double T = frame.time;
    const double t = truncatingRemainder(T, 120);
    const double w = frame.width;
    const double h = frame.height;
    const bool compact = h < 90;
    const QPointF c(w / 2 + 0.012 * w * std::sin(0.16 * t), h / 2 + 0.012 * h * std::cos(0.13 * t));
    const double zoom = 1 + 0.035 * s.bass;
    const double trail = 0.018 + 0.025 * s.amplitude;
    const int stars = compact ? 52 : 92;

    QPainterPath streaks;
    std::array<QPainterPath, 4> dots;
    for (int star = 1; star <= stars; ++star) {
        const double level = wrappedLevel(v, star - 1);
        const double seed = 12.9898 * star;
        // A star takes 1 / 0.125 = 8 seconds from the middle outwards and then starts again; the
        // hash staggers the stars. Different numbers added to the seed give each star unrelated
        // values for depth, x and y.
        const double z = frac(0.125 * T + starHash(seed + 15.31));
        // The hash is stretched to -1 ... 1. A reach of 0.62 of the size from the middle, where
        // the edge is at about 0.5, lets the outermost stars leave the frame.
        const QPointF direction(0.62 * w * (2 * starHash(seed + 4.17) - 1), 0.62 * h * (2 * starHash(seed + 9.73) - 1));
        // The power makes a star speed up as it nears: half way through its run it has covered
        // only about 0.33 of its path.
        const QPointF head = c + zoom * direction * std::pow(z, 1.62);
        // The tail is the same path at a slightly smaller depth. The depth is held at 0 because a
        // fractional power of a negative number is NaN.
        const QPointF tail = c + zoom * direction * std::pow(std::max(z - (trail + 0.01 * level), 0.0), 1.62);
        streaks.moveTo(tail);
        streaks.lineTo(head);
        const double diameter = std::max(h * (0.005 + 0.018 * z * z + 0.004 * level), 0.8);
        // Grouping by quarter of the depth needs at most four fills instead of one per star: z =
        // 0.8 goes to group 3. The minimum keeps the index inside the array.
        dots[std::min(static_cast<int>(4 * z), 3)].addEllipse(head, diameter / 2, diameter / 2);
    }
    strokePath(painter, streaks, colors.at(0.5, 0.16 + 0.32 * s.amplitude), std::max(h / 250, 0.45));
    for (int j = 0; j < 4; ++j) {
        if (!dots[j].isEmpty()) {
            // Groups go from far to near, with opacity rising from 0.2 to 0.68 before the treble
            // is added.
            fillPath(painter, dots[j], colors.at(j / 3.0, 0.2 + 0.16 * j + 0.16 * s.treble));
        }
    }

    const double age = T - frame.lastBeatTime;
    // The burst lasts 1.25 seconds. The age is taken from T and not from the wrapped t, and a beat
    // time later than the frame's draws nothing.
    if (frame.beatSequence > 0 && age >= 0 && age < 1.25) {
        const int particles = compact ? 8 : 15;
        const double q = age / 1.25;
        const double opacity = 0.86 * std::max(1 - q, 0.0);
        const double diameter = std::max(h * (0.01 + 0.012 * (1 - q)), 1.2);
        for (int j = 0; j < particles; ++j) {
            // At most 15 particles use the 37 numbers set aside for each beat, so neighbouring
            // beats share none: beat 1 takes 38 to 52 and beat 2 takes 75 to 89.
            const double H = 12.9898 * (static_cast<double>(frame.beatSequence) * 37 + j + 1);
            const double angle = 2 * pi * starHash(H + 22.41);
            // Particles fly at 0.72 to 1.06 of the common pace, and the limit stops the fastest at
            // the rim.
            const double spread = std::min(q * (0.72 + 0.34 * starHash(H + 31.77)), 1.0);
            const QPointF centre
                = c + QPointF(0.56 * w * std::cos(angle) * spread, 0.56 * h * std::sin(angle) * spread);
            fillCircle(painter, centre, diameter, colors.at(static_cast<double>(j) / (particles - 1), opacity));
        }
    }
}

void drawFractalTerrain(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const int n = static_cast<int>(v.size());
    const double t = truncatingRemainder(frame.time, 120);
    const double w = frame.width;
    const double h = frame.height;
    const int cells = h < 90 ? 12 : 18;
    // A row of 18 cells has 19 corners, so the grid holds 361 points.
    const int side = cells + 1;
    const FractalTerrainHeightMap& map = terrainHeightMap();

    const double mapWeight = 0.72 + 0.12 * s.bass;
    const double audioWeight = 0.18 + 0.42 * s.amplitude + 0.12 * s.bass;
    const double phase = t * (0.12 + 0.14 * s.treble);
    const double turn = t * (0.16 + 0.08 * s.centroid);
    const double cosTurn = std::cos(turn);
    const double sinTurn = std::sin(turn);
    const double xScale = 0.34 * w;
    const double depthScale = h * (0.32 + 0.1 * s.mid);
    const double heightScale = 0.32 * h;

    std::vector<TerrainPoint> grid(static_cast<std::size_t>(side * side));
    for (int i = 0; i < side; ++i) {
        const double y = static_cast<double>(i) / cells;
        for (int j = 0; j < side; ++j) {
            const double x = static_cast<double>(j) / cells;
            double level = v[0];
            if (n >= 2) {
                // Blends the two nearest bands: with 8 bands, x = 0.25 gives b = 1.75, so 0.25 of
                // band 1 and 0.75 of band 2. At x = 1 the index k + 1 would pass the end; the
                // minimum holds it there and its weight is 0.
                const double b = x * (n - 1);
                const int k = static_cast<int>(std::floor(b));
                level = (1 - (b - k)) * v[k] + (b - k) * v[std::min(k + 1, n - 1)];
            }
            const double wave = std::sin((2.7 * y - phase) * 2 * pi + 0.7 * pi * x);
            // The wave scales only the audio part, between 0.38 and 1, so a loud band stays raised
            // even in a trough.
            const double elevation
                = mapWeight * map.sample(x, y) + audioWeight * (0.38 + 0.62 * (0.5 + 0.5 * wave)) * level;
            const double U = 2 * x - 1;
            const double V = 2 * y - 1;
            // Turns the grid about its middle. A larger depth is nearer the viewer and lands lower
            // on the screen, while elevation lifts the point.
            const double depth = cosTurn * V + sinTurn * U;
            grid[i * side + j] = {QPointF(0.5 * w + xScale * (cosTurn * U - sinTurn * V),
                                      0.58 * h + depthScale * depth - heightScale * elevation),
                depth, elevation, x};
        }
    }

    struct Cell {
        int row;
        int column;
        double depth;
    };
    std::vector<Cell> order;
    order.reserve(static_cast<std::size_t>(cells * cells));
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const double depth = (grid[i * side + j].depth + grid[i * side + j + 1].depth
                                     + grid[(i + 1) * side + j + 1].depth + grid[(i + 1) * side + j].depth)
                / 4;
            order.push_back({i, j, depth});
        }
    }
    // Farthest cells come first so nearer ones paint over them. Cells of equal depth, such as a
    // whole row at turn 0, keep their grid order, so the result does not depend on the sort's
    // handling of ties.
    std::stable_sort(order.begin(), order.end(), [](const Cell& a, const Cell& b) { return a.depth < b.depth; });

    // The cells are filled without antialiasing: every edge of a cell lies under a line of the grid drawn
    // over them, and an antialiased edge turns each cell into enough translucent spans for the raster
    // engine to share it out to its thread pool, which costs several times the filling.
    painter.setPen(Qt::NoPen);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Cell& cell : order) {
        const TerrainPoint& topLeft = grid[cell.row * side + cell.column];
        const TerrainPoint& topRight = grid[cell.row * side + cell.column + 1];
        const TerrainPoint& bottomRight = grid[(cell.row + 1) * side + cell.column + 1];
        const TerrainPoint& bottomLeft = grid[(cell.row + 1) * side + cell.column];
        const double frequency
            = (topLeft.frequency + topRight.frequency + bottomRight.frequency + bottomLeft.frequency) / 4;
        // Flat ground gives 0.5. The fall from top left to bottom right counts twice as much as
        // the other diagonal, which shades slopes as if lit from one side.
        const double slope = std::clamp(0.5 + 0.28 * (topLeft.elevation - bottomRight.elevation)
                + 0.14 * (topRight.elevation - bottomLeft.elevation),
            0.0, 1.0);
        // 0.125 times the sum is half the mean elevation: a mean of 0.4 gives 0.7.
        const double height = std::clamp(
            0.5 + 0.125 * (topLeft.elevation + topRight.elevation + bottomRight.elevation + bottomLeft.elevation), 0.0,
            1.0);
        const double opacity = 0.1 * s.amplitude + 0.2 * slope + 0.18 + 0.28 * height;
        // The corners go round the cell; another order would make the outline cross itself.
        const QPointF quad[4] = {topLeft.position, topRight.position, bottomRight.position, bottomLeft.position};
        painter.setBrush(colors.at(frequency, opacity));
        painter.drawPolygon(quad, 4);
    }

    // Restored before the grid is stroked, so its lines follow the caller's setting and the
    // painter is handed back as it came.
    painter.setRenderHint(QPainter::Antialiasing, antialiased);

    QPainterPath lines;
    for (int i = 0; i < side; ++i) {
        lines.moveTo(grid[i * side].position);
        for (int j = 1; j < side; ++j) {
            lines.lineTo(grid[i * side + j].position);
        }
    }
    for (int j = 0; j < side; ++j) {
        lines.moveTo(grid[j].position);
        for (int i = 1; i < side; ++i) {
            lines.lineTo(grid[i * side + j].position);
        }
    }
    strokeRoundThroughLayer(painter, lines, colors.lineShading(0.52 + 0.28 * s.treble, w), std::max(h / 260, 0.45));
}

} // namespace quillfen::visualizer
