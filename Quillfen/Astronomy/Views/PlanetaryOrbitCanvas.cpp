/*
 * Paints the schematic solar system from back to front: star field, orbits, Sun, then planets with
 * their names. One projection, built from the canvas size, zoom, yaw and tilt, places the Sun, the
 * orbits and the planets, so they stay aligned as the view turns. Sizes of discs, glows and text
 * are fixed here and do not follow the zoom. The painter's state is saved on entry and restored at
 * the end.
 */
#include "Quillfen/Astronomy/Views/PlanetaryOrbitCanvas.h"

#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace quillfen {

namespace {

QColor bodyColor(SolarSystemBody body, double opacity)
{
    const BodyColor c = displayColor(body);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
        static_cast<float>(opacity));
}

// A soft glow standing in for a blurred shadow: rings of the colour fading outwards.
void glow(QPainter& painter, QPointF center, double radius, double spread, const QColor& color)
{
    // The first stop sits at the body's edge, so the colour is at full strength up to there and
    // fades over the spread. For the Sun, radius 12 and spread 18 put it at 12 / 30 = 0.4. The end
    // colour keeps the same red, green and blue with zero alpha, so the fade does not shift in
    // hue.
    QRadialGradient gradient(center, radius + spread);
    gradient.setColorAt(radius / (radius + spread), color);
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(center, radius + spread, radius + spread);
}

void drawLabel(QPainter& painter, const QString& text, QPointF topCenter, const QFont& font, const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // drawText takes a baseline, so the ascent is added to make the given point the top of the
    // text.
    painter.drawText(QPointF(topCenter.x() - width / 2, topCenter.y() + metrics.ascent()), text);
}

} // namespace

void PlanetaryOrbitCanvas::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    painter.setPen(Qt::NoPen);
    for (const FieldStar& star : orbitStarField(w, h)) {
        painter.setBrush(atOpacity(ink, star.opacity));
        painter.drawEllipse(QRectF(star.x, star.y, star.diameter, star.diameter));
    }

    const OrbitProjection projection(w, h, zoomScale, yawDegrees, tiltDegrees);
    const QPointF sun(projection.centerX, projection.centerY);

    // Without this the star brush would still be set and drawPath would fill each orbit.
    painter.setBrush(Qt::NoBrush);
    for (const SolarSystemBody body : allSolarSystemBodies) {
        const bool selected = body == selectedBody;
        const auto points = projection.orbit(body);
        QPainterPath path(QPointF(points[0].x, points[0].y));
        for (std::size_t k = 1; k < points.size(); ++k) {
            path.lineTo(points[k].x, points[k].y);
        }
        QPen pen(atOpacity(ink, selected ? 0.19 : 0.075), selected ? 1.1 : 0.6);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (!selected) {
            // Qt measures dashes in pen widths, so dividing by the width gives fixed lengths: at
            // 0.6 the pattern is 3.33 and 5 widths, which is 2 on and 3 off.
            pen.setDashPattern({2 / pen.widthF(), 3 / pen.widthF()});
        }
        painter.setPen(pen);
        painter.drawPath(path);
    }

    // The Sun.
    glow(painter, sun, 12, 18, QColor::fromRgbF(1, 0.5f, 0, 0.55f));
    QRadialGradient sunFill(QPointF(sun.x() - 4, sun.y() - 5), 18, QPointF(sun.x() - 4, sun.y() - 5), 1);
    sunFill.setColorAt(0, Qt::white);
    sunFill.setColorAt(0.5, Qt::yellow);
    sunFill.setColorAt(1, QColor(255, 165, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sunFill);
    painter.drawEllipse(sun, 12, 12);
    QFont sunFont = astronomyFont(7, QFont::Bold, 1);
    sunFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    drawLabel(painter, astronomyText("SUN"), QPointF(sun.x(), sun.y() + 23), sunFont,
        atOpacity(ink, smallSecondaryTextOpacity));

    // The positions stay in their own order and only indices are sorted. A planet later in this
    // order paints over an earlier one, its name included.
    for (const std::size_t index : planetDrawingOrder(positions, projection)) {
        const PlanetaryPosition& position = positions[index];
        const CanvasPoint p = projection.planet(position);
        const QPointF P(p.x, p.y);
        const bool selected = position.body == selectedBody;
        const double s = orbitDisplay(position.body).discDiameter;
        // The ring goes down before the disc, whose fill is translucent, so the part crossing the
        // planet still shows through faintly.
        if (position.body == SolarSystemBody::saturn) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(bodyColor(position.body, 0.62), 1.2));
            painter.drawEllipse(P, 27.88 / 2, 9.52 / 2);
        }
        if (selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(atOpacity(ink, 0.34), 0.8));
            painter.drawEllipse(P, 1.9 * s / 2, 1.9 * s / 2);
        }
        glow(painter, P, s / 2, selected ? 9 : 4, bodyColor(position.body, 0.38));
        // The highlight sits up and to the left of the centre: for a disc 10 across, 1.8 left and
        // 2 up. The gradient then runs 7.2 outwards, so the far rim gets the faintest colour.
        const QPointF focus(P.x() - 0.18 * s, P.y() - 0.2 * s);
        QRadialGradient disc(focus, 0.72 * s, focus, 0);
        disc.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.48f));
        disc.setColorAt(0.5, bodyColor(position.body, 0.24));
        disc.setColorAt(1, bodyColor(position.body, 0.08));
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(P, s / 2, s / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(bodyColor(position.body, 0.7), 0.7));
        painter.drawEllipse(P, s / 2, s / 2);
        painter.setPen(QPen(bodyColor(position.body, 0.25), 0.45));
        painter.drawEllipse(P, 0.18 * s, s / 2);
        painter.drawEllipse(P, 0.36 * s, s / 2);
        QFont nameFont = astronomyFont(selected ? 8 : 7, QFont::Bold, 1);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
        drawLabel(painter,
            QString::fromLatin1(rawValue(position.body).data(), static_cast<int>(rawValue(position.body).size()))
                .toUpper(),
            QPointF(P.x(), P.y() + s / 2 + 7), nameFont, atOpacity(ink, selected ? 1.0 : smallSecondaryTextOpacity));
        if (position.body == SolarSystemBody::earth) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(atOpacity(ink, 0.12), 0.55));
            painter.drawEllipse(P, 20, 11.6);
            // The marker moves on a flat ellipse in screen space, independent of yaw and tilt.
            // Fraction 0 gives angle pi, 20 to the left of Earth; 0.25 puts it 11.6 above, since y
            // grows downwards; 0.5 puts it on the right.
            const double m = 2 * M_PI * lunarPhaseFraction + M_PI;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.84f));
            painter.drawEllipse(QPointF(P.x() + 20 * std::cos(m), P.y() + 11.6 * std::sin(m)), 2.6, 2.6);
        }
    }
    painter.restore();
}

} // namespace quillfen
