// The HTTP transport over libcurl, in a module of its own: libcurl and what it brings (OpenSSL, nghttp2,
// Kerberos) are loaded with the first request, not when the program starts.
//
// Every transfer runs on the thread that owns the transport, through curl's multi interface on the Qt
// event loop: a socket notifier for each socket curl watches and one timer for curl's own timeouts. No
// thread is started for a request (curl resolves a host name on a short thread of its own). Redirects
// are followed here, not by curl, so that each one is decided before it is sent.

#include "Quillfen/Foundation/HttpTransport.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillfen {

namespace {

using Clock = std::chrono::steady_clock;

// How many redirects one request follows.
constexpr int maximumRedirects = 50;
// How much curl reads from a socket at a time.
constexpr long receiveBufferBytes = 128 * 1024;

const HttpError cancelledError{HttpError::Kind::cancelled, "The request was cancelled."};
const HttpError lostConnectionError{HttpError::Kind::connectionFailed, "The network connection was lost."};
const HttpError endingError{HttpError::Kind::other, "The network is not available: the program is ending."};

// What a transfer's failure says to the program. A body cut short in any way (a stated length not
// reached, a chunk cut, the last chunk missing, a connection reset) is a lost connection.
HttpError curlError(CURLcode code, long systemError)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {HttpError::Kind::invalidUrl, "The request address is not valid."};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {HttpError::Kind::connectionFailed, "The server could not be found."};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpError::Kind::connectionFailed, "The proxy server could not be found."};
    case CURLE_COULDNT_CONNECT:
        return systemError == ECONNREFUSED
            ? HttpError{HttpError::Kind::connectionFailed, "The server refused the connection."}
            : HttpError{HttpError::Kind::connectionFailed, "The server could not be reached."};
    case CURLE_PROXY:
        return {HttpError::Kind::connectionFailed, "The proxy server refused the connection."};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return lostConnectionError;
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpError::Kind::timedOut, "The request timed out."};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return {HttpError::Kind::tlsFailed, "A secure connection to the server could not be made."};
    default:
        return {HttpError::Kind::other, "The network request failed."};
    }
}

// Whether a header value holds a control character other than a tab (which a value may hold).
bool holdsControlInValue(std::string_view value)
{
    return std::ranges::any_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// Whether a header name is a token: no control character, space or separator that would change which
// header the line is.
bool isHeaderName(std::string_view name)
{
    return !name.empty() && std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == ':' || c == ';';
    });
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

class Engine;

// One request, over as many hops as its redirects take. Shared between the request's coroutine and the
// engine while a hop runs; touched on the owning thread only, but for `cancelled`.
struct Transfer {
    // What each hop sends.
    std::string method;
    std::string url; // fully encoded
    std::vector<HttpHeader> headers;
    std::string body;
    std::size_t limit = 0;
    std::chrono::milliseconds idleLimit{0};
    std::optional<Clock::time_point> deadline;

    // The hop that runs: curl's handle and what has arrived.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<HttpHeader> responseHeaders;
    std::string received;
    bool bodyStarted = false;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    Clock::time_point lastActivity;

    // How the hop ended.
    bool ended = false;
    std::optional<HttpError> failure;
    std::coroutine_handle<> waiting;

    std::atomic<bool> cancelled = false;
    std::unique_ptr<QTimer> limits;
    std::weak_ptr<Engine> engine;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { releaseHandle(); }

    void releaseHandle()
    {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headerList != nullptr) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
    }
    void moved() { lastActivity = Clock::now(); }
};

// Waits for the end of a transfer's hop.
struct HopEnd {
    Transfer& transfer;
    bool await_ready() const { return transfer.ended; }
    void await_suspend(std::coroutine_handle<> handle) { transfer.waiting = handle; }
    void await_resume() const noexcept { }
};

