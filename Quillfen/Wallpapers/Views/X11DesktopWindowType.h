#pragma once

#include "Quillfen/Dashboard/Views/WindowCoverage.h"

#include <optional>
#include <string>

class QWindow;

namespace quillfen {

// Marks a window, before it is mapped, as the desktop itself (_NET_WM_WINDOW_TYPE_DESKTOP) on every
// workspace (_NET_WM_DESKTOP 0xFFFFFFFF): the window manager keeps it below every other window, the
// desktop panels included, undecorated and out of the taskbar. Nothing happens outside X11.
void markAsDesktopWindow(QWindow* window);

// The first atom of the window's _NET_WM_WINDOW_TYPE as a name; none outside X11.
std::optional<std::string> readWindowType(QWindow* window);

} // namespace quillfen
