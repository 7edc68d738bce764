#pragma once

// For the modules built on WebRTC's audio processing (noise suppression, echo cancellation).

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <string>

namespace quillfen {

// Whether a set-up call of WebRTC's audio processing failed; if so, `error` says what could not be
// done.
inline bool webrtcFailed(int code, const char* what, std::string* error)
{
    if (code == webrtc::AudioProcessing::kNoError)
        return false;
    *error = std::string("WebRTC audio processing could not ") + what + " (error " + std::to_string(code) + ").";
    return true;
}

} // namespace quillfen
