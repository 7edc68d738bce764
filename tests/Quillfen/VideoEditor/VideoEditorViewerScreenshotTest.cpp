// Pictures on a virtual X display, kept under the build folder's test-artifacts: the viewer with a
// project zoomed to 2x and a selected title, the fullscreen preview of the same project, and the audio
// workspace under the editing-mode switch in audio mode, on a dark and on a light desktop.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "Quillfen/VideoEditor/Views/VideoEditorAudioWorkspace.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"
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
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace quillfen::viewer_screenshot_test {

using namespace std::chrono_literals;

namespace {

// Plays two parts: its presence tells a process that it is the child, and its value is the
// handshake name to which announce() adds ".1", ".2" and so on.
constexpr const char* childVariable = "QUILLFEN_VIDEO_VIEWER_SCREENSHOT_CHILD";
// Where the child writes the audio workspace's waveform time-label row, in window coordinates.
constexpr const char* labelRowVariable = "QUILLFEN_VIDEO_VIEWER_LABEL_ROW";
// The two window colours serve twice: the child paints its windows with them and the parent
// measures the labels' contrast against them, so both sides have to share these constants.
const QColor backdrop(0x1d, 0x2b, 0x3a);
const QColor lightBackdrop(0xec, 0xec, 0xec);
const QColor orange(240, 140, 30);
const QColor blue(30, 60, 220);
// The child puts the viewer here without a layout, so the parent can sample the picture by window
// coordinates. 640 × 360 has the test frame's own 16:9 shape, which leaves no bars inside it.
const QRect viewerArea(20, 20, 640, 360);

// An orange frame with a blue square in the middle, so that a zoomed or stretched picture shows.
std::shared_ptr<const VideoImage> testFrame()
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(orange);
    QPainter painter(&image);
    painter.fillRect(QRect(130, 60, 60, 60), blue);
    // Ended by hand because the painter lives until the function returns and would still be active
    // on the image while toVideoImage reads it.
    painter.end();
    return std::make_shared<const VideoImage>(toVideoImage(image));
}

// Compares red, green and blue one by one and ignores alpha: a difference of 29 passes, 30 does
// not. Orange and blue are 210 apart in red, and the dark backdrop is 43 from black in green, so
// these are not mistaken for one another.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30
        && std::abs(a.blue() - b.blue()) < 30;
}

// The caller owns the result. The background rule is tied to the object name so that it does not
// spread to the views placed inside the window.
QWidget* window(const QString& title, QColor colour = backdrop)
{
    auto* result = new QWidget;
    result->setWindowTitle(title);
    result->setObjectName(QStringLiteral("screenshotWindow"));
    result->setStyleSheet(QStringLiteral("QWidget#screenshotWindow { background: %1; }").arg(colour.name()));
    return result;
}

// Relative luminance, from 0 for black to 1 for white. The sRGB curve is undone before the
// channels are weighted, because the contrast ratio is defined on linear light.
double luminance(QColor colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The largest contrast ratio (1 to 21) between `against` and a pixel of `area` in `shot`.
double strongestContrast(const QImage& shot, QRect area, QColor against)
{
    const double base = luminance(against);
    double strongest = 1;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=. The
    // area must lie within the image; an empty one leaves the result at 1.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = luminance(shot.pixelColor(x, y));
            // The lighter goes over the darker whichever side it is on, so light text on a dark
            // desktop and dark text on a light one are measured alike. White on black gives 1.05 /
            // 0.05 = 21.
            strongest = std::max(strongest, (std::max(l, base) + 0.05) / (std::min(l, base) + 0.05));
        }
    }
    return strongest;
}

