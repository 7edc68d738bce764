/*
 * Builds the two palettes as constants shared by every caller. They mirror each other: ink and
 * surface swap white for black, while the precipitation accent is the same in both.
 */
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

namespace quillfen {

namespace {

QColor withOpacity(Qt::GlobalColor color, double opacity)
{
    QColor c(color);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QColor sharedPrecipitationAccent()
{
    return QColor::fromRgbF(61.0F / 255.0F, 185.0F / 255.0F, 220.0F / 255.0F, 1.0F);
}

} // namespace

// Function-local statics are created once, on first use, under the compiler's thread-safe guard.
const DesktopDashboardPalette& DesktopDashboardPalette::darkWallpaper()
{
    // These values fill the struct's fields by position, so reordering fields of the same type
    // would swap colours without a compile error.
    static const DesktopDashboardPalette palette{QColor(Qt::white), QColor(Qt::white), withOpacity(Qt::black, 0.45),
        QColor(Qt::black), sharedPrecipitationAccent(), true};
    return palette;
}

const DesktopDashboardPalette& DesktopDashboardPalette::lightWallpaper()
{
    static const DesktopDashboardPalette palette{QColor(Qt::black), QColor(Qt::black), withOpacity(Qt::white, 0.38),
        QColor(Qt::white), sharedPrecipitationAccent(), false};
    return palette;
}

} // namespace quillfen
