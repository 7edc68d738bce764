#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Synth/SynthFluidField.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QTimer;

namespace quillfen {

class SynthesizerService;

// The instrument's line artwork in a w × h canvas: strands laid out by the instrument's family that move
// with `time`, swell with the frame's energy and light up near the notes that sound. Nothing is drawn on
// an empty canvas.
void drawSynthInstrumentArtwork(QPainter& painter, SynthInstrument instrument, const SynthVisualFrame& frame,
    const QColor& ink, const QColor& accent, QSizeF size, double time, double intensity);

// Which strands of an instrument's artwork a set of sounding notes lights (strand i of N aims at note
// 36 + trunc(60 i / (N − 1)) and lights within two semitones).
std::vector<bool> synthArtworkLitStrands(int strandCount, const std::vector<int>& activeNotes);
int synthArtworkStrandCount(SynthInstrument instrument);

// One pass of the backdrop over a field already stepped: the gradient, the streamlines, the artwork and
// the ripple outlines (under reduced motion the gradient and a still artwork only).
void paintSynthFluidBackdrop(QPainter& painter, const SynthFluidField& field, SynthInstrument instrument,
    const SynthVisualFrame& frame, const QColor& ink, const QColor& accent, QSizeF size, double intensity,
    bool reduceMotion);

// The animated backdrop of the large synthesizer views: a fluid field of its own, stepped and drawn at
// most 30 times a second while the backdrop is on screen and the screens are lit; still otherwise. With
// reduced motion (the desktop's setting, followed as it changes) it draws a
// still picture and never steps. It ignores the pointer.
class SynthFluidBackdrop final : public QWidget {
public:
    SynthFluidBackdrop(SynthesizerService& synthesizer, const QColor& ink, const QColor& accent, double intensity,
        const Observable<bool>* screensAreDark, QWidget* parent = nullptr);

    const SynthFluidField& field() const { return m_field; }
    void setReduceMotion(bool reduceMotion);
    bool isAnimating() const;
    // One redraw's step at `date` (seconds of a steady clock); the timer calls it with the current time.
    void step(double date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    SynthesizerService& m_synthesizer;
    QColor m_ink;
    QColor m_accent;
    double m_intensity;
    const Observable<bool>* m_screensAreDark;
    SynthFluidField m_field;
    QTimer* m_timer = nullptr;
    bool m_reduceMotion = false;
};

} // namespace quillfen
