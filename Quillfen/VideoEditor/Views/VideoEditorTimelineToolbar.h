#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <vector>

#include "Quillfen/Foundation/Observable.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QShortcut;

namespace quillfen {

class AppModel;
class VideoEditorModel;
class VideoEditorOutputMeters;
class VideoEditorWorkbenchState;
struct VideoEditorTimelineColors;

// The timeline's header row: the toolbar (previous frame, play or pause, next frame, snapping, undo, the
// select and split tools, duplicate, add text, interlink, delete) at its left end and the output meters
// beside the project's timecode at its right. The toolbar carries the timeline's keys, Ctrl+Z, A, S, Ctrl+D, Backspace
// and Delete, which act only while the row is on screen and neither the project name nor a text clip is being typed in.
// Every button calls one operation of the editor. Main thread only.
class VideoEditorTimelineToolbar final : public QWidget {
    Q_OBJECT

public:
    VideoEditorTimelineToolbar(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    // The same over an editor outside an application model.
    VideoEditorTimelineToolbar(VideoEditorModel& editor, const VideoEditorTimelineColors& colors,
        VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    ~VideoEditorTimelineToolbar() override;

    // The button with the object name `name` ("previousFrame", "playPause", "nextFrame", "snapping",
    // "undo", "selectTool", "splitTool", "duplicate", "addText", "interlink", "delete").
    QAbstractButton* button(const QString& name) const;
    const std::vector<QShortcut*>& shortcuts() const { return m_shortcuts; }
    QLabel* timecode() const { return m_timecode; }
    VideoEditorOutputMeters* outputMeters() const { return m_meters; }

private:
    void build();
    void track();
    void refresh();

    AppModel* m_model = nullptr;
    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    QColor m_ink;
    QColor m_accent;
    std::vector<QAbstractButton*> m_buttons;
    std::vector<QShortcut*> m_shortcuts;
    QWidget* m_textGroup = nullptr;
    VideoEditorOutputMeters* m_meters = nullptr;
    QLabel* m_timecode = nullptr;
    ObservationTracking m_tracking;
    bool m_refreshPending = false;
};

} // namespace quillfen
