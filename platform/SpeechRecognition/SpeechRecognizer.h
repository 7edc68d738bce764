#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// Whether this user may use speech recognition, as the system answers it.
enum class SpeechRecognitionAuthorizationStatus { notDetermined, denied, restricted, authorized };

// Whether this application may record from the microphone.
enum class MicrophoneAccess { authorized, denied, restricted };

// The page of the system privacy settings that can lift a refusal.
enum class PrivacySettingsPage { speechRecognition, microphone };

// One recognition result: the best transcription of everything heard so far in the capture.
struct SpeechRecognitionResult {
    std::string bestTranscription;
    bool isFinal = false;
};

enum class SpeechRecognitionStartFailure {
    recognizerUnavailable, // no recognizer for the current language, or it is not available now
    microphoneUnavailable, // the default input has no usable format
    engineFailed, // the audio input could not be started; `description` says why
};

struct SpeechRecognitionStartError {
    SpeechRecognitionStartFailure failure = SpeechRecognitionStartFailure::recognizerUnavailable;
    std::string description;
};

// A running capture: the default microphone feeding the recognizer.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    // Stops the microphone and tells the recognizer that the audio has ended, so that it delivers its
    // final result.
    virtual void endAudio() = 0;
    // Stops the microphone and the recognizer; no result is delivered after this.
    virtual void cancel() = 0;
};

// The system's speech recognizer and the microphone it listens to.
//
// Answers and results are delivered on the main thread. An answer may come inside the call that
// asks for it (when the system has decided already) or later.
class SpeechRecognizer {
public:
    // Each callback carries a result, an error description, or both.
    using ResultHandler = std::function<void(
        const std::optional<SpeechRecognitionResult>& result, const std::optional<std::string>& error)>;

    struct StartOutcome {
        std::unique_ptr<SpeechRecognitionTask> task; // set when the capture runs
        std::optional<SpeechRecognitionStartError> error; // set when it could not start
    };

    virtual ~SpeechRecognizer() = default;

    virtual SpeechRecognitionAuthorizationStatus authorizationStatus() const = 0;
    // Asks the user when the status is not determined yet; `done` gets the answer.
    virtual void requestAuthorization(std::function<void(SpeechRecognitionAuthorizationStatus)> done) = 0;
    virtual void requestMicrophoneAccess(std::function<void(MicrophoneAccess)> done) = 0;
    // Starts capturing the default input for the current language, with partial results.
    virtual StartOutcome startRecognition(ResultHandler onResult) = 0;
    virtual void openPrivacySettings(PrivacySettingsPage page) = 0;
};

} // namespace quillfen
