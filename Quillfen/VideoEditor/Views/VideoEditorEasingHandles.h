#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <functional>
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

namespace quillfen {

// The easing of one keyframe toward the next: its Bezier curve drawn in a unit square with the two
// control points as knobs. A knob follows the pointer's position in the square (held to its edges);
// the outgoing knob never passes the incoming one in either direction, nor the other way round. The
// view keeps no state of its own: every movement reports the keyframe with the moved handle to
// `onChange`, the end of a knob drag calls `onEnd`, and the owner shows the keyframe it then holds
// through `setKeyframe`. Main thread only.
class VideoEditorEasingHandles final : public QWidget {
    Q_OBJECT

public:
    VideoEditorEasingHandles(VideoEditorKeyframe point, QColor ink, QColor tint,
        std::function<void(const VideoEditorKeyframe&)> onChange, std::function<void()> onEnd,
        QWidget* parent = nullptr);

    void setKeyframe(const VideoEditorKeyframe& point);
    const VideoEditorKeyframe& keyframe() const { return m_point; }

    // Where the normalised point (u, v) lies in a view of `size`: a margin of 10 points left and right
    // and 8 above and below, v upward.
    static QPointF position(double u, double v, QSizeF size);
    // The keyframe `point` with handle `index` (0 outgoing, 1 incoming) moved to the pointer at
    // `location` of a view of `size`.
    static VideoEditorKeyframe moved(VideoEditorKeyframe point, int index, QPointF location, QSizeF size);
    // The knob (0 or 1) whose 20-point square holds `location`; the incoming one lies on top.
    std::optional<int> knobAt(QPointF location) const;

    QSize sizeHint() const override { return {200, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override { placeKnobs(); }

private:
    void placeKnobs();

    VideoEditorKeyframe m_point;
    QColor m_ink;
    QColor m_tint;
    std::function<void(const VideoEditorKeyframe&)> m_onChange;
    std::function<void()> m_onEnd;
    std::optional<int> m_draggedKnob;
    QWidget* m_knobs[2] = {nullptr, nullptr};
};

} // namespace quillfen
