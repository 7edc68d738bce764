/*
 * Asks the login manager over D-Bus for a delay lock on the shutdown and calls back once when a
 * shutdown is announced. Starting subscribes to the signal and then sends the lock request without
 * waiting, so the answer arrives later through the event loop. The lock is a file descriptor that
 * is held until the watch is destroyed. Without a bus or a lock the program carries on, and the
 * log says what is lacking.
 */
#include "platform/SessionEnd/LogindShutdownWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QObject>

#include <optional>

Q_LOGGING_CATEGORY(lcSessionEnd, "com.quillfen.Halvane.SessionEnd")

namespace quillfen {

namespace {

constexpr auto login1Service = "org.freedesktop.login1";
constexpr auto login1Path = "/org/freedesktop/login1";
constexpr auto managerInterface = "org.freedesktop.login1.Manager";

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// The receiving end of the subscribed signal, on the main thread.
class ShutdownSignalReceiver final : public QObject {
    Q_OBJECT

public:
    // Must be set before the signal can arrive, since the slot calls it unchecked; the watcher's
    // constructor does so.
    std::function<void(bool)> received;

public Q_SLOTS:
    void prepareForShutdown(bool starting) { received(starting); }
};

} // namespace

// The state behind the watch. Its callbacks capture `this`, so it must stay at one address, which
// the owning pointer ensures.
struct LogindShutdownWatch::Watcher {
    Watcher(std::function<void()> starting, Options options_)
        : shutdownStarting(std::move(starting))
        , options(std::move(options_))
    {
        receiver->received = [this](bool shuttingDown) {
            // The signal carries false when a shutdown was called off or is over; that is ignored,
            // and so is a repeated announcement.
            if (!shuttingDown || announced) {
                return;
            }
            // Set before the callback runs, so a second signal delivered while it is still running
            // does not call it again.
            announced = true;
            qCInfo(lcSessionEnd) << "The system is shutting down: the program ends.";
            shutdownStarting();
        };
    }

    ~Watcher()
    {
        // An unanswered call goes with the receiver, so its answer reaches nothing; the lock's descriptor
        // closes with `lock`, which gives the lock back.
        receiver.reset();
        lock.reset();
        // The name is set only for a private connection. The shared system bus may serve other
        // parts of the process and is left open.
        if (!connectionName.isEmpty()) {
            QDBusConnection::disconnectFromBus(connectionName);
        }
    }

    void start()
    {
        if (options.systemBusAddress.empty()) {
            bus.emplace(QDBusConnection::systemBus());
        } else {
            connectionName = QStringLiteral("quillfen-shutdown-watch");
            bus.emplace(
                QDBusConnection::connectToBus(QString::fromStdString(options.systemBusAddress), connectionName));
        }
        if (!bus->isConnected()) {
            qCInfo(lcSessionEnd) << "No system bus: the system's shutdown is not watched.";
            return;
        }
        // The subscription goes first, so that no announcement made after the lock is taken is missed.
        bus->connect(latin1(login1Service), latin1(login1Path), latin1(managerInterface),
            QStringLiteral("PrepareForShutdown"), receiver.get(), SLOT(prepareForShutdown(bool)));
        QDBusMessage inhibit = QDBusMessage::createMethodCall(
            latin1(login1Service), latin1(login1Path), latin1(managerInterface), QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("shutdown") << QString::fromStdString(options.applicationName)
                << QStringLiteral("Keeping the open work") << QStringLiteral("delay");
        // Raised before the call goes out and lowered by any answer, including an error, so it is
        // above zero just while an answer is outstanding.
        ++pending;
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(inhibit), receiver.get());
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, receiver.get(), [this](QDBusPendingCallWatcher* finished) {
                // The watcher is still emitting its signal here, so it is deleted later by the
                // event loop and not at once.
                finished->deleteLater();
                --pending;
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
                    if (descriptor.isValid()) {
                        // The stored copy keeps the descriptor open after the reply is gone. The
                        // login manager regards the lock as held for as long as that descriptor is
                        // open.
                        lock.emplace(descriptor);
                        return;
                    }
                }
                // Without the lock the announcement still ends the program, only with no time granted.
                qCInfo(lcSessionEnd) << "The login manager gave no delay lock on the shutdown:" << reply.errorMessage();
            });
    }

    std::function<void()> shutdownStarting;
    Options options;
    std::unique_ptr<ShutdownSignalReceiver> receiver = std::make_unique<ShutdownSignalReceiver>();
    std::optional<QDBusConnection> bus;
    QString connectionName;
    std::optional<QDBusUnixFileDescriptor> lock;
    bool started = false;
    bool announced = false;
    int pending = 0;
};

LogindShutdownWatch::LogindShutdownWatch(std::function<void()> shutdownStarting)
    : LogindShutdownWatch(std::move(shutdownStarting), Options())
{
}

LogindShutdownWatch::LogindShutdownWatch(std::function<void()> shutdownStarting, Options options)
    : m_watcher(std::make_unique<Watcher>(std::move(shutdownStarting), std::move(options)))
{
}

LogindShutdownWatch::~LogindShutdownWatch() = default;

void LogindShutdownWatch::start()
{
    // Only the first call has an effect, even if it found no bus; a later call does not try again.
    if (m_watcher->started) {
        return;
    }
    m_watcher->started = true;
    m_watcher->start();
}

bool LogindShutdownWatch::holdsDelayLock() const
{
    // False until the answer has arrived, so right after starting it does not yet mean that the
    // lock was refused.
    return m_watcher->lock.has_value();
}

bool LogindShutdownWatch::isSettingUp() const
{
    return m_watcher->pending > 0;
}

} // namespace quillfen

#include "LogindShutdownWatch.moc"
