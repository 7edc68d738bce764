#pragma once

#include "core/Result.h"

#include <cstddef>
#include <memory>
#include <string>

namespace quillfen {

// Decodes an audio file or stream (a local path, a file:// URL or an http(s) URL) with FFmpeg into
// interleaved 32-bit float frames at a chosen rate and channel count. Other protocols are refused.
class AudioFileDecoder {
public:
    static Result<std::unique_ptr<AudioFileDecoder>, std::string> open(
        const std::string& location, int sampleRate = 48000, int channels = 2);
    // The same over encoded audio held in memory (an MP3 clip, say); nothing is written to disk.
    static Result<std::unique_ptr<AudioFileDecoder>, std::string> openData(
        std::shared_ptr<const std::string> data, int sampleRate = 48000, int channels = 2);
    virtual ~AudioFileDecoder() = default;

    // Makes a read or seek that waits on the network give up at once, and every later one fail; any
    // thread may call it.
    virtual void interrupt() { }
    // Seconds; 0 when the container does not say (a live stream).
    virtual double duration() const = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Moves to `seconds` (clamped at 0, counted from the first sample read); the next read starts
    // exactly there, with the samples a read from the start gives at that time. False when the source
    // cannot seek.
    virtual bool seek(double seconds) = 0;
    // Up to `frames` frames into `interleaved`; 0 at the end; the failure's description on an error.
    virtual Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) = 0;
};

} // namespace quillfen
