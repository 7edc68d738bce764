#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>
#include <set>

class QWindow;

namespace quillfen {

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
// A window is covered from the X server's report until it reports it seen again; a window not
// watched, and every window outside X11 or under a compositing manager (which reports every window
// seen), counts as seen. Main thread only.
class WindowCoverage final : public QObject {
    Q_OBJECT

public:
    static WindowCoverage& shared();

    // Asks for the window's visibility changes, and again each time it is shown or exposed, since
    // showing it sets the events Qt asks for anew.
    void watch(QWindow* window);
    bool isCovered(const QWindow* window) const;

signals:
    // A window became covered or seen again.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowCoverage();

    std::set<QObject*> m_watched;

    X11VisibilityWatcher m_watcher;
    std::set<std::uintptr_t> m_covered;
};

} // namespace quillfen
