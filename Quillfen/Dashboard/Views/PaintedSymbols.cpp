/*
 * Draws a fixed set of symbols as vector shapes, either straight onto a painter or into the
 * pixmaps of an icon. Both routes check the name first and ignore a trailing .fill, so a plain
 * name and its filled form give the same drawing. The icon route calls paintNamedSymbol once for
 * each pixel ratio, and that function chooses pen and brush before it hands the trash can to
 * paintTrashSymbol. The list of names and the chain of branches have to agree, since the last
 * branch draws whatever listed name no earlier branch took.
 */
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>

namespace quillfen {

// Leaves pen and brush to the caller. A brush left set would fill the can, because drawPath fills
// as well as strokes.
void paintTrashSymbol(QPainter& painter, const QRectF& box)
{
    const qreal unit = box.width() / 24.0;
    // The width alone sets the unit, so the box has to be square. In a box 48 wide a unit is 2,
    // and at(4, 6) lies 8 right of and 12 below the top left corner.
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * unit, box.top() + y * unit); };
    painter.drawLine(at(4, 6), at(20, 6));
    const QPointF handle[] = {at(9.5, 6), at(10, 3.5), at(14, 3.5), at(14.5, 6)};
    painter.drawPolyline(handle, 4);
    QPainterPath can;
    can.moveTo(at(6, 6));
    can.lineTo(at(7, 20.5));
    can.lineTo(at(17, 20.5));
    can.lineTo(at(18, 6));
    painter.drawPath(can);
    painter.drawLine(at(10, 9.5), at(10, 17.5));
    painter.drawLine(at(14, 9.5), at(14, 17.5));
}

namespace {

QString bare(const QString& systemName)
{
    // The 5 is the length of ".fill": "play.fill" becomes "play", while "eye.slash" stays as it
    // is.
    return systemName.endsWith(QLatin1String(".fill")) ? systemName.chopped(5) : systemName;
}

} // namespace

