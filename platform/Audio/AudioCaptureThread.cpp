#include "platform/Audio/AudioCaptureThread.h"

#include "platform/Audio/AudioSystem.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace quillfen {

// What the reading thread and its owner share; the thread holds it until it ends, so a thread left
// behind by `stop` keeps its stream and handlers alive.
struct AudioCaptureThread::State {
    // Guards `stream`, which the thread may replace between reads, and what it is told.
    std::mutex streamMutex;
    std::shared_ptr<AudioCaptureStream> stream;
    bool pausesWhileOutputIdle = false;
    // Set by `stop` before it interrupts the stream: the thread hands nothing on once it is set.
    std::atomic<bool> stopping{false};
    // Held while a handler runs, so that `stop` can wait for one under way.
    std::timed_mutex delivery;
    Handlers handlers;
    std::mutex endMutex;
    std::condition_variable endCondition;
    bool ended = false;
    std::thread thread;

    static void run(const std::shared_ptr<State>& state, std::size_t blockBytes);
};

void AudioCaptureThread::State::run(const std::shared_ptr<State>& state, std::size_t blockBytes)
{
    std::vector<std::uint8_t> buffer(blockBytes);
    for (;;) {
        std::shared_ptr<AudioCaptureStream> stream;
        {
            std::lock_guard lock(state->streamMutex);
            if (state->stopping.load())
                break;
            stream = state->stream;
        }
        if (state->handlers.nextStream) {
            if (std::unique_ptr<AudioCaptureStream> next = state->handlers.nextStream()) {
                std::shared_ptr<AudioCaptureStream> replaced(std::move(next));
                std::lock_guard lock(state->streamMutex);
                if (state->stopping.load())
                    break;
                state->stream.swap(replaced);
                stream = state->stream;
                if (state->pausesWhileOutputIdle)
                    stream->setPausesWhileOutputIdle(true);
            }
        }
        const std::optional<std::string> failure = stream->read(buffer.data(), buffer.size());
        std::lock_guard delivery(state->delivery);
        if (state->stopping.load())
            break;
        if (failure) {
            if (state->handlers.onEnded)
                state->handlers.onEnded(*failure);
            break;
        }
        if (state->handlers.onBlock)
            state->handlers.onBlock(buffer.data(), buffer.size());
    }
    {
        std::lock_guard lock(state->endMutex);
        state->ended = true;
    }
    state->endCondition.notify_all();
}

AudioCaptureThread::AudioCaptureThread() = default;

AudioCaptureThread::~AudioCaptureThread()
{
    stop();
}

void AudioCaptureThread::start(std::unique_ptr<AudioCaptureStream> stream, std::size_t blockBytes,
    const std::string& threadName, Handlers handlers)
{
    stop();
    if (!stream)
        return;
    auto state = std::make_shared<State>();
    state->stream = std::move(stream);
    state->handlers = std::move(handlers);
    // The thread starts once the state is complete (it reads `thread` only through `stop`).
    std::lock_guard hold(state->streamMutex);
    state->thread = std::thread([state, blockBytes, name = threadName.substr(0, 15)] {
        ::pthread_setname_np(::pthread_self(), name.c_str());
        State::run(state, blockBytes);
    });
    m_state = std::move(state);
}

void AudioCaptureThread::setPausesWhileOutputIdle(bool pauses)
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->streamMutex);
    if (m_state->pausesWhileOutputIdle == pauses)
        return;
    m_state->pausesWhileOutputIdle = pauses;
    m_state->stream->setPausesWhileOutputIdle(pauses);
}

bool AudioCaptureThread::stop(std::chrono::milliseconds bound)
{
    const std::shared_ptr<State> state = std::move(m_state);
    m_state = nullptr;
    if (!state)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    {
        std::lock_guard lock(state->streamMutex);
        state->stopping.store(true);
        state->stream->interrupt();
    }
    if (state->thread.get_id() == std::this_thread::get_id()) {
        // Called from a handler: the thread ends after it returns.
        state->thread.detach();
        return false;
    }
    Handlers released;
    if (state->delivery.try_lock_until(deadline)) {
        // No handler runs now, and none will: they can go with the caller.
        released.onBlock = std::move(state->handlers.onBlock);
        released.onEnded = std::move(state->handlers.onEnded);
        state->delivery.unlock();
    }
    bool ended = false;
    {
        std::unique_lock lock(state->endMutex);
        ended = state->endCondition.wait_until(lock, deadline, [&] { return state->ended; });
    }
    if (ended)
        state->thread.join();
    else
        state->thread.detach();
    return ended;
}

} // namespace quillfen
