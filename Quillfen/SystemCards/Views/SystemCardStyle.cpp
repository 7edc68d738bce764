/*
 * Supplies the fonts, text lookup, green colour and line-art symbols that system cards share. The
 * functions keep no state of their own. Symbols are drawn with painter strokes in proportion to
 * the box they are given, so they scale without image files.
 */
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

QFont systemCardFont(double baseSize, QFont::Weight weight, double fontScale)
{
    QFont font = QApplication::font();
    // Rounds to the nearest whole pixel, so 8 at scale 1.1 gives 8.8 and becomes 9. The minimum of
    // 1 keeps a tiny scale from passing a size that Qt rejects.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(baseSize * fontScale))));
    font.setWeight(weight);
    return font;
}

// Leaves out the font's leading, which only matters between several lines.
double textLineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// Placeholders such as `%@` come back untouched; the caller replaces them after translation.
QString systemCardText(const char* english)
{
    return QCoreApplication::translate("SystemCards", english);
}

QColor systemGreen()
{
    return QColor(52, 199, 89);
}

// A name that matches no branch draws nothing. The painter's pen, brush and hints are restored
// before returning.
void paintSystemSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    // Symbols are square and centred in the box.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // A side of 12 gives a stroke of 1.44; a side of 6 would give 0.72 and is raised to 1 so that
    // the lines stay visible.
    const double stroke = std::max(1.0, side * 0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half of the pen's width falls outside the path it follows, so insetting by a full stroke
    // keeps lines and round caps inside the square.
    const double inset = stroke;
    const QRectF art = square.adjusted(inset, inset, -inset, -inset);
    if (name == QLatin1String("minus")) {
        painter.drawLine(QPointF(art.left(), art.center().y()), QPointF(art.right(), art.center().y()));
    } else if (name == QLatin1String("arrow.up.right") || name == QLatin1String("arrow.down.right")) {
        const bool up = name == QLatin1String("arrow.up.right");
        const QPointF tail = up ? art.bottomLeft() : art.topLeft();
        const QPointF head = up ? art.topRight() : art.bottomRight();
        painter.drawLine(tail, head);
        const double barb = art.width() * 0.55;
        // Y grows downwards, so the barb of an upward arrow runs down from the head (positive) and
        // that of a downward arrow runs up.
        const double vertical = up ? barb : -barb;
        QPainterPath tip;
        tip.moveTo(head.x() - barb, head.y());
        tip.lineTo(head);
        tip.lineTo(head.x(), head.y() + vertical);
        painter.drawPath(tip);
    } else if (name == QLatin1String("laptopcomputer")) {
        // A screen over a wider base.
        const QRectF screen(
            art.left() + art.width() * 0.14, art.top() + art.height() * 0.16, art.width() * 0.72, art.height() * 0.52);
        painter.drawRoundedRect(screen, stroke, stroke);
        // With an art height of 100 the screen spans 16 to 68 and the base line lies at 84.
        const double baseY = screen.bottom() + art.height() * 0.16;
        painter.drawLine(QPointF(art.left(), baseY), QPointF(art.right(), baseY));
    } else if (name == QLatin1String("display")) {
        // A monitor on a short stand.
        const QRectF screen(art.left(), art.top() + art.height() * 0.08, art.width(), art.height() * 0.62);
        painter.drawRoundedRect(screen, stroke, stroke);
        // The screen ends at 0.08 + 0.62 = 0.70 of the art height, which leaves the lowest 0.30
        // for the stand.
        const double standTop = screen.bottom();
        const double standBottom = art.bottom();
        painter.drawLine(QPointF(art.center().x(), standTop), QPointF(art.center().x(), standBottom));
        painter.drawLine(QPointF(art.center().x() - art.width() * 0.22, standBottom),
            QPointF(art.center().x() + art.width() * 0.22, standBottom));
    }
    painter.restore();
}

} // namespace quillfen
