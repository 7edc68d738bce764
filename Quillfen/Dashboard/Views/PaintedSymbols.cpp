#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace quillfen {

void paintTrashSymbol(QPainter& painter, const QRectF& box)
{
    const qreal unit = box.width() / 24.0;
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

} // namespace quillfen
