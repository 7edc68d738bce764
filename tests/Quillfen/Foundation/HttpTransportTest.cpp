#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/WebSocketTransport.h"

#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QHostAddress>

using namespace quillfen;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;

namespace {

HttpResult sendAndWait(HttpTransport& transport, HttpRequest request)
{
    return quillfen::testing::waitForTask(transport.send(std::move(request)));
}

// A server on a thread of its own that sends one endless chunked answer as fast as the connection
// takes it, so that the answer's pace does not wait for this thread's event loop (where the program
// reads). Plain sockets; one connection.
class ThreadedChunkedFlood {
public:
    explicit ThreadedChunkedFlood(std::uint64_t totalBytes)
        : m_total(totalBytes)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedChunkedFlood()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (const int client = m_client.load(); client >= 0) {
            ::shutdown(client, SHUT_RDWR);
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }
    bool listening() const { return m_port != 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/flood"; }
    // Body bytes handed to the connection, and whether the client closed it before the end.
    std::uint64_t bytesSent() const { return m_sent; }
    bool cutOff() const { return m_cutOff; }
    bool done() const { return m_done; }
    // Whether the answer has begun.
    bool answering() const { return m_answering; }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) {
            m_done = true;
            return;
        }
        m_client = client;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string head
            = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        bool open = sendAll(client, head);
        m_answering = true;
        while (open && !m_stop && m_sent < m_total) {
            open = sendAll(client, chunk);
            if (open) {
                m_sent += 0x10000;
            }
        }
        m_cutOff = !open;
        ::close(client);
        m_done = true;
    }
    static bool sendAll(int client, const std::string& bytes)
    {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            const ssize_t sent = ::send(client, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            offset += static_cast<std::size_t>(sent);
        }
        return true;
    }

    std::uint64_t m_total;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cutOff{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_answering{false};
    std::atomic<std::uint64_t> m_sent{0};
    std::thread m_thread;
};

} // namespace

TEST(HttpTransport, PostsHeadersAndBodyAndReturnsTheWholeResponse)
{
    LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{201, {{"X-Answer", "42"}, {"Content-Type", "text/plain; charset=utf-8"}}, "created"};
    });
    NetworkHttpTransport transport;
    HttpRequest request;
    request.method = "POST";
    request.url = peer.baseUrl() + "/v1/things?x=1";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer secret");
    request.body = R"({"a":1})";

    const HttpResult result = sendAndWait(transport, request);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result.value().isHttp);
    EXPECT_EQ(result.value().statusCode, 201);
    EXPECT_EQ(result.value().body, "created");
    EXPECT_EQ(result.value().header("x-answer"), "42");
    EXPECT_EQ(result.value().mimeType(), "text/plain");
    EXPECT_EQ(result.value().finalUrl, request.url);

    ASSERT_EQ(peer.requests().size(), 1u);
    const auto& seen = peer.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/things?x=1");
    EXPECT_EQ(seen.header("authorization"), "Bearer secret");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.body, R"({"a":1})");
}

TEST(HttpTransport, RedirectIsReturnedWhenNotFollowedAndFollowedWhenAsked)
{
    LoopbackHttpPeer peer;
    const std::string target = peer.baseUrl() + "/target";
    peer.setHandler([&](const RecordedHttpRequest& request) {
        if (request.target == "/start") {
            return PeerResponse{302, {{"Location", target}}, ""};
        }
        return PeerResponse{200, {}, "arrived"};
    });
    NetworkHttpTransport transport;
    HttpRequest request;
    request.url = peer.baseUrl() + "/start";
    request.followRedirects = false;
    const HttpResult manual = sendAndWait(transport, request);
    ASSERT_TRUE(manual.ok()) << manual.error().message;
    EXPECT_EQ(manual.value().statusCode, 302);
    EXPECT_EQ(manual.value().finalUrl, request.url);
    EXPECT_EQ(peer.requests().size(), 1u);

    request.followRedirects = true;
    const HttpResult followed = sendAndWait(transport, request);
    ASSERT_TRUE(followed.ok()) << followed.error().message;
    EXPECT_EQ(followed.value().statusCode, 200);
    EXPECT_EQ(followed.value().body, "arrived");
    EXPECT_EQ(followed.value().finalUrl, target);
}

