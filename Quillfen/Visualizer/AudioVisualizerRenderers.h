#pragma once

// The preset renderers behind drawAudioVisualizerPreset and what they share.

#include "Quillfen/Visualizer/AudioVisualizerDrawing.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace quillfen::visualizer {

using Frame = AudioVisualizerFrame;
using Colors = AudioVisualizerColors;

constexpr double pi = 3.14159265358979323846;

// Band i's position across n bands: i / (n - 1), with n - 1 taken as 1 for one band.
double bandPosition(int i, int n);
// The level of band i, wrapping around the band count.
double wrappedLevel(const std::vector<double>& values, long long i);
// x mod y with the sign of x.
double truncatingRemainder(double x, double y);

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
void fillCircle(QPainter& painter, QPointF centre, double diameter, const QColor& color);
void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush);
// A stroke with butt caps and miter joins unless told otherwise; the miter limit is 10.
void strokePath(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width,
    Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin);
// Round caps and round joins.
void strokeRound(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width);
// The same stroke for a long thin path with a translucent or shaded brush. On the raster engine it is
// stroked in opaque white into an image over its bounds, the brush laid on that coverage and the image
// drawn over the picture: the same pixels, but the engine blends an opaque stroke itself, where it hands
// translucent and shaded spans to its thread pool a batch at a time, which costs many times the blending
// for the thousands of spans of a thin stroke across a surface. Other engines stroke directly.
void strokeRoundThroughLayer(QPainter& painter, const QPainterPath& path, const QBrush& brush, double width);
// The smooth curve through the points: quadratic segments to each midpoint with the point before as
// control, and a straight end.
QPainterPath smoothCurve(const std::vector<QPointF>& points);

void drawColumns(QPainter&, const Frame&, const Colors&);
void drawEqualizer(QPainter&, const Frame&, const Colors&);
void drawMirror(QPainter&, const Frame&, const Colors&);
void drawDots(QPainter&, const Frame&, const Colors&);
void drawTwinMeter(QPainter&, const Frame&, const Colors&);
void drawVUMeters(QPainter&, const Frame&, const Colors&);
void drawLevelMeter(QPainter&, const Frame&, const Colors&);

void drawWave(QPainter&, const Frame&, const Colors&);
void drawOscilloscope(QPainter&, const Frame&, const Colors&);
void drawSpectrumCurve(QPainter&, const Frame&, const Colors&);
void drawPulse(QPainter&, const Frame&, const Colors&);
void drawRadialSpectrum(QPainter&, const Frame&, const Colors&);

void drawHalo(QPainter&, const Frame&, const Colors&);
void drawJulia(QPainter&, const Frame&, const Colors&);

void drawWireframe(QPainter&, const Frame&, const Colors&);
void drawSphere(QPainter&, const Frame&, const Colors&);
void drawCube(QPainter&, const Frame&, const Colors&);
void drawCrystal(QPainter&, const Frame&, const Colors&);

void drawWormhole(QPainter&, const Frame&, const Colors&);
void drawStarfield(QPainter&, const Frame&, const Colors&);
void drawFractalTerrain(QPainter&, const Frame&, const Colors&);

} // namespace quillfen::visualizer
