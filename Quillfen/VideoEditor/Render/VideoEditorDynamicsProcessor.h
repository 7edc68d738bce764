#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"

#include <cstddef>

namespace quillfen {

// The clips' dynamics processor, driven by a compression preset's settings. Both sides share one gain
// (the image does not move): a level detector follows the larger absolute sample of each frame, rising
// with the attack time constant and falling with the release time constant; the gain follows from the
// detected level through the static curve, recomputed every `controlInterval` frames and ramped
// linearly in between. The static curve, for a level L in dB:
//   above the threshold T, the output rises smoothly towards T + head room and never exceeds it:
//     T + H tanh((L - T) / H) (slope 1 at the threshold);
//   below the expansion threshold E, downward expansion: E + (L - E) x expansion ratio;
//   in between the level is unchanged; the master gain is added throughout.
class VideoEditorDynamicsProcessor final : public VideoEditorTapEffect {
public:
    static constexpr std::size_t controlInterval = 16;

    VideoEditorDynamicsProcessor(double sampleRate, int channels);

    void reset() override;
    void configure(const VideoEditorEqualizerSegment& segment) override;
    void process(float* interleaved, std::size_t frames) override;

    void setSettings(const VideoEditorCompressorSettings& settings);
    // The static curve's gain in dB for a steady level of `levelDB` dB relative to full scale.
    static double gainDB(const VideoEditorCompressorSettings& settings, double levelDB);

private:
    double targetGain() const;

    double m_sampleRate;
    int m_channels;
    VideoEditorCompressorSettings m_settings;
    double m_attack = 0; // detector coefficients per frame
    double m_release = 0;
    double m_thresholdLinear = 1;
    double m_expansionLinear = 0;
    double m_masterLinear = 1;
    double m_envelope = 0;
    double m_gain = 1;
    double m_gainStep = 0;
    std::size_t m_untilControl = 0;
};

} // namespace quillfen
