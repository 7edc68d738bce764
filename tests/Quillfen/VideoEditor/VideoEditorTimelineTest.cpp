// The timeline, its lanes and its toolbar driven with the events a user makes (presses, drags with and
// without Alt, drops, keys), checked against the editor's clips, selection and undo history.
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorOutputMeters.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProgressBar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TouchPinch.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen::timeline_test {

using testing::VideoEditorProjectBuilder;

namespace {

// Shared by the timeline and toolbar hosts. The repaint test swaps them for others and then sets
// these again, expecting the earlier picture back.
const VideoEditorTimelineColors colors{QColor(235, 240, 245), QColor(61, 185, 220), QColor(40, 44, 52)};

// A timeline 1,072 points wide over a built project: 1,000 points of lanes, high enough for four tracks
// and captions without a vertical scroll.
struct TimelineHost {
    // Shows a timeline in a window and hands the tests what they act on: the editor, the clock,
    // the workbench state and the widgets. The builder stays with the caller and must outlive the
    // host, since editor and clock refer into it. The track headers take 72 points, so the default
    // width leaves 1,000 for the lanes, and a project of 10 s has 100 points per second.
    explicit TimelineHost(
        VideoEditorProjectBuilder& builder, int width = 1072, VideoEditorThumbnailCache* thumbnails = nullptr)
        : editor(builder.build())
        , clock(*builder.clock)
    {
        // A child of the window, which deletes it. The window is declared after the state, so it
        // is destroyed first and no widget outlives the state it refers to.
        timeline = new VideoEditorTimeline(editor, colors, state, thumbnails, clock, &window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(timeline);
        window.resize(width, 500);
        window.show();
        settle();
    }
    void settle()
    {
        QCoreApplication::processEvents();
        // A handler run in the first pass may post further events, such as a new layout after a
        // model change. The second pass delivers those.
        QCoreApplication::processEvents();
    }
    // Looked up on each call, because lanes come and go with the tracks and the mode. A reference
    // kept across such a change may dangle.
    VideoEditorTimelineLane& lane(int index) const { return *timeline->lanes()[static_cast<std::size_t>(index)]; }
    // A point of a lane in the lane's coordinates: `seconds` along it, at the middle of its height.
    static QPoint at(double x) { return {static_cast<int>(std::lround(x)), 36}; }

    // Declared first and so initialised first: a QWidget cannot be made before the application
    // object, and the window below is a member too.
    bool application = (testing::ensureWidgetApplication("videoeditor_tests", "offscreen"), true);
    VideoEditorModel& editor;
    ManualClock& clock;
    VideoEditorWorkbenchState state{false};
    QWidget window;
    VideoEditorTimeline* timeline = nullptr;
};

// A 1080p movie of `seconds` at 30 frames a second.
VideoMediaInfo hdMovie(double seconds)
{
    VideoMediaInfo info;
    info.duration = seconds;
    info.videoTracks = 1;
    info.width = 1920;
    info.height = 1080;
    info.frameRate = 30;
    return info;
}

// A drag with the left button from `from` to `to` in `steps` moves, holding `modifiers` throughout.
void drag(QWidget& widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}, int steps = 4)
{
    QTest::mousePress(&widget, Qt::LeftButton, modifiers, from);
    for (int step = 1; step <= steps; ++step) {
        // Multiplies before it divides, so the last step lands on the end point itself and no
        // rounding is left over in the distance dragged.
        const QPoint point = from + (to - from) * step / steps;
        // Built by hand so that the move carries the held button and the modifiers, which the Alt
        // cases depend on. It is marked spontaneous to pass for an event of the window system.
        QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::LeftButton, modifiers);
        QSpontaneKeyEvent::setSpontaneous(&move);
        QCoreApplication::sendEvent(&widget, &move);
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, modifiers, to);
    QCoreApplication::processEvents();
}

// The accessible child of `widget` named `name`; none when it has none.
QAccessibleInterface* accessiblePart(QWidget& widget, const QString& name)
{
    // The painted parts of a lane are no widgets, so they are found through the accessibility
    // tree. Children are asked for by index and may be null, and the first one with the name is
    // returned.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&widget);
    for (int i = 0; reader && i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        if (child && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

void drop(QWidget& widget, QPoint at, QMimeData& data)
{
    // The events are sent straight to the widget without a drag session, so the data stays with
    // the caller. The enter event comes first, as it does in a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &dropped);
    QCoreApplication::processEvents();
}

} // namespace

TEST(VideoEditorTimeline, ScaleAndLaneBlockFollowWidthZoomTracksAndCaptions)
{
    struct Case {
        const char* name;
        int tracks;
        bool captions;
        bool audioMode;
        int blockHeight;
    };
    // Captions add 38 points: 406 against 368 for the same four tracks. In audio mode the captions
    // and the text lane are hidden, and just the two audio tracks of four are left.
    for (const Case& c :
        {Case{"one track", 1, false, false, 208}, Case{"four tracks and captions", 4, true, false, 406},
            Case{"four tracks", 4, false, false, 368}, Case{"audio mode", 4, true, true, 208}}) {
        SCOPED_TRACE(c.name);
        VideoEditorProjectBuilder builder;
        for (int i = 0; i < c.tracks; ++i) {
            const Uuid id = builder.track(i % 2 == 0 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio);
            builder.clip(id, 10);
        }
        if (c.captions)
            builder.caption(1, 2);
        TimelineHost host(builder);
        // Switched after the host is shown, so the heights below also prove that a timeline on
        // screen follows the mode.
        host.editor.isAudioMode = c.audioMode;
        host.settle();
        EXPECT_EQ(host.timeline->laneBlockHeight(), c.blockHeight);
        EXPECT_EQ(host.timeline->contentHeight(), c.blockHeight + 52);
        EXPECT_EQ(host.timeline->textLane()->isVisibleTo(host.timeline), !c.audioMode);
        EXPECT_EQ(host.timeline->captionLane()->isVisibleTo(host.timeline), c.captions && !c.audioMode);
        // In audio mode only the audio tracks have lanes.
        EXPECT_EQ(host.timeline->lanes().size(), static_cast<std::size_t>(c.audioMode ? c.tracks / 2 : c.tracks));
        EXPECT_DOUBLE_EQ(host.timeline->geometry().pointsPerSecond, 100);
        EXPECT_EQ(host.lane(0).width(), 1000);
    }
}

// Lanes higher than the timeline's room scroll vertically under the ruler and scrub bar, the headers
// with them, and the wheel over either scrolls them; the scroll bar's width is taken from the lanes, so zoom 1 still
// needs no horizontal scroll; a track added is scrolled into sight.
TEST(VideoEditorTimeline, LanesHigherThanTheRoomScrollWithTheirHeaders)
{
    VideoEditorProjectBuilder builder;
    // Three lanes of 72 points do not fit in the window of 300 set below, once the ruler, the
    // scrub bar and the text lane have taken their share.
    for (const auto kind : {VideoEditorMediaKind::video, VideoEditorMediaKind::video, VideoEditorMediaKind::audio})
        builder.clip(builder.track(kind), 10);
    TimelineHost host(builder);
    host.window.resize(1072, 300);
    host.settle();
    QScrollBar* vertical = host.timeline->laneScrollBar();
    QScrollBar* horizontal = host.timeline->scrollArea()->horizontalScrollBar();
    EXPECT_GT(vertical->maximum(), 0);
    EXPECT_EQ(horizontal->maximum(), 0) << "the whole extent shows at zoom 1";
    // A lane counts as in sight when its whole height of 72 is visible. One cut off by the edge
    // does not.
    const auto inSight = [&](const QWidget& lane) { return lane.visibleRegion().boundingRect().height() == 72; };
    EXPECT_TRUE(inSight(host.lane(0)));
    EXPECT_FALSE(inSight(host.lane(2)));

    QWidget* headers = host.timeline->headerColumn();
    // An angle delta of 120 is one notch, so this is two notches down. The pixel delta is left
    // empty, as with a plain mouse wheel.
    QWheelEvent wheel(QPointF(20, 100), headers->mapToGlobal(QPointF(20, 100)), {}, QPoint(0, -240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(headers, &wheel);
    host.settle();
    EXPECT_EQ(vertical->value(), vertical->maximum()) << "the wheel over the headers scrolled the lanes";
    EXPECT_TRUE(inSight(host.lane(2)));
    // Header and lane have different parents, so their tops are compared in global coordinates.
    const int headerTop = headers->mapToGlobal(host.timeline->trackHeaderRect(2).topLeft().toPoint()).y();
    EXPECT_EQ(headerTop, host.lane(2).mapToGlobal(QPoint(0, 0)).y()) << "the header moved with its lane";
    EXPECT_EQ(host.timeline->scrubBar()->visibleRegion().boundingRect().height(), 14)
        << "the ruler and scrub bar stay above the scrolled lanes";
    // The wheel over the lanes scrolls them too.
    QWidget* view = host.timeline->scrollArea()->viewport();
    QWheelEvent up(QPointF(200, 100), view->mapToGlobal(QPointF(200, 100)), {}, QPoint(0, 480), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &up);
    host.settle();
    EXPECT_EQ(vertical->value(), 0);

    // Starts from the top, where the new last lane would be out of sight, so it comes into view
    // only if the timeline scrolls to it.
    vertical->setValue(0);
    host.settle();
    ASSERT_TRUE(host.editor.addTrack(VideoEditorMediaKind::audio));
    host.settle();
    ASSERT_EQ(host.timeline->lanes().size(), 4u);
    EXPECT_TRUE(inSight(host.lane(3))) << "the added track is scrolled into sight";
}

TEST(VideoEditorTimeline, CaptionLaneComesWithTheFirstCueAndFollowsTheScale)
{
    VideoEditorProjectBuilder builder;
    builder.clip(builder.track(), 10);
    TimelineHost host(builder);
    VideoEditorCaptionLane* lane = host.timeline->captionLane();
    EXPECT_FALSE(lane->isVisibleTo(host.timeline));
    // Kept from before there are captions: the caption lane takes over this very place and the
    // text lane moves down by 38.
    const int textTop = host.timeline->textLane()->y();

    // Assigned to a timeline already on screen, so the lane has to appear through the model's
    // change and not through construction.
    host.editor.captions = std::vector<VideoEditorCaption>{{Uuid::random(), 1, 2, "Hello"}};
    host.settle();
    ASSERT_TRUE(lane->isVisibleTo(host.timeline));
    EXPECT_EQ(lane->geometry(), QRect(0, textTop, 1000, VideoEditorCaptionLane::laneHeight));
    EXPECT_EQ(host.timeline->textLane()->y(), textTop + 38) << "the captions lane stands above the text lane";
    EXPECT_DOUBLE_EQ(lane->pointsPerSecond(), 100);

    // The cue at 1-2 s lies at 100-199 points: a click there selects it and seeks to its start.
    host.editor.duration = 10;
    host.editor.seek(5);
    // Point 150 is 1.5 s, inside the cue. The playhead goes from 5 to the cue's start at 1, not to
    // the time under the pointer.
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(host.editor.selectedCaptionID.peek(), host.editor.captions.peek()[0].id);
    EXPECT_DOUBLE_EQ(host.editor.currentTime.peek(), 1);

    // The two zooms are set together, because a pinch multiplies the start zoom: left behind, it
    // would make the next pinch begin from the old scale. The fields are plain values, so notify()
    // has to tell the timeline.
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 2;
    host.state.notify();
    host.settle();
    EXPECT_DOUBLE_EQ(lane->pointsPerSecond(), 200);
    EXPECT_EQ(lane->width(), 2000);

    host.editor.isAudioMode = true;
    host.settle();
    EXPECT_FALSE(lane->isVisibleTo(host.timeline));
}

TEST(VideoEditorTimeline, ClipsRepaintedFromTheirPicturesFollowEveryChange)
{
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track();
    const Uuid clip = builder.clip(track, 4, std::nullopt, {.hasAudio = true});
    builder.clip(track, 6);
    TimelineHost host(builder);
    const auto picture = [&] {
        host.settle();
        return host.timeline->grab().toImage();
    };
    const QImage before = picture();
    // Proves first that two pictures of an unchanged timeline are equal. Without that, the
    // differences found below would mean nothing.
    EXPECT_EQ(picture(), before) << "an unchanged lane paints the same";
    // A change of the clip, of the selection or of the colours shows at once.
    host.editor.toggleMute(clip);
    const QImage muted = picture();
    EXPECT_NE(muted, before);
    host.editor.selectClip(clip);
    const QImage selected = picture();
    EXPECT_NE(selected, muted);
    host.timeline->setColors({QColor(20, 20, 20), QColor(200, 40, 40), QColor(240, 240, 240)});
    EXPECT_NE(picture(), selected);
    // The lane keeps pictures of its clips. Going back to the first colours must give the earlier
    // picture pixel for pixel, with nothing left over from the colours in between.
    host.timeline->setColors(colors);
    EXPECT_EQ(picture(), selected);
}

TEST(VideoEditorTimeline, AWideLaneScrolledPastItsKeptPicturesPaintsAsBefore)
{
    // A lane 8 x 4,200 points long: its clips' pictures hold more than the 8 MiB a lane keeps.
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track();
    // 200 clips of 5 s make 1,000 s. The lanes are 4,300 - 72 = 4,228 points wide, so zoom 8 makes
    // them 33,824.
    for (int i = 0; i < 200; ++i)
        builder.clip(track, 5, std::nullopt, {.hasAudio = true});
    TimelineHost host(builder, 4300);
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 8;
    host.state.notify();
    host.settle();
    QScrollBar* bar = host.timeline->scrollArea()->horizontalScrollBar();
    // Guards the premise: the scroll range must be long enough for the lane to let go of early
    // pictures before the end is reached.
    ASSERT_GT(bar->maximum(), 8 * 4000 - 4300 * 2);
    const auto picture = [&] {
        host.settle();
        return host.timeline->grab().toImage();
    };
    const QImage start = picture();
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        // Paints at once at each stop. Otherwise several scroll steps could be merged into one
        // paint and the clips between never drawn.
        host.timeline->repaint();
        host.settle();
    }
    // The loop advances by whole pages and may stop short of the end, so the end is set explicitly
    // before its picture is taken.
    bar->setValue(bar->maximum());
    const QImage end = picture();
    bar->setValue(0);
    EXPECT_EQ(picture(), start) << "the clips let go are drawn again as they were";
    bar->setValue(bar->maximum());
    EXPECT_EQ(picture(), end);
}

TEST(VideoEditorTimeline, CtrlWheelZoomsWithinHalfToEight)
{
    VideoEditorProjectBuilder builder;
    builder.clip(builder.track(), 10);
    TimelineHost host(builder);
    QWidget* viewport = host.timeline->scrollArea()->viewport();
    const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
        // Sent to the viewport, where a wheel over the lanes arrives. One event can carry many
        // notches, which the limits below make use of.
        QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120 * notches),
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        host.settle();
    };
    wheel(1, Qt::NoModifier);
    EXPECT_EQ(host.state.timelineZoom, 1) << "a plain wheel scrolls";
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 1.25);
    EXPECT_DOUBLE_EQ(host.timeline->geometry().pointsPerSecond, 125);
    EXPECT_EQ(host.lane(0).width(), 1250);
    // 30 notches in one event go far past the limit and have to stop at 8 exactly. The 60 back
    // then stop at 0.5, wherever the steps between would have fallen.
    wheel(30, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 8);
    wheel(-60, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 0.5);
    // Zoomed out, the lanes keep the available width and the ruler runs to twice the extent.
    EXPECT_EQ(host.lane(0).width(), 1000);
    // Zoom 0.5 halves the scale to 50 points per second, and the 1,000 points of the lanes then
    // span 20 s.
    EXPECT_DOUBLE_EQ(host.timeline->geometry().secondsSpanned, 20);
}

TEST(VideoEditorTimeline, TouchscreenPinchesZoomFromTheZoomTheyFound)
{
    VideoEditorProjectBuilder builder;
    builder.clip(builder.track(), 10);
    TimelineHost host(builder);
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 4;
    host.state.notify();
    // Out past 8 and back within one pinch: the zoom is the start times the pinch's magnification.
    testing::touchPinch(*host.timeline->scrollArea()->viewport(), QPoint(300, 100), 100, {2, 3, 1.5});
    host.settle();
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 6);
    EXPECT_DOUBLE_EQ(host.state.timelineGestureStartZoom, 6) << "the next pinch starts where this one ended";
    EXPECT_DOUBLE_EQ(host.timeline->geometry().pointsPerSecond, 600);
    // On the track headers too, and never below a half.
    testing::touchPinch(*host.timeline->headerColumn(), QPoint(28, 120), 48, {0.5, 0.25});
    host.settle();
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 1.5);
    testing::touchPinch(*host.timeline->scrollArea()->viewport(), QPoint(300, 100), 200, {0.5, 0.25});
    host.settle();
    EXPECT_DOUBLE_EQ(host.state.timelineZoom, 0.5);
}

