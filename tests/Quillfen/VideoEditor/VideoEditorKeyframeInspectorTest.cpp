// The keyframe inspector, its graphs and easing handles: what they show for the selected clip, and
// what pointer gestures on them do to the model's keyframes, base speed and undo history. Pictures of
// the inspector are kept under the build folder's test-artifacts.
#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeInspector.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEasingHandles.h"
#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeGraph.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace quillfen::keyframe_inspector_test {

using namespace std::chrono_literals;
using P = VideoEditorKeyframeProperty;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_KEYFRAME_INSPECTOR_SCREENSHOT_CHILD";
const QColor ink(230, 236, 242);
const QColor accent(10, 132, 255);

// Sends one event synchronously at a point in the widget's own coordinates. The default `buttons`
// suits presses and moves; for a release, pass `Qt::NoButton`, since no button is held afterwards.
// If the widget has moved since the press, the same local point is a different place on the
// screen; `drag` handles that case.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Presses at `from`, moves the pointer by each of `path` (from where it was pressed, on the screen:
// the widget may move under it) and releases where it ends.
void drag(QWidget& widget, QPointF from, std::initializer_list<QPointF> path)
{
    mouse(widget, QEvent::MouseButtonPress, from);
    const QPointF origin = widget.mapToGlobal(from);
    // The pointer is tracked in global coordinates and mapped back for each event. A diamond
    // follows its own drag, so fixed local coordinates would count its movement a second time.
    QPointF global = origin;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget.mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    };
    // Steps are offsets from the press, not from the previous step: {0, -4}, {0, -7} ends 7 points
    // up, not 11. An empty path sends a press and a release at the same point, which is a plain
    // click.
    for (const QPointF& step : path) {
        global = origin + step;
        send(QEvent::MouseMove, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Gives each keyframe a fresh id. The curve keeps its default handles, (0.33, 0) and (0.67, 1),
// which tests below rely on, and `eased` alone is set from the argument.
VideoEditorKeyframe keyframe(double time, double value, double y = 0, bool eased = false)
{
    VideoEditorKeyframe made{Uuid::random(), time, value, y, {}};
    made.curve.eased = eased;
    return made;
}

template <typename T = QWidget> T* child(const QWidget& parent, const char* name)
{
    // Searches all descendants by object name and type and gives null when none matches, so a
    // renamed widget makes callers dereference null.
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// A project with one selected video clip of `seconds` shaped by `shape`, and a graph of `property`
// on it laid out 318 points wide (a 300 × 92 drawing region).
struct GraphFixture {
    testing::VideoEditorEditing editing;
    Uuid clipID;
    // Declared after `editing`, so it is destroyed first: the graph is built on that project's
    // model, which has to outlive it.
    std::unique_ptr<VideoEditorKeyframeGraph> graph;

    GraphFixture(P property, double seconds, const std::function<void(VideoEditorClip&)>& shape)
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        clipID = editing.addClip(seconds, VideoEditorMediaKind::video, shape);
        editing.build();
        editing.model.selectClip(clipID);
        // Building and selecting are setup. Clearing here lets tests compare `undoDepth()` with
        // absolute counts starting at 0.
        editing.model.clearUndoHistory();
        graph = std::make_unique<VideoEditorKeyframeGraph>(editing.model, editing.clip(clipID), property, ink, accent);
        // A graph starts collapsed. It is opened, sized and shown, and its layout is run at once,
        // so that the diamonds have their final geometry before a test sends pointer events to
        // them.
        graph->setExpanded(true);
        graph->resize(318, 400);
        graph->show();
        graph->layout()->activate();
        QCoreApplication::processEvents();
    }
    const VideoEditorClip& clip() const { return editing.clip(clipID); }
    const std::vector<VideoEditorKeyframe>& list(P property) const { return clip().animation.keyframes(property); }
    int undoDepth() const { return editing.model.undoDepth(); }
    QWidget& diamond(const Uuid& id) const
    {
        // The graph returns null for a keyframe it draws no diamond for. Throwing fails the test
        // with a message instead of crashing on the dereference.
        QWidget* found = graph->diamond(id);
        if (!found)
            throw std::out_of_range("no diamond");
        return *found;
    }
    // `QRectF` gives the exact centre, possibly on a half point. `QRect::center()` would round to
    // whole points and shift the computed values.
    QPointF centre(const Uuid& id) const { return QRectF(diamond(id).rect()).center(); }
};

} // namespace

// The handles own no model: they report changed keyframes through one callback and the end of a
// gesture through another. The test collects both and compares the last reported curve with
// hand-computed handle positions.
TEST(VideoEditorEasingHandles, KnobsFollowThePointerWithinTheSquareWithoutCrossing)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // A 220 × 64 view: the unit square spans x 10...210 and y 8...56 (v upward).
    const QSizeF size(220, 64);
    // The margins leave a square of 200 × 48 points. The default outgoing handle (0.33, 0) is at x
    // 10 + 0.33 × 200 = 76 and y 56, the incoming one (0.67, 1) at x 144 and y 8.
    VideoEditorKeyframe start = keyframe(0, 0, 0, true);
    EXPECT_EQ(VideoEditorEasingHandles::position(start.curve.x1, start.curve.y1, size), QPointF(76, 56));
    EXPECT_EQ(VideoEditorEasingHandles::position(start.curve.x2, start.curve.y2, size), QPointF(144, 8));

    struct Case {
        const char* what;
        QPointF press;
        QPointF to;
        double x1, y1, x2, y2;
    };
    // In the first case the pointer ends at (60, 44), which is x (60 - 10) / 200 = 0.25 and v (56
    // - 44) / 48 = 0.25. In the second, x would be 0.95 but is held at the incoming knob's 0.67,
    // while v still follows the pointer.
    const Case cases[] = {
        {"outgoing moved inside", {76, 56}, {60, 44}, 0.25, 0.25, 0.67, 1},
        {"outgoing past the incoming knob stops at its x", {76, 56}, {200, 44}, 0.67, 0.25, 0.67, 1},
        {"outgoing dragged out of the square is pinned to its corner", {76, 56}, {-40, 200}, 0, 0, 0.67, 1},
        {"incoming below the outgoing knob stops at its y", {144, 8}, {160, 70}, 0.33, 0, 0.75, 0},
        {"incoming out to the right and above is pinned", {144, 8}, {400, -30}, 0.33, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case builds its own handles from `start`, so the limits set by the other knob are
        // the same for each case.
        std::vector<VideoEditorKeyframe> changes;
        int ends = 0;
        VideoEditorEasingHandles handles(
            start, ink, accent, [&](const VideoEditorKeyframe& k) { changes.push_back(k); }, [&] { ++ends; });
        handles.resize(size.toSize());
        drag(handles, c.press, {c.to - c.press});
        ASSERT_FALSE(changes.empty()) << c.what;
        const VideoEditorKeyframeCurve& curve = changes.back().curve;
        EXPECT_NEAR(curve.x1, c.x1, 1e-9) << c.what;
        EXPECT_NEAR(curve.y1, c.y1, 1e-9) << c.what;
        EXPECT_NEAR(curve.x2, c.x2, 1e-9) << c.what;
        EXPECT_NEAR(curve.y2, c.y2, 1e-9) << c.what;
        EXPECT_TRUE(curve.eased) << c.what;
        EXPECT_EQ(changes.back().id, start.id) << c.what;
        // However many changes a drag reports, its end is reported once. An owner can commit there
        // and get one undo step.
        EXPECT_EQ(ends, 1) << c.what;
    }

    // A press beside both knobs moves nothing and ends nothing.
    int calls = 0;
    VideoEditorEasingHandles handles(
        start, ink, accent, [&](const VideoEditorKeyframe&) { ++calls; }, [&] { ++calls; });
    handles.resize(size.toSize());
    // (110, 32) is the middle of the square, 34 points sideways and 24 points up or down from
    // either knob, so the press picks up neither.
    drag(handles, {110, 32}, {{5, 5}});
    EXPECT_EQ(calls, 0);

    // Each knob is named to assistive technology where it is drawn.
    handles.show();
    std::map<QString, QPointF> named;
    // Comparing the whole map also shows that the view has no further child widgets under other
    // names.
    for (const QWidget* knob : handles.findChildren<QWidget*>())
        named[knob->accessibleName()] = QRectF(knob->geometry()).center();
    EXPECT_EQ(named,
        (std::map<QString, QPointF>{{"Outgoing easing handle", {76, 56}}, {"Incoming easing handle", {144, 8}}}));

    // A view smaller than its margins still maps onto a 1-point square.
    const auto tiny = VideoEditorEasingHandles::moved(start, 1, {10.5, 8.25}, {12, 10});
    EXPECT_NEAR(tiny.curve.x2, 0.5, 1e-9);
    EXPECT_NEAR(tiny.curve.y2, 0.75, 1e-9);
}

TEST(VideoEditorKeyframeGraph, RangesDurationAndPlayhead)
{
    struct Range {
        P property;
        double cropScale, lo, hi;
    };
    // The pan range is (scale - 1) / 2 to either side: 0.25 at scale 1.5 and 1 at scale 3. Scales
    // of 1 and below would give an empty range, so at least 0.05 is kept, which also avoids
    // dividing by a zero height when values are placed.
    for (const Range& r : {Range{P::speed, 3, 0.1, 4}, Range{P::cropPan, 1, -0.05, 0.05},
             Range{P::cropPan, 0.5, -0.05, 0.05}, Range{P::cropPan, 3, -1, 1}, Range{P::cropPan, 1.5, -0.25, 0.25}}) {
        const auto [lo, hi] = VideoEditorKeyframeGraph::valueRange(r.property, r.cropScale);
        EXPECT_DOUBLE_EQ(lo, r.lo) << r.cropScale;
        EXPECT_DOUBLE_EQ(hi, r.hi) << r.cropScale;
    }
    struct Playhead {
        double local, duration;
        std::optional<double> x;
    };
    // Inside the clip the position is local / duration × 300, for instance 1 / 4 × 300 = 75, and
    // both ends count as inside. Outside there is no playhead. A clip of no length gives 0 instead
    // of a division by zero.
    for (const Playhead& p : {Playhead{-0.01, 4, std::nullopt}, Playhead{4.01, 4, std::nullopt}, Playhead{0, 4, 0.0},
             Playhead{1, 4, 75.0}, Playhead{4, 4, 300.0}, Playhead{0, 0, 0.0}})
        EXPECT_EQ(VideoEditorGraphPlayhead::x(p.local, p.duration, 300), p.x) << p.local << " of " << p.duration;
}

TEST(VideoEditorKeyframeGraph, AnEmptyPropertyInvitesAKeyframeAndTheAddButtonPlacesOneAtThePlayhead)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    // 8 s of source at rate 2 last 4 s on the timeline, which is the length the graph reads out.
    GraphFixture f(P::speed, 8, [](VideoEditorClip& clip) { clip.animation.rate = 2; });
    EXPECT_TRUE(child(*f.graph, "keyframeHint")->isVisible());
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeCount")->text(), "0");
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeDuration")->text(), "4.00 s");
    EXPECT_FALSE(child(*f.graph, "deleteKeyframe")->isEnabled());
    // The curve lies flat at the base rate 2: 8 + 92 × (1 − 1.9 / 3.9) points from the area's top.
    const auto curveRows = [&](int x) {
        QImage image(f.graph->graphArea()->size(), QImage::Format_ARGB32_Premultiplied);
        // A new `QImage` has undefined contents, so it is filled with a colour that the search
        // does not match.
        image.fill(Qt::black);
        f.graph->graphArea()->render(&image);
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if (qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 60)
                rows.push_back(y);
        return rows;
    };
    for (const int x : {20, 159, 300}) {
        const auto rows = curveRows(x);
        ASSERT_FALSE(rows.empty()) << x;
        // The middle of the matching rows is compared, since the line is more than a point thick
        // and its edges are blended. The expected row is 8 + 92 × 0.513, about 55.2.
        EXPECT_NEAR((rows.front() + rows.back()) / 2.0, 8 + 92 * (1 - 1.9 / 3.9), 1.5) << x;
    }

    f.editing.model.seek(1); // source 2 s at speed 2
    // The button goes through the same add as the model's command: the keyframe takes the
    // playhead's source time and the speed the clip has there, and is selected afterwards. The
    // selection is what fills the readout and enables the delete button.
    child<QAbstractButton>(*f.graph, "addKeyframe")->click();
    ASSERT_EQ(f.list(P::speed).size(), 1U);
    const VideoEditorKeyframe added = f.list(P::speed)[0];
    EXPECT_NEAR(added.time, 2, 1e-9);
    EXPECT_NEAR(added.value, 2, 1e-9);
    EXPECT_EQ(added.curve, (VideoEditorKeyframeCurve{false, 0.33, 0, 0.67, 1}));
    EXPECT_EQ(f.undoDepth(), 1);
    EXPECT_EQ(f.editing.model.selectedKeyframeID.peek(), added.id);
    EXPECT_FALSE(child(*f.graph, "keyframeHint")->isVisible());
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeCount")->text(), "1");
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeReadout")->text(), QString::fromUtf8("2.00\u00d7"));
    EXPECT_TRUE(child(*f.graph, "deleteKeyframe")->isEnabled());
    EXPECT_NE(f.graph->diamond(added.id), nullptr);

    child<QAbstractButton>(*f.graph, "deleteKeyframe")->click();
    EXPECT_TRUE(f.list(P::speed).empty());
    // The deletion is a step of its own on top of the add. It also clears the selection, so the
    // delete button is disabled again.
    EXPECT_EQ(f.undoDepth(), 2);
    EXPECT_FALSE(child(*f.graph, "deleteKeyframe")->isEnabled());
    EXPECT_EQ(f.graph->diamond(added.id), nullptr);
}

