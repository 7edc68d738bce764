#pragma once

// The style kit every feature's views draw with: colour opacity, style sheet colours, the dashboard
// palette's ink, and the thin scroll bar of cards and panels. Header-only (QtGui).

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <optional>

namespace quillfen {

// `color` at `opacity` (0 to 1), whatever its own alpha.
inline QColor atOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// `color` with its own alpha times `factor` (kept within 0 to 1).
inline QColor withOpacity(QColor color, double factor)
{
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

// `color` as a style sheet colour: "rgba(r,g,b,a)", the opacity to three decimals.
inline QString styleSheetColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// The palette's ink at `opacity`: text, symbols and thin strokes of a card.
inline QColor inkAt(const DesktopDashboardPalette& palette, double opacity)
{
    return atOpacity(palette.ink, opacity);
}

// A thin vertical scroll bar: no arrows, a clear track, a rounded handle.
struct ThinScrollBar {
    QColor handle{};
    int width = 6;
    int radius = 3;
    // The shortest handle; none leaves it to the style.
    std::optional<int> minimumHandle = 24;
    QString margin = QStringLiteral("0");
    // The handle under the pointer; none keeps `handle`.
    std::optional<QColor> hoveredHandle{};
};

// The style sheet rules of such a scroll bar (for a scroll area's or a list's style sheet).
inline QString thinScrollBarStyle(const ThinScrollBar& bar)
{
    QString style = QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: %2; }")
                        .arg(bar.width)
                        .arg(bar.margin);
    style += QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: %2px;%3 }")
                 .arg(bar.handle.name(QColor::HexArgb))
                 .arg(bar.radius)
                 .arg(bar.minimumHandle ? QStringLiteral(" min-height: %1px;").arg(*bar.minimumHandle) : QString());
    if (bar.hoveredHandle) {
        style += QStringLiteral("QScrollBar::handle:vertical:hover { background: %1; }")
                     .arg(bar.hoveredHandle->name(QColor::HexArgb));
    }
    style
        += QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    return style;
}

} // namespace quillfen
