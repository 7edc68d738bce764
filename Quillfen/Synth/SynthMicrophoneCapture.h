#pragma once

#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "core/Result.h"
#include "platform/Audio/AudioSystem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The microphone input of the synthesizer's sampler: one capture stream of the sound system read on a
// thread of its own, handing each chunk of about 1,024 frames of 16-bit PCM to a handler on that
// thread. Stopping returns at once, also while a read waits for input: no chunk is handed on after
// `stop` returns, and the reading thread ends by itself when its read comes back.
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

    struct Shared;

private:
    explicit SynthMicrophoneCapture(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

} // namespace quillfen
