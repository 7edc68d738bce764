/*
 * Exercises the network transports against peers on the loopback interface, so that results,
 * refusals and limits are observed on real connections. Most tests give a peer a handler, send
 * through a NetworkHttpTransport with sendAndWait, then check both the result and what the peer
 * recorded, since a refusal counts only if the forbidden request never arrived. The size-limit
 * tests use flooding servers and measure the heap as well. One test runs this binary again as a
 * child process, because it has to destroy the application object. The suite relies on Linux
 * features such as /proc and the address 127.0.0.2.
 */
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

// Takes the request by value, so that a test can keep its own copy, change a field and send it
// again.
HttpResult sendAndWait(HttpTransport& transport, HttpRequest request)
{
    return quillfen::testing::waitForTask(transport.send(std::move(request)));
}

// A server on a thread of its own that sends one endless chunked answer as fast as the connection
// takes it, so that the answer's pace does not wait for this thread's event loop (where the program
// reads). Plain sockets; one connection.
class ThreadedChunkedFlood {
public:
    // Opens the listener and starts the server thread. On failure it leaves the port at zero,
    // which listening() reports; tests must check that before they use url().
    explicit ThreadedChunkedFlood(std::uint64_t totalBytes)
        : m_total(totalBytes)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The calls depend on each other in this order, and the first failure stops the chain.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // Started last, once the listener is ready and m_port is written. m_port is not atomic,
        // and serve() does not touch it.
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedChunkedFlood()
    {
        // Set before the sockets are shut down, so that the sending loop does not go round again.
        // The shutdowns then wake a thread that is blocked in accept or send, which the flag alone
        // could not do.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (const int client = m_client.load(); client >= 0) {
            ::shutdown(client, SHUT_RDWR);
        }
        // There is no thread to join when the constructor returned early.
        if (m_thread.joinable()) {
            // The join comes before the listener is closed, because serve() may still be using
            // that descriptor until it returns.
            m_thread.join();
        }
        ::close(m_listener);
    }
    bool listening() const { return m_port != 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/flood"; }
    // Body bytes handed to the connection, and whether the client closed it before the end.
    std::uint64_t bytesSent() const { return m_sent; }
    // Has its final value once done() is true; before that, false may just mean that the client
    // has not closed yet.
    bool cutOff() const { return m_cutOff; }
    bool done() const { return m_done; }
    // Whether the answer has begun.
    bool answering() const { return m_answering; }

private:
    // Runs on the server thread: accepts one client, reads its request head, then sends chunks
    // until the total is reached, a stop is asked for or a send fails.
    void serve()
    {
        // Blocks until a client connects or the destructor shuts the listener down; in the second
        // case it returns a negative value.
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) {
            // Set on this path too, so that a wait for done() ends even if no client ever came.
            m_done = true;
            return;
        }
        // Published so that the destructor can shut the connection down and free a blocked send.
        m_client = client;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the head, with 64 KiB as a bound. A request body is
        // not waited for, so a POST is answered as soon as its head is in.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string head
            = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The size line is hexadecimal: 10000 is 65536 bytes, which must match the length of the
        // data after it. A total of 256 MiB takes 4096 such chunks.
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        bool open = sendAll(client, head);
        // Raised after the head has gone out, so a test that waits for answering() knows that the
        // flood starts now.
        m_answering = true;
        while (open && !m_stop && m_sent < m_total) {
            open = sendAll(client, chunk);
            if (open) {
                // Counts the payload of chunks handed over whole, without size lines and line
                // ends. The bytes may still sit in socket buffers, so this can run ahead of what
                // the client has read.
                m_sent += 0x10000;
            }
        }
        // A failed send is the sign that the other end closed. It is stored before m_done, so
        // whoever sees done() also sees the final answer.
        m_cutOff = !open;
        ::close(client);
        m_done = true;
    }
    // Returns true once all bytes are handed to the socket, and false at the first error. One send
    // may take just a part, hence the loop over the offset.
    static bool sendAll(int client, const std::string& bytes)
    {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            // MSG_NOSIGNAL makes a closed connection an error return; otherwise the default
            // SIGPIPE would end the whole test process.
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
    // This and the other atomics are shared between the server thread and the test's thread; -1
    // means that no client has been accepted.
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
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good result. The other assertions of this form rely on the same.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result.value().isHttp);
    EXPECT_EQ(result.value().statusCode, 201);
    EXPECT_EQ(result.value().body, "created");
    // Looked up in lower case although the peer sent X-Answer: header names match without regard
    // to case.
    EXPECT_EQ(result.value().header("x-answer"), "42");
    // The charset parameter is cut off the content type.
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
    // Must outlive the handler's use of it, since the handler captures it by reference.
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
    // With following off, the 302 itself is a successful result, its final address is the one
    // asked for, and the peer sees one request.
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
    // After a followed redirect the final address is the target, not the address the request began
    // with.
    EXPECT_EQ(followed.value().finalUrl, target);
}

