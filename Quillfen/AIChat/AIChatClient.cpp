#include "Quillfen/AIChat/AIChatClient.h"

#include "core/FreedMemory.h"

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
    HttpResult sent = co_await m_session->send(std::move(request));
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
        std::optional<std::string> message = providerFailureMessage(response);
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
