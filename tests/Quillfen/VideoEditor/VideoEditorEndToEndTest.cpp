// The media editor's whole job done as a user does it, on a virtual X display: two movies made for the
// test dropped from the file manager onto the timeline, one trimmed by dragging its trailing edge, a text
// clip added from the toolbar, the project exported through the export menu with the save panel
// answered, and the file read back with ffprobe. The workbench before and after the export is kept as
// pictures under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/VirtualDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace quillfen::end_to_end_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_EDITOR_END_TO_END_CHILD";

// The number of video frames ffprobe counts in `path`.
int countedFrames(const std::string& path)
{
    const auto [ok, text] = testing::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of default=nw=1:nk=1 '"
        + path + "'");
    EXPECT_TRUE(ok) << path;
    std::istringstream value(text);
    int frames = 0;
    value >> frames;
    return frames;
}

// A drop of `path` from the file manager at `at` of `widget`: the enter, move and drop events a drag
// delivers.
void dropFile(QWidget& widget, QPoint at, const std::string& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
    ASSERT_TRUE(move.isAccepted()) << "the lane takes the file at " << at.x();
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &dropped);
    ASSERT_TRUE(dropped.isAccepted());
}

// A drag with the left button from `from` to `to` in a few moves.
void drag(QWidget& widget, QPoint from, QPoint to)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint point = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&widget, &move);
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
}

QAction* exportItem(QMenu& menu, const QString& name)
{
    for (QAction* action : menu.actions()) {
        if (action->text().contains(name))
            return action;
    }
    return nullptr;
}

} // namespace