// Drags one of two speed keyframes through the diamond widget and checks that the model gets one
// change at the release, held between the neighbour, the clip's ends and the speed range.
TEST(VideoEditorKeyframeGraph, DiamondDragsMoveOneKeyframeAsOneUndoStep)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    // Speed keyframes at source 1 s and 3 s of a 4 s clip at speed 1: the drawing region is 300 × 92
    // and spans 0.1...4, so 10 points up is 10 / 92 × 3.9 faster.
    const VideoEditorKeyframe first = keyframe(1, 1);
    const VideoEditorKeyframe second = keyframe(3, 1);
    GraphFixture f(P::speed, 4, [&](VideoEditorClip& clip) { clip.animation.setKeyframes({first, second}, P::speed); });
    const double duration = f.graph->duration();
    ASSERT_NEAR(duration, 4, 1e-9);
    EXPECT_EQ(f.graph->drawingSize(), QSizeF(300, 92));
    // 1 s of 4 s is 75 points into the 300 wide region, and the region starts 9 points in, half of
    // what the 318 wide graph has to spare.
    EXPECT_EQ(QRectF(f.diamond(first.id).geometry()).center().x(), 9 + 75);

    struct Case {
        const char* what;
        std::initializer_list<QPointF> path;
        double time, value;
    };
    // Sideways, 300 points are 4 s. 250 points right would be 1 + 3.33 = 4.33 s, past the
    // neighbour at 3 s, so the time stops at 2.999 s. 200 points left would be -1.67 s and stops
    // at 0. Upwards, three movements count as one total of 10 points, 1 + 0.42.
    const Case cases[] = {
        {"a click selects and changes nothing", {}, 1, 1},
        {"10 points up in three movements", {{0, -4}, {0, -7}, {0, -10}}, 1, 1 + 10.0 / 92 * 3.9},
        {"past the top stops at 4", {{0, -50}, {0, -400}}, 1, 4},
        {"past the bottom stops at 0.1", {{0, 400}}, 1, 0.1},
        {"sideways past its neighbour stops 1 ms before it", {{60, 0}, {250, 0}}, 3 - 0.001, 1},
        {"sideways before the clip's start stops at it", {{-200, 0}}, 0, 1},
    };
    for (const Case& c : cases) {
        f.editing.model.selectClip(f.clipID);
        // Each case starts from the keyframes as they were.
        f.editing.model.clips.mutate([&](auto& clips) {
            clips[0].animation.setKeyframes({first, second}, P::speed);
            // The list is edited directly here, so the time map has to be renewed by hand to match
            // the keyframes that were put back.
            clips[0].rebuildTimeMap();
        });
        f.editing.model.clearUndoHistory();
        QWidget& mark = f.diamond(first.id);
        drag(mark, f.centre(first.id), c.path);
        const auto& list = f.list(P::speed);
        ASSERT_EQ(list.size(), 2U) << c.what;
        EXPECT_EQ(list[0].id, first.id) << c.what;
        EXPECT_NEAR(list[0].time, c.time, 1e-6) << c.what;
        EXPECT_NEAR(list[0].value, c.value, 1e-6) << c.what;
        EXPECT_EQ(list[1], second) << c.what;
        // The plain click leaves the keyframe equal to `first` and must add no undo step. The
        // other cases change it and must add exactly one.
        const bool changed = list[0] != first;
        EXPECT_EQ(f.undoDepth(), changed ? 1 : 0) << c.what;
        EXPECT_EQ(f.editing.model.selectedKeyframeID.peek(), first.id) << c.what;
        EXPECT_FALSE(f.editing.model.keyframeDraft.peek().has_value()) << c.what;
        EXPECT_FALSE(f.editing.model.keyframeEditIsOpen()) << c.what;
    }

    // While the drag is open the graph shows the pending keyframe and the model holds no change.
    f.editing.model.clearUndoHistory();
    QWidget& mark = f.diamond(second.id);
    const QPointF from = f.centre(second.id);
    const int yBefore = mark.geometry().center().y();
    mouse(mark, QEvent::MouseButtonPress, from);
    // 46 points are half of the 92 point height, so the value rises by half the range: 1 + 0.5 ×
    // 3.9 = 2.95.
    mouse(mark, QEvent::MouseMove, from + QPointF(0, -46));
    EXPECT_NEAR(f.graph->selectedKeyframe()->value, 1 + 0.5 * 3.9, 1e-9);
    EXPECT_EQ(f.list(P::speed)[1], second);
    EXPECT_EQ(mark.geometry().center().y(), yBefore - 46);
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeReadout")->text(), QString::fromUtf8("2.95\u00d7"));
    // The diamond has moved up 46 points, so this local point is now 92 points above the press on
    // the screen. The stored value is still 2.95, which shows that the release commits the last
    // movement and does not move the keyframe again.
    mouse(mark, QEvent::MouseButtonRelease, from + QPointF(0, -46), Qt::NoButton);
    EXPECT_NEAR(f.list(P::speed)[1].value, 2.95, 1e-9);
    EXPECT_EQ(f.undoDepth(), 1);
    f.editing.model.undo();
    EXPECT_EQ(f.list(P::speed)[1], second);
}

