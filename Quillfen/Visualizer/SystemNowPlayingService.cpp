#include "Quillfen/Visualizer/SystemNowPlayingService.h"

#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace quillfen {

namespace {

constexpr const char* playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* playerPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

std::optional<std::string> trimmedText(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const std::string trimmed = QString::fromStdString(*text).trimmed().toStdString();
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// A D-Bus a{sv} as a map, whether it came demarshalled or still as an argument.
QVariantMap variantMap(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}

QVariant unwrapped(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<std::string> textOf(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (plain.typeId() == QMetaType::QString) {
        return plain.toString().toStdString();
    }
    if (plain.typeId() == QMetaType::QStringList) {
        return plain.toStringList().join(QStringLiteral(", ")).toStdString();
    }
    return std::nullopt;
}

// The bytes of a local artwork file; a player's other addresses are not fetched.
std::optional<QByteArray> artworkAt(const std::optional<std::string>& address)
{
    if (!address) {
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(*address));
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > SystemNowPlayingClient::maximumArtworkBytes) {
        return std::nullopt;
    }
    QByteArray data = file.read(SystemNowPlayingClient::maximumArtworkBytes);
    if (data.isEmpty()) {
        return std::nullopt;
    }
    return data;
}

// How strongly a player's status asks to be the one shown: playing, then paused, then the rest.
int statusRank(const std::optional<std::string>& status)
{
    if (status == "Playing") {
        return 0;
    }
    if (status == "Paused") {
        return 1;
    }
    return 2;
}

} // namespace

std::optional<std::string> SystemNowPlayingItem::subtitle() const
{
    std::string joined;
    for (const auto& part : {artist, album}) {
        if (part && !part->empty()) {
            joined += joined.empty() ? *part : " · " + *part;
        }
    }
    if (joined.empty()) {
        return std::nullopt;
    }
    return joined;
}

std::optional<SystemNowPlayingItem> makeSystemNowPlayingItem(const std::string& title,
    const std::optional<std::string>& artist, const std::optional<std::string>& album,
    std::optional<QByteArray> artworkData, const std::optional<std::string>& playbackStatus)
{
    const auto trimmedTitle = trimmedText(title);
    if (!trimmedTitle) {
        return std::nullopt;
    }
    SystemNowPlayingItem item;
    item.title = *trimmedTitle;
    item.artist = trimmedText(artist);
    item.album = trimmedText(album);
    item.artworkData = std::move(artworkData);
    if (playbackStatus) {
        item.isPlaying = *playbackStatus == "Playing";
    }
    return item;
}

struct SystemNowPlayingClient::Private {
    std::string busAddress;
    std::optional<QDBusConnection> bus;
    QString pickedPlayer;

    QDBusConnection& connection()
    {
        if (!bus) {
            bus = busAddress.empty() ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                         QStringLiteral("quillfen-now-playing-") + QUuid::createUuid().toString());
        }
        return *bus;
    }
};

SystemNowPlayingClient::SystemNowPlayingClient(std::string busAddress)
    : d(std::make_shared<Private>())
{
    d->busAddress = std::move(busAddress);
}

SystemNowPlayingClient::~SystemNowPlayingClient()
{
    if (d->bus && !d->busAddress.empty()) {
        QDBusConnection::disconnectFromBus(d->bus->name());
    }
}