// curl's multi handle on this thread's event loop. It lives while the transport or a request that has
// not ended holds it; it stops (and fails what runs) when the transport goes or the application ends.
class Engine final : public std::enable_shared_from_this<Engine> {
public:
    Engine()
        : m_multi(curl_multi_init())
        , m_timer(std::make_unique<QTimer>())
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }
    ~Engine()
    {
        stop(endingError);
        QObject::disconnect(m_applicationEnd);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Ends with the application object: its timers and notifiers cannot outlive the event loop.
    void followApplication()
    {
        if (QCoreApplication* application = QCoreApplication::instance();
            application != nullptr && application->thread() == m_timer->thread()) {
            m_applicationEnd = QObject::connect(application, &QObject::destroyed, [weak = weak_from_this()] {
                if (const auto engine = weak.lock()) {
                    engine->stop(endingError);
                }
            });
        }
    }

    bool stopped() const { return m_multi == nullptr; }

    // Starts the transfer's next hop; false when the engine has stopped.
    bool start(const std::shared_ptr<Transfer>& transfer);
    // Ends the transfer's hop with `failure`, whatever it has taken.
    void abort(Transfer& transfer, const HttpError& failure);
    // Fails every hop that runs and stops the engine: later requests fail at once.
    void stop(const HttpError& failure);

private:
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        static_cast<Engine*>(self)->watch(socket, what);
        return 0;
    }
    static int onTimer(CURLM*, long milliseconds, void* self)
    {
        auto* engine = static_cast<Engine*>(self);
        if (engine->m_timer) {
            if (milliseconds < 0) {
                engine->m_timer->stop();
            } else {
                engine->m_timer->start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
            }
        }
        return 0;
    }

    // A notifier is only disabled when curl is done with its socket, never deleted while it may be the
    // one that is signalling; a later socket of the same number takes it up again.
    void watch(curl_socket_t socket, int what)
    {
        if (stopped()) {
            return;
        }
        if (what == CURL_POLL_REMOVE) {
            if (const auto found = m_sockets.find(socket); found != m_sockets.end()) {
                for (auto* notifier : {found->second.read.get(), found->second.write.get()}) {
                    if (notifier != nullptr) {
                        notifier->setEnabled(false);
                    }
                }
            }
            return;
        }
        SocketWatch& watched = m_sockets[socket];
        const auto ensure = [this, socket](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type,
                                int events, bool wanted) {
            if (!notifier && wanted) {
                notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
                QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                    [this, socket, events] { act(socket, events); });
            }
            if (notifier && notifier->isEnabled() != wanted) {
                notifier->setEnabled(wanted);
            }
        };
        ensure(watched.read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
        ensure(watched.write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
    }

    void act(curl_socket_t socket, int events)
    {
        if (stopped()) {
            return;
        }
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        takeEnded();
    }

    // Takes the hops curl has finished off the multi handle.
    void takeEnded()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            const auto found = m_running.find(message->easy_handle);
            if (found == m_running.end()) {
                continue;
            }
            const std::shared_ptr<Transfer> transfer = found->second;
            const CURLcode code = message->data.result;
            if (code != CURLE_OK && !transfer->failure) {
                long systemError = 0;
                curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &systemError);
                long proxyStatus = 0;
                curl_easy_getinfo(transfer->easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
                // A proxy that answers its tunnel's request with an error is no lost connection.
                transfer->failure = proxyStatus >= 300 ? curlError(CURLE_PROXY, 0) : curlError(code, systemError);
            }
            detach(*transfer);
        }
    }

    // Takes the hop off the multi handle (the hop's outcome is set) and has its request resumed.
    void detach(Transfer& transfer)
    {
        const auto found = m_running.find(transfer.easy);
        if (found == m_running.end()) {
            return;
        }
        const std::shared_ptr<Transfer> kept = found->second;
        m_running.erase(found);
        curl_multi_remove_handle(m_multi, transfer.easy);
        transfer.ended = true;
        m_ended.push_back(kept);
        if (!m_resumeQueued && QCoreApplication::instance() != nullptr) {
            m_resumeQueued = true;
            // From the event loop, never from within curl's or a notifier's call: what the request's
            // caller does next (another request, deleting the transport) runs outside them.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak = weak_from_this()] {
                    if (const auto engine = weak.lock()) {
                        engine->resumeEnded();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    void resumeEnded()
    {
        m_resumeQueued = false;
        const std::shared_ptr<Engine> keep = shared_from_this();
        std::vector<std::shared_ptr<Transfer>> ended;
        ended.swap(m_ended);
        for (const auto& transfer : ended) {
            if (const auto waiting = std::exchange(transfer->waiting, {})) {
                waiting.resume();
            }
        }
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user);
    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

    CURLM* m_multi;
    std::unique_ptr<QTimer> m_timer;
    std::unordered_map<curl_socket_t, SocketWatch> m_sockets;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> m_running;
    std::vector<std::shared_ptr<Transfer>> m_ended;
    bool m_resumeQueued = false;
    QMetaObject::Connection m_applicationEnd;
};

std::size_t Engine::onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.moved();
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new answer's head: an interim one's (1xx) or a proxy's headers are not the answer's.
        transfer.responseHeaders.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        transfer.responseHeaders.emplace_back(
            std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    }
    return bytes;
}

// The body is taken as it arrives and counted, so an answer without a length (sent in chunks) is
// stopped at the limit like one that states it.
std::size_t Engine::onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.moved();
    if (!transfer.bodyStarted) {
        transfer.bodyStarted = true;
        curl_off_t stated = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stated);
        if (stated > 0 && static_cast<std::size_t>(stated) > transfer.limit) {
            transfer.failure = HttpError{HttpError::Kind::responseTooLarge, "The server's response is too large."};
            return CURL_WRITEFUNC_ERROR;
        }
        if (stated > 0) {
            transfer.received.reserve(static_cast<std::size_t>(stated));
        }
    }
    if (transfer.received.size() + bytes > transfer.limit) {
        std::string().swap(transfer.received);
        transfer.failure = HttpError{HttpError::Kind::responseTooLarge, "The server's response is too large."};
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received.append(data, bytes);
    return bytes;
}

