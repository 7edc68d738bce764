#include "Quillfen/App/SingleInstance.h"

#include "Quillfen/App/InstanceBusService.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "core/PrivateFolder.h"
#include "core/RuntimeDirectory.h"
#include "core/UniqueFd.h"
#include "platform/Notifications/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QUILLFEN_LOGGING_CATEGORY(lcInstance, "Instance")

namespace quillfen {

namespace {

constexpr const char* activateMember = "Activate";
constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView activateAnswer = "ok\n";
// A running instance may still be starting: its answer comes once its event loop runs.
constexpr int answerTimeoutMs = 30000;
// How long a start keeps trying when the running instance is between its claim and its listening.
constexpr int claimAttempts = 50;
constexpr unsigned long claimRetryMs = 200;
// What the instance gives the connections to its socket, so that a local process flooding it costs
// neither the processor nor the descriptors: at most this many are read at once (a newer one closes
// the oldest: a later start writes its request at once), each is closed when its request has not come
// in this time or within this many bytes, and while no descriptor is left the socket rests a moment.
constexpr std::size_t maximumClients = 16;
constexpr int clientTimeoutMs = 2000;
constexpr qsizetype largestRequestBytes = 1024;
constexpr int restWithoutDescriptorsMs = 200;

std::optional<QDBusConnection> sessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return std::nullopt;
    }
    return bus;
}

bool activateOverBus(QDBusConnection& bus, QString& error)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstance::serviceName),
        QString::fromLatin1(SingleInstance::objectPath), QString::fromLatin1(SingleInstance::interfaceName),
        QString::fromLatin1(activateMember));
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    error = reply.errorMessage();
    return false;
}

// A socket file's address; false when the path is too long for one.
bool socketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool activateOverSocket(const std::string& path, QString& error)
{
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        error = QStringLiteral("The socket's path is too long.");
        return false;
    }
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0
        || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error = systemError();
        return false;
    }
    if (::send(socket.get(), activateRequest.data(), static_cast<size_t>(activateRequest.size()), MSG_NOSIGNAL)
        != activateRequest.size()) {
        error = systemError();
        return false;
    }
    QByteArray answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    while (!answer.contains('\n')) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{socket.get(), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&watched, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            error = ready == 0 ? QStringLiteral("No answer came in time.") : systemError();
            return false;
        }
        char buffer[64];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(buffer, got);
    }
    if (answer != activateAnswer.toByteArray()) {
        error = QStringLiteral("The running instance closed the connection without an answer.");
        return false;
    }
    return true;
}

// The bus connection's library stops reading a connection while the messages it has read and not yet
// let go pass a bound (63 MiB by default), and resumes reading from the thread that lets the last of
// them go. What the program's own objects are sent on its session connection goes to the main thread,
// from where the bus thread's reading cannot be resumed: one signal over the bound would leave the
// connection deaf for good. The bound is set above the largest message a session bus passes
// (1,000,000,000 bytes by default). Calls to objects the program does not have are refused, and signals
// it does not follow let go, on the bus thread; what others may call (the instance's own object) has a
// connection of its own.
void keepTheBusReading(const QDBusConnection& bus)
{
    constexpr long largestHeldBytes = 4L * 1024 * 1024 * 1024;
    using SetMaximumReceivedSize = void (*)(void* connection, long size);
    static const auto setMaximumReceivedSize = [] {
        void* symbol = ::dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size");
        return reinterpret_cast<SetMaximumReceivedSize>(symbol);
    }();
    if (setMaximumReceivedSize != nullptr && bus.internalPointer() != nullptr) {
        setMaximumReceivedSize(bus.internalPointer(), largestHeldBytes);
    } else {
        qCWarning(lcInstance) << "The session bus connection keeps its own bound on the messages it holds";
    }
}

} // namespace

// The lock in the user's run-time folder and the socket beside it that later starts write to.
class SingleInstance::LocalServer {
public:
    explicit LocalServer(const std::string& folder)
        : lock(folder + "/instance.lock")
        , socketPath(folder + "/instance.socket")
    {
    }
    ~LocalServer()
    {
        m_clients.clear();
        m_listening.reset();
        if (m_socket.get() >= 0) {
            ::unlink(socketPath.c_str());
        }
    }

