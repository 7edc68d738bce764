/*
 * Builds the requests that open a realtime voice connection and reads the replies and identifiers
 * around them. For xAI the order is fixed: clientSecretRequest makes the POST,
 * clientSecretFromReply takes the secret from its answer, and xAIWebSocketRequest uses that secret
 * as bearer. OpenAI's socket is opened with the user's key directly, and a managed session brings
 * its own address and secret. Nothing here sends anything or keeps state; each refusal comes back
 * as a RealtimeVoiceFailure, which errorDescription turns into text.
 */
#include "Quillfen/RealtimeVoice/AIRealtimeVoiceSelection.h"

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceMessages.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view xAIModel = "grok-voice-latest";
constexpr std::string_view openAIModel = "gpt-realtime-2.1-mini";

std::string trimmed(const std::string& text)
{
    // Strips whitespace at both ends and leaves it inside the text, so " ab c\n" becomes "ab c".
    return QString::fromStdString(text).trimmed().toStdString();
}

Failure<RealtimeVoiceFailure> failure(XAIRealtimeVoiceError error)
{
    return Failure(RealtimeVoiceFailure(std::move(error)));
}

// The realtime WebSocket address of a provider: its base address with the WebSocket scheme (wss for
// https, ws for a plain address of this machine), the path "/v1/realtime" and the one query item
// "model".
std::optional<std::string> realtimeAddress(AIProvider provider, std::string_view model)
{
    const std::string endpoint = serviceEndpoint(AIProviderEndpoints::baseURL(provider), "/v1/realtime");
    if (endpoint.empty()) {
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(endpoint));
    if (!url.isValid()) {
        return std::nullopt;
    }
    // The scheme is changed on the parsed URL, so host, port and path stay as serviceEndpoint gave
    // them.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("model"), QString::fromUtf8(model.data(), static_cast<qsizetype>(model.size())));
    // Replaces whatever query the address had, which leaves "model" as the single item.
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

HttpRequest webSocketRequest(std::string url, const std::string& bearer, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    // The bearer goes into the header exactly as passed, so trimming and checking a user's key is
    // the caller's part.
    request.setHeader("Authorization", "Bearer " + bearer);
    return request;
}

} // namespace

std::optional<AIRealtimeVoiceSelection> aiRealtimeVoiceSelectionFromRaw(std::string_view raw)
{
    // Walks allAIRealtimeVoiceSelections, so a new selection is recognised here once it is in that
    // array.
    for (const auto selection : allAIRealtimeVoiceSelections()) {
        if (modelIdentifier(selection) == raw) {
            return selection;
        }
    }
    return std::nullopt;
}

std::optional<AIRealtimeVoiceSelection> aiRealtimeVoiceSelectionFromProvider(std::string_view identifier)
{
    // Whole strings are compared, so "openai-live" is not taken for "openai", and an unknown
    // identifier gives none rather than a default.
    if (identifier == "xai") {
        return AIRealtimeVoiceSelection::xAI;
    }
    if (identifier == "openai") {
        return AIRealtimeVoiceSelection::openAI;
    }
    if (identifier == "openai-live") {
        return AIRealtimeVoiceSelection::openAILive;
    }
    return std::nullopt;
}

std::string errorDescription(const RealtimeVoiceFailure& failure)
{
    return std::visit(
        [](const auto& error) -> std::string {
            using Error = std::decay_t<decltype(error)>;
            // The decay removes const and the reference from the visited type; without it no
            // comparison here would match. The last branch takes the remaining alternatives, so a
            // type added to the variant needs an errorDescription() method or a branch of its own,
            // or this does not compile.
            if constexpr (std::is_same_v<Error, HttpError> || std::is_same_v<Error, WebSocketError>) {
                return error.message;
            } else if constexpr (std::is_same_v<Error, JSONDecodingError>) {
                return error.description();
            } else {
                return error.errorDescription();
            }
        },
        failure);
}

