#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillfen {

// The container of a written sound file.
enum class SoundFileContainer { wav, caf };

// A sound file being written: 32-bit float linear PCM, little-endian, interleaved frames.
class SoundFileWriter {
public:
    virtual ~SoundFileWriter() = default;
    // Appends `frames` interleaved frames; the failure's description on an error.
    virtual Result<void, std::string> write(const float* interleaved, std::size_t frames) = 0;
    // Completes the file's header; the writer must not be used afterwards.
    virtual Result<void, std::string> close() = 0;
};

// A sound file opened for reading, whatever its sample format; frames come as 32-bit floats.
class SoundFileReader {
public:
    virtual ~SoundFileReader() = default;
    virtual std::int64_t frames() const = 0;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    // Up to `frames` interleaved frames; 0 at the end; the failure's description on an error.
    virtual Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) = 0;
};

// Writing and reading sound files (WAV and CAF). The system's facility is libsndfile in the module
// quillfen-sndfile, opened with the first file; where it cannot be opened every call fails with a
// description that says audio files are not available.
class SoundFiles {
public:
    virtual ~SoundFiles() = default;
    // Creates (or truncates) `path` for 32-bit float frames of `channels` channels at `sampleRate`.
    virtual Result<std::unique_ptr<SoundFileWriter>, std::string> create(
        const std::string& path, SoundFileContainer container, int sampleRate, int channels)
        = 0;
    virtual Result<std::unique_ptr<SoundFileReader>, std::string> open(const std::string& path) = 0;

    // The process's one system facility.
    static SoundFiles& system();
};

} // namespace quillfen
