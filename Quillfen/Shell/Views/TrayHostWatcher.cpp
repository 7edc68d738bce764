#include "Quillfen/Shell/Views/TrayHostWatcher.h"

#include "platform/X11/X11SelectionOwner.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace quillfen {

TrayHostWatcher::TrayHostWatcher(QObject* parent)
    : QObject(parent)
    , m_systemTray(new X11SelectionOwnerWatcher(x11ScreenSelection("_NET_SYSTEM_TRAY_S"), this))
{
    connect(m_systemTray, &X11SelectionOwnerWatcher::ownerChanged, this, &TrayHostWatcher::trayHostChanged);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_notifierWatcher = new QDBusServiceWatcher(
            QStringLiteral("org.kde.StatusNotifierWatcher"), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_notifierWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) { emit trayHostChanged(); });
    }
}

} // namespace quillfen
