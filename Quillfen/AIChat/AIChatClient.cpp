#include "Quillfen/AIChat/AIChatClient.h"

#include "core/FreedMemory.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace quillfen {

namespace {

// A reply this large leaves the heap's pages with the process unless they are handed back.
constexpr std::size_t largeReplyBytes = 1024u * 1024u;

// Whether a reply is a server-sent event stream (a server that streams every answer, asked or not):
// declared so, or, undeclared, a body that opens with an event's field.
bool isEventStream(const HttpResponse& response)
{
    if (response.mimeType() == "text/event-stream") {
        return true;
    }
    const std::size_t start = response.body.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return false;
    }
    const std::string_view body = std::string_view(response.body).substr(start);
    return body.starts_with("data:") || body.starts_with("event:");
}

// The redirects of a server on this computer that one request follows at most.
constexpr int maximumLocalServerRedirects = 5;

// Where a 307 or 308 of a server on this computer sends the request, when that is another path of the
// same server (same scheme, host and port, no user name): the request then goes there as it was, with
// the key typed for that server. Any other redirect is answered, not followed.
std::optional<std::string> sameServerRedirect(const HttpResponse& response, const std::string& requestURL)
{
    if (response.statusCode != 307 && response.statusCode != 308) {
        return std::nullopt;
    }
    const auto location = response.header("Location");
    if (!location) {
        return std::nullopt;
    }
    const QUrl from(QString::fromStdString(requestURL));
    const QUrl target = from.resolved(QUrl(QString::fromStdString(*location)));
    if (!target.isValid() || !target.userInfo().isEmpty() || !isLoopbackHost(from.host().toStdString())) {
        return std::nullopt;
    }
    std::string next = target.toString(QUrl::FullyEncoded).toStdString();
    if (!isSameOrigin(requestURL, next)) {
        return std::nullopt;
    }
    return next;
}

} // namespace

QCoro::Task<Result<AIChatReply, AIProviderError>> AIChatClient::send(HttpRequest request, AIProvider provider) const
{
    std::string key;
    if (auto value = request.header("x-api-key")) {
        key = *value;
    } else if (auto authorization = request.header("Authorization");
               authorization && authorization->starts_with("Bearer ")) {
        key = authorization->substr(7);
    }
    const std::chrono::milliseconds limit
        = std::min(request.resourceTimeout.value_or(m_replyTimeLimit), m_replyTimeLimit);
    request.resourceTimeout = limit;
    const auto start = std::chrono::steady_clock::now();
    const bool fromThisComputer = AIProviderEndpoints::isOnThisComputer(provider);
    HttpTransport* session = m_session;
    HttpResult sent = co_await session->send(request);
    for (int redirects = 0; fromThisComputer && sent && redirects < maximumLocalServerRedirects; ++redirects) {
        auto next = sameServerRedirect(sent.value(), request.url);
        if (!next || request.cancellation.isCancelled()) {
            break;
        }
        // The reply's time limit counts from the first request.
        const auto spent
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        request.resourceTimeout = std::max(limit - spent, std::chrono::milliseconds(1));
        request.url = std::move(*next);
        sent = co_await session->send(request);
    }
    if (!sent) {
        if (sent.error().kind == HttpError::Kind::timedOut && reachedReplyTimeLimit(start, limit)) {
            co_return Failure(AIProviderError(HttpError{HttpError::Kind::timedOut, replyTimeLimitText(limit)}));
        }
        co_return Failure(AIProviderError(sent.error()));
    }
    HttpResponse& response = sent.value();
    if (!response.isHttp) {
        co_return Failure(AIProviderError(AIChatError(AIChatError::Case::invalidResponse)));
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        std::optional<std::string> message = providerFailureMessage(response, fromThisComputer, !key.empty());
        if (message) {
            message = redactingSecret(*message, key);
        }
        co_return Failure(AIProviderError(AIChatError::providerError(response.statusCode, std::move(message))));
    }
    if (isEventStream(response)) {
        co_return Failure(AIProviderError(AIChatError(AIChatError::Case::streamedResponse)));
    }
    auto reply = parseProviderReply(response.body, provider);
    if (response.body.size() >= largeReplyBytes) {
        std::string().swap(response.body);
        returnFreedMemoryToSystem();
    }
    co_return reply;
}

} // namespace quillfen
