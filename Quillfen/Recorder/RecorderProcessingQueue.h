#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace quillfen {

// Blocks of captured samples handed from the thread that reads a device to a thread of their own that
// processes them (noise suppression, levels, the recording's chunks), so that reading keeps pace with
// the device however long the processing takes on a busy machine. The ring is made with the queue:
// `push` allocates nothing and never waits for the processing. Blocks are processed in order, one at
// a time, and every block pushed is handed to the processing exactly once, so that what is recorded
// lasts as long as what was captured:
// - While more than half of the ring waits, the processing is told it is behind and hands blocks on
//   without its costly part, until no more than a quarter waits: the delay stays bounded.
// - A block that finds the ring full (the processing has not run for that long) cannot be kept: a
//   block of silence is handed on in its place, so the audio after it keeps its time.
// - `stop` processes every block pushed before it; past `finishBound` it tells the processing it is
//   behind for the rest, so that a stop on a busy machine does not hold its caller for long.
class RecorderProcessingQueue {
public:
    struct Block {
        std::int16_t* samples = nullptr; // `blockSamples` of them, to process in place
        // The queue is behind (or stopping past its bound): hand the block on without the costly part of
        // the processing. Always set for the silence in place of a block that was lost.
        bool behind = false;
        // Seconds since the block was pushed (by the steady clock).
        double heldSeconds = 0;
    };
    using Process = std::function<void(const Block& block)>;

    static constexpr std::chrono::milliseconds defaultFinishBound{1000};

    // Holds up to `capacity` blocks of `blockSamples` samples each; `process` gets each block.
    RecorderProcessingQueue(std::size_t blockSamples, std::size_t capacity, Process process,
        std::chrono::milliseconds finishBound = defaultFinishBound);
    // Stops (see `stop`). Also from `process` itself: its thread then ends by itself once `process`
    // returns, keeping what it uses until then.
    ~RecorderProcessingQueue();
    RecorderProcessingQueue(const RecorderProcessingQueue&) = delete;
    RecorderProcessingQueue& operator=(const RecorderProcessingQueue&) = delete;

    // Copies one block in (missing samples are silence, extra ones are left out). False only once the
    // queue is stopping: that block is not processed.
    bool push(const std::int16_t* samples, std::size_t count);
    // What a stop does with the blocks still waiting: processes them (a recording's audio) or drops
    // them (what only feeds a meter).
    enum class Waiting { process, drop };
    // Processes (or drops) every block pushed so far, then ends the processing thread: `process` is not
    // called after it returns. More than once, and from several threads, is fine. Called from `process`
    // itself it cannot wait: `process` is not called again, and blocks still waiting are dropped.
    void stop(Waiting waiting = Waiting::process);
    // Blocks pushed while the ring was full, handed on as silence.
    std::size_t lostBlocks() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace quillfen
