// A clip's trim handles dragged as a hand drags them: on a virtual X display with openbox, the pointer
// moved by the X server (XTest) in 25 moves of 4 points, the clip selected by a click first as a user
// selects it. Each edge, with snapping on and off: the trim follows the pointer to its release, the gesture
// ends there (the clip is drawn as trimmed, the trim preview gives way to the timeline) and the trim's end
// saves the project. A picture of each is kept under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/VideoEditorProjectBuilder.h"
#include "tests/support/X11RealInput.h"

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

namespace quillfen::videoeditor_trim_drag_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_EDITOR_TRIM_DRAG_CHILD";
constexpr int moves = 25;
constexpr int step = 4; // points a move
constexpr double clipSeconds = 10;
constexpr double frame = 1.0 / 30; // the project's frame rate, 30 a second

struct Case {
    bool leading;
    bool snapping;
    const char* picture;
};

constexpr Case cases[] = {
    {true, false, "video-editor-trim-drag-leading.png"},
    {true, true, "video-editor-trim-drag-leading-snapped.png"},
    {false, false, "video-editor-trim-drag-trailing.png"},
    {false, true, "video-editor-trim-drag-trailing-snapped.png"},
};

// What reaches the program's windows from the X server: the last pointer event of each kind and where it
// was, so that the test moves on once the server's event has come, as the program takes it.
class ArrivingPointer final : public QObject {
public:
    ArrivingPointer() { qApp->installEventFilter(this); }
    ~ArrivingPointer() override { qApp->removeEventFilter(this); }

    // Moves the pointer to `at` (root coordinates) by the X server, a point beside it first (a move to
    // where the pointer is gives no event), and waits for the move to reach the program.
    bool moveTo(testing::X11RealPointer& pointer, QPoint at)
    {
        const QPoint beside = at + QPoint(0, 1);
        return pointer.moveTo(beside.x(), beside.y()) && waitFor(QEvent::MouseMove, beside)
            && pointer.moveTo(at.x(), at.y()) && waitFor(QEvent::MouseMove, at);
    }

    // Runs the event loop until an event of `type` at `at` (root coordinates) has reached a window.
    bool waitFor(QEvent::Type type, QPoint at)
    {
        testing::runEventsWhile([&] { return !(m_type == type && m_at == at); });
        const bool came = m_type == type && m_at == at;
        m_type = QEvent::None;
        return came;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched->isWindowType()
            && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
            m_type = type;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_at = mouse->globalPosition().toPoint();
            m_windowAt = m_at - mouse->position().toPoint();
        }
        return false;
    }

private:
    QEvent::Type m_type = QEvent::None;
    QPoint m_at;
    QPoint m_windowAt;

public:
    // Where the X server has the window that took the last event (the window manager's placing included).
    QPoint windowAt() const { return m_windowAt; }
};

} // namespace

