// The HTTP transport over Qt's network stack, in a module of its own: QtNetwork and what it brings
// (Kerberos, the proxy resolver, TLS) are loaded with the first request, not when the program starts.

#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quillfen {

namespace {

// How much of an answer the network thread reads ahead of the reply's reader.
constexpr qint64 readAheadBytes = 256 * 1024;

HttpError networkError(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return {HttpError::Kind::connectionFailed, "The server could not be found."};
    case QNetworkReply::ConnectionRefusedError:
        return {HttpError::Kind::connectionFailed, "The server refused the connection."};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {HttpError::Kind::connectionFailed, "The network connection was lost."};
    case QNetworkReply::TimeoutError:
        return {HttpError::Kind::timedOut, "The request timed out."};
    case QNetworkReply::OperationCanceledError:
        return {HttpError::Kind::cancelled, "The request was cancelled."};
    case QNetworkReply::SslHandshakeFailedError:
        return {HttpError::Kind::tlsFailed, "A secure connection to the server could not be made."};
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {HttpError::Kind::other, "The server redirected the request too often or to an insecure address."};
    default:
        return {HttpError::Kind::other, "The network request failed."};
    }
}

// Whether a reply's error says the transfer itself failed (the connection, a proxy, the protocol), as
// against an HTTP error status, which Qt reports as an error too but whose answer is whole.
bool isTransferFailure(QNetworkReply::NetworkError code)
{
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied)
        || code == QNetworkReply::ProtocolFailure;
}

// Whether the body that arrived is shorter than the length the answer states. Only an answer sent as
// it is counts: a compressed one states the length of the packed bytes, which Qt unpacks, and answers with no body
// (1xx, 204, 304) state none of theirs.
bool isShorterThanStated(const QNetworkReply& reply, std::size_t received, int status)
{
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        return false;
    }
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        return false;
    }
    if (!reply.hasRawHeader("Content-Length") || reply.rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        return false;
    }
    bool ok = false;
    const qulonglong stated = reply.rawHeader("Content-Length").trimmed().toULongLong(&ok);
    return ok && received < stated;
}

// Holds the network thread at the start of a request until the reply's read buffer has its size.
//
// A reply's read buffer has no bound on the network thread until the size set on the reply reaches
// that thread, behind the request's start, and a size set before the start never reaches it. When
// this thread is held up between the start and the size (a busy machine), the network thread may
// already be reading the answer, and a fast answer keeps it reading the socket without end, so that
// the size never arrives and the whole answer is taken into memory. So the object that runs the
// request on the network thread (Qt's QHttpThreadDelegate) is given a wait ahead of its start, as it
// moves there, which ends once the size has been set behind the start.
class RequestStartGate final : public QObject {
public:
    RequestStartGate()
    {
        if (QCoreApplication* application = QCoreApplication::instance();
            application != nullptr && application->thread() == thread()) {
            application->installEventFilter(this);
            m_watching = true;
        }
    }
    ~RequestStartGate() override { open(); }
    RequestStartGate(const RequestStartGate&) = delete;
    RequestStartGate& operator=(const RequestStartGate&) = delete;