// One pan keyframe carries both axes and the graph shows one of them at a time. The test checks
// that the axis switch changes which value the diamond stands for and which one a drag edits.
TEST(VideoEditorKeyframeGraph, PanAxisReadoutAndTrimmedKeyframes)
{
    // Crop scale 3: the pan range is -1...1. Used range 1...5 of a 6 s source: the keyframe at 0.5 s
    // shapes the curve and counts, but has no diamond.
    const VideoEditorKeyframe hidden = keyframe(0.5, 0);
    const VideoEditorKeyframe pan = keyframe(2, 0.25, -0.05);
    GraphFixture f(P::cropPan, 6, [&](VideoEditorClip& clip) {
        clip.cropScale = 3;
        clip.trimStart = 1;
        clip.trimEnd = 1;
        clip.animation.setKeyframes({hidden, pan}, P::cropPan);
    });
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeCount")->text(), "2");
    EXPECT_EQ(f.graph->diamond(hidden.id), nullptr);
    ASSERT_NE(f.graph->diamond(pan.id), nullptr);
    EXPECT_TRUE(child(*f.graph, "panAxisX")->isVisible());

    // Clicking the diamond selects it and reads out whole signed percentages.
    drag(f.diamond(pan.id), f.centre(pan.id), {});
    EXPECT_EQ(child<QLabel>(*f.graph, "keyframeReadout")->text(), QString::fromUtf8("X +25% \u00b7 Y -5%"));
    EXPECT_EQ(f.undoDepth(), 0);

    // On the Y axis the diamond sits at y -0.05 (92 × 0.525 from the top) and a drag changes y only.
    const int xAxisY = f.diamond(pan.id).geometry().center().y();
    child<QAbstractButton>(*f.graph, "panAxisY")->click();
    EXPECT_TRUE(f.graph->showsYAxis());
    // Index 1 is `pan`, because `hidden` is still in the list before it although it has no
    // diamond. The range -1...1 is two units high, so -0.05 lies (1 + 0.05) / 2 = 0.525 of the way
    // down.
    EXPECT_NEAR(f.graph->pointOf(f.list(P::cropPan)[1], f.graph->drawingSize()).y(), 92 * 0.525, 1e-9);
    EXPECT_NE(f.diamond(pan.id).geometry().center().y(), xAxisY);
    // 23 of 92 points are a quarter of the two units, so y rises by 0.5 to 0.45. The x value and
    // the time have to stay as they were.
    drag(f.diamond(pan.id), f.centre(pan.id), {{0, -23}});
    const VideoEditorKeyframe moved = f.list(P::cropPan)[1];
    EXPECT_NEAR(moved.y, -0.05 + 0.5, 1e-9);
    EXPECT_NEAR(moved.value, 0.25, 1e-12);
    EXPECT_NEAR(moved.time, 2, 1e-12);
    EXPECT_EQ(f.undoDepth(), 1);
}

