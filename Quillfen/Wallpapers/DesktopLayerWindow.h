#pragma once

#include "platform/Screens/ScreenProvider.h"

#include <QColor>

#include <memory>
#include <string>

namespace quillfen {

// The desktop layers stack by level: the wallpapers at -3, the full-screen tint at -2, the dashboard
// columns at -1, ordinary windows above.
inline constexpr int wallpaperWindowLevel = -3;
inline constexpr int tintWindowLevel = -2;

// One borderless, click-through, non-activating window covering a screen at a desktop level, on every
// workspace, without shadow or animation. Main thread only.
class DesktopLayerWindow {
public:
    virtual ~DesktopLayerWindow() = default;
    virtual void setColor(const QColor& background, double alpha) = 0;
    // Removes the window from the screen.
    virtual void orderOut() = 0;
};

// Makes desktop layer windows and brings each to the front of its level without activating the
// program.
class DesktopLayerWindows {
public:
    virtual ~DesktopLayerWindows() = default;
    virtual std::unique_ptr<DesktopLayerWindow> create(
        const ScreenDescription& screen, int level, const std::string& title, const QColor& background, double alpha)
        = 0;
};

} // namespace quillfen
