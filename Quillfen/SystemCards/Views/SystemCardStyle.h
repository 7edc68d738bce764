#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quillfen {

// The system font at `baseSize` points times the app font scale (the dashboard measures in pixels).
QFont systemCardFont(double baseSize, QFont::Weight weight, double fontScale);

// The height of one line of text in `font`: its ascent and descent.
double textLineHeight(const QFont& font);

// The words of the system cards, looked up with the English text as the key.
QString systemCardText(const char* english);

// The few system symbols the cards show, drawn as line art filling `box`: "arrow.up.right",
// "arrow.down.right", "minus", "laptopcomputer" and "display". Any other name draws nothing.
void paintSystemSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// The system's standard green.
QColor systemGreen();

} // namespace quillfen