TEST(VideoEditorKeyframeGraph, InterpolationAndEasingHandlesEditTheSelectedKeyframe)
{
    const VideoEditorKeyframe first = keyframe(1, 1);
    const VideoEditorKeyframe second = keyframe(3, 2);
    GraphFixture f(P::speed, 4, [&](VideoEditorClip& clip) { clip.animation.setKeyframes({first, second}, P::speed); });
    EXPECT_FALSE(child(*f.graph, "interpolationEased")->isVisible()) << "no keyframe selected";
    // Selecting through the model is enough to bring up the interpolation buttons, and it adds no
    // undo step: the first click below brings the depth to 1.
    f.editing.model.selectKeyframe(first.id, P::speed, f.clipID);
    EXPECT_TRUE(child(*f.graph, "interpolationLinear")->isVisible());
    EXPECT_FALSE(child(*f.graph, "easingHandles")->isVisible());

    child<QAbstractButton>(*f.graph, "interpolationEased")->click();
    EXPECT_TRUE(f.list(P::speed)[0].curve.eased);
    EXPECT_EQ(f.undoDepth(), 1);
    auto* handles = child<VideoEditorEasingHandles>(*f.graph, "easingHandles");
    ASSERT_TRUE(handles->isVisible());
    EXPECT_EQ(handles->height(), 64);

    // The outgoing knob dragged in three movements to the middle of the square: one undo step.
    const QSizeF size = handles->size();
    // The knob is located with the view's own mapping, so the drag does not depend on how wide the
    // layout made the handles.
    const QPointF knob = VideoEditorEasingHandles::position(0.33, 0, size);
    const QPointF middle = VideoEditorEasingHandles::position(0.5, 0.5, size);
    // The last step ends exactly on (0.5, 0.5). That is inside the limits set by the incoming knob
    // at (0.67, 1), so nothing is cut off. The three movements are reported one by one but
    // committed together at the release.
    drag(*handles, knob, {{3, -3}, {10, -10}, middle - knob});
    EXPECT_NEAR(f.list(P::speed)[0].curve.x1, 0.5, 1e-9);
    EXPECT_NEAR(f.list(P::speed)[0].curve.y1, 0.5, 1e-9);
    EXPECT_EQ(f.undoDepth(), 2);

    // Linear hides the handles and keeps their values.
    child<QAbstractButton>(*f.graph, "interpolationLinear")->click();
    EXPECT_FALSE(handles->isVisible());
    // The edited outgoing handle (0.5, 0.5) is still stored while `eased` is false, so switching
    // back to eased would find it again.
    EXPECT_EQ(f.list(P::speed)[0].curve, (VideoEditorKeyframeCurve{false, 0.5, 0.5, 0.67, 1}));
    EXPECT_EQ(f.undoDepth(), 3);
}

