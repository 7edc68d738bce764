#pragma once

#include "platform/SpeechRecognition/SpeechRecognizer.h"

namespace quillfen {

// The access answers of a Linux recognizer: outside portals there is no per-application permission
// for speech recognition or the microphone, so both are authorised and there is no privacy page to
// open.
class LinuxSpeechAccess : public SpeechRecognizer {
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
    void openPrivacySettings(PrivacySettingsPage) override { }
};

} // namespace quillfen
