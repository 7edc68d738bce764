// Halo (rings, ribbons, spikes and glints round a glowing core) and julia (an escape-time Julia set
// whose constant and zoom drift with time and the bands).
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen::visualizer {

namespace {

// Angle 0 points right, and as y grows downwards a growing angle turns clockwise on the screen.
QPointF along(QPointF centre, double angle, double distance)
{
    return centre + distance * QPointF(std::cos(angle), std::sin(angle));
}

} // namespace

// Paints from back to front: glow, rings, ribbons, spikes, glints, core. Nearly all lengths are
// fractions of the shorter side, so the figure keeps its proportions, while the minimum widths
// keep lines visible on small surfaces. The signal needs at least one band, since the rings read
// levels through wrappedLevel.
void drawHalo(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const auto& v = s.values;
    const int n = static_cast<int>(v.size());
    const double w = frame.width;
    const double h = frame.height;
    const double m = std::min(w, h);
    const double R = 0.46 * m;
    const QPointF c(w / 2, h / 2);
    // One angle drives all the turning parts, each with its own factor. Its rate grows with
    // centroid and treble, and a centroid below 0.48 reverses it.
    double spin = truncatingRemainder(frame.time, 120) * (0.24 + 0.42 * s.centroid + 0.32 * s.treble);
    if (s.centroid < 0.48) {
        spin = -spin;
    }
    const double coreRadius = R * (0.11 + 0.13 * s.bass + 0.035 * s.amplitude);
    const double ribbonGain = 0.1 + 0.13 * s.mid + 0.12 * s.treble;
    const double ringAspect = 0.28 + 0.18 * s.mid;
    // More treble lets weaker bands glint: treble 0 asks for a level above 0.7, treble 0.5 for one
    // above 0.54.
    const double glintThreshold = std::max(0.7 - 0.32 * s.treble, 0.2);

    // Glow: the blurred disc as a radial fade across its edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    {
        // The fade is centred on the disc's edge. With m = 400 and a silent signal the radius is
        // about 36 and the blur 14, so the colour is full up to 0.35 of the outer radius, half at
        // 0.57 and gone at 1.
        const double radius = coreRadius * (1.8 + 0.7 * s.bass);
        const double blur = std::max(0.035 * m, 1.5);
        const double outer = radius + 2 * blur;
        const QColor color = colors.at(0.08, 0.12 + 0.12 * s.bass);
        QRadialGradient gradient(c, outer);
        QColor half = color;
        half.setAlphaF(color.alphaF() * 0.5F);
        // The same colour with alpha 0, so that the fade changes only the opacity and not the hue.
        QColor clear = color;
        clear.setAlpha(0);
        gradient.setColorAt(0, color);
        // The blur can exceed the radius on a small surface; the stop then sits at 0 instead of
        // going negative.
        gradient.setColorAt(std::max(radius - blur, 0.0) / outer, color);
        gradient.setColorAt(radius / outer, half);
        gradient.setColorAt(1, clear);
        painter.setBrush(gradient);
        painter.drawEllipse(c, outer, outer);
    }

    // Rings.
    for (int k = 0; k < 3; ++k) {
        const double u = k / 2.0;
        // The rings follow bands 0, 7 and 14, wrapped when there are fewer: with 10 bands the
        // third ring reads band 4.
        const double level = wrappedLevel(v, 7 * k);
        const double rx = R * (0.7 + 0.24 * u) * (0.93 + 0.1 * level);
        const double ry = rx * (ringAspect + 0.08 * s.mid + 0.18 * u);
        QPainterPath ellipse;
        ellipse.addEllipse(c, rx, ry);
        // The rings start 60 degrees apart, and the middle one turns against the others at 0.72 of
        // their rate.
        const double rotation = k * pi / 3 + spin * (k == 1 ? -0.72 : 1.0);
        QTransform turn;
        // Each call acts before the ones already made, so a point is moved to the origin, turned
        // and moved back, which turns the ellipse about its own centre.
        turn.translate(c.x(), c.y());
        turn.rotateRadians(rotation);
        turn.translate(-c.x(), -c.y());
        strokePath(painter, turn.map(ellipse), colors.at(std::min(0.2 + 0.55 * u, 1.0), 0.16 + 0.12 * u),
            std::max(m / 145, 0.65));
    }

    // Ribbons.
    for (int k = 0; k < 3; ++k) {
        const double u = k / 2.0;
        const double start = u * pi / 5 + spin * (0.42 + 0.24 * u);
        const double base = R * 0.58 * (0.88 + 0.13 * u);
        QPainterPath ribbon;
        for (int j = 0; j <= 2 * n; ++j) {
            // Two samples are taken per band, the odd ones halfway between neighbours: with n = 8,
            // j = 3 gives x = 1.5, the mean of bands 1 and 2. The last j wraps to 0, so the ribbon
            // ends exactly where it began.
            const double fraction = static_cast<double>(j % (2 * n)) / (2 * n);
            const double a = start + 2 * pi * fraction;
            const double x = fraction * n;
            const int i0 = static_cast<int>(std::floor(x)) % n;
            const double f = x - std::floor(x);
            const double level = v[i0] + f * (v[(i0 + 1) % n] - v[i0]);
            const double wobble = R * s.mid * 0.045 * std::sin((3 + 4 * s.centroid) * a - 1.7 * spin);
            const QPointF point = along(c, a, base + ribbonGain * R * level + wobble);
            if (j == 0) {
                ribbon.moveTo(point);
            } else {
                ribbon.lineTo(point);
            }
        }
        ribbon.closeSubpath();
        strokePath(painter, ribbon, colors.at(std::min(0.28 + 0.45 * u, 1.0), 0.2 + 0.28 * u),
            std::max(m / (175 - 45 * u), 0.7));
    }

    // Spikes.
    QPainterPath spikes;
    for (int i = 0; i < n; ++i) {
        if (v[i] > 0.08) {
            const double angle = 2 * pi * i / n - 0.55 * spin;
            const double r0 = R * 0.58 * (0.88 + 0.08 * v[i]);
            const double r1 = r0 + R * v[i] * (0.15 + 0.25 * s.treble);
            spikes.moveTo(along(c, angle, r0));
            spikes.lineTo(along(c, angle, r1));
        }
    }
    if (!spikes.isEmpty()) {
        strokePath(painter, spikes, colors.at(0.9, 0.25 + 0.35 * s.treble), std::max(m / 190, 0.6));
    }

    // Glints.
    for (int i = 0; i < n; ++i) {
        if (v[i] > glintThreshold) {
            // The remainder gives neighbouring glints three different rates, 1.15, 1.28 and 1.41
            // times the spin, so they drift apart.
            const double angle = 2 * pi * i / n + spin * (1.15 + 0.13 * (i % 3));
            const double size = std::max(m * (0.012 + 0.018 * v[i]), 1.5);
            fillCircle(painter, along(c, angle, R * (0.75 + 0.23 * v[i])), size,
                colors.at(bandPosition(i, n), 0.38 + 0.4 * v[i]));
        }
    }

    // Core.
    fillCircle(painter, c, 2 * coreRadius, colors.at(0.08, 0.14 + 0.22 * s.bass));
    QPainterPath core;
    core.addEllipse(c, coreRadius, coreRadius);
    strokePath(painter, core, colors.at(0.5, 0.62), std::max(m / 125, 0.8));
}

