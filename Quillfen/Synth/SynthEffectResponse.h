#pragma once

#include "Quillfen/SynthStudio/SynthEffectReadout.h"
#include "Quillfen/SynthStudio/SynthFilterCoefficients.h"
#include "Quillfen/SynthStudio/SynthPedalSettings.h"

#include <optional>
#include <string>

namespace quillfen {

// What an effect pedal's picture draws from its settings and, when given, its processor's live readout:
// the curve of its kind (a response in dB over 30 Hz…18 kHz, repeats over time, or a transfer curve),
// the caption naming what it shows, and one cycle of its modulation shape. Standard C++ only.
class SynthEffectResponse {
public:
    SynthEffectResponse(const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout);

    // The curve's value at x in 0…1: 0 is the bottom edge, 1 the top (values outside are possible).
    double value(double x) const;
    // The caption, with the English texts (fixed parts) and the live values.
    std::string caption() const;
    // The modulation shape's height (0…1) at t in 0…1 of its cycle; none without a modulation.
    std::optional<double> modulationValue(double t) const;
    // Where the playhead stands (0…1): only with a readout and a modulation that is not the envelope.
    std::optional<double> playhead() const;

    // The fixed parts of captions, for translation: the kind's caption text after its formatted values.
    static const char* captionText(SynthPedalKind kind);

private:
    SynthPedalSettings m_settings;
    std::optional<SynthEffectReadout> m_readout;
    double m_amount;
    double m_character;
    double m_processorPhase;
    double m_mix;
    SynthFilterCoefficients m_coefficients;
};

} // namespace quillfen
