#pragma once

#include "Quillfen/Synth/SynthEffectResponse.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quillfen {

// The picture of one effect pedal: its response or transfer curve over a faint grid, a caption, and,
// with a modulation source, one cycle of its shape with the playhead. It has no clock: it redraws when
// the host hands in new settings or a new readout (none under reduced motion).
class SynthEffectVisualization final : public QWidget {
public:
    SynthEffectVisualization(const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout,
        QWidget* parent = nullptr);

    void setValues(const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout);
    QString caption() const;

private:
    class Response;
    class Modulation;
    void refresh();

    SynthPedalSettings m_settings;
    std::optional<SynthEffectReadout> m_readout;
    Response* m_response = nullptr;
    QLabel* m_caption = nullptr;
    Modulation* m_modulation = nullptr;
};

} // namespace quillfen