Result<HttpRequest, RealtimeVoiceFailure> clientSecretRequest(const std::string& apiKey)
{
    // Trimming comes before both checks: a key pasted with a trailing newline is accepted, one of
    // spaces alone counts as missing, and a control character left inside the key is refused
    // before it can reach the header.
    const std::string key = trimmed(apiKey);
    if (key.empty()) {
        return Failure(RealtimeVoiceFailure(AIChatError(AIChatError::Case::missingAPIKey)));
    }
    if (holdsControlCharacter(key)) {
        return Failure(RealtimeVoiceFailure(AIChatError(AIChatError::Case::invalidAPIKey)));
    }
    const std::string url
        = serviceEndpoint(AIProviderEndpoints::baseURL(AIProvider::xAI), "/v1/realtime/client_secrets");
    if (url.empty()) {
        return failure(XAIRealtimeVoiceError::Case::invalidResponse);
    }
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = 30s;
    request.setHeader("Authorization", "Bearer " + key);
    request.setHeader("Content-Type", "application/json");
    // The 300 seconds are the secret's lifetime, asked of the service; the 30s above limits this
    // request alone.
    request.body = R"({"expires_after":{"seconds":300}})";
    return request;
}

Result<HttpRequest, RealtimeVoiceFailure> xAIWebSocketRequest(const std::string& clientSecret)
{
    auto url = realtimeAddress(AIProvider::xAI, xAIModel);
    if (!url) {
        return failure(XAIRealtimeVoiceError::Case::invalidResponse);
    }
    return webSocketRequest(std::move(*url), clientSecret, 30s);
}

Result<HttpRequest, RealtimeVoiceFailure> openAIWebSocketRequest(const std::string& apiKey)
{
    const std::string key = trimmed(apiKey);
    if (key.empty()) {
        return Failure(RealtimeVoiceFailure(AIChatError(AIChatError::Case::missingAPIKey)));
    }
    if (holdsControlCharacter(key)) {
        return Failure(RealtimeVoiceFailure(AIChatError(AIChatError::Case::invalidAPIKey)));
    }
    auto url = realtimeAddress(AIProvider::openAI, openAIModel);
    if (!url) {
        return failure(XAIRealtimeVoiceError::Case::invalidResponse);
    }
    return webSocketRequest(std::move(*url), key, 30s);
}

Result<HttpRequest, RealtimeVoiceFailure> managedWebSocketRequest(
    const std::string& webSocketURL, const std::string& clientSecret)
{
    // The URL is parsed just for the checks below. The request carries the original string, so
    // Qt's normalising cannot alter a managed address.
    const QUrl url(QString::fromStdString(webSocketURL), QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("wss");
    // Plain "ws" would send the bearer unencrypted, hence the condition that the host is this
    // machine.
    const bool localPlain = url.scheme() == QLatin1String("ws") && isLoopbackHost(url.host().toStdString());
    if (!url.isValid() || !(secure || localPlain) || url.host().isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty()) {
        return failure(XAIRealtimeVoiceError::providerMessage("Invalid managed Voice connection."));
    }
    return webSocketRequest(webSocketURL, clientSecret, 60s);
}

Result<std::string, RealtimeVoiceFailure> clientSecretFromReply(const HttpResponse& response, const std::string& apiKey)
{
    if (!response.isHttp) {
        return failure(XAIRealtimeVoiceError::Case::invalidResponse);
    }
    // 200 and 299 pass, 199 and 300 do not. The check comes before decoding, so an error body is
    // not reported as a decoding failure.
    if (response.statusCode < 200 || response.statusCode > 299) {
        std::optional<std::string> message = providerErrorMessage(response.body);
        if (message) {
            // The service may quote the key in its message. It was sent trimmed, so a search for
            // the untrimmed text, say with a trailing newline, would not find it. Without a
            // message the error carries the status alone.
            message = redactingSecret(std::move(*message), trimmed(apiKey));
        }
        return failure(XAIRealtimeVoiceError::providerError(response.statusCode, std::move(message)));
    }
    auto secret = decodeClientSecret(response.body);
    if (!secret) {
        return Failure(RealtimeVoiceFailure(secret.error()));
    }
    return secret.value();
}

} // namespace quillfen