    bool listen(SingleInstance& owner)
    {
        sockaddr_un address{};
        if (!socketAddress(socketPath, address)) {
            qCWarning(lcInstance) << "The socket path is too long:" << QString::fromStdString(socketPath);
            return false;
        }
        ::unlink(socketPath.c_str()); // a socket left by an instance that was killed
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // Only the user may connect: the socket is made without any access for others.
        const mode_t previousMask = ::umask(0077);
        const bool bound = socket.get() >= 0
            && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::umask(previousMask);
        if (!bound || ::listen(socket.get(), 8) != 0) {
            qCWarning(lcInstance) << "Cannot listen on" << QString::fromStdString(socketPath) << ":" << systemError();
            return false;
        }
        m_socket = std::move(socket);
        m_listening = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
        QObject::connect(m_listening.get(), &QSocketNotifier::activated, m_listening.get(), [this, &owner] {
            for (std::size_t accepted = 0; accepted < maximumClients; ++accepted) {
                const int client = ::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        // The waiting connection stays readable: rest rather than spin on it.
                        m_listening->setEnabled(false);
                        QTimer::singleShot(
                            restWithoutDescriptorsMs, m_listening.get(), [this] { m_listening->setEnabled(true); });
                    }
                    return;
                }
                if (m_clients.size() >= maximumClients) {
                    close(m_order.front());
                }
                watch(client, owner);
            }
        });
        return true;
    }

    ExclusiveFileLock lock;
    std::string socketPath;

private:
    struct Client {
        explicit Client(int fd)
            : descriptor(fd)
            , notifier(fd, QSocketNotifier::Read)
        {
            timeout.setSingleShot(true);
            timeout.setInterval(clientTimeoutMs);
        }
        UniqueFd descriptor;
        QSocketNotifier notifier;
        QTimer timeout;
        QByteArray received;
    };

    // Closes the connection now (its notifier and timer go with it; none of their handlers runs).
    void close(int fd)
    {
        m_clients.erase(fd);
        m_order.erase(std::remove(m_order.begin(), m_order.end(), fd), m_order.end());
    }

    // Closes the connection from one of its own handlers, once that handler has returned.
    void closeSoon(Client& client, int fd)
    {
        client.notifier.setEnabled(false);
        client.timeout.stop();
        QMetaObject::invokeMethod(
            m_listening.get(),
            [this, fd, expected = &client] {
                if (const auto found = m_clients.find(fd);
                    found != m_clients.end() && found->second.get() == expected) {
                    close(fd);
                }
            },
            Qt::QueuedConnection);
    }

    // Reads a later start's request; anything else than the request closes the connection.
    void watch(int fd, SingleInstance& owner)
    {
        auto watched = std::make_unique<Client>(fd);
        QObject::connect(&watched->notifier, &QSocketNotifier::activated, &watched->notifier, [this, fd, &owner] {
            const auto found = m_clients.find(fd);
            if (found == m_clients.end()) {
                return;
            }
            Client& client = *found->second;
            char buffer[64];
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            if (got > 0) {
                client.received.append(buffer, got);
                if (!client.received.contains(activateRequest.toByteArray())) {
                    if (client.received.size() < largestRequestBytes) {
                        return;
                    }
                } else {
                    [[maybe_unused]] const auto sent
                        = ::send(fd, activateAnswer.data(), static_cast<size_t>(activateAnswer.size()), MSG_NOSIGNAL);
                    QMetaObject::invokeMethod(
                        m_listening.get(), [&owner] { owner.activate(); }, Qt::QueuedConnection);
                }
            }
            // Done with this connection (answered, closed by the other side, or not a request).
            closeSoon(client, fd);
        });
        QObject::connect(&watched->timeout, &QTimer::timeout, &watched->notifier, [this, fd] {
            if (const auto found = m_clients.find(fd); found != m_clients.end()) {
                closeSoon(*found->second, fd);
            }
        });
        watched->timeout.start();
        m_clients[fd] = std::move(watched);
        m_order.push_back(fd);
    }

    UniqueFd m_socket;
    std::unique_ptr<QSocketNotifier> m_listening;
    std::map<int, std::unique_ptr<Client>> m_clients;
    std::deque<int> m_order; // the connections from the oldest
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    const std::optional<std::string> folder = userRuntimeDirectory();
    QString lastError;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(claimRetryMs);
        }
        std::unique_ptr<SingleInstance> instance(new SingleInstance());

        // The lock in the run-time folder decides: it is the user's on this machine, as the power settings
        // the instance guards are. The bus name follows once the program runs (connecting to the bus is
        // not needed to show the window).
        if (folder) {
            instance->m_localServer = std::make_unique<LocalServer>(*folder);
            switch (instance->m_localServer->lock.state()) {
            case ExclusiveFileLock::State::held:
                if (!instance->claimProfile()) {
                    return {nullptr, 1};
                }
                if (!instance->m_localServer->listen(*instance)) {
                    qCWarning(lcInstance) << "Later starts cannot reach this instance's window";
                }
                instance->publishOnBus();
                return {std::move(instance), 0};
            case ExclusiveFileLock::State::heldByAnother: {
                const std::string socketPath = instance->m_localServer->socketPath;
                instance.reset();
                if (activateOverSocket(socketPath, lastError)) {
                    qCInfo(lcInstance) << "Zentrova already runs for this user: its window was brought forward";
                    return {nullptr, 0};
                }
                // The running instance may not listen (yet, or any more): it may still answer on the bus.
                if (auto bus = sessionBus(); bus && bus->interface()->isServiceRegistered(QLatin1String(serviceName))
                    && activateOverBus(*bus, lastError)) {
                    qCInfo(lcInstance) << "Zentrova already runs in this session: its window was brought forward";
                    return {nullptr, 0};
                }
                continue;
            }
            case ExclusiveFileLock::State::failed:
                qCWarning(lcInstance) << "Cannot take the instance lock in" << QString::fromStdString(*folder);
                instance->m_localServer.reset();
                break;
            }
        } else {
            qCWarning(lcInstance)
                << "No run-time folder for the instance lock: only the session bus detects other starts";
        }

        // Without the lock, the session bus's name decides between starts of one session (where there is a
        // session bus), and the profile's lock between programs on one profile, whatever their buses.
        instance->publishOnBus();
        switch (instance->m_busService ? instance->m_busService->claim() : InstanceBusService::Claim::noBus) {
        case InstanceBusService::Claim::owned:
        case InstanceBusService::Claim::noBus:
            if (!instance->claimProfile()) {
                return {nullptr, 1};
            }
            return {std::move(instance), 0};
        case InstanceBusService::Claim::ownedByAnother:
            instance.reset();
            if (auto bus = sessionBus(); bus && activateOverBus(*bus, lastError)) {
                qCInfo(lcInstance) << "Zentrova already runs in this session: its window was brought forward";
                return {nullptr, 0};
            }
            continue; // the owner is going away or not answering yet
        }
    }
    std::fprintf(stderr, "Zentrova is already running, but it did not answer the request to show its window (%s).\n",
        qPrintable(lastError));
    return {nullptr, 1};
}

