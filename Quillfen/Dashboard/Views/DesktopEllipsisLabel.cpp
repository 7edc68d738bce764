/*
 * Cuts text to the room it has, for one-line labels and for wrapped blocks. The painting and
 * shownLabelText share one elision, so what the latter returns is what the label draws, while
 * text() keeps the whole string.
 */
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"

#include <QPainter>
#include <QStringList>
#include <QTextLayout>

namespace quillfen {

QSize DesktopEllipsisLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3, QLabel::minimumSizeHint().height()};
}

void DesktopEllipsisLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painting here replaces QLabel's own, so the colour and the alignment are taken from the
    // label by hand.
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownLabelText(*this));
}

QString shownLabelText(const QLabel& label)
{
    return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
}

QString textCutToLines(const QString& text, const QFont& font, int width, int lines)
{
    const QFontMetrics metrics(font);
    if (width <= 0) {
        return metrics.elidedText(text, Qt::ElideRight, 0);
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just its own share, so the
        // ellipsis appears only when something is left over. With lines = 2, the second pass finds
        // one kept line and elides the rest.
        if (kept.size() == lines - 1) {
            kept << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        kept << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return kept.join(QLatin1Char('\n'));
}

} // namespace quillfen
