#pragma once

#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"

#include <QWidget>

#include <array>
#include <cstdint>

namespace quillfen {

class SynthesizerService;

// One pad of the drum pads: holds its note on the synthesizer from the press until the release
// (wherever the pointer ends), and releases it when it disappears while held. Space or Return plays
// it as a note-on followed at once by its note-off, without changing its look.
class SynthDrumPad final : public QWidget {
public:
    SynthDrumPad(SynthesizerService& synthesizer, int note, const QString& title, const SynthStudioStyle& style,
        QWidget* parent = nullptr);

    int note() const { return m_note; }
    bool isHeld() const { return m_held; }
    // The accessibility default action: note-on and note-off at once.
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void hold();
    void release();

    SynthesizerService& m_synth;
    int m_note;
    QString m_title;
    SynthStudioStyle m_style;
    bool m_held = false;
};

// A row of twelve pads that play the drum kit: Kick, Snare, Closed hat, Open hat, Low tom, High tom,
// Clap, Rim, Crash, Ride, Shaker and Cowbell, on the notes the drum voices play for them.
class SynthDrumPads final : public QWidget {
public:
    static constexpr int velocity = 104;

    SynthDrumPads(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent = nullptr);

    const std::array<SynthDrumPad*, 12>& pads() const { return m_pads; }

private:
    std::array<SynthDrumPad*, 12> m_pads{};
};

} // namespace quillfen