    // Whether the request has started on the network thread.
    bool started() const { return m_held; }
    // Lets the network thread go on.
    void open()
    {
        if (m_watching) {
            QCoreApplication::instance()->removeEventFilter(this);
            m_watching = false;
        }
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->opened.notify_all();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The request's object on the network thread is told of its move before it goes; what is
        // posted to it now goes with it, ahead of its start. Another request's object that moves while
        // this gate watches (one made before this request has started) waits with it: not for long.
        if (event->type() == QEvent::ThreadChange && watched->inherits("QHttpThreadDelegate")) {
            m_held = true;
            QMetaObject::invokeMethod(
                watched,
                [state = m_state] {
                    std::unique_lock lock(state->mutex);
                    // Bounded, should this thread never get to open it.
                    state->opened.wait_for(lock, std::chrono::seconds(2), [&state] { return state->open; });
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_watching = false;
    bool m_held = false;
};

// Waits for a reply's end, once. Qt can announce the end of a reply twice: a request with a body that
// is aborted before it has left ends at the abort, and again when the network stack, which sends it
// all the same, has its answer. The second announcement must not reach the request's coroutine, which
// has ended by then.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply)
        : m_reply(reply)
    {
    }
    bool await_ready() const { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply, [waiting] { waiting.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept { }

private:
    QNetworkReply* m_reply;
};

// No cookie jar, no cache, redirects only where asked.
class QtNetworkHttpTransport final : public HttpTransport {
public:
    QtNetworkHttpTransport();
    ~QtNetworkHttpTransport() override;
    QtNetworkHttpTransport(const QtNetworkHttpTransport&) = delete;
    QtNetworkHttpTransport& operator=(const QtNetworkHttpTransport&) = delete;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

QtNetworkHttpTransport::QtNetworkHttpTransport()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    // No cookie jar is consulted (see the per-request attributes) and no cache is installed.
    m_manager->setCookieJar(nullptr);
    // The program's shared transports are never deleted. Their manager runs a thread of its own, which
    // must end with the application object: left running, it races the program's exit.
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && application->thread() == m_manager->thread()) {
        QObject::connect(application, &QObject::destroyed, m_manager.get(), [this] { m_manager.reset(); });
    }
}

QtNetworkHttpTransport::~QtNetworkHttpTransport() = default;

QCoro::Task<HttpResult> QtNetworkHttpTransport::send(HttpRequest request)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return Failure(HttpError{HttpError::Kind::invalidUrl, "The request address is not valid."});
    }
    if (request.cancellation.isCancelled()) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
    }
    if (!m_manager) {
        co_return Failure(HttpError{HttpError::Kind::other, "The network is not available: the program is ending."});
    }
    // A line break in a header (a pasted key's, say) would end it and start a header of its own.
    for (const auto& [name, value] : request.headers) {
        if (breaksHeaderLine(name) || breaksHeaderLine(value)) {
            co_return Failure(
                HttpError{HttpError::Kind::other, "A request header holds a line break; the request was not sent."});
        }
    }

    // A credential goes only to the address it was given for: Qt keeps the request's headers and body
    // across a redirect to another host, so such a request decides each redirect itself. Any other
    // redirect is followed only to an address a service may have (https, or plain http for this machine).
    const bool guardsCredential = request.followRedirects && request.carriesCredential();
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        !request.followRedirects ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::UserVerifiedRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }

