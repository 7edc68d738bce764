/*
 * Starts offline dictation by checking the cheap conditions first, then opening a recording stream
 * and passing it with the result handler to a module loaded on demand. startRecognition tests the
 * process locale and the model directory, looks up the module's start symbol and opens the capture
 * last, so an earlier refusal records nothing. Failures found here come back in the outcome and
 * leave the handler uncalled.
 */
#include "platform/SpeechRecognition/PocketSphinxSpeechRecognizer.h"

#include "platform/Audio/PulseAudioSystem.h"
#include "platform/Modules/BackendModule.h"
#include "platform/SpeechRecognition/PocketSphinxCapture.h"

#include <cstdlib>
#include <filesystem>

namespace quillfen {

PocketSphinxSpeechRecognizer::PocketSphinxSpeechRecognizer(
    MainThreadPoster postToMainThread, std::string modelDirectory, std::shared_ptr<AudioSystem> audio)
    : m_post(std::move(postToMainThread))
    , m_modelDirectory(std::move(modelDirectory))
    , m_audio(audio ? std::move(audio) : std::make_shared<PulseAudioSystem>())
{
}

std::string PocketSphinxSpeechRecognizer::currentLocale()
{
    // Tried in POSIX order of precedence, so LC_ALL overrides the others. An empty variable counts
    // as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

bool PocketSphinxSpeechRecognizer::supportsLocale(const std::string& locale)
{
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return true;
    // A separator has to follow the two letters: "en" and "en_GB.UTF-8" pass, "eng" does not.
    return locale.rfind("en", 0) == 0
        && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

SpeechRecognizer::StartOutcome PocketSphinxSpeechRecognizer::startRecognition(ResultHandler onResult)
{
    std::error_code ignored;
    // The error_code overload turns a file system error into "no directory" instead of an
    // exception. The language model and dictionary are not looked for here; the decoder reports
    // them later through the handler.
    if (!supportsLocale(currentLocale()) || !std::filesystem::is_directory(m_modelDirectory + "/en-us", ignored))
        return {nullptr, SpeechRecognitionStartError{SpeechRecognitionStartFailure::recognizerUnavailable, {}}};
    const auto start = backendModuleSymbol(pocketSphinxModuleName, pocketSphinxStartSymbol);
    if (!start)
        return {
            nullptr, SpeechRecognitionStartError{SpeechRecognitionStartFailure::recognizerUnavailable, start.error()}};

    AudioCaptureRequest capture;
    capture.streamName = "Dictation";
    capture.sampleRate = pocketSphinxSampleRate;
    capture.channels = 1;
    capture.fragmentBytes = pocketSphinxFramesPerBuffer * sizeof(std::int16_t);
    std::string error;
    auto stream = m_audio->openCapture(capture, error);
    if (!stream)
        return {nullptr, SpeechRecognitionStartError{SpeechRecognitionStartFailure::engineFailed, error}};

    // m_post and m_modelDirectory are copied because the recognizer can start again, while the
    // handler and stream belong to this capture alone.
    PocketSphinxCaptureRequest request{std::move(onResult), m_post, m_modelDirectory, std::move(stream)};
    StartOutcome outcome;
    reinterpret_cast<PocketSphinxStartFunction>(start.value())(&request, &outcome);
    return outcome;
}

} // namespace quillfen
