#include "Quillfen/Recorder/RecorderProcessingQueue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// What the processing thread and the queue share; the thread holds it until it ends, so that a
// thread stopped from its own processing keeps what it uses after the queue is gone.
struct RecorderProcessingQueue::State {
    using Clock = std::chrono::steady_clock;
    // A run of blocks pushed while the ring was full, handed on as silence where they were.
    struct Lost {
        std::size_t count = 0;
        Clock::time_point first{};
        Clock::time_point last{};
    };
    struct Slot {
        Clock::time_point pushed{};
        Lost lostBefore;
    };

    State(std::size_t samples, std::size_t blocks, Process handler, std::chrono::milliseconds bound)
        : blockSamples(samples)
        , capacity(std::max<std::size_t>(blocks, 1))
        , behindFrom(std::max<std::size_t>(capacity / 2, 1))
        , caughtUpAt(behindFrom / 2)
        , finishBound(bound)
        , process(std::move(handler))
        , ring(blockSamples * capacity)
        , entries(capacity)
        , working(blockSamples)
        , silence(blockSamples)
    {
    }

    static void run(const std::shared_ptr<State>& state);
    // Hands one block to `process`, outside the lock; false once stopped from `process`.
    bool hand(std::int16_t* samples, bool isBehind, Clock::time_point pushed);
    // Hands on the silence in place of a run of lost blocks, each at the time it was pushed.
    bool handLost(const Lost& lost);

    const std::size_t blockSamples;
    const std::size_t capacity;
    const std::size_t behindFrom; // blocks waiting from which the processing is behind
    const std::size_t caughtUpAt; // and at which it has caught up again
    const std::chrono::milliseconds finishBound;
    const Process process;

    std::mutex lock;
    std::condition_variable wake; // a block or a stop for the thread
    std::condition_variable endCondition;
    std::vector<std::int16_t> ring;
    std::vector<Slot> entries; // of the ring's blocks
    std::size_t first = 0;
    std::size_t count = 0;
    Lost lostPending; // since the last block kept
    std::size_t lostTotal = 0;
    bool behind = false;
    bool stopping = false;
    std::optional<Clock::time_point> finishBy;
    bool abandoned = false; // stopped from `process`, or dropping what waits: `process` is not called again
    bool ended = false;
    std::thread::id thread;

    // The thread's own.
    std::vector<std::int16_t> working;
    std::vector<std::int16_t> silence;
};

bool RecorderProcessingQueue::State::hand(std::int16_t* samples, bool isBehind, Clock::time_point pushed)
{
    {
        const std::lock_guard guard(lock);
        if (abandoned)
            return false;
    }
    process(Block{samples, isBehind, std::chrono::duration<double>(Clock::now() - pushed).count()});
    return true;
}

bool RecorderProcessingQueue::State::handLost(const Lost& lost)
{
    for (std::size_t i = 0; i < lost.count; ++i) {
        const auto step = lost.count < 2 ? Clock::duration::zero()
                                         : (lost.last - lost.first) / static_cast<Clock::rep>(lost.count - 1);
        const Clock::time_point at = lost.first + step * static_cast<Clock::rep>(i);
        std::fill(silence.begin(), silence.end(), std::int16_t(0));
        if (!hand(silence.data(), true, at))
            return false;
    }
    return true;
}

void RecorderProcessingQueue::State::run(const std::shared_ptr<State>& state)
{
    State& s = *state;
    std::unique_lock guard(s.lock);
    for (;;) {
        s.wake.wait(guard, [&] { return s.abandoned || s.stopping || s.count > 0; });
        if (s.abandoned)
            break;
        if (s.count == 0) {
            // Stopping, with every block handed on: the blocks lost since the last one kept follow it.
            const Lost lost = std::exchange(s.lostPending, {});
            guard.unlock();
            s.handLost(lost);
            guard.lock();
            break;
        }
        const Slot slot = s.entries[s.first];
        const std::int16_t* samples = s.ring.data() + s.first * s.blockSamples;
        std::copy(samples, samples + s.blockSamples, s.working.begin());
        s.first = (s.first + 1) % s.capacity;
        --s.count;
        if (s.count >= s.behindFrom)
            s.behind = true;
        else if (s.count <= s.caughtUpAt)
            s.behind = false;
        const bool isBehind = s.behind || (s.finishBy && Clock::now() > *s.finishBy);
        guard.unlock();
        const bool handed = s.handLost(slot.lostBefore) && s.hand(s.working.data(), isBehind, slot.pushed);
        guard.lock();
        if (!handed)
            break;
    }
    s.ended = true;
    s.endCondition.notify_all();
}

RecorderProcessingQueue::RecorderProcessingQueue(
    std::size_t blockSamples, std::size_t capacity, Process process, std::chrono::milliseconds finishBound)
    : m_state(std::make_shared<State>(blockSamples, capacity, std::move(process), finishBound))
{
    const std::lock_guard guard(m_state->lock);
    m_thread = std::thread([state = m_state] { State::run(state); });
    m_state->thread = m_thread.get_id();
}

RecorderProcessingQueue::~RecorderProcessingQueue()
{
    stop();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // it holds the state and ends once `process` returns
    else
        m_thread.join();
}

bool RecorderProcessingQueue::push(const std::int16_t* samples, std::size_t count)
{
    State& s = *m_state;
    const auto now = State::Clock::now();
    {
        const std::lock_guard guard(s.lock);
        if (s.stopping)
            return false;
        if (s.count == s.capacity) {
            if (s.lostPending.count++ == 0)
                s.lostPending.first = now;
            s.lostPending.last = now;
            ++s.lostTotal;
            return true;
        }
        const std::size_t at = (s.first + s.count) % s.capacity;
        std::int16_t* slot = s.ring.data() + at * s.blockSamples;
        const std::size_t copied = std::min(count, s.blockSamples);
        std::copy(samples, samples + copied, slot);
        std::fill(slot + copied, slot + s.blockSamples, std::int16_t(0));
        s.entries[at] = State::Slot{now, std::exchange(s.lostPending, {})};
        ++s.count;
    }
    s.wake.notify_one();
    return true;
}

void RecorderProcessingQueue::stop(Waiting waiting)
{
    State& s = *m_state;
    std::unique_lock guard(s.lock);
    if (!s.stopping) {
        s.stopping = true;
        s.finishBy = State::Clock::now() + s.finishBound;
    }
    const bool fromProcessing = std::this_thread::get_id() == s.thread;
    if (fromProcessing || waiting == Waiting::drop)
        s.abandoned = true;
    if (fromProcessing)
        return;
    s.wake.notify_one();
    s.endCondition.wait(guard, [&] { return s.ended; });
}

std::size_t RecorderProcessingQueue::lostBlocks() const
{
    const std::lock_guard guard(m_state->lock);
    return m_state->lostTotal;
}

} // namespace quillfen