TEST(VideoEditorTimeline, TrackHeadersSelectAndTheirMenuKeepsOneToFourTracks)
{
    // Separators are left out and a disabled entry is marked "(off)", so one list comparison
    // covers the words, their order and what can be chosen.
    const auto entries = [](QMenu& menu) {
        QStringList list;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                list << action->text() + (action->isEnabled() ? "" : " (off)");
        }
        return list;
    };
    VideoEditorProjectBuilder one;
    const Uuid only = one.track();
    TimelineHost single(one);
    QTest::mouseClick(
        single.timeline->headerColumn(), Qt::LeftButton, {}, single.timeline->trackHeaderRect(0).center().toPoint());
    EXPECT_EQ(single.editor.selectedTrackID.peek(), only);
    auto menu = single.timeline->trackHeaderMenu(0);
    ASSERT_TRUE(menu);
    // Deleting is off because this is the only track. Duplicating it gives the second one.
    EXPECT_EQ(
        entries(*menu), (QStringList{"Duplicate Track", "Delete Track (off)", "Add Video Track", "Add Audio Track"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(single.editor.tracks.peek().size(), 2u);
    // An index without a track gives no menu, so a caller has to test the pointer before using it.
    EXPECT_FALSE(single.timeline->trackHeaderMenu(5));

    VideoEditorProjectBuilder four;
    for (int i = 0; i < 4; ++i)
        four.clip(four.track(i < 2 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio), 2);
    TimelineHost full(four);
    // The menu lives in a temporary until the end of the whole expression, which is long enough
    // for its entries to be copied into the list.
    EXPECT_EQ(entries(*full.timeline->trackHeaderMenu(3)),
        (QStringList{"Duplicate Track (off)", "Delete Track", "Add Video Track (off)", "Add Audio Track (off)"}));
    full.editor.isAudioMode = true;
    full.settle();
    // In audio mode index 0 is the first track shown, an audio one. Adding stays off, because the
    // limit of four counts the hidden video tracks as well.
    EXPECT_EQ(entries(*full.timeline->trackHeaderMenu(0)),
        (QStringList{"Duplicate Track (off)", "Delete Track", "Add Audio Track (off)"}));
}

TEST(VideoEditorTimeline, LanePlacesClipsGapsAndDropTimes)
{
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track(VideoEditorMediaKind::audio);
    builder.clip(track, 3);
    const Uuid late = builder.clip(track, 2, 5);
    const Uuid early = builder.clip(track, 1, 6); // asks for 6 s but the previous clip ends at 7 s
    TimelineHost host(builder, 72 + 1000);
    // Extent 8 s over 1,000 points: 125 points per second.
    auto& lane = host.lane(0);
    // The lane holds 0 to 3, 5 to 7 and 7 to 8 s. The last clip's overlapping request leaves it no
    // gap, not a negative one.
    const auto& placed = lane.positioned();
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_DOUBLE_EQ(placed[1].gap, 2);
    EXPECT_DOUBLE_EQ(placed[2].start, 7);
    EXPECT_DOUBLE_EQ(placed[2].gap, 0) << "an overlapping start follows the clip before it";
    // Point 415 lies in the gap between 375 and 625. A drop there means 3 + 40 / 125 = 3.32 s, a
    // time inside the gap and not one of its edges.
    EXPECT_EQ(lane.hitTest(QPointF(3 * 125 + 40, 36)).area, VideoEditorTimelineLane::Area::gap);
    EXPECT_DOUBLE_EQ(*lane.dropTime(QPointF(3 * 125 + 40, 36)), 3 + 40.0 / 125);
    EXPECT_DOUBLE_EQ(lane.clipRect(late).left(), 5 * 125);
    EXPECT_DOUBLE_EQ(lane.clipRect(early).left(), 7 * 125);
    EXPECT_TRUE(lane.accessibleDescription().contains(
        QString::fromStdString(builder.find(late)->title) + QStringLiteral(": AUDIO, 0:02")))
        << lane.accessibleDescription().toStdString();
    // The last clip runs from 875 to 1,000, so even the last point of the lane belongs to it.
    EXPECT_NE(lane.hitTest(QPointF(999, 36)).area, VideoEditorTimelineLane::Area::trailing)
        << "the clips fill the lane";

    // Handles: 14 points on long clips, a third of the width on short ones.
    EXPECT_DOUBLE_EQ(VideoEditorTimelineLane::clipWidths(3, 10).handle, 10);
    EXPECT_DOUBLE_EQ(VideoEditorTimelineLane::clipWidths(3, 10).body, 10);
    EXPECT_DOUBLE_EQ(VideoEditorTimelineLane::clipWidths(10, 100).body, 972);
    EXPECT_DOUBLE_EQ(VideoEditorTimelineLane::clipWidths(0.001, 100).width, 1);
    // Cut and not rounded: 75.9 s read 1:15 and not 1:16.
    EXPECT_EQ(VideoEditorTimelineLane::durationText(75.9), QStringLiteral("1:15"));
}

TEST(VideoEditorTimeline, FilmstripsExistOnlyForClipsNearTheVisiblePart)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    for (int i = 0; i < 40; ++i)
        builder.clip(video, 5);
    // No frame is read: the strips' loads wait on the manual clock.
    VideoEditorThumbnailCache cache(builder.media);
    TimelineHost host(builder, 1072, &cache);
    // 200 s over 1,000 points give clips 25 points wide, enough for a strip each.
    EXPECT_EQ(host.lane(0).thumbnailStripCount(), 40) << "at zoom 1 every clip is on screen";
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 8;
    host.state.notify();
    host.settle();
    // 40 points per second: clips 200 points wide; the view and a view's width either side hold 16.
    const int nearStart = host.lane(0).thumbnailStripCount();
    EXPECT_GT(nearStart, 0);
    EXPECT_LT(nearStart, 20);
    const auto stripLefts = [&] {
        std::vector<int> lefts;
        // Qt promises no order of these children by position, so the checks use the smallest and
        // the largest place and not the first or last.
        for (auto* strip : host.lane(0).findChildren<VideoEditorTimelineThumbnails*>())
            lefts.push_back(strip->x());
        return lefts;
    };
    const auto startLefts = stripLefts();
    EXPECT_LT(*std::max_element(startLefts.begin(), startLefts.end()), 3500);
    QScrollBar* bar = host.timeline->scrollArea()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    host.settle();
    const auto lefts = stripLefts();
    // An assertion and not an expectation, because min_element on an empty list returns its end,
    // which must not be dereferenced.
    ASSERT_FALSE(lefts.empty());
    EXPECT_GT(*std::min_element(lefts.begin(), lefts.end()), 4000) << "the strips followed the scroll";
}

// Zoomed in on a long track, the lane places only what is in sight and a view's width either side;
// what scrolls into sight is placed as it comes, where its time says, and is selected, read and
// trimmed as any clip is.
TEST(VideoEditorTimeline, AZoomedLanePlacesWhatIsInSightAndWhatScrollsIntoSightWorks)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    std::vector<Uuid> clips;
    for (int i = 0; i < 400; ++i)
        clips.push_back(builder.clip(video, 5));
    TimelineHost host(builder);
    auto& lane = host.lane(0);
    // 2,000 s over 1,000 points: half a point per second and clips 2.5 points wide, all of them in
    // the view.
    EXPECT_EQ(lane.placedClipCount(), 400) << "at zoom 1 every clip is in sight";
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 8;
    host.state.notify();
    host.settle();
    // 8,000 points for 2,000 s: clips 20 points wide, about 50 in a view of 1,000 points.
    ASSERT_DOUBLE_EQ(host.timeline->geometry().pointsPerSecond, 4);
    // The lower bound says that the view itself is filled, the upper one that most of the 400
    // clips are left out.
    EXPECT_GT(lane.placedClipCount(), 40);
    EXPECT_LT(lane.placedClipCount(), 200);

    ASSERT_NE(QAccessible::queryAccessibleInterface(&lane), nullptr);
    const auto part = [&](const QString& name) { return accessiblePart(lane, name); };
    const Uuid last = clips.back();
    const QString lastTitle = QString::fromStdString(builder.find(last)->title);
    const QString firstTitle = QString::fromStdString(builder.find(clips.front())->title);
    EXPECT_NE(part(firstTitle), nullptr);
    EXPECT_EQ(part(lastTitle), nullptr) << "far out of sight, the last clip is not placed";
    // Where a clip is does not depend on what is placed.
    EXPECT_DOUBLE_EQ(lane.clipRect(last).left(), 1995 * 4);
    EXPECT_EQ(lane.hitTest(QPointF(1995 * 4 + 10, 36)).area, VideoEditorTimelineLane::Area::clipBody);

    QScrollBar* bar = host.timeline->scrollArea()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    host.settle();
    EXPECT_LT(lane.placedClipCount(), 200);
    EXPECT_EQ(part(firstTitle), nullptr);
    // Looked up again after the scroll, because this part did not exist before. The first clip's
    // part is gone by the same rule.
    QAccessibleInterface* body = part(lastTitle);
    ASSERT_NE(body, nullptr) << "scrolled into sight, the clip is read";
    EXPECT_EQ(body->text(QAccessible::Value), QStringLiteral("VIDEO, 0:05"));
    // The part's rectangle is in screen coordinates, so the lane's is brought there before the two
    // are compared.
    EXPECT_TRUE(QRect(lane.mapToGlobal(QPoint(0, 0)), lane.size()).contains(body->rect()));
    const QRectF rect = lane.clipRect(last);
    QTest::mouseClick(&lane, Qt::LeftButton, {}, rect.center().toPoint());
    host.settle();
    EXPECT_EQ(host.editor.selectedClipID.peek(), last);
    EXPECT_TRUE(part(lastTitle)->state().selected);
    // Its trailing handle takes a second off its end.
    drag(lane, QPoint(static_cast<int>(rect.right()) - 2, 36), QPoint(static_cast<int>(rect.right()) - 6, 36));
    host.settle();
    // The clip is found by its id, so the check does not rest on its place in the list after an
    // edit.
    const auto& trimmed = host.editor.clips.peek();
    const auto found = std::find_if(trimmed.begin(), trimmed.end(), [&](const auto& clip) { return clip.id == last; });
    ASSERT_NE(found, trimmed.end());
    EXPECT_NEAR(found->trimEnd, 1, 0.05);
}

