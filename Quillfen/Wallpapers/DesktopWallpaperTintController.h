#pragma once

#include "Quillfen/Wallpapers/DesktopLayerWindow.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintStyle.h"

#include <memory>
#include <vector>

namespace quillfen {

// The tint over the desktop picture: with the full-screen scope, one black or white veil per screen at
// the tint level, below the dashboard and above the wallpapers; with the module-stacks scope nothing
// here (the columns draw their own). No veil exists while the dashboard is hidden. A rebuild always
// discards every veil and makes new ones from the current screen list. Main thread only.
class DesktopWallpaperTintController {
public:
    DesktopWallpaperTintController(
        std::shared_ptr<DesktopLayerWindows> windows, std::shared_ptr<ScreenProvider> screens);
    ~DesktopWallpaperTintController();

    // The model's three settings; recolours the veils in place when only the colour or opacity
    // changed, otherwise rebuilds.
    void update(DesktopWallpaperTintStyle style, DesktopWallpaperTintScope scope, double opacity);
    void rebuildPanels();
    void hideAll();

    bool isDashboardVisible = false;

    DesktopWallpaperTintStyle style() const { return m_style; }
    DesktopWallpaperTintScope scope() const { return m_scope; }
    double opacity() const { return m_opacity; }
    std::size_t panelCount() const { return m_panels.size(); }

    static QColor tintColor(DesktopWallpaperTintStyle style);

private:
    std::shared_ptr<DesktopLayerWindows> m_windows;
    std::shared_ptr<ScreenProvider> m_screens;
    std::vector<std::unique_ptr<DesktopLayerWindow>> m_panels;
    DesktopWallpaperTintStyle m_style = DesktopWallpaperTintStyle::off;
    DesktopWallpaperTintScope m_scope = DesktopWallpaperTintScope::fullScreen;
    double m_opacity = 0.22;
};

} // namespace quillfen
