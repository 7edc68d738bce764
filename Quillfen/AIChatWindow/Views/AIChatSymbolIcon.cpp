#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"

#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <map>

namespace quillfen {

namespace {

using LineDrawing = void (*)(QPainter&);

// A rounded speech bubble over `box`, its tail from `start` out to `tip` and back to `end` on its
// lower edge; by default the bubble of "bubble.left", its tail at the lower left.
QPainterPath speechBubble(const QRectF& box = QRectF(3, 3.5, 18, 13), QPointF start = QPointF(6.5, 16.5),
    QPointF tip = QPointF(5.5, 20.5), QPointF end = QPointF(10.5, 16.5))
{
    QPainterPath bubble;
    bubble.addRoundedRect(box, 3.5, 3.5);
    bubble.moveTo(start);
    bubble.lineTo(tip);
    bubble.lineTo(end);
    return bubble;
}

// Each symbol on a grid of 24 units, stroked with the painter's pen.
const std::map<std::string, LineDrawing>& lineDrawings()
{
    static const std::map<std::string, LineDrawing> drawings{
        {"trash", [](QPainter& p) { paintTrashSymbol(p, QRectF(0, 0, 24, 24)); }},
        {"clock.arrow.circlepath",
            [](QPainter& p) {
                // A circle open at its upper left, its end an arrowhead turning clockwise, and two hands.
                const QRectF circle(3.5, 3.5, 17, 17);
                p.drawArc(circle, 150 * 16, -300 * 16);
                p.drawPolyline(QPolygonF({QPointF(2.6, 5.8), QPointF(4.6, 9.2), QPointF(8.2, 7.9)}));
                p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
            }},
        {"chevron.down",
            [](QPainter& p) {
                p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(12, 15.5), QPointF(19, 8.5)}));
            }},
        {"bubble.left.and.bubble.right",
            [](QPainter& p) {
                p.drawPath(speechBubble(QRectF(2, 3.5, 13, 9), QPointF(5, 12.5), QPointF(4, 15.5), QPointF(8, 12.5)));
                p.drawPath(
                    speechBubble(QRectF(9, 9.5, 13, 9), QPointF(19, 18.5), QPointF(20, 21.5), QPointF(16, 18.5)));
            }},
        {"bubble.left", [](QPainter& p) { p.drawPath(speechBubble()); }},
        {"plus.bubble",
            [](QPainter& p) {
                p.drawPath(speechBubble());
                p.drawLine(QPointF(12, 6.5), QPointF(12, 13.5));
                p.drawLine(QPointF(8.5, 10), QPointF(15.5, 10));
            }},
        {"checkmark",
            [](QPainter& p) {
                p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            }},
        {"folder",
            [](QPainter& p) {
                p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(3, 19), QPointF(21, 19), QPointF(21, 8),
                    QPointF(11.5, 8), QPointF(9.5, 5), QPointF(4, 5)}));
            }},
        {"ladybug",
            [](QPainter& p) {
                p.drawArc(QRectF(9, 4, 6, 6), 0, 180 * 16);
                p.drawEllipse(QRectF(6.5, 7, 11, 14));
                p.drawLine(QPointF(12, 7), QPointF(12, 21));
                for (const double y : {11.0, 16.0}) {
                    p.drawLine(QPointF(6.8, y), QPointF(3.5, y - 1));
                    p.drawLine(QPointF(17.2, y), QPointF(20.5, y - 1));
                }
            }},
        {"doc.text.magnifyingglass",
            [](QPainter& p) {
                p.drawPolyline(QPolygonF(
                    {QPointF(12, 21), QPointF(5, 21), QPointF(5, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 11)}));
                p.drawLine(QPointF(8, 8), QPointF(13, 8));
                p.drawLine(QPointF(8, 11.5), QPointF(13, 11.5));
                p.drawEllipse(QPointF(15.5, 16), 3, 3);
                p.drawLine(QPointF(17.7, 18.2), QPointF(20.5, 21));
            }},
        {"key",
            [](QPainter& p) {
                p.drawEllipse(QRectF(2.5, 8, 8, 8));
                p.drawLine(QPointF(10.5, 12), QPointF(21.5, 12));
                p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
                p.drawLine(QPointF(21, 12), QPointF(21, 14.5));
            }},
    };
    return drawings;
}

// Draws one line symbol in its ink, centred in the square that fits the requested size. Disabled, the
// whole drawing fades at once, so strokes that cross do not add up to darker spots.
class LineSymbolEngine final : public QIconEngine {
public:
    LineSymbolEngine(LineDrawing drawing, const QColor& ink)
        : m_drawing(drawing)
        , m_ink(ink)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(size.width(), size.height());
        painter.translate((size.width() - side) / 2, (size.height() - side) / 2);
        painter.scale(side / 24, side / 24);
        QPen pen(m_ink, 1.7);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        m_drawing(painter);
        if (mode == QIcon::Disabled) {
            painter.resetTransform();
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(pixmap.rect(), QColor(0, 0, 0, 102));
        }
        return pixmap;
    }

    QIconEngine* clone() const override { return new LineSymbolEngine(m_drawing, m_ink); }

private:
    LineDrawing m_drawing;
    QColor m_ink;
};

} // namespace

QIcon aiChatLineSymbol(const std::string& symbol, const QColor& ink)
{
    const auto found = lineDrawings().find(symbol);
    if (found == lineDrawings().end()) {
        return {};
    }
    return QIcon(new LineSymbolEngine(found->second, ink));
}

QIcon aiChatSymbolIcon(const std::string& symbol, const QWidget* widget)
{
    struct DesktopIcon {
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    static const std::map<std::string, DesktopIcon> icons{
        {"plus.bubble", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"folder", {"folder", QStyle::SP_DirIcon}},
        {"ladybug", {"tools-report-bug", QStyle::SP_MessageBoxWarning}},
        {"doc.text.magnifyingglass", {"edit-find", QStyle::SP_FileDialogContentsView}},
        {"checkmark", {"object-select", QStyle::SP_DialogApplyButton}},
        {"bubble.left", {"mail-message", QStyle::SP_FileDialogDetailedView}},
        {"doc.text", {"text-x-generic", QStyle::SP_FileIcon}},
        {"questionmark.square.dashed", {"dialog-question", QStyle::SP_MessageBoxQuestion}},
        {"clock.arrow.circlepath", {"document-open-recent", QStyle::SP_BrowserReload}},
        {"chevron.down", {"go-down", QStyle::SP_ArrowDown}},
        {"key", {"dialog-password", QStyle::SP_MessageBoxInformation}},
        {"trash", {"user-trash", QStyle::SP_TrashIcon}},
        {"bubble.left.and.bubble.right", {"user-available", QStyle::SP_MessageBoxInformation}},
    };
    const auto found = icons.find(symbol);
    if (found == icons.end()) {
        return {};
    }
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return QIcon::fromTheme(QString::fromLatin1(found->second.themeName), style->standardIcon(found->second.fallback));
}

QString aiChatText(const std::string& english)
{
    return QCoreApplication::translate("AIChat", english.c_str());
}

} // namespace quillfen
