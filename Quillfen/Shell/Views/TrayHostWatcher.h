#pragma once

#include <QObject>

#include <functional>

class QDBusServiceWatcher;

namespace quillfen {

class X11SelectionOwnerWatcher;

// Follows the desktop's tray hosts, which may start after the program (a panel at login) and restart:
// the owner of the screen's system tray selection (_NET_SYSTEM_TRAY_S<screen>) on the X display and the
// StatusNotifierWatcher on the session bus. `trayHostChanged` tells whenever either appears, goes or is
// replaced; whether a tray can be used is then asked anew (QSystemTrayIcon::isSystemTrayAvailable).
// Main thread only.
class TrayHostWatcher final : public QObject {
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject* parent = nullptr);

signals:
    void trayHostChanged();

private:
    X11SelectionOwnerWatcher* m_systemTray = nullptr;
    QDBusServiceWatcher* m_notifierWatcher = nullptr;
};

// Whether the desktop has a tray host, asked with `probe` (QSystemTrayIcon::isSystemTrayAvailable in the
// program), which Qt answers at its first asking by calling the StatusNotifierWatcher on the session bus
// and waiting for it (up to 25 s for one that does not answer). So the watcher is first asked here,
// without waiting, with a short limit: where it answers (or there is none), `probe` is asked; where it
// does not answer in time, no tray is used until the tray hosts change. `answered` comes with each
// answer; the first asking starts at once, and each change of the tray hosts (TrayHostWatcher) asks
// again, one asking at a time: a change while one runs asks once more after it. Main thread only.
class TrayAvailability final : public QObject {
    Q_OBJECT

public:
    static constexpr int watcherAnswerLimitMs = 3000;

    explicit TrayAvailability(std::function<bool()> probe, QObject* parent = nullptr);

signals:
    void answered(bool available);

private:
    void ask();
    void answer(bool available);

    std::function<bool()> m_probe;
    bool m_running = false;
    bool m_askAgain = false;
};

} // namespace quillfen
