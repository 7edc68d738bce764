#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Result.h"

#include <optional>
#include <string>

namespace quillfen {

struct AIChatTokenUsage {
    long long inputTokens = 0;
    long long outputTokens = 0;
    long long totalTokens = 0;
    bool operator==(const AIChatTokenUsage&) const = default;
};

// A parsed provider answer: the reply text (trimmed, never empty) or the JSON text of a tool envelope.
struct AIChatReply {
    std::string text;
    std::optional<AIChatTokenUsage> usage;
    bool operator==(const AIChatReply&) const = default;
};

// Parses the body of a successful chat response (messages format for Anthropic, chat completions
// for OpenAI and xAI).
Result<AIChatReply, AIProviderError> parseProviderReply(const std::string& body, AIProvider provider);

// Maps a native function call onto the workspace tool envelope and returns the envelope's JSON text.
Result<std::string, AIProviderError> workspaceToolCall(
    const std::string& function, const AIJSONValue::Object& arguments);
// The same for arguments that arrive as JSON text.
Result<std::string, AIProviderError> workspaceToolCallFromArgumentsJSON(
    const std::string& function, const std::string& argumentsJSON);

// The message of a provider's error body ({"error": {"message": ...}}), or nothing.
std::optional<std::string> providerErrorMessage(const std::string& body);

// What a provider's failed answer says: the message of its error body, or for a redirect (which a
// request carrying a key does not follow) where it points and that it was not followed. A server on this
// computer (`fromThisComputer`) is told apart: its redirects are followed to another path of the same
// server only, and a refusal of its key (401) says which key it was sent: the one typed for it, if any,
// never a provider's.
std::optional<std::string> providerFailureMessage(
    const HttpResponse& response, bool fromThisComputer = false, bool sentKey = false);

// Checks the response of an image request: HTTP, a secure address, a 2xx status.
Result<void, AIProviderError> validateImageHTTPResponse(const HttpResponse& response, const std::string& body);

} // namespace quillfen
