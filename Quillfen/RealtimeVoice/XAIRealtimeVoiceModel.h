#pragma once

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceIdleTimer.h"

#include <functional>

namespace quillfen {

// Realtime voice conversations with the assistant. Not available on this build yet: the phase
// stays idle.
class XAIRealtimeVoiceModel {
public:
    enum class Phase { idle, connecting, startingMicrophone, listening, userSpeaking, assistantSpeaking, failed };

    XAIRealtimeVoiceIdleTimer idleTimer;
    // Called when the voice activity changes.
    std::function<void()> activityDidChange;

    Phase phase() const { return m_phase; }
    // Every phase but idle and failed is a running conversation.
    bool isConversationRunning() const { return m_phase != Phase::idle && m_phase != Phase::failed; }

    // Ends a conversation; harmless when none runs.
    void stop()
    {
        idleTimer.stop();
        m_phase = Phase::idle;
        ++m_stopCount;
    }
    int stopCount() const { return m_stopCount; }

private:
    Phase m_phase = Phase::idle;
    int m_stopCount = 0;
};

} // namespace quillfen
