/*
 * Carries HTTP requests to whatever answers them and reads the headers that come back.
 * `NetworkHttpTransport` opens its backend module on the first `send` and hands requests on to it,
 * while `FakeHttpTransport` records each request and answers from its queue, then its handler.
 * Header lookups on requests and responses share one search that ignores letter case.
 * `serviceEndpoint` builds a service's address, or gives an empty string for a base it refuses.
 */
#include "Quillfen/Foundation/HttpTransport.h"

#include "platform/Modules/BackendModule.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace quillfen {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // The sizes must be compared first: this form of `std::equal` reads as many characters from
    // `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// When a name occurs more than once, the first value is returned.
std::optional<std::string> findHeader(const std::vector<HttpHeader>& headers, const std::string& name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

void HttpRequest::setHeader(const std::string& name, const std::string& value)
{
    // Replaces the value of the first match in place and keeps the spelling of its name.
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
    // Without a ';' `find` gives `npos` and the whole value is kept. " Text/HTML ; charset=utf-8"
    // ends up as "text/html".
    std::string type = value->substr(0, value->find(';'));
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    // `base()` of the reverse iterator points just past the last character that is not a space, so
    // exactly the trailing spaces go.
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    std::transform(
        type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type.empty()) {
        return std::nullopt;
    }
    return type;
}

NetworkHttpTransport::NetworkHttpTransport() = default;

NetworkHttpTransport::~NetworkHttpTransport() = default;

HttpTransport* NetworkHttpTransport::backend()
{
    // A load error is remembered in `m_unavailable`, so later requests fail with the same message
    // instead of trying the module again.
    if (!m_backend && m_unavailable.empty()) {
        using MakeFunction = HttpTransport* (*)();
        auto symbol = backendModuleSymbol("quillfen-curl", "quillfenMakeCurlHttpTransport");
        if (symbol.ok()) {
            // The cast must match the exported function's real signature, which nothing checks
            // here. The transport it returns belongs to `m_backend`.
            m_backend.reset(reinterpret_cast<MakeFunction>(symbol.value())());
        } else {
            m_unavailable = symbol.error();
        }
    }
    return m_backend.get();
}

QCoro::Task<HttpResult> NetworkHttpTransport::send(HttpRequest request)
{
    HttpTransport* transport = backend();
    if (transport == nullptr) {
        co_return Failure(HttpError{HttpError::Kind::other, "The network is not available: " + m_unavailable});
    }
    co_return co_await transport->send(std::move(request));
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
    // Logged before the cancellation test, so `requests()` lists cancelled requests too. A
    // cancelled one leaves the queue as it was for the next request.
    m_requests.push_back(request);
    if (request.cancellation.isCancelled()) {
        co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
    }
    if (!m_queue.empty()) {
        // Moved out before `pop_front` destroys the element.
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
    // `path` brings its own "/", so a base ending in "/v1//" joined with "/models" ends in
    // "/v1/models".
    while (!endpoint.empty() && endpoint.back() == '/') {
        endpoint.pop_back();
    }
    return endpoint + path;
}

} // namespace quillfen
