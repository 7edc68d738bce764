#pragma once

#include "Quillfen/RealtimeVoice/AIRealtimeVoiceSelection.h"

#include <string>

namespace quillfen {

// What the voice connection tells the voice model, one event at a time.
struct XAIRealtimeVoiceEvent {
    enum class Kind {
        providerSelected, // `selection`: the hosted service named the back end
        userTranscript, // `text`, `isFinal`
        userTranscriptDelta, // `text`
        assistantTranscript, // `text`, `isFinal`
        assistantAudio, // `audio`: 16-bit little-endian mono PCM at 24 kHz
        failure, // `text`: a message for the user
        configured,
        renewing,
        responseStarted,
        speechStarted,
        speechStopped,
        audioDone,
        responseDone,
        disconnected,
    };

    Kind kind = Kind::configured;
    AIRealtimeVoiceSelection selection = AIRealtimeVoiceSelection::openAI;
    std::string text;
    bool isFinal = false;
    std::string audio;

    bool operator==(const XAIRealtimeVoiceEvent&) const = default;
};

} // namespace quillfen
