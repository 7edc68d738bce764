/*
 * Hands audio chunks from any thread to one sending coroutine on the main event loop. The sender
 * and its task share a Queue: send() and finish() change it under its lock, take out the waiting
 * handle and post the resumption after unlocking. The task awaits Queue::Next, passes the chunk to
 * the send operation and awaits that before taking another, which keeps chunks in order.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeAudioSender.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <optional>

namespace quillfen {

struct XAIRealtimeAudioSender::Queue {
    std::mutex lock;
    std::deque<std::string> chunks;
    bool finished = false;
    // Set while the task is suspended on an empty queue. Whoever takes it clears it under the
    // lock, so one suspension is resumed once.
    std::coroutine_handle<> waiter;

    // Resumes the waiting task on the main thread's event loop (never inside the caller, which may be
    // the capture thread).
    static void wake(std::coroutine_handle<> waiter)
    {
        if (!waiter)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    // Waits for the next chunk; nothing once the queue has finished.
    struct Next {
        Queue& queue;
        bool await_ready()
        {
            const std::lock_guard guard(queue.lock);
            return queue.finished || !queue.chunks.empty();
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            // The state is checked again because a chunk may have arrived since await_ready.
            // Returning false continues at once; suspending here instead would leave that chunk
            // without a wake.
            const std::lock_guard guard(queue.lock);
            if (queue.finished || !queue.chunks.empty())
                return false;
            queue.waiter = handle;
            return true;
        }
        std::optional<std::string> await_resume()
        {
            const std::lock_guard guard(queue.lock);
            if (queue.finished || queue.chunks.empty())
                return std::nullopt;
            std::string chunk = std::move(queue.chunks.front());
            queue.chunks.pop_front();
            return chunk;
        }
    };
};

XAIRealtimeAudioSender::XAIRealtimeAudioSender(SendOperation send)
    : m_queue(std::make_shared<Queue>())
{
    // Without an event loop nothing could resume the task: the sender then drops what it is given.
    if (QCoreApplication::instance() == nullptr) {
        m_queue->finished = true;
        return;
    }
    m_sendTask = TaskHandle::start([queue = m_queue, send = std::move(send)](CancellationToken token) -> QCoro::Task<> {
        for (;;) {
            std::optional<std::string> chunk = co_await Queue::Next{*queue};
            if (!chunk || token.isCancelled())
                co_return;
            co_await send(std::move(*chunk));
        }
    });
}

XAIRealtimeAudioSender::~XAIRealtimeAudioSender()
{
    finish();
}

void XAIRealtimeAudioSender::send(std::string chunk)
{
    if (chunk.empty())
        return;
    std::coroutine_handle<> waiter;
    {
        const std::lock_guard guard(m_queue->lock);
        if (m_queue->finished)
            return;
        // With 8 chunks waiting, a ninth pushes out the oldest and the count stays 8.
        if (m_queue->chunks.size() >= waitingLimit)
            m_queue->chunks.pop_front();
        m_queue->chunks.push_back(std::move(chunk));
        waiter = std::exchange(m_queue->waiter, {});
    }
    Queue::wake(waiter);
}

void XAIRealtimeAudioSender::finish()
{
    std::coroutine_handle<> waiter;
    {
        const std::lock_guard guard(m_queue->lock);
        m_queue->finished = true;
        m_queue->chunks.clear();
        waiter = std::exchange(m_queue->waiter, {});
    }
    m_sendTask.cancel();
    // A suspended task has to be resumed to see the end: await_resume then gives nothing and the
    // loop returns.
    Queue::wake(waiter);
}

} // namespace quillfen