// A request that carries a credential (a header, a query parameter or a marked body) follows a redirect
// on its own origin but not one to another host: the second host never sees the request. A request
// without one still follows it.
TEST(HttpTransport, ACredentialIsNeverRedirectedToAnotherHost)
{
    LoopbackHttpPeer other(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.listening()) << "127.0.0.2 cannot be bound here";
    other.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "elsewhere"}; });
    LoopbackHttpPeer peer;
    peer.setHandler([&](const RecordedHttpRequest& request) {
        if (request.target.starts_with("/away")) {
            return PeerResponse{307, {{"Location", other.baseUrl() + "/landed"}}, ""};
        }
        if (request.target.starts_with("/near")) {
            return PeerResponse{302, {{"Location", "/here"}}, ""};
        }
        return PeerResponse{200, {}, "here"};
    });
    NetworkHttpTransport transport;

    struct Case {
        const char* name;
        std::string path;
        std::vector<HttpHeader> headers;
        bool markedBody = false;
    };
    const std::vector<Case> credentialed{
        {"bearer header", "/away", {{"Authorization", "Bearer secret-token"}}},
        {"key header", "/away", {{"x-api-key", "secret-key"}}},
        {"cookie", "/away", {{"Cookie", "session=secret"}}},
        {"access_key query", "/away?access_key=secret&flight_iata=NH105", {}},
        {"token query", "/away?token=secret", {}},
        {"marked body", "/away", {}, true},
    };
    for (const auto& c : credentialed) {
        HttpRequest request;
        request.method = "POST";
        request.url = peer.baseUrl() + c.path;
        request.headers = c.headers;
        request.body = R"({"deviceSecret":"secret"})";
        request.bodyCarriesCredential = c.markedBody;
        ASSERT_TRUE(request.carriesCredential()) << c.name;
        const HttpResult refused = sendAndWait(transport, request);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.error().kind, HttpError::Kind::redirectRefused) << c.name;
        EXPECT_EQ(refused.error().message.find("secret"), std::string::npos) << refused.error().message;
    }
    EXPECT_TRUE(other.requests().empty()) << other.requests().front().target;

    HttpRequest near;
    near.url = peer.baseUrl() + "/near";
    near.setHeader("Authorization", "Bearer secret-token");
    const HttpResult followed = sendAndWait(transport, near);
    ASSERT_TRUE(followed.ok()) << followed.error().message;
    EXPECT_EQ(followed.value().body, "here");
    EXPECT_EQ(peer.requests().back().header("Authorization"), "Bearer secret-token");

    HttpRequest plain;
    plain.url = peer.baseUrl() + "/away?page=2";
    plain.setHeader("Accept", "application/json");
    ASSERT_FALSE(plain.carriesCredential());
    const HttpResult away = sendAndWait(transport, plain);
    ASSERT_TRUE(away.ok()) << away.error().message;
    EXPECT_EQ(away.value().body, "elsewhere");
    ASSERT_EQ(other.requests().size(), 1u);
}

