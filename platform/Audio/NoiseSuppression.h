#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// The noise suppression of one captured stream: it takes blocks of exactly 10 ms of interleaved 16-bit
// samples (`frameSize()` frames) and removes steady background noise from them in place, keeping
// speech. Its gain is never raised automatically. One thread at a time; `processFrame` allocates
// nothing and waits for no lock, so it may run on a capture thread.
class NoiseSuppressor {
public:
    virtual ~NoiseSuppressor() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Frames in 10 ms.
    std::size_t frameSize() const { return static_cast<std::size_t>(sampleRate() / 100); }
    virtual void processFrame(std::int16_t* interleaved) = 0;
};

// Makes noise suppressors. The system's facility is WebRTC's audio processing in the module
// quillfen-webrtc, opened with the first suppressor; where it cannot be opened every call fails with a
// description that says so.
class NoiseSuppression {
public:
    virtual ~NoiseSuppression() = default;
    // A suppressor for a stream of `channels` channels at `sampleRate` frames a second (a whole number of
    // frames in 10 ms), or why there is none.
    virtual Result<std::unique_ptr<NoiseSuppressor>, std::string> create(int sampleRate, int channels) = 0;

    // The process's one system facility.
    static NoiseSuppression& system();
};

// A suppressor fed with blocks of any size up to `maxBlockFrames`: what comes in is gathered into 10 ms
// frames, and what goes out lags what came in by exactly one such frame (the first call gives that
// much silence first). Its buffers are made with it: `process` allocates nothing.
class NoiseSuppressionStream {
public:
    NoiseSuppressionStream(std::unique_ptr<NoiseSuppressor> suppressor, std::size_t maxBlockFrames);

    int channels() const { return m_channels; }
    std::size_t latencyFrames() const { return m_frameSize; }
    // `frames` interleaved frames (at most `maxBlockFrames`) from `input` to `output`, which may be the
    // same buffer. Without `suppress` the frames go through unchanged (the suppressor is not called)
    // with the same lag, so that a stream whose suppression is left out for a while neither loses
    // nor repeats any of its audio.
    void process(const std::int16_t* input, std::int16_t* output, std::size_t frames, bool suppress = true);

private:
    std::unique_ptr<NoiseSuppressor> m_suppressor;
    std::size_t m_channels;
    std::size_t m_frameSize;
    std::size_t m_maxBlockFrames;
    std::vector<std::int16_t> m_gathered; // input that does not yet fill a frame, then whole frames
    std::size_t m_gatheredFrames = 0;
    std::vector<std::int16_t> m_processed; // processed frames waiting to go out
    std::size_t m_processedFrames;
};

} // namespace quillfen
