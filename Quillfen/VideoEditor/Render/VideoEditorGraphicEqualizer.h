#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quillfen {

// The clips' 31-band graphic equaliser: one peaking section per ISO one-third-octave band, cascaded.
// Neighbouring bands overlap, so the section gains are solved for (twice, the second time with each
// band's own shape at its first-pass gain) such that the cascade's response at every band centre is
// the gain asked for that band. Bands whose centre lies above 0.45 x the sample rate are left out.
// Sections are computed when the gains change, never per block; processing allocates nothing.
class VideoEditorGraphicEqualizer final : public VideoEditorTapEffect {
public:
    static constexpr int bandCount = 31;

    VideoEditorGraphicEqualizer(double sampleRate, int channels);

    void reset() override;
    void configure(const VideoEditorEqualizerSegment& segment) override;
    void process(float* interleaved, std::size_t frames) override;

    // Sets the band gains in dB (missing bands 0) and designs the sections; the states are kept.
    void setGains(const std::vector<double>& gains);
    // The designed cascade's gain in dB at `frequency` Hz: what the sections do to a steady sine.
    double responseDB(double frequency) const;
    // The bands in use at this sample rate (the lowest ones).
    int usedBands() const { return m_usedBands; }
    // The gain each band's section was designed with, in dB.
    double sectionGain(int band) const { return m_sectionGains[static_cast<std::size_t>(band)]; }

private:
    struct Coefficients {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    using Matrix = std::array<std::array<double, bandCount>, bandCount>;

    Coefficients design(int band, double gainDB) const;
    // The section's gain in dB at the centre of band `at`.
    double sectionDB(const Coefficients& section, int at) const;

    double m_sampleRate;
    int m_channels;
    int m_usedBands = 0;
    std::array<double, bandCount> m_cos1{}; // cos of each centre's angular frequency
    std::array<double, bandCount> m_cos2{}; // and of twice it
    // Each band's shape at the prototype gain, per dB, read at every centre; and its inverse.
    Matrix m_interaction{};
    Matrix m_inverse{};
    Matrix m_work{}; // scratch of the second solve
    std::array<double, bandCount> m_sectionGains{};
    std::array<Coefficients, bandCount> m_sections{};
    std::array<int, bandCount> m_running{}; // the bands whose section is not a pass-through
    int m_runningCount = 0;
    std::vector<double> m_state; // z1, z2 per running slot and channel
};

} // namespace quillfen