void SingleInstance::publishOnBus()
{
    // The name is asked for on the service's own thread: the window does not wait for the bus.
    m_busService = std::make_unique<InstanceBusService>(serviceName, objectPath, interfaceName, [this] { activate(); });
    // The program's own session connection, which this does not make (its first user does, on the first
    // turn of the event loop at the latest), never stops reading.
    m_busPublication = std::make_unique<QObject>();
    QTimer::singleShot(0, m_busPublication.get(), [] {
        if (auto bus = sessionBus()) {
            keepTheBusReading(*bus);
        }
    });
}

bool SingleInstance::claimProfile()
{
    // The settings folder is the profile: programs of other sessions (another run-time folder) that use
    // it take the same lock there.
    const std::string folder = applicationConfigFolder();
    if (makeOwnerOnlyFolder(folder) != 0) {
        return true; // the settings store says what is wrong with the folder
    }
    m_profileLock = std::make_unique<ExclusiveFileLock>(folder + "/instance.lock");
    if (m_profileLock->state() != ExclusiveFileLock::State::heldByAnother) {
        return true;
    }
    const std::string refusal = "Zentrova is already running with this profile (" + folder
        + ") in another session. Quit it there first: two programs on one profile would overwrite each other's "
          "work.";
    std::fprintf(stderr, "%s\n", refusal.c_str());
    // Started from a menu, there is no terminal to read: the desktop's notification server shows it, or,
    // where none answers, a dialog does (no tray is needed for either).
    // The program ends next, so it may wait here for the server's answer, within the call's short limit.
    // The folder's name comes from the environment: shown as plain text.
    const QString shown = displayText(refusal);
    FreedesktopNotifications notifications;
    const bool notified = QCoro::waitFor([](FreedesktopNotifications& server, std::string body) -> QCoro::Task<bool> {
        auto showing = server.show("Zentrova", std::move(body), 0);
        const auto result = co_await std::move(showing);
        co_return result.ok();
    }(notifications, shown.toStdString()));
    if (!notified) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentrova"), shown, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setObjectName(QStringLiteral("profileInUseDialog"));
        box.exec();
    }
    return false;
}

void SingleInstance::bringForwardOnRequest(QWidget& window)
{
    m_window = &window;
}

void SingleInstance::activate()
{
    qCInfo(lcInstance) << "Another start asked for the main window";
    if (!m_window) {
        return;
    }
    m_window->show();
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

} // namespace quillfen
