/*
 * Picks the machine's microphone and runs a capture stream on it, passing each block on to the
 * caller's handler as a PCM chunk. The stream and the handler both move into the capture thread,
 * and the returned object owns that thread and stops it when destroyed.
 */
#include "Quillfen/Synth/SynthMicrophoneCapture.h"

#include <algorithm>

namespace quillfen {

std::optional<AudioDevice> SynthMicrophoneCapture::builtInMicrophone(AudioSystem& audio)
{
    const auto inputs = audio.devices(AudioDeviceDirection::input);
    for (const auto& device : inputs) {
        if (device.isBuiltIn && !device.isMonitor)
            return device;
    }
    // Desktop and USB microphones rarely say that they are built in: the sound server's default
    // input stands for the machine's microphone then, unless it only records an output.
    const std::string fallback = audio.defaultDevice(AudioDeviceDirection::input);
    for (const auto& device : inputs) {
        if (!fallback.empty() && device.id == fallback && !device.isMonitor)
            return device;
    }
    return std::nullopt;
}

Result<std::unique_ptr<SynthMicrophoneCapture>, std::string> SynthMicrophoneCapture::start(
    std::shared_ptr<AudioSystem> audio, const AudioDevice& device, ChunkHandler handler)
{
    // A device that reports 0 channels is opened as mono, one with 8 as stereo.
    const auto channels = static_cast<std::uint16_t>(std::clamp(device.channels, 1, 2));
    AudioCaptureRequest request;
    request.streamName = "Zentrova Synth Microphone";
    request.device = device.id;
    request.sampleRate = sampleRate;
    request.channels = channels;
    // In stereo this is 1,024 * 2 * 2 = 4,096 bytes, about 21 ms of sound.
    request.fragmentBytes = static_cast<std::size_t>(framesPerChunk) * channels * 2;
    std::string error;
    // Without an audio system the error stays empty, and the general message below is used.
    std::unique_ptr<AudioCaptureStream> stream = audio ? audio->openCapture(request, error) : nullptr;
    if (!stream)
        return Failure(error.empty() ? std::string("The microphone could not be opened.") : error);

    std::unique_ptr<SynthMicrophoneCapture> capture(new SynthMicrophoneCapture(std::move(audio)));
    AudioCaptureThread::Handlers handlers;
    // A failed read ends the input; the sampler notices that no chunk comes any more.
    handlers.onBlock = [handler = std::move(handler), channels](const std::uint8_t* bytes, std::size_t count) {
        // The chunk shares ownership of its own copy of the bytes, so the handler may keep it
        // after this call.
        auto buffer = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + count);
        handler(RecorderPCMChunk{std::move(buffer), static_cast<std::uint32_t>(sampleRate), channels});
    };
    capture->m_capture.start(std::move(stream), request.fragmentBytes, "synth-microphone", std::move(handlers));
    return capture;
}

// Members are destroyed in reverse order, so m_audio is still held while m_capture is torn down.
SynthMicrophoneCapture::SynthMicrophoneCapture(std::shared_ptr<AudioSystem> audio)
    : m_audio(std::move(audio))
{
}

SynthMicrophoneCapture::~SynthMicrophoneCapture()
{
    stop();
}

void SynthMicrophoneCapture::stop()
{
    m_capture.stop();
}

} // namespace quillfen
