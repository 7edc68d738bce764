#include "Quillfen/Recorder/RecorderProcessingQueue.h"

#include <algorithm>

namespace quillfen {

RecorderProcessingQueue::RecorderProcessingQueue(std::size_t blockSamples, std::size_t capacity, Process process)
    : m_blockSamples(blockSamples)
    , m_capacity(std::max<std::size_t>(capacity, 1))
    , m_process(std::move(process))
    , m_ring(m_blockSamples * m_capacity)
    , m_working(m_blockSamples)
{
    m_thread = std::thread([this] { run(); });
}

RecorderProcessingQueue::~RecorderProcessingQueue()
{
    stop();
}

bool RecorderProcessingQueue::push(const std::int16_t* samples, std::size_t count)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_stopping || m_count == m_capacity) {
            m_dropped += m_stopping ? 0 : 1;
            return false;
        }
        std::int16_t* slot = m_ring.data() + ((m_first + m_count) % m_capacity) * m_blockSamples;
        const std::size_t copied = std::min(count, m_blockSamples);
        std::copy(samples, samples + copied, slot);
        std::fill(slot + copied, slot + m_blockSamples, std::int16_t(0));
        ++m_count;
    }
    m_wake.notify_one();
    return true;
}

void RecorderProcessingQueue::stop()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Stopped from its own processing: the thread ends once that returns.
        m_thread.detach();
        return;
    }
    m_thread.join();
}

std::size_t RecorderProcessingQueue::droppedBlocks() const
{
    const std::lock_guard lock(m_lock);
    return m_dropped;
}

void RecorderProcessingQueue::run()
{
    while (true) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || m_count > 0; });
            if (m_stopping)
                return;
            const std::int16_t* slot = m_ring.data() + m_first * m_blockSamples;
            std::copy(slot, slot + m_blockSamples, m_working.begin());
            m_first = (m_first + 1) % m_capacity;
            --m_count;
        }
        m_process(m_working.data());
    }
}

} // namespace quillfen