bool isPaintedSymbol(const QString& systemName)
{
    // A name added here needs its own branch in paintNamedSymbol too, or it is drawn as the
    // download arrow.
    static const QString names[] = {QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("stop"),
        QStringLiteral("record.circle"), QStringLiteral("backward.end"), QStringLiteral("forward.end"),
        QStringLiteral("sparkles"), QStringLiteral("arrow.down.to.line"), QStringLiteral("trash"),
        QStringLiteral("eye"), QStringLiteral("eye.slash")};
    const QString name = bare(systemName);
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool paintNamedSymbol(QPainter& painter, const QString& systemName, const QRectF& box, const QColor& colour)
{
    if (!isPaintedSymbol(systemName))
        return false;
    const QString name = bare(systemName);
    const qreal side = std::min(box.width(), box.height());
    // A box 30 wide and 20 high at the origin gives a side of 20 and a square starting at (5, 0).
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Positions on a grid of 1 across the square.
    const auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * side, square.top() + y * side); };
    // Paired with the restore at the end, so that the caller gets its own pen, brush and render
    // hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    if (name == QLatin1String("play")) {
        painter.drawPolygon(QPolygonF({at(0.24, 0.14), at(0.86, 0.5), at(0.24, 0.86)}));
    } else if (name == QLatin1String("pause")) {
        painter.drawRoundedRect(QRectF(at(0.22, 0.16), at(0.42, 0.84)), side * 0.04, side * 0.04);
        painter.drawRoundedRect(QRectF(at(0.58, 0.16), at(0.78, 0.84)), side * 0.04, side * 0.04);
    } else if (name == QLatin1String("stop")) {
        painter.drawRoundedRect(QRectF(at(0.2, 0.2), at(0.8, 0.8)), side * 0.06, side * 0.06);
    } else if (name == QLatin1String("record.circle")) {
        painter.drawEllipse(QRectF(at(0.2, 0.2), at(0.8, 0.8)));
    } else if (name == QLatin1String("backward.end") || name == QLatin1String("forward.end")) {
        const bool back = name == QLatin1String("backward.end");
        // The two symbols mirror each other, each x becoming 1 - x. Going back, the triangle runs
        // from 0.84 to its tip at 0.28, just short of the bar that ends at 0.26; going forward,
        // from 0.16 to 0.72, with the bar starting at 0.74.
        const qreal tip = back ? 0.28 : 0.72;
        const qreal base = back ? 0.84 : 0.16;
        painter.drawPolygon(QPolygonF({at(base, 0.18), at(tip, 0.5), at(base, 0.82)}));
        painter.drawRect(back ? QRectF(at(0.16, 0.18), at(0.26, 0.82)) : QRectF(at(0.74, 0.18), at(0.84, 0.82)));
    } else if (name == QLatin1String("sparkles")) {
        // A large four-pointed star and a small one above it.
        const auto star = [&](QPointF centre, qreal radius) {
            // How far the corners between the points lie from the centre along each axis; a
            // smaller share makes the points thinner.
            const qreal waist = radius * 0.28;
            painter.drawPolygon(QPolygonF({centre + QPointF(0, -radius), centre + QPointF(waist, -waist),
                centre + QPointF(radius, 0), centre + QPointF(waist, waist), centre + QPointF(0, radius),
                centre + QPointF(-waist, waist), centre + QPointF(-radius, 0), centre + QPointF(-waist, -waist)}));
        };
        star(at(0.42, 0.58), side * 0.34);
        star(at(0.78, 0.24), side * 0.16);
    } else if (name == QLatin1String("eye") || name == QLatin1String("eye.slash")) {
        // An almond outline round a filled pupil; the slash runs corner to corner across it.
        QPen pen(colour, std::max<qreal>(1.0, side * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath almond;
        almond.moveTo(at(0.08, 0.5));
        // A quadratic curve rises only halfway to its control point, so the lids reach 0.29 and
        // 0.71 rather than 0.08 and 0.92.
        almond.quadTo(at(0.5, 0.08), at(0.92, 0.5));
        almond.quadTo(at(0.5, 0.92), at(0.08, 0.5));
        painter.drawPath(almond);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at(0.5, 0.5), side * 0.13, side * 0.13);
        if (name == QLatin1String("eye.slash")) {
            painter.setPen(pen);
            painter.drawLine(at(0.16, 0.14), at(0.84, 0.86));
        }
    } else if (name == QLatin1String("trash")) {
        // The lower limit keeps small symbols visible: a side of 16 gives a width of 1.44, but a
        // side of 10 would give 0.9 and is raised to 1.
        painter.setPen(QPen(colour, std::max<qreal>(1.0, side * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        paintTrashSymbol(painter, square);
    } else {
        // arrow.down.to.line: a stroked arrow onto a base line.
        QPen pen(colour, std::max<qreal>(1.2, side * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(0.5, 0.12), at(0.5, 0.66));
        painter.drawPolyline(QPolygonF({at(0.28, 0.45), at(0.5, 0.67), at(0.72, 0.45)}));
        painter.drawLine(at(0.2, 0.86), at(0.8, 0.86));
    }
    painter.restore();
    return true;
}

QIcon paintedSymbolIcon(const QString& systemName, const QColor& colour, int size)
{
    if (!isPaintedSymbol(systemName) || size <= 0)
        return {};
    QIcon icon;
    const qreal ratio = qGuiApp ? std::max<qreal>(1, qGuiApp->devicePixelRatio()) : 1;
    // One pixmap for plain screens and one for the application's ratio. With size 16 and ratio 2
    // they are 16 and 32 pixels wide; the ratio set on the pixmap lets the same 16 by 16 box fill
    // both.
    for (const qreal scale : {qreal(1), ratio}) {
        QPixmap pixmap(static_cast<int>(size * scale), static_cast<int>(size * scale));
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintNamedSymbol(painter, systemName, QRectF(0, 0, size, size), colour);
        // Painting ends before the icon takes its copy, so that the pixmap is not shared while a
        // painter is still active on it.
        painter.end();
        icon.addPixmap(pixmap);
        // At ratio 1 the second pass would only add the same pixmap again.
        if (ratio == 1)
            break;
    }
    return icon;
}

} // namespace quillfen
