#pragma once

// A realtime voice service on 127.0.0.1 for tests: a WebSocket server that records the upgrade
// requests and every message it receives, and answers as the test scripts it (the provider events
// and the managed session messages). Plain HTTP requests on the same port (a provider's client-secret
// request) are recorded and answered by an HTTP handler. Header-only; include it by path. Needs Qt
// WebSockets and a QCoreApplication (see ensureCoreApplication()).

#include "tests/peers/LoopbackHttpPeer.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::testing {

class LoopbackRealtimePeer {
public:
    struct Upgrade {
        std::string target; // path and query
        std::string authorization;
    };
    // Called with each text message the program sent, on the socket it came on.
    using Handler = std::function<void(LoopbackRealtimePeer& peer, const std::string& text)>;

    LoopbackRealtimePeer()
        : m_server(QStringLiteral("realtime-peer"), QWebSocketServer::NonSecureMode)
    {
        ensureCoreApplication();
        // One listening port: a connection whose first request asks for a WebSocket upgrade is handed
        // to the WebSocket server, any other is answered as plain HTTP.
        m_tcp.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_tcp, &QTcpServer::newConnection, &m_tcp, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
                route(socket);
            }
        });
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    bool listening() const { return m_tcp.isListening(); }
    // The service's base address as the provider settings take it.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_tcp.serverPort()); }
    // A WebSocket address on this peer.
    std::string socketUrl(const std::string& target) const
    {
        return "ws://127.0.0.1:" + std::to_string(m_tcp.serverPort()) + target;
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers the plain HTTP requests; 404 for every one without it.
    void setHttpHandler(LoopbackHttpPeer::Handler handler) { m_httpHandler = std::move(handler); }
    const std::vector<RecordedHttpRequest>& httpRequests() const { return m_httpRequests; }
    const std::vector<Upgrade>& upgrades() const { return m_upgrades; }
    const std::vector<std::string>& received() const { return m_received; }
    // The messages received whose text contains `fragment`.
    std::vector<std::string> receivedContaining(const std::string& fragment) const
    {
        std::vector<std::string> found;
        for (const auto& text : m_received) {
            if (text.find(fragment) != std::string::npos) {
                found.push_back(text);
            }
        }
        return found;
    }
    int connectionCount() const { return static_cast<int>(m_upgrades.size()); }
    bool hasOpenConnection() const
    {
        return m_current != nullptr && m_current->state() == QAbstractSocket::ConnectedState;
    }

    // Sends to the newest connection.
    void sendText(const std::string& text)
    {
        if (m_current) {
            m_current->sendTextMessage(QString::fromStdString(text));
        }
    }
    void sendBinary(const std::string& bytes)
    {
        if (m_current) {
            m_current->sendBinaryMessage(QByteArray::fromStdString(bytes));
        }
    }
    // Closes the newest connection with a closing handshake.
    void closeConnection()
    {
        if (m_current) {
            m_current->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server going away"));
        }
    }

private:
    void route(QTcpSocket* socket)
    {
        auto isHttp = std::make_shared<bool>(false);
        auto buffer = std::make_shared<QByteArray>();
        auto routed = std::make_shared<QMetaObject::Connection>();
        *routed = QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, isHttp, buffer, routed] {
            if (!*isHttp) {
                // Looked at without reading until the head is whole.
                const QByteArray head = socket->peek(socket->bytesAvailable());
                const qsizetype headerEnd = head.indexOf("\r\n\r\n");
                if (headerEnd < 0) {
                    return;
                }
                if (head.left(headerEnd).toLower().contains("upgrade: websocket")) {
                    QObject::disconnect(*routed);
                    m_server.handleConnection(socket); // reads the handshake that is still unread
                    return;
                }
                *isHttp = true;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
            buffer->append(socket->readAll());
            while (auto request = LoopbackHttpPeer::takeRequest(*buffer)) {
                m_httpRequests.push_back(*request);
                const PeerResponse response = m_httpHandler ? m_httpHandler(*request) : PeerResponse{404, {}, "{}"};
                socket->write(LoopbackHttpPeer::encodedResponse(response));
            }
        });
    }

    void accept(QWebSocket* socket)
    {
        m_sockets.emplace_back(socket);
        m_current = socket;
        const QNetworkRequest request = socket->request();
        m_upgrades.push_back({request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString(),
            request.rawHeader("Authorization").toStdString()});
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString& text) {
            m_received.push_back(text.toStdString());
            if (m_handler && socket == m_current) {
                m_handler(*this, m_received.back());
            }
        });
    }

    QTcpServer m_tcp;
    QWebSocketServer m_server;
    LoopbackHttpPeer::Handler m_httpHandler;
    std::vector<RecordedHttpRequest> m_httpRequests;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    QWebSocket* m_current = nullptr;
    std::vector<Upgrade> m_upgrades;
    std::vector<std::string> m_received;
    Handler m_handler;
};

} // namespace quillfen::testing
