#pragma once

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// How a LAME call failed: the library (or one of its functions) could not be loaded, or the encoder
// refused a setting or a block.
enum class LAMEEncoderFailure { libraryUnavailable, encoderFailed };

struct LAMEEncoderError {
    LAMEEncoderFailure failure = LAMEEncoderFailure::encoderFailed;
    std::string message;
};

// One MP3 encoder: libmp3lame, opened by name with the dynamic loader when the encoder is made (never at
// start) and bound function by function, set up for 44,100 Hz constant bit rate, and closed and unloaded
// when the encoder goes. Used by one thread at a time.
class LAMEEncoder {
public:
    // The system's library; `QUILLFEN_LAME_LIBRARY` names another file (or one that is not there).
    static std::string defaultLibraryName();

    // `channels` 1 (mono) or 2 (joint stereo); `kilobitsPerSecond` the constant bit rate.
    static Result<std::unique_ptr<LAMEEncoder>, LAMEEncoderError> make(
        int channels, int kilobitsPerSecond, const std::string& library = defaultLibraryName());
    ~LAMEEncoder();
    LAMEEncoder(const LAMEEncoder&) = delete;
    LAMEEncoder& operator=(const LAMEEncoder&) = delete;

    // Interleaved float samples (-1...1) of `channels` channels in, the MP3 bytes that are ready out.
    Result<std::vector<std::uint8_t>, LAMEEncoderError> encode(const float* samples, std::size_t count, int channels);
    // The bytes still held by the encoder.
    Result<std::vector<std::uint8_t>, LAMEEncoderError> finish();
    // The tag frame to write over the stream's first frame; empty when there is none.
    std::vector<std::uint8_t> tagFrame();

private:
    struct Functions;
    LAMEEncoder(void* library, void* state, std::unique_ptr<Functions> functions);

    void* m_library;
    void* m_state;
    std::unique_ptr<Functions> m_functions;
};

} // namespace quillfen
