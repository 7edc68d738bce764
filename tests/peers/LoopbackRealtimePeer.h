#pragma once

// A realtime voice service on 127.0.0.1 for tests: a WebSocket server that records the upgrade
// requests and every message it receives, and answers as the test scripts it (the provider events
// and the managed session messages). Header-only; include it by path. Needs Qt WebSockets and a
// QCoreApplication (see ensureCoreApplication()).

#include "tests/peers/LoopbackHttpPeer.h"

#include <QHostAddress>
#include <QNetworkRequest>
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
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    // The service's base address as the provider settings take it.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    // A WebSocket address on this peer.
    std::string socketUrl(const std::string& target) const
    {
        return "ws://127.0.0.1:" + std::to_string(m_server.serverPort()) + target;
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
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

    QWebSocketServer m_server;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    QWebSocket* m_current = nullptr;
    std::vector<Upgrade> m_upgrades;
    std::vector<std::string> m_received;
    Handler m_handler;
};

} // namespace quillfen::testing
