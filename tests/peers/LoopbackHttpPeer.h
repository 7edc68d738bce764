#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (or another loopback address) for tests: records every request
// and answers from a handler.
// Header-only; include it by path. Needs a QCoreApplication (see ensureCoreApplication()).

#include <QCoroTask>
#include <clocale>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::testing {

// The process's QCoreApplication, created on first use when there is none.
inline QCoreApplication& ensureCoreApplication()
{
    if (auto* existing = QCoreApplication::instance()) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "quillfen-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return application;
}

namespace detail {
template <typename T> QCoro::Task<> storeTaskResult(QCoro::Task<T> task, std::optional<T>* out, QEventLoop* loop)
{
    out->emplace(co_await std::move(task));
    loop->quit();
}
} // namespace detail

// Runs a task to its end on a local event loop and returns its result (which need not be
// default-constructible).
template <typename T> T waitForTask(QCoro::Task<T> task)
{
    ensureCoreApplication();
    std::optional<T> result;
    QEventLoop loop;
    auto runner = detail::storeTaskResult(std::move(task), &result, &loop);
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

struct RecordedHttpRequest {
    std::string method;
    std::string target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return std::nullopt;
    }
};

struct PeerResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Never answer (the connection stays open and silent).
    bool silent = false;
    // Answer only when the test releases the held answers (see LoopbackHttpPeer::releaseHeld).
    bool held = false;
    // Send the body in chunks (Transfer-Encoding: chunked) instead of with a stated length.
    bool chunked = false;
    // Send the head and only this many bytes of the body as framed (chunk lines included), then
    // close the connection: an answer cut half way.
    std::optional<std::size_t> cutAfterBodyBytes = std::nullopt;
    // With a cut: end the connection with a reset (RST) once those bytes have gone, not with a close.
    bool resetAtCut = false;
};

class LoopbackHttpPeer {
public:
    using Handler = std::function<PeerResponse(const RecordedHttpRequest&)>;

    // Listens on `address` (127.0.0.1 unless another loopback address is given, such as 127.0.0.2 for a
    // second host).
    explicit LoopbackHttpPeer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        ensureCoreApplication();
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    std::string baseUrl() const
    {
        return "http://" + m_server.serverAddress().toString().toStdString() + ":"
            + std::to_string(m_server.serverPort());
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const std::vector<RecordedHttpRequest>& requests() const { return m_requests; }
    // Answers held back and not yet released.
    std::size_t heldCount() const { return m_held.size(); }
    // Sends every held answer whose client is still connected, in the order the requests came, at once
    // (written to the system before this returns).
    void releaseHeld()
    {
        auto held = std::move(m_held);
        m_held.clear();
        for (const auto& [socket, response] : held) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(encodedResponse(response));
                socket->flush();
                if (response.cutAfterBodyBytes) {
                    cut(socket, response.resetAtCut);
                }
            }
        }
    }

private:
    void accept(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            while (auto request = takeRequest(*buffer)) {
                m_requests.push_back(*request);
                const PeerResponse response = m_handler ? m_handler(*request) : PeerResponse{404, {}, "{}"};
                if (response.silent) {
                    continue;
                }
                if (response.held) {
                    m_held.emplace_back(QPointer<QTcpSocket>(socket), response);
                    continue;
                }
                socket->write(encodedResponse(response));
                if (response.cutAfterBodyBytes) {
                    cut(socket, response.resetAtCut);
                    return;
                }
            }
        });
    }

    // Ends the connection once what was written has gone: with a close, or with a reset (a linger of
    // nothing makes the system answer the close with RST).
    static void cut(QTcpSocket* socket, bool reset)
    {
        if (!reset) {
            socket->disconnectFromHost();
            return;
        }
        const auto resetNow = [socket] {
            const linger abrupt{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof(abrupt));
            socket->abort();
        };
        socket->flush();
        if (socket->bytesToWrite() == 0) {
            resetNow();
            return;
        }
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, resetNow] {
            if (socket->bytesToWrite() == 0) {
                resetNow();
            }
        });
    }

public:
    // The bytes of a response (JSON unless the response names its type).
    static QByteArray encodedResponse(const PeerResponse& response)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        bool hasType = false;
        for (const auto& [name, value] : response.headers) {
            out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
            hasType = hasType || name == "Content-Type";
        }
        if (!hasType) {
            out += "Content-Type: application/json\r\n";
        }
        QByteArray body;
        if (response.chunked) {
            out += "Transfer-Encoding: chunked\r\n";
            constexpr std::size_t chunkBytes = 1000;
            for (std::size_t at = 0; at < response.body.size(); at += chunkBytes) {
                const std::string chunk = response.body.substr(at, chunkBytes);
                body += QByteArray::number(static_cast<qulonglong>(chunk.size()), 16) + "\r\n"
                    + QByteArray::fromStdString(chunk) + "\r\n";
            }
            body += "0\r\n\r\n";
        } else {
            out += "Content-Length: " + QByteArray::number(static_cast<qulonglong>(response.body.size())) + "\r\n";
            body = QByteArray::fromStdString(response.body);
        }
        if (response.cutAfterBodyBytes) {
            body.truncate(static_cast<qsizetype>(std::min<std::size_t>(*response.cutAfterBodyBytes, body.size())));
        }
        out += "\r\n";
        out += body;
        return out;
    }

    // Takes one complete request off the front of the buffer.
    static std::optional<RecordedHttpRequest> takeRequest(QByteArray& buffer)
    {
        const auto headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return std::nullopt;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedHttpRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0).toStdString();
        request.target = requestLine.value(1).toStdString();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const auto colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const std::string name = line.left(colon).trimmed().toStdString();
            const std::string value = line.mid(colon + 1).trimmed().toStdString();
            request.headers.emplace_back(name, value);
            if (QByteArray::fromStdString(name).toLower() == "content-length") {
                length = QByteArray::fromStdString(value).toLongLong();
            }
        }
        const qsizetype total = headerEnd + 4 + length;
        if (buffer.size() < total) {
            return std::nullopt;
        }
        request.body = buffer.mid(headerEnd + 4, length).toStdString();
        buffer.remove(0, total);
        return request;
    }

private:
    QTcpServer m_server;
    Handler m_handler;
    std::vector<RecordedHttpRequest> m_requests;
    std::vector<std::pair<QPointer<QTcpSocket>, PeerResponse>> m_held;
};

} // namespace quillfen::testing