TEST(VideoEditorTimeline, AClipTooNarrowToShowAFrameHasAPlainStrip)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    for (int i = 0; i < 200; ++i)
        builder.clip(video, 5);
    VideoEditorThumbnailCache cache(builder.media);
    TimelineHost host(builder, 1072, &cache);
    // At the fit zoom a clip is about five points wide: no filmstrip, so no frame is asked for.
    EXPECT_EQ(host.lane(0).thumbnailStripCount(), 0);
    // The count of strips could be 0 while widgets still existed, so the children themselves are
    // looked for as well.
    EXPECT_TRUE(host.lane(0).findChildren<VideoEditorTimelineThumbnails*>().isEmpty());
    // Zoomed in until the clips are wide enough, those on screen and near it get theirs.
    host.state.timelineZoom = host.state.timelineGestureStartZoom = 8;
    host.state.notify();
    host.settle();
    const int shown = host.lane(0).thumbnailStripCount();
    EXPECT_GT(shown, 0);
    // At zoom 8 a clip is 40 points wide, and the strips stay limited to the ones near the view:
    // well under the 200 clips there are.
    EXPECT_LT(shown, 100);
}

TEST(VideoEditorTimeline, AJumpHandsStripsToTheClipsComingIntoViewShowingOnlyTheirOwnFrames)
{
    using namespace std::chrono_literals;
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const VideoMediaInfo info = hdMovie(5);
    // Each clip's movie has a colour of its own: 0xff0000 and its index.
    for (std::uint32_t i = 0; i < 40; ++i) {
        builder.clip(video, 5);
        // Each clip has its own path, so each gets its own picture source. It ignores the time
        // asked for: whichever frame is read, its colour tells the clip.
        builder.media->addMedia(builder.clips().back().url, info, [i](double) { return 0xffff0000u | i; });
    }
    VideoEditorThumbnailCache cache(builder.media);
    {
        // The host lives in an inner block, so the timeline is gone before the tasks still running
        // are waited for at the end.
        TimelineHost host(builder, 1072, &cache);
        host.state.timelineZoom = host.state.timelineGestureStartZoom = 8;
        host.state.notify();
        host.settle();
        const auto strips = [&] { return host.lane(0).findChildren<VideoEditorTimelineThumbnails*>(); };
        // Until every strip on screen shows its frames.
        const auto waiting = [&] {
            const auto shown = strips();
            // Only strips on screen are waited for. One off screen may have no frames yet, and
            // waiting for it could last for ever.
            return std::any_of(shown.begin(), shown.end(), [](auto* strip) {
                return !strip->visibleRegion().isEmpty() && strip->batchCount() > 0 && strip->batch(0).frames.empty();
            });
        };
        // Releases the delayed loads. Until the manual clock moves no frame is asked for, which is
        // what makes the state right after the jump predictable.
        host.clock.advance(180ms);
        testing::runEventsWhile(waiting);
        ASSERT_FALSE(waiting());
        // Kept as pointers to be compared with the strips after the jump. Equal pointers mean that
        // a widget was handed to another clip.
        const auto before = strips();
        QScrollBar* bar = host.timeline->scrollArea()->horizontalScrollBar();
        bar->setValue(bar->maximum());
        host.settle();
        const auto after = strips();
        // At 40 points a second the clips are 200 points wide: a clip's index is its strip's place / 200.
        int handedOn = 0;
        for (auto* strip : after) {
            handedOn += std::count(before.begin(), before.end(), strip) > 0 ? 1 : 0;
            // The clock has not moved since the jump, so no new frame can have come. A frame found
            // here could only be one of the clip shown before.
            for (int b = 0; b < strip->batchCount(); ++b)
                EXPECT_TRUE(strip->batch(b).frames.empty()) << "no frame of the clip the strip showed before";
        }
        EXPECT_GT(handedOn, 0) << "the strips are moved to the new clips, not made anew";
        host.clock.advance(180ms);
        testing::runEventsWhile(waiting);
        int checked = 0;
        for (auto* strip : strips()) {
            if (strip->batchCount() == 0 || strip->batch(0).frames.empty())
                continue;
            // A strip at 7,800 belongs to clip 39. The index sits in the low bits of the colour,
            // so a wrong clip shows as a wrong blue.
            const auto index = static_cast<std::uint32_t>(strip->x() / 200);
            EXPECT_EQ(strip->batch(0).frames.front().pixel(0, 0), 0xffff0000u | index) << strip->x();
            ++checked;
        }
        // The loop passes over strips without frames. The counter keeps it from succeeding with
        // nothing compared.
        EXPECT_GT(checked, 0);
    }
    TaskHandle::drain(5s);
}

