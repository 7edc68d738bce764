#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <map>
#include <optional>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace quillfen {

class VideoEditorModel;
class VideoEditorEasingHandles;

// The playhead inside a keyframe graph: where its line lies for a clip-local time, none before the
// clip's start or after its end.
struct VideoEditorGraphPlayhead {
    static std::optional<double> x(double localTime, double duration, double width);
};

// A collapsible section that shows and edits one animated property (crop pan or speed) of one clip: the
// property's curve over the clip's timeline with a draggable diamond per keyframe in the used range,
// the playhead, buttons to add a keyframe at the playhead and delete the selected one, the selected
// keyframe's interpolation and its easing handles. It follows the model (selection, pending edit,
// playhead, the clip as stored) and changes it only through its keyframe operations: a diamond or
// handle drag is one pending edit committed as one undo step at its end. Main thread only.
class VideoEditorKeyframeGraph final : public QWidget {
    Q_OBJECT

public:
    VideoEditorKeyframeGraph(VideoEditorModel& editor, const VideoEditorClip& clip,
        VideoEditorKeyframeProperty property, QColor ink, QColor tint, QWidget* parent = nullptr);
    ~VideoEditorKeyframeGraph() override;

    // Shows another clip (or the same one as the model now holds it).
    void setClip(const VideoEditorClip& clip);
    const VideoEditorClip& clip() const { return m_clip; }
    VideoEditorKeyframeProperty property() const { return m_property; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Crop pan only: whether the vertical offset is plotted and dragged.
    bool showsYAxis() const { return m_yAxis; }
    void setYAxis(bool yAxis);

    // The property's keyframes with the model's pending edit in place of the stored one.
    std::vector<VideoEditorKeyframe> keyframes() const;
    std::optional<VideoEditorKeyframe> selectedKeyframe() const;
    // The clip's timeline length: the end of its time map's last piece.
    double duration() const;
    // The value range the area spans, bottom to top.
    static std::pair<double, double> valueRange(VideoEditorKeyframeProperty property, double cropScale);
    // The point of a keyframe in the drawing region (origin top-left) of `size`.
    QPointF pointOf(const VideoEditorKeyframe& keyframe, QSizeF size) const;
    // The drawing region: the graph area less its margins.
    QWidget* graphArea() const { return m_area; }
    QSizeF drawingSize() const;
    // The diamond of a visible keyframe; none for a keyframe outside the used range.
    QWidget* diamond(const Uuid& keyframeID) const;

    // A diamond drag with the pointer moved by `translation` from where it was pressed; `end` closes it.
    void dragDiamond(const Uuid& keyframeID, QPointF translation);
    void endDiamondDrag();

private:
    friend class VideoEditorKeyframeGraphArea;

    void buildContent();
    void refresh();
    void syncDiamonds(const std::vector<VideoEditorKeyframe>& shown);
    void noteSelectionChange();
    double plotted(const VideoEditorKeyframe& keyframe) const;

    VideoEditorModel& m_editor;
    VideoEditorClip m_clip;
    VideoEditorKeyframeProperty m_property;
    QColor m_ink;
    QColor m_tint;
    bool m_expanded = false;
    bool m_yAxis = false;
    std::optional<VideoEditorKeyframe> m_dragging;

    QLabel* m_count = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_axisPicker = nullptr;
    QWidget* m_area = nullptr;
    QLabel* m_durationLabel = nullptr;
    QAbstractButton* m_deleteButton = nullptr;
    QLabel* m_readout = nullptr;
    QWidget* m_interpolationPicker = nullptr;
    QLabel* m_easingCaption = nullptr;
    VideoEditorEasingHandles* m_handles = nullptr;
    QLabel* m_hint = nullptr;
    std::map<Uuid, QWidget*> m_diamonds;
};

} // namespace quillfen
