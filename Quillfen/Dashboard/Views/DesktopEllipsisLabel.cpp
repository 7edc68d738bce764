#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"

#include <QPainter>

namespace quillfen {

QSize DesktopEllipsisLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3, QLabel::minimumSizeHint().height()};
}

void DesktopEllipsisLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownLabelText(*this));
}

QString shownLabelText(const QLabel& label)
{
    return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
}

} // namespace quillfen
