/*
 * Paints a card's message by measuring first and drawing second: the heights of title, wrapped
 * detail and visible button make one block, whose top is set half its height above the area's
 * centre, and y then walks down through the parts. The button is a widget, so it is moved, not
 * painted.
 */
#include "Quillfen/Dashboard/Views/DesktopCardMessage.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include <QApplication>
#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace quillfen {

void paintDesktopCardMessage(QPainter& painter, const QRectF& area, const QString& title, const QString& detail,
    const QColor& ink, QWidget* button)
{
    const auto at = [&ink](double opacity) {
        QColor color = ink;
        color.setAlphaF(static_cast<float>(opacity));
        return color;
    };
    painter.save();
    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    QFont detailFont = QApplication::font();
    detailFont.setPixelSize(11);
    const double titleHeight = QFontMetricsF(titleFont).height();
    // The height of 1000 only gives the text room to wrap; the width sets the line breaks.
    const QRectF detailBounds
        = QFontMetricsF(detailFont)
              .boundingRect(QRectF(area.left(), 0, area.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, detail);
    const bool showsButton = button != nullptr && button->isVisible();
    // A gap is counted with the part below it: a title 15 high, no detail and a button 24 high
    // make 15 + 6 + 24 = 45.
    const double total
        = titleHeight + (detail.isEmpty() ? 0 : 6 + detailBounds.height()) + (showsButton ? 6 + button->height() : 0);
    double y = area.center().y() - total / 2;
    painter.setFont(titleFont);
    painter.setPen(at(0.65));
    painter.drawText(QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignCenter, title);
    y += titleHeight + 6;
    if (!detail.isEmpty()) {
        painter.setFont(detailFont);
        painter.setPen(at(secondaryTextOpacity));
        painter.drawText(
            QRectF(area.left(), y, area.width(), detailBounds.height()), Qt::AlignHCenter | Qt::TextWordWrap, detail);
        y += detailBounds.height() + 6;
    }
    if (showsButton) {
        button->move(static_cast<int>(area.center().x() - button->width() / 2.0), static_cast<int>(y));
    }
    painter.restore();
}

} // namespace quillfen
