#pragma once

// The settings of a provider's direct connection on the application model (which may be const): the
// chat model and the reasoning level chosen for it.

#include "Quillfen/AIChat/AIProvider.h"

namespace quillfen {

template <typename Model> auto& providerChatModelSetting(Model& model, AIProvider provider)
{
    switch (provider) {
    case AIProvider::anthropic:
        return model.anthropicModel;
    case AIProvider::xAI:
        return model.xAIModel;
    case AIProvider::openAI:
        break;
    }
    return model.openAIModel;
}

template <typename Model> auto& providerReasoningLevelSetting(Model& model, AIProvider provider)
{
    switch (provider) {
    case AIProvider::anthropic:
        return model.anthropicReasoningLevel;
    case AIProvider::xAI:
        return model.xAIReasoningLevel;
    case AIProvider::openAI:
        break;
    }
    return model.openAIReasoningLevel;
}

} // namespace quillfen
