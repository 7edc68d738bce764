// The assistant's model choice on the hosted relay, and the hosted connections the documents module
// and the voice controls use.

#include "Quillfen/AppModel/AppModel.h"

#include <algorithm>

namespace quillfen {

namespace {

// The two models the documents module uses on the hosted relay.
constexpr const char* documentModel = "gpt-5.6-sorrel";
constexpr const char* documentAlternateModel = "gpt-5.6-bramble";

// The hosted reasoning setting of a provider (of a model that may be const).
template <typename Model> auto& hostedReasoningSetting(Model& model, AIProvider provider)
{
    switch (provider) {
    case AIProvider::anthropic:
        return model.halvaneAnthropicReasoningLevel;
    case AIProvider::xAI:
        return model.halvaneXAIReasoningLevel;
    case AIProvider::openAI:
        break;
    }
    return model.halvaneOpenAIReasoningLevel;
}

} // namespace

std::string AppModel::modelIdentifier(AIProvider provider)
{
    switch (provider) {
    case AIProvider::anthropic:
        return "claude-opus-5";
    case AIProvider::xAI:
        return "grok-4.5";
    case AIProvider::openAI:
        break;
    }
    return "gpt-5.6-sorrel";
}

const std::vector<AIReasoningLevel>& AppModel::hostedReasoningLevels(AIProvider provider)
{
    using L = AIReasoningLevel;
    static const std::vector<L> openAI{L::low, L::medium, L::high, L::xhigh};
    static const std::vector<L> anthropic{L::low, L::medium, L::high, L::xhigh, L::max};
    static const std::vector<L> xAI{L::low, L::medium, L::high};
    switch (provider) {
    case AIProvider::anthropic:
        return anthropic;
    case AIProvider::xAI:
        return xAI;
    case AIProvider::openAI:
        break;
    }
    return openAI;
}

std::string AppModel::activeAIModel() const
{
    return modelIdentifier(aiProvider.peek());
}

AIReasoningLevel AppModel::activeAIReasoningLevel() const
{
    return hostedReasoningSetting(*this, aiProvider.peek()).peek();
}

void AppModel::setActiveAIReasoningLevel(AIReasoningLevel level)
{
    const AIProvider provider = aiProvider.peek();
    const auto& offered = hostedReasoningLevels(provider);
    if (std::find(offered.begin(), offered.end(), level) == offered.end()) {
        return;
    }
    hostedReasoningSetting(*this, provider).set(level);
}

bool AppModel::isHostedServiceAvailable() const
{
    return m_billingClient->configuration().environment != HostedServiceEnvironment::disabled;
}

Result<DocumentAIConnection, AIChatError> AppModel::documentAIConnection(bool usesAlternateModel) const
{
    if (!isHostedServiceAvailable()) {
        return Failure(AIChatError(AIChatError::Case::missingAPIKey));
    }
    DocumentAIConnection connection;
    connection.provider = AIProvider::openAI;
    connection.model = usesAlternateModel ? documentAlternateModel : documentModel;
    connection.reasoning = AIReasoningLevel::low;
    connection.managedClient = *m_billingClient;
    return connection;
}

QCoro::Task<HostedServiceResult<HalvaneManagedVoiceSession>> AppModel::requestManagedVoiceSession(
    CancellationToken cancellation)
{
    co_await m_aiChatSession->waitForHistoryLoad();
    const HostedServiceClient client = *m_billingClient;
    co_return co_await client.createManagedVoiceSession(aiRealtimeVoiceSelection.peek(), std::move(cancellation));
}

} // namespace quillfen
