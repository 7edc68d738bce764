#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace quillfen {

class AppModel;

// The deck views' look (ink at an opacity is the view kit's): the app-scaled system font, the user's theme colour, and
// the glyphs standing in for the symbols the views name.
QFont djFont(double size, double scale, QFont::Weight weight, double tracking = 0);
QColor djThemeColor(const AppModel& model);
QString djSymbol(const QString& name);

} // namespace quillfen
