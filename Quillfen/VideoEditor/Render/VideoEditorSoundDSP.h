#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quillfen {

// One second-order filter section in transposed direct form II, the leading denominator coefficient
// being 1. The default section passes its input through.
struct VideoEditorBiquad {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
    double z1 = 0;
    double z2 = 0;

    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // The cookbook high-pass with a Butterworth quality factor, and the mains-hum notch (quality 20),
    // at `frequency` Hz for `sampleRate`; the states start at 0.
    static VideoEditorBiquad highPass(double frequency, double sampleRate);
    static VideoEditorBiquad notch(double frequency, double sampleRate);
};

// Applies one clip's sound settings to interleaved float audio in place, frame by frame: high-pass,
// four hum notches (the mains frequency and its first three harmonics), the noise gate, the level
// automation and the pan position. Coefficients are computed only when the settings change; processing
// allocates nothing and takes no lock. One thread at a time.
class VideoEditorSoundDSP final : public VideoEditorTapSoundProcessor {
public:
    static constexpr std::size_t sectionCount = 5;

    // Keeps the format and gives every channel five pass-through sections; the settings and the gate
    // are left as they are.
    void configure(double sampleRate, int channels) override;
    // Takes the settings of the clip now playing: designs the sections and opens the gate.
    void update(const VideoEditorSound& sound) override;
    void process(float* interleaved, std::size_t frames, const VideoEditorTimeMap* timeMap, double time,
        double segmentStart) override;

    double sampleRate() const { return m_sampleRate; }
    int activeFilterCount() const { return m_activeFilterCount; }
    const std::vector<std::array<VideoEditorBiquad, sectionCount>>& filters() const { return m_filters; }
    double gateGain() const { return m_gateGain; }
    double gateFloor() const { return m_gateFloor; }
    double gateThreshold() const { return m_gateThreshold; }
    const VideoEditorSound& settings() const { return m_settings; }

private:
    double m_sampleRate = 0;
    int m_channels = 0;
    std::vector<std::array<VideoEditorBiquad, sectionCount>> m_filters;
    int m_activeFilterCount = 0;
    double m_gateGain = 1;
    VideoEditorSound m_settings;
    double m_gateAttack = 0;
    double m_gateRelease = 0;
    double m_gateFloor = 1;
    double m_gateThreshold = 0;
};

} // namespace quillfen