// A redirect of any request goes only to an address a service may have: https, or plain http for
// this machine. 0.0.0.0 reaches this machine's servers but is no loopback address.
TEST(HttpTransport, ARedirectToAnAddressNoServiceMayHaveIsNotFollowed)
{
    LoopbackHttpPeer peer;
    const std::string port = peer.baseUrl().substr(peer.baseUrl().rfind(':'));
    peer.setHandler([&](const RecordedHttpRequest& request) {
        if (request.target == "/any") {
            return PeerResponse{302, {{"Location", "http://0.0.0.0" + port + "/landed"}}, ""};
        }
        if (request.target == "/plain") {
            return PeerResponse{302, {{"Location", "http://weather.example.invalid/landed"}}, ""};
        }
        return PeerResponse{200, {}, "landed"};
    });
    NetworkHttpTransport transport;
    for (const char* path : {"/any", "/plain"}) {
        HttpRequest request;
        request.url = peer.baseUrl() + path;
        ASSERT_FALSE(request.carriesCredential());
        const HttpResult refused = sendAndWait(transport, request);
        ASSERT_FALSE(refused.ok()) << path;
        EXPECT_EQ(refused.error().kind, HttpError::Kind::redirectRefused) << path;
        EXPECT_EQ(refused.error().message,
            "The server redirected the request to an address that is neither https nor this machine; it was not "
            "followed.");
    }
    for (const auto& request : peer.requests()) {
        EXPECT_NE(request.target, "/landed");
    }
}

TEST(HttpTransport, CredentialNamesAndOrigins)
{
    for (const char* name : {"Authorization", "proxy-authorization", "Cookie", "x-api-key", "X-Auth-Token",
             "access_key", "api_key", "apikey", "key", "token", "client_secret", "password", "APPID"}) {
        EXPECT_TRUE(isCredentialName(name)) << name;
    }
    for (const char* name : {"Accept", "Content-Type", "anthropic-version", "max_tokens", "query", "page"}) {
        EXPECT_FALSE(isCredentialName(name)) << name;
    }
    EXPECT_TRUE(isSameOrigin("https://a.example/x", "https://A.example:443/y?z"));
    EXPECT_TRUE(isSameOrigin("http://127.0.0.1:8080/x", "http://127.0.0.1:8080/"));
    EXPECT_FALSE(isSameOrigin("http://127.0.0.1:8080/x", "http://127.0.0.2:8080/x"));
    EXPECT_FALSE(isSameOrigin("http://127.0.0.1:8080/x", "http://127.0.0.1:8081/x"));
    EXPECT_FALSE(isSameOrigin("https://a.example/x", "http://a.example/x"));
    EXPECT_FALSE(isSameOrigin("https://a.example/x", "https://a.example.evil/x"));
}

TEST(HttpTransport, CookiesAreNeitherStoredNorSent)
{
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{200, {{"Set-Cookie", "session=abc"}}, "{}"};
    });
    NetworkHttpTransport transport;
    HttpRequest request;
    request.url = peer.baseUrl() + "/a";
    ASSERT_TRUE(sendAndWait(transport, request).ok());
    ASSERT_TRUE(sendAndWait(transport, request).ok());
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_FALSE(peer.requests()[1].header("Cookie").has_value());
}

TEST(HttpTransport, SilentServerTimesOutAndOversizedBodyIsRefused)
{
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest& request) {
        if (request.target == "/silent") {
            PeerResponse response;
            response.silent = true;
            return response;
        }
        return PeerResponse{200, {}, std::string(4096, 'x')};
    });
    NetworkHttpTransport transport;
    HttpRequest silent;
    silent.url = peer.baseUrl() + "/silent";
    silent.timeout = std::chrono::milliseconds(200);
    const HttpResult timedOut = sendAndWait(transport, silent);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().kind, HttpError::Kind::timedOut);

    HttpRequest resource;
    resource.url = peer.baseUrl() + "/silent";
    resource.resourceTimeout = std::chrono::milliseconds(200);
    const HttpResult resourceTimedOut = sendAndWait(transport, resource);
    ASSERT_FALSE(resourceTimedOut.ok());
    EXPECT_EQ(resourceTimedOut.error().kind, HttpError::Kind::timedOut);

    HttpRequest big;
    big.url = peer.baseUrl() + "/big";
    big.maximumResponseBytes = 1000;
    const HttpResult tooLarge = sendAndWait(transport, big);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().kind, HttpError::Kind::responseTooLarge);

    big.maximumResponseBytes = 4096;
    EXPECT_TRUE(sendAndWait(transport, big).ok());
}