TEST(VideoEditorEndToEnd, ChildImportsTrimsTitlesAndExports)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of ImportTrimTitleAndExportOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory folder;
    const std::string harbour = testing::makeTestPatternMovie(folder, "harbour.mp4", 2, 440);
    const std::string market = testing::makeTestPatternMovie(folder, "market.mp4", 2, 660);
    auto clock = std::make_shared<ManualClock>();
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, folder.path()));
    VideoEditorModel& editor = model->videoEditor();
    // Waits for `busy` to end, the clock moving on as time would; false when it never does.
    const auto settle = [&](const std::function<bool()>& busy) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                clock->advance(50ms);
                return !busy();
            },
            50s);
    };
    {
        VideoEditorWorkbench workbench(*model, false);
        workbench.setWindowTitle(QStringLiteral("Media editor"));
        workbench.resize(1180, 760);
        workbench.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&workbench));
        auto* timeline = workbench.findChild<VideoEditorTimeline*>();
        auto* toolbar = workbench.findChild<VideoEditorTimelineToolbar*>();
        auto* exportControl = workbench.findChild<VideoEditorExportControl*>();
        ASSERT_TRUE(timeline && toolbar && exportControl);
        ASSERT_TRUE(settle([&] { return timeline->lanes().empty(); }));
        VideoEditorTimelineLane* lane = timeline->lanes().front();
        ASSERT_EQ(lane->track().kind, VideoEditorMediaKind::video);

        // Both movies dropped on the video lane.
        dropFile(*lane, lane->rect().center(), harbour);
        ASSERT_TRUE(settle([&] { return editor.isImporting.peek() || editor.clips.peek().size() < 1; }));
        QCoreApplication::processEvents();
        const Uuid first = editor.clips.peek().at(0).id;
        // Files dropped anywhere on a lane go to the end of its track.
        dropFile(*lane, lane->clipRect(first).center().toPoint(), market);
        ASSERT_TRUE(settle([&] { return editor.isImporting.peek() || editor.clips.peek().size() < 2; }));
        ASSERT_EQ(editor.clips.peek().size(), 2u);
        EXPECT_EQ(editor.clips.peek()[0].url, harbour);
        EXPECT_EQ(editor.clips.peek()[1].url, market);
        EXPECT_NEAR(editor.clips.peek()[0].timelineDuration(), 2, 0.05);

        // The first clip's trailing edge dragged half a second in, snapping off from the toolbar.
        toolbar->button(QStringLiteral("snapping"))->click();
        QCoreApplication::processEvents();
        ASSERT_FALSE(editor.snappingEnabled.peek());
        const double pointsPerSecond = lane->pointsPerSecond();
        const QRectF clip = lane->clipRect(first);
        const QPoint edge(static_cast<int>(clip.right() - 3), static_cast<int>(clip.center().y()));
        ASSERT_EQ(lane->hitTest(edge).area, VideoEditorTimelineLane::Area::trailingHandle);
        drag(*lane, edge, edge - QPoint(static_cast<int>(std::lround(0.5 * pointsPerSecond)), 0));
        const double trimmed = editor.clips.peek()[0].timelineDuration();
        EXPECT_NEAR(trimmed, 1.5, 2 / pointsPerSecond + 1 / 30.0);
        const double expected = trimmed + editor.clips.peek()[1].timelineDuration();

        // A text clip at the playhead from the toolbar.
        ASSERT_TRUE(settle([&] { return editor.isRebuilding.peek(); }));
        QAbstractButton* addText = toolbar->button(QStringLiteral("addText"));
        ASSERT_TRUE(addText->isEnabled());
        addText->click();
        ASSERT_EQ(editor.textClips.peek().size(), 1u);
        EXPECT_EQ(editor.textClips.peek()[0].text, "Text");
        testing::runEventsFor(300ms);
        std::cout << "READY " << workbench.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");

        // The export menu's 720p item, the save panel answered with a file in the test's folder.
        ASSERT_TRUE(settle([&] { return editor.isRebuilding.peek(); }));
        ASSERT_TRUE(exportControl->showsMenu());
        QAction* hd = exportItem(*exportControl->menu(), QStringLiteral("720p"));
        ASSERT_NE(hd, nullptr);
        ASSERT_TRUE(hd->isEnabled());
        const std::string destination = folder.file("Harbour and market.mp4");
        testing::ShownFileDialog shown;
        testing::answerNextFileDialog(QString::fromStdString(destination), &shown);
        // The button opens the menu; once it shows, its 720p item is clicked.
        bool menuShown = false;
        QTimer::singleShot(0, exportControl, [&] {
            QMenu* menu = exportControl->menu();
            menuShown = settle([&] { return !menu->isVisible(); });
            if (menuShown)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hd).center());
            else
                menu->close();
        });
        QTest::mouseClick(exportControl->button(), Qt::LeftButton);
        ASSERT_TRUE(menuShown);
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp4"));
        ASSERT_TRUE(settle([&] { return editor.isExporting.peek(); }));
        EXPECT_EQ(editor.lastExportURL.peek(), destination) << editor.feedback.peek().value_or("");

        const testing::ProbeAnswer file = testing::ffprobe(destination);
        EXPECT_NEAR(file.duration, expected, 0.1);
        EXPECT_EQ(file.videoStreams, 1);
        EXPECT_EQ(file.audioStreams, 1);
        EXPECT_EQ(file.width, 1280);
        EXPECT_EQ(file.height, 720);
        EXPECT_NEAR(countedFrames(destination), expected * 30, 2);

        testing::runEventsFor(300ms);
        std::cout << "READY " << workbench.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".2");
    }
    model.reset();
    TaskHandle::drain(5s);
}

TEST(VideoEditorEndToEnd, ImportTrimTitleAndExportOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    ASSERT_FALSE(testing::findProgram("ffmpeg").empty()) << "ffmpeg makes the movies";
    testing::captureChildPictures("VideoEditorEndToEnd.ChildImportsTrimsTitlesAndExports", childVariable,
        {std::string("video-editor-end-to-end-edited.png"), std::string("video-editor-end-to-end-exported.png")}, 3000);
}

} // namespace quillfen::end_to_end_test
