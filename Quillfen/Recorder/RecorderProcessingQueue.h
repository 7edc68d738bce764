#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillfen {

// Blocks of captured samples handed from the thread that reads a device to a thread of their own that
// processes them (noise suppression, levels, the recording's chunks), so that reading keeps pace with
// the device however long the processing takes on a busy machine: what it cannot process at once waits
// here instead of being lost at the sound server. The ring is made with the queue: `push` allocates
// nothing and never waits for the processing. Blocks are processed in order, one at a time.
class RecorderProcessingQueue {
public:
    using Process = std::function<void(std::int16_t* samples)>;

    // Holds up to `capacity` blocks of `blockSamples` samples each; `process` gets each block's samples.
    RecorderProcessingQueue(std::size_t blockSamples, std::size_t capacity, Process process);
    ~RecorderProcessingQueue();
    RecorderProcessingQueue(const RecorderProcessingQueue&) = delete;
    RecorderProcessingQueue& operator=(const RecorderProcessingQueue&) = delete;

    // Copies one block in (missing samples are silence, extra ones are left out). False when the queue
    // is full (the processing is `capacity` blocks behind) or stopped: that block is dropped.
    bool push(const std::int16_t* samples, std::size_t count);
    // Ends the processing thread: `process` is not called after it returns (one under way is waited
    // for, unless called from `process` itself). Blocks still waiting are dropped. More than once is fine.
    void stop();
    // Blocks dropped because the queue was full.
    std::size_t droppedBlocks() const;

private:
    void run();

    const std::size_t m_blockSamples;
    const std::size_t m_capacity;
    Process m_process;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::int16_t> m_ring;
    std::vector<std::int16_t> m_working;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::size_t m_dropped = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quillfen
