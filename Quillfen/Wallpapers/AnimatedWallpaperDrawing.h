#pragma once

// What the animated wallpaper's drawing files share: the colour and stroke conventions.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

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

// The image `painter` draws into when it writes the pixels unchanged: a detached image of pixel ratio 1,
// without clip, opacity or a composition other than source over (its transform is the caller's to
// check). Null otherwise.
QImage* imagePaintedDirectly(QPainter& painter);

// Strokes `path` with `pen`: polylines of round-capped, round-joined solid lines on a plain image through
// `strokeByDistance` (over one and up to eight pixels wide) or `strokeHairline` (a pixel or less),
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

// Lays the pixels `from` of `layer` onto `canvas` (both premultiplied 32-bit ARGB) at `from`'s place times
// `factor` (2 or 4), scaled up with bilinear sampling of the pixel centres (clamped at the edges of
// `from`) and composed source over: what a painter's smooth scaling draws, to a level of rounding.
// False, with nothing drawn, where these images or this processor need the painter's own scaling.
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
    // Lays what was drawn onto `canvas` and clears it for the next use.
    void drawOnto(QPainter& canvas);

private:
    void include(QRectF bounds);

    QImage& m_image;
    QPainter m_painter;
    double m_scale = 1;
    QRectF m_drawn;
};

} // namespace quillfen::wallpaperdrawing
