// The media editor's viewer through the events a user makes: Ctrl+wheel and touch pinches, drags and
// double-clicks on the picture checked against the editor's crop and undo steps, text overlays dragged
// into place, the crop menu, and the preview held only while the viewer is on screen.
#include "Quillfen/VideoEditor/Views/VideoEditorViewer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TouchPinch.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen::viewer_test {

namespace {

// An editor with a video track holding two 10-second clips (the first selected) and a title from 0
// to 5 s, and a viewer of 640 × 360 on it.
struct ViewerFixture {
    // The viewer is a member and already exists when this body runs, so it gets the tracks, clips
    // and title by following the model's changes.
    ViewerFixture()
    {
        VideoEditorModel& editor = model->videoEditor();
        const VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
        VideoEditorClip first = testing::VideoEditorProjectBuilder::makeClip(10);
        first.trackID = track.id;
        VideoEditorClip second = testing::VideoEditorProjectBuilder::makeClip(10);
        second.trackID = track.id;
        // A crop unlike the first clip's, so that a test can tell from the gesture baselines which
        // clip they were read from.
        second.cropScale = 3;
        second.cropOffset = {0.25, -0.5};
        clip = first.id;
        otherClip = second.id;
        VideoEditorTextClip title;
        title.id = Uuid::random();
        title.text = "Title";
        title.duration = 5;
        text = title.id;
        editor.isRestoringProject = true;
        editor.tracks = std::vector<VideoEditorTrack>{track};
        editor.clips = std::vector<VideoEditorClip>{first, second};
        editor.textClips = std::vector<VideoEditorTextClip>{title};
        editor.isRestoringProject = false;
        editor.selectedClipID = clip;
        // Comes after the setup so that tests count undo steps from zero.
        editor.clearUndoHistory();
        // At 640 × 360 a 16:9 picture fills the viewer, which makes the sums in the tests short:
        // 64 points across or 36 down are a tenth of the picture.
        viewer.resize(640, 360);
        viewer.show();
    }

    VideoEditorModel& editor() { return model->videoEditor(); }
    // The reference points into the editor's clip list, so it is to be read at once and not kept
    // across an edit. An unknown id throws, which fails the test instead of comparing a made-up
    // clip.
    const VideoEditorClip& stored(const Uuid& id)
    {
        for (const auto& candidate : editor().clips.peek())
            if (candidate.id == id)
                return candidate;
        throw std::out_of_range("no such clip");
    }
    QWidget& picture() { return *viewer.picture(); }

