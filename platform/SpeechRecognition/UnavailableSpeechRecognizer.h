#pragma once

#include "platform/SpeechRecognition/LinuxSpeechAccess.h"

namespace quillfen {

// No recognizer on this machine: access is not in question (Linux asks no per-application
// permission), but every capture reports the recognizer as unavailable for the current language.
class UnavailableSpeechRecognizer final : public LinuxSpeechAccess {
public:
    StartOutcome startRecognition(ResultHandler) override
    {
        return {nullptr, SpeechRecognitionStartError{SpeechRecognitionStartFailure::recognizerUnavailable, {}}};
    }
};

} // namespace quillfen
