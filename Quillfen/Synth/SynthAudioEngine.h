#pragma once

#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "platform/Audio/AudioSystem.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// Connects the renderer to the sound system's output: one stream of 48,000 Hz stereo float, made by
// the first start and kept for the engine's life. A start failure is kept as text, never thrown.
class SynthAudioEngine {
public:
    static constexpr int sampleRate = 48000;

    SynthAudioEngine(std::shared_ptr<AudioSystem> system, std::shared_ptr<SynthDSPRenderer> renderer);

    // Makes sure the output runs; the outcome is left in `errorDescription`.
    void start();
    // Pauses the output, keeping the stream for the next start.
    void pause();
    bool isRunning() const { return m_stream && m_stream->isRunning(); }
    bool hasSourceNode() const { return m_stream != nullptr; }
    const std::optional<std::string>& errorDescription() const { return m_errorDescription; }
    SynthDSPRenderer& renderer() { return *m_renderer; }
    const std::shared_ptr<SynthDSPRenderer>& sharedRenderer() const { return m_renderer; }

private:
    std::shared_ptr<SynthDSPRenderer> m_renderer;
    std::shared_ptr<AudioSystem> m_system;
    std::unique_ptr<AudioOutputStream> m_stream;
    std::optional<std::string> m_errorDescription;
};

} // namespace quillfen