int Engine::onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (downloaded != transfer.downloaded || uploaded != transfer.uploaded) {
        transfer.downloaded = downloaded;
        transfer.uploaded = uploaded;
        transfer.moved();
    }
    return 0;
}

bool Engine::start(const std::shared_ptr<Transfer>& transfer)
{
    if (stopped()) {
        return false;
    }
    Transfer& t = *transfer;
    t.releaseHandle();
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        return false;
    }
    t.responseHeaders.clear();
    t.received.clear();
    t.bodyStarted = false;
    t.uploaded = 0;
    t.downloaded = 0;
    t.ended = false;
    t.failure.reset();
    t.moved();

    CURL* easy = t.easy;
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    // http and https only, here and for anything curl would reach on its own.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A credential is never sent anywhere but where the request goes; no cookie jar, no .netrc.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // TLS against the system's certificates (curl's defaults, said here).
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Compressed answers are unpacked, and the size bound counts the unpacked bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    if (t.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (t.body.empty() && t.method != "POST" && t.method != "PUT" && t.method != "PATCH") {
        // No body and none expected (GET, DELETE, OPTIONS): nor a length or type of one.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (t.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
        if (t.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
        }
    }

    bool namesAgent = false;
    bool namesExpect = false;
    for (const auto& [name, value] : t.headers) {
        namesAgent = namesAgent || sameName(name, "User-Agent");
        namesExpect = namesExpect || sameName(name, "Expect");
        // curl sends "Name;" as a header with an empty value ("Name:" would remove it).
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    if (!namesExpect) {
        // The body goes at once, without waiting for the server's leave.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    if (!namesAgent) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    }

    m_running.emplace(easy, transfer);
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        m_running.erase(easy);
        t.releaseHandle();
        return false;
    }
    return true;
}

void Engine::abort(Transfer& transfer, const HttpError& failure)
{
    if (transfer.easy == nullptr || !m_running.contains(transfer.easy)) {
        return;
    }
    transfer.failure = failure;
    detach(transfer);
}

void Engine::stop(const HttpError& failure)
{
    if (stopped()) {
        return;
    }
    const std::shared_ptr<Engine> keep = weak_from_this().lock();
    std::vector<std::shared_ptr<Transfer>> ended;
    for (auto& [easy, transfer] : m_running) {
        curl_multi_remove_handle(m_multi, easy);
        transfer->failure = failure;
        transfer->ended = true;
        ended.push_back(transfer);
    }
    m_running.clear();
    ended.insert(ended.end(), m_ended.begin(), m_ended.end());
    m_ended.clear();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
    m_sockets.clear();
    m_timer.reset();
    for (const auto& transfer : ended) {
        transfer->limits.reset();
        if (const auto waiting = std::exchange(transfer->waiting, {})) {
            waiting.resume();
        }
    }
}

void ensureCurlInitialised()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// Restarts the transfer's limit timer for the nearer of its limits, or ends the hop at one that has
// passed: the idle limit counts from the last bytes that moved, the whole-answer limit from the start.
void checkLimits(Transfer& transfer)
{
    const auto engine = transfer.engine.lock();
    if (!engine || !transfer.limits) {
        return;
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point end = transfer.lastActivity + transfer.idleLimit;
    if (transfer.deadline) {
        end = std::min(end, *transfer.deadline);
    }
    if (now >= end) {
        engine->abort(transfer, HttpError{HttpError::Kind::timedOut, "The request timed out."});
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    transfer.limits->start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 24L * 3600 * 1000)));
}

