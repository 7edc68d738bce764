/*
 * Chooses one media player among the MPRIS players on a D-Bus bus, reads its track and artwork,
 * and sends it commands. The client lists the players, asks each in turn and remembers the one
 * picked, which is where a later command goes. The service publishes the result: change signals
 * and sent commands lead to refresh, which keeps to one fetch at a time and notes requests made
 * meanwhile. Replies may arrive after an object has gone, so the client's coroutines share
 * ownership of its state and the service's tasks test a weak alive flag.
 */
#include "Quillfen/Visualizer/SystemNowPlayingService.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Copied.h"
#include "core/RegularFile.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

#include <fcntl.h>

namespace quillfen {

namespace {

constexpr const char* playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* playerPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

// Absent, empty and blank text all become absent, so callers have one case to test; " Song "
// becomes "Song".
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

// Values in a D-Bus property map may arrive inside a variant wrapper. One layer is taken off, and
// a value without one is returned as it is.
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
    // MPRIS gives artists as a list, so "A" and "B" become "A, B". An empty list gives empty text,
    // which trimmedText later turns into absent.
    if (plain.typeId() == QMetaType::QStringList) {
        return plain.toStringList().join(QStringLiteral(", ")).toStdString();
    }
    return std::nullopt;
}

// The bytes of a local artwork file, read on a worker thread: something other than a regular file
// (a FIFO, a device) or a file beyond the bound gives none.
QFuture<std::optional<QByteArray>> localArtwork(const QString& path)
{
    return QtConcurrent::run([path = path.toStdString()]() -> std::optional<QByteArray> {
        // Opening a FIFO for reading normally blocks until a writer comes; O_NONBLOCK keeps the
        // worker thread from waiting there.
        auto read = readWholeRegularFile(
            path, static_cast<std::size_t>(SystemNowPlayingClient::maximumArtworkBytes), O_NONBLOCK);
        if (!read || read.value().empty()) {
            return std::nullopt;
        }
        return QByteArray::fromStdString(read.value());
    });
}

// The transport and the address are taken by value, so the coroutine's frame keeps them for as
// long as the download is awaited.
QCoro::Task<std::optional<QByteArray>> downloadedArtwork(std::shared_ptr<HttpTransport> http, QUrl url)
{
    HttpRequest request;
    // Fully encoded, so a space in the player's address is sent as %20.
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = SystemNowPlayingClient::artworkStallTimeout;
    request.resourceTimeout = SystemNowPlayingClient::artworkTimeout;
    request.maximumResponseBytes = static_cast<std::size_t>(SystemNowPlayingClient::maximumArtworkBytes);
    const HttpResult result = co_await http->send(std::move(request));
    // Only a plain 200 with a body counts; a partial answer (206) or an empty one (204) gives no
    // artwork.
    if (!result || result.value().statusCode != 200 || result.value().body.empty()) {
        co_return std::nullopt;
    }
    co_return QByteArray::fromStdString(result.value().body);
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

// Artist "A" and album "B" give "A · B". With just one of them there is no separator, and with
// neither the result is absent.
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

// The title decides whether there is an item at all; artist and album may be missing. With a
// status given, "Paused" and "Stopped" both mean not playing; without one the field keeps its
// default.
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

// Hands the players' told changes on to the watcher's callback.
class NowPlayingChangeReceiver : public QObject {
    Q_OBJECT

public:
    std::function<void()> changed;

public slots:
    // Takes none of the signal's arguments, which Qt permits for a slot. The signal serves only as
    // a prompt, and the values are read afresh by the next fetch.
    void propertiesChanged()
    {
        if (changed) {
            changed();
        }
    }
};

// Held through a shared pointer, so a fetch that waits for an answer can keep the connection and
// the caches after the client has gone.
struct SystemNowPlayingClient::Private {
    std::string busAddress;
    std::shared_ptr<HttpTransport> http;
    std::optional<QDBusConnection> bus;
    // Set by a fetch that finds a player and cleared by one that finds none; while it is empty,
    // sendCommand refuses.
    QString pickedPlayer;
    std::unique_ptr<NowPlayingChangeReceiver> receiver;
    std::unique_ptr<QDBusServiceWatcher> playersWatcher;
    // The names whose signal was connected successfully. A player reported both by the name list
    // and by an owner change is thereby connected once.
    QStringList followedPlayers;
    // The artwork address read last and what it gave.
    std::optional<QString> artworkAddress;
    std::optional<QByteArray> artwork;

    QDBusConnection& connection()
    {
        // Opened at first use. An empty address means the session bus connection that the process
        // shares; any other gets a connection under a fresh unique name, because Qt hands back the
        // existing connection when a name is reused.
        if (!bus) {
            bus = busAddress.empty() ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                         QStringLiteral("quillfen-now-playing-") + QUuid::createUuid().toString());
        }
        return *bus;
    }

    // A player's changes of its player interface (track, playback state, volume), taken only from the
    // connection that owns the player's name: the bus keeps its owner, and what another program sends
    // in the player's place is dropped before it reaches this thread.
    void followPlayer(const QString& player)
    {
        if (!receiver || followedPlayers.contains(player)) {
            return;
        }
        // The list holding the interface name is matched against the signal's first argument, so
        // changes of the player's other interfaces do not arrive.
        if (connection().connect(player, QLatin1String(playerPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), {QString::fromLatin1(playerInterface)}, QString(), receiver.get(),
                SLOT(propertiesChanged()))) {
            followedPlayers.push_back(player);
        }
    }
    void unfollowPlayer(const QString& player)
    {
        if (followedPlayers.removeAll(player) > 0) {
            // Qt finds the connection to remove by its arguments, so these must stay equal to the
            // ones in followPlayer.
            connection().disconnect(player, QLatin1String(playerPath),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                {QString::fromLatin1(playerInterface)}, QString(), receiver.get(), SLOT(propertiesChanged()));
        }
    }

    // The artwork at `address` (a local file or an http(s) address); the last address's answer is kept,
    // so that a player's every change does not read or download it again.
    static QCoro::Task<std::optional<QByteArray>> artworkAt(
        std::shared_ptr<Private> state, std::optional<std::string> address)
    {
        if (!address) {
            co_return std::nullopt;
        }
        const QString text = QString::fromStdString(*address);
        // An absent result is kept like any other: an address that gave nothing is not tried again
        // until a different one has taken its place.
        if (state->artworkAddress == text) {
            co_return copied(state->artwork);
        }
        const QUrl url(text);
        std::optional<QByteArray> artwork;
        // An address of another scheme, or an http address without a host, matches neither branch
        // and gives no artwork.
        if (url.isLocalFile()) {
            artwork = co_await localArtwork(url.toLocalFile());
        } else if (state->http && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            && !url.host().isEmpty()) {
            artwork = co_await downloadedArtwork(state->http, url);
        }
        // Address and result are stored together after the wait. Storing the address earlier would
        // let another fetch meanwhile pair it with the previous track's artwork.
        state->artworkAddress = text;
        state->artwork = artwork;
        co_return artwork;
    }
};

SystemNowPlayingClient::SystemNowPlayingClient(std::string busAddress, std::shared_ptr<HttpTransport> http)
    : d(std::make_shared<Private>())
{
    d->busAddress = std::move(busAddress);
    d->http = std::move(http);
}

SystemNowPlayingClient::~SystemNowPlayingClient()
{
    stopWatching();
    // Only a connection made for this client is closed; the session bus connection may be in use
    // elsewhere in the process.
    if (d->bus && !d->busAddress.empty()) {
        QDBusConnection::disconnectFromBus(d->bus->name());
    }
}

// Replaces an earlier watch. When the bus cannot be reached it returns false, and the earlier
// watch has ended all the same.
bool SystemNowPlayingClient::watchChanges(std::function<void()> changed)
{
    stopWatching();
    QDBusConnection& bus = d->connection();
    if (!bus.isConnected()) {
        return false;
    }
    d->receiver = std::make_unique<NowPlayingChangeReceiver>();
    d->receiver->changed = changed;
    // A raw pointer is enough, because the connections below end with the receiver, which this
    // state owns. A shared pointer kept in them would make the state hold itself alive.
    Private* state = d.get();
    // Players coming and going: the bus tells of names under org.mpris.MediaPlayer2 alone.
    d->playersWatcher = std::make_unique<QDBusServiceWatcher>(
        QStringLiteral("org.mpris.MediaPlayer2*"), bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(d->playersWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, d->receiver.get(),
        [state, changed = std::move(changed)](const QString& player, const QString&, const QString& owner) {
            // An empty new owner means that the name has left the bus. A name that passes to
            // another owner is already followed, so followPlayer leaves it as it is.
            if (owner.isEmpty()) {
                state->unfollowPlayer(player);
            } else {
                state->followPlayer(player);
            }
            // Told in both cases: a player that leaves may have been the one shown, and a player
            // that arrives may outrank it.
            changed();
        });
    // The players there already.
    const QDBusMessage listNames = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    // Asked only after the owner watch exists, so a player that appears in between is not missed.
    // The pending call is a child of the receiver, so ending the watch also discards an answer
    // still awaited.
    auto* listed = new QDBusPendingCallWatcher(bus.asyncCall(listNames), d->receiver.get());
    QObject::connect(listed, &QDBusPendingCallWatcher::finished, d->receiver.get(), [state, listed] {
        listed->deleteLater();
        const QDBusMessage names = listed->reply();
        if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty()) {
            for (const QString& name : names.arguments().constFirst().toStringList()) {
                if (name.startsWith(QLatin1String(playerPrefix))) {
                    state->followPlayer(name);
                }
            }
        }
    });
    return true;
}

void SystemNowPlayingClient::stopWatching()
{
    // The owner watch goes first so that no player is added during the cleanup; the receiver goes
    // last because disconnecting needs it.
    d->playersWatcher.reset();
    if (d->receiver) {
        // Loops over a copy, since unfollowPlayer removes names from the list itself.
        for (const QString& player : QStringList(d->followedPlayers)) {
            d->unfollowPlayer(player);
        }
        d->receiver.reset();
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
    // Awaited without blocking the thread. An error reply leaves the player list empty and ends as
    // no item.
    const QDBusMessage names = co_await bus.asyncCall(listNames);
    QStringList players;
    if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty()) {
        for (const QString& name : names.arguments().constFirst().toStringList()) {
            if (name.startsWith(QLatin1String(playerPrefix))) {
                players.push_back(name);
            }
        }
    }
    // The bus promises no order. Sorting, with the strict comparison below, lets the first name
    // win among equals, so two playing players do not swap places between fetches.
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
        // A player that has not answered within 2000 ms yields an error reply and is passed over,
        // so it cannot hold up the others without end.
        const QDBusMessage reply = co_await state->connection().asyncCall(getAll, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            continue;
        }
        const QVariantMap properties = variantMap(reply.arguments().constFirst());
        Candidate candidate{player, textOf(properties.value(QStringLiteral("PlaybackStatus"))),
            variantMap(unwrapped(properties.value(QStringLiteral("Metadata"))))};
        // With ranks of 2 for a stopped, 1 for a paused and 0 for a playing player, the pick moves
        // from the first to the second to the third, and a later playing one does not replace it.
        if (!best || statusRank(candidate.status) < statusRank(best->status)) {
            best = std::move(candidate);
        }
    }
    if (!best) {
        state->pickedPlayer.clear();
        co_return std::nullopt;
    }
    // Remembered before the title is checked, so a player without a title shows no item but can
    // still be sent commands.
    state->pickedPlayer = best->player;
    const QVariantMap& metadata = best->metadata;
    const std::string title = textOf(metadata.value(QStringLiteral("xesam:title"))).value_or("");
    if (QString::fromStdString(title).trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    // Fetched for the picked player alone, and only once a title is certain, because it may mean
    // reading a file or a download.
    std::optional<QByteArray> artwork
        = co_await Private::artworkAt(state, textOf(metadata.value(QStringLiteral("mpris:artUrl"))));
    co_return makeSystemNowPlayingItem(title, textOf(metadata.value(QStringLiteral("xesam:artist"))),
        textOf(metadata.value(QStringLiteral("xesam:album"))), std::move(artwork), best->status);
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
    // Commands go to the player picked by the latest fetch, so none can be sent before a fetch has
    // found one.
    if (d->pickedPlayer.isEmpty() || !d->connection().isConnected()) {
        return false;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        d->pickedPlayer, QLatin1String(playerPath), QLatin1String(playerInterface), method);
    // The call is handed to the bus without waiting for a reply; true means that it was queued,
    // not that the player acted on it.
    return d->connection().send(call);
}

SystemNowPlayingService::SystemNowPlayingService(
    std::unique_ptr<SystemNowPlayingClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

// Clears the flag that waiting tasks test before they touch this object. Once the member itself is
// destroyed, their weak references expire too.
SystemNowPlayingService::~SystemNowPlayingService()
{
    *m_alive = false;
}

QCoro::Task<> SystemNowPlayingService::monitor(CancellationToken token)
{
    // Copied to locals because the service may be destroyed while the monitor sleeps, and its
    // members must not be read after that.
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Clock> clock = m_clock;
    // Several views may monitor at once (a card and its detached panel, one ending as the other starts):
    // the watch is made by the first and ended by the last.
    if (m_monitors++ == 0) {
        watchClient();
    }
    refresh();
    // Nothing wakes until the players tell of a change or the monitor is cancelled.
    while (co_await clock->sleep(std::chrono::hours(24 * 365), token)) {
        if (alive.expired()) {
            co_return;
        }
    }
    // The flag is tested first, since the counter belongs to the object. With two monitors, the
    // first to end takes the count from 2 to 1 and the watch stays; the second takes it to 0 and
    // ends it. The client may have been replaced by none.
    if (!alive.expired() && --m_monitors == 0 && m_client) {
        m_client->stopWatching();
    }
}

// The old client ends its own watch as it is destroyed, so the new one has to be watched anew.
// With no monitor running, that is left to the first one to start.
void SystemNowPlayingService::replaceClient(std::unique_ptr<SystemNowPlayingClient> client)
{
    m_client = std::move(client);
    if (m_monitors > 0) {
        watchClient();
        refresh();
    }
}

void SystemNowPlayingService::watchClient()
{
    if (!m_client) {
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_client->watchChanges([this, alive] {
        // The callback holds the plain object pointer, so it must pass this test before it calls
        // anything on the service.
        if (const auto living = alive.lock(); living && *living) {
            refresh();
        }
    });
}

void SystemNowPlayingService::refresh()
{
    // Requests made during a fetch set a mark and start nothing: three changes in that time lead
    // to one further fetch, which reads the latest state.
    if (m_refreshIsInFlight) {
        m_refreshIsDue = true;
        return;
    }
    fetch();
}

void SystemNowPlayingService::fetch()
{
    if (!m_client) {
        apply(std::nullopt);
        return;
    }
    // Both flags are set before the task starts, so a refresh or an apply reached from within it
    // already finds them right.
    m_refreshIsInFlight = true;
    m_refreshIsDue = false;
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
    // Read before the new value is set, so the callback below runs when an item appears or
    // vanishes but not when one track follows another.
    const bool hadItem = item.peek().has_value();
    item.set(std::move(next));
    // Cleared before the callback, so that a refresh requested from it starts a fetch instead of
    // only being marked as due.
    m_refreshIsInFlight = false;
    if (hadItem != item.peek().has_value() && availabilityDidChange) {
        availabilityDidChange();
    }
    if (m_refreshIsDue) {
        fetch();
    }
}

void SystemNowPlayingService::sendCommand(int command)
{
    // A command that was not sent changes nothing at the player, so no refresh follows.
    if (!m_client || !m_client->sendCommand(command)) {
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
    // The command returns before the player has acted, and a fetch made at once could still read
    // the old track or state.
    co_await m_clock->sleep(refreshDelayAfterCommand);
    // The service may have been destroyed during the delay, so the flag is tested again here
    // although sendCommand has tested it before.
    if (const auto living = alive.lock(); living && *living) {
        refresh();
    }
}

} // namespace quillfen

#include "SystemNowPlayingService.moc"
