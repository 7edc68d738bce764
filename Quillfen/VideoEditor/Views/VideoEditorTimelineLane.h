#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"

#include <QWidget>

class QMenu;
class QMimeData;

namespace quillfen {

class Clock;
class TimelineAudioWaveform;
class VideoEditorModel;
class VideoEditorThumbnailCache;
class VideoEditorTimelineKeyframes;
class VideoEditorTimelineThumbnails;
class VideoEditorWorkbenchState;

// One media track of the timeline, 72 points high and as wide as the timeline's content: the track's
// clips at their places with the empty stretches between them, and the areas that take dropped files
// and dragged clips. The lane paints every clip itself (background, waveform, titles, level badge,
// border, trim handles); only a clip's filmstrip and the selected clip's keyframe diamonds are child
// views. A clip's place is worked out when something asks for it (a paint, a hit, the filmstrips and the
// accessible parts of what is in sight), so a zoom or a scroll costs what is in sight, not the track. A click selects a
// clip (or splits it with the split tool), the edge handles trim it, the badge mutes it, dragging its body carries it
// elsewhere on the timeline and a secondary click opens its menu. Every change goes through the editor's operations.
// Main thread only.
class VideoEditorTimelineLane final : public QWidget {
    Q_OBJECT

public:
    static constexpr double height = 72;
    static constexpr double clipHeight = 66;
    static constexpr double handleGripHeight = 38;

    // A clip laid out on its lane: where it starts and the empty time in front of it.
    struct PositionedClip {
        VideoEditorClip clip;
        double start = 0;
        double gap = 0;
    };
    // The clips in lane order, each at its own start but never before the previous clip's end.
    static std::vector<PositionedClip> positionedClips(const std::vector<VideoEditorClip>& clips);

    // The widths of a clip `duration` seconds long at `pointsPerSecond`: the clip, each edge handle and
    // the body between the handles.
    struct ClipWidths {
        double width = 0;
        double handle = 0;
        double body = 0;
    };
    static ClipWidths clipWidths(double duration, double pointsPerSecond);
    // "%d:%02d" of the whole seconds.
    static QString durationText(double seconds);

    // A running trim drag, as it began.
    struct TrimGesture {
        Uuid clipID;
        bool leading = true;
        double initialValue = 0; // trim start (leading) or trim end (trailing)
        double initialDuration = 0;
        double pointsPerSecond = 1;
        VideoEditorTimeMap fullTimeMap;
        double sourceDuration = 0;
        double startX = 0;
        bool changed = false;
    };

    enum class Area { none, emptyLane, trailing, gap, clipBody, leadingHandle, trailingHandle, levelBadge };
    struct Hit {
        Area area = Area::none;
        int clip = -1; // index into `positioned()` (the clip after a gap)
        QRectF rect; // the area's rectangle
    };

    VideoEditorTimelineLane(VideoEditorModel& editor, VideoEditorWorkbenchState& state,
        VideoEditorThumbnailCache* thumbnailCache, Clock& clock, QWidget* parent = nullptr);
    ~VideoEditorTimelineLane() override;

    // The track shown, at the timeline's scale; reads the editor again and lays the lane out.
    void setLane(const VideoEditorTrack& track, double trackWidth, double pointsPerSecond,
        const VideoEditorTimelineColors& colors);
    // The timeline's new scale over the same clips (a zoom): the editor is not read again.
    void setScale(double trackWidth, double pointsPerSecond);
    const VideoEditorTrack& track() const { return m_track; }
    double pointsPerSecond() const { return m_pointsPerSecond; }

    const std::vector<PositionedClip>& positioned() const { return m_positioned; }
    // Where the clip with `clipID` is drawn; empty when the lane does not hold it.
    QRectF clipRect(const Uuid& clipID) const;
    Hit hitTest(QPointF point) const;
    // The timeline time a drop at `point` asks for; none outside every drop area.
    std::optional<double> dropTime(QPointF point) const;
    // Takes a drop: files are imported onto this track, a dragged clip is placed at `time`, any other
    // text is taken and ignored; false when the drop holds neither files nor text.
    bool acceptDrop(const QMimeData& dropped, double time);
    bool laneIsTargeted() const { return m_laneIsTargeted; }
    const std::optional<TrimGesture>& trimGesture() const { return m_trim; }
    // The context menu of what lies at `point`; none where there is no menu.
    std::unique_ptr<QMenu> contextMenuAt(QPointF point);
    // The data a drag of a clip carries.
    static std::unique_ptr<QMimeData> clipDragData(const Uuid& clipID);
    // The selected clip's keyframe diamonds; none while the lane shows no selected clip.
    VideoEditorTimelineKeyframes* keyframes() const;
    int thumbnailStripCount() const { return static_cast<int>(m_thumbnails.size()); }
    // The detailed peaks the clip's waveform last read (one per bar; empty before the first read).
    std::vector<float> detailedPeaks(const Uuid& clipID) const;

