#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <QCoroTask>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen {

// One HTTP header; names compare without regard to letter case.
using HttpHeader = std::pair<std::string, std::string>;

// One request, ready to send.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;
    // Aborts the transfer when no data moves for this long (per-request time limit).
    std::chrono::milliseconds timeout{60'000};
    // Aborts the whole transfer after this long, however busy it is (resource time limit).
    std::optional<std::chrono::milliseconds> resourceTimeout;
    // When false, a redirect is not followed: it is returned as the final response. A request that
    // carries a credential (see carriesCredential()) follows a redirect only to its own scheme, host
    // and port; one to another address fails with `redirectRefused`.
    bool followRedirects = true;
    // Set when the body holds a secret; credential headers and query parameters are recognised
    // without it.
    bool bodyCarriesCredential = false;
    // The largest response body accepted; a longer one fails with `responseTooLarge`.
    std::size_t maximumResponseBytes = 64u * 1024u * 1024u;
    // Cancelling it aborts the transfer, which then fails with `cancelled`.
    CancellationToken cancellation;

    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(const std::string& name) const;

    // Whether the request carries a credential: a header such as Authorization, Cookie or x-api-key,
    // a query parameter such as access_key, key or token, or a body marked as holding a secret.
    bool carriesCredential() const;
};

// The final response of a request (after the redirects that were followed).
struct HttpResponse {
    // False when the answer did not come from an HTTP server (a scheme other than http or https).
    bool isHttp = true;
    int statusCode = 0;
    std::vector<HttpHeader> headers;
    std::string body;
    std::string finalUrl;

    std::optional<std::string> header(const std::string& name) const;
    // The declared media type: the Content-Type header without its parameters, lower case.
    std::optional<std::string> mimeType() const;
};

struct HttpError {
    enum class Kind {
        invalidUrl,
        timedOut,
        cancelled,
        responseTooLarge,
        connectionFailed,
        tlsFailed,
        redirectRefused,
        other
    };
    Kind kind = Kind::other;
    // A readable description; it never holds a header value or a request body.
    std::string message;

    bool operator==(const HttpError&) const = default;
};

using HttpResult = Result<HttpResponse, HttpError>;

// Sends requests. Implementations are used from the thread that owns them (the main thread).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;
};

// The real transport over libcurl: no cookie jar, no cache, redirects only where asked, proxies as the
// environment names them (http_proxy, https_proxy, no_proxy). libcurl lives in the module quillfen-curl,
// opened with the first request; without the module every request fails with a message that says so.
class NetworkHttpTransport final : public HttpTransport {
public:
    NetworkHttpTransport();
    ~NetworkHttpTransport() override;
    NetworkHttpTransport(const NetworkHttpTransport&) = delete;
    NetworkHttpTransport& operator=(const NetworkHttpTransport&) = delete;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

private:
    HttpTransport* backend();
    std::unique_ptr<HttpTransport> m_backend;
    std::string m_unavailable;
};

// A scripted transport for tests: answers requests from a queue (or a handler) and logs them.
class FakeHttpTransport final : public HttpTransport {
public:
    using Handler = std::function<HttpResult(const HttpRequest&)>;

    void enqueue(HttpResult result);
    void enqueueResponse(int statusCode, std::string body, std::string finalUrl, std::vector<HttpHeader> headers = {});
    void setHandler(Handler handler);

    const std::vector<HttpRequest>& requests() const { return m_requests; }

    QCoro::Task<HttpResult> send(HttpRequest request) override;

private:
    std::deque<HttpResult> m_queue;
    Handler m_handler;
    std::vector<HttpRequest> m_requests;
};

// Whether a header or query parameter of this name holds a credential: Authorization, Cookie, and
// names that, without "-" and "_", end in key, token, secret or password or are "appid".
bool isCredentialName(const std::string& name);

// Whether a credential (a key, token or password) holds a control character (a line break, a tab, NUL,
// DEL...): such a credential is refused where it is typed and before it is sent, for in a header it
// would end the line and start a header of its own.
bool holdsControlCharacter(std::string_view credential);
inline constexpr const char* controlCharacterKeyMessage
    = "This key holds a line break or another control character. Paste the key alone.";

// Whether a header's name or value could break the request's lines (CR, LF or NUL): such a request is
// not sent.
bool breaksHeaderLine(std::string_view text);

// Whether two addresses share their scheme, host and port (the default port of the scheme when none
// is written).
bool isSameOrigin(const std::string& first, const std::string& second);

// Whether a host name stands for this machine (localhost, 127.0.0.0/8, ::1).
bool isLoopbackHost(const std::string& host);

// Whether `url` may be used for a service: https always, plain http only for a loopback host.
bool isAcceptableServiceUrl(const std::string& url);

// A service's base address with `path` (which starts with "/") appended, or empty when the base is
// not one the program may use (https, or plain http for this machine only; no credentials, query or
// fragment).
std::string serviceEndpoint(const std::string& baseURL, const std::string& path);

} // namespace quillfen
