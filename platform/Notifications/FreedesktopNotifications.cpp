#include "platform/Notifications/FreedesktopNotifications.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace quillfen {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// Sends `message` and waits for its answer, or the limit, without blocking the thread.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, FreedesktopNotifications::callLimitMilliseconds));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

std::string failureOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return "The notification server did not show the notification: " + reply.errorMessage().toStdString();
    }
    return "The notification server gave an answer of the wrong kind.";
}

// `text` as a body for a server that reads markup in bodies: its markup characters escaped, so that it
// shows as it is.
QString escapedMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

struct FreedesktopNotifications::State {
    std::function<void()> observer;
};

FreedesktopNotifications::FreedesktopNotifications()
    : m_state(std::make_shared<State>())
{
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QCoro::Task<Result<std::uint32_t, std::string>> FreedesktopNotifications::show(
    std::string title, std::string body, std::uint32_t replacesId)
{
    // Nothing of this object is used after a wait: it may be gone by then.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return Failure(std::string("There is no session bus to show notifications on."));
    }
    // Each notification asks the server what it reads (which starts a server the bus can start) and
    // goes to the very server that answered, so that a server taking the name meanwhile never gets a
    // body escaped, or left as it is, for another.
    const QDBusMessage capabilities = co_await ask(
        bus, QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")));
    if (capabilities.type() != QDBusMessage::ReplyMessage || capabilities.signature() != QLatin1String("as")
        || capabilities.service().isEmpty()) {
        co_return Failure(failureOf(capabilities));
    }
    const bool readsBodyMarkup
        = capabilities.arguments().constFirst().toStringList().contains(QLatin1String("body-markup"));
    const QString shownBody
        = readsBodyMarkup ? escapedMarkup(QString::fromStdString(body)) : QString::fromStdString(body);
    QDBusMessage call
        = QDBusMessage::createMethodCall(capabilities.service(), path, interface, QStringLiteral("Notify"));
    call << QStringLiteral("Zentrova") << static_cast<uint>(replacesId) << QString() << QString::fromStdString(title)
         << shownBody << QStringList() << QVariantMap() << -1;
    const QDBusMessage reply = co_await ask(bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) {
        co_return Failure(failureOf(reply));
    }
    co_return static_cast<std::uint32_t>(reply.arguments().constFirst().toUInt());
}

void FreedesktopNotifications::close(std::uint32_t id)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || id == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << static_cast<uint>(id);
    // Sent without waiting for the answer, which says nothing the program needs.
    call.setAutoStartService(false);
    bus.asyncCall(call, callLimitMilliseconds);
}

void FreedesktopNotifications::followServer(std::function<void()> observer)
{
    m_state->observer = std::move(observer);
    if (m_watcher || !m_state->observer) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The bus itself tells of the name's owners; nothing the server sends is taken.
    m_watcher = std::make_unique<QDBusServiceWatcher>(service, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watcher.get(),
        [state = m_state](const QString&, const QString&, const QString& newOwner) {
            if (!newOwner.isEmpty() && state->observer) {
                state->observer();
            }
        });
}

} // namespace quillfen