// The cache keeps a movie open and strips in memory only while a timeline shows them: hiding the last
// timeline (the panel closed) or destroying it drops the strips and closes the movie.
TEST(VideoEditorTimeline, TheThumbnailCacheHoldsNothingOnceNoTimelineShows)
{
    using namespace std::chrono_literals;
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const VideoMediaInfo info = hdMovie(60);
    builder.clip(video, 60);
    builder.media->addMedia(builder.clips().back().url, info, [](double) { return 0xff336699u; });
    VideoEditorThumbnailCache cache(builder.media);
    // Both halves matter: strips kept in memory and a movie kept open are let go separately. The
    // two conditions are no opposites, so a half-released cache is neither.
    const auto released = [&] { return cache.entryCount() == 0 && !cache.holdsMovie(); };
    const auto loaded = [&] { return cache.entryCount() > 0 && cache.holdsMovie(); };
    {
        TimelineHost host(builder, 1072, &cache);
        // A second timeline over the same cache, shown and then closed, releases nothing of the first's.
        auto* other = new VideoEditorTimeline(host.editor, colors, host.state, &cache, host.clock);
        other->show();
        QCoreApplication::processEvents();
        host.clock.advance(180ms);
        testing::runEventsWhile([&] { return !loaded(); });
        ASSERT_TRUE(loaded()) << "the shown strips were made";
        delete other;
        host.settle();
        // Time passes on the manual clock and on the real one, so a release wrongly set off by the
        // deleted timeline would have happened before the check.
        host.clock.advance(180ms);
        testing::runEventsFor(200ms);
        EXPECT_TRUE(loaded()) << "one timeline still shows";

        host.window.hide();
        testing::runEventsWhile([&] { return !released(); });
        EXPECT_TRUE(released()) << "a hidden timeline holds no strips nor an open movie";
        // Shown again so that the block ends with a timeline on screen: the release that follows
        // then comes from its destruction and not from having been hidden.
        host.window.show();
        host.settle();
    }
    testing::runEventsWhile([&] { return !released(); });
    EXPECT_TRUE(released()) << "the last timeline gone, the cache holds nothing";
    TaskHandle::drain(5s);
}

TEST(VideoEditorTimeline, GapClickSelectsAndDeleteGapCloses)
{
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track(VideoEditorMediaKind::audio);
    builder.clip(track, 3);
    const Uuid after = builder.clip(track, 2, 5);
    TimelineHost host(builder);
    // Set as if the project name were being typed. The click below has to clear it, or keys such
    // as Delete would stay with the name.
    host.state.projectNameIsFocused = true;
    auto& lane = host.lane(0);
    // The gap is 3 to 5 s, and 20 points left of the second clip lie within it. A gap has no id
    // and is known by the clip that ends it.
    QTest::mouseClick(&lane, Qt::LeftButton, {}, TimelineHost::at(lane.clipRect(after).left() - 20));
    EXPECT_EQ(host.editor.selectedGapBeforeClipID.peek(), after);
    EXPECT_FALSE(host.state.projectNameIsFocused) << "a click on the timeline takes the keyboard from the name";
    auto menu = lane.contextMenuAt(TimelineHost::at(lane.clipRect(after).left() - 20));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Delete gap"));
    // The clip after the gap moves up to the end of the one before, from 5 s to 3 s.
    menu->actions()[0]->trigger();
    EXPECT_DOUBLE_EQ(host.editor.timelineStart(after).value_or(-1), 3);
}

