#pragma once

#include "core/Result.h"

#include <cstdint>
#include <string>

namespace quillfen {

// The stored format of an audio file's first audio stream: its own sample rate and channel count and
// its length in frames at that rate (0 when the container does not say).
struct AudioFileFormat {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;

    double duration() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
};

// Reads the format of a local file (a path or a file:// URL) through the media layer's FFmpeg module,
// without decoding it; why it cannot be read otherwise.
Result<AudioFileFormat, std::string> readAudioFileFormat(const std::string& location);

} // namespace quillfen
