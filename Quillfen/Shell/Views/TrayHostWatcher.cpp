/*
 * Finds out whether the desktop can take a tray icon without waiting on a silent bus service.
 * TrayHostWatcher merges two sources, the X selection's owner and the bus name's owner, into one
 * signal, and TrayAvailability turns that signal into ask(). With a bus, ask() first sends an
 * asynchronous property read and calls the probe after the reply. Each asking ends in answer(),
 * which starts another if a host changed meanwhile.
 */
#include "Quillfen/Shell/Views/TrayHostWatcher.h"

#include "platform/X11/X11SelectionOwner.h"

#include "Quillfen/Foundation/Logging.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

QUILLFEN_LOGGING_CATEGORY(lcTrayHosts, "TrayHosts")

namespace quillfen {

TrayHostWatcher::TrayHostWatcher(QObject* parent)
    : QObject(parent)
    , m_systemTray(new X11SelectionOwnerWatcher(x11ScreenSelection("_NET_SYSTEM_TRAY_S"), this))
{
    connect(m_systemTray, &X11SelectionOwnerWatcher::ownerChanged, this, &TrayHostWatcher::trayHostChanged);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_notifierWatcher stays null and just the X selection is followed.
    if (bus.isConnected()) {
        m_notifierWatcher = new QDBusServiceWatcher(
            QStringLiteral("org.kde.StatusNotifierWatcher"), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_notifierWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) { emit trayHostChanged(); });
    }
}

TrayAvailability::TrayAvailability(std::function<bool()> probe, QObject* parent)
    : QObject(parent)
    , m_probe(std::move(probe))
{
    // The hosts are followed before the first asking, so that one starting in between is not missed.
    auto* hosts = new TrayHostWatcher(this);
    connect(hosts, &TrayHostWatcher::trayHostChanged, this, [this] {
        if (m_running) {
            // Any number of changes during one asking fold into a single repeat.
            m_askAgain = true;
        } else {
            ask();
        }
    });
    ask();
}

void TrayAvailability::ask()
{
    m_running = true;
    m_askAgain = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(m_probe()); // Qt asks no watcher without a bus
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get, watcherAnswerLimitMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        // Deletion is deferred because this runs inside the call's own signal; its error can still
        // be read below.
        call->deleteLater();
        const QDBusError::ErrorType error = call->isError() ? call->error().type() : QDBusError::NoError;
        // These three errors mean silence, where the probe could block. Other errors prove that
        // the bus replied.
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut) {
            qCInfo(lcTrayHosts) << "The tray watcher on the session bus does not answer: no tray icon for now";
            answer(false);
            return;
        }
        // The watcher answers (an error is an answer too), or there is none: Qt's asking does not wait.
        answer(m_probe());
    });
}

void TrayAvailability::answer(bool available)
{
    // Cleared before the signal, so a host change raised from within a slot asks at once.
    m_running = false;
    emit answered(available);
    if (m_askAgain) {
        ask();
    }
}

} // namespace quillfen