    // The network thread holds no more than the read buffer ahead of the reader: it stops reading the
    // socket until the reply has been read. A request without a body starts on the network thread as
    // it is made; one with a body (an empty one too) starts from this thread's event loop, and its size
    // is set once it has started (next in this thread's queue). Either is held at its start until then.
    const QByteArray method = QByteArray::fromStdString(request.method);
    auto startGate = std::make_shared<RequestStartGate>();
    QNetworkReply* raw = (method == "GET" && request.body.empty())
        ? m_manager->get(networkRequest)
        : m_manager->sendCustomRequest(networkRequest, method, QByteArray::fromStdString(request.body));
    if (startGate->started()) {
        raw->setReadBufferSize(readAheadBytes);
        startGate->open();
    } else {
        QMetaObject::invokeMethod(
            raw,
            [raw, startGate] {
                raw->setReadBufferSize(readAheadBytes);
                startGate->open();
            },
            Qt::QueuedConnection);
    }
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });

    struct Watch {
        bool timedOut = false;
        bool tooLarge = false;
        bool redirectRefused = false;
        std::atomic<bool> cancelled = false;
    };
    auto watch = std::make_shared<Watch>();
    QMetaObject::Connection redirectWatch;
    if (request.followRedirects) {
        // Every redirect that is followed with a credential stays on the first address's origin, so each
        // is compared with it.
        redirectWatch = QObject::connect(
            raw, &QNetworkReply::redirected, raw, [raw, watch, url, guardsCredential](const QUrl& target) {
                const std::string next = url.resolved(target).toString(QUrl::FullyEncoded).toStdString();
                if (guardsCredential ? isSameOrigin(url.toString(QUrl::FullyEncoded).toStdString(), next)
                                     : isAcceptableServiceUrl(next)) {
                    emit raw->redirectAllowed();
                    return;
                }
                watch->redirectRefused = true;
                raw->abort();
            });
    }
    const QPointer<QNetworkReply> guarded(raw);
    CancellationRegistration cancelRegistration = request.cancellation.onCancel([guarded, watch] {
        watch->cancelled = true;
        // The reply lives on this transport's thread; the cancelling thread may be another one.
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded] {
                if (guarded) {
                    guarded->abort();
                }
            },
            Qt::AutoConnection);
    });

    // Both limits are precise timers: a coarse one strikes up to 5% early (and then a whole-answer limit
    // of one second ends a request before a second has passed, which its caller cannot tell from the
    // idle limit).
    QTimer idleTimer;
    idleTimer.setTimerType(Qt::PreciseTimer);
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(request.timeout);
    QObject::connect(&idleTimer, &QTimer::timeout, raw, [raw, watch] {
        watch->timedOut = true;
        raw->abort();
    });
    idleTimer.start();

    QTimer resourceTimer;
    if (request.resourceTimeout) {
        resourceTimer.setTimerType(Qt::PreciseTimer);
        resourceTimer.setSingleShot(true);
        resourceTimer.setInterval(*request.resourceTimeout);
        QObject::connect(&resourceTimer, &QTimer::timeout, raw, [raw, watch] {
            watch->timedOut = true;
            raw->abort();
        });
        resourceTimer.start();
    }

    // The body is taken as it arrives and counted, so an answer without a length (sent in chunks) is
    // stopped at the limit like one that declares it.
    const std::size_t limit = request.maximumResponseBytes;
    std::string body;
    const auto takeArrived = [raw, watch, limit, &body] {
        if (watch->tooLarge) {
            return;
        }
        const qint64 available = raw->bytesAvailable();
        if (available <= 0) {
            return;
        }
        if (body.size() + static_cast<std::size_t>(available) > limit) {
            watch->tooLarge = true;
            std::string().swap(body);
            raw->abort();
            return;
        }
        const std::size_t filled = body.size();
        body.resize(filled + static_cast<std::size_t>(available));
        const qint64 got = raw->read(body.data() + filled, available);
        body.resize(filled + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    };
    const QMetaObject::Connection readWatch
        = QObject::connect(raw, &QNetworkReply::readyRead, raw, [takeArrived, &idleTimer] {
              // Last: an abort resumes the request, which may end this frame before it returns.
              idleTimer.start();
              takeArrived();
          });
    const QMetaObject::Connection downloadWatch = QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [raw, watch, limit, &idleTimer](qint64 received, qint64 total) {
            if (static_cast<std::size_t>(std::max<qint64>(received, 0)) > limit
                || (total > 0 && static_cast<std::size_t>(total) > limit)) {
                watch->tooLarge = true;
                raw->abort();
                return;
            }
            idleTimer.start();
        });
    const QMetaObject::Connection uploadWatch = QObject::connect(
        raw, &QNetworkReply::uploadProgress, raw, [&idleTimer](qint64, qint64) { idleTimer.start(); });

    ReplyEnd end(raw);
    co_await end;
    // The watchers refer to this frame's timers: the reply must not reach them once it is done here.
    QObject::disconnect(readWatch);
    QObject::disconnect(downloadWatch);
    QObject::disconnect(uploadWatch);
    QObject::disconnect(redirectWatch);
    idleTimer.stop();
    resourceTimer.stop();
    cancelRegistration.reset();

    if (watch->cancelled) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
    }

    if (watch->redirectRefused) {
        co_return Failure(HttpError{HttpError::Kind::redirectRefused,
            guardsCredential
                ? "The server redirected a request that carries a credential to another address; it was not followed."
                : "The server redirected the request to an address that is neither https nor this machine; it was "
                  "not followed."});
    }
    if (watch->tooLarge) {
        co_return Failure(HttpError{HttpError::Kind::responseTooLarge, "The server's response is too large."});
    }
    if (watch->timedOut) {
        co_return Failure(HttpError{HttpError::Kind::timedOut, "The request timed out."});
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString scheme = raw->url().scheme().toLower();
    const bool isHttp = scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
    if (!status.isValid()) {
        if (raw->error() != QNetworkReply::NoError || isHttp) {
            co_return Failure(networkError(raw->error()));
        }
    } else if (isTransferFailure(raw->error())) {
        // The connection broke after the status line (closed, reset, a chunk cut short): what arrived
        // is part of an answer, never the whole one.
        co_return Failure(networkError(raw->error()));
    }

    takeArrived();
    if (watch->tooLarge) {
        co_return Failure(HttpError{HttpError::Kind::responseTooLarge, "The server's response is too large."});
    }
    if (status.isValid() && method != "HEAD" && isShorterThanStated(*raw, body.size(), status.toInt())) {
        // Qt reports the status's own error for an HTTP error whose connection closed half way through
        // the body, when the close comes after it took the status: the length the answer states tells.
        co_return Failure(networkError(QNetworkReply::RemoteHostClosedError));
    }

    HttpResponse response;
    response.isHttp = isHttp && status.isValid();
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.body = std::move(body);
    response.finalUrl = raw->url().toString(QUrl::FullyEncoded).toStdString();
    for (const auto& [name, value] : raw->rawHeaderPairs()) {
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    co_return response;
}

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::HttpTransport* quillfenMakeNetworkHttpTransport()
{
    return new quillfen::QtNetworkHttpTransport();
}