    // The defaults make a touchpad's Ctrl+scroll in mid-gesture; tests pass another phase or
    // modifier to get a mouse wheel or plain scrolling. A delta of 120 is one notch.
    void wheel(
        int delta, Qt::ScrollPhase phase = Qt::ScrollUpdate, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        const QPointF at(100, 100);
        QWheelEvent event(
            at, picture().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, phase, false);
        // sendEvent delivers before it returns, so the effects can be checked on the next line.
        QCoreApplication::sendEvent(&picture(), &event);
    }
    // For a zoom gesture `value` is an increment to the magnification and not a factor: two events
    // of 0.25 make 1.5.
    void nativeGesture(Qt::NativeGestureType type, double value)
    {
        const QPointF at(100, 100);
        QNativeGestureEvent event(
            type, QPointingDevice::primaryPointingDevice(), 2, at, at, picture().mapToGlobal(at), value, QPointF());
        QCoreApplication::sendEvent(&picture(), &event);
    }
    // `buttons` are those still held after the event, so a release passes none. Static, because
    // overlay tests without a fixture use it too.
    static void mouse(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
    }
    // A drag on `target` from `from` by `by`, in two moves.
    static void drag(QWidget& target, QPointF from, QPointF by)
    {
        mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The halfway stop makes a drag of two steps, which shows that steps merge into one undo
        // step and that each is measured from the press: 80 and then 160 points must end at 160,
        // not 240.
        mouse(target, QEvent::MouseMove, from + by / 2, Qt::LeftButton);
        mouse(target, QEvent::MouseMove, from + by, Qt::LeftButton);
        mouse(target, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    }

    // The application comes before the model and the views.
    bool application = (testing::ensureWidgetApplication("videoeditor_tests", "offscreen"), true);
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Member order matters from here on: the viewer refers to the model and the state, so it is
    // declared after both and destroyed before them.
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorWorkbenchState state{false};
    VideoEditorViewer viewer{*model, state};
    Uuid clip;
    Uuid otherClip;
    Uuid text;
};

} // namespace

TEST(VideoEditorViewer, PicturesAreFittedToTheFrameShapeAndTheBadgeTruncatesTheScale)
{
    // The height is the smaller of the space and the maximum, and the width follows from the
    // ratio; if that is too wide, the width decides instead. At 800 × 600 with a maximum of 520
    // the width would be 924, so 800 is taken and the height becomes 450. No width gives an empty
    // size.
    struct Case {
        QSizeF available;
        double ratio;
        double maximumHeight;
        QSizeF expected;
    };
    for (const Case& c : {
             Case{{1000, 600}, 16.0 / 9, 360, {640, 360}}, // held at the panel's 360 points
             Case{{1000, 600}, 16.0 / 9, 520, {520 * 16.0 / 9, 520}}, // Dera Dovodov's 520
             Case{{800, 600}, 16.0 / 9, 520, {800, 450}}, // narrower: the width decides
             Case{{300, 600}, 9.0 / 16, 520, {292.5, 520}},
             Case{{400, 600}, 1, 360, {360, 360}},
             Case{{0, 600}, 1, 360, {}},
         }) {
        EXPECT_EQ(VideoEditorViewer::pictureSize(c.available, c.ratio, c.maximumHeight), c.expected)
            << c.available.width() << "x" << c.available.height() << " at " << c.ratio;
    }
    // 1.234 is 123.4 percent, and the fraction is cut off.
    EXPECT_EQ(VideoEditorViewer::cropBadgeText(1.234, VideoEditorCropAspect::widescreen), "123% CROP 16:9");
    EXPECT_EQ(VideoEditorViewer::cropBadgeText(4, VideoEditorCropAspect::vertical), "400% CROP 9:16");

    ViewerFixture f;
    EXPECT_EQ(f.picture().size(), QSize(640, 360));
    f.editor().setCropAspect(VideoEditorCropAspect::square);
    // A square in 640 × 360 is 360 wide and leaves 280 points, 140 on each side.
    EXPECT_EQ(f.picture().geometry(), QRect(140, 0, 360, 360)) << "the picture follows the new shape, centred";
    EXPECT_EQ(f.picture().accessibleName(), "Video preview");
    EXPECT_EQ(f.picture().accessibleDescription(), "100 percent crop zoom");
}

TEST(VideoEditorViewer, PinchesScaleTheSelectedClipAndCommitOneUndoStepEach)
{
    struct Case {
        const char* what;
        double startScale; // the clip's crop when the pinch begins
        std::function<void(ViewerFixture&)> pinch;
        double expected;
    };
    // The returned function copies the deltas because it runs after this call has ended. Notches
    // multiply: two of them give 1.1 × 1.1 = 1.21.
    const auto wheels = [](std::vector<int> deltas, bool phased) {
        return [deltas, phased](ViewerFixture& f) {
            for (int delta : deltas)
                f.wheel(delta, phased ? Qt::ScrollUpdate : Qt::NoScrollPhase);
            // A touchpad ends its scroll; a mouse wheel's pinch ends when it rests.
            if (phased)
                f.wheel(0, Qt::ScrollEnd);
            else
                testing::runEventsWhile([&] { return f.editor().cropGestureIsOpen(); });
        };
    };
    // Increments add up within one gesture: from 2x, 0.25 twice asks for 2 × 1.5 = 3. An increment
    // of 3 asks for 8 and is held at 4; -0.9 asks for 0.2 and is held at 1.
    const auto touch = [](std::vector<double> values) {
        return [values](ViewerFixture& f) {
            f.nativeGesture(Qt::BeginNativeGesture, 0);
            for (double value : values)
                f.nativeGesture(Qt::ZoomNativeGesture, value);
            f.nativeGesture(Qt::EndNativeGesture, 0);
        };
    };
    for (const Case& c : {
             Case{"two wheel notches in: 10 % each", 1, wheels({120, 120}, true), 1.21},
             Case{"a mouse wheel ends its pinch when it rests", 1, wheels({120}, false), 1.1},
             Case{"a touch pinch from 2x by 1.5 asks for 3x", 2, touch({0.25, 0.25}), 3},
             Case{"past 4x holds at 4", 2, touch({3}), 4},
             Case{"out past 1x holds at 1", 2, touch({-0.9}), 1},
         }) {
        ViewerFixture f;
        // Setting the crop is an undo step of its own, so the history is cleared again. The
        // baseline is set by hand because the pinch multiplies that value and not the clip's crop.
        if (c.startScale != 1) {
            f.editor().setCropScale(c.startScale);
            f.editor().clearUndoHistory();
            f.state.gestureStartScale = c.startScale;
        }
        c.pinch(f);
        // The preview's scale is what the user sees and the clip's is what is stored; they must
        // agree once the pinch has been committed.
        EXPECT_NEAR(f.editor().previewScale.peek(), c.expected, 1e-9) << c.what;
        EXPECT_NEAR(f.stored(f.clip).cropScale, c.expected, 1e-9) << c.what;
        EXPECT_EQ(f.state.gestureStartScale, f.editor().previewScale.peek())
            << c.what << ": the next pinch starts here";
        EXPECT_EQ(f.editor().undoDepth(), 1) << c.what;
        EXPECT_FALSE(f.editor().cropGestureIsOpen()) << c.what;
        // Undoing has to lead back to the scale before the pinch, not to one between two of its
        // events.
        f.editor().undo();
        EXPECT_EQ(f.stored(f.clip).cropScale, c.startScale) << c.what << ": one undo step takes it all back";
    }

    // A wheel without Ctrl is no pinch.
    ViewerFixture f;
    f.wheel(120, Qt::ScrollUpdate, Qt::NoModifier);
    EXPECT_EQ(f.editor().previewScale.peek(), 1);
    EXPECT_FALSE(f.editor().cropGestureIsOpen());
}

TEST(VideoEditorViewer, TouchscreenPinchesReachTheCropThroughTheTitles)
{
    ViewerFixture f;
    f.editor().setCropScale(2);
    f.editor().clearUndoHistory();
    f.state.gestureStartScale = 2;
    ASSERT_EQ(f.viewer.overlays().size(), 1);
    VideoEditorTextOverlay& title = *f.viewer.overlays().front();
    // Copied, so that it still holds the old position after the title has been dragged.
    const VideoEditorTextPosition titleAt = f.editor().textClips.peek().front().position;

    // Over the title, which covers the picture: out to 3x and back to 1.4 within the pinch. The crop
    // follows the start times the magnification, the title is neither selected nor moved, and the
    // pinch is one undo step.
    testing::touchPinch(title, QPoint(320, 180), 100, {1.5, 0.7});
    // 2 × 0.7, measured from the scale at the start. Multiplying step upon step would have given 2
    // × 1.5 × 0.7 = 2.1.
    EXPECT_DOUBLE_EQ(f.stored(f.clip).cropScale, 1.4);
    EXPECT_DOUBLE_EQ(f.editor().previewScale.peek(), 1.4);
    EXPECT_EQ(f.state.gestureStartScale, 1.4) << "the next pinch starts here";
    EXPECT_FALSE(f.editor().cropGestureIsOpen());
    EXPECT_EQ(f.editor().undoDepth(), 1);
    EXPECT_EQ(f.editor().selectedClipID.peek(), f.clip);
    EXPECT_EQ(f.editor().selectedTextClipID.peek(), std::nullopt);
    EXPECT_EQ(f.editor().textClips.peek().front().position, titleAt);

    // One finger is still the pointer: it drags the title.
    static QPointingDevice* const touchscreen = QTest::createTouchDevice();
    // Each statement sends one touch event, as QTest's temporary sequence is committed when it is
    // destroyed. The finger travels 64 points in all, a tenth of the width.
    QTest::touchEvent(&title, touchscreen).press(0, QPoint(100, 100));
    QTest::touchEvent(&title, touchscreen).move(0, QPoint(130, 100));
    QTest::touchEvent(&title, touchscreen).move(0, QPoint(164, 100));
    QTest::touchEvent(&title, touchscreen).release(0, QPoint(164, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.editor().selectedTextClipID.peek(), f.text);
    EXPECT_DOUBLE_EQ(f.editor().textClips.peek().front().position.x, titleAt.x + 0.1);
    // One step for the pinch and one for the finger's drag.
    EXPECT_EQ(f.editor().undoDepth(), 2);
    EXPECT_FALSE(f.state.textIsDragging);

    // Where no title shows, on the picture itself; held at 4x.
    f.editor().selectClip(f.clip);
    // The title ends at 5 seconds, so from here the touches land on the picture.
    f.editor().currentTime = 6;
    ASSERT_TRUE(f.viewer.overlays().isEmpty());
    // The pinch starts from the 1.4 left by the first one: 2.8 on the way, then 5.6, which is held
    // at 4.
    testing::touchPinch(f.picture(), QPoint(320, 180), 60, {2, 4});
    EXPECT_DOUBLE_EQ(f.stored(f.clip).cropScale, 4);
    f.editor().undo();
    EXPECT_DOUBLE_EQ(f.stored(f.clip).cropScale, 1.4) << "one undo step takes the pinch back";
}

TEST(VideoEditorViewer, DragsMoveTheZoomedCropInFractionsOfThePicture)
{
    // Offsets are fractions of the picture: 320 of 640 points are 0.5, and 90 of 360 are 0.25. At
    // 2x the crop can move by at most 0.5 either way, and at 1x not at all.
    struct Case {
        const char* what;
        double scale;
        QPointF by;
        bool textDragging;
        VideoEditorCropOffset expected;
        int undoSteps;
    };
    for (const Case& c : {
             Case{"half the width right at 2x reaches the limit", 2, {320, 0}, false, {0.5, 0}, 1},
             Case{"a quarter down and left at 2x", 2, {-160, 90}, false, {-0.25, 0.25}, 1},
             Case{"further than the limit holds at it", 2, {640, -360}, false, {0.5, -0.5}, 1},
             Case{"at 1x nothing moves", 1, {320, 0}, false, {0, 0}, 0},
             Case{"not while a text overlay is dragged", 2, {320, 0}, true, {0, 0}, 0},
             Case{"a one-point wobble is no drag", 2, {1, 0}, false, {0, 0}, 0},
         }) {
        ViewerFixture f;
        f.editor().setCropScale(c.scale);
        f.editor().clearUndoHistory();
        // While a title is being dragged the picture must leave the crop alone, or one gesture
        // would move both.
        f.state.textIsDragging = c.textDragging;
        ViewerFixture::drag(f.picture(), QPointF(320, 180), c.by);
        EXPECT_EQ(f.editor().previewOffset.peek(), c.expected) << c.what;
        EXPECT_EQ(f.stored(f.clip).cropOffset, c.expected) << c.what;
        // The baseline has to end where the crop did, because the next drag adds to it.
        EXPECT_EQ(f.state.gestureStartOffset, c.expected) << c.what;
        EXPECT_EQ(f.editor().undoDepth(), c.undoSteps) << c.what;
        EXPECT_FALSE(f.editor().cropGestureIsOpen()) << c.what << ": the drag's end commits";
    }

    // A second drag starts from where the first left the crop.
    ViewerFixture f;
    f.editor().setCropScale(3);
    f.editor().clearUndoHistory();
    // 64 points are 0.1 of the width. The second drag adds another 0.1 across and 0.1 down, ending
    // at 0.2 and 0.1; starting again from zero would leave 0.1 across.
    ViewerFixture::drag(f.picture(), QPointF(320, 180), QPointF(64, 0));
    ViewerFixture::drag(f.picture(), QPointF(320, 180), QPointF(64, 36));
    EXPECT_NEAR(f.editor().previewOffset.peek().x, 0.2, 1e-9);
    EXPECT_NEAR(f.editor().previewOffset.peek().y, 0.1, 1e-9);
    EXPECT_EQ(f.editor().undoDepth(), 2);

    // A double-click resets the crop as one step and the baselines with it.
    ViewerFixture::mouse(f.picture(), QEvent::MouseButtonDblClick, QPointF(10, 10), Qt::LeftButton);
    EXPECT_EQ(f.stored(f.clip).cropScale, 1);
    EXPECT_EQ(f.stored(f.clip).cropOffset, VideoEditorCropOffset{});
    EXPECT_EQ(f.state.gestureStartScale, 1);
    EXPECT_EQ(f.state.gestureStartOffset, VideoEditorCropOffset{});
    // The two drags and the reset: scale and offset go back together in a single step.
    EXPECT_EQ(f.editor().undoDepth(), 3);
}

TEST(VideoEditorViewer, BaselinesFollowTheSelectionAndThePausedPlayhead)
{
    ViewerFixture f;
    // The second clip carries a crop of 3x at (0.25, -0.5), which must replace the first clip's
    // baselines.
    f.editor().selectClip(f.otherClip);
    EXPECT_EQ(f.state.gestureStartScale, 3) << "read as the selection is told";
    EXPECT_EQ(f.state.gestureStartOffset, (VideoEditorCropOffset{0.25, -0.5}));
    // A pinch from there: 3 × 1.2 asks for 3.6.
    f.nativeGesture(Qt::ZoomNativeGesture, 0.2);
    // The pinch was sent without a begin event, so the first zoom opens the gesture and this end
    // commits it.
    f.nativeGesture(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(f.stored(f.otherClip).cropScale, 3.6, 1e-9);

    // Seeking while paused re-bases the offset only.
    f.state.gestureStartScale = 7;
    // No crop can hold these values, so finding them again later proves that nothing wrote to the
    // baselines.
    f.state.gestureStartOffset = {9, 9};
    f.editor().currentTime = 2;
    EXPECT_EQ(f.state.gestureStartScale, 7);
    EXPECT_EQ(f.state.gestureStartOffset, f.editor().previewOffset.peek());
    // During playback nothing is re-based.
    f.state.gestureStartOffset = {9, 9};
    // With playback running the playhead moves all the time, and re-basing on each move would pull
    // the baseline from under a drag.
    f.editor().isPlaying = true;
    f.editor().currentTime = 3;
    EXPECT_EQ(f.state.gestureStartOffset, (VideoEditorCropOffset{9, 9}));
    f.editor().isPlaying = false;
}

TEST(VideoEditorViewer, TheCropMenuSetsTheAspectAndTheFullscreenButtonNeedsVideo)
{
    ViewerFixture f;
    QMenu* menu = f.viewer.cropMenu();
    ASSERT_EQ(menu->actions().size(), 8);
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << item->text().section(QStringLiteral("  "), 1);
    EXPECT_EQ(titles, (QStringList{"21:9", "16:9", "3:2", "4:3", "5:4", "1:1", "4:5", "9:16"}));
    EXPECT_TRUE(menu->actions()[1]->text().startsWith(QStringLiteral("\u2713"))) << "the current aspect is ticked";
    // Position 1 is 16:9, the aspect the editor starts with; position 7 below is 9:16.
    menu->actions()[1]->trigger();
    EXPECT_EQ(f.editor().undoDepth(), 0) << "choosing the current aspect changes nothing";
    menu->actions()[7]->trigger();
    EXPECT_EQ(f.editor().cropAspect.peek(), VideoEditorCropAspect::vertical);
    EXPECT_EQ(f.editor().undoDepth(), 1);
    EXPECT_TRUE(f.viewer.cropMenuButton()->text().startsWith(QStringLiteral("100% CROP 9:16")));

    // Without a video clip the button is disabled and opening does nothing.
    EXPECT_TRUE(f.viewer.fullscreenButton()->isEnabled());
    VideoEditorClip sound = testing::VideoEditorProjectBuilder::makeClip(4, {.kind = VideoEditorMediaKind::audio});
    // Replaces both video clips with a sound, and the button has to follow without further
    // prompting.
    f.editor().clips = std::vector<VideoEditorClip>{sound};
    EXPECT_FALSE(f.viewer.fullscreenButton()->isEnabled());
    f.viewer.openFullscreenPreview();
    EXPECT_EQ(f.state.fullscreenPreviewController, nullptr);
}

TEST(VideoEditorViewer, TheFullscreenButtonMakesOneControllerAndReusesIt)
{
    ViewerFixture f;
    f.viewer.fullscreenButton()->click();
    VideoEditorFullscreenPreviewController* controller = f.state.fullscreenPreviewController;
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    // Kept to compare with later: orderOut() hides the window without destroying it, so the
    // pointer stays good and the second click must show this same one.
    VideoEditorFullscreenPreview* window = controller->window();
    controller->orderOut();
    EXPECT_FALSE(window->isVisible());
    f.viewer.fullscreenButton()->click();
    EXPECT_EQ(f.state.fullscreenPreviewController, controller);
    EXPECT_EQ(controller->window(), window) << "the same window comes back";
    EXPECT_TRUE(window->isVisible());
    controller->orderOut();
}

// Whether the preview is presented is the panel controller's to say: the viewer's showing and hiding (as
// audio mode does, while the panel stays on screen) leaves it as it is.
TEST(VideoEditorViewer, ShowingOrHidingTheViewerLeavesThePreviewPresentedAsItIs)
{
    ViewerFixture f;
    for (const bool presented : {true, false}) {
        // Both values are tried, since a viewer that set the flag on showing or cleared it on
        // hiding would still pass with one of them.
        f.editor().setPreviewPresented(presented);
        f.viewer.hide();
        EXPECT_EQ(f.editor().previewIsPresented(), presented);
        f.viewer.show();
        EXPECT_EQ(f.editor().previewIsPresented(), presented);
    }
    // Hidden in the middle of a pinch, the pinch is committed.
    f.nativeGesture(Qt::ZoomNativeGesture, 0.5);
    // No end event has been sent, so the gesture stays open and hiding is what closes it. The crop
    // then holds 1 × 1.5.
    EXPECT_TRUE(f.editor().cropGestureIsOpen());
    f.viewer.hide();
    EXPECT_FALSE(f.editor().cropGestureIsOpen());
    EXPECT_EQ(f.stored(f.clip).cropScale, 1.5);
}

// The columns and rows of `image` where a pixel is brighter than `threshold` in red (the title's white
// over black or transparency): its left, top, right and bottom, or an empty rectangle.
QRect brightExtent(const QImage& image, int threshold)
{
    // Starts as a null rectangle, which united() ignores, so the first bright pixel sets the
    // extent. Pixels at (10, 20) and (14, 22) give left 10, top 20, right 14 and bottom 22.
    QRect extent;
    // Converted to straight alpha, so that red reads the same whether or not the source was
    // premultiplied.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qRed(argb.pixel(x, y)) > threshold)
                extent = extent.united(QRect(x, y, 1, 1));
    return extent;
}

// Draws one title along two paths, through the export's compositor and through the overlay widget,
// and compares where the letters land. What the user places in the preview must be what the
// exported video shows.
TEST(VideoEditorTextOverlay, TheTitleIsTheExportsTitleScaledToThePicture)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    VideoEditorTextClip clip;
    clip.id = Uuid::random();
    clip.text = "Harbour";
    clip.fontName = "DejaVu Sans";
    clip.fontSize = 160;
    clip.colorHex = "#FFFFFF";
    clip.position = {0.4, 0.6};
    clip.duration = 1;
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        clip.dropShadow = shadow;
        // The export's frame at 640 × 360: the title over black.
        VideoEditorFrameCompositor::Settings settings;
        settings.texts = videoEditorTextOverlays(std::vector<VideoEditorTextClip>{clip});
        settings.applyingCrop = true;
        settings.outputWidth = 640;
        settings.outputHeight = 360;
        const VideoEditorFrameCompositor compositor(settings);
        VideoImage frame;
        VideoEditorCompositorWorkspace workspace;
        // Half a second lies within the title's one second. The source frame is empty, so nothing
        // but the title is bright.
        compositor.render(0.5, VideoImage{}, frame, workspace);
        const QImage exported = toImage(frame);

        // The overlay over a picture of 640 × 360 points, drawn over black.
        VideoEditorTextOverlay overlay(clip);
        overlay.resize(640, 360);
        QImage preview(640, 360, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the export it is compared with has black behind
        // the title.
        preview.fill(Qt::black);
        overlay.render(&preview);

        // The white letters cover the same rectangle, to the pixel the scaling rounds to.
        const QRect letters = brightExtent(exported, 128);
        const QRect shown = brightExtent(preview, 128);
        // Two pictures without letters would agree on every side, so the export must show some
        // first.
        ASSERT_FALSE(letters.isEmpty());
        for (const auto& [exportedSide, previewSide] :
            {std::pair{letters.left(), shown.left()}, std::pair{letters.top(), shown.top()},
                std::pair{letters.right(), shown.right()}, std::pair{letters.bottom(), shown.bottom()}})
            EXPECT_NEAR(previewSide, exportedSide, 2);
        // The shadow is the export's: soft, grey below the letters' right where it falls.
        if (shadow) {
            // Three rows below the last row of letters, so nothing but the shadow can colour this
            // pixel.
            const QPoint below(letters.right() - 2, letters.bottom() + 3);
            EXPECT_NEAR(qAlpha(preview.pixel(below)), 255, 0);
            EXPECT_NEAR(qRed(preview.pixel(below)), qRed(exported.pixel(below)), 24);
        }
    }
}

TEST(VideoEditorTextOverlay, VisibilityFollowsTheClipsTimeAndFades)
{
    // The clip runs from 2 to 6 seconds, fades in until 3 and out from 4. At 2.5 half the fade-in
    // has passed; at 5 one of the two seconds of fade-out is left, again 0.5. Both ends are at 0.
    VideoEditorTextClip clip;
    clip.timelineStart = 2;
    clip.duration = 4;
    clip.fadeIn = 1;
    clip.fadeOut = 2;
    struct TimeCase {
        double t, expected;
    };
    for (const TimeCase& c :
        {TimeCase{1.9, 0}, TimeCase{2, 0}, TimeCase{2.5, 0.5}, TimeCase{3.5, 1}, TimeCase{5, 0.5}, TimeCase{6, 0}}) {
        EXPECT_DOUBLE_EQ(VideoEditorTextOverlay::opacityAt(clip, c.t), c.expected) << "at " << c.t;
    }
    // At the very start the elapsed time and the fade are both zero here, so their quotient cannot
    // be used.
    clip.fadeIn = 0;
    EXPECT_EQ(VideoEditorTextOverlay::opacityAt(clip, 2), 1) << "without a fade-in it shows at once";
}

TEST(VideoEditorTextOverlay, DraggingMovesTheTitleAsOneUndoStep)
{
    ViewerFixture f;
    // Visible at the playhead: one overlay over the whole picture.
    ASSERT_EQ(f.viewer.overlays().size(), 1);
    VideoEditorTextOverlay* overlay = f.viewer.overlays().front();
    // The overlay spans the picture and not just the letters, which is why a press anywhere takes
    // hold of the title.
    EXPECT_EQ(overlay->geometry(), f.picture().rect());
    EXPECT_EQ(overlay->accessibleName(), "Text overlay: Title");
    // At 1x the crop could not move anyway; at 2x a drag that reached the picture as well would
    // show in the offset checked below.
    f.editor().setCropScale(2);
    f.editor().clearUndoHistory();

    // Pressed anywhere: selected, dragging; two steps merge into one undo step.
    ViewerFixture::mouse(*overlay, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    EXPECT_EQ(f.editor().selectedTextClipID.peek(), f.text);
    EXPECT_TRUE(f.state.textIsDragging);
    EXPECT_TRUE(overlay->isSelected());
    ViewerFixture::mouse(*overlay, QEvent::MouseButtonRelease, QPointF(100, 100), Qt::NoButton);
    // The press selected the title, so the clip is selected again and the history emptied to start
    // the real drag afresh.
    f.editor().selectClip(f.clip);
    f.editor().clearUndoHistory();
    ASSERT_EQ(f.viewer.overlays().front(), overlay) << "the overlay is kept while its clip shows";
    ViewerFixture::drag(*overlay, QPointF(100, 100), QPointF(160, -36));
    const VideoEditorTextClip& moved = f.editor().textClips.peek().front();
    // From the middle: 0.5 + 160 / 640 = 0.75 across and 0.5 - 36 / 360 = 0.4 down.
    EXPECT_DOUBLE_EQ(moved.position.x, 0.75);
    EXPECT_DOUBLE_EQ(moved.position.y, 0.4);
    EXPECT_EQ(f.editor().undoDepth(), 1);
    EXPECT_FALSE(f.state.textIsDragging);
    EXPECT_FALSE(overlay->dragStart());
    EXPECT_EQ(f.editor().previewOffset.peek(), VideoEditorCropOffset{}) << "the crop stays while a title moves";

    // Past the edge the model clamps; back again the title follows the pointer exactly.
    ViewerFixture::mouse(*overlay, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    // 800 points to the right ask for 0.75 + 1.25 = 2, which is held at 1.
    ViewerFixture::mouse(*overlay, QEvent::MouseMove, QPointF(900, 100), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.editor().textClips.peek().front().position.x, 1);
    ViewerFixture::mouse(*overlay, QEvent::MouseMove, QPointF(36, 100), Qt::LeftButton);
    ViewerFixture::mouse(*overlay, QEvent::MouseButtonRelease, QPointF(36, 100), Qt::NoButton);
    // Measured from the press, 64 points to the left: 0.75 - 0.1 = 0.65. Had the drag gone on from
    // the clamped 1, the title would have come loose from the pointer.
    EXPECT_DOUBLE_EQ(f.editor().textClips.peek().front().position.x, 0.65);

    // Outside its time the title has no overlay.
    f.editor().currentTime = 5;
    // The end is exclusive: a title of 5 seconds from 0 is already gone at 5.
    EXPECT_TRUE(f.viewer.overlays().isEmpty());
}

TEST(VideoEditorTextOverlay, WithoutCallbacksADragChangesNothingButItsStart)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    VideoEditorTextClip clip;
    clip.id = Uuid::random();
    clip.text = "";
    VideoEditorTextOverlay overlay(clip);
    // With no size there is nothing to divide the pointer's movement by, the case that the second
    // half of this test puts numbers to.
    overlay.resize(0, 0);
    ViewerFixture::mouse(overlay, QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton);
    ViewerFixture::mouse(overlay, QEvent::MouseMove, QPointF(30, 30), Qt::LeftButton);
    // The start is recorded even with no one to report to, while the overlay's own copy of the
    // clip stays where it was.
    ASSERT_TRUE(overlay.dragStart());
    EXPECT_EQ(*overlay.dragStart(), (VideoEditorTextPosition{0.5, 0.5}));
    EXPECT_EQ(overlay.clip().position, (VideoEditorTextPosition{0.5, 0.5}));

    // With callbacks and no size the divisor is a point: the position moves by the whole translation.
    std::vector<VideoEditorTextPosition> positions;
    overlay.onPosition = [&](VideoEditorTextPosition position, const Uuid&) { positions.push_back(position); };
    ViewerFixture::mouse(overlay, QEvent::MouseMove, QPointF(2, 1), Qt::LeftButton);
    ASSERT_EQ(positions.size(), 1U);
    // The press was at (0, 0), so the translation is (2, 1) whatever the earlier move to (30, 30)
    // was. The result lies beyond 1 because the overlay reports it unclamped and leaves the limits
    // to the model.
    EXPECT_EQ(positions.back(), (VideoEditorTextPosition{2.5, 1.5}));
    ViewerFixture::mouse(overlay, QEvent::MouseButtonRelease, QPointF(2, 1), Qt::NoButton);
    EXPECT_FALSE(overlay.dragStart());
    overlay.resize(200, 100);
    EXPECT_GT(overlay.blockRect().width(), 2) << "an empty title keeps a block with its margin";
}

} // namespace quillfen::viewer_test
