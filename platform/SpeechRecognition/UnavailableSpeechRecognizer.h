#pragma once

#include "platform/SpeechRecognition/SpeechRecognizer.h"

namespace quillfen {

// No recognizer on this machine: access is not in question (Linux asks no per-application
// permission), but every capture reports the recognizer as unavailable for the current language.
class UnavailableSpeechRecognizer final : public SpeechRecognizer {
public:
    SpeechRecognitionAuthorizationStatus authorizationStatus() const override
    {
        return SpeechRecognitionAuthorizationStatus::authorized;
    }
    void requestAuthorization(std::function<void(SpeechRecognitionAuthorizationStatus)> done) override
    {
        done(SpeechRecognitionAuthorizationStatus::authorized);
    }
    void requestMicrophoneAccess(std::function<void(MicrophoneAccess)> done) override
    {
        done(MicrophoneAccess::authorized);
    }
    StartOutcome startRecognition(ResultHandler) override
    {
        return {nullptr, SpeechRecognitionStartError{SpeechRecognitionStartFailure::recognizerUnavailable, {}}};
    }
    void openPrivacySettings(PrivacySettingsPage) override { }
};

} // namespace quillfen
