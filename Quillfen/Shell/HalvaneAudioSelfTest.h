#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceAudioIO.h"
#include "platform/Audio/AudioSystem.h"

#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillfen {

// Counts the audio chunks of one source and their largest sample; fed from capture threads.
class HalvaneAudioSelfTestMeter {
public:
    explicit HalvaneAudioSelfTestMeter(std::string label);

    // A chunk of interleaved signed 16-bit little-endian samples (a trailing odd byte is ignored).
    void record(const void* bytes, std::size_t count);
    int callbackCount() const;
    int peak() const;

private:
    std::string m_label;
    mutable std::mutex m_lock;
    int m_callbackCount = 0;
    int m_peak = 0;
};

// The audio self-test: with the process's HALVANE_AUDIO_SELF_TEST_TARGET ("microphone", "system", or
// both), it records the default microphone through the voice conversation's audio end (with its echo
// canceller) and the default output's monitor for 4 seconds while the test phrase is spoken into the
// output, and writes the counts, peaks, whether echo cancellation ran and the verdict as JSON to
// standard output and to the result file.
class HalvaneAudioSelfTest {
public:
    struct Services {
        AudioSystem* audio = nullptr; // required: the system audio's monitor
        // The voice conversation's audio end, as the voice mode makes it; required for the microphone.
        std::function<std::unique_ptr<XAIRealtimeVoiceAudioIO>()> makeVoiceAudio;
        Clock* clock = nullptr; // required
        // Speaks the phrase into the default output; the returned action stops it at once.
        std::function<std::function<void()>(const std::string& phrase)> speak;
        // Switches the synthesizer off, when there is one.
        std::function<void()> silenceSynthesizer;
    };

    explicit HalvaneAudioSelfTest(Services services);

    // Runs the test and writes `outputPath`; returns after the write (a failed write is reported on
    // standard error).
    QCoro::Task<> run(std::string outputPath);

    // The speaker the program uses: espeak-ng with its default voice, through the sound server.
    static std::function<void()> speakWithEspeak(const std::string& phrase);

private:
    Services m_services;
};

} // namespace quillfen