// The painted gaps reach assistive technology as buttons "Timeline gap" with their length; pressing one
// selects it, as a click does.
TEST(VideoEditorTimeline, GapsAreAccessibleButtonsWithTheirLength)
{
    // The application comes before the locale: on Unix, creating it sets the process's locale from
    // the environment and would undo the "C" set below.
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track(VideoEditorMediaKind::audio);
    builder.clip(track, 3);
    const Uuid second = builder.clip(track, 2, 5);
    // The clips take 0 to 3, 5 to 7 and 9.25 to 10.25 s, which leaves gaps of 2 and 2.25 s. The
    // first clip starts at 0 and has none before it.
    const Uuid third = builder.clip(track, 1, 9.25);
    TimelineHost host(builder);
    auto& lane = host.lane(0);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&lane);
    ASSERT_NE(reader, nullptr);
    std::vector<QAccessibleInterface*> gaps;
    for (int i = 0; i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        if (child && child->text(QAccessible::Name) == QStringLiteral("Timeline gap"))
            gaps.push_back(child);
    }
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0]->text(QAccessible::Value), QStringLiteral("2.00 s"));
    EXPECT_EQ(gaps[1]->text(QAccessible::Value), QStringLiteral("2.25 s"));
    EXPECT_EQ(gaps[0]->role(), QAccessible::Button);
    EXPECT_TRUE(gaps[1]->rect().intersects(QRect(lane.mapToGlobal(QPoint(0, 0)), lane.size())));
    EXPECT_FALSE(gaps[1]->state().selected);
    QAccessibleActionInterface* action = gaps[1]->actionInterface();
    ASSERT_NE(action, nullptr);
    // The press action is what a screen reader calls, so the selection is reached without a mouse
    // event.
    action->doAction(QAccessibleActionInterface::pressAction());
    host.settle();
    EXPECT_EQ(host.editor.selectedGapBeforeClipID.peek(), third);
    // The parts found earlier answer for the present state: the same pointer that said unselected
    // before the press now says selected.
    EXPECT_TRUE(gaps[1]->state().selected);
    EXPECT_FALSE(gaps[0]->state().selected);
    (void)second;
}

// Each painted clip reaches assistive technology as its title with its kind and length, with its two trim
// handles and its level badge; pressing the badge mutes or unmutes the clip, as a click does.
TEST(VideoEditorTimeline, ClipsTrimHandlesAndLevelBadgesAreAccessible)
{
    VideoEditorProjectBuilder builder;
    const Uuid track = builder.track(VideoEditorMediaKind::audio);
    const Uuid clip = builder.clip(track, 75.9);
    const std::string title = builder.clips()[0].title;
    TimelineHost host(builder);
    auto& lane = host.lane(0);
    ASSERT_NE(QAccessible::queryAccessibleInterface(&lane), nullptr);
    // Looked up by name on each use, because the badge changes its name with the clip's level and
    // a part held from before may no longer be the one meant.
    const auto named = [&](const QString& name) { return accessiblePart(lane, name); };
    const QRect laneRect(lane.mapToGlobal(QPoint(0, 0)), lane.size());
    QAccessibleInterface* body = named(QString::fromStdString(title));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(QAccessible::Value), QStringLiteral("AUDIO, 1:15"));
    EXPECT_TRUE(laneRect.contains(body->rect()));
    // The handles are grips and the badge is a button, and all three have to lie within the clip's
    // own rectangle.
    const struct {
        const char* name;
        QAccessible::Role role;
    } parts[] = {{"Adjust clip start", QAccessible::Grip}, {"Adjust clip end", QAccessible::Grip},
        {"Mute clip", QAccessible::Button}};
    for (const auto& p : parts) {
        QAccessibleInterface* part = named(QString::fromLatin1(p.name));
        ASSERT_NE(part, nullptr) << p.name;
        EXPECT_EQ(part->role(), p.role) << p.name;
        EXPECT_TRUE(body->rect().contains(part->rect())) << p.name;
    }
    EXPECT_LT(named(QStringLiteral("Adjust clip start"))->rect().center().x(),
        named(QStringLiteral("Adjust clip end"))->rect().center().x());

    EXPECT_FALSE(body->state().selected);
    // Pressing the badge selects the clip as well as muting it, which the selection check after it
    // relies on.
    named(QStringLiteral("Mute clip"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    host.settle();
    EXPECT_EQ(host.editor.selectedClipID.peek(), clip);
    EXPECT_EQ(host.editor.clips.peek()[0].volume, 0);
    // The name says what a press will do, so a muted clip offers "Unmute clip". Pressing that
    // brings the volume back to 1.
    QAccessibleInterface* unmute = named(QStringLiteral("Unmute clip"));
    ASSERT_NE(unmute, nullptr);
    EXPECT_TRUE(named(QString::fromStdString(title))->state().selected);
    unmute->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    host.settle();
    EXPECT_EQ(host.editor.clips.peek()[0].volume, 1);
}

TEST(VideoEditorTimeline, TrimHandlesMoveEitherEdgeAsOneUndoStepAndAltBypassesSnapping)
{
    struct Case {
        const char* name;
        bool leading;
        int dx; // points, at 100 points per second
        Qt::KeyboardModifiers modifiers;
        double trimStart;
        double trimEnd;
    };
    // An 8-second clip on the video track; an audio clip from 5 to 7 s gives an edge at 5 s to snap to.
    for (const Case& c : {Case{"leading, 2 s in", true, 200, {}, 2, 0}, Case{"trailing, 1 s in", false, -100, {}, 0, 1},
             Case{"trailing onto the edge at 5 s", false, -295, {}, 0, 3},
             // With Alt the edge stays off the clip edge, on the nearest frame (30 per second).
             Case{"trailing near the edge with Alt", false, -294, Qt::AltModifier, 0, 8 - 152 / 30.0},
             Case{"leading onto the edge at 5 s", true, 504, {}, 5, 0},
             Case{"leading near the edge with Alt", true, 504, Qt::AltModifier, 151 / 30.0, 0}}) {
        SCOPED_TRACE(c.name);
        VideoEditorProjectBuilder builder;
        const Uuid video = builder.track();
        const Uuid audio = builder.track(VideoEditorMediaKind::audio);
        const Uuid clip = builder.clip(video, 8);
        builder.clip(audio, 2, 5);
        TimelineHost host(builder, 72 + 800); // 100 points per second
        auto& lane = host.lane(0);
        const QRectF drawn = lane.clipRect(clip);
        // The middle of the handle of 14 points. The edge moves by the distance dragged, so it
        // does not jump to the pointer at the press.
        const double x = c.leading ? drawn.left() + 7 : drawn.right() - 7;
        // Compared after the drag, which makes several moves: a step for each of them would raise
        // the depth by more than one.
        const int depth = host.editor.undoDepth();
        drag(lane, TimelineHost::at(x), TimelineHost::at(x + c.dx), c.modifiers);
        // Found again after the drag, because the edits may have replaced the clips the earlier
        // pointers led to.
        const VideoEditorClip* trimmed = builder.find(clip);
        ASSERT_NE(trimmed, nullptr);
        EXPECT_NEAR(trimmed->trimStart, c.trimStart, 1e-6);
        EXPECT_NEAR(trimmed->trimEnd, c.trimEnd, 1e-6);
        EXPECT_EQ(host.editor.selectedClipID.peek(), clip);
        EXPECT_EQ(host.editor.undoDepth(), depth + 1) << "one step for the whole drag";
        EXPECT_FALSE(lane.trimGesture());
        // One undo has to bring back both trims, which shows that the step holds the state from
        // before the press and not the one before the last move.
        host.editor.undo();
        EXPECT_EQ(builder.find(clip)->trimStart, 0);
        EXPECT_EQ(builder.find(clip)->trimEnd, 0);
    }
}

TEST(VideoEditorTimeline, LeadingTrimKeepsTheSlotWhileDraggingAndAPressAloneChangesNothing)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const Uuid first = builder.clip(video, 8);
    const Uuid second = builder.clip(video, 2);
    TimelineHost host(builder, 72 + 1000); // 10 s over 1,000 points
    auto& lane = host.lane(0);
    const double secondLeft = lane.clipRect(second).left();
    const QPoint grip = TimelineHost::at(lane.clipRect(first).left() + 7);
    // The button stays down over the next checks, so the lane can be looked at in the middle of a
    // trim.
    QTest::mousePress(&lane, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(150, 0), lane.mapToGlobal(grip + QPoint(150, 0)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&lane, &move);
    host.settle();
    EXPECT_NEAR(builder.find(first)->trimStart, 1.5, 1e-6);
    // 1.5 s are trimmed, yet the second clip stays at 800 and the first ends there: its start is
    // drawn further right and the lane does not close up under the pointer.
    EXPECT_DOUBLE_EQ(lane.clipRect(second).left(), secondLeft) << "later clips stay put during a leading trim";
    EXPECT_DOUBLE_EQ(lane.clipRect(first).right(), secondLeft);
    QTest::mouseRelease(&lane, Qt::LeftButton, {}, grip + QPoint(150, 0));
    host.settle();
    // The first clip now lasts 6.5 s, and at the unchanged 100 points per second the second one
    // starts at 650.
    EXPECT_DOUBLE_EQ(lane.clipRect(second).left(), 650) << "after the drag the lane closes up";

    const int depth = host.editor.undoDepth();
    // A press and release on the trailing handle without a move. It selects the clip, but must
    // leave no undo step behind.
    QTest::mouseClick(&lane, Qt::LeftButton, {}, TimelineHost::at(lane.clipRect(second).right() - 3));
    EXPECT_EQ(host.editor.undoDepth(), depth);
    EXPECT_EQ(host.editor.selectedClipID.peek(), second);
}

TEST(VideoEditorTimeline, SplitToolCutsAtTheClickAndTheBadgeMutes)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const Uuid clip = builder.clip(video, 10, std::nullopt, {.hasAudio = true});
    TimelineHost host(builder);
    auto& lane = host.lane(0);
    host.editor.tool = VideoEditorTool::split;
    host.settle();
    QTest::mouseClick(&lane, Qt::LeftButton, {}, TimelineHost::at(400));
    ASSERT_EQ(host.editor.clips.peek().size(), 2u);
    // Point 400 at 100 points per second cuts at 4 s: 4 s before the cut and 6 after it, with the
    // later part selected.
    EXPECT_NEAR(host.editor.clips.peek()[0].timelineDuration(), 4, 1e-6);
    EXPECT_NEAR(host.editor.clips.peek()[1].timelineDuration(), 6, 1e-6);
    EXPECT_EQ(host.editor.selectedClipID.peek(), host.editor.clips.peek()[1].id);

    // Back to the select tool, or the click on the badge would be taken as another cut.
    host.editor.tool = VideoEditorTool::select;
    host.settle();
    const QRectF second = lane.clipRect(host.editor.clips.peek()[1].id);
    // The badge stands 8 points above the body's bottom, left of the percentage.
    VideoEditorTimelineLane::Hit badge;
    // The badge's place depends on the width of the percentage beside it, so it is searched for
    // from the trailing handle leftwards, a point at a time, at a height inside it.
    for (double x = second.right() - 14; x > second.left() && badge.area != VideoEditorTimelineLane::Area::levelBadge;
         --x)
        badge = lane.hitTest(QPointF(x, 69 - 8 - 9));
    ASSERT_EQ(badge.area, VideoEditorTimelineLane::Area::levelBadge);
    EXPECT_LT(badge.rect.right(), second.right() - 14 - 7 - 10) << "the percentage fits beside it";
    QTest::mouseClick(&lane, Qt::LeftButton, {}, badge.rect.center().toPoint());
    EXPECT_EQ(host.editor.clips.peek()[1].volume, 0);
    // The part before the cut keeps the old id and its volume: muting reaches just the clip whose
    // badge was pressed.
    EXPECT_EQ(host.editor.clips.peek()[0].id, clip);
    EXPECT_EQ(host.editor.clips.peek()[0].volume, 1);
}

