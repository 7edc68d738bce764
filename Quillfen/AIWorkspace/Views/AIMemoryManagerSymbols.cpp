/*
 * Turns a symbol name into a pixmap by looking up a painting function and running it. The drawings
 * share a 24 by 24 grid with y growing downwards, and memoryManagerSymbol scales that grid to the
 * requested size. It also sets the pen, from which the drawings here take both line and fill
 * color, so a new drawing should name no color of its own.
 */
#include "Quillfen/AIWorkspace/Views/AIMemoryManagerSymbols.h"

#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace quillfen {

namespace {

using Draw = std::function<void(QPainter&)>;

void drawPin(QPainter& p, bool filled)
{
    QPainterPath head;
    head.moveTo(8, 3);
    head.lineTo(16, 3);
    head.lineTo(15, 5);
    head.lineTo(15, 10);
    head.lineTo(18, 14);
    head.lineTo(6, 14);
    head.lineTo(9, 10);
    head.lineTo(9, 5);
    head.closeSubpath();
    if (filled) {
        // fillPath is given its brush directly, so the painter's own brush stays unset. The
        // outline is stroked afterwards in both cases, which gives the filled and the plain pin
        // the same outer size.
        p.fillPath(head, p.pen().color());
    }
    p.drawPath(head);
    p.drawLine(QPointF(12, 14), QPointF(12, 21));
}

const std::map<QString, Draw>& drawings()
{
    // Built on the first call and kept, so the iterators that memoryManagerSymbol takes from
    // separate calls belong to the same map.
    static const std::map<QString, Draw> table{
        {QStringLiteral("brain"),
            [](QPainter& p) {
                p.drawEllipse(QRectF(3, 5, 9.5, 14));
                p.drawEllipse(QRectF(11.5, 5, 9.5, 14));
                // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
                // o'clock, hence the factor 16: this arc starts at 30 degrees and sweeps 200.
                p.drawArc(QRectF(5, 8, 5, 5), 30 * 16, 200 * 16);
                p.drawArc(QRectF(14, 11, 5, 5), 200 * 16, 200 * 16);
            }},
        {QStringLiteral("pin"), [](QPainter& p) { drawPin(p, false); }},
        {QStringLiteral("pin.fill"), [](QPainter& p) { drawPin(p, true); }},
        {QStringLiteral("pin.slash"),
            [](QPainter& p) {
                drawPin(p, false);
                p.drawLine(QPointF(4, 3), QPointF(20, 21));
            }},
        {QStringLiteral("internaldrive"),
            [](QPainter& p) {
                p.drawRoundedRect(QRectF(3, 7, 18, 10), 2.5, 2.5);
                p.drawLine(QPointF(3, 13), QPointF(21, 13));
                // With the round cap of a 1.7 wide pen, a single point shows as a small dot.
                p.drawPoint(QPointF(17.5, 15));
            }},
        {QStringLiteral("pencil"),
            [](QPainter& p) {
                QPainterPath body;
                body.moveTo(16, 4);
                body.lineTo(20, 8);
                body.lineTo(9, 19);
                body.lineTo(4, 20);
                body.lineTo(5, 15);
                body.closeSubpath();
                p.drawPath(body);
                p.drawLine(QPointF(14, 6), QPointF(18, 10));
            }},
        {QStringLiteral("trash"), [](QPainter& p) { paintTrashSymbol(p, QRectF(0, 0, 24, 24)); }},
        {QStringLiteral("person.crop.circle"),
            [](QPainter& p) {
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawEllipse(QRectF(9, 7, 6, 6));
                p.drawArc(QRectF(6.5, 14, 11, 8), 20 * 16, 140 * 16);
            }},
        {QStringLiteral("slider.horizontal.3"),
            [](QPainter& p) {
                // Each pair holds the height of a track and the x of its knob. Only the first
                // spells out its type; the others are converted to it.
                for (const auto& [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
                    p.drawLine(QPointF(3, y), QPointF(21, y));
                    p.setBrush(p.pen().color());
                    p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
                    // The brush is unset again so that shapes drawn later are outlines only.
                    p.setBrush(Qt::NoBrush);
                }
            }},
        {QStringLiteral("folder"),
            [](QPainter& p) {
                QPainterPath folder;
                folder.moveTo(3, 7);
                folder.lineTo(3, 19);
                folder.lineTo(21, 19);
                folder.lineTo(21, 8);
                folder.lineTo(11.5, 8);
                folder.lineTo(9.5, 5);
                folder.lineTo(4, 5);
                folder.closeSubpath();
                p.drawPath(folder);
            }},
        {QStringLiteral("checkmark.seal"),
            [](QPainter& p) {
                QPainterPath seal;
                // Seventeen points in steps of 22.5 degrees: even ones lie at radius 9.2 and odd
                // ones at 7.6, which makes eight tips. Point 0 is (21.2, 12), and point 16 falls
                // on it again and closes the outline.
                for (int i = 0; i <= 16; ++i) {
                    const double angle = i * 3.14159265358979 / 8;
                    const double radius = i % 2 ? 7.6 : 9.2;
                    const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
                    i == 0 ? seal.moveTo(point) : seal.lineTo(point);
                }
                p.drawPath(seal);
                p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
            }},
        {QStringLiteral("checklist"),
            [](QPainter& p) {
                for (const double y : {6.0, 12.0, 18.0}) {
                    p.drawPolyline(QPolygonF({QPointF(3, y), QPointF(4.5, y + 1.5), QPointF(7, y - 1.5)}));
                    p.drawLine(QPointF(10, y), QPointF(21, y));
                }
            }},
    };
    return table;
}

} // namespace

QPixmap memoryManagerSymbol(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels: size 16 at ratio 2 gives 32 by 32. Setting the ratio
    // before a painter is opened lets the painting code go on working in 16 by 16 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before the early return; an unknown
    // name then gives a fully transparent pixmap of the right size.
    pixmap.fill(Qt::transparent);
    const auto it = drawings().find(name);
    if (it == drawings().end()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale applies to the pen width too: at size 48 the factor is 2 and the 1.7 line becomes
    // 3.4 wide, so the proportions hold at every size.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.7);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    it->second(painter);
    return pixmap;
}

} // namespace quillfen