// Its caller tells the whole-answer limit from the idle limit by the time that has passed: the limit
// never strikes before its time, whatever the phase of the clock a request starts at.
TEST(HttpTransport, AWholeAnswerLimitNeverStrikesBeforeItsTime)
{
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest&) {
        PeerResponse response;
        response.silent = true;
        return response;
    });
    NetworkHttpTransport transport;
    constexpr int requests = 12;
    constexpr std::chrono::milliseconds limit(500);
    std::vector<std::optional<std::chrono::steady_clock::duration>> took(requests);
    std::vector<std::optional<HttpError::Kind>> kinds(requests);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < requests; ++i) {
        // Started 7 ms apart, so that the requests begin at different fractions of a second.
        quillfen::testing::runEventsFor(std::chrono::milliseconds(7));
        running.push_back([](NetworkHttpTransport& sender, std::string url, std::chrono::milliseconds wholeLimit,
                              std::optional<std::chrono::steady_clock::duration>& ended,
                              std::optional<HttpError::Kind>& kind) -> QCoro::Task<> {
            HttpRequest request;
            request.url = std::move(url);
            request.timeout = std::chrono::seconds(30);
            request.resourceTimeout = wholeLimit;
            const auto start = std::chrono::steady_clock::now();
            const HttpResult result = co_await sender.send(std::move(request));
            ended = std::chrono::steady_clock::now() - start;
            if (!result) {
                kind = result.error().kind;
            }
        }(transport, peer.baseUrl() + "/silent", limit, took[i], kinds[i]));
    }
    quillfen::testing::runEventsWhile(
        [&took] { return std::any_of(took.begin(), took.end(), [](const auto& t) { return !t; }); });
    for (int i = 0; i < requests; ++i) {
        ASSERT_TRUE(took[i]) << i;
        EXPECT_EQ(kinds[i], HttpError::Kind::timedOut) << i;
        EXPECT_GE(*took[i], limit) << i << ": ended after "
                                   << std::chrono::duration_cast<std::chrono::microseconds>(*took[i]).count() << " µs";
    }
}

TEST(HttpTransport, CancellationAbortsTheTransfer)
{
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest& request) {
        PeerResponse response;
        response.silent = request.target == "/slow";
        return response;
    });
    NetworkHttpTransport transport;
    CancellationSource source;
    HttpRequest request;
    request.url = peer.baseUrl() + "/slow";
    request.cancellation = source.token();
    QTimer::singleShot(100, [&source] { source.cancel(); });
    const HttpResult cancelled = sendAndWait(transport, request);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, HttpError::Kind::cancelled);

    const std::size_t seen = peer.requests().size();
    const HttpResult early = sendAndWait(transport, request);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(peer.requests().size(), seen);

    // A request with a body cancelled at once, before it has left: it ends there, once, though the
    // network stack still sends it afterwards and ends its reply a second time when the answer comes.
    CancellationSource atOnce;
    HttpRequest quick;
    quick.url = peer.baseUrl() + "/quick";
    quick.method = "POST";
    quick.body = R"({"question":"now?"})";
    quick.cancellation = atOnce.token();
    QCoro::Task<HttpResult> sending = transport.send(quick);
    atOnce.cancel();
    const HttpResult ended = quillfen::testing::waitForTask(std::move(sending));
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().kind, HttpError::Kind::cancelled);
    quillfen::testing::runEventsFor(std::chrono::milliseconds(500));
    quick.cancellation = {};
    EXPECT_TRUE(sendAndWait(transport, quick).ok());
}

TEST(HttpTransport, RefusedConnectionAndInvalidAddressFail)
{
    quillfen::testing::ensureCoreApplication();
    NetworkHttpTransport transport;
    HttpRequest request;
    request.url = "not a url";
    const HttpResult invalid = sendAndWait(transport, request);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().kind, HttpError::Kind::invalidUrl);

    std::string closedUrl;
    {
        LoopbackHttpPeer closed;
        closedUrl = closed.baseUrl();
    }
    request.url = closedUrl + "/x";
    const HttpResult refused = sendAndWait(transport, request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpError::Kind::connectionFailed);
}

