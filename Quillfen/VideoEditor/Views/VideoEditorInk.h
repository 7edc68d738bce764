#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace quillfen {

// The media editor's views draw with one ink at several opacities (the view kit's withOpacity).
inline QColor videoEditorInk(QColor colour, double opacity)
{
    return withOpacity(colour, opacity);
}

// Text, labels and button captions of `widget` and its children in `colour`.
inline void setVideoEditorTextColour(QWidget* widget, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// A diamond standing on its point, `half` from its centre to each corner.
inline QPainterPath videoEditorDiamond(QPointF centre, double half)
{
    QPainterPath diamond;
    diamond.moveTo(centre.x(), centre.y() - half);
    diamond.lineTo(centre.x() + half, centre.y());
    diamond.lineTo(centre.x(), centre.y() + half);
    diamond.lineTo(centre.x() - half, centre.y());
    diamond.closeSubpath();
    return diamond;
}

} // namespace quillfen
