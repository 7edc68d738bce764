// Wave, oscilloscope, spectrum curve, pulse and radial spectrum: lines through the bands, with no time.
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillfen::visualizer {

// Draws a zigzag about the middle, with even bands above it and odd bands below. At a height of
// 100, a level of 1 reaches y = 8 or y = 92.
void drawWave(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    // The divisor stays at 1 for a single band, which would otherwise divide zero by zero.
    const double d = n > 1 ? n - 1 : 1;
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
        const double swing = h * 0.42 * levels[i];
        const QPointF point(w * i / d, i % 2 == 0 ? h * 0.5 - swing : h * 0.5 + swing);
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    if (n > 1) { // a single point draws no line
        strokePath(painter, path, colors.lineShading(1, w), std::max(h / 55, 1.5));
    }
}

void drawOscilloscope(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    QPainterPath centre;
    centre.moveTo(0, h / 2);
    centre.lineTo(w, h / 2);
    strokePath(painter, centre, colors.at(0.5, 0.12), 0.7);

    // Makes t run from 0 at the first band to 1 at the last, without dividing by zero for one
    // band.
    const double d = n < 3 ? 1 : n - 1;
    std::vector<QPointF> points;
    points.reserve(levels.size());
    for (int i = 0; i < n; ++i) {
        const double t = i / d;
        // Each sample borrows 28% from the next band to soften jumps; the last band borrows from
        // the first.
        const double sample = 0.72 * levels[i] + 0.28 * levels[(i + 1) % n];
        // The sine makes four full waves across the width, with the levels as their height. It is
        // zero at t = 0 and t = 1, so both ends rest on the centre line; with 33 bands, i = 2
        // falls on the first crest.
        points.emplace_back(w * t, h / 2 + h * std::sin(8 * pi * t) * sample * 0.43);
    }
    strokeRound(painter, smoothCurve(points), colors.lineShading(0.94, w), std::max(h / 48, 1.2));
}

void drawSpectrumCurve(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    const double d = n < 3 ? 1 : n - 1;
    std::vector<QPointF> points;
    points.reserve(levels.size());
    for (int i = 0; i < n; ++i) {
        // Silent bands stay 1 above the bottom edge, so the curve remains visible.
        points.emplace_back(w * i / d, h - std::max(h * levels[i] * 0.94, 1.0));
    }
    const QPainterPath curve = smoothCurve(points);
    // The area reuses the curve and closes it along the bottom. It is filled first, so that the
    // stronger stroke lies over its edge.
    QPainterPath area = curve;
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    fillPath(painter, area, colors.lineShading(0.2, w));
    strokeRound(painter, curve, colors.lineShading(0.94, w), std::max(h / 52, 1.2));
}

void drawPulse(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    QPainterPath path;
    path.moveTo(0, h / 2);
    for (int i = 0; i < n; ++i) {
        const double swing = h * 0.44 * levels[i];
        // Dividing by n + 1 leaves room for the flat ends: three bands stand at 1/4, 1/2 and 3/4
        // of the width. With no bands the line is simply flat.
        path.lineTo(w * (i + 1) / (n + 1), i % 2 == 0 ? h / 2 - swing : h / 2 + swing);
    }
    path.lineTo(w, h / 2);
    strokePath(painter, path, colors.lineShading(1, w), std::max(h / 70, 1.0));
}

void drawRadialSpectrum(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    const double m = std::min(w, h);
    const double inner = 0.18 * m;
    const QPointF c(w / 2, h / 2);
    QPainterPath spokes;
    for (int j = 0; j < 2 * n; ++j) {
        // The bands run forwards and then backwards: with n = 4 the spokes read 0, 1, 2, 3, 3, 2,
        // 1, 0. The quarter turn taken off the angle starts them at the top, so the first bands
        // meet there and the last ones at the bottom.
        const double level = levels[j < n ? j : 2 * n - 1 - j];
        const double angle = static_cast<double>(j) / (2 * n) * 2 * pi - pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        spokes.moveTo(c + inner * direction);
        // Silent bands keep a stub 1.5 long, so the circle of spokes has no gaps.
        spokes.lineTo(c + (inner + std::max(0.28 * m * level, 1.5)) * direction);
    }
    strokePath(painter, spokes, colors.lineShading(0.9, w), std::max(m / 90, 0.8), Qt::RoundCap);
    QPainterPath ring;
    ring.addEllipse(c, inner, inner);
    strokePath(painter, ring, colors.at(0.5, 0.3), std::max(m / 130, 0.7));
}

} // namespace quillfen::visualizer
