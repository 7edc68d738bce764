/*
 * Lays a translucent colour over each screen through one window per screen, held in m_panels. An
 * update either recolours the windows in place or goes through rebuildPanels, which takes all of
 * them down before it makes new ones.
 */
#include "Quillfen/Wallpapers/DesktopWallpaperTintController.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

DesktopWallpaperTintController::DesktopWallpaperTintController(
    std::shared_ptr<DesktopLayerWindows> windows, std::shared_ptr<ScreenProvider> screens)
    : m_windows(std::move(windows))
    , m_screens(std::move(screens))
{
}

DesktopWallpaperTintController::~DesktopWallpaperTintController()
{
    hideAll();
}

QColor DesktopWallpaperTintController::tintColor(DesktopWallpaperTintStyle style)
{
    switch (style) {
    case DesktopWallpaperTintStyle::dark:
        return QColor(Qt::black);
    case DesktopWallpaperTintStyle::white:
        return QColor(Qt::white);
    case DesktopWallpaperTintStyle::off:
        break;
    }
    return QColor(Qt::transparent);
}

void DesktopWallpaperTintController::update(
    DesktopWallpaperTintStyle style, DesktopWallpaperTintScope scope, double opacity)
{
    // The old values are saved before being overwritten, as the in-place test compares old with
    // new.
    const auto previousStyle = m_style;
    const auto previousScope = m_scope;
    m_style = style;
    m_scope = scope;
    // Clamping would let a NaN through, so it gets the minimum directly; an opacity of 1.0 becomes
    // 0.8.
    m_opacity = std::isnan(opacity) ? 0.05 : std::clamp(opacity, 0.05, 0.8);

    // Recolouring is enough only if the tint was and stays shown in full-screen scope with one
    // panel per listed screen. Two panels and three screens, for example, lead to a rebuild.
    const bool inPlace = isDashboardVisible && previousStyle != DesktopWallpaperTintStyle::off
        && style != DesktopWallpaperTintStyle::off && previousScope == DesktopWallpaperTintScope::fullScreen
        && scope == DesktopWallpaperTintScope::fullScreen && m_panels.size() == m_screens->screens().size();
    if (inPlace) {
        for (const auto& panel : m_panels) {
            panel->setColor(tintColor(m_style), m_opacity);
        }
        return;
    }
    rebuildPanels();
}

void DesktopWallpaperTintController::rebuildPanels()
{
    // Comes before the checks, so a call made while the tint should not show simply removes it.
    hideAll();
    if (!isDashboardVisible || m_style == DesktopWallpaperTintStyle::off
        || m_scope != DesktopWallpaperTintScope::fullScreen) {
        return;
    }
    for (const ScreenDescription& screen : m_screens->screens()) {
        m_panels.push_back(
            m_windows->create(screen, tintWindowLevel, "Zentrova Wallpaper Tint", tintColor(m_style), m_opacity));
    }
}

void DesktopWallpaperTintController::hideAll()
{
    for (const auto& panel : m_panels) {
        panel->orderOut();
    }
    m_panels.clear();
}

} // namespace quillfen
