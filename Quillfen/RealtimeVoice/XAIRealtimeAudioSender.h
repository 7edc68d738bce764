#pragma once

#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillfen {

// Carries processed microphone chunks from the capture thread to the voice connection, in order and
// one at a time. At most the newest 8 chunks wait: when a ninth arrives before the sending task takes
// one, the oldest waiting chunk is dropped, so the capture thread never waits for the network. The
// sending task runs on the main thread's event loop, where the connection lives.
class XAIRealtimeAudioSender {
public:
    static constexpr std::size_t waitingLimit = 8;
    using SendOperation = std::function<QCoro::Task<>(std::string chunk)>;

    // Starts the sending task; call on the main thread.
    explicit XAIRealtimeAudioSender(SendOperation send);
    ~XAIRealtimeAudioSender();
    XAIRealtimeAudioSender(const XAIRealtimeAudioSender&) = delete;
    XAIRealtimeAudioSender& operator=(const XAIRealtimeAudioSender&) = delete;

    // Queues one chunk (empty ones are ignored); any thread, never blocks.
    void send(std::string chunk);
    // Ends the sending: chunks still waiting are never sent; a send in progress runs to its end.
    void finish();

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
    TaskHandle m_sendTask;
};

// Lets exactly one capture callback of a microphone start announce that audio flows. Any thread.
class XAIRealtimeCaptureStartSignal {
public:
    // True to the first caller only.
    bool take()
    {
        const std::lock_guard lock(m_lock);
        if (m_wasTaken)
            return false;
        m_wasTaken = true;
        return true;
    }

private:
    std::mutex m_lock;
    bool m_wasTaken = false;
};

} // namespace quillfen
