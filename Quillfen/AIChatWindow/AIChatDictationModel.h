#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/SpeechRecognition/SpeechRecognizer.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class Clock;

enum class AIChatDictationError { recognizerUnavailable, microphoneUnavailable };

std::string aiChatDictationErrorDescription(AIChatDictationError error);

// Dictation into the chat composer: asks for speech recognition and microphone access, captures the
// default input, reports the growing transcript and hands the final text back once. No audio is
// stored. Main thread only.
class AIChatDictationModel : public QObject {
public:
    enum class Phase { idle, requestingPermission, listening, finishing, failed };

    // How long a finished capture waits for the recognizer's final result before it completes with
    // the transcript it has.
    static constexpr std::chrono::milliseconds finishFallbackDelay{1500};

    AIChatDictationModel(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<Clock> clock);
    ~AIChatDictationModel() override;

    Observable<Phase> phase{Phase::idle};
    // The latest recognized text of the current capture, untrimmed; kept after completion.
    Observable<std::string> transcript;
    Observable<std::optional<std::string>> errorMessage;
    // True when the failure can be lifted in the system privacy settings.
    Observable<bool> permissionNeedsSettings{false};

    // Begins a new capture (cancelling any capture in progress). `onTranscript` gets the whole
    // transcript so far at every result; `onComplete` gets the trimmed final text, once.
    void start(
        std::function<void(const std::string&)> onTranscript, std::function<void(const std::string&)> onComplete);
    // Ends a capture that is listening; ignored in every other phase.
    void finishListening();
    // Stops everything and returns to idle with no transcript and no error; calls no callback.
    void cancel();
    // In `failed`, clears the error and returns to idle.
    void clearFailure();
    void openPrivacySettings();

    bool isActive() const;
    std::string statusText() const;

    // The draft as it was when dictation began, followed by the transcript.
    static std::string joinedDraft(const std::string& base, const std::string& transcript);

private:
    void continueWithSpeechStatus(QUuid captureID, SpeechRecognitionAuthorizationStatus status);
    void continueWithMicrophone(QUuid captureID, MicrophoneAccess access);
    void startRecognition(QUuid captureID);
    void handleResult(
        QUuid captureID, const std::optional<SpeechRecognitionResult>& result, const std::optional<std::string>& error);
    void completeCapture();
    void fail(std::string message, bool needsSettings);
    void stopCapture();

    std::shared_ptr<SpeechRecognizer> m_recognizer;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<SpeechRecognitionTask> m_recognitionTask;
    TaskHandle m_finishFallbackTask;
    std::optional<QUuid> m_captureID;
    std::function<void(const std::string&)> m_onTranscript;
    std::function<void(const std::string&)> m_onComplete;
};

} // namespace quillfen
