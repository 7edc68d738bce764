#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/Base64.h"
#include "core/Result.h"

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

// Builds one ready-to-send chat request for the provider: a chat-completions request for OpenAI and
// xAI, a messages request for Anthropic. Sends nothing.
Result<HttpRequest, AIProviderError> makeProviderRequest(AIProvider provider, const std::string& model,
    AIReasoningLevel reasoningLevel, const std::string& apiKey, const std::vector<AIChatMessage>& messages,
    const std::vector<DesktopTodoItem>& todoItems, const std::string& instructions, std::optional<int> messageLimit,
    const std::optional<std::filesystem::path>& workspaceRoot, bool includeTools);

} // namespace quillfen
