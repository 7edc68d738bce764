#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillfen {

class AudioCaptureStream;

// A capture stream read block by block on a thread of its own until the stream fails or the owner
// stops it. Stopping interrupts a read that waits, so a source or a sound server that has gone quiet
// cannot hold the caller; it then waits a bounded time for the thread and joins it. A thread still
// busy past the bound (a handler, or a sound-server query of the stream switch, that does not come
// back) is left to end by itself: it keeps its stream until then and hands nothing on after `stop`.
class AudioCaptureThread {
public:
    // One block read: its bytes, valid during the call. Runs on the reading thread.
    using BlockHandler = std::function<void(const std::uint8_t* bytes, std::size_t count)>;
    // The stream failed by itself (not through `stop`): its description. Runs on the reading thread.
    using EndHandler = std::function<void(const std::string& failure)>;
    // Asked before each read: a stream to read from now on in place of the current one, or none. Runs
    // on the reading thread, also after `stop` when the thread was left behind, so it must own what
    // it uses.
    using StreamSwitch = std::function<std::unique_ptr<AudioCaptureStream>()>;

    struct Handlers {
        BlockHandler onBlock;
        EndHandler onEnded;
        StreamSwitch nextStream;
    };

    // How long `stop` waits for the reading thread by default.
    static constexpr std::chrono::milliseconds defaultStopBound{500};

    AudioCaptureThread();
    ~AudioCaptureThread();
    AudioCaptureThread(const AudioCaptureThread&) = delete;
    AudioCaptureThread& operator=(const AudioCaptureThread&) = delete;

    // Stops whatever ran, then reads `stream` `blockBytes` at a time on a thread named `threadName`
    // (its first 15 characters).
    void start(std::unique_ptr<AudioCaptureStream> stream, std::size_t blockBytes, const std::string& threadName,
        Handlers handlers);
    // Ends the capture: no handler runs after it returns (one under way is waited for, within the
    // bound). True when the thread ended within `bound` and was joined; false when it was left behind
    // or nothing ran. Safe in any state and more than once, also from a handler (which then does not
    // wait).
    bool stop(std::chrono::milliseconds bound = defaultStopBound);
    // Started and not stopped (the stream may have ended by itself meanwhile).
    bool isRunning() const { return m_state != nullptr; }
    // Whether the stream, and every stream switched in after it, pauses while the output it records
    // plays nothing (AudioCaptureStream::setPausesWhileOutputIdle). Off at each start; does nothing
    // while stopped. Not at the same time as `start` or `stop`.
    void setPausesWhileOutputIdle(bool pauses);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillfen
