#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace quillfen {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::string> findHeader(const std::vector<HttpHeader>& headers, const std::string& name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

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

} // namespace

void HttpRequest::setHeader(const std::string& name, const std::string& value)
{
    for (auto& header : headers) {
        if (sameName(header.first, name)) {
            header.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> HttpRequest::header(const std::string& name) const
{
    return findHeader(headers, name);
}

std::optional<std::string> HttpResponse::header(const std::string& name) const
{
    return findHeader(headers, name);
}

std::optional<std::string> HttpResponse::mimeType() const
{
    auto value = header("Content-Type");
    if (!value) {
        return std::nullopt;
    }
    std::string type = value->substr(0, value->find(';'));
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    std::transform(
        type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type.empty()) {
        return std::nullopt;
    }
    return type;
}

bool isLoopbackHost(const std::string& host)
{
    const QString name = QString::fromStdString(host);
    if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QString bare = name;
    if (bare.startsWith(u'[') && bare.endsWith(u']')) {
        bare = bare.mid(1, bare.size() - 2);
    }
    const QHostAddress address(bare);
    return !address.isNull() && address.isLoopback();
}

bool isAcceptableServiceUrl(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QStringLiteral("https")) {
        return true;
    }
    return scheme == QStringLiteral("http") && isLoopbackHost(parsed.host().toStdString());
}

NetworkHttpTransport::NetworkHttpTransport()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    // No cookie jar is consulted (see the per-request attributes) and no cache is installed.
    m_manager->setCookieJar(nullptr);
}

NetworkHttpTransport::~NetworkHttpTransport() = default;

QCoro::Task<HttpResult> NetworkHttpTransport::send(HttpRequest request)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return Failure(HttpError{HttpError::Kind::invalidUrl, "The request address is not valid."});
    }
    if (request.cancellation.isCancelled()) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }

    const QByteArray method = QByteArray::fromStdString(request.method);
    QNetworkReply* raw = (method == "GET" && request.body.empty())
        ? m_manager->get(networkRequest)
        : m_manager->sendCustomRequest(networkRequest, method, QByteArray::fromStdString(request.body));
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });

    struct Watch {
        bool timedOut = false;
        bool tooLarge = false;
        std::atomic<bool> cancelled = false;
    };
    auto watch = std::make_shared<Watch>();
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

    QTimer idleTimer;
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(request.timeout);
    QObject::connect(&idleTimer, &QTimer::timeout, raw, [raw, watch] {
        watch->timedOut = true;
        raw->abort();
    });
    idleTimer.start();

    QTimer resourceTimer;
    if (request.resourceTimeout) {
        resourceTimer.setSingleShot(true);
        resourceTimer.setInterval(*request.resourceTimeout);
        QObject::connect(&resourceTimer, &QTimer::timeout, raw, [raw, watch] {
            watch->timedOut = true;
            raw->abort();
        });
        resourceTimer.start();
    }

    const std::size_t limit = request.maximumResponseBytes;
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

    if (!raw->isFinished()) {
        co_await raw;
    }
    // The watchers refer to this frame's timers: the reply must not reach them once it is done here.
    QObject::disconnect(downloadWatch);
    QObject::disconnect(uploadWatch);
    idleTimer.stop();
    resourceTimer.stop();
    cancelRegistration.reset();

    if (watch->cancelled) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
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
    }

    const QByteArray body = raw->readAll();
    if (static_cast<std::size_t>(body.size()) > limit) {
        co_return Failure(HttpError{HttpError::Kind::responseTooLarge, "The server's response is too large."});
    }

    HttpResponse response;
    response.isHttp = isHttp && status.isValid();
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.body = body.toStdString();
    response.finalUrl = raw->url().toString(QUrl::FullyEncoded).toStdString();
    for (const auto& [name, value] : raw->rawHeaderPairs()) {
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    co_return response;
}

void FakeHttpTransport::enqueue(HttpResult result)
{
    m_queue.push_back(std::move(result));
}

void FakeHttpTransport::enqueueResponse(
    int statusCode, std::string body, std::string finalUrl, std::vector<HttpHeader> headers)
{
    HttpResponse response;
    response.statusCode = statusCode;
    response.body = std::move(body);
    response.finalUrl = std::move(finalUrl);
    response.headers = std::move(headers);
    m_queue.emplace_back(std::move(response));
}

void FakeHttpTransport::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QCoro::Task<HttpResult> FakeHttpTransport::send(HttpRequest request)
{
    m_requests.push_back(request);
    if (request.cancellation.isCancelled()) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
    }
    if (!m_queue.empty()) {
        HttpResult next = std::move(m_queue.front());
        m_queue.pop_front();
        co_return next;
    }
    if (m_handler) {
        co_return m_handler(request);
    }
    co_return Failure(HttpError{HttpError::Kind::connectionFailed, "No scripted response is left."});
}

std::string serviceEndpoint(const std::string& baseURL, const std::string& path)
{
    const QUrl parsed(QString::fromStdString(baseURL), QUrl::StrictMode);
    if (!isAcceptableServiceUrl(baseURL) || !parsed.isValid() || !parsed.userInfo().isEmpty() || parsed.hasQuery()
        || parsed.hasFragment()) {
        return {};
    }
    std::string endpoint = parsed.toString(QUrl::FullyEncoded).toStdString();
    while (!endpoint.empty() && endpoint.back() == '/') {
        endpoint.pop_back();
    }
    return endpoint + path;
}

} // namespace quillfen
