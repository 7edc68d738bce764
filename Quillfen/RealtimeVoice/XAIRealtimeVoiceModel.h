#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillfen {

// Ends an idle voice conversation after its timeout. It arms only while it monitors a running
// conversation; without realtime voice on this build it never monitors.
class XAIRealtimeVoiceIdleTimer {
public:
    std::optional<std::chrono::seconds> timeout;

    bool isMonitoring() const { return m_monitoring; }
    bool isArmed() const { return m_armed; }
    std::uint64_t generation() const { return m_generation; }

    // Cancels a pending timeout, takes a new generation and arms again when monitoring with a timeout.
    void restart()
    {
        ++m_generation;
        m_armed = m_monitoring && timeout.has_value();
    }
    void stop()
    {
        ++m_generation;
        m_monitoring = false;
        m_armed = false;
    }

private:
    bool m_monitoring = false;
    bool m_armed = false;
    std::uint64_t m_generation = 0;
};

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
