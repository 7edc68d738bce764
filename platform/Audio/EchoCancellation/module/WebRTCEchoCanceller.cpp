// Echo cancellation with WebRTC's audio processing, in a module of its own: the library is loaded
// with the first canceller, not when the program starts, and its C++ headers stay in this file.

#include "platform/Audio/EchoCancellation.h"

#include "platform/Audio/NoiseSuppression/module/WebRTCStatus.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillfen {

namespace {

// WebRTC's full echo canceller (not the mobile one) with its extended filter and delay estimation that
// needs no reported delay, since the sound server's latencies are not known in advance; the high-pass
// filter and adaptive digital gain control keep the voice steady for the service.
class WebRTCEchoCanceller final : public EchoCanceller {
public:
    WebRTCEchoCanceller(std::unique_ptr<webrtc::AudioProcessing> processing, int captureRate, int renderRate)
        : m_processing(std::move(processing))
        , m_captureRate(captureRate)
        , m_renderRate(renderRate)
        , m_capture(captureRate, 1)
        , m_render(renderRate, 1)
        , m_captureSamples(captureFrameSize())
        , m_renderSamples(renderFrameSize())
    {
    }

    int captureRate() const override { return m_captureRate; }
    int renderRate() const override { return m_renderRate; }

    // Whether both sides take a frame; the calls below rely on it.
    bool processes()
    {
        const bool works = render() && capture();
        return m_processing->Initialize() == webrtc::AudioProcessing::kNoError && works;
    }

    void analyzeRender(const float* frame) override
    {
        std::copy(frame, frame + m_renderSamples.size(), m_renderSamples.begin());
        render();
    }

    void processCapture(std::int16_t* frame) override
    {
        const std::size_t frames = m_captureSamples.size();
        for (std::size_t i = 0; i < frames; ++i)
            m_captureSamples[i] = static_cast<float>(frame[i]) / 32768.0f;
        // A frame refused after the canceller was tried goes on as it came.
        if (!capture())
            return;
        for (std::size_t i = 0; i < frames; ++i)
            frame[i] = static_cast<std::int16_t>(
                std::lround(std::clamp(m_captureSamples[i] * 32768.0f, -32768.0f, 32767.0f)));
    }

    bool isActive() const override { return m_processing->echo_cancellation()->is_enabled(); }

private:
    bool render()
    {
        float* channel = m_renderSamples.data();
        return m_processing->ProcessReverseStream(&channel, m_render, m_render, &channel)
            == webrtc::AudioProcessing::kNoError;
    }
    bool capture()
    {
        float* channel = m_captureSamples.data();
        // The delay is estimated by the canceller itself; a reported delay of zero keeps it content.
        m_processing->set_stream_delay_ms(0);
        return m_processing->ProcessStream(&channel, m_capture, m_capture, &channel)
            == webrtc::AudioProcessing::kNoError;
    }

    std::unique_ptr<webrtc::AudioProcessing> m_processing;
    int m_captureRate;
    int m_renderRate;
    webrtc::StreamConfig m_capture;
    webrtc::StreamConfig m_render;
    std::vector<float> m_captureSamples;
    std::vector<float> m_renderSamples;
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::EchoCanceller* quillfenCreateEchoCanceller(
    int captureRate, int renderRate, std::string* error)
{
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create(config));
    if (!processing) {
        *error = "WebRTC audio processing could not be created.";
        return nullptr;
    }
    const webrtc::StreamConfig capture(captureRate, 1);
    const webrtc::StreamConfig render(renderRate, 1);
    webrtc::ProcessingConfig format{{capture, capture, render, render}};
    if (quillfen::webrtcFailed(processing->Initialize(format), "take this audio format", error)
        || quillfen::webrtcFailed(processing->high_pass_filter()->Enable(true), "filter low rumble", error)
        || quillfen::webrtcFailed(
            processing->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression),
            "set its echo suppression", error)
        || quillfen::webrtcFailed(processing->echo_cancellation()->Enable(true), "cancel echo", error)
        || quillfen::webrtcFailed(processing->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital),
            "choose digital gain control", error)
        || quillfen::webrtcFailed(processing->gain_control()->Enable(true), "control the gain", error))
        return nullptr;
    if (!processing->echo_cancellation()->is_enabled()) {
        *error = "WebRTC echo cancellation stays off.";
        return nullptr;
    }
    auto canceller = std::make_unique<quillfen::WebRTCEchoCanceller>(std::move(processing), captureRate, renderRate);
    if (!canceller->processes()) {
        *error = "WebRTC audio processing refuses frames of this audio format.";
        return nullptr;
    }
    return canceller.release();
}