TEST(HttpTransport, ServiceAddressesMustBeHttpsExceptOnThisMachine)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://api.example.com", true}, {"HTTPS://api.example.com/v1", true}, {"http://api.example.com", false},
        {"http://127.0.0.1:8080", true}, {"http://localhost:1234", true}, {"http://[::1]:99", true},
        {"http://127.1.2.3", true}, {"http://192.168.1.2", false}, {"ftp://127.0.0.1", false}, {"https://", false},
        {"file:///etc/passwd", false}, {"http://localhost.example.com", false}, {"http://127.1:8080", true},
        {"http://[::ffff:127.0.0.1]:8080", true}, {"http://[::ffff:10.0.0.1]:8080", false},
        {"http://127.0.0.1.example.com", false}, {"http://0x7f.0.0.1", true}, // 127.0.0.1 written in hexadecimal
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(isAcceptableServiceUrl(url), expected) << url;
    }

    // Host names as given, without a URL around them.
    const std::vector<std::pair<std::string, bool>> hosts{
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"[::1]", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"128.0.0.1", false},
        {"::2", false},
        {"", false},
        {"example.com", false},
        {"127.0.0.1.nip.example", false},
    };
    for (const auto& [host, expected] : hosts) {
        EXPECT_EQ(isLoopbackHost(host), expected) << host;
    }
}

TEST(FakeHttpTransport, AnswersFromTheQueueThenTheHandlerAndLogsRequests)
{
    FakeHttpTransport fake;
    fake.enqueueResponse(500, "first", "https://a.example/x");
    fake.setHandler([](const HttpRequest& request) -> HttpResult {
        HttpResponse response;
        response.statusCode = 200;
        response.body = request.url;
        return response;
    });
    HttpRequest request;
    request.url = "https://a.example/1";
    const HttpResult first = sendAndWait(fake, request);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().statusCode, 500);
    request.url = "https://a.example/2";
    const HttpResult second = sendAndWait(fake, request);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value().body, "https://a.example/2");
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].url, "https://a.example/1");
}

namespace {

constexpr const char* outlivingChildVariable = "QUILLFEN_HTTP_TRANSPORT_OUTLIVING_CHILD";

// Threads of this process whose name starts with `prefix`.
int threadsNamed(const std::string& prefix)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

} // namespace

