#include "platform/SleepEvents/DBusSleepEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcSleepEvents, "com.quillfen.Halvane.SleepEvents")

namespace quillfen {

namespace {

constexpr auto login1Service = "org.freedesktop.login1";
constexpr auto login1Path = "/org/freedesktop/login1";
constexpr auto managerInterface = "org.freedesktop.login1.Manager";
constexpr auto sessionInterface = "org.freedesktop.login1.Session";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";

struct ScreenSaverService {
    const char* service;
    const char* path;
    const char* slot;
};

// The desktop-neutral screen saver, and GNOME's, which tells of its state only under its own name.
const ScreenSaverService screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", SLOT(freedesktopScreenSaverActiveChanged(bool))},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", SLOT(gnomeScreenSaverActiveChanged(bool))},
};

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// The bool inside a property value, however the bus wrapped it.
std::optional<bool> boolValue(QVariant value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return value.toBool();
}

// The receiving end of the subscribed signals, on the main thread.
class SleepSignalReceiver final : public QObject {
    Q_OBJECT

public:
    std::function<void(bool)> prepareForSleepReceived;
    std::function<void(int, bool)> screenSaverReceived;
    std::function<void(const QString&, const QVariantMap&, const QStringList&)> sessionPropertiesReceived;

public Q_SLOTS:
    void prepareForSleep(bool starting) { prepareForSleepReceived(starting); }
    void freedesktopScreenSaverActiveChanged(bool active) { screenSaverReceived(0, active); }
    void gnomeScreenSaverActiveChanged(bool active) { screenSaverReceived(1, active); }
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        sessionPropertiesReceived(interface, changed, invalidated);
    }
};

int nextConnectionNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

struct DBusSleepEvents::Watcher {
    explicit Watcher(DBusSleepEvents& owner_)
        : owner(owner_)
    {
        receiver->prepareForSleepReceived
            = [this](bool starting) { owner.post(starting ? SleepEvent::systemWillSleep : SleepEvent::systemDidWake); };
        receiver->screenSaverReceived = [this](int source, bool active) { screenSaverChanged(source, active); };
        receiver->sessionPropertiesReceived
            = [this](const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
                  sessionPropertiesChanged(interface, changed, invalidated);
              };
    }