// No cookie jar, no cache, redirects only where asked.
class CurlHttpTransport final : public HttpTransport {
public:
    CurlHttpTransport()
    {
        ensureCurlInitialised();
        m_engine = std::make_shared<Engine>();
        m_engine->followApplication();
    }
    ~CurlHttpTransport() override { m_engine->stop(cancelledError); }
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

private:
    std::shared_ptr<Engine> m_engine;
};

QCoro::Task<HttpResult> CurlHttpTransport::send(HttpRequest request)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        co_return Failure(HttpError{HttpError::Kind::invalidUrl, "The request address is not valid."});
    }
    if (request.cancellation.isCancelled()) {
        co_return Failure(cancelledError);
    }
    const std::shared_ptr<Engine> engine = m_engine;
    if (engine->stopped()) {
        co_return Failure(endingError);
    }
    for (const auto& [name, value] : request.headers) {
        // A line break in a header (a pasted key's, say) would end it and start a header of its own.
        if (breaksHeaderLine(name) || breaksHeaderLine(value)) {
            co_return Failure(
                HttpError{HttpError::Kind::other, "A request header holds a line break; the request was not sent."});
        }
        if (!isHeaderName(name) || holdsControlInValue(value)) {
            co_return Failure(HttpError{
                HttpError::Kind::other, "A request header holds a control character; the request was not sent."});
        }
    }

    // A credential goes only to the address it was given for: such a request follows a redirect only on
    // the first address's scheme, host and port. Any other redirect is followed only to an address a
    // service may have (https, or plain http for this machine).
    const bool guardsCredential = request.followRedirects && request.carriesCredential();
    const std::string firstUrl = url.toString(QUrl::FullyEncoded).toStdString();

    auto transfer = std::make_shared<Transfer>();
    transfer->method = request.method;
    transfer->url = firstUrl;
    transfer->headers = std::move(request.headers);
    transfer->body = std::move(request.body);
    transfer->limit = request.maximumResponseBytes;
    transfer->idleLimit = request.timeout;
    transfer->engine = engine;
    transfer->lastActivity = Clock::now();
    if (request.resourceTimeout) {
        transfer->deadline = transfer->lastActivity + *request.resourceTimeout;
    }
    // Both limits are precise timers: a coarse one strikes up to 5% early.
    transfer->limits = std::make_unique<QTimer>();
    transfer->limits->setSingleShot(true);
    transfer->limits->setTimerType(Qt::PreciseTimer);
    QObject::connect(transfer->limits.get(), &QTimer::timeout, transfer->limits.get(),
        [raw = transfer.get()] { checkLimits(*raw); });

    // The cancelling thread may be another one: the hop is ended from this thread's event loop.
    const CancellationRegistration cancelRegistration
        = request.cancellation.onCancel([weak = std::weak_ptr<Transfer>(transfer)] {
              if (const auto locked = weak.lock()) {
                  locked->cancelled = true;
              }
              if (QCoreApplication* application = QCoreApplication::instance()) {
                  QMetaObject::invokeMethod(
                      application,
                      [weak] {
                          if (const auto cancelled = weak.lock()) {
                              if (const auto owner = cancelled->engine.lock()) {
                                  owner->abort(*cancelled, cancelledError);
                              }
                          }
                      },
                      Qt::QueuedConnection);
              }
          });

    const auto end = [&transfer](HttpResult result) {
        if (transfer->limits) {
            transfer->limits->stop();
        }
        transfer->releaseHandle();
        return result;
    };

    for (int hop = 0;; ++hop) {
        if (!engine->start(transfer)) {
            co_return end(Failure(
                engine->stopped() ? endingError : HttpError{HttpError::Kind::other, "The network request failed."}));
        }
        checkLimits(*transfer);
        co_await HopEnd{*transfer};

        if (transfer->cancelled) {
            co_return end(Failure(cancelledError));
        }
        if (transfer->failure) {
            co_return end(Failure(*transfer->failure));
        }
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);

        const auto location = std::ranges::find_if(
            transfer->responseHeaders, [](const HttpHeader& header) { return sameName(header.first, "Location"); });
        const bool redirects = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (request.followRedirects && redirects && location != transfer->responseHeaders.end()) {
            const QUrl current(QString::fromStdString(transfer->url));
            const std::string next = current.resolved(QUrl(QString::fromStdString(location->second)))
                                         .toString(QUrl::FullyEncoded)
                                         .toStdString();
            if (guardsCredential ? !isSameOrigin(firstUrl, next) : !isAcceptableServiceUrl(next)) {
                co_return end(Failure(HttpError{HttpError::Kind::redirectRefused,
                    guardsCredential ? "The server redirected a request that carries a credential to another address; "
                                       "it was not followed."
                                     : "The server redirected the request to an address that is neither https nor this "
                                       "machine; it was not followed."}));
            }
            if (hop + 1 >= maximumRedirects) {
                co_return end(Failure(HttpError{
                    HttpError::Kind::other, "The server redirected the request too often or to an insecure address."}));
            }
            // A 303 asks for the target with GET; so do a 301 and a 302 of a POST, as browsers do.
            if ((status == 303 && transfer->method != "HEAD")
                || ((status == 301 || status == 302) && transfer->method == "POST")) {
                transfer->method = "GET";
                transfer->body.clear();
                std::erase_if(transfer->headers, [](const HttpHeader& header) {
                    return sameName(header.first, "Content-Type") || sameName(header.first, "Content-Length");
                });
            }
            transfer->url = next;
            continue;
        }

        HttpResponse response;
        response.isHttp = true;
        response.statusCode = static_cast<int>(status);
        response.body = std::move(transfer->received);
        response.headers = std::move(transfer->responseHeaders);
        response.finalUrl = transfer->url;
        co_return end(std::move(response));
    }
}

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::HttpTransport* quillfenMakeCurlHttpTransport()
{
    return new quillfen::CurlHttpTransport();
}
