/*
 * Waits out a cancellable sleep on the clock and calls the timeout callback if nothing intervened.
 * Restarts and stops raise a generation number, and a woken sleep acts only when the number it
 * captured is still current.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceIdleTimer.h"

namespace quillfen {

XAIRealtimeVoiceIdleTimer::XAIRealtimeVoiceIdleTimer(std::shared_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , m_self(std::make_shared<XAIRealtimeVoiceIdleTimer*>(this))
{
}

XAIRealtimeVoiceIdleTimer::~XAIRealtimeVoiceIdleTimer()
{
    cancelTask();
}

void XAIRealtimeVoiceIdleTimer::cancelTask()
{
    m_task.cancel();
    m_task = {};
}

void XAIRealtimeVoiceIdleTimer::restart()
{
    cancelTask();
    const std::uint64_t generation = ++m_generation;
    if (!m_monitoring || !timeout)
        return;
    // The sleep holds a weak token, so it does not keep the timer alive and finds nothing once the
    // timer is destroyed.
    std::weak_ptr<XAIRealtimeVoiceIdleTimer*> weakSelf = m_self;
    m_task = TaskHandle::start(
        [clock = m_clock, weakSelf, duration = *timeout, generation](CancellationToken token) -> QCoro::Task<> {
            if (!co_await clock->sleep(duration, token))
                co_return;
            const auto self = weakSelf.lock();
            if (!self || token.isCancelled())
                co_return;
            XAIRealtimeVoiceIdleTimer& timer = **self;
            if (timer.m_generation != generation)
                co_return;
            // Cleared before the callback, which may call restart() without having its new task
            // overwritten here.
            timer.m_task = {};
            if (timer.onTimeout)
                timer.onTimeout();
        });
}

void XAIRealtimeVoiceIdleTimer::stop()
{
    m_monitoring = false;
    cancelTask();
    ++m_generation;
}

} // namespace quillfen