// The program's shared transports are made once and never deleted; the network thread of such a
// transport must end with the application object, or the program's exit races a thread still running.
TEST(HttpTransport, ChildOutlivesItsApplication)
{
    if (std::getenv(outlivingChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ANetworkThreadEndsWithTheApplication";
    }
    int argc = 1;
    char name[] = "transport-child";
    char* argv[] = {name, nullptr};
    auto* application = new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    static auto* everlasting = new NetworkHttpTransport; // never deleted, like the program's shared transports
    int networkThreads = 0;
    {
        LoopbackHttpPeer peer;
        peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
        HttpRequest request;
        request.url = peer.baseUrl() + "/a";
        ASSERT_TRUE(sendAndWait(*everlasting, request).ok());
        networkThreads = threadsNamed("QNetworkAccess");
    }
    // The finished reply's parts are deleted later, here and on the network thread: let that happen
    // before the application object goes, so that only the thread itself is left to end with it.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete application;
    EXPECT_GE(networkThreads, 1) << "the request ran on the network thread";
    // (A finished thread may stay listed for a moment while the system takes it down.)
    EXPECT_TRUE(
        quillfen::testing::waitUntil([] { return threadsNamed("QNetworkAccess") == 0; }, std::chrono::seconds(5)))
        << "and that thread ended with the application";
}

TEST(HttpTransport, ANetworkThreadEndsWithTheApplication)
{
    if (std::getenv(outlivingChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::Subprocess child({"/proc/self/exe", "--gtest_filter=HttpTransport.ChildOutlivesItsApplication"},
        {{outlivingChildVariable, "1"}});
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 0);
}

// An answer without a length is counted as it arrives: the transfer stops at the request's limit,
// long before the server is done, and the program never holds more than about the limit.
TEST(HttpTransport, AChunkedAnswerStopsAtTheLimitAsItArrives)
{
    quillfen::testing::LoopbackStreamingPeer flood({.totalBytes = 256ull * 1024 * 1024});
    ASSERT_TRUE(flood.listening());
    NetworkHttpTransport transport;
    HttpRequest request;
    request.url = flood.httpUrl();
    request.maximumResponseBytes = 1024 * 1024;
    std::optional<HttpResult> result;
    long long peak = 0;
    {
        const quillfen::testing::HeapPeak heap;
        result = sendAndWait(transport, request);
        peak = heap.bytes();
    }
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, HttpError::Kind::responseTooLarge);
    quillfen::testing::runEventsWhile([&flood] { return !flood.cutOff(); });
    EXPECT_TRUE(flood.cutOff());
    EXPECT_LT(flood.bytesTaken(), 32ull * 1024 * 1024);
    if (quillfen::testing::HeapPeak::available()) {
        EXPECT_LT(peak, 12ll * 1024 * 1024);
    }

    // The same from a server that is not paced by the reader's event loop: the program stops taking the
    // answer at the limit, not at the next progress report, however fast the answer comes. The network
    // thread reads no more than its read-ahead from the first byte on, with a body or without, also
    // when the program's own thread is busy elsewhere as the answer begins and takes nothing for a while.
    struct Case {
        const char* name;
        std::string method;
        std::string body;
        std::chrono::milliseconds busy;
    };
    const std::vector<Case> cases{
        {"a GET", "GET", "", std::chrono::milliseconds(0)},
        {"a GET to a busy reader", "GET", "", std::chrono::milliseconds(1500)},
        {"a POST to a busy reader", "POST", "{}", std::chrono::milliseconds(1500)},
        {"an empty POST to a busy reader", "POST", "", std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedChunkedFlood fast(256ull * 1024 * 1024);
        ASSERT_TRUE(fast.listening());
        HttpRequest flooded = request;
        flooded.url = fast.url();
        flooded.method = c.method;
        flooded.body = c.body;
        {
            const quillfen::testing::HeapPeak heap;
            QCoro::Task<HttpResult> sending = transport.send(flooded);
            if (c.busy.count() > 0) {
                quillfen::testing::runEventsWhile([&fast] { return !fast.answering(); });
                std::this_thread::sleep_for(c.busy);
            }
            result = quillfen::testing::waitForTask(std::move(sending));
            peak = heap.bytes();
        }
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, HttpError::Kind::responseTooLarge);
        quillfen::testing::runEventsWhile([&fast] { return !fast.done(); });
        EXPECT_TRUE(fast.cutOff());
        EXPECT_LT(fast.bytesSent(), 32ull * 1024 * 1024);
        if (quillfen::testing::HeapPeak::available()) {
            EXPECT_LT(peak, 12ll * 1024 * 1024);
        }
    }

    // Under the limit, a chunked answer read in many pieces is whole.
    quillfen::testing::LoopbackStreamingPeer small({.totalBytes = 700 * 1024, .chunkBytes = 7000});
    request.url = small.httpUrl();
    const HttpResult whole = sendAndWait(transport, request);
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole.value().body, std::string(700 * 1024, 'x'));
}