TEST(VideoEditorKeyframeGraph, ASelectionOfItsOwnPropertyOpensTheSection)
{
    const VideoEditorKeyframe pan = keyframe(1, 0);
    const VideoEditorKeyframe speed = keyframe(2, 1);
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::VideoEditorEditing editing;
    const Uuid clipID = editing.addClip(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
        clip.cropScale = 2;
        clip.animation.setKeyframes({pan}, P::cropPan);
        clip.animation.setKeyframes({speed}, P::speed);
    });
    editing.model.selectKeyframe(pan.id, P::cropPan, clipID);
    // Both graphs are built after the pan keyframe was selected. A section opens on a change of
    // selection, not on the selection it finds. The graphs are not shown here, so the test asks
    // for `isExpanded()` and not for visibility.
    VideoEditorKeyframeGraph panGraph(editing.model, editing.clip(clipID), P::cropPan, ink, accent);
    VideoEditorKeyframeGraph speedGraph(editing.model, editing.clip(clipID), P::speed, ink, QColor(255, 149, 0));
    EXPECT_FALSE(panGraph.isExpanded()) << "a graph shown with its keyframe already selected starts collapsed";
    EXPECT_FALSE(speedGraph.isExpanded());

    editing.model.selectKeyframe(speed.id, P::speed, clipID);
    EXPECT_TRUE(speedGraph.isExpanded());
    EXPECT_FALSE(panGraph.isExpanded());

    // The selection goes from the speed keyframe back to the pan keyframe. This is a change, so
    // the pan section opens now, although the same keyframe did not open it at the start.
    editing.model.selectKeyframe(pan.id, P::cropPan, clipID);
    EXPECT_TRUE(panGraph.isExpanded());
    EXPECT_TRUE(speedGraph.isExpanded()) << "nothing collapses a section but its header";
    child<QAbstractButton>(speedGraph, "keyframeGraphHeader")->click();
    EXPECT_FALSE(speedGraph.isExpanded());
}