TEST(VideoEditorTimeline, DropsImportFilesToTheLaneAndMoveDraggedClips)
{
    VideoEditorProjectBuilder builder;
    const Uuid first = builder.track();
    const Uuid second = builder.track();
    const Uuid moved = builder.clip(first, 3);
    const Uuid stays = builder.clip(first, 2);
    const Uuid other = builder.clip(second, 4);
    VideoMediaInfo info;
    info.duration = 6;
    info.videoTracks = 1;
    info.width = 320;
    info.height = 180;
    // The file does not exist. Its length and size are registered under the path, and the import
    // asks the builder's media for them.
    builder.media->addMedia("/media/new.mov", info);
    TimelineHost host(builder);

    // A file from the file manager goes onto the lane's own track.
    QMimeData files;
    // One local file and one web address, with text beside them. One clip is expected from all
    // this: the address is not imported, and the files come before the text.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/new.mov")), QUrl(QStringLiteral("https://x.invalid/a"))});
    files.setText(QStringLiteral("ignored"));
    drop(host.lane(1), TimelineHost::at(900), files);
    // The import goes on after the drop has returned, so events run until the model says it is
    // done.
    testing::runEventsWhile([&] { return host.editor.isImporting.peek(); });
    const auto onSecond = host.editor.clipsOnTrack(second);
    ASSERT_EQ(onSecond.size(), 2u) << host.editor.feedback.peek().value_or("");
    EXPECT_EQ(onSecond[1].url, "/media/new.mov");
    host.settle();

    // A dragged clip dropped on another lane moves there; text that is no clip changes nothing.
    const auto payload = VideoEditorTimelineLane::clipDragData(moved);
    EXPECT_EQ(payload->text(), QString::fromStdString("videoEditorClip:" + moved.toString()));
    // Extent 5 s makes 200 points per second, and 2 points past the left edge of the other clip
    // are close enough to its start for the moved clip to go in front of it.
    drop(host.lane(1), host.lane(1).clipRect(other).topLeft().toPoint() + QPoint(2, 30), *payload);
    EXPECT_EQ(builder.find(moved)->trackID, second);
    EXPECT_EQ(host.editor.clipsOnTrack(second).front().id, moved) << "dropped in front of the clip it landed on";
    host.settle();
    QMimeData notAClip;
    notAClip.setText(QStringLiteral("videoEditorClip:not-a-uuid"));
    // A copy of the clips as they are, compared whole after the drop, so any change to any of them
    // would show.
    const auto clipsBefore = host.editor.clips.peek();
    // The prefix is enough for the lane to take the drop, though the id cannot be read and nothing
    // changes. Data with neither files nor text is refused.
    EXPECT_TRUE(host.lane(0).acceptDrop(notAClip, 1));
    EXPECT_EQ(host.editor.clips.peek(), clipsBefore);
    EXPECT_FALSE(host.lane(0).acceptDrop(QMimeData(), 1));

    // A clip dropped on a track header goes to the end of that track.
    QWidget* headers = host.timeline->headerColumn();
    const auto back = VideoEditorTimelineLane::clipDragData(moved);
    // Here the clip comes after the one already there, where on the lane the point of the drop
    // decided its place.
    drop(*headers, host.timeline->trackHeaderRect(0).center().toPoint(), *back);
    EXPECT_EQ(host.editor.clipsOnTrack(first).back().id, moved);
    EXPECT_EQ(host.editor.clipsOnTrack(first).front().id, stays);
}

TEST(VideoEditorTimeline, ClipMenuFollowsKindModeAndCurrentValues)
{
    // Made before the locale is set, because creating the application on Unix takes the locale
    // from the environment.
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const Uuid audio = builder.track(VideoEditorMediaKind::audio);
    const Uuid movie = builder.clip(video, 4, std::nullopt, {.hasAudio = true});
    const Uuid sound = builder.clip(audio, 4);
    // Set on the builder's clips before the host builds them, so that the menu has a level of 150%
    // and a flip to mark.
    builder.clips()[0].includesAudio = true;
    builder.clips()[0].volume = 1.5;
    builder.clips()[0].orientation.flippedHorizontally = true;
    TimelineHost host(builder);
    const auto titles = [](QMenu& menu) {
        QStringList list;
        for (QAction* action : menu.actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    const auto symbolOf = [](QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action->property("symbol").toString();
        }
        return QString();
    };
    auto menu = host.lane(0).contextMenuAt(host.lane(0).clipRect(movie).center());
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu),
        (QStringList{QString::fromStdString(builder.find(movie)->title), "-", "Audio Level", "Fade In", "Fade Out",
            "Rotate 90° Clockwise", "Flip Horizontally", "Opacity", "Detach Audio", "-", "Copy Clip", "Paste Clip", "-",
            "Remove Clip"}));
    // The level's symbol follows the volume of 1.5, and within the submenu the current value
    // carries a checkmark in place of its speaker symbol.
    EXPECT_EQ(symbolOf(*menu, "Audio Level"), "speaker.wave.3.fill");
    EXPECT_EQ(symbolOf(*menu, "Flip Horizontally"), "checkmark");
    // Entries 0 and 1 are the title and a separator, so the levels are entry 2 and the fade in is
    // entry 3.
    QMenu* levels = menu->actions()[2]->menu();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(titles(*levels), (QStringList{"0%", "25%", "50%", "75%", "100%", "150%", "200%", "250%", "300%"}));
    EXPECT_EQ(symbolOf(*levels, "150%"), "checkmark");
    EXPECT_EQ(symbolOf(*levels, "100%"), "speaker.wave.2.fill");
    QMenu* fadeIn = menu->actions()[3]->menu();
    EXPECT_EQ(titles(*fadeIn), (QStringList{"None", "0.25 s", "0.50 s", "1.00 s", "2.00 s"}));
    EXPECT_EQ(symbolOf(*fadeIn, "None"), "checkmark");
    // Entry 3 of the fades is "1.00 s". The fade has to reach the clip although the clip was not
    // selected first.
    fadeIn->actions()[3]->trigger();
    EXPECT_DOUBLE_EQ(builder.find(movie)->fadeIn, 1);
    EXPECT_EQ(host.editor.selectedClipID.peek(), std::nullopt) << "the menu does not select";

    // Audio clips, and video clips in the audio workspace, have no picture entries.
    auto soundMenu = host.lane(1).contextMenuAt(host.lane(1).clipRect(sound).center());
    // The 14 entries of the video clip less rotating, flipping, opacity and detaching.
    EXPECT_EQ(titles(*soundMenu).size(), 10);
    host.editor.isAudioMode = true;
    host.settle();
    // The video track has sound, so it keeps its lane in audio mode and its clip can still be
    // asked for a menu.
    auto audioModeMenu = host.lane(0).contextMenuAt(host.lane(0).clipRect(movie).center());
    EXPECT_FALSE(titles(*audioModeMenu).contains("Rotate 90° Clockwise"));
    audioModeMenu->actions().back()->trigger();
    EXPECT_EQ(builder.find(movie), nullptr);
}

