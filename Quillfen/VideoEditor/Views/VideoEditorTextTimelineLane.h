#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <memory>
#include <optional>

#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"

#include <QWidget>

class QMenu;

namespace quillfen {

class VideoEditorModel;
class VideoEditorWorkbenchState;

// The timeline's row of text clips, 36 points high: each clip a block at its start, as long as it lasts
// (at least 28 points, so that a short one can still be grabbed). A click selects a block (Shift keeps
// the media clip's selection), a drag moves it in time, snapped to edges and the playhead, and a
// secondary click opens its menu. Main thread only.
class VideoEditorTextTimelineLane final : public QWidget {
    Q_OBJECT

public:
    static constexpr double height = 36;
    static constexpr double minimumBlockWidth = 28;

    VideoEditorTextTimelineLane(VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);

    void setLane(double trackWidth, double pointsPerSecond, const VideoEditorTimelineColors& colors);
    // The block of a text clip at the lane's scale.
    QRectF blockRect(const Uuid& textClipID) const;
    // The topmost text clip under `point`.
    std::optional<Uuid> clipAt(QPointF point) const;
    std::unique_ptr<QMenu> contextMenuAt(QPointF point);
    const std::optional<double>& dragStart() const { return m_dragStart; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void dragChanged(double x);

    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    double m_trackWidth = 1;
    double m_pointsPerSecond = 1;
    VideoEditorTimelineColors m_colors;
    std::optional<Uuid> m_dragged;
    std::optional<double> m_dragStart;
    double m_pressX = 0;
};

} // namespace quillfen
