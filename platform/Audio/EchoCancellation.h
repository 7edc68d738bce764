#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillfen {

// The echo canceller of one conversation: it hears what is played (the render side) and removes its
// echo from what the microphone captures, with automatic gain control on the captured voice. Both
// sides are mono and go in blocks of exactly 10 ms, each at its own rate. One thread at a time;
// neither call allocates or waits for a lock, so they may run on a capture thread.
class EchoCanceller {
public:
    virtual ~EchoCanceller() = default;
    virtual int captureRate() const = 0;
    virtual int renderRate() const = 0;
    std::size_t captureFrameSize() const { return static_cast<std::size_t>(captureRate() / 100); }
    std::size_t renderFrameSize() const { return static_cast<std::size_t>(renderRate() / 100); }
    // 10 ms of what was played, samples in -1...1, before the captured frames it may echo into.
    virtual void analyzeRender(const float* frame) = 0;
    // 10 ms of captured 16-bit samples, echo removed in place.
    virtual void processCapture(std::int16_t* frame) = 0;
    // Whether echo cancellation is switched on and taking frames.
    virtual bool isActive() const = 0;
};

// Makes echo cancellers. The system's facility is WebRTC's audio processing in the module
// quillfen-webrtc-echo, opened with the first canceller; where it cannot be opened every call fails
// with a description that says so.
class EchoCancellation {
public:
    virtual ~EchoCancellation() = default;
    // A canceller for a capture and a render stream of whole frames in 10 ms, or why there is none.
    virtual Result<std::unique_ptr<EchoCanceller>, std::string> create(int captureRate, int renderRate) = 0;

    // The process's one system facility.
    static EchoCancellation& system();
};

} // namespace quillfen
