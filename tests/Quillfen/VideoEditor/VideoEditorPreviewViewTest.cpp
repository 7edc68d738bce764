// The editor's viewer: where a frame is fitted, and on a virtual X display a wide viewer showing a 4:3
// frame (bars at the sides), a tall one showing a 16:9 frame (bars above and below) and one without a
// frame (black). The picture is kept under the build folder's test-artifacts.
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"

#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

namespace quillfen::preview_view_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_VIDEO_PREVIEW_VIEW_SCREENSHOT_CHILD";

// Where the viewers sit in the window.
const QRect wideViewer(16, 16, 320, 120);
const QRect tallViewer(352, 16, 120, 200);
const QRect emptyViewer(16, 152, 160, 90);
const QColor windowColour(0x1d, 0x2b, 0x3a);

// A frame of `width` × `height`: orange with a blue square in the middle and a white rim, so that a
// stretched or cut frame shows.
std::shared_ptr<const VideoImage> testFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 140, 30));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawRect(image.rect().adjusted(2, 2, -2, -2));
    const int side = std::min(width, height) / 2;
    painter.fillRect(QRect((width - side) / 2, (height - side) / 2, side, side), QColor(30, 60, 220));
    painter.end();
    return std::make_shared<const VideoImage>(toVideoImage(image));
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
        && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

TEST(VideoEditorPreviewView, FramesAreFittedWithTheirShapeKept)
{
    struct Case {
        int width, height;
        double viewWidth, viewHeight;
        QRectF expected;
    };
    for (const Case& c : {
             Case{160, 120, 320, 120, QRectF(80, 0, 160, 120)}, // narrower: bars at the sides
             Case{160, 90, 120, 200, QRectF(0, 66.25, 120, 67.5)}, // wider: bars above and below
             Case{1920, 1080, 640, 360, QRectF(0, 0, 640, 360)}, // the same shape fills the view
             Case{0, 90, 120, 200, QRectF()}, // an empty frame is nowhere
             Case{160, 90, 0, 200, QRectF()},
         }) {
        EXPECT_EQ(VideoEditorPreviewView::fittedRect(c.width, c.height, c.viewWidth, c.viewHeight), c.expected)
            << c.width << "x" << c.height << " in " << c.viewWidth << "x" << c.viewHeight;
    }
}

TEST(VideoEditorPreviewView, ToldThePlayerTheSizeItShowsThePictureAtWhileOnScreen)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // Keeps the sizes it is told, by view.
    class SizeRecorder final : public VideoEditorPreviewPlayer {
    public:
        std::shared_ptr<VideoEditorBuiltComposition> currentItem() const override { return nullptr; }
        void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition>) override { }
        void replaceCurrentItemWithFile(const std::string&) override { }
        void play() override { }
        void pause() override { }
        void seek(double) override { }
        std::optional<double> currentTime() const override { return std::nullopt; }
        void setPlayedToEndHandler(std::function<void()>) override { }
        void setPictureSize(const void* presenter, int width, int height) override
        {
            if (width > 0 && height > 0)
                sizes[presenter] = QSize(width, height);
            else
                sizes.erase(presenter);
        }
        std::map<const void*, QSize> sizes;
    } player;

    QWidget window;
    window.resize(400, 300);
    auto* view = new VideoEditorPreviewView(&window);
    view->setGeometry(0, 0, 320, 180);
    view->reportPictureSize(player);
    EXPECT_TRUE(player.sizes.empty()) << "not on screen yet";
    window.show();
    const double ratio = view->devicePixelRatioF();
    const auto devicePixels = [ratio](int width, int height) {
        return QSize(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)));
    };
    EXPECT_EQ(player.sizes[view], devicePixels(320, 180));
    view->resize(200, 150);
    EXPECT_EQ(player.sizes[view], devicePixels(200, 150));
    window.hide();
    EXPECT_FALSE(player.sizes.contains(view)) << "hidden with its window";
    window.show();
    EXPECT_EQ(player.sizes[view], devicePixels(200, 150));
    const void* gone = view;
    delete view;
    EXPECT_FALSE(player.sizes.contains(gone));
}

TEST(VideoEditorPreviewViewScreenshot, ChildShowsViewers)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of ViewersOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    // The tall viewer follows the program's frames, written by a player's sink.
    VideoEditorPreviewFrames frames;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Preview viewers"));
    window.setObjectName(QStringLiteral("viewerWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#viewerWindow { background: %1; }").arg(windowColour.name()));
    auto* wide = new VideoEditorPreviewView(&window);
    wide->setGeometry(wideViewer);
    wide->frameSink()(testFrame(160, 120));
    auto* tall = new VideoEditorPreviewView(&window);
    tall->setGeometry(tallViewer);
    tall->follow(frames);
    videoEditorFrameSink(frames)(testFrame(160, 90));
    auto* empty = new VideoEditorPreviewView(&window);
    empty->setGeometry(emptyViewer);
    empty->setFrame(testFrame(16, 9));
    empty->setFrame(nullptr);
    window.resize(488, 258);
    window.show();
    testing::runEventsFor(300ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VideoEditorPreviewViewScreenshot, ViewersOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorPreviewViewScreenshot.ChildShowsViewers", childVariable,
        {std::string("video-editor-preview-viewers.png")}, 300, {}, [](const std::filesystem::path& picture) {
            const QImage shot(QString::fromStdString(picture.string()));
            ASSERT_FALSE(shot.isNull());
            const auto at
                = [&](const QRect& viewer, int x, int y) { return shot.pixelColor(viewer.x() + x, viewer.y() + y); };
            const QColor black(0, 0, 0);
            const QColor orange(240, 140, 30);
            const QColor blue(30, 60, 220);
            // The 4:3 frame in a 320 × 120 viewer: 160 wide in the middle, black bars of 80 at the sides.
            EXPECT_TRUE(near(at(wideViewer, 20, 60), black));
            EXPECT_TRUE(near(at(wideViewer, 300, 60), black));
            EXPECT_TRUE(near(at(wideViewer, 100, 20), orange));
            EXPECT_TRUE(near(at(wideViewer, 160, 60), blue));
            // The 16:9 frame in a 120 × 200 viewer: 67.5 high in the middle, bars above and below.
            EXPECT_TRUE(near(at(tallViewer, 60, 20), black));
            EXPECT_TRUE(near(at(tallViewer, 60, 180), black));
            EXPECT_TRUE(near(at(tallViewer, 15, 85), orange));
            EXPECT_TRUE(near(at(tallViewer, 60, 100), blue));
            // No frame: black, and the window around the viewers stays its own colour.
            EXPECT_TRUE(near(at(emptyViewer, 80, 45), black));
            EXPECT_TRUE(near(shot.pixelColor(8, 8), windowColour));
            EXPECT_TRUE(near(at(tallViewer, 128, 100), windowColour));
        });
}

} // namespace quillfen::preview_view_test