// The words of a text clip (the assistant may write them) and of a caption (an imported file's) read on
// their lanes as they are written: a directional override does not turn "SSEN 0001" into "1000 NESS".
TEST(VideoEditorTimeline, TextAndCaptionLanesShowTheirWordsAsWritten)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    builder.clip(video, 10);
    const Uuid title = builder.text(1, 4);
    builder.caption(5, 9);
    TimelineHost host(builder);
    host.editor.duration = 10;
    host.settle();
    VideoEditorTextTimelineLane& textLane = *host.timeline->textLane();
    ASSERT_NE(host.timeline->captionLane(), nullptr);
    VideoEditorCaptionLane& captionLane = *host.timeline->captionLane();
    // Writes the same words to the text clip and to the caption and returns a picture of each. The
    // lists are copied, changed and assigned whole, so the model announces the change.
    const auto shown = [&](const std::string& words) {
        auto texts = host.editor.textClips.peek();
        texts[0].text = words;
        host.editor.textClips = texts;
        auto captions = host.editor.captions.peek();
        captions[0].text = words;
        host.editor.captions = captions;
        host.settle();
        return std::pair{
            textLane.grab(textLane.blockRect(title).toAlignedRect()).toImage(), captionLane.grab().toImage()};
    };
    const auto plain = shown("Pay SSEN 0001");
    // U+202E asks for right-to-left order until U+202C ends it. If the lanes obeyed, the words
    // would look like "Pay 1000 NESS".
    const auto overridden = shown("Pay \u202ESSEN 0001\u202C");
    EXPECT_TRUE(overridden.first == plain.first) << "the text clip";
    EXPECT_TRUE(overridden.second == plain.second) << "the caption";
    // The counter-check: words truly written in that order must give other pictures. Otherwise
    // lanes that drew no text would pass the two comparisons above.
    const auto reversed = shown("Pay 1000 NESS");
    EXPECT_FALSE(reversed.first == plain.first) << "the lanes' pictures show their words";
    EXPECT_FALSE(reversed.second == plain.second);
}

TEST(VideoEditorTimeline, TextClipsDragSnappedAndShiftKeepsTheMediaSelection)
{
    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const Uuid clip = builder.clip(video, 10);
    const Uuid title = builder.text(1, 2);
    TimelineHost host(builder); // 100 points per second
    host.editor.duration = 10;
    host.editor.selectClip(clip);
    VideoEditorTextTimelineLane& lane = *host.timeline->textLane();
    const QRectF block = lane.blockRect(title);
    EXPECT_DOUBLE_EQ(block.left(), 100);
    EXPECT_DOUBLE_EQ(block.width(), 200);

    // Shift keeps the media clip selected so the two can be interlinked.
    QTest::mouseClick(&lane, Qt::LeftButton, Qt::ShiftModifier, block.center().toPoint());
    EXPECT_EQ(host.editor.selectedTextClipID.peek(), title);
    EXPECT_EQ(host.editor.selectedClipID.peek(), clip);

    // 250 points right: 3.5 s; 296 points: 3.96 s snaps to the clip edge... none there, so the drag
    // onto the playhead at 4 s snaps to it.
    host.editor.seek(4);
    // From 1 s, 296 points lead to 3.96 s. That is 0.04 s from the playhead and within the
    // magnet's reach of 0.07 s.
    drag(lane, block.center().toPoint(), block.center().toPoint() + QPoint(296, 0));
    EXPECT_NEAR(host.editor.textClips.peek()[0].timelineStart, 4, 1e-9);
    // 2,000 points to the left would be 20 s before the clip's start. The clip stops at 0, and the
    // pointer may leave the lane meanwhile.
    drag(lane, lane.blockRect(title).center().toPoint(), lane.blockRect(title).center().toPoint() + QPoint(-2000, 0));
    EXPECT_EQ(host.editor.textClips.peek()[0].timelineStart, 0) << "stops at the start";
    EXPECT_EQ(host.editor.selectedClipID.peek(), std::nullopt) << "a plain press selects the text clip alone";
    const auto menu = lane.contextMenuAt(lane.blockRect(title).center());
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Title", "Fade In", "Fade Out", "Duplicate Clip", "-", "Remove Clip"}));
}

// A text clip's block shows its text on one line: the lines of a text of two read as one.
TEST(VideoEditorTimeline, ATextClipsBlockShowsItsTextOnOneLine)
{
    VideoEditorProjectBuilder builder;
    builder.track();
    const Uuid title = builder.text(0, 4);
    TimelineHost host(builder); // 100 points per second
    VideoEditorTextTimelineLane& lane = *host.timeline->textLane();
    const auto shown = [&](const std::string& text) {
        host.editor.textClips.mutate([&](std::vector<VideoEditorTextClip>& clips) { clips[0].text = text; });
        quillfen::testing::runEventsFor(std::chrono::milliseconds(20));
        return lane.grab(lane.blockRect(title).toAlignedRect()).toImage();
    };
    // The line break is drawn as a space, so the two pictures have to be equal in every pixel.
    EXPECT_EQ(shown("Harbour\nat dusk"), shown("Harbour at dusk"));
}

TEST(VideoEditorTimeline, PlayheadDragAndScrubBarSeek)
{
    VideoEditorProjectBuilder builder;
    builder.clip(builder.track(), 10);
    TimelineHost host(builder);
    QWidget* playhead = host.timeline->playhead();
    EXPECT_FALSE(playhead->isVisible()) << "no playhead while the duration is 0";
    // Set after the window is shown: the playhead has to appear on the change of the duration
    // alone.
    host.editor.duration = 10;
    host.settle();
    ASSERT_TRUE(playhead->isVisible());
    // The playhead's line stands 6 points inside its widget, so time 0 puts the widget at -6 and
    // 2.5 s put it at 250 - 6. The press below at x 6 is on the line.
    EXPECT_EQ(playhead->x(), -6);
    drag(*playhead, QPoint(6, 40), QPoint(6 + 250, 40));
    EXPECT_NEAR(host.editor.currentTime.peek(), 2.5, 1e-9);
    // The start time is kept only during a drag. Left behind, it would make the next drag count
    // from an old place.
    EXPECT_FALSE(host.state.playheadDragStartTime);
    host.settle();
    EXPECT_EQ(playhead->x(), 250 - 6);
    QTest::mouseClick(host.timeline->scrubBar(), Qt::LeftButton, {}, QPoint(700, 7));
    // Point 700 is 7 s. The tolerance allows for the scrub bar's own rounding of the click.
    EXPECT_NEAR(host.editor.currentTime.peek(), 7.0, 0.02);
}

// Toolbar

namespace {

// Shows a toolbar above a text field in a window that is active, since shortcuts and keyboard
// focus need one. The field stands in for the places where a user types. As with the timeline's
// host, the builder must outlive it.
struct ToolbarHost {
    explicit ToolbarHost(VideoEditorProjectBuilder& builder)
        : editor(builder.build())
    {
        toolbar = new VideoEditorTimelineToolbar(editor, colors, state, &window);
        field = new QLineEdit(&window);
        // The field takes the keyboard only when a test gives it.
        field->setFocusPolicy(Qt::ClickFocus);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(toolbar);
        column->addWidget(field);
        window.resize(700, 90);
        window.show();
        window.activateWindow();
        // Activation takes a while and the shortcuts do not fire before it, so the host waits for
        // it and reports a window that never became active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void key(int code, Qt::KeyboardModifiers modifiers = {})
    {
        // A key goes to the widget with the focus, or to the window when none has it, which is the
        // way a real key press takes.
        QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, static_cast<Qt::Key>(code), modifiers);
        settle();
    }
    bool enabled(const char* name) const { return toolbar->button(QString::fromLatin1(name))->isEnabled(); }
    // Asks whether the button would show within the toolbar, so the answer does not depend on the
    // window being on screen.
    bool shown(const char* name) const { return toolbar->button(QString::fromLatin1(name))->isVisibleTo(toolbar); }

