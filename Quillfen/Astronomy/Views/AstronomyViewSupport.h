#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "core/Date.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTimeZone>

#include <string>

class QPainter;
class QWidget;

namespace quillfen {

// The words of the astronomy views, looked up with the English text as the key.
QString astronomyText(const char* english);

// The system font at `size` points times the app font scale (the views measure in pixels), with the
// figures of one width when `monospacedDigits` is set.
QFont astronomyFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits = false);

// The zone an identifier names, or the system's when it names none (also the empty text).
QTimeZone astronomyTimeZone(const std::string& identifier);

// A date in the user's locale from a date template: "EEEjm" (weekday, hour and minute), "MMMd"
// (abbreviated month and day), "yyyyMMMd" (with the year) and "yyyyMMMMdHHmm" (full month, year,
// 24-hour time); the locale decides the order of the fields.
QString formatAstronomyDate(Date date, const char* dateTemplate, const QTimeZone& zone);

// A printf-style fixed format filled without a locale: its decimal separator is always a full stop.
QString fixedFormat(const char* format, double value);

// The few system symbols the astronomy views show, drawn as line art in `box`: "arrow.up.right",
// "arrow.down.right", "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left",
// "play.fill", "pause.fill", "backward.end.fill", "forward.end.fill", "clock", "scope",
// "hand.draw", "sun.max", "moon.stars", "sparkles". Any other name draws nothing.
void paintAstronomySymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// Offers the widget's actions (QWidget::addAction) to assistive technology as its named actions, by
// their texts ("Zoom In", "Zoom Out", "Reset View").
void exposeActionsToAccessibility(QWidget* widget);

} // namespace quillfen
