#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <QWidget>

namespace quillfen {

class AppModel;
class VideoEditorModel;
class VideoEditorWorkbenchState;

// The timeline's 30-point strip of captions at the timeline's scale. A press on a cue selects it and
// moves the playhead to its start; a drag of more than 2 points moves the cue by the drag's length when
// released, snapped like the timeline's edges and keeping its duration, through the model (which refuses
// an overlap with its message). The cue does not follow the pointer while the drag lasts.
class VideoEditorCaptionLane final : public QWidget {
    Q_OBJECT

public:
    // Drawn in the application's ink and theme colour, following the desktop's appearance.
    VideoEditorCaptionLane(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    // The same over an editor outside an application model, in the colours its owner sets.
    VideoEditorCaptionLane(VideoEditorModel& editor, QColor ink, QColor accent, QWidget* parent = nullptr);

    void setColors(QColor ink, QColor accent);

    double pointsPerSecond() const { return m_pointsPerSecond; }
    void setPointsPerSecond(double pointsPerSecond);

    static constexpr int laneHeight = 30;
    // Where a cue is drawn at `pointsPerSecond`: at least 2 points wide, 24 high.
    static QRectF cueRect(const VideoEditorCaption& caption, double pointsPerSecond);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VideoEditorModel& m_editor;
    QColor m_ink;
    QColor m_accent;
    double m_pointsPerSecond = 40;
    std::optional<VideoEditorCaption> m_dragStart;
    double m_pressX = 0;
    bool m_pressed = false;
};

} // namespace quillfen
