#pragma once

// The settings of a provider's direct connection on the application model (which may be const): the
// chat model and the reasoning level chosen for it, and the level chosen on the hosted relay.

#include "Quillfen/AIChat/AIProvider.h"

namespace quillfen {

template <typename Model> auto& providerChatModelSetting(Model& model, AIProvider provider)
{
    return byProvider(provider, model.openAIModel, model.anthropicModel, model.xAIModel);
}

template <typename Model> auto& providerReasoningLevelSetting(Model& model, AIProvider provider)
{
    return byProvider(provider, model.openAIReasoningLevel, model.anthropicReasoningLevel, model.xAIReasoningLevel);
}

// The reasoning level chosen for a provider on the hosted relay.
template <typename Model> auto& hostedReasoningSetting(Model& model, AIProvider provider)
{
    return byProvider(provider, model.halvaneOpenAIReasoningLevel, model.halvaneAnthropicReasoningLevel,
        model.halvaneXAIReasoningLevel);
}

} // namespace quillfen
