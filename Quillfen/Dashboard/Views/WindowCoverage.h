#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class QWindow;

namespace quillfen {

class WindowStackSource;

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

// Which of the program's windows other windows cover whole, for the views that animate only while
// they can be seen (the wind map in a dashboard column covered by a maximised window stands still).
// Two reports are combined. The X server's says when an opaque window is covered, from its report until
// it reports it seen again. The window manager's stack says when the windows stacked above one (shown,
// on the current workspace, and opaque where a compositing manager blends them) cover all of it that
// lies on the screen: the see-through dashboard columns, which the X server never reports covered, and
// every window under a compositing manager (which reports every window seen). A window not watched, and
// every window outside X11, counts as seen. Main thread only.
class WindowCoverage final : public QObject {
    Q_OBJECT

public:
    static WindowCoverage& shared();

    // `stack` (none: the X server's report alone) and whether a compositing manager blends the windows.
    WindowCoverage(std::unique_ptr<WindowStackSource> stack, std::function<bool()> composited);
    ~WindowCoverage() override;

    // Asks for the window's visibility changes, and again each time it is shown or exposed, since
    // showing it sets the events Qt asks for anew.
    void watch(QWindow* window);
    bool isCovered(const QWindow* window) const;

    // Reads the stack again (the compositing manager came or went, say).
    void stackChanged();

signals:
    // A window became covered or seen again.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCoveredId(std::uintptr_t window) const;

    std::set<QObject*> m_watched;

    X11VisibilityWatcher m_watcher;
    std::set<std::uintptr_t> m_covered;

    std::unique_ptr<WindowStackSource> m_stack;
    std::function<bool()> m_composited;
    std::set<std::uintptr_t> m_coveredInStack;
};

} // namespace quillfen
