#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTimelineKeyframeMarks.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;

namespace quillfen {

// The keyframe diamonds laid over a selected clip's timeline bar: crop pan keyframes along the top in
// the accent colour, speed keyframes along the bottom in orange (only those in audio mode). Each
// diamond is a button that reports its keyframe. Owns no state beyond the clip it was given; the lane
// keeps one and gives it the clip again whenever the clip changes (its diamonds moved, not re-made). It
// takes the pointer only on its diamonds. Main thread only.
class VideoEditorTimelineKeyframes final : public QWidget {
    Q_OBJECT

public:
    using SelectHandler = std::function<void(const Uuid& keyframeID, VideoEditorKeyframeProperty property)>;

    // `width` is the clip bar's width in points; the view is that wide and 66 points high.
    VideoEditorTimelineKeyframes(const VideoEditorClip& clip, double width, QColor accent, SelectHandler onSelect,
        bool audioOnly, QWidget* parent = nullptr);
    // Shows the diamonds of `clip` on a bar `width` points wide.
    void setClip(const VideoEditorClip& clip, double width, QColor accent, bool audioOnly);

    const std::vector<VideoEditorTimelineKeyframeMark>& marks() const { return m_marks; }
    // The diamond buttons, in the order of `marks()`.
    const std::vector<QAbstractButton*>& diamonds() const { return m_diamonds; }

private:
    SelectHandler m_onSelect;
    std::vector<VideoEditorTimelineKeyframeMark> m_marks;
    std::vector<QAbstractButton*> m_diamonds;
};

} // namespace quillfen