TEST(VideoEditorTrimDrag, ChildDragsEachHandleWithTheRealPointer)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of TheHandlesFollowTheRealPointerToItsRelease";
    testing::ensureWidgetApplication("videoeditor_tests", "xcb");
    testing::TemporaryDirectory folder;
    const std::string harbour = testing::makeTestPatternMovie(folder, "harbour.mp4", static_cast<int>(clipSeconds));
    const std::string quay = testing::makeTestPatternMovie(folder, "quay.mp4", 3);
    auto clock = std::make_shared<ManualClock>();
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, folder.path()));
    VideoEditorModel& editor = model->videoEditor();
    ASSERT_TRUE(editor.projectStore().has_value());
    testing::X11RealPointer pointer(std::getenv("DISPLAY"));
    ASSERT_TRUE(pointer.ready());
    ArrivingPointer arriving;
    {
        VideoEditorWorkbench workbench(*model, false);
        workbench.setWindowTitle(QStringLiteral("Media editor"));
        workbench.resize(1180, 760);
        workbench.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&workbench));
        auto* timeline = workbench.findChild<VideoEditorTimeline*>();
        ASSERT_NE(timeline, nullptr);
        int round = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.picture);
            // A clip of 10 s at the start of a video track and one of 3 s packed behind it, in a timeline of
            // 14 s, nothing selected.
            const VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
            VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(clipSeconds);
            clip.trackID = track.id;
            clip.url = harbour;
            clip.title = "Harbour at dusk.mp4";
            editor.tracks = std::vector<VideoEditorTrack>{track};
            VideoEditorClip next = testing::VideoEditorProjectBuilder::makeClip(3);
            next.trackID = track.id;
            next.url = quay;
            next.title = "Quay.mp4";
            editor.clips = std::vector<VideoEditorClip>{clip, next};
            editor.selectedClipID = std::nullopt;
            editor.duration = clipSeconds + 3;
            editor.timelineExtent = 14;
            editor.snappingEnabled = c.snapping;
            testing::runEventsWhile([&] {
                return timeline->lanes().size() != 1 || !timeline->lanes().front()->clipRect(clip.id).isValid();
            });
            VideoEditorTimelineLane* lane = timeline->lanes().front();
            const double pps = lane->pointsPerSecond();
            // Where the window is, as the pointer's events into it tell.
            ASSERT_TRUE(arriving.moveTo(pointer, workbench.mapToGlobal(workbench.rect().center())));
            const QPoint window = arriving.windowAt();
            const auto onScreen = [&](QPointF point) { return window + lane->mapTo(&workbench, point.toPoint()); };

            // Where the released edge lands: 100 points from where it was, on the frame grid; and a playhead a
            // frame beyond it, within the snapping's 7 points.
            const double dragged = moves * step / pps;
            const double edgeAtRelease = c.leading ? dragged : clipSeconds - dragged;
            const double unsnapped = std::round(edgeAtRelease / frame) * frame;
            const double playhead = unsnapped + (c.leading ? frame : -frame);
            ASSERT_LE(std::abs(playhead - edgeAtRelease) * pps, 7)
                << "the playhead lies beyond the snapping at " << pps;
            editor.currentTime = playhead;

            // The user clicks the clip, then drags its edge handle from 3 points inside the edge.
            const QRectF drawn = lane->clipRect(clip.id);
            const QPoint body = onScreen(drawn.center());
            ASSERT_TRUE(arriving.moveTo(pointer, body));
            ASSERT_TRUE(pointer.leftButton(true) && pointer.leftButton(false));
            ASSERT_TRUE(arriving.waitFor(QEvent::MouseButtonRelease, body));
            testing::runEventsWhile([&] { return lane->keyframes() == nullptr; });
            ASSERT_EQ(editor.selectedClipID.peek(), clip.id);
            const QPointF grip(c.leading ? drawn.left() + 3 : drawn.right() - 3, drawn.center().y());
            ASSERT_EQ(lane->hitTest(grip).area,
                c.leading ? VideoEditorTimelineLane::Area::leadingHandle
                          : VideoEditorTimelineLane::Area::trailingHandle);
            QPoint at = onScreen(grip);
            ASSERT_TRUE(arriving.moveTo(pointer, at));
            const int undoDepth = editor.undoDepth();
            ASSERT_TRUE(pointer.leftButton(true));
            ASSERT_TRUE(arriving.waitFor(QEvent::MouseButtonPress, at));
            for (int move = 0; move < moves; ++move) {
                at += QPoint(c.leading ? step : -step, 0);
                ASSERT_TRUE(pointer.moveTo(at.x(), at.y()));
                ASSERT_TRUE(arriving.waitFor(QEvent::MouseMove, at)) << "move " << move;
                // The program draws between the moves as a hand gives them.
                testing::runEventsOnce(5ms);
            }
            ASSERT_TRUE(pointer.leftButton(false));
            ASSERT_TRUE(arriving.waitFor(QEvent::MouseButtonRelease, at));
            testing::runEventsWhile([&] { return lane->trimGesture().has_value(); });

            // The trim followed the pointer to the release: the edge on the frame grid at the release, or
            // on the playhead a frame beyond it with snapping on (either within a frame and a half of the
            // 100 points dragged).
            const VideoEditorClip& trimmed = editor.clips.peek().at(0);
            const double expected = c.snapping ? playhead : unsnapped;
            const double trim = c.leading ? trimmed.trimStart : trimmed.trimEnd;
            EXPECT_NEAR(trim, c.leading ? expected : clipSeconds - expected, 1e-6)
                << "the trim took " << trim * pps << " of the " << moves * step << " points dragged";
            EXPECT_NEAR(trim, dragged, 1.5 * frame);

            // The gesture ended there: the lane holds no trim, the clip is drawn at its start and trimmed
            // length, and the preview shows the timeline again.
            EXPECT_FALSE(lane->trimGesture().has_value()) << "the release did not end the trim";
            testing::runEventsWhile(
                [&] { return std::abs(lane->clipRect(clip.id).width() - trimmed.timelineDuration() * pps) > 1; });
            const QRectF shown = lane->clipRect(clip.id);
            EXPECT_NEAR(shown.left(), 0, 1) << "the clip is drawn mid-trim";
            EXPECT_NEAR(shown.width(), trimmed.timelineDuration() * pps, 1);
            EXPECT_EQ(editor.trimPreviewSourceTime.peek(), std::nullopt);
            EXPECT_EQ(editor.undoDepth(), undoDepth + 1) << "the drag is one step to undo";

            // And the trim's end saved the project, a moment later.
            const auto savedTrim = [&]() -> std::optional<double> {
                const auto archive
                    = decodeVideoEditorProjectArchive(testing::readFile(editor.projectStore()->archivePath()));
                if (!archive.ok())
                    return std::nullopt;
                for (const VideoEditorSavedProject& project : archive.value().projects) {
                    for (const VideoEditorSavedClip& saved : project.clips) {
                        if (saved.id == clip.id)
                            return c.leading ? saved.trimStart : saved.trimEnd;
                    }
                }
                return std::nullopt;
            };
            testing::runEventsWhile([&] {
                clock->advance(50ms);
                return !(savedTrim() && std::abs(*savedTrim() - trim) < 1e-9);
            });
            EXPECT_TRUE(savedTrim() && std::abs(*savedTrim() - trim) < 1e-9) << "the trim was not saved";

            testing::runEventsFor(200ms);
            std::cout << "READY " << workbench.winId() << std::endl;
            testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        }
    }
    model.reset();
    TaskHandle::drain(5s);
}

TEST(VideoEditorTrimDrag, TheHandlesFollowTheRealPointerToItsRelease)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    ASSERT_FALSE(testing::findProgram("ffmpeg").empty()) << "ffmpeg makes the movies";
    std::vector<std::string> pictures;
    for (const Case& c : cases)
        pictures.emplace_back(c.picture);
    testing::captureChildPictures(
        "VideoEditorTrimDrag.ChildDragsEachHandleWithTheRealPointer", childVariable, pictures);
}

} // namespace quillfen::videoeditor_trim_drag_test
