// The timeline filmstrip on a virtual X display over a small movie made for the test (eight seconds, each
// second its own colour and number): a whole clip, a shorter one ending in a partial tile, and the same
// movie at double speed. The picture is kept under the build folder's test-artifacts.
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

namespace quillfen::thumbnails_screenshot_test {

using namespace std::chrono_literals;

namespace {

// The variable separates two roles of one test program: the filmstrip test is skipped while it is
// unset, and the test that starts the child is skipped while it is set. Its value is the start of
// the path the child waits on before it closes its window.
constexpr const char* childVariable = "QUILLFEN_VIDEO_THUMBNAILS_SCREENSHOT_CHILD";
constexpr int movieSeconds = 8;

// Second s of the movie: a hue of its own with the number s in the middle.
VideoImage movieFrame(int second)
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    // Eight seconds spread over 360 degrees give hues 45 degrees apart: second 1 is 45 and second
    // 7 is 315, so no hue wraps round to that of second 0.
    image.fill(QColor::fromHsv(second * 360 / movieSeconds, 160, 200));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(110);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(second));
    painter.end();
    VideoImage frame{image.width(), image.height(), {}};
    frame.pixels.resize(static_cast<std::size_t>(image.width()) * image.height());
    // The rows are copied one at a time because QImage keeps its own line stride while
    // `frame.pixels` is packed: row y starts at element y * 320 and takes 320 * 4 = 1280 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * image.width(), image.constScanLine(y),
            static_cast<std::size_t>(image.width()) * 4);
    return frame;
}

// Returns an empty string on success and the error text otherwise, so the caller can compare with
// "" and have the reason printed on a mismatch.
std::string writeMovie(VideoMedia& media, const std::string& path)
{
    VideoWriterSettings settings;
    settings.width = 320;
    settings.height = 180;
    auto writer = media.createWriter(path, settings);
    if (!writer.ok())
        return writer.error();
    for (int second = 0; second < movieSeconds; ++second) {
        if (auto failed = writer.value()->addFrame(movieFrame(second), second, 1))
            return *failed;
    }
    return writer.value()->finish().value_or("");
}

VideoEditorTimeMap constantMap(double length, double rate)
{
    VideoEditorTimeMap map;
    // The source length is the timeline length times the rate: the strip at double speed passes 8
    // / 2 = 4 seconds and rate 2, which gives {0, 8, 0, 4}, the whole movie in half the time.
    map.segments = {{0, length * rate, 0, length}};
    map.fullSegments = map.segments;
    return map;
}

} // namespace

TEST(VideoEditorThumbnailsScreenshot, ChildShowsFilmstrips)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of FilmstripsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory folder;
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    const std::string path = folder.file("seconds.mov");
    ASSERT_EQ(writeMovie(*media, path), "");
    // The strips work with this cache and clock, so both are declared outside the block and
    // outlive the window.
    VideoEditorThumbnailCache cache(media);
    ManualClock clock;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Timeline filmstrips"));
        window.setObjectName(QStringLiteral("filmstripWindow"));
        window.setStyleSheet(
            QStringLiteral("QWidget#filmstripWindow { background: #1d2b3a; } QLabel { color: #c8d4e0; }"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        std::vector<VideoEditorTimelineThumbnails*> strips;
        // At 72 points a tile, 576 points make eight whole tiles, in batches of six and two. 250
        // points make three whole tiles and a fourth of 34 points, all in one batch.
        for (const auto& [title, width, rate] :
            std::initializer_list<std::tuple<const char*, int, double>>{{"8 s clip, 576 points", 576, 1.0},
                {"8 s clip, 250 points", 250, 1.0}, {"double speed, 576 points", 576, 2.0}}) {
            auto* caption = new QLabel(QString::fromUtf8(title));
            caption->setTextFormat(Qt::PlainText);
            column->addWidget(caption);
            auto* clipBackground = new QWidget;
            clipBackground->setStyleSheet(QStringLiteral("background: #3a4d63; border-radius: 6px;"));
            clipBackground->setFixedSize(width, 54);
            // The strip belongs to its background, which the layout hands to the window, so all of
            // them go when `window` leaves the block.
            auto* strip = new VideoEditorTimelineThumbnails(
                path, constantMap(movieSeconds / rate, rate), cache, clock, clipBackground);
            strip->setGeometry(0, 0, width, 54);
            strips.push_back(strip);
            column->addWidget(clipBackground);
        }
        column->addStretch(1);
        window.resize(608, 300);
        window.show();
        QCoreApplication::processEvents();
        // The delay before loading runs on the manual clock, so without this step no batch would
        // start, however long the wait below lasts.
        clock.advance(180ms);
        // A batch is complete when it has a frame for every requested time. One that fails keeps
        // no frames, so a decoding error shows up here as a timeout.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                for (VideoEditorTimelineThumbnails* strip : strips) {
                    for (int b = 0; b < strip->batchCount(); ++b) {
                        if (strip->batch(b).frames.size() != strip->batch(b).request.times.size())
                            return false;
                    }
                }
                return true;
            },
            30s));
        EXPECT_EQ(strips[0]->batchCount(), 2);
        EXPECT_EQ(strips[1]->batchCount(), 1);
        const QImage& first = strips[0]->batch(0).frames[0];
        EXPECT_EQ(first.size(), QSize(160, 90));
        // Gives the window real time to paint the frames that have just arrived before the parent
        // is told to take its picture.
        testing::runEventsFor(300ms);
        // `std::endl` flushes the line at once; left in the buffer, it would not reach the parent
        // while this process stands waiting below.
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");
    }
    // Background work is drained after the strips are gone but while the cache and clock still
    // exist.
    TaskHandle::drain(5s);
}

TEST(VideoEditorThumbnailsScreenshot, FilmstripsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The first argument has to match the suite and test name of the child above, or the child
    // would run nothing.
    testing::captureChildPictures("VideoEditorThumbnailsScreenshot.ChildShowsFilmstrips", childVariable,
        {std::string("video-editor-timeline-filmstrips.png")}, 5000);
}

} // namespace quillfen::thumbnails_screenshot_test
