#pragma once

// What the animated wallpaper's drawing files share: the colour and stroke conventions.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillfen::wallpaperdrawing {

// x minus x truncated toward zero.
inline double frac(double x)
{
    return x - std::trunc(x);
}

// A colour by hue, saturation, brightness and opacity (each 0...1; a hue below 0 wraps once).
inline QColor hsb(double hue, double saturation, double brightness, double alpha)
{
    if (hue < 0) {
        hue += 1;
    }
    return QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0)), float(std::clamp(saturation, 0.0, 1.0)),
        float(std::clamp(brightness, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

inline QColor withOpacity(QColor colour, double factor)
{
    colour.setAlphaF(float(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

// Round caps and joins, miter limit 10, no dash.
inline QPen strokePen(const QBrush& brush, double width)
{
    QPen pen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Whether the processor has AVX2, for the drawers' four- and eight-at-a-time paths.
bool hasAvx2();

// sin x and cos x within a rounding or two of the library's, by the same steps on every processor.
void sinCos(double x, double& sine, double& cosine);

// The points of a fluid tracer's streamline: its start and 34 steps.
constexpr int tracerPoints = 35;

// The field a fluid tracer follows, in unit coordinates: frequency `f`, vortex strength `vorticity`, the
// phases `a1` and `a2` of its waves and its vortex's centre (c, d).
struct TracerField {
    double f = 0;
    double vorticity = 0;
    double a1 = 0;
    double a2 = 0;
    double c = 0;
    double d = 0;

    // The velocity at (x, y), before it is normalised.
    QPointF velocity(double x, double y) const;
};

// The streamlines of `count` tracers: tracer i starts at (xs[i], ys[i]) in unit coordinates and takes 34
// steps of steps[i] along its field's normalised velocity, each coordinate reflected into [0, 1]; its
// points, scaled by (w, h), go to points[i * tracerPoints] onwards. `together` traces four at a time where
// the processor can, to the same points.
void traceStreamlines(const TracerField* fields, const double* steps, const double* xs, const double* ys, int count,
    double w, double h, QPointF* points, bool together = true);

// The image `painter` draws into when it writes the pixels unchanged: a detached image of pixel ratio 1,
// without clip, opacity or a composition other than source over (its transform is the caller's to
// check). Null otherwise.
QImage* imagePaintedDirectly(QPainter& painter);

// The premultiplied 32-bit image `painter` draws into antialiased, untransformed and its pixels unchanged:
// where `strokeByDistance`, `strokeHairline` and `layScaledUp` draw for it. Null otherwise.
QImage* imageDrawnStraightInto(QPainter& painter);

// Strokes `path` with `pen`: polylines of round-capped, round-joined solid lines on a plain image through
// `strokeByDistance` (over one and up to 48 pixels wide) or `strokeHairline` (a pixel or less),
// everything else through the painter's own stroking.
void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen);

// Strokes a path of straight lines a pixel wide or less straight into the painter's image as the
// painter's thin-line drawer does: one pixel wide at the colour's opacity times the width, each pixel
// along the line's longer axis shared between the two pixels nearest the line across it. False, with
// nothing drawn, where `strokeByDistance` would be (and for wider lines).
bool strokeHairline(QPainter& painter, const QPainterPath& path, const QPen& pen);

// Strokes a path of straight lines straight into the painter's image, each pixel covered by its
// distance from the lines: what the painter's stroking draws, to a little at the edges. False, with
// nothing drawn, for curves, other pens, painters that transform other than by a uniform scale and a
// shift, clip or compose otherwise, and devices other than a premultiplied 32-bit image.
bool strokeByDistance(QPainter& painter, const QPainterPath& path, const QPen& pen);

// Fills a disc of `radius` about `centre`, as the painter's antialiased ellipse
// does: straight into the painter's image with each pixel covered by its distance from the centre where
// `strokeByDistance` draws (and the disc is over one and up to eight pixels across), through the painter
// otherwise. True when drawn straight into the image.
bool fillDisc(QPainter& painter, QPointF centre, double radius, const QColor& colour);

// The same three drawn straight into `image`, as `imageDrawnStraightInto` gives it, in its own pixels: the
// polyline through the `count` points `points` stroked `width` wide, and a disc. False, with nothing
// drawn, where the painter's versions above would draw through the painter.
bool strokeByDistance(QImage& image, const QPointF* points, int count, double width, QRgb colour);
bool strokeHairline(QImage& image, const QPointF* points, int count, double width, QRgb colour);
bool fillDisc(QImage& image, QPointF centre, double radius, QRgb colour);

// Fills the union of the discs about `centres` of `radii` with `colour`, as the painter fills a path of
// their ellipses with the non-zero winding rule: straight into the painter's image where `fillDisc` draws
// (every disc over one and up to 48 pixels across), each pixel covered once by its distance from the
// nearest disc. False, with nothing drawn, otherwise.
bool fillDiscs(
    QPainter& painter, const std::vector<QPointF>& centres, const std::vector<double>& radii, const QColor& colour);

// Lays the pixels `from` of `layer` onto `canvas` (both premultiplied 32-bit ARGB) at `from`'s place times
// `factor` (2 or 4), scaled up with bilinear sampling of the pixel centres (clamped at the edges of
// `from`) and composed source over: what a painter's smooth scaling draws, to a level of rounding. False,
// with nothing drawn, where these images or this processor need the painter's own scaling.
bool layScaledUp(QImage& canvas, const QImage& layer, const QRect& from, int factor);

// A layer at a fraction of the canvas's resolution for wide, faint strokes and flat fills whose edges
// are soft or covered anyway: drawn at 1/divisor of the canvas's pixel size and laid onto the canvas
// smoothly scaled up, over the part that was drawn. The layer's pixels belong to the drawing thread and
// are reused from frame to frame; only what a frame draws into them shows.
class ReducedLayer {
public:
    ReducedLayer(const QPainter& canvas, double w, double h, int divisor);
    ReducedLayer(const ReducedLayer&) = delete;
    ReducedLayer& operator=(const ReducedLayer&) = delete;
    ~ReducedLayer();

    // Strokes `path`, given in canvas coordinates, into the layer.
    void stroke(const QPainterPath& path, const QPen& pen);
    // Fills a polygon, given in canvas coordinates, into the layer (antialiased, non-zero winding).
    void fillPolygon(const QPointF* points, int count, const QColor& colour);
    // Fills `path`, given in canvas coordinates, with `brush` (whose own coordinates are the canvas's).
    void fill(const QPainterPath& path, const QBrush& brush);
    // Lays what was drawn onto `canvas`; the layer is cleared for the next use when it goes.
    void drawOnto(QPainter& canvas);

private:
    void include(QRectF bounds);
    void lay(QPainter& canvas);

    QImage& m_image;
    QPainter m_painter;
    int m_divisor = 1;
    double m_scale = 1;
    QRectF m_drawn;
};

} // namespace quillfen::wallpaperdrawing
