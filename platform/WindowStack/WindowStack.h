#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// One top-level window as the window manager stacks it.
struct StackedWindow {
    std::uint32_t id = 0; // the client's window
    // Where it is on the screen, with the window manager's frame around it (root coordinates).
    QRect frame;
    // Mapped and viewable, and not minimised (_NET_WM_STATE_HIDDEN).
    bool shown = true;
    // Its workspace (_NET_WM_DESKTOP), 0xFFFFFFFF on every one; none when it names none.
    std::optional<std::uint32_t> desktop;
    // Drawn with an alpha channel or at an opacity below full (_NET_WM_WINDOW_OPACITY): a compositing
    // manager shows what is under it through it.
    bool seeThrough = false;
};

// The top-level windows in the window manager's stacking order (_NET_CLIENT_LIST_STACKING), bottom
// first, with the workspace shown and the screen's area.
struct WindowStack {
    std::vector<StackedWindow> windows;
    std::optional<std::uint32_t> currentDesktop;
    QRect screen;
};

inline constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;

// Whether the windows stacked above `window` cover all of it that lies on the screen: only windows that
// are shown on the current workspace count, and, where a compositing manager blends them
// (`composited`), only opaque ones. False for a window the stack does not list or that is off the screen.
bool isCoveredWhole(const WindowStack& stack, std::uint32_t window, bool composited);

// Where the stacking order comes from, and the news that it (or a window's place, state or workspace in
// it) may have changed. Main thread only.
class WindowStackSource {
public:
    virtual ~WindowStackSource() = default;

    // The stack now; none when no window manager keeps one.
    virtual std::optional<WindowStack> stack() = 0;

    // Called (on the main thread, once for a burst of changes, and at most twice a second while
    // changes go on) when the stack may have changed.
    std::function<void()> changed;
};

// The X display's window manager's stack, followed through the X server's property and structure
// notifications on a connection of its own (no timer: it wakes only when windows change); none outside
// X11 or when the display cannot be opened.
std::unique_ptr<WindowStackSource> makeX11WindowStackSource();
// The same on the X display named `display` (the one in DISPLAY when null), whatever the application
// itself speaks to.
std::unique_ptr<WindowStackSource> makeX11WindowStackSource(const char* display);

} // namespace quillfen
