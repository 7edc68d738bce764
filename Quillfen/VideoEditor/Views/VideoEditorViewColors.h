#pragma once

#include <QColor>

class QWidget;

namespace quillfen {

class AppModel;

// The application's theme colour, opaque.
QColor videoEditorThemeColor(const AppModel& model);
// The dashboard's ink for the desktop's appearance (white on a dark desktop, black on a light one) at
// `opacity`.
QColor videoEditorInk(const AppModel& model, double opacity);

// Fills all of `widget` with `color` in a rectangle rounded by `radius` (from its paint event).
void paintRoundedBackdrop(QWidget& widget, const QColor& color, double radius);

} // namespace quillfen
