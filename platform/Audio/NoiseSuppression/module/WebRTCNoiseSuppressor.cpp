// Noise suppression with WebRTC's audio processing, in a module of its own: the library is loaded with
// the first suppressor, not when the program starts, and its C++ headers stay in this file.

#include "platform/Audio/NoiseSuppression.h"

#include "platform/Audio/NoiseSuppression/module/WebRTCStatus.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Steady background noise is removed at WebRTC's high level and rumble below the voice by its high-pass
// filter; gain control and echo cancellation stay off, so speech keeps its dynamics and pauses do not
// pump the gain.
class WebRTCNoiseSuppressor final : public NoiseSuppressor {
public:
    WebRTCNoiseSuppressor(std::unique_ptr<webrtc::AudioProcessing> processing, int sampleRate, int channels)
        : m_processing(std::move(processing))
        , m_sampleRate(sampleRate)
        , m_channels(channels)
        , m_stream(sampleRate, channels)
        , m_planar(frameSize() * static_cast<std::size_t>(channels))
        , m_channelData(static_cast<std::size_t>(channels))
    {
        for (int c = 0; c < channels; ++c)
            m_channelData[static_cast<std::size_t>(c)] = m_planar.data() + frameSize() * static_cast<std::size_t>(c);
    }

    int sampleRate() const override { return m_sampleRate; }
    int channels() const override { return m_channels; }

    // Whether a frame goes through; `processFrame` relies on it.
    bool processes()
    {
        std::fill(m_planar.begin(), m_planar.end(), 0.0f);
        const bool works = run();
        return m_processing->Initialize() == webrtc::AudioProcessing::kNoError && works;
    }

    void processFrame(std::int16_t* interleaved) override
    {
        const std::size_t frames = frameSize();
        const auto channels = static_cast<std::size_t>(m_channels);
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < channels; ++c)
                m_channelData[c][i] = static_cast<float>(interleaved[i * channels + c]) / 32768.0f;
        }
        // The processor was tried when it was made; a frame it refuses nonetheless goes on as it came.
        if (!run())
            return;
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < channels; ++c) {
                const float value = std::clamp(m_channelData[c][i] * 32768.0f, -32768.0f, 32767.0f);
                interleaved[i * channels + c] = static_cast<std::int16_t>(std::lround(value));
            }
        }
    }

private:
    bool run()
    {
        return m_processing->ProcessStream(m_channelData.data(), m_stream, m_stream, m_channelData.data())
            == webrtc::AudioProcessing::kNoError;
    }

    std::unique_ptr<webrtc::AudioProcessing> m_processing;
    int m_sampleRate;
    int m_channels;
    webrtc::StreamConfig m_stream;
    std::vector<float> m_planar;
    std::vector<float*> m_channelData;
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::NoiseSuppressor* quillfenCreateNoiseSuppressor(
    int sampleRate, int channels, std::string* error)
{
    webrtc::Config config;
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create(config));
    if (!processing) {
        *error = "WebRTC audio processing could not be created.";
        return nullptr;
    }
    const webrtc::StreamConfig stream(sampleRate, channels);
    webrtc::ProcessingConfig format{{stream, stream, stream, stream}};
    if (quillfen::webrtcFailed(processing->Initialize(format), "take this audio format", error)
        || quillfen::webrtcFailed(processing->gain_control()->Enable(false), "turn gain control off", error)
        || quillfen::webrtcFailed(processing->echo_cancellation()->Enable(false), "turn echo cancellation off", error)
        || quillfen::webrtcFailed(processing->high_pass_filter()->Enable(true), "filter low rumble", error)
        || quillfen::webrtcFailed(
            processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh), "set its level", error)
        || quillfen::webrtcFailed(processing->noise_suppression()->Enable(true), "suppress noise", error))
        return nullptr;
    if (!processing->noise_suppression()->is_enabled()) {
        *error = "WebRTC noise suppression stays off.";
        return nullptr;
    }
    auto suppressor = std::make_unique<quillfen::WebRTCNoiseSuppressor>(std::move(processing), sampleRate, channels);
    if (!suppressor->processes()) {
        *error = "WebRTC audio processing refuses frames of this audio format.";
        return nullptr;
    }
    return suppressor.release();
}