    // First among the members, so that the application exists before the window is built.
    bool application = (testing::ensureWidgetApplication("videoeditor_tests", "offscreen"), true);
    VideoEditorModel& editor;
    VideoEditorWorkbenchState state{false};
    QWidget window;
    VideoEditorTimelineToolbar* toolbar = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST(VideoEditorTimelineToolbar, ButtonsFollowTheProjectSelectionAndMode)
{
    VideoEditorProjectBuilder empty(true);
    ToolbarHost host(empty);
    // Without a clip there is nothing to play, copy, delete or put a text over. Snapping and the
    // tools are settings and stay available.
    for (const char* name : {"previousFrame", "playPause", "nextFrame", "duplicate", "addText", "interlink", "delete"})
        EXPECT_FALSE(host.enabled(name)) << name;
    for (const char* name : {"snapping", "selectTool", "splitTool"})
        EXPECT_TRUE(host.enabled(name)) << name;
    EXPECT_FALSE(host.enabled("undo"));

    host.toolbar->button("snapping")->click();
    host.settle();
    // Snapping is on at first. The click turns it off, and the state is read out as the button's
    // description while its name stays the same.
    EXPECT_FALSE(host.editor.snappingEnabled.peek());
    EXPECT_EQ(host.toolbar->button("snapping")->accessibleDescription(), QStringLiteral("Off"));
    EXPECT_EQ(host.toolbar->button("snapping")->accessibleName(), QStringLiteral("Timeline snapping"));

    VideoEditorProjectBuilder withClips;
    const Uuid video = withClips.track();
    const Uuid audio = withClips.track(VideoEditorMediaKind::audio);
    const Uuid movie = withClips.clip(video, 4);
    withClips.clip(audio, 4);
    const Uuid title = withClips.text(0, 1);
    ToolbarHost project(withClips);
    EXPECT_TRUE(project.enabled("playPause"));
    // While the composition is being rebuilt, playing and stepping are off even though the project
    // has clips.
    project.editor.isRebuilding = true;
    project.settle();
    EXPECT_FALSE(project.enabled("playPause"));
    EXPECT_FALSE(project.enabled("nextFrame"));
    project.editor.isRebuilding = false;
    project.editor.selectClip(movie);
    // Added to the selection, so the video clip stays selected. The pair is what turns the
    // interlink button on.
    project.editor.selectTextClip(title, true);
    project.settle();
    EXPECT_TRUE(project.enabled("interlink"));
    project.toolbar->button("interlink")->click();
    project.settle();
    // The link is kept on the text clip and names the video clip, and it can be undone like any
    // other edit.
    EXPECT_EQ(project.editor.textClips.peek()[0].linkedClipID, movie);
    EXPECT_TRUE(project.enabled("undo"));
    project.editor.isAudioMode = true;
    project.settle();
    // Steps by frames, texts and their links belong to the picture, so these buttons are hidden in
    // audio mode and not just disabled.
    for (const char* name : {"previousFrame", "nextFrame", "addText", "interlink"})
        EXPECT_FALSE(project.shown(name)) << name;
    for (const char* name : {"playPause", "snapping", "undo", "selectTool", "splitTool", "duplicate", "delete"})
        EXPECT_TRUE(project.shown(name)) << name;
}

TEST(VideoEditorTimelineToolbar, KeysActUnlessAFieldIsBeingTyped)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // What the key did: checked on the editor after it.
        std::function<bool(VideoEditorModel&, VideoEditorProjectBuilder&)> acted;
    };
    // The project of each case has two clips with the first selected, so a duplicate makes 3 and a
    // deletion leaves 1. The undone edit is the volume, set to 0.5 and back at 1 after it.
    const std::vector<Case> cases{
        {"A picks the select tool", Qt::Key_A, {},
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.tool.peek() == VideoEditorTool::select; }},
        {"S picks the split tool", Qt::Key_S, {},
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.tool.peek() == VideoEditorTool::split; }},
        {"Ctrl+D duplicates", Qt::Key_D, Qt::ControlModifier,
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.clips.peek().size() == 3; }},
        {"Backspace deletes", Qt::Key_Backspace, {},
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.clips.peek().size() == 1; }},
        {"Delete deletes", Qt::Key_Delete, {},
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.clips.peek().size() == 1; }},
        {"Ctrl+Z undoes", Qt::Key_Z, Qt::ControlModifier,
            [](VideoEditorModel& e, VideoEditorProjectBuilder&) { return e.clips.peek()[0].volume == 1; }},
    };
    for (const Case& c : cases) {
        // Each key is tried freely and under each of the two typing flags, in a new project each
        // time, so no case sees what another did.
        for (const char* typing : {"", "project name", "text clip"}) {
            SCOPED_TRACE(std::string(c.name) + (*typing ? std::string(" while typing in the ") + typing : ""));
            VideoEditorProjectBuilder builder;
            const Uuid video = builder.track();
            const Uuid first = builder.clip(video, 4);
            builder.clip(video, 3);
            ToolbarHost host(builder);
            // Starts from the other tool for the A key, and from the select tool for the rest, so
            // that picking a tool is a visible change.
            host.editor.tool = c.key == Qt::Key_A ? VideoEditorTool::split : VideoEditorTool::select;
            host.editor.setVolume(0.5, first); // something to undo
            host.editor.selectClip(first);
            host.settle();
            // The flags alone hold the keys back: nothing here has the keyboard that would take them.
            if (*typing) {
                (std::string(typing) == "project name" ? host.state.projectNameIsFocused
                                                       : host.state.textEditorIsFocused)
                    = true;
                host.state.notify();
                host.settle();
            }
            host.key(c.key, c.modifiers);
            // One comparison for both ways: without typing the key must have acted, and while
            // typing it must have changed nothing.
            EXPECT_EQ(c.acted(host.editor, builder), !*typing);
        }
    }

    // Typed into a focused field, the letters are text.
    VideoEditorProjectBuilder builder;
    builder.clip(builder.track(), 4);
    ToolbarHost host(builder);
    // Here the field really has the focus, and its text shows that both letters reached it.
    host.field->setFocus();
    host.state.projectNameIsFocused = true;
    host.state.notify();
    host.settle();
    host.key(Qt::Key_S);
    host.key(Qt::Key_A);
    EXPECT_EQ(host.field->text(), QStringLiteral("sa"));
    EXPECT_EQ(host.editor.tool.peek(), VideoEditorTool::select);
}

TEST(VideoEditorTimelineToolbar, TheApplicationsEditorAndAppearanceDriveTheRegions)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory support;
    auto clock = std::make_shared<ManualClock>();
    // Held by a pointer so that it can be destroyed by hand at the end, after the widgets that
    // refer to it and before the wait for its tasks.
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    {
        VideoEditorWorkbenchState state(false);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* toolbar = new VideoEditorTimelineToolbar(*model, state);
        auto* timeline = new VideoEditorTimeline(*model, state);
        column->addWidget(toolbar);
        column->addWidget(timeline);
        window.resize(900, 400);
        window.show();
        QCoreApplication::processEvents();
        VideoEditorModel& editor = model->videoEditor();
        // Compares with the model's own list, so the check holds whatever tracks a new editor
        // starts with.
        EXPECT_EQ(timeline->lanes().size(), editor.timelineTracks().size());
        const auto inkOf = [&](bool dark) { return DesktopDashboardPalette::forDarkDesktopAppearance(dark).ink; };
        for (const bool dark : {true, false}) {
            model->usesDarkDesktopAppearance = dark;
            QCoreApplication::processEvents();
            // The style sheet has to hold the colour with its opacity in the #AARRGGBB form. Both
            // appearances are tried in turn, so the second pass shows a toolbar already on screen
            // changing.
            EXPECT_TRUE(toolbar->timecode()->styleSheet().contains(
                videoEditorOpacity(inkOf(dark), secondaryTextOpacity).name(QColor::HexArgb)))
                << toolbar->timecode()->styleSheet().toStdString();
        }
        // The output meters stand in the toolbar before the timecode and count as a meter on screen.
        VideoEditorOutputMeters* meters = toolbar->outputMeters();
        ASSERT_NE(meters, nullptr);
        EXPECT_TRUE(meters->isVisible());
        EXPECT_LT(meters->geometry().right(), toolbar->timecode()->geometry().left());
        // Counts the meters on screen. It has to fall back to 0 when the toolbar is hidden, or the
        // model would go on metering for nobody.
        EXPECT_EQ(editor.meterUsers.peek(), 1);
        // Moved to the other tool first, so the click below has something to change in the
        // application's editor.
        editor.tool = VideoEditorTool::split;
        QCoreApplication::processEvents();
        toolbar->button("selectTool")->click();
        EXPECT_EQ(editor.tool.peek(), VideoEditorTool::select);
        toolbar->hide();
        EXPECT_EQ(editor.meterUsers.peek(), 0) << "a hidden toolbar meters nothing";
    }
    // The block above has destroyed the widgets. The model goes next, and then the tasks it
    // started are given up to five seconds to finish.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::timeline_test
