#pragma once

#include "platform/SpeechRecognition/SpeechRecognizer.h"

#include <functional>
#include <string>

namespace quillfen {

// What the recognizer hands its loadable module (quillfen-pocketsphinx) to start a capture from the
// default recording source: the module fills in the outcome.
struct PocketSphinxCaptureRequest {
    using MainThreadPoster = std::function<void(std::function<void()>)>;
    SpeechRecognizer::ResultHandler onResult;
    MainThreadPoster post;
    std::string modelDirectory;
};

inline constexpr const char* pocketSphinxModuleName = "quillfen-pocketsphinx";
inline constexpr const char* pocketSphinxStartSymbol = "quillfenStartPocketSphinxCapture";
using PocketSphinxStartFunction = void (*)(PocketSphinxCaptureRequest*, SpeechRecognizer::StartOutcome*);

} // namespace quillfen
