// WebSockets over Qt's network stack, in the network module: QtWebSockets is loaded with the first
// socket, not when the program starts.

#include "Quillfen/Foundation/WebSocketTransport.h"
#include "core/Copied.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <coroutine>
#include <deque>
#include <utility>
#include <vector>

namespace quillfen {

namespace {

// The socket and what it has received; lives on the thread that made it (the main thread).
class QtWebSocketTask final : public QObject, public WebSocketTask {
public:
    QtWebSocketTask(const HttpRequest& request, std::size_t maximumMessageBytes)
        : m_request(request)
        , m_maximumQueuedBytes(queuedMessagesFactor * maximumMessageBytes)
    {
        m_socket.setMaxAllowedIncomingMessageSize(static_cast<quint64>(maximumMessageBytes));
        m_socket.setMaxAllowedIncomingFrameSize(static_cast<quint64>(maximumMessageBytes));
        connect(&m_socket, &QWebSocket::connected, this, [this] {
            m_open = true;
            notifyWaiters();
        });
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            queue({WebSocketFrame::Kind::text, text.toStdString()});
        });
        connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
            queue({WebSocketFrame::Kind::binary, data.toStdString()});
        });
        connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                fail({WebSocketError::Kind::failed,
                    "The voice connection failed: " + m_socket.errorString().toStdString()});
            });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] {
            // Qt refuses a frame or message over the limits as it arrives and closes with this code.
            if (m_socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
                fail({WebSocketError::Kind::failed, "A message from the server was too large."});
                return;
            }
            const QString reason = m_socket.closeReason();
            fail({WebSocketError::Kind::closed,
                reason.isEmpty() ? std::string("The server closed the connection.")
                                 : "The server closed the connection: " + reason.toStdString()});
        });
    }

    void resume() override
    {
        if (m_started) {
            return;
        }
        m_started = true;
        const QUrl url(QString::fromStdString(m_request.url), QUrl::StrictMode);
        if (!url.isValid() || !isAllowedAddress(url)) {
            fail({WebSocketError::Kind::failed, "The connection address is not allowed."});
            return;
        }
        for (const auto& [name, value] : m_request.headers) {
            if (breaksHeaderLine(name) || breaksHeaderLine(value)) {
                fail({WebSocketError::Kind::failed,
                    "A request header holds a line break; the connection was not made."});
                return;
            }
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(static_cast<int>(m_request.timeout.count()));
        for (const auto& [name, value] : m_request.headers) {
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        }
        m_socket.open(request);
    }

    QCoro::Task<std::optional<WebSocketError>> sendText(std::string text) override
    {
        while (!m_open && !m_error) {
            co_await Change{this};
        }
        if (m_error) {
            co_return copied(m_error);
        }
        const QString message = QString::fromStdString(text);
        if (m_socket.sendTextMessage(message) < 0) {
            co_return WebSocketError{WebSocketError::Kind::failed, "The message could not be sent."};
        }
        co_return std::nullopt;
    }

    QCoro::Task<Result<WebSocketFrame, WebSocketError>> receive() override
    {
        while (m_frames.empty() && !m_error) {
            co_await Change{this};
        }
        if (!m_frames.empty()) {
            WebSocketFrame frame = std::move(m_frames.front());
            m_frames.pop_front();
            m_queuedBytes -= frame.data.size();
            co_return frame;
        }
        co_return Failure(*m_error);
    }

    void cancel(int closeCode) override
    {
        if (!m_error) {
            m_error = WebSocketError{WebSocketError::Kind::cancelled, "The connection was cancelled."};
        }
        m_frames.clear();
        m_queuedBytes = 0;
        m_socket.close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
        notifyWaiters();
    }

private:
    // Waits for the next change of the socket (opened, a message, a failure). The waiter is resumed
    // from the event loop, never from inside the socket's own signal.
    struct Change {
        QtWebSocketTask* task;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { task->m_waiters.push_back(handle); }
        void await_resume() const { }
    };

    // Keeps a message for the reader. Messages the reader has not taken hold at most a few messages'
    // worth of bytes: a server that sends faster than they are read fails the socket.
    void queue(WebSocketFrame frame)
    {
        if (m_error) {
            return;
        }
        if (m_queuedBytes + frame.data.size() > m_maximumQueuedBytes) {
            m_frames.clear();
            m_queuedBytes = 0;
            fail({WebSocketError::Kind::failed, "The server sent messages faster than they could be read."});
            m_socket.abort();
            return;
        }
        m_queuedBytes += frame.data.size();
        m_frames.push_back(std::move(frame));
        notifyWaiters();
    }

    void notifyWaiters()
    {
        for (const auto handle : std::exchange(m_waiters, {})) {
            QMetaObject::invokeMethod(
                this, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    // wss always; plain ws only to this machine.
    static bool isAllowedAddress(const QUrl& url)
    {
        if (url.host().isEmpty() || !url.userInfo().isEmpty()) {
            return false;
        }
        if (url.scheme() == QLatin1String("wss")) {
            return true;
        }
        return url.scheme() == QLatin1String("ws")
            && (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
                || QHostAddress(url.host()).isLoopback());
    }

    void fail(WebSocketError error)
    {
        if (!m_error) {
            m_error = std::move(error);
        }
        notifyWaiters();
    }

    // How many of the largest messages the reader may have waiting.
    static constexpr std::size_t queuedMessagesFactor = 4;

    HttpRequest m_request;
    std::size_t m_maximumQueuedBytes;
    std::size_t m_queuedBytes = 0;
    QWebSocket m_socket;
    std::deque<WebSocketFrame> m_frames;
    std::optional<WebSocketError> m_error;
    bool m_open = false;
    bool m_started = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

class QtWebSocketTransport final : public WebSocketTransport {
public:
    std::shared_ptr<WebSocketTask> webSocketTask(const HttpRequest& request, std::size_t maximumMessageBytes) override
    {
        return std::make_shared<QtWebSocketTask>(request, maximumMessageBytes);
    }
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::WebSocketTransport* quillfenMakeNetworkWebSocketTransport()
{
    return new quillfen::QtWebSocketTransport();
}
