#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QToolButton;

namespace quillfen {

class AppModel;
class SynthesizerService;
class SynthMiniKeyboard;
class SynthSignalLine;

// The on-screen keyboard's range for the card (one octave from the computer keyboard's base note), the
// expanded view (two octaves around it) and the Dera Dovodov view (four octaves around it).
std::pair<int, int> synthCardKeyRange(int keyboardOctave);
std::pair<int, int> synthExpandedKeyRange(int keyboardOctave);
std::pair<int, int> synthFullDesktopKeyRange(int keyboardOctave);

// The MIDI status of the card: "MIDI READY" with no source, "MIDI UNAVAILABLE" when MIDI input could
// not be opened, else "<n> MIDI"; its tooltip names them.
QString synthCardMIDIStatus(const std::vector<std::string>& sources, bool available = true);

// The synthesizer's dashboard card: octave, tracks, expand and Dera Dovodov controls (in the card's
// title row, where there is one); the sound menu and MIDI status; the live signal line; the tone,
// texture and space sliders; a one-octave keyboard; as tall as they are. Showing it switches the synthesizer on; its
// signal line follows the meter only while it is on screen and the screens are lit, and only then (and while no
// full-desktop view covers it) does it keep the synthesizer's meter running.
class DesktopSynthesizerModule final : public QWidget {
    Q_OBJECT

public:
    DesktopSynthesizerModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopSynthesizerModule() override;

    SynthSignalLine* signalLine() const { return m_signalLine; }
    SynthMiniKeyboard* keyboard() const { return m_keyboard; }
    QLabel* midiStatus() const { return m_midiText; }
    QLabel* keptStudioNotice() const { return m_notice; }
    QToolButton* tracksButton() const { return m_tracks; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* fullDesktopButton() const { return m_fullDesktop; }
    // Whether the card follows the meter now.
    bool followsMeter() const { return m_meter.connected(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMIDI();
    void refreshExpand();
    void refreshNotice();
    void updateMeter();

    AppModel& m_model;
    SynthesizerService& m_synthesizer;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    // The header with the controls; the card's title row holds it in a dashboard card.
    QPointer<QWidget> m_header;
    QLabel* m_midiDot = nullptr;
    QLabel* m_midiText = nullptr;
    QToolButton* m_tracks = nullptr;
    QToolButton* m_expand = nullptr;
    QToolButton* m_fullDesktop = nullptr;
    SynthSignalLine* m_signalLine = nullptr;
    // In the signal line's place while the start has something to say of the kept studio.
    QLabel* m_notice = nullptr;
    SynthMiniKeyboard* m_keyboard = nullptr;
    ObserverConnection m_meter;
    bool m_viewsMeter = false;
};

} // namespace quillfen
