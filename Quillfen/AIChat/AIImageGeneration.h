#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Result.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What a provider can and cannot do, for the capability manifest.
struct AIProviderCapabilities {
    bool supportsImageGeneration = false;
    std::optional<std::string> imageGenerationModel;
    std::vector<std::string> unsupportedCapabilities;
    bool operator==(const AIProviderCapabilities&) const = default;
};

AIProviderCapabilities capabilities(AIProvider provider);

// The short text that tells a directly connected model what it can do; nothing for a provider
// without image generation.
std::optional<std::string> capabilityManifest(AIProvider provider);

inline constexpr std::size_t maximumImagePromptBytes = 32'000;
inline constexpr std::size_t maximumGeneratedImageBytes = 26'214'400;

// The request for the provider's image endpoint.
Result<HttpRequest, AIProviderError> makeImageGenerationRequest(
    AIProvider provider, const std::string& apiKey, const std::string& prompt);

struct AIImageGenerationResult {
    std::string data;
    std::string mimeType;
    std::optional<std::string> revisedPrompt;
    bool operator==(const AIImageGenerationResult&) const = default;
};

// Turns a prompt into image bytes through the provider's image endpoint.
class AIImageGenerationClient {
public:
    explicit AIImageGenerationClient(HttpTransport& session)
        : m_session(&session)
    {
    }

    HttpTransport& session() const { return *m_session; }

    // Both the generation and the download of its image end early when `cancellation` fires.
    QCoro::Task<Result<AIImageGenerationResult, AIProviderError>> generateImage(
        AIProvider provider, std::string apiKey, std::string prompt, CancellationToken cancellation = {}) const;

private:
    HttpTransport* m_session;
};

} // namespace quillfen
