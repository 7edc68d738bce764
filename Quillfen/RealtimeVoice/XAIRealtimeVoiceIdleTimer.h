#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillfen {

// Ends a voice conversation after a stretch without user input. It counts down only while it monitors
// a running conversation and has a timeout; every restart begins a fresh full countdown, and a
// countdown overtaken by a restart or a stop never fires, even when its sleep had already ended.
// Main thread only.
class XAIRealtimeVoiceIdleTimer {
public:
    // The system clock when none is given.
    explicit XAIRealtimeVoiceIdleTimer(std::shared_ptr<Clock> clock = {});
    ~XAIRealtimeVoiceIdleTimer();
    XAIRealtimeVoiceIdleTimer(const XAIRealtimeVoiceIdleTimer&) = delete;
    XAIRealtimeVoiceIdleTimer& operator=(const XAIRealtimeVoiceIdleTimer&) = delete;

    // What to do when the time is up.
    std::function<void()> onTimeout;
    // The countdown's length; none: it never fires. Followed by `restart()` when changed.
    std::optional<std::chrono::seconds> timeout;

    bool isMonitoring() const { return m_monitoring; }
    // Followed by `restart()` when changed.
    void setMonitoring(bool monitoring) { m_monitoring = monitoring; }
    // Whether a countdown runs.
    bool isCounting() const { return m_task.isValid(); }
    std::uint64_t generation() const { return m_generation; }

    // Cancels the running countdown and, while monitoring with a timeout, starts a new one.
    void restart();
    // Ends monitoring and the running countdown.
    void stop();

private:
    void cancelTask();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<XAIRealtimeVoiceIdleTimer*> m_self;
    bool m_monitoring = false;
    TaskHandle m_task;
    std::uint64_t m_generation = 0;
};

} // namespace quillfen
