#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWindow;

namespace quillfen {

// Desktop panels on X11: the window manager keeps them below normal windows, on every workspace and
// out of the taskbar and the pager (_NET_WM_STATE BELOW, STICKY, SKIP_TASKBAR, SKIP_PAGER and
// _NET_WM_DESKTOP 0xFFFFFFFF). On a window that is not mapped yet the properties are written (the
// window manager reads them when it maps the window); on a mapped one the requests go to the window
// manager as client messages. A window `listedInTaskbar` is kept in the taskbar and the window switcher
// instead (SKIP_TASKBAR and SKIP_PAGER taken away). Nothing happens outside X11.
void applyDesktopWindowHints(QWindow* window, bool listedInTaskbar = false);

// Brings back a mapped window that the window manager minimised (_NET_WM_STATE_HIDDEN, or WM_STATE
// Iconic): mapping it again asks the window manager to return it to its normal state, as ICCCM has
// it. True when the window was minimised; nothing happens outside X11.
bool restoreMinimisedDesktopWindow(QWindow* window);

// The names of the atoms in a window's _NET_WM_STATE and its _NET_WM_DESKTOP, as the window manager
// left them; none outside X11.
struct DesktopWindowState {
    std::vector<std::string> netWmState;
    std::optional<std::uint32_t> netWmDesktop;
};
std::optional<DesktopWindowState> readDesktopWindowState(QWindow* window);

} // namespace quillfen
