/*
 * Turns an illuminated fraction and a waxing flag into a lit outline, then paints the whole Moon
 * around it. The layers go down in order, shadow, dark disc, lit area, craters and rims, so each
 * later one shows on top of the earlier ones. One lit path serves both as the fill and as the
 * crater clip, which keeps their edges identical.
 */
#include "Quillfen/Astronomy/Views/MoonPhaseGraphic.h"

#include "Quillfen/Astronomy/MoonShape.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"

#include <QPainter>
#include <QRadialGradient>

namespace quillfen {

QPainterPath moonIlluminatedPath(const QRectF& rect, double illumination, bool isWaxing)
{
    const auto points = moonIlluminatedOutline(rect.x(), rect.y(), rect.width(), rect.height(), illumination, isWaxing);
    QPainterPath path;
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i].x, points[i].y);
    }
    path.closeSubpath();
    return path;
}

void paintMoonPhaseGraphic(
    QPainter& painter, const QRectF& frame, double illumination, LunarDirection direction, const QColor& ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = frame.adjusted(2, 2, -2, -2);
    const double side = std::min(disc.width(), disc.height());
    // Centres the largest square in the inset frame: a 60 by 40 frame leaves 56 by 36, so the disc
    // is 36 across.
    const QRectF circle(disc.center().x() - side / 2, disc.center().y() - side / 2, side, side);

    // The shadow: a few widening rings of the ink, faintest outside.
    painter.setPen(Qt::NoPen);
    // Each ellipse has opacity 0.03 and covers the smaller ones, so the overlap builds the fade:
    // one layer at the outer edge, four beside the disc, about 0.115 together.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(atOpacity(ink, 0.12 / 4));
        painter.drawEllipse(circle.adjusted(-ring, -ring, ring, ring));
    }

    QRadialGradient dark(circle.topLeft(), 48, circle.topLeft(), 2);
    dark.setColorAt(0, QColor::fromRgbF(0.24f, 0.25f, 0.27f));
    dark.setColorAt(1, QColor::fromRgbF(0.055f, 0.06f, 0.075f));
    painter.setBrush(dark);
    painter.drawEllipse(circle);

    const QPainterPath lit = moonIlluminatedPath(circle, illumination, direction == LunarDirection::waxing);
    QRadialGradient light(circle.topLeft(), 52, circle.topLeft(), 1);
    light.setColorAt(0, QColor::fromRgbF(0.98f, 0.97f, 0.90f));
    light.setColorAt(1, QColor::fromRgbF(0.76f, 0.78f, 0.75f));
    painter.fillPath(lit, light);

    // Craters, only on the lit part.
    painter.save();
    // The inner save and restore confine this clip to the craters; if it stayed set, the rims
    // below would be cut to the lit side.
    painter.setClipPath(lit);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.075f));
    const QPointF c = circle.center();
    const auto ellipse = [&](double w, double h, double dx, double dy) {
        painter.drawEllipse(QRectF(c.x() + dx - w / 2, c.y() + dy - h / 2, w, h));
    };
    ellipse(9, 6, -8, -9);
    ellipse(5, 5, 10, -3);
    ellipse(11, 5, 4, 11);
    ellipse(3, 3, -11, 9);
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(atOpacity(ink, 0.22), 0.75));
    painter.drawEllipse(circle);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.10f), 1.8));
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    painter.restore();
}

} // namespace quillfen