// A request that carries a credential (a header, a query parameter or a marked body) follows a redirect
// on its own origin but not one to another host: the second host never sees the request. A request
// without one still follows it.
TEST(HttpTransport, ACredentialIsNeverRedirectedToAnotherHost)
{
    // Another host as far as origins go, yet still on this machine, so the test can see whether
    // anything arrives there.
    LoopbackHttpPeer other(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(other.listening()) << "127.0.0.2 cannot be bound here";
    other.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "elsewhere"}; });
    LoopbackHttpPeer peer;
    peer.setHandler([&](const RecordedHttpRequest& request) {
        // Compared by prefix, because some cases add a query to the path.
        if (request.target.starts_with("/away")) {
            // A 307 keeps the method and the body, so following it would hand the POST body to the
            // other host.
            return PeerResponse{307, {{"Location", other.baseUrl() + "/landed"}}, ""};
        }
        if (request.target.starts_with("/near")) {
            // A relative Location stays on the peer's own origin, the redirect a credential may
            // follow.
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
    // Each case carries its credential in one place: a header, the query or the body. The last has
    // a clean path and no headers, so only the flag on its body can cause the refusal.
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
        // The same body goes out in every case; bodyCarriesCredential is what tells the transport
        // about it.
        request.body = R"({"deviceSecret":"secret"})";
        request.bodyCarriesCredential = c.markedBody;
        // Guards the setup: without a recognised credential, a refusal below would prove something
        // else.
        ASSERT_TRUE(request.carriesCredential()) << c.name;
        const HttpResult refused = sendAndWait(transport, request);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.error().kind, HttpError::Kind::redirectRefused) << c.name;
        // Every credential value above contains the word secret, so this one search shows that the
        // message quotes none of them.
        EXPECT_EQ(refused.error().message.find("secret"), std::string::npos) << refused.error().message;
    }
    // front() is reached only on failure, when the list is not empty.
    EXPECT_TRUE(other.requests().empty()) << other.requests().front().target;

    HttpRequest near;
    near.url = peer.baseUrl() + "/near";
    near.setHeader("Authorization", "Bearer secret-token");
    const HttpResult followed = sendAndWait(transport, near);
    ASSERT_TRUE(followed.ok()) << followed.error().message;
    EXPECT_EQ(followed.value().body, "here");
    // The last request recorded is the redirected one to /here, and it still has its header.
    EXPECT_EQ(peer.requests().back().header("Authorization"), "Bearer secret-token");

    HttpRequest plain;
    plain.url = peer.baseUrl() + "/away?page=2";
    plain.setHeader("Accept", "application/json");
    ASSERT_FALSE(plain.carriesCredential());
    const HttpResult away = sendAndWait(transport, plain);
    ASSERT_TRUE(away.ok()) << away.error().message;
    EXPECT_EQ(away.value().body, "elsewhere");
    // Exactly one request landed: the plain one. None of the refused ones did, not even late.
    ASSERT_EQ(other.requests().size(), 1u);
}

