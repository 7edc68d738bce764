#pragma once

#include "core/Result.h"

#include <cstddef>
#include <memory>
#include <string>

namespace quillfen {

// A pitch-keeping time stretcher for one stream of interleaved 32-bit float frames: what goes in comes
// out `timeRatio` times as long at the same pitch. It works as a stream: feed `samplesRequired()` frames
// at a time and take what is `available()`. Its first `startDelay()` output frames belong before the
// input; feeding `startPad()` silent frames first and dropping `startDelay()` frames of output lines the
// output up with the input. Buffers are made with it for blocks of up to `maxBlockFrames`; `process` and
// `retrieve` allocate nothing. One thread at a time.
class TimeStretcher {
public:
    virtual ~TimeStretcher() = default;
    virtual int channels() const = 0;
    // Forgets everything fed and produced, keeping the ratio.
    virtual void reset() = 0;
    // Output length ÷ input length, above 0.
    virtual void setTimeRatio(double ratio) = 0;
    virtual std::size_t startPad() const = 0;
    virtual std::size_t startDelay() const = 0;
    // Frames the stretcher wants before it gives more output (at most the block size it was made for).
    virtual std::size_t samplesRequired() const = 0;
    // `frames` interleaved frames (at most the block size it was made for).
    virtual void process(const float* interleaved, std::size_t frames) = 0;
    virtual std::size_t available() const = 0;
    // Up to `frames` interleaved frames out (at most the block size); the number taken.
    virtual std::size_t retrieve(float* interleaved, std::size_t frames) = 0;
};

// Makes time stretchers. The system's facility is Rubber Band in the module quillfen-rubberband, opened
// with the first stretcher; where it cannot be opened every call fails with a description that says so.
class TimeStretching {
public:
    virtual ~TimeStretching() = default;
    virtual Result<std::unique_ptr<TimeStretcher>, std::string> create(
        int sampleRate, int channels, std::size_t maxBlockFrames)
        = 0;

    // The process's one system facility.
    static TimeStretching& system();
};

} // namespace quillfen
