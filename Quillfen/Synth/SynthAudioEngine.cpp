#include "Quillfen/Synth/SynthAudioEngine.h"

namespace quillfen {

SynthAudioEngine::SynthAudioEngine(std::shared_ptr<AudioSystem> system, std::shared_ptr<SynthDSPRenderer> renderer)
    : m_renderer(std::move(renderer))
    , m_system(std::move(system))
{
}

void SynthAudioEngine::start()
{
    if (isRunning())
        return;
    if (!m_system) {
        m_errorDescription = "No audio output is available.";
        return;
    }
    if (!m_stream) {
        // The callback holds the renderer, so it outlives any render in flight; it does nothing but
        // the one call into the renderer, always at 48,000 Hz.
        m_stream = m_system->makeOutputStream("Zentrova Synthesizer", AudioStreamFormat{sampleRate, 2},
            [renderer = m_renderer](float* const* channels, int count, std::size_t frames) {
                renderer->render(static_cast<std::uint32_t>(frames), channels, count, sampleRate);
            });
    }
    m_errorDescription = m_stream->start();
}

void SynthAudioEngine::pause()
{
    if (m_stream)
        m_stream->pause();
}

} // namespace quillfen
