#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QColor>

class QWidget;

namespace quillfen {

// A window's own ink and ground (its palette's window text and window colours), as the legible shades of
// colours read them.
DesktopDashboardPalette windowInks(const QWidget& widget);

// `colour` (a warning's orange or red) at its legible shade on the window's own ground.
QColor legibleWindowShade(const QColor& colour, const QWidget& widget);

} // namespace quillfen