namespace {

// The inspector over an editing project with its clips added by the test.
struct InspectorFixture {
    testing::VideoEditorEditing editing;
    // Declared after `editing`, so it is destroyed before the model that it displays.
    std::unique_ptr<VideoEditorKeyframeInspector> inspector;

    InspectorFixture()
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        // Created while the project is still empty, so it has to react to clips that are added and
        // selected later, not just read them once.
        inspector = std::make_unique<VideoEditorKeyframeInspector>(editing.model, ink, accent, 1.0);
        inspector->resize(320, 700);
        inspector->show();
    }
    Uuid add(double seconds, VideoEditorMediaKind kind, const std::function<void(VideoEditorClip&)>& shape = {})
    {
        return editing.addClip(seconds, kind, shape);
    }
    void select(const Uuid& id)
    {
        // Selects the clip, drops earlier undo steps so that depths count from 0, and runs the
        // layout at once, so that positions computed afterwards, such as those on the slider, are
        // the final ones.
        editing.model.selectClip(id);
        editing.model.clearUndoHistory();
        inspector->layout()->activate();
    }
    // Looks the clip up again on each call, so a check after an edit reads the model's current
    // values.
    const VideoEditorClipAnimation& animation(const Uuid& id) const { return editing.clip(id).animation; }
    QString readout() const { return inspector->speedReadout()->text(); }
};

} // namespace

// Walks through kinds of clips and compares which controls are visible. The pan graph needs a
// video clip outside audio mode, the base speed row gives way to speed keyframes, and the pitch
// switch is hidden for the video clip whose sound is not included.
TEST(VideoEditorKeyframeInspector, ShowsWhatTheSelectedClipCanAnimate)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    InspectorFixture f;
    EXPECT_FALSE(f.inspector->clipID().has_value());
    EXPECT_FALSE(f.inspector->speedGraph()->isVisible()) << "nothing while no clip is selected";

    const auto withSound = [](VideoEditorClip& clip) {
        clip.hasAudio = true;
        clip.includesAudio = true;
    };
    const VideoEditorKeyframe speedKey = keyframe(1, 2);
    const Uuid plain = f.add(4, VideoEditorMediaKind::video, withSound);
    // Has sound but does not set `includesAudio`, which is the difference that hides the pitch
    // switch.
    const Uuid detached = f.add(4, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.hasAudio = true; });
    const Uuid ramped = f.add(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
        withSound(clip);
        clip.animation.setKeyframes({speedKey}, P::speed);
    });
    const Uuid sound = f.add(4, VideoEditorMediaKind::audio);

    struct Case {
        const char* what;
        Uuid clip;
        bool audioMode, cropGraph, speedRow, pitch;
    };
    for (const Case& c : {Case{"video with its sound", plain, false, true, true, true},
             Case{"in audio mode", plain, true, false, true, true},
             Case{"sound detached", detached, false, true, true, false},
             Case{"with speed keyframes", ramped, false, true, false, true},
             Case{"audio clip", sound, false, false, true, true}}) {
        // Set before the clip is selected, so the inspector already works in this mode when the
        // new clip arrives.
        f.editing.model.isAudioMode = c.audioMode;
        f.select(c.clip);
        EXPECT_EQ(f.inspector->clipID(), c.clip) << c.what;
        EXPECT_TRUE(f.inspector->speedGraph()->isVisible()) << c.what;
        EXPECT_EQ(f.inspector->cropPanGraph()->isVisible(), c.cropGraph) << c.what;
        EXPECT_EQ(f.inspector->speedRow()->isVisible(), c.speedRow) << c.what;
        EXPECT_EQ(f.inspector->pitchSwitch()->isVisible(), c.pitch) << c.what;
    }
    f.editing.model.isAudioMode = false;

    // Deleting the last speed keyframe brings the base speed back, showing the clip's rate.
    f.editing.model.clips.mutate([&](auto& clips) {
        for (auto& clip : clips)
            if (clip.id == ramped)
                clip.animation.rate = 0.5;
    });
    f.select(ramped);
    f.editing.model.deleteKeyframe(speedKey.id, P::speed, ramped);
    EXPECT_TRUE(f.inspector->speedRow()->isVisible());
    EXPECT_EQ(f.readout(), QString::fromUtf8("0.50\u00d7"));
}

namespace {

// The slider's point for `rate`: the handle's centre when the slider shows it.
QPointF sliderPoint(const QSlider& slider, double rate)
{
    // The handle's centre travels over the slider's width less one handle length. The style maps
    // the value onto that span, and half a handle is added to get from the left edge to the
    // centre. The slider holds whole numbers, hence the multiplication by `sliderScale` and the
    // rounding.
    const int handle = slider.style()->pixelMetric(QStyle::PM_SliderLength, nullptr, &slider);
    const int x = QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(),
        static_cast<int>(std::lround(rate * VideoEditorKeyframeInspector::sliderScale)), slider.width() - handle);
    return {x + handle / 2.0, slider.height() / 2.0};
}

} // namespace

