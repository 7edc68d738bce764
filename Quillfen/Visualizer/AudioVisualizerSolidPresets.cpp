// The turning wireframe solids in perspective: torus, sphere, three nested cubes and an icosahedron.
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen::visualizer {

namespace {

struct Point3D {
    double x = 0;
    double y = 0;
    double z = 0;
};

constexpr double phi = 1.618033988749895;
constexpr std::array<Point3D, 8> cubeVertices{
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
// Pairs of indices into the cube's vertices: four edges round the face at z = -1, four round z =
// 1, and four joining corner i to i + 4. Reordering the vertices breaks these pairs.
constexpr int cubeEdges[12][2]
    = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// With the golden ratio as the long coordinate, neighbouring vertices are exactly 2 apart, which
// the crystal's edge search depends on.
constexpr std::array<Point3D, 12> icosahedronVertices{{{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0},
    {0, -1, phi}, {0, 1, phi}, {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}}};

// Three rotations and the perspective of a camera 4 units away; `orderB` turns about the axes in the
// sphere's order.
class Projection {
public:
    // Sines and cosines are taken once here, so projecting a point costs only arithmetic. One
    // object serves all points of a solid within a frame.
    Projection(double a, double b, double c, double scale, double width, double height, bool orderB = false)
        : m_ca(std::cos(a))
        , m_sa(std::sin(a))
        , m_cb(std::cos(b))
        , m_sb(std::sin(b))
        , m_cc(std::cos(c))
        , m_sc(std::sin(c))
        , m_scale(scale)
        , m_cx(width / 2)
        , m_cy(height / 2)
        , m_orderB(orderB)
    {
    }

    // Turns the point about three axes in succession, then scales it by its depth D and moves it
    // to the middle of the picture.
    QPointF operator()(const Point3D& p) const
    {
        double X = 0;
        double Y = 0;
        double D = 0;
        if (!m_orderB) {
            const double x1 = m_ca * p.x - m_sa * p.y;
            const double y1 = m_sa * p.x + m_ca * p.y;
            const double z2 = m_cb * p.z + m_sb * y1;
            Y = m_cb * y1 - m_sb * p.z;
            X = m_cc * x1 + m_sc * z2;
            D = m_sc * x1 - m_cc * z2;
        } else {
            // The same formulas as above with y and z exchanged. At zero angles the solid's z axis
            // then lies along the picture's vertical instead of its depth, which puts the sphere's
            // poles above and below its centre.
            const double x1 = m_ca * p.x - m_sa * p.z;
            const double z1 = m_sa * p.x + m_ca * p.z;
            const double y2 = m_cb * p.y + m_sb * z1;
            Y = m_cb * z1 - m_sb * p.y;
            X = m_cc * x1 + m_sc * y2;
            D = m_sc * x1 - m_cc * y2;
        }
        // Depth 0 keeps its size, depth 1 shrinks to 0.8 and depth -1 grows to about 1.33. The
        // floor of 1.5 limits growth to about 2.67 and keeps the divisor positive for points close
        // to the camera.
        const double f = 4 / std::max(D + 4, 1.5);
        return {m_cx + m_scale * X * f, m_cy + m_scale * Y * f};
    }

private:
    double m_ca, m_sa, m_cb, m_sb, m_cc, m_sc;
    double m_scale, m_cx, m_cy;
    bool m_orderB;
};

// Starts a new subpath, so many separate lines can share one path and be stroked together. The
// list must not be empty, since its front is read.
void addPolyline(QPainterPath& path, const std::vector<QPointF>& points)
{
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
}

double rotationTime(const Frame& frame)
{
    return truncatingRemainder(frame.time, 120);
}

} // namespace

// Draws the torus as 12 lines along the ring and 20 around the tube, both sampled from the same
// surface function.
void drawWireframe(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const double t = rotationTime(frame);
    const double h = frame.height;
    // Time drives the first and third angles steadily, while the second only sways about 0.68, so
    // the ring stays tilted. The signal adds small offsets to the angles and up to 0.015 of the
    // shorter side to the scale.
    const Projection project(0.13 * t + 0.08 * (s.mid - s.bass), 0.68 + 0.18 * std::sin(0.25 * t) + 0.06 * s.treble,
        0.42 * t + 0.12 * (s.centroid - 0.5), std::min(frame.width, h) * (0.29 + 0.015 * s.amplitude), frame.width, h);
    const double ringRadius = 1.05 + 0.08 * s.bass;
    // Theta runs along the ring and tube around its cross-section; rho is the distance from the
    // ring's axis. In silence r is 0.36, so rho spans 0.69 to 1.41. The largest r is just under
    // 0.5, well below the ring radius, so the hole stays open.
    const auto surface = [&](double theta, double tube, double level) {
        const double r = (0.4 + 0.07 * s.mid) * (0.9 + 0.16 * level);
        const double rho = ringRadius + std::cos(tube) * r;
        return project({rho * std::cos(theta), rho * std::sin(theta), r * std::sin(tube)});
    };
    QPainterPath parallels;
    std::vector<QPointF> points;
    for (int i = 0; i < 12; ++i) {
        points.clear();
        // Running to 20 inclusive brings the line back to its starting angle, a full turn.
        for (int j = 0; j <= 20; ++j) {
            points.push_back(surface(2 * pi * j / 20, 2 * pi * i / 12, wrappedLevel(v, 2 * i + j)));
        }
        addPolyline(parallels, points);
    }
    QPainterPath meridians;
    for (int i = 0; i < 20; ++i) {
        points.clear();
        for (int j = 0; j <= 12; ++j) {
            // Both passes count a ring step once and a tube step twice, so lines cross at the same
            // point inside the grid: ring step 3 and tube step 2 read index 7 in each. Changing
            // one formula alone would pull the lines apart.
            points.push_back(surface(2 * pi * i / 20, 2 * pi * j / 12, wrappedLevel(v, i + 2 * j)));
        }
        addPolyline(meridians, points);
    }
    // Line widths follow the height, with a floor that keeps them visible in a small panel: this
    // one is 2 at height 340 and stays at 0.7 below 119.
    strokePath(painter, parallels, colors.at(0.35, 0.76), std::max(h / 170, 0.7));
    strokePath(painter, meridians, colors.at(0.78, 0.38), std::max(h / 210, 0.55));
}

// Draws 16 meridians from pole to pole and 8 parallels between them on a sphere whose radius
// swells from 0.97 to 1.035 with the local level.
void drawSphere(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const double t = rotationTime(frame);
    const double h = frame.height;
    const double e = 0.045 * s.mid;
    const Projection project(0.075 * t + e, 0.35 + 0.3 * std::sin(0.22 * t) + e, 0.34 * t + 0.1 * (s.centroid - 0.5),
        std::min(frame.width, h) * (0.39 + 0.014 * s.bass), frame.width, h, true);
    const auto surface = [&](double longitude, double latitude, double level) {
        const double rho = 0.97 + 0.065 * level;
        return project({rho * std::cos(latitude) * std::cos(longitude), rho * std::cos(latitude) * std::sin(longitude),
            rho * std::sin(latitude)});
    };
    std::vector<QPointF> points;
    QPainterPath meridians;
    for (int i = 0; i < 16; ++i) {
        points.clear();
        for (int j = 0; j <= 9; ++j) {
            // Nine steps of latitude run from -pi/2 to pi/2. The level index counts longitude once
            // and latitude three times, as the parallels do, so that crossings coincide.
            points.push_back(surface(2 * pi * i / 16, pi * j / 9 - pi / 2, wrappedLevel(v, i + 3 * j)));
        }
        addPolyline(meridians, points);
    }
    QPainterPath parallels;
    // Steps 0 and 9 are the poles, where a parallel would shrink to a point, so they are left out.
    for (int j = 1; j <= 8; ++j) {
        points.clear();
        for (int k = 0; k <= 16; ++k) {
            points.push_back(surface(2 * pi * k / 16, pi * j / 9 - pi / 2, wrappedLevel(v, 3 * j + k)));
        }
        addPolyline(parallels, points);
    }
    strokePath(painter, meridians, colors.at(0.38, 0.68), std::max(h / 190, 0.6));
    strokePath(painter, parallels, colors.at(0.82, 0.34 + 0.28 * s.treble), std::max(h / 225, 0.5));
}

// Draws the cubes from the inside out, each with its own projection, so they turn against one
// another and the outer lines are painted last.
void drawCube(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const double t = rotationTime(frame);
    const double h = frame.height;
    const double scale = 0.31 * std::min(frame.width, h);
    for (int k = 0; k < 3; ++k) {
        const double u = k / 2.0;
        // Half the edge length is 0.47, 0.685 and 0.9 for the three cubes, plus up to 0.035 from a
        // level of its own, read at index 0, 8 or 16.
        const double half = 0.47 + 0.43 * u + 0.035 * wrappedLevel(s.values, 8 * k);
        const Projection project(0.045 * s.mid + t * (0.12 + 0.06 * u), 0.055 * s.treble + t * (0.21 + 0.09 * u),
            0.08 * (s.centroid - 0.5) + t * (0.31 - 0.08 * u), scale, frame.width, h);
        std::array<QPointF, 8> corners;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point3D& vertex = cubeVertices[i];
            // All eight corners are projected once, then each is shared by the three edges that
            // meet there.
            corners[i] = project({vertex.x * half, vertex.y * half, vertex.z * half});
        }
        QPainterPath edges;
        for (const auto& edge : cubeEdges) {
            edges.moveTo(corners[edge[0]]);
            edges.lineTo(corners[edge[1]]);
        }
        strokePath(painter, edges, colors.at(u, 0.2 + 0.42 * u), std::max(h / (230 - 70 * u), 0.55));
    }
}

// Projects the icosahedron's vertices, joins neighbours with lines and puts a dot on each vertex,
// sized by its level.
void drawCrystal(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const double t = rotationTime(frame);
    const double h = frame.height;
    const Projection project(0.16 * t + 0.05 * s.treble, 0.23 * t + 0.06 * s.mid, 0.37 * t + 0.1 * (s.centroid - 0.5),
        std::min(frame.width, h) * (0.22 + 0.01 * s.bass), frame.width, h);
    std::array<QPointF, 12> projected;
    // Kept beyond the projection loop because the dots reuse the level that moved their vertex.
    std::array<double, 12> levels{};
    for (std::size_t k = 0; k < projected.size(); ++k) {
        levels[k] = wrappedLevel(s.values, 2 * static_cast<long long>(k));
        const double grow = 0.97 + 0.055 * levels[k];
        const Point3D& vertex = icosahedronVertices[k];
        projected[k] = project({vertex.x * grow, vertex.y * grow, vertex.z * grow});
    }
    // The edges join the vertices two units apart.
    QPainterPath edges;
    for (std::size_t k = 0; k < projected.size(); ++k) {
        // Starting after k takes each pair once, so no edge is stroked twice.
        for (std::size_t l = k + 1; l < projected.size(); ++l) {
            const Point3D& a = icosahedronVertices[k];
            const Point3D& b = icosahedronVertices[l];
            // Measured on the fixed vertices, not the grown ones, so the levels can't change which
            // are joined. The next larger distance is about 3.24, far outside the tolerance of
            // 0.08.
            const double distance
                = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            if (std::abs(distance - 2) < 0.08) {
                edges.moveTo(projected[k]);
                edges.lineTo(projected[l]);
            }
        }
    }
    strokePath(painter, edges, colors.at(0.5, 0.52 + 0.32 * s.amplitude), std::max(h / 175, 0.65));
    // Dots come after the lines and cover their ends. At height 340 the radius runs from about 2.7
    // to 8.2, and k / 11 spreads the colour position over 0...1.
    for (std::size_t k = 0; k < projected.size(); ++k) {
        fillCircle(painter, projected[k], std::max(h * (0.008 + 0.016 * levels[k]), 1.2),
            colors.at(k / 11.0, 0.3 + 0.55 * levels[k]));
    }
}

} // namespace quillfen::visualizer
