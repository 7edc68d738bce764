#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include <QWidget>

class QToolButton;

namespace quillfen {

class EditorFineSlider;

// A clip's level automation: a graph of its gain over the clip's time (300 % at the top, 0 % at the
// bottom) whose points a drag moves, buttons to add a point at the playhead, remove the selected point
// and clear them all, and sliders for the selected point's time and level. Every change writes the whole
// sound through the model; a drag is one undo step.
class VideoEditorLevelAutomation final : public QWidget {
    Q_OBJECT

public:
    VideoEditorLevelAutomation(
        const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent = nullptr);

    void refresh();
    VideoEditorSound sound() const;
    // The clip's length on the timeline.
    double clipLength() const;
    const std::optional<Uuid>& selectedPoint() const { return m_selected; }
    // Selects the point `id` (a reader's press on it).
    void selectPoint(const Uuid& id);

    QWidget* plot() const { return m_plot; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* resetButton() const { return m_reset; }
    EditorFineSlider* timeSlider() const { return m_time; }
    EditorFineSlider* levelSlider() const { return m_level; }

    // The plot's hooks: a press or move at `at` in a plot `size` large, and the release.
    void dragTo(QPointF start, QPointF at, QSizeF size);
    void endDrag();

private:
    void write(VideoEditorSound sound);
    void addAtPlayhead();
    bool isVisiblePoint(const VideoEditorVolumePoint& point) const;

    VideoEditorInspectorContext m_context;
    VideoEditorClip m_clip;
    std::optional<Uuid> m_selected;
    std::optional<Uuid> m_dragging;
    QWidget* m_plot = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_reset = nullptr;
    QWidget* m_pointSliders = nullptr;
    EditorFineSlider* m_time = nullptr;
    EditorFineSlider* m_level = nullptr;
};

} // namespace quillfen
