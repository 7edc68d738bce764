#pragma once

#include "platform/SpeechRecognition/SpeechRecognizer.h"

#include <vector>

namespace quillfen {

// A recognizer for tests: permission answers wait until the test gives them, and each capture's
// results are delivered by the test through the handler the capture was started with.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    // What one started capture saw; kept after the capture ends, so that a test can still deliver a
    // late result of an old capture.
    struct Capture {
        ResultHandler onResult;
        int endAudioCount = 0;
        int cancelCount = 0;
    };

    SpeechRecognitionAuthorizationStatus status = SpeechRecognitionAuthorizationStatus::notDetermined;
    // The error the next `startRecognition` fails with; none starts a capture.
    std::optional<SpeechRecognitionStartError> startError;

    SpeechRecognitionAuthorizationStatus authorizationStatus() const override { return status; }
    void requestAuthorization(std::function<void(SpeechRecognitionAuthorizationStatus)> done) override;
    void requestMicrophoneAccess(std::function<void(MicrophoneAccess)> done) override;
    StartOutcome startRecognition(ResultHandler onResult) override;
    void openPrivacySettings(PrivacySettingsPage page) override { openedPages.push_back(page); }

    // Gives the oldest waiting speech recognition prompt its answer (and makes it the status).
    void answerAuthorization(SpeechRecognitionAuthorizationStatus answer);
    // Gives the oldest waiting microphone prompt its answer.
    void answerMicrophone(MicrophoneAccess answer);
    int pendingAuthorizationCount() const { return static_cast<int>(m_authorizationPrompts.size()); }
    int pendingMicrophoneCount() const { return static_cast<int>(m_microphonePrompts.size()); }
    int authorizationRequestCount() const { return m_authorizationRequests; }

    // Delivers a result or an error to a started capture (the latest when no index is given).
    void deliver(std::optional<SpeechRecognitionResult> result, std::optional<std::string> error = std::nullopt,
        int captureIndex = -1);
    const std::vector<std::shared_ptr<Capture>>& captures() const { return m_captures; }

    std::vector<PrivacySettingsPage> openedPages;

private:
    std::vector<std::function<void(SpeechRecognitionAuthorizationStatus)>> m_authorizationPrompts;
    std::vector<std::function<void(MicrophoneAccess)>> m_microphonePrompts;
    std::vector<std::shared_ptr<Capture>> m_captures;
    int m_authorizationRequests = 0;
};

} // namespace quillfen
