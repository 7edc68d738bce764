#pragma once

#include <QObject>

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

} // namespace quillfen
