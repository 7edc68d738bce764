#pragma once

#include <QColor>

namespace quillfen {

// The colours every desktop card draws with. There are exactly two palettes: light ink for dark
// wallpaper and dark ink for light wallpaper. Views that host cards choose one from the model's
// `usesDarkDesktopAppearance` and hand it down; where none was handed down, the dark-wallpaper palette
// is the default.
struct DesktopDashboardPalette {
    QColor ink; // text, symbols and thin strokes; dimmer shades use opacity
    QColor appKitInk; // the same ink for controls drawn by the platform's own widgets
    QColor shadow; // drawn behind ink to keep it legible on busy wallpaper
    QColor surface; // card backgrounds and wells, used at low opacity
    QColor precipitationAccent; // precipitation in the weather views
    bool isForDarkWallpaper = true;

    static const DesktopDashboardPalette& darkWallpaper();
    static const DesktopDashboardPalette& lightWallpaper();

    // The palette where no view chose one.
    static const DesktopDashboardPalette& defaultPalette() { return darkWallpaper(); }

    // The palette for the model's appearance flag.
    static const DesktopDashboardPalette& forDarkDesktopAppearance(bool usesDarkDesktopAppearance)
    {
        return usesDarkDesktopAppearance ? darkWallpaper() : lightWallpaper();
    }
};

} // namespace quillfen
