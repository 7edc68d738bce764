#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillfen {

class AppModel;
class VideoEditorCursorWaveform;
class VideoEditorModel;
class VideoEditorWorkbenchState;

// Where the viewer is while the editor is in audio mode: a panel that follows the playhead with a
// detailed waveform of the clip whose sound plays there (the selected clip first, then an audio clip,
// then any clip with sound), and a button that adds an audio track. It keeps no state of its own.
// Main thread only.
class VideoEditorAudioWorkspace final : public QWidget {
    Q_OBJECT

public:
    VideoEditorAudioWorkspace(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    ~VideoEditorAudioWorkspace() override;

    // The clip whose sound plays at the playhead: among the clips with sound whose timeline span
    // [start, start + length) holds it, the selected one, else the first audio clip, else the first.
    static std::optional<VideoEditorClip> clipAtCursor(const VideoEditorModel& editor);

    QPushButton* addTrackButton() const { return m_addTrack; }
    QLabel* clipTitle() const { return m_title; }
    QLabel* emptyMessage() const { return m_empty; }
    VideoEditorCursorWaveform* waveform() const { return m_waveform; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateColors();
    void updateContent();

    AppModel& m_model;
    QLabel* m_header = nullptr;
    QPushButton* m_addTrack = nullptr;
    QLabel* m_title = nullptr;
    VideoEditorCursorWaveform* m_waveform = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace quillfen