// Moving the slider changes a draft held by the inspector. The release hands it to the model in
// one step, while a double click or a change of clip discards it.
TEST(VideoEditorKeyframeInspector, TheBaseSpeedSliderCommitsOnceWhenReleased)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    InspectorFixture f;
    const Uuid clip = f.add(8, VideoEditorMediaKind::video);
    const Uuid other = f.add(8, VideoEditorMediaKind::video, [](VideoEditorClip& c) { c.animation.rate = 0.75; });
    f.select(clip);
    QSlider& slider = *f.inspector->speedSlider();
    EXPECT_EQ(f.readout(), QString::fromUtf8("1.00\u00d7"));
    EXPECT_EQ(slider.accessibleName(), "Playback speed");

    // 1.00x to about 2.50x: the readout follows, the model waits for the release.
    const QPointF from = sliderPoint(slider, 1);
    // The press is on the handle's centre, so pressing alone does not shift the value.
    mouse(slider, QEvent::MouseButtonPress, from);
    mouse(slider, QEvent::MouseMove, sliderPoint(slider, 1.8));
    mouse(slider, QEvent::MouseMove, sliderPoint(slider, 2.5));
    ASSERT_TRUE(f.inspector->rateDraft().has_value());
    const double draft = *f.inspector->rateDraft();
    // The slider moves in whole pixels, so the value can miss 2.5 slightly. The checks that follow
    // compare with the draft that was reached, not with 2.5.
    EXPECT_NEAR(draft, 2.5, 0.03);
    EXPECT_EQ(f.readout(), QString::asprintf("%.2f\u00d7", draft));
    EXPECT_EQ(f.animation(clip).rate, 1);
    EXPECT_EQ(f.editing.model.undoDepth(), 0);
    mouse(slider, QEvent::MouseButtonRelease, sliderPoint(slider, 2.5), Qt::NoButton);
    EXPECT_EQ(f.animation(clip).rate, draft);
    EXPECT_EQ(f.editing.model.undoDepth(), 1);
    EXPECT_FALSE(f.inspector->rateDraft().has_value());
    EXPECT_NEAR(f.editing.clip(clip).timelineDuration(), 8 / draft, 1e-9);

    // A press and release without a movement changes nothing.
    mouse(slider, QEvent::MouseButtonPress, sliderPoint(slider, draft));
    // The rate already equals the slider's value and there is no draft, so the release has nothing
    // to commit.
    mouse(slider, QEvent::MouseButtonRelease, sliderPoint(slider, draft), Qt::NoButton);
    EXPECT_EQ(f.editing.model.undoDepth(), 1);

    // A double click returns to normal speed, also over a pending value.
    mouse(slider, QEvent::MouseButtonPress, sliderPoint(slider, draft));
    mouse(slider, QEvent::MouseMove, sliderPoint(slider, 3.2));
    ASSERT_TRUE(f.inspector->rateDraft().has_value());
    // Sent while the draft near 3.2 is open. The draft has to go first, otherwise the release that
    // follows would commit it over the rate of 1. The reset is a step of its own and brings the
    // depth to 2.
    mouse(slider, QEvent::MouseButtonDblClick, sliderPoint(slider, 3.2));
    EXPECT_FALSE(f.inspector->rateDraft().has_value());
    EXPECT_EQ(f.animation(clip).rate, 1);
    mouse(slider, QEvent::MouseButtonRelease, sliderPoint(slider, 3.2), Qt::NoButton);
    EXPECT_EQ(f.animation(clip).rate, 1) << "the release after the double click commits nothing";
    EXPECT_EQ(f.editing.model.undoDepth(), 2);
    EXPECT_EQ(f.readout(), QString::fromUtf8("1.00\u00d7"));

    // Another clip selected in the middle of a drag: the pending value is dropped, nothing is committed.
    mouse(slider, QEvent::MouseButtonPress, sliderPoint(slider, 1));
    mouse(slider, QEvent::MouseMove, sliderPoint(slider, 3));
    // Selected on the model and not with `f.select`, which would clear the undo history and hide a
    // commit made by mistake. The count of 2 below covers both clips.
    f.editing.model.selectClip(other);
    EXPECT_FALSE(f.inspector->rateDraft().has_value());
    EXPECT_EQ(f.readout(), QString::fromUtf8("0.75\u00d7"));
    // The release reaches the slider while the other clip is selected. If the draft had survived,
    // its value of about 3 would land on the wrong clip.
    mouse(slider, QEvent::MouseButtonRelease, sliderPoint(slider, 3), Qt::NoButton);
    EXPECT_EQ(f.animation(clip).rate, 1);
    EXPECT_EQ(f.animation(other).rate, 0.75);
    EXPECT_EQ(f.editing.model.undoDepth(), 2);
}

// Rate and pitch go to the model in the same command, so flipping the switch has to pass on the
// current rate. The rate is 1.5 here because a wrong default of 1 would go unnoticed otherwise.
TEST(VideoEditorKeyframeInspector, KeepAudioPitchSendsTheRateUnchanged)
{
    InspectorFixture f;
    const Uuid clip = f.add(8, VideoEditorMediaKind::video, [](VideoEditorClip& c) {
        c.hasAudio = true;
        c.includesAudio = true;
        c.animation.rate = 1.5;
    });
    f.select(clip);
    QAbstractButton& pitch = *f.inspector->pitchSwitch();
    EXPECT_EQ(pitch.text(), "Keep audio pitch");
    EXPECT_EQ(pitch.toolTip(), "Off: audio pitch follows playback speed.");
    EXPECT_TRUE(pitch.isChecked());
    pitch.click();
    EXPECT_FALSE(f.animation(clip).preservesPitch);
    EXPECT_EQ(f.animation(clip).rate, 1.5);
    EXPECT_FALSE(pitch.isChecked());
    EXPECT_EQ(f.editing.model.undoDepth(), 1);
    // The undo changes the model without touching the switch, so the switch has to be listening to
    // the model.
    f.editing.model.undo();
    EXPECT_TRUE(pitch.isChecked()) << "the switch follows the model";
}

