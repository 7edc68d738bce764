// The desktop portal's Wallpaper interface.
#include "platform/DesktopPicture/DesktopPictureBackends.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString wallpaperInterface = QStringLiteral("org.freedesktop.portal.Wallpaper");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// How long the portal may take to answer a request (it may ask the user first).
constexpr auto responseTimeout = 60s;

// The connection's name is derived from the address, and Qt returns the existing connection for a
// name it knows. Repeated calls with one address therefore share a connection.
QDBusConnection busAt(const std::string& address)
{
    if (address.empty()) {
        return QDBusConnection::sessionBus();
    }
    return QDBusConnection::connectToBus(
        QString::fromStdString(address), QStringLiteral("quillfen-desktop-portal-") + QString::fromStdString(address));
}

// Sends `message` and waits for its answer without blocking the thread.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, const QDBusMessage& message, int timeoutMilliseconds)
{
    // Errors and timeouts also come back as a message, of type ErrorMessage, so callers have to
    // check the type before they count on a reply.
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, timeoutMilliseconds));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

} // namespace

// Receives the Response of one portal request.
class PortalRequestReceiver final : public QObject {
    Q_OBJECT

public:
    // Empty until the Response arrives. Kept beside the signal because the answer can come before
    // anyone waits for the signal.
    std::optional<uint> answer;

signals:
    void answered(uint response);

public slots:
    void response(uint code, const QVariantMap&)
    {
        // The first answer counts and later ones are dropped. It is stored before the signal goes
        // out, so that whoever the signal wakes finds it set.
        if (!answer) {
            answer = code;
            emit answered(code);
        }
    }
};

PortalDesktopPicture::PortalDesktopPicture(
    std::string stateFile, std::string busAddress, std::unique_ptr<RememberingDesktopPicture> desktopSetting)
    : RememberingDesktopPicture(std::move(stateFile))
    , m_busAddress(std::move(busAddress))
    , m_desktopSetting(std::move(desktopSetting))
{
}

PortalDesktopPicture::~PortalDesktopPicture() = default;

QCoro::Task<bool> PortalDesktopPicture::isAvailable(std::string busAddress)
{
    QDBusConnection bus = busAt(busAddress);
    if (!bus.isConnected()) {
        co_return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // The property's value is not looked at: a normal reply shows that the interface exists, while
    // an error or five seconds of silence counts as no portal.
    get << wallpaperInterface << QStringLiteral("version");
    const QDBusMessage reply = co_await ask(bus, get, 5000);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

// Without a desktop setting there is no snapshot, and `setPicture` changes the picture with
// nothing remembered.
std::optional<std::string> PortalDesktopPicture::snapshot()
{
    // The setting the portal changes on this desktop, read the desktop's own way.
    return m_desktopSetting ? m_desktopSetting->currentSnapshot() : std::nullopt;
}

// Makes one portal request in two stages: the method call's reply says whether the request was
// accepted, and the Response signal brings its outcome. The screen name is dropped, as the call
// has no argument for it.
QCoro::Task<DesktopPictureResult> PortalDesktopPicture::show(std::string, std::string file)
{
    QDBusConnection bus = busAt(m_busAddress);
    if (!bus.isConnected()) {
        co_return Failure(DesktopPictureError{"The desktop portal is not reachable."});
    }
    // The request's object path follows from the caller's name and the token, so the answer can be
    // listened for before the call is made.
    const QString token = QStringLiteral("quillfen_wallpaper_%1").arg(++m_requests);
    // The path uses the bus name without its colon and with dots as underscores. For :1.42 and the
    // first request it ends in /request/1_42/quillfen_wallpaper_1. The counter gives each request
    // of this object a path of its own.
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // Lives in the coroutine's frame, so it is still there to receive the signal while `show` is
    // suspended.
    PortalRequestReceiver receiver;
    bus.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &receiver,
        SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, wallpaperInterface, QStringLiteral("SetWallpaperURI"));
    QVariantMap options;
    // Must be the token used in `requestPath`; with another one the portal would answer on a path
    // nobody listens to.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("show-preview"), false);
    options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded);
    call << QString() << uri << options;
    const QDBusMessage reply = co_await ask(bus, call, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &receiver,
            SLOT(response(uint, QVariantMap)));
        co_return Failure(
            DesktopPictureError{"The desktop portal refused the picture: " + reply.errorMessage().toStdString()});
    }
    // The Response may have been delivered during the wait for the method's reply. Its signal is
    // then already over, and waiting for it would last the full 60 seconds.
    if (!receiver.answer) {
        co_await qCoro(&receiver, &PortalRequestReceiver::answered, responseTimeout);
    }
    bus.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), &receiver,
        SLOT(response(uint, QVariantMap)));
    // The wait above ends on an answer or on the timeout; an `answer` that is still empty means
    // the timeout.
    if (!receiver.answer) {
        co_return Failure(DesktopPictureError{"The desktop portal did not answer."});
    }
    // The portal's response codes are 0 for success, 1 for cancelled by the user and other values
    // for a request that ended some other way.
    if (*receiver.answer == 1) {
        co_return Failure(DesktopPictureError{"The desktop picture change was cancelled."});
    }
    if (*receiver.answer != 0) {
        co_return Failure(DesktopPictureError{"The desktop portal could not set the picture."});
    }
    co_return DesktopPictureResult::success();
}

} // namespace quillfen

#include "PortalDesktopPicture.moc"
