#include "Quillfen/Synth/SynthMicrophoneCapture.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace quillfen {

// What the reading thread and the owner share. The thread keeps it (and with it the stream and the
// sound system) alive until its last read has come back.
struct SynthMicrophoneCapture::Shared {
    std::shared_ptr<AudioSystem> audio;
    std::unique_ptr<AudioCaptureStream> stream;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    // Held while a chunk is handed on, so that `stop` waits for a delivery under way.
    std::mutex delivery;
    bool stopped = false;
    ChunkHandler handler;
};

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
    auto shared = std::make_shared<Shared>();
    shared->audio = std::move(audio);
    shared->sampleRate = sampleRate;
    shared->channels = static_cast<std::uint16_t>(std::clamp(device.channels, 1, 2));
    shared->handler = std::move(handler);
    AudioCaptureRequest request;
    request.streamName = "Zentrova Synth Microphone";
    request.device = device.id;
    request.sampleRate = sampleRate;
    request.channels = shared->channels;
    request.fragmentBytes = static_cast<std::size_t>(framesPerChunk) * shared->channels * 2;
    std::string error;
    shared->stream = shared->audio ? shared->audio->openCapture(request, error) : nullptr;
    if (!shared->stream)
        return Failure(error.empty() ? std::string("The microphone could not be opened.") : error);

    std::thread([shared, bytes = request.fragmentBytes] {
        for (;;) {
            auto buffer = std::make_shared<std::vector<std::uint8_t>>(bytes);
            const bool failed = shared->stream->read(buffer->data(), buffer->size()).has_value();
            std::lock_guard guard(shared->delivery);
            // A failed read ends the input; the sampler notices that no chunk comes any more.
            if (shared->stopped || failed)
                return;
            shared->handler(RecorderPCMChunk{std::move(buffer), shared->sampleRate, shared->channels});
        }
    }).detach();
    return std::unique_ptr<SynthMicrophoneCapture>(new SynthMicrophoneCapture(std::move(shared)));
}

SynthMicrophoneCapture::SynthMicrophoneCapture(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

SynthMicrophoneCapture::~SynthMicrophoneCapture()
{
    stop();
}

void SynthMicrophoneCapture::stop()
{
    std::lock_guard guard(m_shared->delivery);
    m_shared->stopped = true;
    m_shared->handler = nullptr;
}

} // namespace quillfen
