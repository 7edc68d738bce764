// Pictures on a virtual X display, kept under the build folder's test-artifacts: the viewer with a
// project zoomed to 2x and a selected title, the fullscreen preview of the same project, and the audio
// workspace under the editing-mode switch in audio mode.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "Quillfen/VideoEditor/Views/VideoEditorAudioWorkspace.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEditingModeSwitch.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewer.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace quillfen::viewer_screenshot_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_VIEWER_SCREENSHOT_CHILD";
const QColor backdrop(0x1d, 0x2b, 0x3a);
const QColor orange(240, 140, 30);
const QColor blue(30, 60, 220);
const QRect viewerArea(20, 20, 640, 360);

// An orange frame with a blue square in the middle, so that a zoomed or stretched picture shows.
std::shared_ptr<const VideoImage> testFrame()
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(orange);
    QPainter painter(&image);
    painter.fillRect(QRect(130, 60, 60, 60), blue);
    painter.end();
    return std::make_shared<const VideoImage>(toVideoImage(image));
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30
        && std::abs(a.blue() - b.blue()) < 30;
}

QWidget* window(const QString& title)
{
    auto* result = new QWidget;
    result->setWindowTitle(title);
    result->setObjectName(QStringLiteral("screenshotWindow"));
    result->setStyleSheet(QStringLiteral("QWidget#screenshotWindow { background: %1; }").arg(backdrop.name()));
    return result;
}

void announce(QWidget& shown, const std::string& handshake, int round)
{
    testing::runEventsFor(400ms);
    std::cout << "READY " << shown.winId() << std::endl;
    testing::waitForParent(handshake + "." + std::to_string(round));
}

} // namespace

TEST(VideoEditorViewerScreenshot, ChildShowsTheViews)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of ViewsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory support;
    auto clock = std::make_shared<ManualClock>();
    AppModel model(testing::isolatedModelServices(clock, support.path()));
    model.usesDarkDesktopAppearance = true;
    VideoEditorModel& editor = model.videoEditor();
    const VideoEditorTrack video{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
    const VideoEditorTrack audio{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};
    VideoEditorClip movie = testing::VideoEditorProjectBuilder::makeClip(75);
    movie.trackID = video.id;
    movie.cropScale = 2;
    VideoEditorClip sound = testing::VideoEditorProjectBuilder::makeClip(20, {.kind = VideoEditorMediaKind::audio});
    sound.trackID = audio.id;
    sound.title = "Interview.m4a";
    for (int i = 0; i < 200; ++i)
        sound.waveformPeaks.push_back(static_cast<float>(0.35 + 0.3 * std::sin(i * 0.37)));
    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.text = "Zentrova";
    title.duration = 70;
    title.position = {0.5, 0.72};
    editor.tracks = std::vector<VideoEditorTrack>{video, audio};
    editor.clips = std::vector<VideoEditorClip>{movie, sound};
    editor.textClips = std::vector<VideoEditorTextClip>{title};
    editor.duration = 75;
    editor.currentTime = 61.4;
    editor.selectedClipID = movie.id;
    editor.selectedTextClipID = title.id;
    model.videoEditorPreviewFrames = testFrame();

    VideoEditorWorkbenchState state(false);
    std::unique_ptr<QWidget> viewerWindow(window(QStringLiteral("Viewer")));
    auto* viewer = new VideoEditorViewer(model, state, viewerWindow.get());
    viewer->setGeometry(viewerArea);
    viewerWindow->resize(680, 400);
    viewerWindow->show();
    announce(*viewerWindow, handshake, 1);
    viewerWindow->hide();

    viewer->openFullscreenPreview();
    ASSERT_NE(state.fullscreenPreviewController, nullptr);
    announce(*state.fullscreenPreviewController->window(), handshake, 2);
    state.fullscreenPreviewController->orderOut();

    editor.setAudioMode(true);
    editor.currentTime = 4;
    std::unique_ptr<QWidget> audioWindow(window(QStringLiteral("Audio workspace")));
    auto* column = new QVBoxLayout(audioWindow.get());
    column->addWidget(new VideoEditorEditingModeSwitch(model), 0, Qt::AlignLeft);
    column->addWidget(new VideoEditorAudioWorkspace(model, state), 1);
    audioWindow->resize(600, 340);
    audioWindow->show();
    announce(*audioWindow, handshake, 3);
}

TEST(VideoEditorViewerScreenshot, ViewsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    int picture = 0;
    testing::captureChildPictures("VideoEditorViewerScreenshot.ChildShowsTheViews", childVariable,
        {"video-editor-viewer.png", "video-editor-fullscreen-preview.png", "video-editor-audio-workspace.png"}, 3000,
        {}, [&](const std::filesystem::path& path) {
            const QImage shot(QString::fromStdString(path.string()));
            ASSERT_FALSE(shot.isNull());
            switch (++picture) {
            case 1: {
                // The frame fills the picture: the blue square in the middle, orange out to the edges.
                const QPoint centre = viewerArea.center();
                EXPECT_TRUE(near(shot.pixelColor(centre.x(), centre.y() - 40), blue));
                EXPECT_TRUE(near(shot.pixelColor(viewerArea.left() + 30, viewerArea.top() + 180), orange));
                EXPECT_TRUE(near(shot.pixelColor(5, 5), backdrop)) << "outside the picture the window shows";
                // The rounded corner leaves the window's colour in the very corner.
                EXPECT_FALSE(near(shot.pixelColor(viewerArea.left() + 1, viewerArea.top() + 1), orange));
                break;
            }
            case 2: {
                // 16:9 on the 1280 × 800 screen: 720 high, black bars of 40 above and below.
                EXPECT_EQ(shot.size(), QSize(1280, 800));
                EXPECT_TRUE(near(shot.pixelColor(640, 20), Qt::black));
                EXPECT_TRUE(near(shot.pixelColor(100, 300), orange));
                EXPECT_TRUE(near(shot.pixelColor(640, 330), blue));
                // The exit button and the transport bar lie over the picture.
                EXPECT_FALSE(near(shot.pixelColor(1236, 52), orange));
                EXPECT_FALSE(near(shot.pixelColor(640, 735), orange));
                break;
            }
            default: {
                // The workspace's theme-coloured waveform bars lie somewhere in its middle.
                int themed = 0;
                for (int x = 40; x < 560; ++x) {
                    const QColor colour = shot.pixelColor(x, 200);
                    themed += colour.red() < 100 && colour.green() > 120 && colour.blue() > 150 ? 1 : 0;
                }
                EXPECT_GT(themed, 10);
                break;
            }
            }
        });
}

} // namespace quillfen::viewer_screenshot_test
