// Vocabulary study's sources: the hosted catalogue and recordings where the hosted service is on,
// else the chat provider's model and OpenAI's speech endpoint with the user's own keys.

#include "Quillfen/AIChat/HostedVocabularyRequests.h"
#include "Quillfen/AIChat/ProviderVocabularyRequests.h"
#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

namespace {

QCoro::Task<VocabularyResult<std::string>> refusedAsk(VocabularyFailure failure)
{
    co_return Failure(std::move(failure));
}

} // namespace

QCoro::Task<VocabularyResult<VocabularyCatalogPage>> AppModel::vocabularyCatalogPage(
    VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation)
{
    if (isHostedServiceAvailable()) {
        co_return co_await hostedVocabularyCatalogPageFetcher()(difficulty, offset, std::move(cancellation));
    }
    if (!m_vocabularyTransport) {
        m_vocabularyTransport = std::make_shared<NetworkHttpTransport>();
    }
    if (!m_vocabularyModelCatalog) {
        // The connection is read at each request, so a key added or a provider chosen meanwhile counts.
        auto ask = [this](std::string instructions, std::string request, CancellationToken token) {
            auto connection = aiChatConnection();
            if (!connection) {
                return refusedAsk(VocabularyFailure::described(connection.error()));
            }
            if (!connection.value() || !connection.value()->isDirect()) {
                return refusedAsk(
                    VocabularyFailure::described(vocabularyKeyNeededMessage(aiProviderDisplayName(aiProvider.peek()))));
            }
            return askProviderModel(*connection.value(), std::move(instructions), std::move(request),
                m_vocabularyTransport, std::move(token));
        };
        auto isKnown = [this](const std::string& word) {
            return m_vocabularyStudy && m_vocabularyStudy->wordHistory().contains(word);
        };
        m_vocabularyModelCatalog
            = std::make_shared<VocabularyModelCatalog>(std::move(ask), std::move(isKnown), m_standardDefaults.get());
    }
    // Held by the call, which touches nothing of this model once it has waited.
    const std::shared_ptr<VocabularyModelCatalog> catalog = m_vocabularyModelCatalog;
    auto page = co_await catalog->page(difficulty, offset, std::move(cancellation));
    // A page the provider's model wrote that does not read is the provider's invalid answer, not the
    // recorded catalogue's.
    if (!page && page.error() == VocabularyFailure::of(VocabularyCatalogError::invalidResponse)) {
        co_return Failure(
            VocabularyFailure::described(AIChatError(AIChatError::Case::invalidResponse).errorDescription()));
    }
    co_return page;
}

QCoro::Task<std::optional<VocabularyResult<VocabularyAudioClip>>> AppModel::vocabularySpeech(
    std::string text, CancellationToken cancellation)
{
    if (isHostedServiceAvailable()) {
        co_return std::nullopt;
    }
    if (!m_vocabularyTransport) {
        m_vocabularyTransport = std::make_shared<NetworkHttpTransport>();
    }
    if (auto refused = AIProviderEndpoints::refusal(AIProvider::openAI)) {
        co_return VocabularyResult<VocabularyAudioClip>(Failure(VocabularyFailure::described(std::move(*refused))));
    }
    // A server on this computer given for OpenAI is sent only the key typed for it, as the chat is.
    if (localAIProviders.peek().count(AIProvider::openAI) > 0) {
        auto local = localServerKey(AIProvider::openAI);
        if (!local) {
            co_return VocabularyResult<VocabularyAudioClip>(Failure(VocabularyFailure::described(local.error())));
        }
        co_return co_await openAISpeechClip(
            local.value().value_or(std::string()), std::move(text), m_vocabularyTransport, std::move(cancellation));
    }
    auto key = providerAPIKey(AIProvider::openAI);
    if (!key) {
        co_return VocabularyResult<VocabularyAudioClip>(Failure(VocabularyFailure::described(key.error())));
    }
    if (!key.value()) {
        co_return VocabularyResult<VocabularyAudioClip>(
            Failure(VocabularyFailure::described(vocabularyPronunciationKeyMessage())));
    }
    co_return co_await openAISpeechClip(
        std::move(*key.value()), std::move(text), m_vocabularyTransport, std::move(cancellation));
}

} // namespace quillfen
