#pragma once

#include "Quillfen/AIChat/AIChatConnection.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Vocabulary/VocabularyModelCatalog.h"
#include "Quillfen/Vocabulary/VocabularyRecordedAudio.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// Vocabulary study where the hosted service cannot be reached: the chat provider's model writes the
// catalogue's pages and OpenAI's speech endpoint speaks the pronunciations, each with the user's key,
// sent only in the Authorization (or x-api-key) header to its own provider.

// Sends one request (the instructions and one user message, no tools) on a direct connection and gives
// the model's answer; the provider's failure is described.
QCoro::Task<VocabularyResult<std::string>> askProviderModel(AIChatConnection connection, std::string instructions,
    std::string request, std::shared_ptr<HttpTransport> transport, CancellationToken cancellation);

// The MP3 pronunciation of a text from OpenAI's speech endpoint ("/v1/audio/speech" at the provider's
// base address), at most the longest recorded clip. A clip still coming at `replyTimeLimit` (the
// assistant's reply limit when not given), however steadily, is stopped and fails saying so.
HttpRequest openAISpeechRequest(const std::string& apiKey, const std::string& text);
QCoro::Task<VocabularyResult<VocabularyAudioClip>> openAISpeechClip(std::string apiKey, std::string text,
    std::shared_ptr<HttpTransport> transport, CancellationToken cancellation,
    std::optional<std::chrono::milliseconds> replyTimeLimit = std::nullopt);

} // namespace quillfen