// A redirect of any request goes only to an address a service may have: https, or plain http for
// this machine. 0.0.0.0 reaches this machine's servers but is no loopback address.
TEST(HttpTransport, ARedirectToAnAddressNoServiceMayHaveIsNotFollowed)
{
    LoopbackHttpPeer peer;
    // Keeps the colon, for instance :8080, so it can be put straight after another host.
    const std::string port = peer.baseUrl().substr(peer.baseUrl().rfind(':'));
    peer.setHandler([&](const RecordedHttpRequest& request) {
        if (request.target == "/any") {
            // Uses this peer's own port, so a redirect that was followed would reach this peer and
            // show up as /landed.
            return PeerResponse{302, {{"Location", "http://0.0.0.0" + port + "/landed"}}, ""};
        }
        if (request.target == "/plain") {
            // The invalid top-level domain is reserved and does not resolve. A redirectRefused
            // therefore shows that the address was judged, not that a lookup failed.
            return PeerResponse{302, {{"Location", "http://weather.example.invalid/landed"}}, ""};
        }
        return PeerResponse{200, {}, "landed"};
    });
    NetworkHttpTransport transport;
    for (const char* path : {"/any", "/plain"}) {
        HttpRequest request;
        request.url = peer.baseUrl() + path;
        // Without a credential, the rule about other hosts does not apply, and the refusal must
        // come from the target address.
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
    // Letter case does not matter, and the names are those of headers and query parameters alike.
    for (const char* name : {"Authorization", "proxy-authorization", "Cookie", "x-api-key", "X-Auth-Token",
             "access_key", "api_key", "apikey", "key", "token", "client_secret", "password", "APPID"}) {
        EXPECT_TRUE(isCredentialName(name)) << name;
    }
    // max_tokens contains the word token and still must not count: a loose substring match would
    // block harmless requests from following redirects.
    for (const char* name : {"Accept", "Content-Type", "anthropic-version", "max_tokens", "query", "page"}) {
        EXPECT_FALSE(isCredentialName(name)) << name;
    }
    // Scheme, host and port make the origin. The host's case and a spelled-out default port (443
    // for https) change nothing, and path and query are ignored.
    EXPECT_TRUE(isSameOrigin("https://a.example/x", "https://A.example:443/y?z"));
    EXPECT_TRUE(isSameOrigin("http://127.0.0.1:8080/x", "http://127.0.0.1:8080/"));
    // From here each pair differs in a single part: host, port, scheme, and a host that merely
    // begins with the other's name.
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
    // Both requests go through this one transport, so a cookie kept from the first answer would
    // have its chance to be sent with the second.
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
    // The idle limit. The next request sets the limit for the whole answer instead; both end with
    // the same kind of error.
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
    // Below the 4096 bytes the peer sends, so the answer is refused and not cut down to fit.
    big.maximumResponseBytes = 1000;
    const HttpResult tooLarge = sendAndWait(transport, big);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().kind, HttpError::Kind::responseTooLarge);

    // The limit is inclusive: a body of exactly 4096 bytes passes.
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
    // Sized up front and never resized, because each coroutine below holds references to its own
    // elements of these two vectors.
    std::vector<std::optional<std::chrono::steady_clock::duration>> took(requests);
    std::vector<std::optional<HttpError::Kind>> kinds(requests);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < requests; ++i) {
        // Started 7 ms apart, so that the requests begin at different fractions of a second.
        quillfen::testing::runEventsFor(std::chrono::milliseconds(7));
        // Captures nothing and takes all it needs as parameters. The lambda object is a temporary
        // that is gone when the statement ends, while the coroutine is still suspended; captures
        // would dangle, but parameters live in the coroutine's frame.
        running.push_back([](NetworkHttpTransport& sender, std::string url, std::chrono::milliseconds wholeLimit,
                              std::optional<std::chrono::steady_clock::duration>& ended,
                              std::optional<HttpError::Kind>& kind) -> QCoro::Task<> {
            HttpRequest request;
            request.url = std::move(url);
            // Far longer than the 500 ms limit, so that only the whole-answer limit can end the
            // request.
            request.timeout = std::chrono::seconds(30);
            request.resourceTimeout = wholeLimit;
            // Read before the send, so the measured time covers the entire wait.
            const auto start = std::chrono::steady_clock::now();
            const HttpResult result = co_await sender.send(std::move(request));
            // Also marks the request as finished for the wait below. The kind is set after it
            // without a suspension between, so the waiting thread never sees one without the
            // other.
            ended = std::chrono::steady_clock::now() - start;
            if (!result) {
                kind = result.error().kind;
            }
        }(transport, peer.baseUrl() + "/silent", limit, took[i], kinds[i]));
    }
    // Runs events until every request has ended. Checking after one had ended would leave the
    // others writing into the vectors.
    quillfen::testing::runEventsWhile(
        [&took] { return std::any_of(took.begin(), took.end(), [](const auto& t) { return !t; }); });
    for (int i = 0; i < requests; ++i) {
        ASSERT_TRUE(took[i]) << i;
        EXPECT_EQ(kinds[i], HttpError::Kind::timedOut) << i;
        // Only striking too early is a failure here; how late the limit may strike is not checked.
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
    // Fires from the event loop that sendAndWait runs, so the cancel arrives while the request is
    // waiting for its answer.
    QTimer::singleShot(100, [&source] { source.cancel(); });
    const HttpResult cancelled = sendAndWait(transport, request);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, HttpError::Kind::cancelled);

    const std::size_t seen = peer.requests().size();
    // The token is already cancelled, so the request fails without reaching the peer: its count
    // stays the same.
    const HttpResult early = sendAndWait(transport, request);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(peer.requests().size(), seen);

    // A request with a body cancelled at once, before it has left: it ends there, once, and nothing
    // that comes afterwards reaches it; the transport still serves the next request.
    CancellationSource atOnce;
    HttpRequest quick;
    quick.url = peer.baseUrl() + "/quick";
    quick.method = "POST";
    quick.body = R"({"question":"now?"})";
    quick.cancellation = atOnce.token();
    // The task is kept and not waited for, so that the cancel on the next line comes before the
    // event loop runs again.
    QCoro::Task<HttpResult> sending = transport.send(quick);
    atOnce.cancel();
    const HttpResult ended = quillfen::testing::waitForTask(std::move(sending));
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().kind, HttpError::Kind::cancelled);
    // Leaves half a second of events in which a late completion of the cancelled request could do
    // harm, before the transport is used again.
    quillfen::testing::runEventsFor(std::chrono::milliseconds(500));
    // Without a fresh token the repeated request would be cancelled from the start.
    quick.cancellation = {};
    EXPECT_TRUE(sendAndWait(transport, quick).ok());
}