    // Makes the filmstrips of the clips on screen and drops the others; the timeline calls it as it
    // scrolls.
    void updateFilmstrips();
    // The clips (and gaps) the lane has placed for the part in sight and a view's width either side of it:
    // those the filmstrips and accessible parts are made for. A lane out of sight places them all.
    int placedClipCount() const;

    // Paints what lies over the filmstrips (the foreground view calls it).
    void paintForeground(QPainter& painter, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Item {
        enum class Kind { gap, clip, trailing, empty } kind = Kind::clip;
        int clip = -1;
        QRectF slot; // the lane space the item takes
        QRectF drawn; // the clip as drawn (a leading trim keeps its slot and moves the clip in it)
    };
    struct Press {
        Hit hit;
        QPointF at;
        bool dragged = false;
    };

    void relayout();
    // Lays the clips out at the current scale (the items below follow from it).
    void layOutScale();
    // The items whose slots reach into left ... right (lane coordinates), left to right; and the item of
    // the clip at `clip` (an index into `positioned()`).
    std::vector<Item> itemsWithin(double left, double right) const;
    Item clipItem(int clip) const;
    // The part in sight with a view's width either side (the whole lane while the lane is hidden).
    std::pair<double, double> nearbyPart() const;
    void updateChildren();
    void placeFilmstrip(VideoEditorTimelineThumbnails& strip, const Item& item) const;
    bool isAudioMode() const;
    void select(const Uuid& clipID);
    void clearFocusStates();
    void trimChanged(double x);
    void trimEnded();
    void startClipDrag(const VideoEditorClip& clip);
    void setTargeted(bool targeted);
    QRectF bodyRect(const Item& item) const;
    QRectF badgeRect(const Item& item) const;
    // Where a clip's trim handles and level badge are.
    struct ClipPartRects {
        QRectF leading;
        QRectF trailing;
        QRectF badge;
    };
    ClipPartRects clipPartRects(const Item& item) const;
    // "AUDIO, 1:15": the kind and length a reader hears for a clip.
    static QString clipAccessibleValue(const VideoEditorClip& clip);
    void paintClipForeground(QPainter& painter, const Item& item) const;
    void paintCachedClipForeground(QPainter& painter, const Item& item) const;
    // The clip's waveform, made at its first drawing; its detailed peaks draw the clip again.
    TimelineAudioWaveform& waveform(const Uuid& clipID) const;

    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    VideoEditorThumbnailCache* m_thumbnailCache;
    Clock& m_clock;
    VideoEditorTrack m_track;
    double m_trackWidth = 1;
    double m_pointsPerSecond = 1;
    VideoEditorTimelineColors m_colors;
    std::optional<Uuid> m_selectedClipID;
    std::optional<Uuid> m_selectedGapBeforeClipID;
    VideoEditorTool m_tool = VideoEditorTool::select;
    bool m_audioMode = false;
    std::vector<PositionedClip> m_positioned;
    std::vector<double> m_ends; // each positioned clip's end, seconds
    double m_shortestClip = 0; // seconds
    int m_selectedIndex = -1; // the selected clip's index into `m_positioned`
    // Where every clip is a point wide or more and no leading trim runs, a clip's slot is its time at
    // the scale and any item is worked out on its own; otherwise (a zoom that makes some clips narrower
    // than a point, a leading trim that keeps a slot) all items are laid end to end, here.
    bool m_itemsFollowTime = true;
    std::vector<Item> m_allItems;
    std::vector<int> m_itemOfClip; // index into `m_allItems` of each clip's item
    std::optional<TrimGesture> m_trim;
    std::optional<Press> m_press;
    bool m_laneIsTargeted = false;
    QWidget* m_foreground = nullptr;
    std::map<Uuid, VideoEditorTimelineThumbnails*> m_thumbnails;
    VideoEditorTimelineKeyframes* m_keyframes = nullptr;
    std::optional<VideoEditorClip> m_keyframeClip; // the clip the diamonds show, with its colour and mode
    QColor m_keyframeAccent;
    bool m_keyframeAudioMode = false;
    // What each clip's foreground looked like when last painted, drawn again while nothing about the
    // lane changes (scrolling); emptied by every layout.
    struct ForegroundCache;
    std::unique_ptr<ForegroundCache> m_foregroundCache;
    mutable std::map<Uuid, std::unique_ptr<TimelineAudioWaveform>> m_waveforms;
};

} // namespace quillfen
