#pragma once

#include <optional>
#include <string>

namespace quillfen {

// The one error of realtime voice: raised by the connection, the message encoders, the audio end and
// the voice model. Its description is the text shown when a voice session fails. Errors of the system
// (networking, the audio device) travel beside it unchanged.
struct XAIRealtimeVoiceError {
    enum class Case {
        providerError, // an HTTP request of the voice service failed with `statusCode`
        providerMessage, // the service or the connection reported a failure in words: `text`
        invalidResponse, // a message could not be read or written
        microphoneUnavailable, // the microphone could not be started
        microphoneTimedOut, // the microphone started but delivered no audio
        echoCancellationUnavailable, // echo cancellation could not be switched on
        configurationTimedOut, // the service did not confirm the session configuration in time
        disconnected, // there is no open connection
    };

    Case kind = Case::invalidResponse;
    int statusCode = 0; // providerError only
    std::optional<std::string> message; // providerError only: the text of the service's error body
    std::string text; // providerMessage only

    XAIRealtimeVoiceError() = default;
    XAIRealtimeVoiceError(Case c) // NOLINT: a plain case reads naturally where an error is expected
        : kind(c)
    {
    }
    static XAIRealtimeVoiceError providerError(int statusCode, std::optional<std::string> message);
    static XAIRealtimeVoiceError providerMessage(std::string text);

    // The text shown to the user, translated; a provider message is shown exactly as it came.
    std::string errorDescription() const;
    bool operator==(const XAIRealtimeVoiceError&) const = default;
};

} // namespace quillfen