TEST(HttpTransport, RefusedConnectionAndInvalidAddressFail)
{
    // Needed here because the first requests are made before any peer has been set up.
    quillfen::testing::ensureCoreApplication();
    NetworkHttpTransport transport;
    HttpRequest request;
    // http and https only.
    for (const char* url : {"not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
        request.url = url;
        const HttpResult invalid = sendAndWait(transport, request);
        ASSERT_FALSE(invalid.ok()) << url;
        EXPECT_EQ(invalid.error().kind, HttpError::Kind::invalidUrl) << url;
    }

    std::string closedUrl;
    {
        // The peer is made just to obtain a port and is gone at the end of the block. Nothing
        // listens there any more, so the connection is refused.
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
    // A queued answer is used up before the handler is asked, so the first request gets this one
    // and the second gets the handler's.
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
    // A status of 500 is still a response; ok() is false only when no response came.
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

// Set to mark the child process. The two tests below check it in opposite ways, so that each runs
// on one side only.
constexpr const char* outlivingChildVariable = "QUILLFEN_HTTP_TRANSPORT_OUTLIVING_CHILD";

// The threads of this process.
int threadCount()
{
    // Linux lists one directory entry per thread under /proc/self/task, so the distance between
    // the iterators is the number of threads.
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

} // namespace

// The program's shared transports are made once and never deleted. Such a transport runs on the
// program's own thread, starts none of its own for a request, and stops with the application object:
// a request after that fails with a message, and the program ends cleanly.
TEST(HttpTransport, ChildOutlivesItsApplication)
{
    // Deleting the application object would disturb the other tests, so the body runs only in a
    // process of its own.
    if (std::getenv(outlivingChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ATransportEndsWithTheApplication";
    }
    // QCoreApplication keeps a reference to argc and the pointer to argv, so these must live at
    // least as long as the object.
    int argc = 1;
    char name[] = "transport-child";
    char* argv[] = {name, nullptr};
    // Made on the heap so that it can be deleted in the middle of the test, while the transport
    // lives on.
    auto* application = new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    // Taken before the transport exists, so that a thread started by its constructor or by the
    // request would show in the difference.
    const int threadsBefore = threadCount();
    static auto* everlasting = new NetworkHttpTransport; // never deleted, like the program's shared transports
    int threadsDuring = 0;
    {
        // The block ends the peer before the application is deleted.
        LoopbackHttpPeer peer;
        peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
        HttpRequest request;
        request.url = peer.baseUrl() + "/a";
        ASSERT_TRUE(sendAndWait(*everlasting, request).ok());
        // Counted while the peer is alive and after the transport has served a request.
        threadsDuring = threadCount();
    }
    delete application;
    EXPECT_EQ(threadsDuring, threadsBefore) << "the request started a thread";

    // Waiting for a task needs an application object again. The transport still counts itself as
    // ended, which the message below shows.
    quillfen::testing::ensureCoreApplication();
    HttpRequest late;
    late.url = "http://127.0.0.1:9/late";
    const HttpResult refused = sendAndWait(*everlasting, late);
    ASSERT_FALSE(refused.ok());
    // This is the transport's own message, not that of a refused connection, so the request was
    // turned away before any attempt to connect.
    EXPECT_EQ(refused.error().message, "The network is not available: the program is ending.");
}

TEST(HttpTransport, ATransportEndsWithTheApplication)
{
    // Keeps a child from starting a further child.
    if (std::getenv(outlivingChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    // /proc/self/exe is this very test binary, and the filter limits it to the one test that needs
    // its own process.
    quillfen::testing::Subprocess child({"/proc/self/exe", "--gtest_filter=HttpTransport.ChildOutlivesItsApplication"},
        {{outlivingChildVariable, "1"}});
    // Status 0 needs both passing assertions and a normal end: a crash while static objects or the
    // transport wind down would show here. The minute bounds a child that hangs.
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(60)), 0);
}

// An answer without a length is counted as it arrives: the transfer stops at the request's limit,
// long before the server is done, and the program never holds more than about the limit.
TEST(HttpTransport, AChunkedAnswerStopsAtTheLimitAsItArrives)
{
    // 256 times the 1 MiB limit set below, so stopping at the limit and reading to the end cannot
    // be confused.
    quillfen::testing::LoopbackStreamingPeer flood({.totalBytes = 256ull * 1024 * 1024});
    ASSERT_TRUE(flood.listening());
    NetworkHttpTransport transport;
    HttpRequest request;
    request.url = flood.httpUrl();
    request.maximumResponseBytes = 1024 * 1024;
    std::optional<HttpResult> result;
    long long peak = 0;
    {
        // Measures for as long as it lives; the peak is read before the block ends.
        const quillfen::testing::HeapPeak heap;
        result = sendAndWait(transport, request);
        peak = heap.bytes();
    }
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, HttpError::Kind::responseTooLarge);
    // The request fails on this side first; the peer notices the closed connection a little later.
    quillfen::testing::runEventsWhile([&flood] { return !flood.cutOff(); });
    EXPECT_TRUE(flood.cutOff());
    // Well above the 1 MiB limit, because bytes in socket buffers count as taken although the
    // program never read them.
    EXPECT_LT(flood.bytesTaken(), 32ull * 1024 * 1024);
    // The heap measure does not work in every build, so its bounds are checked only where it does.
    if (quillfen::testing::HeapPeak::available()) {
        EXPECT_LT(peak, 12ll * 1024 * 1024);
    }

    // The same from a server that is not paced by the reader's event loop: the program stops taking the
    // answer at the limit, however fast the answer comes, with a body or without, also when the
    // program's own thread is busy elsewhere as the answer begins and takes nothing for a while.
    struct Case {
        const char* name;
        std::string method;
        std::string body;
        // How long the program's thread sleeps once the answer has begun; zero means that it goes
        // straight on to wait.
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
        // A new server for each case, since one accepts a single connection.
        ThreadedChunkedFlood fast(256ull * 1024 * 1024);
        ASSERT_TRUE(fast.listening());
        // The copy keeps the 1 MiB limit of the first request.
        HttpRequest flooded = request;
        flooded.url = fast.url();
        flooded.method = c.method;
        flooded.body = c.body;
        {
            const quillfen::testing::HeapPeak heap;
            // Started but not waited for yet, so that this thread can be made busy in between.
            QCoro::Task<HttpResult> sending = transport.send(flooded);
            if (c.busy.count() > 0) {
                // Events must run until the answer begins, or the request might not get as far as
                // the server. The sleep after it then blocks the event loop while the flood pours
                // in.
                quillfen::testing::runEventsWhile([&fast] { return !fast.answering(); });
                std::this_thread::sleep_for(c.busy);
            }
            result = quillfen::testing::waitForTask(std::move(sending));
            peak = heap.bytes();
        }
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, HttpError::Kind::responseTooLarge);
        // Waits for done() and not for cutOff(): a server that got rid of its whole answer would
        // never be cut off, and the test should then fail, not hang.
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
    // The first two break the limit on one message, by a declared length or by a sum of fragments.
    // In the third it is the backlog of unread messages that grows too large, hence the different
    // text.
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
            // The second argument is the 1 MiB limit; the flood is 256 times as large.
            const std::shared_ptr<WebSocketTask> socket = sockets->webSocketTask(request, 1024 * 1024);
            socket->resume();
            // The reader looks only once the server is done or stopped.
            quillfen::testing::runEventsWhile([&flood] { return !flood.cutOff(); });
            // Messages that were accepted before the failure are handed out first, so the loop
            // reads on until the error comes.
            do {
                received = quillfen::testing::waitForTask(socket->receive());
            } while (received->ok());
            // Read after the backlog is drained, so the peak covers both the arrival and the
            // reading.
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

// An answer cut short in any way fails the request as a lost connection, whatever the status and
// however the answer is framed: a stated length not reached, a chunk cut in its data or its size line,
// the last chunk missing, a connection reset. A whole answer, an HTTP error's too, is a response.
TEST(HttpTransport, AnAnswerCutHalfWayIsALostConnection)
{
    const std::string body(5000, 'b');
    // Chunks of 1000 bytes are framed as "3e8\r\n" + data + "\r\n": 1007 bytes each; the last chunk
    // ("0\r\n\r\n") starts at 5035.
    struct Case {
        const char* name;
        int status;
        bool chunked;
        // Counts the bytes after the head as they go over the wire, so for a chunked answer the
        // framing is included. No value means that the answer is sent whole.
        std::optional<std::size_t> cut;
        bool reset = false;
    };
    // In the chunked cases 1007 falls exactly between two chunks, and 1009 leaves 3e of the next
    // size line. 5035 is five whole chunks, so all the data has arrived and only the end mark is
    // missing; 5038 adds the 0 and its line end but not the final empty line.
    const std::vector<Case> cases{
        {"stated length, cut half way", 200, false, 2500},
        {"stated length, cut after the head", 200, false, 0},
        {"stated length, one byte short", 200, false, 4999},
        {"stated length, reset half way", 200, false, 2500, true},
        {"chunked, cut inside a chunk", 200, true, 2500},
        {"chunked, cut inside a size line", 200, true, 1009},
        {"chunked, cut between chunks", 200, true, 1007},
        {"chunked, cut after the head", 200, true, 0},
        {"chunked, last chunk missing", 200, true, 5035},
        {"chunked, last chunk's end missing", 200, true, 5038},
        {"chunked, reset half way", 200, true, 2500, true},
        {"error status, cut", 500, false, 100},
        {"error status, chunked and cut", 503, true, 100},
        {"stated length, whole", 200, false, std::nullopt},
        {"chunked, whole", 200, true, std::nullopt},
        {"error status, whole", 404, true, std::nullopt},
    };
    LoopbackHttpPeer peer;
    // Shared with the handler by reference: the loop below moves it on, and the handler picks the
    // matching case. This works because each request is finished before the next is sent.
    std::size_t index = 0;
    peer.setHandler([&](const RecordedHttpRequest&) {
        const Case& c = cases[index];
        PeerResponse response{c.status, {{"Content-Type", "text/plain"}}, body};
        response.chunked = c.chunked;
        response.cutAfterBodyBytes = c.cut;
        response.resetAtCut = c.reset;
        return response;
    });
    NetworkHttpTransport transport;
    for (index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = peer.baseUrl() + "/answer";
        const HttpResult result = sendAndWait(transport, request);
        // Asks whether a cut is set, not whether it is above zero: a cut at 0 means nothing after
        // the head, and it must fail too.
        if (c.cut) {
            ASSERT_FALSE(result.ok()) << "a part of " << result.value().body.size() << " bytes was taken as whole";
            EXPECT_EQ(result.error().kind, HttpError::Kind::connectionFailed);
            EXPECT_EQ(result.error().message, "The network connection was lost.");
        } else {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // A whole 404 is a success for the transport, with its status and body passed on.
            EXPECT_EQ(result.value().statusCode, c.status);
            EXPECT_EQ(result.value().body, body);
        }
    }
}

// A header whose name or value holds a control character (a tab in a value is allowed) is never sent.
TEST(HttpTransport, AHeaderHoldingAControlCharacterIsNeverSent)
{
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
    NetworkHttpTransport transport;
    // The length is given for the first value because a plain literal would end at the zero byte.
    // The last three have harmless values but names that cannot stand in a header line: one with a
    // space, one with a colon, and an empty one.
    const std::vector<HttpHeader> refused{{"X-Key", std::string("a\0b", 3)}, {"X-Key", "a\x01b"}, {"X-Key", "a\x1b[0m"},
        {"X-Key", "a\x7f"}, {"X Key", "a"}, {"X-Key:", "a"}, {"", "a"}};
    for (const auto& [name, value] : refused) {
        HttpRequest request;
        request.url = peer.baseUrl() + "/h";
        request.headers = {{name, value}};
        const HttpResult result = sendAndWait(transport, request);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().kind, HttpError::Kind::other);
    }
    // Checked after the loop, so it covers all the refused headers at once.
    EXPECT_TRUE(peer.requests().empty());

    HttpRequest tabbed;
    tabbed.url = peer.baseUrl() + "/h";
    // An empty value is a case of its own: libcurl drops a header written as a name and a colon
    // with nothing after it, and needs another form to send it empty.
    tabbed.headers = {{"X-Tabbed", "a\tb"}, {"X-Empty", ""}};
    ASSERT_TRUE(sendAndWait(transport, tabbed).ok());
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].header("X-Tabbed"), "a\tb");
    // A header that was not sent would have no value at all, which does not compare equal to an
    // empty string.
    EXPECT_EQ(peer.requests()[0].header("X-Empty"), "");
}

// Proxies as the environment names them, as curl reads them: http_proxy for plain http, https_proxy for
// https (through a tunnel the proxy opens), and no proxy for a host that no_proxy lists.
TEST(HttpTransport, TheProxyTheEnvironmentNamesIsUsedButForNoProxyHosts)
{
    LoopbackHttpPeer proxy;
    proxy.setHandler([](const RecordedHttpRequest& request) {
        if (request.method == "CONNECT") {
            // Refuses the tunnel, so the https request ends at the proxy and no TLS is needed for
            // the test.
            return PeerResponse{403, {}, ""};
        }
        return PeerResponse{200, {{"Content-Type", "text/plain"}}, "through the proxy"};
    });
    // Both servers are on this machine, but on separate addresses, so that no_proxy can name the
    // service without naming the proxy.
    LoopbackHttpPeer service(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(service.listening()) << "127.0.0.2 cannot be bound here";
    service.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{200, {{"Content-Type", "text/plain"}}, "direct"};
    });
    std::vector<std::unique_ptr<quillfen::testing::ScopedEnvironment>> environment;
    for (const char* name :
        {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        // Clears every spelling of the variables first, so that a proxy set on the machine running
        // the tests cannot change the outcome.
        environment.push_back(std::make_unique<quillfen::testing::ScopedEnvironment>(name, std::nullopt));
    }
    // The final 1 tells setenv to replace an existing value.
    const auto set = [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); };
    set("http_proxy", proxy.baseUrl());
    set("https_proxy", proxy.baseUrl());
    NetworkHttpTransport transport;
    const std::string address = service.baseUrl() + "/forecast?at=now";

    HttpRequest request;
    request.url = address;
    const HttpResult proxied = sendAndWait(transport, request);
    ASSERT_TRUE(proxied.ok()) << proxied.error().message;
    EXPECT_EQ(proxied.value().body, "through the proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // Plain http through a proxy puts the complete address in the request line, where a direct
    // request has only the path and query.
    EXPECT_EQ(proxy.requests()[0].target, address) << "a proxy is asked for the whole address";
    EXPECT_TRUE(service.requests().empty());

    // The part after the last colon is the port with the path and query, so this is the same
    // address with only the scheme changed.
    request.url = "https://127.0.0.2:" + address.substr(address.rfind(':') + 1);
    const HttpResult tunnel = sendAndWait(transport, request);
    ASSERT_FALSE(tunnel.ok()) << "the proxy refused the tunnel";
    EXPECT_EQ(tunnel.error().message, "The proxy server refused the connection.");
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
    // A CONNECT names just the host and port, so the scheme is cut off the base address before
    // comparing.
    EXPECT_EQ(proxy.requests()[1].target, service.baseUrl().substr(std::string("http://").size()));

    set("no_proxy", "example.invalid,127.0.0.2");
    request.url = address;
    const HttpResult direct = sendAndWait(transport, request);
    ASSERT_TRUE(direct.ok()) << direct.error().message;
    // The same transport now goes direct, so the variables are looked at again after its
    // construction and earlier requests.
    EXPECT_EQ(direct.value().body, "direct");
    // Still the two from before: the proxy was not asked this time.
    EXPECT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(service.requests().size(), 1u);
}

namespace {

// Looks through the process's memory map, where Linux names the file behind each mapped region, so
// a loaded module appears by its path.
bool mapsTheHttpModule()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/quillfen-curl.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

// Making a transport loads nothing: the module and libcurl are opened with the first request.
TEST(HttpTransport, TheNetworkModuleOpensWithTheFirstRequest)
{
    // A loaded module cannot be told from one that this test would load, so the test means
    // something only in a process where no earlier request was made.
    if (mapsTheHttpModule()) {
        GTEST_SKIP() << "an earlier test of this process has opened it";
    }
    LoopbackHttpPeer peer;
    peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
    NetworkHttpTransport transport;
    // Checked with the transport already made and no request sent; together with the check at the
    // end, this pins the loading to the first request.
    EXPECT_FALSE(mapsTheHttpModule());
    HttpRequest request;
    request.url = peer.baseUrl() + "/first";
    ASSERT_TRUE(sendAndWait(transport, request).ok());
    EXPECT_TRUE(mapsTheHttpModule());
}
