#pragma once

#include "Quillfen/SynthStudio/Views/SynthPianoRollGeometry.h"
#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillfen {

class SynthesizerService;
class SynthPianoRollCanvas;
class SynthPianoRollRuler;

// The MIDI note editor of the studio: the selected track's notes in the service's window of bars on a
// pitch-by-time grid, with paging, zoom, "Fit song", following the playhead, the overview of dense
// windows, and single-note editing. The window and its notes live in the service; every edit is one
// note edit of the service, made when a gesture ends.
class SynthPianoRollView final : public QWidget {
public:
    SynthPianoRollView(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent = nullptr);

    std::optional<std::uint32_t> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<std::uint32_t> id);
    int lowestPitch() const { return m_lowestPitch; }
    // The shown range and window on the canvas's present size.
    SynthPianoRollFrame frame() const;
    bool usesFittedPitchRange() const;
    bool showsOverview() const;
    bool isNavigationLocked() const;
    bool isEditingBlocked() const;
    QWidget* canvas() const;

    // The chevron buttons: moves the first bar by a page, never below bar 1.
    void shiftWindow(int delta);
    void fitPitchRange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void render();
    void react();
    void applyEdit(const SynthTrackNote& replacement);
    void commitStartBar();
    void commitNoteField(bool duration);
    const SynthTrackNote* selectedNote() const;

    SynthesizerService& m_synth;
    SynthStudioStyle m_style;
    ViewRefresher m_refresher;

    std::optional<std::uint32_t> m_selectedID;
    int m_lowestPitch = 48;
    int m_fittedLowestPitch = 48;
    int m_fittedPitchCount = 24;
    bool m_shown = false;

    // What the last refresh saw, for the reactions to changes.
    struct Seen {
        std::uint64_t revision = 0;
        int visibleBars = 4;
        bool fitsSong = false;
        double lengthBeats = 0;
        double beat = 0;
        bool playing = false;
        bool expanded = false;
        int selectedTrack = 0;
    };
    std::optional<Seen> m_seen;

    QToolButton* m_previous;
    QLineEdit* m_barField;
    QToolButton* m_next;
    QPushButton* m_startHere;
    QToolButton* m_follow;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    QLabel* m_barsText;
    QPushButton* m_fit;
    StudioStepper* m_pitchStepper;
    QLabel* m_hint;
    SynthPianoRollRuler* m_ruler;
    SynthPianoRollCanvas* m_canvas;
    QWidget* m_editRow;
    QPushButton* m_addNote;
    StudioStepper* m_noteStepper;
    StudioStepper* m_velocityStepper;
    QPushButton* m_deleteNote;
    QWidget* m_noteRow;
    QLineEdit* m_startField;
    QLineEdit* m_durationField;
    QComboBox* m_picker;
    std::vector<std::uint32_t> m_pickerIDs;
};

} // namespace quillfen
