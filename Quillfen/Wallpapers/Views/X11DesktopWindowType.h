#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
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

// Tells whether X11 windows become fully covered by others or visible again (visibility
// notifications, asked for with `watch` on each window). Installs itself on the application while it
// lives; nothing happens outside X11.
class X11VisibilityWatcher final : public QAbstractNativeEventFilter {
public:
    // `changed` gets the window's id and whether it is now fully covered.
    explicit X11VisibilityWatcher(std::function<void(std::uintptr_t window, bool fullyObscured)> changed);
    ~X11VisibilityWatcher() override;

    // Asks the X server for the window's visibility changes, keeping the events Qt already asked for.
    void watch(QWindow* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(std::uintptr_t, bool)> m_changed;
    bool m_installed = false;
};

} // namespace quillfen