    ~Watcher()
    {
        // Unanswered calls go with the receiver, so their answers reach nothing.
        receiver.reset();
        for (const QString& name : privateConnections) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    QDBusConnection open(const std::string& address, QDBusConnection::BusType type, const char* role)
    {
        if (address.empty()) {
            return type == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        }
        const QString name
            = QStringLiteral("quillfen-sleep-events-%1-%2").arg(nextConnectionNumber()).arg(QLatin1String(role));
        privateConnections.push_back(name);
        return QDBusConnection::connectToBus(QString::fromStdString(address), name);
    }

    // Sends `message` and hands its answer (a reply or an error) to `answered` on the event loop.
    void call(QDBusConnection& bus, const QDBusMessage& message, std::function<void(const QDBusMessage&)> answered)
    {
        ++pending;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), receiver.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver.get(),
            [this, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                answered(finished->reply());
                --pending;
            });
    }

    static QDBusMessage getProperty(const QString& path, const char* interface, const char* property)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            latin1(login1Service), path, latin1(propertiesInterface), QStringLiteral("Get"));
        message << latin1(interface) << latin1(property);
        return message;
    }

    static std::optional<bool> boolReply(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return boolValue(reply.arguments().first());
    }

    void start(const Options& options)
    {
        system.emplace(open(options.systemBusAddress, QDBusConnection::SystemBus, "system"));
        if (system->isConnected()) {
            watchSystemSleep();
            findSession(options.sessionID);
        } else {
            qCInfo(lcSleepEvents) << "No system bus: system sleep and session switches are not watched.";
        }
        session.emplace(open(options.sessionBusAddress, QDBusConnection::SessionBus, "session"));
        if (session->isConnected()) {
            watchScreenSavers();
        } else {
            qCInfo(lcSleepEvents) << "No session bus: the screens' sleep is not watched.";
        }
    }

    void watchSystemSleep()
    {
        system->connect(latin1(login1Service), latin1(login1Path), latin1(managerInterface),
            QStringLiteral("PrepareForSleep"), receiver.get(), SLOT(prepareForSleep(bool)));
        // The login manager's answer tells that it is there (and that the subscription, sent first, is in place).
        call(*system, getProperty(latin1(login1Path), managerInterface, "PreparingForSleep"),
            [this](const QDBusMessage& reply) {
                watched.systemSleep = boolReply(reply).has_value();
                if (!watched.systemSleep) {
                    qCInfo(lcSleepEvents) << "No login manager: system sleep and session switches are not watched.";
                }
            });
    }

    void findSession(const std::string& configuredID)
    {
        QDBusMessage byPID = QDBusMessage::createMethodCall(
            latin1(login1Service), latin1(login1Path), latin1(managerInterface), QStringLiteral("GetSessionByPID"));
        byPID << static_cast<uint>(::getpid());
        std::string id = configuredID;
        if (id.empty()) {
            const char* fromEnvironment = std::getenv("XDG_SESSION_ID");
            id = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "auto";
        }
        call(*system, byPID, [this, id](const QDBusMessage& reply) {
            if (const QString path = sessionPath(reply); !path.isEmpty()) {
                watchSession(path);
                return;
            }
            QDBusMessage byID = QDBusMessage::createMethodCall(
                latin1(login1Service), latin1(login1Path), latin1(managerInterface), QStringLiteral("GetSession"));
            byID << QString::fromStdString(id);
            call(*system, byID, [this](const QDBusMessage& answer) {
                if (const QString path = sessionPath(answer); !path.isEmpty()) {
                    watchSession(path);
                }
            });
        });
    }

    static QString sessionPath(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
        return path.startsWith(QLatin1String("/org/freedesktop/login1/session/")) ? path : QString();
    }

    void watchSession(const QString& path)
    {
        system->connect(latin1(login1Service), path, latin1(propertiesInterface), QStringLiteral("PropertiesChanged"),
            receiver.get(), SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        call(*system, getProperty(path, sessionInterface, "Active"), [this, path](const QDBusMessage& reply) {
            const auto active = boolReply(reply);
            if (!active) {
                system->disconnect(latin1(login1Service), path, latin1(propertiesInterface),
                    QStringLiteral("PropertiesChanged"), receiver.get(),
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
                return;
            }
            watchedSessionPath = path;
            watched.session = true;
            if (!sessionActive) {
                sessionActive = *active; // the state found at start is no change
            } else {
                sessionActiveChanged(*active);
            }
        });
    }

    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != QLatin1String(sessionInterface)) {
            return;
        }
        if (const auto found = changed.find(QStringLiteral("Active")); found != changed.end()) {
            if (const auto active = boolValue(found.value())) {
                sessionActiveChanged(*active);
            }
        } else if (invalidated.contains(QStringLiteral("Active")) && !watchedSessionPath.isEmpty()) {
            call(*system, getProperty(watchedSessionPath, sessionInterface, "Active"),
                [this](const QDBusMessage& reply) {
                    if (const auto active = boolReply(reply)) {
                        sessionActiveChanged(*active);
                    }
                });
        }
    }

    void sessionActiveChanged(bool active)
    {
        if (sessionActive == active) {
            return;
        }
        sessionActive = active;
        owner.post(active ? SleepEvent::sessionDidBecomeActive : SleepEvent::sessionDidResignActive);
    }

    void watchScreenSavers()
    {
        for (const ScreenSaverService& saver : screenSavers) {
            session->connect(latin1(saver.service), latin1(saver.path), latin1(saver.service),
                QStringLiteral("ActiveChanged"), receiver.get(), saver.slot);
        }
        // The bus's answer tells that the subscriptions, sent first, are in place.
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping"));
        call(*session, ping,
            [this](const QDBusMessage& reply) { watched.screenSaver = reply.type() == QDBusMessage::ReplyMessage; });
    }

    // The screens sleep while any screen saver is active.
    void screenSaverChanged(int source, bool active)
    {
        const bool wasAsleep = !activeScreenSavers.empty();
        if (active) {
            activeScreenSavers.insert(source);
        } else {
            activeScreenSavers.erase(source);
        }
        const bool asleep = !activeScreenSavers.empty();
        if (asleep != wasAsleep) {
            owner.post(asleep ? SleepEvent::screensDidSleep : SleepEvent::screensDidWake);
        }
    }

    DBusSleepEvents& owner;
    std::unique_ptr<SleepSignalReceiver> receiver = std::make_unique<SleepSignalReceiver>();
    // Made in `start()`: even an unconnected handle starts QtDBus's own thread.
    std::optional<QDBusConnection> system;
    std::optional<QDBusConnection> session;
    std::vector<QString> privateConnections;
    bool started = false;
    int pending = 0;
    Watched watched;
    QString watchedSessionPath;
    std::optional<bool> sessionActive;
    std::set<int> activeScreenSavers;
};

DBusSleepEvents::DBusSleepEvents(Options options)
    : m_options(std::move(options))
    , m_watcher(std::make_unique<Watcher>(*this))
{
}

DBusSleepEvents::~DBusSleepEvents() = default;

void DBusSleepEvents::start()
{
    if (m_watcher->started) {
        return;
    }
    m_watcher->started = true;
    m_watcher->start(m_options);
}

DBusSleepEvents::Watched DBusSleepEvents::watched() const
{
    return m_watcher->watched;
}

bool DBusSleepEvents::isSettingUp() const
{
    return m_watcher->pending > 0;
}

} // namespace quillfen

#include "DBusSleepEvents.moc"
