#pragma once

#include "platform/Audio/AudioSystem.h"
#include "platform/SpeechRecognition/LinuxSpeechAccess.h"

#include <memory>

namespace quillfen {

// Offline recognition of English with the packaged acoustic and language models, from the default
// recording source of the sound system (PulseAudio or PipeWire, through the audio layer). Decoding runs on a thread of
// its own; results are handed to `postToMainThread`, which runs them on the main thread.
class PocketSphinxSpeechRecognizer final : public LinuxSpeechAccess {
public:
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    // `modelDirectory` holds en-us/ (the acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    // `audio` is the program's sound system (a PulseAudioSystem of its own when empty).
    explicit PocketSphinxSpeechRecognizer(MainThreadPoster postToMainThread,
        std::string modelDirectory = "/usr/share/pocketsphinx/model/en-us", std::shared_ptr<AudioSystem> audio = {});

    // Whether `locale` (a POSIX locale name such as "en_GB.UTF-8") is one the model recognises.
    static bool supportsLocale(const std::string& locale);
    // The locale of messages of this process (LC_ALL, LC_MESSAGES, LANG).
    static std::string currentLocale();

    StartOutcome startRecognition(ResultHandler onResult) override;

private:
    MainThreadPoster m_post;
    std::string m_modelDirectory;
    std::shared_ptr<AudioSystem> m_audio;
};

} // namespace quillfen
