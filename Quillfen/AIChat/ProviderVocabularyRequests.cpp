/*
 * Serves vocabulary requests through the user's own AI provider: a question answered as text by
 * the connected model, and a spoken clip from the OpenAI speech endpoint. Both are coroutines that
 * check the key, build a request, send it over the given transport and turn the outcome into a
 * vocabulary result. Both test for cancellation before looking at success or other errors, so a
 * reply that arrives after cancellation is dropped. The shared transport pointer is held by value,
 * which keeps the transport alive during the wait.
 */
#include "Quillfen/AIChat/ProviderVocabularyRequests.h"

#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/AIProviderRequest.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

bool isCancelledTransfer(const AIProviderError& error)
{
    const auto* transport = std::get_if<HttpError>(&error);
    return transport != nullptr && transport->kind == HttpError::Kind::cancelled;
}

} // namespace

// The request becomes a single user message with no earlier conversation. The transport is
// dereferenced without a check, so it must not be null.
QCoro::Task<VocabularyResult<std::string>> askProviderModel(AIChatConnection connection, std::string instructions,
    std::string request, std::shared_ptr<HttpTransport> transport, CancellationToken cancellation)
{
    // Only an absent key stops here; an empty one counts as present and goes on to
    // makeProviderRequest.
    if (!connection.apiKey) {
        co_return Failure(
            VocabularyFailure::described(AIChatError(AIChatError::Case::missingAPIKey).errorDescription()));
    }
    AIChatMessage message;
    message.role = AIChatMessage::Role::user;
    message.text = std::move(request);
    auto built = makeProviderRequest(connection.provider, connection.model, connection.reasoningLevel,
        *connection.apiKey, {message}, {}, instructions, std::nullopt, std::nullopt, false);
    if (!built) {
        co_return Failure(VocabularyFailure::described(errorDescription(built.error())));
    }
    HttpRequest sending = std::move(built).value();
    sending.cancellation = cancellation;
    // Limits the reply to 1 MiB (1,048,576 bytes).
    sending.maximumResponseBytes = 1024 * 1024;
    const AIChatClient client(*transport);
    auto reply = co_await client.send(std::move(sending), connection.provider);
    // The token is tested as well as the error, since cancellation may come when the transfer has
    // already finished.
    if (cancellation.isCancelled() || (!reply && isCancelledTransfer(reply.error()))) {
        co_return Failure(VocabularyFailure::cancelled());
    }
    if (!reply) {
        co_return Failure(VocabularyFailure::described(errorDescription(reply.error())));
    }
    co_return std::move(reply).value().text;
}

HttpRequest openAISpeechRequest(const std::string& apiKey, const std::string& text)
{
    HttpRequest request;
    request.method = "POST";
    request.url = serviceEndpoint(AIProviderEndpoints::baseURL(AIProvider::openAI), "/v1/audio/speech");
    request.timeout = 30s;
    // A server on this computer is sent no key.
    if (!apiKey.empty()) {
        request.setHeader("Authorization", "Bearer " + apiKey);
    }
    request.setHeader("Content-Type", "application/json");
    // Compact JSON. With the replace handler, invalid UTF-8 in the text becomes U+FFFD; the
    // default handler would throw instead.
    request.body = nlohmann::json{{"model", "gpt-4o-mini-tts"}, {"voice", "alloy"}, {"input", text},
        {"response_format",
            "mp3"}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.maximumResponseBytes = VocabularyRecordedAudioClient::maximumClipBytes;
    return request;
}

QCoro::Task<VocabularyResult<VocabularyAudioClip>> openAISpeechClip(std::string apiKey, std::string text,
    std::shared_ptr<HttpTransport> transport, CancellationToken cancellation,
    std::optional<std::chrono::milliseconds> replyTimeLimit)
{
    // The key becomes part of a header line, which a line break would split, so this check comes
    // before the request is built.
    if (holdsControlCharacter(apiKey)) {
        co_return Failure(VocabularyFailure::described(controlCharacterKeyMessage));
    }
    HttpRequest request = openAISpeechRequest(apiKey, text);
    if (request.url.empty()) {
        co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
    }
    request.cancellation = cancellation;
    // However steadily the clip trickles in, the whole of it comes within the reply limit.
    const std::chrono::milliseconds limit = replyTimeLimit.value_or(providerReplyTimeLimit);
    request.resourceTimeout = limit;
    // Taken just before sending, on a clock that changes to the system time do not affect, so that
    // a timeout can be compared with the limit afterwards.
    const auto start = std::chrono::steady_clock::now();
    const HttpResult sent = co_await transport->send(std::move(request));
    if (cancellation.isCancelled() || (!sent && sent.error().kind == HttpError::Kind::cancelled)) {
        co_return Failure(VocabularyFailure::cancelled());
    }
    // The request also carries a 30-second timeout of its own. Only a timeout that came once the
    // reply limit was reached gets the limit's text; an earlier one falls through to the
    // transport's message.
    if (!sent && sent.error().kind == HttpError::Kind::timedOut && reachedReplyTimeLimit(start, limit)) {
        co_return Failure(VocabularyFailure::described(replyTimeLimitText(limit)));
    }
    if (!sent) {
        co_return Failure(VocabularyFailure::described(sent.error().message));
    }
    const HttpResponse& response = sent.value();
    // An empty body counts as invalid only with a 2xx status; an empty 404 goes on to the status
    // handling below.
    if (!response.isHttp || (response.body.empty() && response.statusCode >= 200 && response.statusCode <= 299)) {
        co_return Failure(VocabularyFailure::of(VocabularyCatalogError::invalidResponse));
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        std::optional<std::string> message = providerFailureMessage(
            response, AIProviderEndpoints::isOnThisComputer(AIProvider::openAI), !apiKey.empty());
        // On a local server these statuses are taken to mean that it has no speech endpoint, so
        // that explanation comes first and any message from the server follows it.
        if ((response.statusCode == 404 || response.statusCode == 405 || response.statusCode == 501)
            && AIProviderEndpoints::isOnThisComputer(AIProvider::openAI)) {
            const std::string said
                = "Pronunciation needs speech, which the server on this computer does not give (it has no "
                  "/v1/audio/speech).";
            message = message && !message->empty() ? said + " " + *message : said;
        }
        // The server's message may repeat the key, so the key is removed before the text goes into
        // an error that can be displayed.
        co_return Failure(VocabularyFailure::described(AIChatError::providerError(
            response.statusCode, message ? std::optional<std::string>(redactingSecret(*message, apiKey)) : std::nullopt)
                                                           .errorDescription()));
    }
    co_return response.body;
}

} // namespace quillfen
