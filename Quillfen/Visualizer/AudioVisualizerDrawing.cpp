/*
 * Picks the renderer for a preset from a table indexed by the enum value, and supplies the
 * colours, fills, strokes and curves that the renderers build on. A frame enters through
 * drawAudioVisualizerPreset, which drops empty surfaces, and the chosen renderer then calls back
 * into the helpers with the same painter and colours. The colour methods turn a position and an
 * opacity into a colour or a gradient, according to the mode. No state is kept between frames, so
 * a frame depends only on its arguments and the painter.
 */
#include "Quillfen/Visualizer/AudioVisualizerDrawing.h"

#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Scales the alpha the colour already has instead of replacing it: a colour of alpha 0.5 at
// opacity 0.5 ends at 0.25.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

} // namespace

QColor AudioVisualizerColors::at(double position, double opacity) const
{
    switch (mode) {
    case AudioVisualizerColorMode::grayscale:
        return withOpacity(color, opacity);
    case AudioVisualizerColorMode::monochrome:
        return withOpacity(themeColor, opacity);
    case AudioVisualizerColorMode::colors:
        break;
    }
    // Position 0 gives hue 0.02, 0.5 gives 0.38 and 1 gives 0.74; stopping there keeps the top of
    // the range from running round the hue circle back to red.
    const double hue = position >= 0 ? 0.02 + 0.72 * std::min(position, 1.0) : 0.02; // NaN compares false
    return QColor::fromHsvF(static_cast<float>(hue), 0.82F, 0.98F, static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}

std::vector<QColor> AudioVisualizerColors::gradientColors(
    double from, double through, double step, double opacity) const
{
    std::vector<QColor> colors;
    // Written as a negation so that a NaN step is refused along with zero and negative ones; a
    // zero step would never get past `through`.
    if (!(step > 0)) {
        return colors;
    }
    // Each position is computed from k, so rounding does not add up, and the 1e-9 keeps the last
    // one: 3 * 0.2 comes out just above 0.6.
    for (int k = 0; from + k * step <= through + 1e-9; ++k) {
        colors.push_back(at(from + k * step, opacity));
    }
    return colors;
}

QBrush AudioVisualizerColors::lineShading(double opacity, double width) const
{
    if (mode != AudioVisualizerColorMode::colors) {
        return QBrush(at(0.5, opacity));
    }
    const std::vector<QColor> stops = gradientColors(0, 1, 0.2, opacity);
    // The gradient runs in the painter's own coordinates from x = 0, and the minimum of 1 keeps
    // its two ends apart.
    QLinearGradient gradient(QPointF(0, 0), QPointF(std::max(width, 1.0), 0));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(stops.size() - 1), stops[i]);
    }
    return QBrush(gradient);
}

void drawAudioVisualizerPreset(QPainter& painter, AudioVisualizerPreset preset, const AudioVisualizerFrame& frame,
    const AudioVisualizerColors& colors)
{
    using P = AudioVisualizerPreset;
    using namespace visualizer;
    // The negated tests also turn away NaN sizes, so the renderers can divide by the width and
    // height.
    if (!(frame.width > 0) || !(frame.height > 0)) {
        return;
    }
    // The entries must stand in the enum's order. The assertion below compares only the count, so
    // two swapped entries would still compile.
    static constexpr void (*renderers[])(QPainter&, const Frame&, const Colors&)
        = {drawColumns, drawEqualizer, drawMirror, drawWave, drawOscilloscope, drawSpectrumCurve, drawDots, drawPulse,
            drawTwinMeter, drawVUMeters, drawLevelMeter, drawRadialSpectrum, drawHalo, drawJulia, drawWireframe,
            drawSphere, drawCube, drawCrystal, drawWormhole, drawStarfield, drawFractalTerrain};
    static_assert(std::size(renderers) == static_cast<std::size_t>(P::fractalTerrain) + 1);
    renderers[static_cast<int>(preset)](painter, frame, colors);
}

namespace visualizer {

double bandPosition(int i, int n)
{
    return static_cast<double>(i) / (n > 1 ? static_cast<double>(n - 1) : 1.0);
}

double wrappedLevel(const std::vector<double>& values, long long i)
{
    const auto n = static_cast<long long>(values.size());
    // In C++ the remainder of a negative i is negative or zero, hence the second step: with 8
    // bands, -1 becomes 7. The values must not be empty, as n is the divisor.
    return values[static_cast<std::size_t>(((i % n) + n) % n)];
}

double truncatingRemainder(double x, double y)
{
    return std::fmod(x, y);
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    // Half the shorter side is the largest radius that fits: a 10 x 4 rectangle asked for radius 6
    // gets 2.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    painter.fillPath(path, color);
}

void fillCircle(QPainter& painter, QPointF centre, double diameter, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush)
{
    painter.fillPath(path, brush);
}

void strokePath(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width, Qt::PenCapStyle cap,
    Qt::PenJoinStyle join)
{
    QPen pen(brush, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

void strokeRound(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width)
{
    strokePath(painter, path, brush, width, Qt::RoundCap, Qt::RoundJoin);
}

void strokeRoundThroughLayer(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width)
{
    QPaintDevice* device = painter.device();
    if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster
        || device == nullptr) {
        strokeRound(painter, path, brush, width);
        return;
    }
    // The stroke's pixels on the device (in device-independent pixels), with a pixel to spare for the
    // antialiasing.
    const double margin = width / 2 + 1;
    // The margin is added before the mapping, so it scales and turns with the path.
    const QRect bounds = painter.transform()
                             .mapRect(path.boundingRect().adjusted(-margin, -margin, margin, margin))
                             .toAlignedRect()
                             .intersected(QRect(0, 0, device->width(), device->height()));
    if (bounds.isEmpty()) {
        return;
    }
    const double ratio = device->devicePixelRatioF();
    QImage layer((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter coverage(&layer);
    coverage.setRenderHints(painter.renderHints());
    // The painter's transform applies first and the shift second, which puts the top left of the
    // bounds at the layer's origin.
    coverage.setTransform(painter.transform() * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    coverage.setCompositionMode(QPainter::CompositionMode_Source);
    QPen pen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    coverage.strokePath(path, pen);
    // The brush where the stroke covers, as much as it covers.
    coverage.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is mapped back to the path's coordinates because the brush is laid out there;
    // a gradient then falls where a direct stroke would have it.
    coverage.fillRect(coverage.transform().inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(bounds.size()))), brush);
    coverage.end();
    painter.save();
    // The bounds are already transformed, so drawing the layer under the painter's transform would
    // apply it twice.
    painter.resetTransform();
    painter.drawImage(QPointF(bounds.topLeft()), layer);
    painter.restore();
}

QPainterPath smoothCurve(const std::vector<QPointF>& points)
{
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The curve passes through the midpoints, not the inner points. For (0,0), (10,10), (20,0)
        // it goes to (5,5), bends to (15,5) and ends straight at (20,0); both sides of a midpoint
        // share one tangent, so there is no kink.
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    }
    path.lineTo(points.back());
    return path;
}

} // namespace visualizer

} // namespace quillfen
