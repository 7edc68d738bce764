/*
 * Lays out and drives the timeline: ruler, scrub bar, caption, text and track lanes, track headers
 * and playhead. Changes in the editor model or the workbench state are gathered into one deferred
 * call of track(), which registers the observed values again and runs refresh(). That works out
 * the scale from the width and zoom and hands it, with the tracks and colours, to the child
 * widgets. The playhead has an observation of its own, so a change of the current time moves it
 * without laying out the lanes. Input goes the other way: seeks, selections and drops call the
 * model, zooming writes the shared workbench state, and the resulting notifications bring the
 * layout up to date.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioTimelineLayout.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProgressBar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGestureEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double captionsHeight = VideoEditorCaptionLane::laneHeight;
constexpr double spacing = VideoEditorTimeline::laneSpacing;

// The widgets below declare no Q_OBJECT, so an inherited tr() would look strings up under QWidget;
// the context is named here instead.
QString text(const char* english)
{
    return QCoreApplication::translate("VideoEditorTimeline", english);
}

// Read with peek(); the new layout after a switch of mode comes from track(), which observes
// isAudioMode.
bool showsTextRows(const VideoEditorModel& editor)
{
    return !editor.isAudioMode.peek();
}

// The header column and refresh() both ask this function, so a caption header and its lane come
// and go together.
bool showsCaptions(const VideoEditorModel& editor)
{
    return !editor.isAudioMode.peek() && !editor.captions.peek().empty();
}

// The time ruler: a tick and its time at every interval the scale calls for.
class TimelineRuler final : public QWidget {
public:
    using QWidget::QWidget;
    // Set by refresh() to the seconds the whole geometry spans, which is what the ticks have to
    // cover.
    double duration = 0;
    double pointsPerSecond = 1;
    QColor ink;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The negated comparison also turns away a NaN scale, which `pointsPerSecond <= 0` would
        // let through. A duration of 0 still draws the tick at 0.
        if (duration < 0 || !(pointsPerSecond > 0))
            return;
        QPainter painter(this);
        const double interval = audioTimelineTickInterval(pointsPerSecond);
        if (!(interval > 0))
            return;
        painter.setFont(videoEditorTimelineFont(8, QFont::Medium, true));
        // Starts 80 points left of the exposed area, because the label of a tick further left can
        // reach into it. With the area's left edge at 500, 10 points per second and a tick every 5
        // s, (500 - 80) / 10 / 5 = 8.4 gives index 8: the tick at 40 s, x = 400.
        const double first = std::max(std::floor((event->rect().left() - 80) / pointsPerSecond / interval), 0.0);
        // Each time is the index multiplied by the interval, so rounding errors do not pile up
        // along a long ruler.
        for (double index = first;; ++index) {
            const double time = index * interval;
            const double x = time * pointsPerSecond;
            // The small tolerance keeps a tick that falls on the very end from being lost to
            // rounding.
            if (time > duration + 1e-9 || x > event->rect().right() + 1)
                break;
            painter.fillRect(QRectF(x, height() - 9, 1, 9), videoEditorOpacity(ink, 0.26));
            painter.setPen(videoEditorOpacity(ink, smallSecondaryTextOpacity));
            // drawText with a point takes the baseline, so the ascent is added to put the top of
            // the text at 8.
            painter.drawText(QPointF(x + 3, 8 + painter.fontMetrics().ascent()),
                QString::fromStdString(audioTimelineTimeText(time)));
        }
    }
};

// The column of headers: captions and text rows, then one header per shown track.
class TrackHeaderColumn final : public QWidget {
public:
    TrackHeaderColumn(
        VideoEditorTimeline& timeline, VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent)
        : QWidget(parent)
        , m_timeline(timeline)
        , m_editor(editor)
        , m_state(state)
    {
        setAcceptDrops(true);
    }
    VideoEditorTimelineColors colors;
    // The shown tracks in lane order, replaced by each refresh(). An index from trackAt() is valid
    // only against this list.
    std::vector<VideoEditorTrack> tracks;

    // The top of the first track header.
    double tracksTop() const
    {
        // The stacking here must match the one in refresh(): optional captions, optional text row,
        // then the tracks. The column counts from rowsHeight while the lane block counts from 0;
        // scrollLanes() takes up the difference.
        double y = VideoEditorTimeline::rowsHeight;
        if (showsCaptions(m_editor))
            y += captionsHeight + spacing;
        if (showsTextRows(m_editor))
            y += VideoEditorTextTimelineLane::height + spacing;
        return y;
    }
    QRectF trackRect(int index) const
    {
        return {0, tracksTop() + index * (VideoEditorTimelineLane::height + spacing), VideoEditorTimeline::headerWidth,
            VideoEditorTimelineLane::height};
    }
    // Gives -1 for a point on the rows above the tracks, in the gap between two headers or below
    // the last one. Callers treat it as no track.
    int trackAt(QPointF point) const
    {
        for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
            if (trackRect(i).contains(point))
                return i;
        }
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double y = VideoEditorTimeline::rowsHeight;
        if (showsCaptions(m_editor)) {
            painter.setFont(videoEditorTimelineFont(10, QFont::Normal));
            painter.setPen(videoEditorOpacity(colors.ink, 0.45));
            painter.drawText(QRectF(0, y, width(), captionsHeight), Qt::AlignCenter,
                systemSymbolGlyph(QStringLiteral("captions.bubble")));
            y += captionsHeight + spacing;
        }
        if (showsTextRows(m_editor)) {
            const bool textSelected = m_editor.selectionKind.peek() == VideoEditorSelectionKind::text;
            paintStack(painter, QRectF(0, y, width(), VideoEditorTextTimelineLane::height),
                QStringLiteral("textformat"), text("TEXT"), 7.5,
                textSelected ? videoEditorLegibleAccent(colors)
                             : videoEditorOpacity(colors.ink, smallSecondaryTextOpacity),
                2);
        }
        const bool audioMode = m_editor.isAudioMode.peek();
        for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
            const VideoEditorTrack& track = tracks[static_cast<std::size_t>(i)];
            const QRectF box = trackRect(i);
            paintVideoEditorRoundedRect(painter, box, 10, videoEditorOpacity(colors.ink, 0.035));
            const bool selected = m_editor.selectedTrackID.peek() == track.id;
            paintStack(painter, box,
                audioMode || track.kind == VideoEditorMediaKind::audio ? QStringLiteral("waveform")
                                                                       : QStringLiteral("film"),
                displayText(track.name, DisplayTextKind::title), 8,
                selected ? videoEditorLegibleAccent(colors) : videoEditorOpacity(colors.ink, smallSecondaryTextOpacity),
                4);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Other buttons count as a miss, so a secondary click opens the menu without changing the
        // selected track here.
        const int index = event->button() == Qt::LeftButton ? trackAt(event->position()) : -1;
        if (index >= 0)
            m_editor.selectTrack(tracks[static_cast<std::size_t>(index)].id);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Off the headers the index is -1, for which trackHeaderMenu() returns null, and no menu
        // opens.
        if (auto menu = m_timeline.trackHeaderMenu(trackAt(event->pos())))
            menu->exec(event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Text of any kind may enter; the move then checks for a header under the pointer, and
        // only the drop reads the payload.
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (trackAt(event->position()) >= 0)
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dropEvent(QDropEvent* event) override
    {
        const int index = trackAt(event->position());
        const auto clipID = videoEditorClipFromPayload(event->mimeData()->text());
        // A drop between headers, or text that yields no clip, is refused before the model is
        // touched.
        if (index < 0 || !clipID) {
            event->ignore();
            return;
        }
        m_editor.moveClip(*clipID, std::nullopt, tracks[static_cast<std::size_t>(index)].id);
        event->acceptProposedAction();
    }

private:
    void paintStack(QPainter& painter, const QRectF& box, const QString& symbol, const QString& title, double size,
        const QColor& colour, double gap) const
    {
        const QFont font = videoEditorTimelineFont(size, QFont::Bold);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        const double lineHeight = metrics.height();
        const double top = box.center().y() - (2 * lineHeight + gap) / 2;
        painter.drawText(QRectF(box.left(), top, box.width(), lineHeight), Qt::AlignCenter, systemSymbolGlyph(symbol));
        painter.drawText(QRectF(box.left() + 2, top + lineHeight + gap, box.width() - 4, lineHeight), Qt::AlignCenter,
            metrics.elidedText(title, Qt::ElideRight, box.width() - 4));
    }

    VideoEditorTimeline& m_timeline;
    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
};

// The playhead: a red line with a knob, dragged to seek.
class Playhead final : public QWidget {
public:
    Playhead(VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent)
        : QWidget(parent)
        , m_editor(editor)
        , m_state(state)
    {
        setToolTip(text("Drag to seek"));
        setCursor(Qt::SizeHorCursor);
    }
    // The divisor that turns dragged points into seconds; refresh() keeps it equal to the lanes'
    // scale.
    double pointsPerSecond = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor red(255, 59, 48);
        // The line is centred on x = 6 of a widget 12 wide; placePlayhead() subtracts the same 6,
        // so the two must change together.
        painter.fillRect(QRectF(6 - 0.75, 2, 1.5, height() - 4), videoEditorOpacity(red, 0.78));
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QRectF(6 - 3.5, 0, 7, 7));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Kept in global coordinates: the widget moves under the pointer as it seeks, so a local
        // position would shift with it.
        m_pressX = event->globalPosition().x();
        // A press alone already counts as a drag of no distance: it records the start time and
        // seeks to the current time after snapping.
        drag(event->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            drag(event->globalPosition().x());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The start time must be cleared here, or the next drag would measure from where this one
        // began.
        m_state.playheadDragStartTime.reset();
        m_state.notify();
    }

private:
    void drag(double globalX)
    {
        // Only the first step of a drag records the start. It lives in the shared state, and the
        // notification tells its listeners that a drag has begun.
        if (!m_state.playheadDragStartTime) {
            m_state.playheadDragStartTime = m_editor.currentTime.peek();
            m_state.notify();
        }
        // The whole translation from where the drag began, so that snapped steps never add up.
        const double proposed = *m_state.playheadDragStartTime + (globalX - m_pressX) / pointsPerSecond;
        // Starting at 10 s with 20 points per second, a pointer 50 points to the right proposes 10
        // + 50 / 20 = 12.5 s, which is then snapped.
        m_editor.seek(m_editor.snapTime(proposed, std::nullopt, pointsPerSecond, false, true));
    }

    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    double m_pressX = 0;
};

} // namespace

VideoEditorTimeline::VideoEditorTimeline(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent)
    : VideoEditorTimeline(model.videoEditor(), videoEditorTimelineColors(model), state,
        &VideoEditorThumbnailCache::shared(), model.clock(), parent)
{
    m_model = &model;
    // The constructor delegated to has tracked once already, while m_model was still null.
    // Tracking again adds the app model's colours to what is observed.
    track();
}

VideoEditorTimeline::VideoEditorTimeline(VideoEditorModel& editor, VideoEditorTimelineColors colors,
    VideoEditorWorkbenchState& state, VideoEditorThumbnailCache* thumbnailCache, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
    , m_thumbnailCache(thumbnailCache)
    , m_clock(clock)
    , m_colors(std::move(colors))
{
    // Edge snapping is suspended while Alt is held.
    m_editor.snapOverrideHeld = [] { return videoEditorAltHeld(); };
    // Must come before track(), whose refresh() uses the child widgets without checking that they
    // exist.
    build();
    // The workbench's state gives the zoom: its changes lay out the scale only.
    connect(&m_state, &VideoEditorWorkbenchState::changed, this, [this] { scheduleRefresh(false); });
    track();
}

VideoEditorTimeline::~VideoEditorTimeline()
{
    // Balances the addViewer() of a timeline destroyed without having been hidden. The flag is set
    // only when there is a cache, so the pointer needs no check of its own.
    if (m_viewingThumbnails)
        m_thumbnailCache->removeViewer();
}

// Creates the child widgets once and connects them. Sizes and places are left to refresh(), and
// track lanes are made there too, as they depend on the project.
void VideoEditorTimeline::build()
{
    // The headers lie in a window of their own as high as the lanes' view, moved with its vertical scroll.
    m_headerViewport = new QWidget(this);
    m_headers = new TrackHeaderColumn(*this, m_editor, m_state, m_headerViewport);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The area's own vertical bar stays off because it would scroll the ruler and scrub bar away
    // as well; m_laneScroll moves the lanes alone.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows keep the size refresh() gives them, and the horizontal scroll range follows from
    // it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget() below hands it over to the scroll area.
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    m_ruler = new TimelineRuler(m_rows);
    m_ruler->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrubBar = new VideoEditorProgressBar(m_rows);
    m_scrubBar->onSeek = [this](double seconds) { seekFromTimeline(seconds); };
    // The lanes' own window below the ruler and scrub bar: the lane block moves in it as the lanes scroll
    // vertically, the ruler and scrub bar staying in sight.
    m_laneView = new QWidget(m_rows);
    m_laneBlock = new QWidget(m_laneView);
    m_captionLane = new VideoEditorCaptionLane(m_editor, m_colors.ink, m_colors.accent, m_laneBlock);
    m_textLane = new VideoEditorTextTimelineLane(m_editor, m_state, m_laneBlock);
    // A child of the lane block, so it scrolls with the lanes in both directions.
    m_playhead = new Playhead(m_editor, m_state, m_laneBlock);
    m_scroll->setWidget(m_rows);
    // The rows are drawn on whatever lies behind the timeline.
    m_rows->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Scrolling brings other stretches of the clips into view, so the lanes are told to bring
    // their filmstrips up to date.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (auto* lane : m_lanes)
            lane->updateFilmstrips();
    });
    m_laneScroll = new QScrollBar(Qt::Vertical, this);
    m_laneScroll->setSingleStep(20);
    m_laneScroll->hide();
    connect(m_laneScroll, &QScrollBar::valueChanged, this, [this] {
        scrollLanes();
        for (auto* lane : m_lanes)
            lane->updateFilmstrips();
    });
    // The filter sees wheel and native gesture events before the viewport or the headers act on
    // them.
    m_scroll->viewport()->installEventFilter(this);
    m_headers->installEventFilter(this);
    m_scroll->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    m_headers->setAttribute(Qt::WA_AcceptTouchEvents);
    // A two-finger pinch on a touchscreen anywhere on the timeline zooms it.
    grabGesture(Qt::PinchGesture);
}

// Seeks from the scrub bar snap at the current scale, with the same arguments as a drag of the
// playhead.
void VideoEditorTimeline::seekFromTimeline(double seconds)
{
    m_editor.seek(m_editor.snapTime(seconds, std::nullopt, m_geometry.pointsPerSecond, false, true));
}

int VideoEditorTimeline::laneBlockHeight() const
{
    // The first figure is the room for the rows above the tracks: none in audio mode, 44 without
    // captions and 82 with them. Three tracks with captions need 82 + 240 + 4 = 326; a single
    // track in audio mode needs 84 and gets the floor of 208.
    const double extra = m_editor.isAudioMode.peek() ? 0 : (m_editor.captions.peek().empty() ? 44 : 82);
    const auto tracks = static_cast<double>(m_editor.timelineTracks().size());
    return static_cast<int>(std::max(extra + 80 * tracks + 4, 208.0));
}

int VideoEditorTimeline::contentHeight() const
{
    return laneBlockHeight() + static_cast<int>(rowsHeight);
}

int VideoEditorTimeline::leastHeight() const
{
    // The horizontal bar's room is counted whether or not the bar shows, so its coming and going
    // does not change the minimum.
    return std::min(laneBlockHeight(), 208) + static_cast<int>(rowsHeight)
        + m_scroll->horizontalScrollBar()->sizeHint().height();
}

QSize VideoEditorTimeline::sizeHint() const
{
    return {800, contentHeight() + m_scroll->horizontalScrollBar()->sizeHint().height()};
}

// The rectangle is in the header column's own coordinates, before scrollLanes() shifts the column.
QRectF VideoEditorTimeline::trackHeaderRect(int index) const
{
    return static_cast<TrackHeaderColumn*>(m_headers)->trackRect(index);
}

// Returns null for an index outside the shown tracks. The caller owns the menu, though the
// timeline is its parent.
std::unique_ptr<QMenu> VideoEditorTimeline::trackHeaderMenu(int index)
{
    const auto& tracks = static_cast<TrackHeaderColumn*>(m_headers)->tracks;
    if (index < 0 || index >= static_cast<int>(tracks.size()))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    fillVideoEditorTrackMenu(*menu, tracks[static_cast<std::size_t>(index)], m_editor);
    return menu;
}

// With an app model, the next track() takes the colours from it again; colours set here last only
// in a timeline built without one.
void VideoEditorTimeline::setColors(VideoEditorTimelineColors colors)
{
    m_colors = std::move(colors);
    scheduleRefresh(true);
}

// One complete zoom step: it applies the factor and then makes the result the new starting point,
// so steps multiply. Two steps of 1.25 from zoom 1 give 1.25 and then 1.5625.
void VideoEditorTimeline::zoomBy(double factor)
{
    pinchZoom(factor);
    m_state.timelineGestureStartZoom = m_state.timelineZoom;
    m_state.notify();
}

// Sets the zoom from the gesture's starting zoom, which it leaves alone, so a magnification must
// be the total since the start. From 2, magnifications of 1.5 and then 2 give 3 and then 4, not 6.
void VideoEditorTimeline::pinchZoom(double magnification)
{
    const double zoom = std::clamp(m_state.timelineGestureStartZoom * magnification, 0.5, 8.0);
    // Infinity is already held to 8 by the clamp, but NaN passes through it and would spoil the
    // whole geometry.
    m_state.timelineZoom = std::isfinite(zoom) ? zoom : 0.5;
    m_state.notify();
}

// Registers what the layout depends on, then lays it out. Each deferred refresh comes back through
// here and replaces m_tracking, so the observation goes on after a change. A value that refresh()
// starts to use has to be added to the list, or its changes will go unnoticed.
void VideoEditorTimeline::track()
{
    m_tracking = withObservationTracking(
        [this] {
            m_editor.tracks.get();
            m_editor.clips.get();
            m_editor.textClips.get();
            m_editor.captions.get();
            m_editor.isAudioMode.get();
            m_editor.selectedClipID.get();
            m_editor.selectedTextClipID.get();
            m_editor.selectedGapBeforeClipID.get();
            m_editor.selectionKind.get();
            m_editor.selectedTrackID.get();
            m_editor.tool.get();
            m_editor.timelineExtent.get();
            m_editor.duration.get();
            m_editor.frameRate.get();
            // Read inside the tracked function, so that a change in the observed values behind the
            // colours also causes a refresh.
            if (m_model)
                m_colors = videoEditorTimelineColors(*m_model);
        },
        [this] { scheduleRefresh(true); });
    // Placing the playhead follows the playhead's own time from then on.
    refresh();
}

// Gathers any number of changes into one refresh on the next turn of the event loop. The content
// flag only accumulates: a zoom followed by an edit of a clip still reloads the lanes.
void VideoEditorTimeline::scheduleRefresh(bool content)
{
    m_contentChanged = m_contentChanged || content;
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change made during track() can schedule another turn.
        m_refreshPending = false;
        track();
    });
}

// Fits every child to the current size, zoom and tracks. The order matters: the vertical bar's
// width decides the scale, the scale and tracks decide the lanes, and only then can the playhead
// be placed and an added lane be scrolled to.
void VideoEditorTimeline::refresh()
{
    // Lanes higher than the room scroll vertically under the ruler and scrub bar: the vertical scroll
    // bar's width is taken from the lanes' width, so that at zoom 1 the whole extent still shows without
    // a horizontal scroll.
    const int blockHeight = laneBlockHeight();
    const int laneRoom
        = std::max(height() - m_scroll->horizontalScrollBar()->sizeHint().height() - static_cast<int>(rowsHeight), 0);
    const bool scrollsVertically = blockHeight > laneRoom;
    m_laneViewHeight = scrollsVertically ? laneRoom : blockHeight;
    // The vertical scroll bar is a thin handle of the ink, as the inspector's.
    const QString barStyle = videoEditorThinScrollBarStyle(m_colors.ink);
    // Setting a style sheet makes Qt style the widget again, so it is done only on a change.
    if (m_laneScroll->styleSheet() != barStyle)
        m_laneScroll->setStyleSheet(barStyle);
    // Asked for after the style sheet is set, since the bar's width depends on it.
    const int verticalBar = scrollsVertically ? m_laneScroll->sizeHint().width() : 0;
    m_scroll->setGeometry(static_cast<int>(headerWidth + spacing), 0,
        std::max(width() - static_cast<int>(headerWidth + spacing) - verticalBar, 0), height());
    // A block of 326 in a room of 250 scrolls from 0 to 76; lanes that fit get 0 to 0, which
    // brings them back to the top. A smaller range can change the value and run scrollLanes() at
    // once, so m_laneViewHeight must already be set.
    m_laneScroll->setRange(0, blockHeight - m_laneViewHeight);
    m_laneScroll->setPageStep(std::max(m_laneViewHeight, 1));
    m_laneScroll->setGeometry(width() - verticalBar, static_cast<int>(rowsHeight), verticalBar, m_laneViewHeight);
    m_laneScroll->setVisible(scrollsVertically);
    m_geometry = VideoEditorTimelineLayout::geometry(
        width() - verticalBar, m_editor.timelineExtent.peek(), m_state.timelineZoom);
    const double trackWidth = m_geometry.contentWidth;
    const double pps = m_geometry.pointsPerSecond;
    const auto tracks = m_editor.timelineTracks();
    const bool content = m_contentChanged;
    m_contentChanged = false;

    // A track added to the project's others (not the tracks of a project just opened, nor those a mode
    // shows again) is brought into sight.
    std::vector<Uuid> projectTracks;
    for (const VideoEditorTrack& track : m_editor.tracks.peek())
        projectTracks.push_back(track.id);
    const auto known = [this](const Uuid& id) {
        return std::find(m_knownTracks.begin(), m_knownTracks.end(), id) != m_knownTracks.end();
    };
    // With A and B known, a project of A, B and C marks C as added. If none is known, as with X
    // and Y, the project counts as newly opened and nothing is marked.
    if (std::any_of(projectTracks.begin(), projectTracks.end(), known)) {
        for (const Uuid& id : projectTracks) {
            if (!known(id))
                m_addedTrack = id;
        }
    }
    m_knownTracks = std::move(projectTracks);

    // Lanes follow the shown tracks; a lane keeps its track (and a running trim, its filmstrips) across
    // refreshes, also when other tracks come or go.
    bool sameTracks = tracks.size() == m_lanes.size();
    for (std::size_t i = 0; sameTracks && i < tracks.size(); ++i)
        sameTracks = m_lanes[i]->track().id == tracks[i].id;
    if (!sameTracks) {
        std::vector<VideoEditorTimelineLane*> lanes;
        for (const VideoEditorTrack& track : tracks) {
            const auto kept = std::find_if(m_lanes.begin(), m_lanes.end(),
                [&track](VideoEditorTimelineLane* lane) { return lane->track().id == track.id; });
            if (kept != m_lanes.end()) {
                lanes.push_back(*kept);
                // Kept lanes leave the old list, so what remains after the loop are the lanes
                // whose tracks are gone, and these are deleted.
                m_lanes.erase(kept);
                continue;
            }
            auto* lane = new VideoEditorTimelineLane(m_editor, m_state, m_thumbnailCache, m_clock, m_laneBlock);
            // Qt leaves a child hidden when it is added to a parent already on screen, so the lane
            // is shown explicitly.
            lane->show();
            lanes.push_back(lane);
        }
        for (auto* lane : m_lanes)
            delete lane;
        m_lanes = std::move(lanes);
    }

    auto* headers = static_cast<TrackHeaderColumn*>(m_headers);
    headers->colors = m_colors;
    headers->tracks = tracks;
    headers->resize(static_cast<int>(headerWidth), blockHeight + static_cast<int>(rowsHeight));
    headers->update();

    // Rounded up, so that the last fraction of a point is not cut off.
    const int rowWidth = static_cast<int>(std::ceil(trackWidth));
    auto* ruler = static_cast<TimelineRuler*>(m_ruler);
    ruler->duration = m_geometry.secondsSpanned;
    ruler->pointsPerSecond = pps;
    ruler->ink = m_colors.ink;
    ruler->setGeometry(0, 0, rowWidth, 28);
    ruler->update();
    m_scrubBar->setGeometry(0, 33, rowWidth, 14);
    m_scrubBar->setColors(m_colors.ink, m_colors.accent);
    m_laneView->setGeometry(0, static_cast<int>(rowsHeight), rowWidth, m_laneViewHeight);
    m_laneBlock->resize(rowWidth, blockHeight);

    int y = 0;
    m_captionLane->setVisible(showsCaptions(m_editor));
    // isVisibleTo() asks whether the lane would show if the block did. isVisible() would be false
    // until the timeline is on screen, and the first layout would leave out this row.
    if (m_captionLane->isVisibleTo(m_laneBlock)) {
        m_captionLane->setColors(m_colors.ink, m_colors.accent);
        m_captionLane->setPointsPerSecond(pps);
        m_captionLane->setGeometry(0, y, rowWidth, static_cast<int>(captionsHeight));
        y += static_cast<int>(captionsHeight + spacing);
    }
    m_textLane->setVisible(showsTextRows(m_editor));
    if (m_textLane->isVisibleTo(m_laneBlock)) {
        m_textLane->setLane(trackWidth, pps, m_colors);
        m_textLane->move(0, y);
        y += static_cast<int>(VideoEditorTextTimelineLane::height + spacing);
    }
    // By now m_lanes matches the tracks in number and order, which the shared index relies on.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // A lane whose track is as it was only follows the scale: a zoom reads no clip again.
        if (content || m_lanes[i]->track() != tracks[i])
            m_lanes[i]->setLane(tracks[i], trackWidth, pps, m_colors);
        else
            m_lanes[i]->setScale(trackWidth, pps);
        m_lanes[i]->move(0, y);
        y += static_cast<int>(VideoEditorTimelineLane::height + spacing);
    }
    // Each row keeps 8 points of room at its trailing edge.
    m_rows->setFixedSize(rowWidth + 8, m_laneViewHeight + static_cast<int>(rowsHeight));
    static_cast<Playhead*>(m_playhead)->pointsPerSecond = pps;
    // Lanes made after the playhead lie above it, so it is raised again.
    m_playhead->raise();
    // Never less than the ruler, the scrub bar and one track's room with the scroll bar's room below
    // them; the lanes past that scroll.
    setMinimumHeight(leastHeight());
    // The size hint grows with the tracks and captions, so the parent layout has to ask for it
    // again.
    updateGeometry();
    placePlayhead();
    // Called even if the scroll value has not changed: the bar gives no signal then, but the
    // height of the headers' window may be new.
    scrollLanes();
    revealAddedLane();
}

void VideoEditorTimeline::scrollLanes()
{
    const int offset = m_laneScroll->value();
    m_laneBlock->move(0, -offset);
    // The headers' window lies beside the lanes' own; the column's rows start below the ruler's room.
    m_headerViewport->setGeometry(0, static_cast<int>(rowsHeight), static_cast<int>(headerWidth), m_laneViewHeight);
    // Moving the column up by rowsHeight brings its first row level with the top of the lane
    // block; the scroll offset then moves both by the same amount.
    m_headers->move(0, -static_cast<int>(rowsHeight) - offset);
}

void VideoEditorTimeline::revealAddedLane()
{
    if (!m_addedTrack)
        return;
    const auto lane = std::find_if(m_lanes.begin(), m_lanes.end(),
        [this](VideoEditorTimelineLane* candidate) { return candidate->track().id == *m_addedTrack; });
    // Forgotten even when the track has no lane in the current mode, so that a later switch of
    // mode does not suddenly scroll to it.
    m_addedTrack.reset();
    if (lane == m_lanes.end())
        return;
    // Only as far as the whole lane shows; the horizontal place stays.
    QScrollBar* bar = m_laneScroll;
    const int top = (*lane)->y();
    const int bottom = top + static_cast<int>(VideoEditorTimelineLane::height);
    const int room = m_laneViewHeight;
    // With a room of 250 and the scroll at 0, a lane ending at 326 moves the bar to 76, so that
    // its bottom edge just shows. Setting the value moves the lanes through the bar's signal.
    if (bottom > bar->value() + room)
        bar->setValue(bottom - room);
    else if (top < bar->value())
        bar->setValue(top);
}

// Observes the time and duration apart from track(), and registers again on each run. It relies on
// the geometry and lane block height that refresh() has set.
void VideoEditorTimeline::placePlayhead()
{
    m_playheadTracking = withObservationTracking(
        [this] {
            m_editor.currentTime.get();
            m_editor.duration.get();
        },
        [this] {
            QPointer<VideoEditorTimeline> self(this);
            // Waits for the event loop, since running placePlayhead() here would replace
            // m_playheadTracking from within its own callback.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->placePlayhead();
            });
        });
    const double time = m_editor.currentTime.peek();
    m_scrubBar->setTimes(time, m_geometry.secondsSpanned);
    const bool shown = m_editor.duration.peek() > 0;
    m_playhead->setVisible(shown);
    // At 20 points per second, 12.5 s lies at x = 250; the widget starts at 244, which puts its
    // line on 250.
    if (shown)
        m_playhead->setGeometry(static_cast<int>(std::round(m_geometry.pointsPerSecond * std::max(time, 0.0) - 6)), 0,
            12, m_laneBlock->height());
}

void VideoEditorTimeline::resizeEvent(QResizeEvent*)
{
    // Runs at once, so the children fit the new size within the same resize. The observations stay
    // as they are.
    refresh();
}

bool VideoEditorTimeline::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // Qt reports 120 for one notch of a common wheel: two notches up zoom by 1.25 squared,
            // one notch down by 0.8. With Ctrl held, a turn without an upright part is swallowed
            // too, so it does not scroll.
            const double steps = wheel->angleDelta().y() / 120.0;
            if (steps != 0)
                zoomBy(std::pow(1.25, steps));
            return true;
        }
        // An upright turn of the wheel over the lanes or their headers scrolls the lanes (while they are
        // higher than their room); a sideways one scrolls through time.
        const QPoint delta = wheel->angleDelta();
        if ((watched == m_headers || watched == m_scroll->viewport()) && m_laneScroll->isVisible()
            && std::abs(delta.y()) > std::abs(delta.x())) {
            // The bar applies its own step and range to the turn; returning true keeps the scroll
            // area from handling it as well.
            QCoreApplication::sendEvent(m_laneScroll, wheel);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is an increment, so 0.05 means a factor of 1.05, and each event
            // is a zoom step of its own.
            zoomBy(1 + gesture->value());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool VideoEditorTimeline::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            gestures->accept(pinch);
            // The zoom follows the magnification since the fingers came down, from the zoom they found.
            if (pinch->changeFlags().testFlag(QPinchGesture::ScaleFactorChanged))
                pinchZoom(pinch->totalScaleFactor());
            // The zoom reached becomes the start of the next pinch. A cancelled pinch keeps its
            // zoom too.
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
                m_state.timelineGestureStartZoom = m_state.timelineZoom;
                m_state.notify();
            }
            return true;
        }
    }
    // Events that reach the timeline itself do not pass its filter, so they are handed to it here.
    // The watched object is then the timeline, which leaves out the scrolling of lanes; what the
    // filter does not take goes on to QWidget.
    if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture)
        return eventFilter(this, event) || QWidget::event(event);
    return QWidget::event(event);
}

void VideoEditorTimeline::showEvent(QShowEvent*)
{
    // The flag pairs each addViewer() with one removeViewer(), whether that comes from hiding or
    // from the destructor.
    if (m_thumbnailCache != nullptr && !m_viewingThumbnails) {
        m_thumbnailCache->addViewer();
        m_viewingThumbnails = true;
    }
    scheduleRefresh(false);
}

// A timeline out of sight holds no filmstrips: the last one hidden lets the cache close its movie.
void VideoEditorTimeline::hideEvent(QHideEvent*)
{
    if (m_viewingThumbnails) {
        // Cleared so that the destructor does not sign off a second time and a later show signs on
        // again.
        m_viewingThumbnails = false;
        m_thumbnailCache->removeViewer();
    }
}

} // namespace quillfen
