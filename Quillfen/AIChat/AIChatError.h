#pragma once

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/HttpTransport.h"

#include <optional>
#include <string>
#include <variant>

namespace quillfen {

// The one error enumeration of the provider layer, with its user-facing messages.
struct AIChatError {
    enum class Case {
        imageGenerationUnavailable,
        providerError,
        missingAPIKey,
        // The key holds a line break or another control character: it is not sent.
        invalidAPIKey,
        missingModel,
        emptyConversation,
        invalidResponse,
        emptyResponse,
        emptyImagePrompt,
        imagePromptTooLarge,
        invalidImageResponse,
        generatedImageTooLarge,
        visualAttachmentUnavailable,
        workspaceToolLimit,
        streamedResponse,
    };

    Case kind = Case::invalidResponse;
    AIProvider provider = AIProvider::openAI; // imageGenerationUnavailable only
    int statusCode = 0; // providerError only
    std::optional<std::string> message; // providerError only

    AIChatError() = default;
    AIChatError(Case c)
        : kind(c)
    {
    } // NOLINT: a plain case reads naturally where an error is expected
    static AIChatError imageGenerationUnavailable(AIProvider provider);
    static AIChatError providerError(int statusCode, std::optional<std::string> message);

    std::string errorDescription() const;
    bool operator==(const AIChatError&) const = default;
};

// Reading a file failed; the description is the system's reason.
struct AIFileReadError {
    std::string description;
    bool operator==(const AIFileReadError&) const = default;
};

// Everything that can go wrong in the provider layer: its own cases, and the errors of the JSON
// decoder, the application-control argument builders, file reads and the transport, passed on unchanged.
using AIProviderError = std::variant<AIChatError, JSONDecodingError, AIAppControlError, AIFileReadError, HttpError>;

// The message shown to the user for any provider-layer error.
std::string errorDescription(const AIProviderError& error);

// The text with every occurrence of `secret` replaced, so that a key echoed by a service never reaches
// a message, a log or a diagnostics record. Secrets shorter than 4 bytes are left alone.
std::string redactingSecret(std::string text, const std::string& secret);

} // namespace quillfen
