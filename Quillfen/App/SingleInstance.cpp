#include "Quillfen/App/SingleInstance.h"

#include "Quillfen/Foundation/Logging.h"
#include "core/RuntimeDirectory.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>
#include <optional>
#include <string>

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

bool activateOverSocket(const QString& path, QString& error)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) {
        error = socket.errorString();
        return false;
    }
    socket.write(activateRequest.data(), activateRequest.size());
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(answerTimeoutMs)) {
        answer += socket.readAll();
    }
    if (answer != activateAnswer.toByteArray()) {
        error = socket.errorString();
        return false;
    }
    return true;
}

} // namespace

// The instance's object on the session bus: one method, Activate, without arguments.
class SingleInstance::BusObject final : public QDBusVirtualObject {
public:
    explicit BusObject(SingleInstance& owner)
        : m_owner(owner)
    {
    }

    QString introspect(const QString& path) const override
    {
        if (path != QLatin1String(objectPath)) {
            return {};
        }
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"/></interface>")
            .arg(QLatin1String(interfaceName), QLatin1String(activateMember));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(interfaceName) || message.member() != QLatin1String(activateMember)) {
            return false;
        }
        connection.send(message.createReply());
        QMetaObject::invokeMethod(
            this, [this] { m_owner.activate(); }, Qt::QueuedConnection);
        return true;
    }

private:
    SingleInstance& m_owner;
};

// The lock in the user's run-time folder and the socket beside it that later starts write to.
class SingleInstance::LocalServer {
public:
    explicit LocalServer(const std::string& folder)
        : lock(folder + "/instance.lock")
        , socketPath(QString::fromStdString(folder + "/instance.socket"))
    {
    }

    bool listen(SingleInstance& owner)
    {
        QLocalServer::removeServer(socketPath); // a socket left by an instance that was killed
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server.listen(socketPath)) {
            qCWarning(lcInstance) << "Cannot listen on" << socketPath << ":" << server.errorString();
            return false;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &owner] {
            while (QLocalSocket* client = server.nextPendingConnection()) {
                QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                QObject::connect(client, &QLocalSocket::readyRead, client, [client, &owner] {
                    if (!client->readAll().contains(activateRequest.toByteArray())) {
                        client->disconnectFromServer();
                        return;
                    }
                    client->write(activateAnswer.data(), activateAnswer.size());
                    client->flush();
                    client->disconnectFromServer();
                    owner.activate();
                });
            }
        });
        return true;
    }

    ExclusiveFileLock lock;
    QString socketPath;
    QLocalServer server;
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (m_busObject) {
        if (auto bus = sessionBus()) {
            bus->unregisterObject(QLatin1String(objectPath));
            bus->interface()->unregisterService(QLatin1String(serviceName));
        }
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    const std::optional<std::string> folder = userRuntimeDirectory();
    QString lastError;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(claimRetryMs);
        }
        std::unique_ptr<SingleInstance> instance(new SingleInstance());

        // The session bus's name, where there is a session bus.
        auto bus = sessionBus();
        if (bus) {
            instance->m_busObject = std::make_unique<BusObject>(*instance);
            bus->registerVirtualObject(QLatin1String(objectPath), instance->m_busObject.get());
            const auto registered = bus->interface()->registerService(QLatin1String(serviceName),
                QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
            if (!registered.isValid() || registered.value() != QDBusConnectionInterface::ServiceRegistered) {
                bus->unregisterObject(QLatin1String(objectPath));
                instance->m_busObject.reset();
                if (registered.isValid() && activateOverBus(*bus, lastError)) {
                    qCInfo(lcInstance) << "Zentrova already runs in this session: its window was brought forward";
                    return {nullptr, 0};
                }
                if (registered.isValid()) {
                    continue; // the owner is going away or not answering yet
                }
            }
        }

        // The lock in the run-time folder, also with a bus: an instance without one holds only this.
        if (!folder) {
            qCWarning(lcInstance) << "No run-time folder for the instance lock: other starts are not detected";
            return {std::move(instance), 0};
        }
        instance->m_localServer = std::make_unique<LocalServer>(*folder);
        switch (instance->m_localServer->lock.state()) {
        case ExclusiveFileLock::State::held:
            if (!instance->m_localServer->listen(*instance)) {
                qCWarning(lcInstance) << "Later starts cannot reach this instance's window";
            }
            return {std::move(instance), 0};
        case ExclusiveFileLock::State::failed:
            qCWarning(lcInstance) << "Cannot take the instance lock in" << QString::fromStdString(*folder);
            return {std::move(instance), 0};
        case ExclusiveFileLock::State::heldByAnother:
            break;
        }
        const QString socketPath = instance->m_localServer->socketPath;
        instance.reset(); // gives the bus name back, if it was taken
        if (activateOverSocket(socketPath, lastError)) {
            qCInfo(lcInstance) << "Zentrova already runs for this user: its window was brought forward";
            return {nullptr, 0};
        }
    }
    std::fprintf(stderr, "Zentrova is already running, but it did not answer the request to show its window (%s).\n",
        qPrintable(lastError));
    return {nullptr, 1};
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
