#pragma once

// A loopback server for tests that sends an answer without end: an HTTP answer in chunks (no
// Content-Length), one long WebSocket message or endless small ones, as fast as the client takes it or a few bytes at a
// time. It counts what the client took, so a test can see where the client stopped it. Each
// connection gets the same answer. Header-only; include it by path. Needs a QCoreApplication (see
// ensureCoreApplication()).

#include "tests/peers/LoopbackHttpPeer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillfen::testing {

class LoopbackStreamingPeer {
public:
    enum class Protocol { httpChunked, webSocketOneFrame, webSocketFragments, webSocketMessages };

    struct Stream {
        Protocol protocol = Protocol::httpChunked;
        // The body or message length the answer would have if nobody stopped it.
        std::uint64_t totalBytes = 0;
        // Bytes per chunk (or WebSocket fragment).
        std::size_t chunkBytes = 64 * 1024;
        // Zero: as fast as the client takes them; else one chunk each interval.
        std::chrono::milliseconds interval{0};
        // The body's byte at an offset; 'x' throughout when not given.
        std::function<char(std::uint64_t)> byteAt{};
    };

    explicit LoopbackStreamingPeer(Stream stream)
        : m_stream(stream)
    {
        ensureCoreApplication();
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    std::string httpUrl(const std::string& target = "/stream") const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + target;
    }
    std::string webSocketUrl(const std::string& target = "/socket") const
    {
        return "ws://127.0.0.1:" + std::to_string(m_server.serverPort()) + target;
    }
    // Body bytes the client's side took off the server's socket (after the headers or handshake).
    std::uint64_t bytesTaken() const { return m_taken; }
    // Whether a client closed its connection before the whole answer was sent.
    bool cutOff() const { return m_cutOff; }

private:
    struct Connection {
        QByteArray request;
        bool answering = false;
        std::uint64_t queued = 0; // body bytes handed to the socket
        std::uint64_t headerBytes = 0;
        std::uint64_t written = 0; // all bytes the socket wrote
        QTimer timer;
    };

    void accept(QTcpSocket* socket)
    {
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, connection] {
            connection->timer.stop();
            if (connection->queued < m_stream.totalBytes) {
                m_cutOff = true;
            }
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, connection](qint64 bytes) {
            const std::uint64_t before = connection->written;
            connection->written += static_cast<std::uint64_t>(bytes);
            const std::uint64_t header = connection->headerBytes;
            if (connection->written > header) {
                m_taken += connection->written - std::max(before, header);
            }
            if (m_stream.interval.count() == 0) {
                pump(*socket, *connection);
            }
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->request.append(socket->readAll());
            if (connection->answering || !connection->request.contains("\r\n\r\n")) {
                return;
            }
            connection->answering = true;
            const QByteArray head = answerHead(connection->request);
            connection->headerBytes = static_cast<std::uint64_t>(head.size());
            socket->write(head);
            if (m_stream.interval.count() == 0) {
                pump(*socket, *connection);
                return;
            }
            connection->timer.setInterval(m_stream.interval);
            QObject::connect(&connection->timer, &QTimer::timeout, socket,
                [this, socket, connection] { writeChunk(*socket, *connection); });
            connection->timer.start();
        });
    }

    QByteArray answerHead(const QByteArray& request) const
    {
        if (m_stream.protocol == Protocol::httpChunked) {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        }
        QByteArray key;
        for (const QByteArray& line : request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:")) {
                key = line.mid(line.indexOf(':') + 1).trimmed();
            }
        }
        const QByteArray accept
            = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                  .toBase64();
        QByteArray head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: "
            + accept + "\r\n\r\n";
        if (m_stream.protocol == Protocol::webSocketOneFrame) {
            // One final binary frame that declares the whole length; its payload follows in chunks.
            head += frameHeader(0x82, m_stream.totalBytes);
        }
        return head;
    }

    // A server's frame header (unmasked), its length in the shortest form.
    static QByteArray frameHeader(unsigned char first, std::uint64_t length)
    {
        QByteArray header;
        header.append(static_cast<char>(first));
        int lengthBytes = 0;
        if (length < 126) {
            header.append(static_cast<char>(length));
        } else if (length <= 0xFFFF) {
            header.append(static_cast<char>(126));
            lengthBytes = 2;
        } else {
            header.append(static_cast<char>(127));
            lengthBytes = 8;
        }
        for (int shift = 8 * (lengthBytes - 1); shift >= 0; shift -= 8) {
            header.append(static_cast<char>((length >> shift) & 0xFF));
        }
        return header;
    }

    // Keeps a little written ahead of what the socket has sent.
    void pump(QTcpSocket& socket, Connection& connection)
    {
        while (socket.state() == QAbstractSocket::ConnectedState && connection.answering
            && socket.bytesToWrite() < static_cast<qint64>(4 * m_stream.chunkBytes)
            && connection.queued < m_stream.totalBytes) {
            writeChunk(socket, connection);
        }
    }

    void writeChunk(QTcpSocket& socket, Connection& connection)
    {
        if (socket.state() != QAbstractSocket::ConnectedState || connection.queued >= m_stream.totalBytes) {
            connection.timer.stop();
            return;
        }
        const std::uint64_t left = m_stream.totalBytes - connection.queued;
        const auto size = static_cast<qsizetype>(std::min<std::uint64_t>(left, m_stream.chunkBytes));
        const bool last = static_cast<std::uint64_t>(size) == left;
        QByteArray payload(size, 'x');
        if (m_stream.byteAt) {
            for (qsizetype i = 0; i < size; ++i) {
                payload[i] = m_stream.byteAt(connection.queued + static_cast<std::uint64_t>(i));
            }
        }
        QByteArray out;
        switch (m_stream.protocol) {
        case Protocol::httpChunked:
            out = QByteArray::number(static_cast<qlonglong>(size), 16) + "\r\n" + payload + "\r\n";
            if (last) {
                out += "0\r\n\r\n";
            }
            break;
        case Protocol::webSocketOneFrame:
            out = payload;
            break;
        case Protocol::webSocketMessages:
            // Each chunk a whole binary message of its own.
            out = frameHeader(0x82, static_cast<std::uint64_t>(size)) + payload;
            break;
        case Protocol::webSocketFragments:
            // Binary first, continuations after; the last one is final.
            out = frameHeader(static_cast<unsigned char>((last ? 0x80 : 0x00) | (connection.queued == 0 ? 0x2 : 0x0)),
                      static_cast<std::uint64_t>(size))
                + payload;
            break;
        }
        connection.queued += static_cast<std::uint64_t>(size);
        socket.write(out);
    }

    Stream m_stream;
    QTcpServer m_server;
    std::uint64_t m_taken = 0;
    bool m_cutOff = false;
};

} // namespace quillfen::testing