QCoro::Task<std::optional<SystemNowPlayingItem>> SystemNowPlayingClient::fetchItem()
{
    // The state outlives this client while the answers are awaited.
    const std::shared_ptr<Private> state = d;
    QDBusConnection& bus = state->connection();
    if (!bus.isConnected()) {
        state->pickedPlayer.clear();
        co_return std::nullopt;
    }
    const QDBusMessage listNames = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage names = co_await bus.asyncCall(listNames);
    QStringList players;
    if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty()) {
        for (const QString& name : names.arguments().constFirst().toStringList()) {
            if (name.startsWith(QLatin1String(playerPrefix))) {
                players.push_back(name);
            }
        }
    }
    players.sort();

    struct Candidate {
        QString player;
        std::optional<std::string> status;
        QVariantMap metadata;
    };
    std::optional<Candidate> best;
    for (const QString& player : players) {
        QDBusMessage getAll = QDBusMessage::createMethodCall(player, QLatin1String(playerPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << QString::fromLatin1(playerInterface);
        const QDBusMessage reply = co_await state->connection().asyncCall(getAll, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            continue;
        }
        const QVariantMap properties = variantMap(reply.arguments().constFirst());
        Candidate candidate{player, textOf(properties.value(QStringLiteral("PlaybackStatus"))),
            variantMap(unwrapped(properties.value(QStringLiteral("Metadata"))))};
        if (!best || statusRank(candidate.status) < statusRank(best->status)) {
            best = std::move(candidate);
        }
    }
    if (!best) {
        state->pickedPlayer.clear();
        co_return std::nullopt;
    }
    state->pickedPlayer = best->player;
    const QVariantMap& metadata = best->metadata;
    co_return makeSystemNowPlayingItem(textOf(metadata.value(QStringLiteral("xesam:title"))).value_or(""),
        textOf(metadata.value(QStringLiteral("xesam:artist"))), textOf(metadata.value(QStringLiteral("xesam:album"))),
        artworkAt(textOf(metadata.value(QStringLiteral("mpris:artUrl")))), best->status);
}

bool SystemNowPlayingClient::sendCommand(int command)
{
    QString method;
    switch (command) {
    case previousTrackCommand:
        method = QStringLiteral("Previous");
        break;
    case togglePlayPauseCommand:
        method = QStringLiteral("PlayPause");
        break;
    case nextTrackCommand:
        method = QStringLiteral("Next");
        break;
    default:
        return false;
    }
    if (d->pickedPlayer.isEmpty() || !d->connection().isConnected()) {
        return false;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        d->pickedPlayer, QLatin1String(playerPath), QLatin1String(playerInterface), method);
    return d->connection().send(call);
}

SystemNowPlayingService::SystemNowPlayingService(
    std::unique_ptr<SystemNowPlayingClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

SystemNowPlayingService::~SystemNowPlayingService()
{
    *m_alive = false;
}

QCoro::Task<> SystemNowPlayingService::monitor(CancellationToken token)
{
    const std::weak_ptr<bool> alive = m_alive;
    Clock& clock = *m_clock;
    while (!token.isCancelled()) {
        if (alive.expired()) {
            co_return;
        }
        if (!m_refreshIsInFlight
            && (!m_lastRefresh || clock.monotonicNow() - *m_lastRefresh >= minimumRefreshSpacing)) {
            fetch();
        }
        if (!co_await clock.sleep(pollInterval, token) || alive.expired()) {
            co_return;
        }
    }
}

void SystemNowPlayingService::fetch()
{
    m_refreshIsInFlight = true;
    m_lastRefresh = m_clock->monotonicNow();
    const std::weak_ptr<bool> alive = m_alive;
    SystemNowPlayingClient* client = m_client.get();
    TaskHandle::start([this, alive, client](CancellationToken) -> QCoro::Task<> {
        auto fetched = co_await client->fetchItem();
        if (const auto living = alive.lock(); living && *living) {
            apply(std::move(fetched));
        }
    });
}

void SystemNowPlayingService::apply(std::optional<SystemNowPlayingItem> next)
{
    const bool hadItem = item.peek().has_value();
    item.set(std::move(next));
    m_refreshIsInFlight = false;
    if (hadItem != item.peek().has_value() && availabilityDidChange) {
        availabilityDidChange();
    }
}

void SystemNowPlayingService::sendCommand(int command)
{
    if (!m_client->sendCommand(command)) {
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    TaskHandle::start([this, alive](CancellationToken) -> QCoro::Task<> {
        if (const auto living = alive.lock(); living && *living) {
            co_await refreshAfterCommand();
        }
    });
}

QCoro::Task<> SystemNowPlayingService::refreshAfterCommand()
{
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_clock->sleep(refreshDelayAfterCommand);
    if (const auto living = alive.lock(); living && *living && !m_refreshIsInFlight) {
        fetch();
    }
}

} // namespace quillfen
