#pragma once

#include "Quillfen/SynthStudio/SynthStudioTrack.h"
#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"
#include "core/Uuid.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace quillfen {

class SynthesizerService;
class SynthEffectChainView;
class SynthPianoRollView;
class SynthSamplerPanel;

// The track editor's panels, in the order of their picker.
enum class SynthTrackPanel { notes, effects, sampler };

// One tile of the track row: the track's number, mute and solo marks, instrument and state.
class SynthTrackTile final : public QAbstractButton {
public:
    SynthTrackTile(const SynthStudioStyle& style, QWidget* parent);
    void present(const SynthTrackInfo& info, bool selected);
    bool isSelectedTrack() const { return m_selected; }
    QString instrumentText() const;
    QString stateText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SynthStudioStyle m_style;
    SynthTrackInfo m_info;
    bool m_selected = false;
};

// The synthesizer's multitrack studio surface: the session menu and transport, the hint line, the four
// track tiles, the selected track's controls, and the track editor with its notes, effects and sampler
// panels. It reads the service's published studio status and changes the studio only through the
// service's actions. It stands alone: a host gives it the service and the dashboard's look, and
// decides its frame.
class SynthTrackWorkspaceView final : public QWidget {
public:
    SynthTrackWorkspaceView(SynthesizerService& synthesizer, const DesktopDashboardPalette& palette, double fontScale,
        QWidget* parent = nullptr);
    ~SynthTrackWorkspaceView() override;

    SynthTrackPanel panel() const { return m_panel; }
    void setPanel(SynthTrackPanel panel);
    std::optional<int> pendingClear() const { return m_pendingClear; }
    // The confirmation on screen ("Clear this track?" or "Open another session?"), if any.
    QMessageBox* confirmation() const { return m_confirmation; }
    // The system's reduce-motion setting (the desktop's, followed as it changes): effect visualisation off.
    void setReduceMotion(bool reduceMotion);
    const Uuid& visualizationID() const { return m_visualizationID; }

    SynthPianoRollView* pianoRoll() const { return m_pianoRoll; }
    SynthEffectChainView* effectChain() const { return m_effects; }
    SynthSamplerPanel* sampler() const { return m_sampler; }
    const std::array<SynthTrackTile*, 4>& tiles() const { return m_tiles; }

    // "m:ss" of the whole seconds at a beat and tempo, without locale.
    static QString playbackTimeText(double beat, int bpm);
    // The hint under the transport for the studio's state.
    static QString hintText(bool microphoneMonitoring, bool anyTrackTaking, bool selectedHasAudio, bool songMode);
    // "%lld%%" of the truncated percentage of a value 0...1.
    static QString percentText(double value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildHeader();
    void buildTrackControls(QWidget* content);
    QWidget* buildNotesPanel(QWidget* parent);
    void refresh();
    void updateVisualizationOwner();
    void askToClear();
    void askToOpen();
    void rebuildInstrumentEntries(bool withMicTexture);

    SynthesizerService& m_synth;
    SynthStudioStyle m_style;
    ViewRefresher m_refresher;
    std::optional<int> m_pendingClear;
    Uuid m_visualizationID = Uuid::random();
    bool m_reduceMotion = false;
    SynthTrackPanel m_panel = SynthTrackPanel::notes;
    // The visualisation registration last made: none, or active with or without readouts.
    std::optional<bool> m_visualizationRegistered;
    QMessageBox* m_confirmation = nullptr;

    StudioSegmentedPicker* m_modePicker;
    StudioStepper* m_tempo;
    QComboBox* m_loopLength;
    QToolButton* m_session;
    QAction* m_saveSession;
    QAction* m_openSession;
    QAction* m_exportMix;
    QPushButton* m_play;
    // Whether the play button shows the stop symbol (none before the first refresh).
    std::optional<bool> m_playSymbolShown;
    QPushButton* m_record;
    QLabel* m_time;
    QToolButton* m_metronome;
    QLabel* m_hint;
    std::array<SynthTrackTile*, 4> m_tiles{};
    QComboBox* m_instrument;
    bool m_instrumentWithMic = false;
    QPushButton* m_clear;
    StudioSlider* m_volume;
    QCheckBox* m_mute;
    QCheckBox* m_solo;
    QWidget* m_drumRow;
    StudioSlider* m_drumVariation;
    QLabel* m_drumPercent;
    StudioSegmentedPicker* m_panelPicker;
    QWidget* m_notesPanel;
    QLabel* m_audioOnly;
    QWidget* m_quantizeBar;
    QCheckBox* m_quantize;
    QComboBox* m_grid;
    QLabel* m_strengthLabel;
    StudioSlider* m_strength;
    QLabel* m_strengthPercent;
    QLabel* m_keepTiming;
    SynthPianoRollView* m_pianoRoll;
    SynthEffectChainView* m_effects;
    SynthSamplerPanel* m_sampler;
    QLabel* m_message;
};

} // namespace quillfen
