#pragma once

#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quillfen {

class SynthesizerService;

// The Sampler panel of the track workspace: the microphone instrument (switching the built-in mic on,
// its level, capturing the last second as a texture, live monitoring with its input gain) and the
// imprint sampler (capturing a recorded track's tone, its blend and formant). It keeps no state: it
// reads the service and calls its actions; their outcomes arrive in the studio message line.
class SynthSamplerPanel final : public QWidget {
public:
    SynthSamplerPanel(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent = nullptr);

    // "RMS %.1f dB" of a level, floored at 0.000001 (silence reads -120.0).
    static QString levelText(double level);
    static QString gainText(double gainDB);
    static QString savedTextureText(int micFrames);

private:
    void refresh();

    SynthesizerService& m_synth;
    SynthStudioStyle m_style;
    ViewRefresher m_refresher;
    QLabel* m_micTitle;
    QPushButton* m_micButton;
    QWidget* m_levelRow;
    QLabel* m_levelText;
    QProgressBar* m_levelBar;
    QPushButton* m_captureTexture;
    QCheckBox* m_monitor;
    QWidget* m_gainBlock;
    StudioSlider* m_gain;
    QLabel* m_gainText;
    QLabel* m_savedTexture;
    QCheckBox* m_imprint;
    QPushButton* m_captureTone;
    QWidget* m_imprintRow;
    StudioSlider* m_blend;
    StudioSlider* m_formant;
};

} // namespace quillfen
