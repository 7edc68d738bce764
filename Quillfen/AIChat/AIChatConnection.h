#pragma once

#include "Quillfen/AIChat/AIProvider.h"

#include <optional>
#include <string>

namespace quillfen {

// How the assistant's text turns reach a model: directly at the provider with the user's own key,
// or, without a key, through the hosted relay (which takes its own model alias and the low level).
struct AIChatConnection {
    AIProvider provider = AIProvider::openAI;
    std::string model = "gpt-5.6-sorrel";
    AIReasoningLevel reasoningLevel = AIReasoningLevel::low;
    std::optional<std::string> apiKey;
    // The provider's base address `apiKey` was read for; the key is sent to no other.
    std::string keyAddress;

    // The relay's connection.
    static AIChatConnection hosted() { return {}; }
    bool isDirect() const { return apiKey.has_value(); }
};

} // namespace quillfen
