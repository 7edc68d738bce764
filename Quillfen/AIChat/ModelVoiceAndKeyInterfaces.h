#pragma once

#include "Quillfen/AIChat/AIAPIKeyStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The realtime voice the assistant's managed voice sessions use, stored as the model identifier.
enum class AIRealtimeVoiceSelection { xAI, openAI, openAILive };

inline std::string_view modelIdentifier(AIRealtimeVoiceSelection selection)
{
    switch (selection) {
    case AIRealtimeVoiceSelection::xAI:
        return "grok-voice-latest";
    case AIRealtimeVoiceSelection::openAILive:
        return "gpt-live-1";
    case AIRealtimeVoiceSelection::openAI:
        break;
    }
    return "gpt-realtime-2.1-mini";
}

// The stored identifier read back: the two other voices by their exact identifiers, anything else
// (also an older identifier) the OpenAI voice.
inline AIRealtimeVoiceSelection aiRealtimeVoiceSelectionFromStored(std::string_view stored)
{
    if (stored == "grok-voice-latest") {
        return AIRealtimeVoiceSelection::xAI;
    }
    if (stored == "gpt-live-1") {
        return AIRealtimeVoiceSelection::openAILive;
    }
    return AIRealtimeVoiceSelection::openAI;
}

} // namespace quillfen
