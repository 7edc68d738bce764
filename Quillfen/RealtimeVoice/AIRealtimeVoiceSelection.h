#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/ModelVoiceAndKeyInterfaces.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/WebSocketTransport.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceError.h"
#include "core/Result.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillfen {

// The back end of a voice conversation (`AIRealtimeVoiceSelection`, with its model identifier as raw
// value and the stored setting's reading, comes with the chat engine).
constexpr std::array<AIRealtimeVoiceSelection, 3> allAIRealtimeVoiceSelections()
{
    return {AIRealtimeVoiceSelection::xAI, AIRealtimeVoiceSelection::openAI, AIRealtimeVoiceSelection::openAILive};
}
// Exactly one of the three model identifiers (case-sensitive), else none.
std::optional<AIRealtimeVoiceSelection> aiRealtimeVoiceSelectionFromRaw(std::string_view raw);
// The hosted service's provider identifiers: "xai", "openai", "openai-live".
std::optional<AIRealtimeVoiceSelection> aiRealtimeVoiceSelectionFromProvider(std::string_view identifier);

// What can go wrong while a voice connection is made: the voice error, the chat engine's missing key,
// a reply that does not decode, or the transport's or the socket's failure, each passed on unchanged.
using RealtimeVoiceFailure
    = std::variant<XAIRealtimeVoiceError, AIChatError, JSONDecodingError, HttpError, WebSocketError>;
// The text shown for any of them.
std::string errorDescription(const RealtimeVoiceFailure& failure);

// The request for a client secret of xAI's realtime service, valid for 300 seconds, authorised with
// the user's key (trimmed). A key that is empty once trimmed is a missing key.
Result<HttpRequest, RealtimeVoiceFailure> clientSecretRequest(const std::string& apiKey);
// The WebSocket request to xAI's realtime service, authorised with the client secret as received.
Result<HttpRequest, RealtimeVoiceFailure> xAIWebSocketRequest(const std::string& clientSecret);
// The WebSocket request to OpenAI's realtime service, authorised with the user's key (trimmed).
Result<HttpRequest, RealtimeVoiceFailure> openAIWebSocketRequest(const std::string& apiKey);
// The WebSocket request of a managed session: its address unchanged, accepted only as "wss" (or "ws"
// to this machine, where a local service stands in), with a host and without a user name or password;
// anything else is refused with "Invalid managed Voice connection." before a socket is opened.
Result<HttpRequest, RealtimeVoiceFailure> managedWebSocketRequest(
    const std::string& webSocketURL, const std::string& clientSecret);

// The client secret in the reply of the client-secret request: the reply's status outside 200...299
// is the service's error with the message of its body, the key it was asked with (trimmed, as sent)
// masked in it; a body without a text "value" does not decode.
Result<std::string, RealtimeVoiceFailure> clientSecretFromReply(
    const HttpResponse& response, const std::string& apiKey);

} // namespace quillfen
