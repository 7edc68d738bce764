#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace quillfen {

class AppModel;

// The deck views' look: the app-scaled system font, ink at an opacity, the user's theme colour, and
// the glyphs standing in for the symbols the views name.
QFont djFont(double size, double scale, QFont::Weight weight, double tracking = 0);
QColor djOpacity(QColor color, double opacity);
QColor djThemeColor(const AppModel& model);
QString djSymbol(const QString& name);
// A style sheet colour ("rgba(...)").
QString djCSS(const QColor& color);

} // namespace quillfen
