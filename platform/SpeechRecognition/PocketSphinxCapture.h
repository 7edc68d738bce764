#pragma once

#include "platform/Audio/AudioSystem.h"
#include "platform/SpeechRecognition/SpeechRecognizer.h"

#include <functional>
#include <memory>
#include <string>

namespace quillfen {

// What the recognizer hands its loadable module (quillfen-pocketsphinx) to start decoding a capture
// that is already open: the module fills in the outcome.
struct PocketSphinxCaptureRequest {
    using MainThreadPoster = std::function<void(std::function<void()>)>;
    SpeechRecognizer::ResultHandler onResult;
    MainThreadPoster post;
    std::string modelDirectory;
    std::unique_ptr<AudioCaptureStream> stream; // 16 kHz mono signed 16-bit
};

inline constexpr const char* pocketSphinxModuleName = "quillfen-pocketsphinx";
inline constexpr const char* pocketSphinxStartSymbol = "quillfenStartPocketSphinxCapture";
using PocketSphinxStartFunction = void (*)(PocketSphinxCaptureRequest*, SpeechRecognizer::StartOutcome*);

inline constexpr std::uint32_t pocketSphinxSampleRate = 16000;
inline constexpr std::size_t pocketSphinxFramesPerBuffer = 1024;

} // namespace quillfen
