#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/Base64.h"
#include "core/Result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// An image sent to a model: its MIME type as stored and the whole file in standard base64.
struct AIProviderImageData {
    std::string mimeType;
    std::string base64;
    bool operator==(const AIProviderImageData&) const = default;
};

// Limits of the images attached to one message.
inline constexpr std::size_t maximumProviderImageBytes = 5'242'880;
inline constexpr std::size_t maximumProviderImageBytesPerMessage = 8'388'608;

// The largest direct provider answer read, the relay's own bound. An answer holds one reply: text and
// tool arguments of at most a few ten thousand tokens (Anthropic is asked for 8,192; the largest output
// of the OpenAI and xAI models is 128k tokens, about 0.5 MB of text, under 1 MB with JSON escapes).
inline constexpr std::size_t maximumProviderReplyBytes = 4u * 1024u * 1024u;
// The longest a whole reply may take, however steadily it trickles in (the idle limit alone lets a
// server that sends a byte now and then hold a turn for ever). The providers' own client libraries
// give a request ten minutes.
inline constexpr std::chrono::milliseconds providerReplyTimeLimit = std::chrono::minutes(10);
// What a reply stopped at that limit says.
std::string replyTimeLimitText(std::chrono::milliseconds limit);
// Whether a request that timed out, sent at `start`, ran into the whole-reply `limit` (rather than the
// idle limit).
bool reachedReplyTimeLimit(std::chrono::steady_clock::time_point start, std::chrono::milliseconds limit);

// Builds one ready-to-send chat request for the provider: a chat-completions request for OpenAI and
// xAI, a messages request for Anthropic. Sends nothing.
Result<HttpRequest, AIProviderError> makeProviderRequest(AIProvider provider, const std::string& model,
    AIReasoningLevel reasoningLevel, const std::string& apiKey, const std::vector<AIChatMessage>& messages,
    const std::vector<DesktopTodoItem>& todoItems, const std::string& instructions, std::optional<int> messageLimit,
    const std::optional<std::filesystem::path>& workspaceRoot, bool includeTools);

} // namespace quillfen