TEST(VideoEditorKeyframeInspector, FollowsTheApplicationsEditorAtItsTextSize)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const testing::ProcessLocale locale("C"); // the readouts are compared with English digits
    // Declared before the model, so the directory given to its services is removed after the model
    // is gone.
    testing::TemporaryDirectory support;
    auto model
        = std::make_unique<AppModel>(testing::isolatedModelServices(std::make_shared<ManualClock>(), support.path()));
    // Set before the inspector is created, which works out its fonts from this size: 10 points
    // times the scale.
    model->appFontSize = AppFontSize::large;
    VideoEditorKeyframeInspector inspector(*model);
    VideoEditorModel& editor = model->videoEditor();
    VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(4);
    clip.animation.rate = 3;
    // The clips are put straight into the application's editor. Nothing is selected by that, so
    // the inspector stays empty until `selectClip`.
    editor.clips = std::vector<VideoEditorClip>{clip};
    EXPECT_FALSE(inspector.clipID().has_value());
    editor.selectClip(clip.id);
    EXPECT_EQ(inspector.clipID(), clip.id);
    EXPECT_EQ(inspector.speedReadout()->text(), QString::fromUtf8("3.00\u00d7"));
    EXPECT_DOUBLE_EQ(inspector.speedReadout()->font().pointSizeF(), 10 * scale(AppFontSize::large));
}

TEST(VideoEditorKeyframeInspectorScreenshot, ChildShowsInspectors)
{
    // The variable tells the child from a normal run and carries the base name of the handshake
    // with the parent. Without it there is no parent to wait for, so the test skips itself.
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of InspectorsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::VideoEditorEditing editing;
    // The two pan keyframes stay within 0.5, the reach at crop scale 2, and the three speed
    // keyframes include both ends of the clip, so the picture shows diamonds at the edges too.
    const VideoEditorKeyframe panStart = keyframe(0.5, -0.3, 0.1, true);
    const VideoEditorKeyframe panEnd = keyframe(3.5, 0.4, -0.2);
    const Uuid animated = editing.addClip(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
        clip.cropScale = 2;
        clip.hasAudio = true;
        clip.includesAudio = true;
        clip.animation.setKeyframes({panStart, panEnd}, P::cropPan);
        clip.animation.setKeyframes({keyframe(0, 1), keyframe(2, 2.5, 0, true), keyframe(4, 0.5)}, P::speed);
    });
    const Uuid plain = editing.addClip(6, VideoEditorMediaKind::video, [](VideoEditorClip& clip) {
        clip.hasAudio = true;
        clip.includesAudio = true;
        clip.animation.rate = 1.25;
    });
    editing.build();

    for (const auto& [name, clip] : {std::pair{"animated", animated}, std::pair{"plain", plain}}) {
        QWidget window;
        window.setWindowTitle(QString::fromLatin1(name));
        window.setObjectName(QStringLiteral("inspectorWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#inspectorWindow { background: #1f2630; }"));
        // The window is its parent and deletes it at the end of each round. The next clip
        // therefore gets a new inspector with its sections collapsed again.
        auto* inspector = new VideoEditorKeyframeInspector(editing.model, ink, accent, 1.0, &window);
        inspector->move(12, 12);
        inspector->resize(300, 660);
        editing.model.selectClip(clip);
        if (clip == animated) {
            editing.model.seek(1.2);
            inspector->speedGraph()->setExpanded(true);
            // Comes after the inspector exists, because the pan section opens on a change of
            // selection. This is what expands the pan graph and shows the easing handles of
            // `panStart`.
            editing.model.selectKeyframe(panStart.id, P::cropPan, animated);
        } else {
            inspector->speedGraph()->setExpanded(true);
        }
        // 300 × 660 with a margin of 12 on each side.
        window.resize(324, 684);
        window.show();
        // Lets the window be mapped and painted before the parent is told that it is ready.
        testing::runEventsFor(300ms);
        // `std::endl` flushes. Without it the line could stay in the buffer while the child waits
        // for a parent that has not read it.
        std::cout << "READY " << window.winId() << std::endl;
        // The suffix gives each window its own handshake, so the answer for the first picture
        // cannot release the second.
        testing::waitForParent(std::string(handshake) + (clip == animated ? ".1" : ".2"));
    }
}

TEST(VideoEditorKeyframeInspectorScreenshot, InspectorsOnAVirtualDisplay)
{
    // The child inherits the variable. Skipping here keeps it from starting children of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The name has to match the child test above exactly, and the pictures are listed in the order
    // in which the child shows its windows: animated, then plain.
    testing::captureChildPictures("VideoEditorKeyframeInspectorScreenshot.ChildShowsInspectors", childVariable,
        {std::string("video-editor-keyframe-inspector-animated.png"),
            std::string("video-editor-keyframe-inspector-plain.png")},
        3000);
}

} // namespace quillfen::keyframe_inspector_test
