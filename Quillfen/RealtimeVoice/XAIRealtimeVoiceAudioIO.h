#pragma once

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceError.h"
#include "core/Result.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quillfen {

// Why the voice audio could not start or play: the voice error (no echo cancellation, an unusable
// microphone) or the sound system's own reason, shown as it is.
struct RealtimeVoiceAudioError {
    std::variant<XAIRealtimeVoiceError, std::string> error;

    std::string errorDescription() const
    {
        if (const auto* voice = std::get_if<XAIRealtimeVoiceError>(&error)) {
            return voice->errorDescription();
        }
        return std::get<std::string>(error);
    }
    bool operator==(const RealtimeVoiceAudioError&) const = default;
};

// The audio end of a voice conversation: the microphone with echo cancellation, turned into 24 kHz
// mono 16-bit PCM chunks with 28 band levels each, and the assistant's 24 kHz mono 16-bit PCM played
// back through the same path, so that the echo canceller hears what is played. An interface, so that
// the voice model can be driven by a fake in tests. Every call but the callbacks is on the main thread.
class XAIRealtimeVoiceAudioIO {
public:
    enum class MicrophoneAccess { authorized, denied, restricted };
    // Called for every captured chunk on the capture thread: the levels first, then the chunk.
    using AudioHandler = std::function<void(std::string chunk)>;
    using LevelsHandler = std::function<void(std::vector<double> levels)>;

    static constexpr int sampleRate = 24000;
    static constexpr int levelBands = 28;

    virtual ~XAIRealtimeVoiceAudioIO() = default;

    // Starts capture, replacing an earlier one. Fails with echoCancellationUnavailable when echo
    // cancellation cannot be had (capture never runs without it), microphoneUnavailable for an unusable
    // input, or the sound system's reason; a failed start delivers nothing.
    virtual Result<void, RealtimeVoiceAudioError> startInput(AudioHandler onAudio, LevelsHandler onLevels) = 0;
    // Ends capture; harmless at any time. Queued playback is the player's (`stopPlayer`).
    virtual void stop() = 0;
    // Whether echo cancellation is working on the running capture.
    virtual bool isVoiceProcessingActive() const = 0;
    // Queues one chunk behind the ones already queued; `completion` (if any) runs on the main thread once
    // the chunk has been played. Fewer than 2 bytes queue nothing and never complete.
    virtual Result<void, RealtimeVoiceAudioError> play(std::string chunk, std::function<void()> completion) = 0;
    // Drops every queued chunk at once; the next `play` starts again.
    virtual void stopPlayer() = 0;
};

} // namespace quillfen