// Samples the plane on a grid, repeats z = z * z + c from each cell's point, and shades the cell
// by how soon z escapes. The grid is capped at 136 x 84 cells whatever the surface size, which
// bounds the work per frame.
void drawJulia(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const AudioVisualizerSignal& s = frame.signal;
    const double T = frame.time;
    const double w = frame.width;
    const double h = frame.height;
    // The zoom goes from 1 to 18 and back in 32 seconds, before the bass adds its part.
    // Interpolating the exponent makes the change proportional: at 8 seconds it is the square root
    // of 18, about 4.24.
    const double zoom
        = std::pow(18.0, 0.5 - 0.5 * std::cos(2 * pi * truncatingRemainder(T, 32) / 32)) * (1 + 0.16 * s.bass);
    const int maxIterations = 42 + static_cast<int>(std::round(18 * s.treble));
    // A width of 400 gives 111 columns. The lower limits also keep columns - 1 and rows - 1 above
    // zero for the divisions below.
    const int columns = std::clamp(static_cast<int>(w / 3.6), 72, 136);
    const int rows = std::clamp(static_cast<int>(h / 2.9), 42, 84);
    const double cellWidth = w / columns;
    const double cellHeight = h / rows;
    const double aspect = w / std::max(h, 1.0);
    const double psi = 0.022 * T + 0.16 * (s.centroid - 0.5);
    const double cosPsi = std::cos(psi);
    const double sinPsi = std::sin(psi);
    const double du = std::cos(0.045 * T);
    const double dv = std::sin(0.038 * T);
    const double dw = std::sin(0.027 * T);
    const double dz = std::cos(0.023 * T);
    const double g = 0.014 * (s.mid - 0.5);
    const double cRe = -0.748 + 0.006 * dw + 0.012 * (s.bass - 0.5);
    const double cIm = 0.105 + 0.007 * dz + g;
    const double centreIm = 0.015 + 0.016 * dv + g;
    const double centreRe = -0.125 + 0.018 * du + 0.018 * (s.centroid - 0.5);

    // The interior and the eleven shade bins, each filled once as one shape: where cells of one shade
    // overlap (the 0.4 points that hide the seams) they are filled once, not twice. The cells of a row
    // that follow one another in one shade go in as one rectangle.
    std::array<QPainterPath, 12> shapes;
    for (QPainterPath& shape : shapes) {
        shape.setFillRule(Qt::WindingFill);
    }
    const QPainterPath& interiorShape = shapes[11];
    for (int r = 0; r < rows; ++r) {
        const double Q = (static_cast<double>(r) / (rows - 1) - 0.5) * 3 / zoom;
        int runBin = -1; // the shade of the cells since `runStart` (-1: background)
        int runStart = 0;
        // Adds the finished run to the path of its shade; `end` is the first column after the run.
        // It must be called before runBin and runStart change.
        const auto endRun = [&](int end) {
            if (runBin >= 0) {
                shapes[static_cast<std::size_t>(runBin)].addRect(
                    QRectF(runStart * cellWidth, r * cellHeight, (end - runStart) * cellWidth + 0.4, cellHeight + 0.4));
            }
        };
        for (int k = 0; k < columns; ++k) {
            const double W = aspect * (static_cast<double>(k) / (columns - 1) - 0.5) * 3.2 / zoom;
            double zIm = centreIm + cosPsi * Q + sinPsi * W;
            double zRe = centreRe + cosPsi * W - sinPsi * Q;
            double re2 = zRe * zRe;
            double im2 = zIm * zIm;
            int j = 0;
            // Once |z| reaches 2, its square is 4 and the point counts as escaped. The squares are
            // kept from one round to the next, so the test costs no further multiplication.
            while (re2 + im2 < 4 && j < maxIterations) {
                // The imaginary part goes first because it needs the old zRe; the real part then
                // uses the stored squares.
                zIm = 2 * zRe * zIm + cIm;
                zRe = re2 - im2 + cRe;
                re2 = zRe * zRe;
                im2 = zIm * zIm;
                ++j;
            }
            int bin = -1; // not drawn
            if (j >= maxIterations) {
                bin = 11; // the interior
            } else if (j >= 2) {
                const double magnitude = std::max(re2 + im2, 4.000001);
                // A fractional count smooths the steps between whole ones. For j = 10 and
                // magnitude 16 the logarithms give 2 and then 1, so mu is 10, and with 42
                // iterations the bin is 2 (10 / 42 * 11 = 2.6).
                const double mu = j + 1 - std::log2(std::max(std::log2(std::sqrt(magnitude)), 0.000001));
                bin = std::clamp(static_cast<int>(mu / maxIterations * 11), 0, 10);
            }
            if (bin != runBin) {
                endRun(k);
                runBin = bin;
                runStart = k;
            }
        }
        // The last run has no following change of shade to close it.
        endRun(columns);
    }
    const auto fillShape = [&painter](const QPainterPath& shape, const QColor& color) {
        if (!shape.isEmpty()) {
            painter.fillPath(shape, color);
        }
    };
    fillShape(interiorShape, colors.at(0.04, 0.1 + 0.15 * s.bass));
    // Later bins hold the points that took longer to escape and are drawn more strongly, from
    // opacity 0.1 up to 0.82 before the treble's share; they also go on top where cells overlap.
    for (int b = 0; b <= 10; ++b) {
        fillShape(shapes[static_cast<std::size_t>(b)], colors.at(b / 10.0, 0.1 + 0.72 * b / 10.0 + 0.1 * s.treble));
    }
}

} // namespace quillfen::visualizer
