#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <memory>
#include <optional>
#include <vector>

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/VideoEditor/Project/VideoEditorTimelineLayout.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"
#include "core/Uuid.h"

#include <QWidget>

class QMenu;
class QScrollArea;
class QScrollBar;

namespace quillfen {

class AppModel;
class Clock;
class VideoEditorCaptionLane;
class VideoEditorModel;
class VideoEditorProgressBar;
class VideoEditorTextTimelineLane;
class VideoEditorThumbnailCache;
class VideoEditorTimelineLane;
class VideoEditorWorkbenchState;

// The media editor's timeline: a column of track headers beside a scrolling block of the time ruler, the
// scrub bar and the lanes (captions, text, one per track) under the playhead. The block scrolls
// horizontally when zoomed in; the lanes (and their headers) scroll vertically under the ruler and scrub
// bar when they are higher than the room the timeline has, and a track just added is scrolled into sight. The width
// it is given, the editor's timeline extent and the workbench's zoom make its scale; Ctrl with the
// wheel (or a touchpad or touchscreen pinch) zooms between 0.5 and 8. Clicking a track header selects the track,
// dropping a dragged clip on one moves the clip to the end of that track, and its menu adds, duplicates and deletes
// tracks. Main thread only.
class VideoEditorTimeline final : public QWidget {
    Q_OBJECT

public:
    static constexpr double headerWidth = 56;
    static constexpr double laneSpacing = 8;
    static constexpr double rowsHeight = 52; // ruler 28, scrub bar 14 and the two gaps of 5

    VideoEditorTimeline(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    // The same over an editor outside an application model (its filmstrips from `thumbnailCache`, none
    // for none).
    VideoEditorTimeline(VideoEditorModel& editor, VideoEditorTimelineColors colors, VideoEditorWorkbenchState& state,
        VideoEditorThumbnailCache* thumbnailCache, Clock& clock, QWidget* parent = nullptr);
    ~VideoEditorTimeline() override;

    // The height of the lane block: the lanes of the shown tracks, the text and captions lanes, at
    // least 208.
    int laneBlockHeight() const;
    // The height the timeline wants: the lane block and the ruler and scrub bar above it.
    int contentHeight() const;
    // The least height it takes: the ruler, the scrub bar and the room of one track's lane block (the
    // rest scrolls), with the room of the horizontal scroll bar.
    int leastHeight() const;
    VideoEditorTimelineLayout::Geometry geometry() const { return m_geometry; }

    const std::vector<VideoEditorTimelineLane*>& lanes() const { return m_lanes; }
    VideoEditorTextTimelineLane* textLane() const { return m_textLane; }
    VideoEditorCaptionLane* captionLane() const { return m_captionLane; }
    VideoEditorProgressBar* scrubBar() const { return m_scrubBar; }
    QWidget* playhead() const { return m_playhead; }
    QWidget* headerColumn() const { return m_headers; }
    QWidget* laneBlock() const { return m_laneBlock; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The lanes' vertical scroll, shown while they are higher than their room.
    QScrollBar* laneScrollBar() const { return m_laneScroll; }
    // The header of the k-th shown track, in the header column's coordinates.
    QRectF trackHeaderRect(int index) const;
    // The menu of the k-th shown track's header; none past the last.
    std::unique_ptr<QMenu> trackHeaderMenu(int index);

    void setColors(VideoEditorTimelineColors colors);
    // Multiplies the zoom by `factor` (a pinch or a wheel step), within 0.5 ... 8.
    void zoomBy(double factor);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    // A change of the editor (or colours) lays every lane out from the editor again; a change of scale
    // alone (a zoom, a resize) only places what is in sight.
    void scheduleRefresh(bool content = true);
    void refresh();
    void scrollLanes();
    void revealAddedLane();
    void placePlayhead();
    void track();
    void seekFromTimeline(double seconds);
    // The zoom of a running pinch: `magnification` times the zoom the pinch started from, within 0.5 ... 8.
    void pinchZoom(double magnification);

    AppModel* m_model = nullptr;
    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    VideoEditorThumbnailCache* m_thumbnailCache;
    bool m_viewingThumbnails = false; // counted among the cache's viewers while shown
    Clock& m_clock;
    VideoEditorTimelineColors m_colors;
    VideoEditorTimelineLayout::Geometry m_geometry;

    QWidget* m_headerViewport = nullptr;
    QWidget* m_headers = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QWidget* m_ruler = nullptr;
    VideoEditorProgressBar* m_scrubBar = nullptr;
    QWidget* m_laneView = nullptr;
    QWidget* m_laneBlock = nullptr;
    QScrollBar* m_laneScroll = nullptr;
    int m_laneViewHeight = 0;
    VideoEditorCaptionLane* m_captionLane = nullptr;
    VideoEditorTextTimelineLane* m_textLane = nullptr;
    std::vector<VideoEditorTimelineLane*> m_lanes;
    QWidget* m_playhead = nullptr;
    ObservationTracking m_tracking;
    ObservationTracking m_playheadTracking;
    bool m_refreshPending = false;
    bool m_contentChanged = true;
    std::vector<Uuid> m_knownTracks; // the project's tracks at the last refresh
    std::optional<Uuid> m_addedTrack; // a track just added, to be scrolled into sight
};

} // namespace quillfen