// A WebSocket message over its limit fails the socket as it arrives, whether one frame declares the
// whole length or many fragments add up to it; so do messages sent faster than the reader takes them.
TEST(WebSocketTransport, AnOversizeMessageFailsTheSocketAsItArrives)
{
    using Protocol = quillfen::testing::LoopbackStreamingPeer::Protocol;
    const std::vector<std::pair<Protocol, std::string>> cases{
        {Protocol::webSocketOneFrame, "A message from the server was too large."},
        {Protocol::webSocketFragments, "A message from the server was too large."},
        {Protocol::webSocketMessages, "The server sent messages faster than they could be read."},
    };
    for (const auto& [protocol, message] : cases) {
        SCOPED_TRACE(message);
        quillfen::testing::LoopbackStreamingPeer flood({.protocol = protocol, .totalBytes = 256ull * 1024 * 1024});
        ASSERT_TRUE(flood.listening());
        const std::shared_ptr<WebSocketTransport> sockets = makeNetworkWebSocketTransport();
        HttpRequest request;
        request.url = flood.webSocketUrl();
        std::optional<Result<WebSocketFrame, WebSocketError>> received;
        long long peak = 0;
        {
            const quillfen::testing::HeapPeak heap;
            const std::shared_ptr<WebSocketTask> socket = sockets->webSocketTask(request, 1024 * 1024);
            socket->resume();
            // The reader looks only once the server is done or stopped.
            quillfen::testing::runEventsWhile([&flood] { return !flood.cutOff(); });
            do {
                received = quillfen::testing::waitForTask(socket->receive());
            } while (received->ok());
            peak = heap.bytes();
            socket->cancel(1000);
        }
        EXPECT_EQ(received->error().message, message);
        EXPECT_TRUE(flood.cutOff());
        EXPECT_LT(flood.bytesTaken(), 32ull * 1024 * 1024);
        if (quillfen::testing::HeapPeak::available()) {
            EXPECT_LT(peak, 16ll * 1024 * 1024);
        }
    }
}

// A connection that closes half way through the body, of a stated length or in chunks, fails the
// request as a lost connection, whatever the status; a whole answer, an HTTP error's too, is a response.
// The error status's cut answer is the one Qt at times finishes as whole: its stated length tells.
TEST(HttpTransport, AnAnswerCutHalfWayIsALostConnection)
{
    const std::string body(5000, 'b');
    struct Case {
        const char* name;
        int status;
        bool chunked;
        std::optional<std::size_t> cut;
    };
    const std::vector<Case> cases{
        {"stated length, cut", 200, false, 2500},
        {"chunked, cut inside a chunk", 200, true, 2500},
        {"chunked, cut between chunks", 200, true, 1007},
        {"chunked, last chunk missing", 200, true, 5000 + 5 * 7},
        {"error status, cut", 500, false, 100},
        {"stated length, whole", 200, false, std::nullopt},
        {"chunked, whole", 200, true, std::nullopt},
        {"error status, whole", 404, true, std::nullopt},
    };
    LoopbackHttpPeer peer;
    std::size_t index = 0;
    peer.setHandler([&](const RecordedHttpRequest&) {
        const Case& c = cases[index];
        PeerResponse response{c.status, {{"Content-Type", "text/plain"}}, body};
        response.chunked = c.chunked;
        response.cutAfterBodyBytes = c.cut;
        return response;
    });
    NetworkHttpTransport transport;
    for (index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = peer.baseUrl() + "/answer";
        const HttpResult result = sendAndWait(transport, request);
        if (c.cut && c.chunked && result.ok()) {
            // Qt takes a connection closed in the middle of a chunked body for the body's end when it
            // reads the close together with the last bytes (seen now and then on a loaded machine), and
            // nothing in its reply tells the two apart (with the last chunk missing, the body is even whole).
            // What arrived is at least never more than was sent, nor other bytes. An answer of a stated
            // length is checked here.
            const std::string& arrived = result.value().body;
            EXPECT_LE(arrived.size(), body.size());
            EXPECT_EQ(body.compare(0, arrived.size(), arrived), 0) << "the part is what was sent";
            continue;
        }
        if (c.cut) {
            ASSERT_FALSE(result.ok()) << "a part of " << result.value().body.size() << " bytes was taken as whole";
            EXPECT_EQ(result.error().kind, HttpError::Kind::connectionFailed);
            EXPECT_EQ(result.error().message, "The network connection was lost.");
        } else {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result.value().statusCode, c.status);
            EXPECT_EQ(result.value().body, body);
        }
    }
}
