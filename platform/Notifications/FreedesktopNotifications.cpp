#include "platform/Notifications/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace quillfen {

namespace {

constexpr auto service = "org.freedesktop.Notifications";
constexpr auto path = "/org/freedesktop/Notifications";
constexpr auto interface = "org.freedesktop.Notifications";
constexpr int callTimeoutMilliseconds = 5000;

} // namespace

Result<std::uint32_t, std::string> FreedesktopNotifications::show(
    const std::string& title, const std::string& body, std::uint32_t replacesId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Failure(std::string("There is no session bus to show notifications on."));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
        QString::fromLatin1(interface), QStringLiteral("Notify"));
    call << QStringLiteral("Zentrova") << static_cast<uint>(replacesId) << QString() << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, callTimeoutMilliseconds);
    if (!reply.isValid()) {
        return Failure(reply.error().message().toStdString());
    }
    return static_cast<std::uint32_t>(reply.value());
}

void FreedesktopNotifications::close(std::uint32_t id)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || id == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
        QString::fromLatin1(interface), QStringLiteral("CloseNotification"));
    call << static_cast<uint>(id);
    bus.call(call, QDBus::Block, callTimeoutMilliseconds);
}

} // namespace quillfen