void announce(QWidget& shown, const std::string& handshake, int round)
{
    // Gives the window time to be laid out and painted before it is announced.
    testing::runEventsFor(400ms);
    // The line has to be flushed, which std::endl does: left in the buffer, it would not get out
    // while this process waits below.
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
    // Declared before the model, so that the directory is removed only after the model working in
    // it is gone.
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
    // The peaks swing between 0.05 and 0.65, about 17 samples to a wave, so the bars differ
    // visibly in height and none is empty.
    for (int i = 0; i < 200; ++i)
        sound.waveformPeaks.push_back(static_cast<float>(0.35 + 0.3 * std::sin(i * 0.37)));
    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.text = "Zentrova";
    title.duration = 70;
    // Fractions of the picture: 0.72 of 360 is about 259 points down, below the spot near the
    // middle where the parent looks for blue.
    title.position = {0.5, 0.72};
    editor.tracks = std::vector<VideoEditorTrack>{video, audio};
    editor.clips = std::vector<VideoEditorClip>{movie, sound};
    editor.textClips = std::vector<VideoEditorTextClip>{title};
    editor.duration = 75;
    // Within the movie's 75 seconds and the title's 70, so both show.
    editor.currentTime = 61.4;
    editor.selectedClipID = movie.id;
    editor.selectedTextClipID = title.id;
    model.videoEditorPreviewFrames = testFrame();

    VideoEditorWorkbenchState state(false);
    std::unique_ptr<QWidget> viewerWindow(window(QStringLiteral("Viewer")));
    auto* viewer = new VideoEditorViewer(model, state, viewerWindow.get());
    viewer->setGeometry(viewerArea);
    // Leaves a margin of 20 points around the viewer, where the parent finds the bare window
    // colour.
    viewerWindow->resize(680, 400);
    viewerWindow->show();
    announce(*viewerWindow, handshake, 1);
    // Hidden but kept alive, since the fullscreen preview is opened through this window's viewer.
    viewerWindow->hide();

    viewer->openFullscreenPreview();
    ASSERT_NE(state.fullscreenPreviewController, nullptr);
    announce(*state.fullscreenPreviewController->window(), handshake, 2);
    state.fullscreenPreviewController->orderOut();

    editor.setAudioMode(true);
    // The sound lasts 20 seconds, so the playhead is brought back from 61.4 into its waveform.
    editor.currentTime = 4;
    int round = 3;
    for (const bool dark : {true, false}) {
        // Set before the views are built, so that they start out in the appearance being pictured.
        // Dark comes first, which makes it picture 3 for the parent and light picture 4.
        model.usesDarkDesktopAppearance = dark;
        std::unique_ptr<QWidget> audioWindow(
            window(QStringLiteral("Audio workspace"), dark ? backdrop : lightBackdrop));
        auto* column = new QVBoxLayout(audioWindow.get());
        column->addWidget(new VideoEditorEditingModeSwitch(model), 0, Qt::AlignLeft);
        auto* workspace = new VideoEditorAudioWorkspace(model, state);
        column->addWidget(workspace, 1);
        audioWindow->resize(600, 340);
        audioWindow->show();
        // The label row is read only after the layout has given the waveform its final place and
        // size.
        testing::runEventsFor(100ms);
        const VideoEditorCursorWaveform* waveform = workspace->waveform();
        // Grown to whole pixels, so that a row from 3.2 to 17.6 becomes 3 to 18, then moved from
        // the waveform's coordinates to the window's, which are those of the picture.
        const QRect row = waveform->labelRow().toAlignedRect().translated(waveform->mapTo(audioWindow.get(), QPoint()));
        const char* labelRowFile = std::getenv(labelRowVariable);
        ASSERT_NE(labelRowFile, nullptr);
        // Written before the window is announced, so that the row is there when its picture is
        // checked. The second pass overwrites the first.
        testing::writeFile(labelRowFile,
            QStringLiteral("%1 %2 %3 %4").arg(row.x()).arg(row.y()).arg(row.width()).arg(row.height()).toStdString());
        announce(*audioWindow, handshake, round++);
        audioWindow->hide();
    }
}

TEST(VideoEditorViewerScreenshot, ViewsOnAVirtualDisplay)
{
    // With the variable set this process is itself the child and must not start another.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    int picture = 0;
    const testing::TemporaryDirectory scratch;
    const std::string labelRowFile = scratch.file("label-row");
    // The names stand in the order of the child's rounds, and the callback tells the pictures
    // apart by counting its own calls, so a change of order has to be made in all three places.
    testing::captureChildPictures("VideoEditorViewerScreenshot.ChildShowsTheViews", childVariable,
        {"video-editor-viewer.png", "video-editor-fullscreen-preview.png", "video-editor-audio-workspace.png",
            "video-editor-audio-workspace-light.png"},
        3000, {{labelRowVariable, labelRowFile}}, [&](const std::filesystem::path& path) {
            const QImage shot(QString::fromStdString(path.string()));
            ASSERT_FALSE(shot.isNull());
            switch (++picture) {
            case 1: {
                // The frame fills the picture: the blue square in the middle, orange out to the edges.
                const QPoint centre = viewerArea.center();
                EXPECT_TRUE(near(shot.pixelColor(centre.x(), centre.y() - 40), blue));
                // At 2x one frame pixel covers 4 points and the left edge shows column 80. Thirty
                // points in is column 87, well left of the blue square, which begins at 130.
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
                // Each frame pixel covers 8 screen pixels here, so this is column 92 of the frame,
                // left of the square; the next point is column 160, row 81, inside it.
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
                // Neither backdrop can be counted: the dark one has too little green and blue, the
                // light one too much red.
                for (int x = 40; x < 560; ++x) {
                    const QColor colour = shot.pixelColor(x, 200);
                    themed += colour.red() < 100 && colour.green() > 120 && colour.blue() > 150 ? 1 : 0;
                }
                EXPECT_GT(themed, 10);
                // The times either side of the playhead read clearly against the desktop.
                const QStringList numbers = QString::fromStdString(testing::readFile(labelRowFile)).split(' ');
                ASSERT_EQ(numbers.size(), 4);
                const QRect row(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
                ASSERT_TRUE(shot.rect().contains(row)) << "label row " << numbers.join(' ').toStdString();
                const QColor desk = picture == 3 ? backdrop : lightBackdrop;
                // Only the outer quarters are searched, one for each label, so that a readable
                // label on one side cannot hide a faint one on the other.
                const int quarter = row.width() / 4;
                EXPECT_GT(strongestContrast(shot, QRect(row.left(), row.top(), quarter, row.height()), desk), 4.5)
                    << "left label, picture " << picture;
                EXPECT_GT(
                    strongestContrast(shot, QRect(row.right() - quarter, row.top(), quarter, row.height()), desk), 4.5)
                    << "right label, picture " << picture;
                break;
            }
            }
        });
}

} // namespace quillfen::viewer_screenshot_test
