// The HTTP transport's processor time on a thousand small requests one after another and on one
// 50 MB answer, from a loopback server in a process of its own (so that only the program's side is
// counted: its thread and any the transport starts). Each figure is three runs; min, median and max.

#include "Quillfen/Foundation/HttpTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t smallBodyBytes = 512;
constexpr std::size_t largeBodyBytes = 50u * 1024u * 1024u;
constexpr int smallRequests = 1000;

// Returns true once every byte has been handed to the kernel. A send on a stream socket may take
// fewer bytes than it was given, so the loop moves on by what was taken and tries again.
bool sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE it
        // would otherwise raise ends the whole server process, not just this connection's thread.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// One connection of the server: answers GET /small and GET /large, keeping the connection open.
void serveConnection(int client)
{
    // Shared by the threads of all connections: it is built once, on first use, and only read
    // afterwards.
    static const std::string block(1024 * 1024, 'x');
    std::string pending;
    char buffer[8192];
    for (;;) {
        // What is already held is searched before anything is read, because one recv may bring the
        // end of one request together with the start of the next.
        std::size_t headEnd = pending.find("\r\n\r\n");
        while (headEnd == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                ::close(client);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            headEnd = pending.find("\r\n\r\n");
        }
        // Eleven characters, the space after the path included, so a longer path such as /larger
        // does not match. Any other request gets the small body.
        const bool large = pending.compare(0, 11, "GET /large ") == 0;
        // Removes the head and its four-byte terminator. Bytes behind it stay for the next turn; a
        // GET carries no body to skip.
        pending.erase(0, headEnd + 4);
        const std::size_t bytes = large ? largeBodyBytes : smallBodyBytes;
        // The head goes with the first bytes of the body, so that no answer waits for an acknowledgement.
        const std::size_t first = std::min(block.size(), bytes);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + std::to_string(bytes) + "\r\n\r\n" + block.substr(0, first);
        if (!sendAll(client, head.data(), head.size())) {
            break;
        }
        // The small body went out whole with the head (first is 512), so this loop does not run
        // for it. The large one has 49 blocks of 1 MiB left after the first.
        for (std::size_t sent = first; sent < bytes;) {
            const std::size_t part = std::min(block.size(), bytes - sent);
            if (!sendAll(client, block.data(), part)) {
                ::close(client);
                return;
            }
            sent += part;
        }
    }
    ::close(client);
}

// The loopback server, in a child process made before the application object exists.
class LoopbackServer {
public:
    // Port 0 lets the kernel choose a free port, which getsockname reads back. Listening starts
    // before the fork, so a connection made before the child reaches accept waits in the queue. If
    // the setup fails, m_child stays -1 and the destructor has nothing to stop.
    LoopbackServer()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 64) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener);
            return;
        }
        m_port = ntohs(address.sin_port);
        m_child = ::fork();
        if (m_child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The child stays in this loop until it is killed; leaving it would run the benchmark
            // program a second time.
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client >= 0) {
                    const int on = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                    std::thread(serveConnection, client).detach();
                }
            }
        }
        ::close(listener);
    }
    ~LoopbackServer()
    {
        // The test also matters for -1: kill with that process number would signal every process
        // the user may signal.
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    unsigned short m_port = 0;
    pid_t m_child = -1;
};

LoopbackServer& server()
{
    static LoopbackServer running;
    return running;
}

void ensureApplication()
{
    // Comes first because the first call forks, and a fork copies only the calling thread: the
    // child must split off before Qt has threads or state of its own.
    server();
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static rather than local.
        static int argc = 1;
        static char name[] = "http-transport-bench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        // On Unix the application object adopts the locale of the environment; this puts the
        // decimal point back for printed and parsed numbers.
        std::setlocale(LC_NUMERIC, "C");
    }
}

// The request is taken by value so that it lives in the coroutine's frame across the wait. The
// other parameters are references, and the caller must keep them alive until the task ends.
QCoro::Task<> sendInto(quillfen::HttpTransport& transport, quillfen::HttpRequest request,
    std::optional<quillfen::HttpResult>& result, QEventLoop& loop)
{
    result.emplace(co_await transport.send(std::move(request)));
    loop.quit();
}

quillfen::HttpResult sendAndWait(quillfen::HttpTransport& transport, quillfen::HttpRequest request)
{
    std::optional<quillfen::HttpResult> result;
    QEventLoop loop;
    auto task = sendInto(transport, std::move(request), result, loop);
    // The coroutine starts running at the call. If it finished without suspending, its quit came
    // before exec and had no effect, and exec would then wait for a quit that is not coming.
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

quillfen::NetworkHttpTransport& transport()
{
    static auto* shared = new quillfen::NetworkHttpTransport;
    return *shared;
}

void BM_ThousandSmallRequests(benchmark::State& state)
{
    ensureApplication();
    quillfen::HttpRequest request;
    request.url = server().url("/small");
    if (!sendAndWait(transport(), request).ok()) { // opens the module and the connection
        state.SkipWithError("the loopback server did not answer");
        return;
    }
    // One iteration is the whole thousand, so a reported 250 ms means 0.25 ms a request.
    for (auto _ : state) {
        for (int i = 0; i < smallRequests; ++i) {
            const quillfen::HttpResult result = sendAndWait(transport(), request);
            if (!result.ok() || result.value().body.size() != smallBodyBytes) {
                state.SkipWithError("a small request failed");
                return;
            }
        }
    }
}

void BM_FiftyMegabyteBody(benchmark::State& state)
{
    ensureApplication();
    quillfen::HttpRequest request;
    request.url = server().url("/large");
    // One byte above the 52,428,800 expected, so the body stays below the limit.
    request.maximumResponseBytes = largeBodyBytes + 1;
    for (auto _ : state) {
        const quillfen::HttpResult result = sendAndWait(transport(), request);
        if (!result.ok() || result.value().body.size() != largeBodyBytes) {
            state.SkipWithError("the large answer failed");
            return;
        }
    }
}

// Three runs of one iteration each, in processor time of the whole process; their min, median and max.
void threeRuns(benchmark::internal::Benchmark* benchmark)
{
    // Receives one value per repetition: 300, 290 and 310 ms give 290 here and 310 below. The
    // library adds the median by itself when a benchmark is repeated.
    const auto smallest = [](const std::vector<double>& values) { return *std::ranges::min_element(values); };
    const auto largest = [](const std::vector<double>& values) { return *std::ranges::max_element(values); };
    benchmark->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ThousandSmallRequests)->Apply(threeRuns);
BENCHMARK(BM_FiftyMegabyteBody)->Apply(threeRuns);
