/*
 * Takes a widget's window text and window colours as ink and surface, so that legibleCardShade can
 * work out a shade against that window's own ground.
 */
#include "Quillfen/Dashboard/Views/WindowLegibility.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QPalette>
#include <QWidget>

namespace quillfen {

DesktopDashboardPalette windowInks(const QWidget& widget)
{
    DesktopDashboardPalette inks;
    inks.ink = widget.palette().color(QPalette::WindowText);
    inks.surface = widget.palette().color(QPalette::Window);
    return inks;
}

QColor legibleWindowShade(const QColor& colour, const QWidget& widget)
{
    return legibleCardShade(colour, windowInks(widget));
}

} // namespace quillfen
