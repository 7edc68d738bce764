#pragma once

#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "core/Result.h"
#include "platform/Audio/AudioCaptureThread.h"
#include "platform/Audio/AudioSystem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The microphone input of the synthesizer's sampler: one capture stream of the sound system read on a
// thread of its own, handing each chunk of about 1,024 frames of 16-bit PCM to a handler on that
// thread. Stopping interrupts a read that waits for input, closes the stream and joins the thread
// (within a bounded wait): no chunk is handed on after `stop` returns.
class SynthMicrophoneCapture {
public:
    using ChunkHandler = std::function<void(const RecorderPCMChunk&)>;

    static constexpr int sampleRate = 48000;
    static constexpr int framesPerChunk = 1024;

    // The machine's own microphone among the sound system's inputs (not a monitor of an output): the
    // built-in one, else the sound system's default input.
    static std::optional<AudioDevice> builtInMicrophone(AudioSystem& audio);

    // Opens `device` and starts reading; the sound system's description of the failure otherwise.
    static Result<std::unique_ptr<SynthMicrophoneCapture>, std::string> start(
        std::shared_ptr<AudioSystem> audio, const AudioDevice& device, ChunkHandler handler);

    ~SynthMicrophoneCapture();
    void stop();

private:
    explicit SynthMicrophoneCapture(std::shared_ptr<AudioSystem> audio);
    std::shared_ptr<AudioSystem> m_audio;
    AudioCaptureThread m_capture;
};

} // namespace quillfen
