/*
 * Checks the contact sheet by reading single pixels: a grid of three by two frames with a strip
 * for waveform and beats below. Frame sources made here answer a time with a plain colour, so a
 * pixel tells which frame landed where. Most tests draw straight into an image; the last one goes
 * from a fake movie through a reader to a JPEG on disk. The failure test covers missing frames, a
 * failing source, cancellation and a file that cannot be written.
 */
#include "Quillfen/VideoEditor/Inspection/InspectionContactSheet.h"

#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace {

// In 8 bits the background is 9 and the strip 20 per channel, far enough apart for a tolerance of
// 1 to tell them from each other.
const QColor sheetBackground = QColor::fromRgbF(0.035f, 0.035f, 0.035f);
const QColor stripGrey = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
const QColor frameColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// Frames of one colour each, by their index in the request, at the largest size the sheet asks for
// (720 × 405), or `portrait` (228 × 405).
InspectionFrameSource solidFrames(const std::vector<double>& times, bool portrait = false)
{
    // The times are captured by copy, since the source may be called after the caller's vector is
    // gone.
    return [times, portrait](double seconds, QSize maximum) -> Result<QImage, std::string> {
        // An exact search among doubles works because the sheet passes back the very times of the
        // request.
        const auto index = std::find(times.begin(), times.end(), seconds) - times.begin();
        QImage frame(portrait ? QSize(228, 405) : maximum, QImage::Format_ARGB32_Premultiplied);
        frame.fill(frameColours[index % 6]);
        return frame;
    };
}

// The centre of cell `index` (y downwards).
QPoint cellCentre(int index)
{
    // Cells are 480 × 405. Index 4, for example, gives x = 1 × 480 + 240 = 720 and y = 607, the
    // middle of the lower row.
    return {(index % 3) * 480 + 240, index < 3 ? 202 : 607};
}

// The tolerance holds for each channel by itself: 1 absorbs rounding, and the JPEG test passes 8.
// Alpha is not compared.
bool nearColour(const QColor& actual, const QColor& expected, int tolerance = 1)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string colourName(const QColor& colour)
{
    return colour.name().toStdString();
}

class InspectionContactSheet : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetApplication("videoeditor_tests"); }

    static QImage draw(const InspectionContactSheetRequest& request, bool portrait = false)
    {
        auto sheet = drawInspectionContactSheet(request, solidFrames(request.frameTimes, portrait));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failure the caller gets a null image.
        EXPECT_TRUE(sheet.ok());
        return sheet.ok() ? sheet.value() : QImage();
    }
};

TEST_F(InspectionContactSheet, FramesFillTheirCellsInReadingOrder)
{
    InspectionContactSheetRequest request;
    request.frameTimes = {1, 2, 3, 4};
    const QImage sheet = draw(request);
    // Three cells of 480 across; two rows of 405 and a strip area of 180 down.
    ASSERT_EQ(sheet.size(), QSize(1440, 990));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(nearColour(sheet.pixelColor(cellCentre(i)), frameColours[i])) << i;
    for (int i = 4; i < 6; ++i)
        EXPECT_TRUE(nearColour(sheet.pixelColor(cellCentre(i)), sheetBackground)) << i;
    // A 16:9 frame fills its cell across (472 wide) and is centred in its height (265 of 397).
    EXPECT_TRUE(nearColour(sheet.pixelColor(6, 202), frameColours[0]));
    // The cell's margin is 4, so x 6 is inside the frame and x 2 is not. Down the cell, 265
    // centred on 202 runs from about 70 to 335, which the four checks below bracket.
    EXPECT_TRUE(nearColour(sheet.pixelColor(2, 202), sheetBackground));
    EXPECT_TRUE(nearColour(sheet.pixelColor(240, 72), frameColours[0]));
    EXPECT_TRUE(nearColour(sheet.pixelColor(240, 66), sheetBackground));
    EXPECT_TRUE(nearColour(sheet.pixelColor(240, 333), frameColours[0]));
    EXPECT_TRUE(nearColour(sheet.pixelColor(240, 338), sheetBackground));
    // Without a timeline duration the strip is its grey alone.
    EXPECT_TRUE(nearColour(sheet.pixelColor(720, 900), stripGrey)) << colourName(sheet.pixelColor(720, 900));
    EXPECT_TRUE(nearColour(sheet.pixelColor(2, 900), sheetBackground));
}

TEST_F(InspectionContactSheet, PortraitFramesStandCentredInTheirCells)
{
    InspectionContactSheetRequest request;
    request.frameTimes = {1, 2, 3, 4, 5, 6, 7};
    const QImage sheet = draw(request, true);
    // 397 high and 223 wide around the cell's centre; the seventh frame is not drawn.
    for (int i = 0; i < 6; ++i) {
        const QPoint centre = cellCentre(i);
        // Half of 223 is about 111, so 108 to the right is still frame and 115 is background.
        EXPECT_TRUE(nearColour(sheet.pixelColor(centre + QPoint(108, 0)), frameColours[i])) << i;
        EXPECT_TRUE(nearColour(sheet.pixelColor(centre + QPoint(115, 0)), sheetBackground)) << i;
        EXPECT_TRUE(nearColour(sheet.pixelColor(centre + QPoint(0, -197)), frameColours[i])) << i;
    }
}

TEST_F(InspectionContactSheet, StripShowsTheAnalysedClipsWaveformAndBeats)
{
    InspectionContactSheetRequest request;
    request.frameTimes = {1};
    request.timelineDuration = 60;
    request.audioStart = 30;
    // Positions are shares of the duration over 1440 pixels: the clip starts at 30 / 60 × 1440 =
    // 720 and is 15 / 60 × 1440 = 360 wide, 2.25 for each bar.
    request.audioSpan = 15;
    request.waveform = std::vector<float>(160, 1.0f);
    // Out of order on purpose of the check: 15 and 0 lie within the timeline, while -0.1 and 61
    // fall before and after it.
    request.beatTimes = {15, -0.1, 61, 0};
    const QImage sheet = draw(request);
    // The 160 bars cover x 720 to 1080, 156 high around the strip's middle.
    const QColor bar = sheet.pixelColor(900, 900);
    EXPECT_GT(bar.blue(), 180) << colourName(bar);
    EXPECT_LT(bar.red(), 150) << colourName(bar);
    EXPECT_EQ(sheet.pixelColor(900, 830), bar);
    // The bars reach from 822 to 978, so 830 is still bar and 818 is strip, even at full level.
    EXPECT_TRUE(nearColour(sheet.pixelColor(900, 818), stripGrey));
    EXPECT_TRUE(nearColour(sheet.pixelColor(716, 900), stripGrey));
    EXPECT_TRUE(nearColour(sheet.pixelColor(1083, 900), stripGrey));
    // One green line at 15 s (x 360), from 4 to 176 above the bottom; none for the beats outside.
    const QColor line = sheet.pixelColor(360, 900);
    EXPECT_GT(line.green(), 200) << colourName(line);
    EXPECT_LT(line.red(), 120) << colourName(line);
    EXPECT_GT(sheet.pixelColor(360, 816).green(), 200);
    EXPECT_TRUE(nearColour(sheet.pixelColor(360, 810), sheetBackground));
    EXPECT_TRUE(nearColour(sheet.pixelColor(363, 900), stripGrey));
    // The right end stays plain grey: no bars after the clip, and no line for the beat at 61 s
    // pulled back to the edge.
    for (int x = 1100; x < 1436; ++x)
        ASSERT_TRUE(nearColour(sheet.pixelColor(x, 900), stripGrey)) << x;
    // The beat at 0 sits at the left edge.
    EXPECT_GT(sheet.pixelColor(0, 900).green(), 150);

    // With no duration there are neither bars nor lines.
    request.timelineDuration = 0;
    // Waveform and beats are still in the request, so the zero duration alone keeps them off the
    // strip.
    const QImage bare = draw(request);
    EXPECT_TRUE(nearColour(bare.pixelColor(900, 900), stripGrey));
    EXPECT_TRUE(nearColour(bare.pixelColor(360, 900), stripGrey));
}

TEST_F(InspectionContactSheet, Failures)
{
    InspectionContactSheetRequest request;
    // The request has no frame times, which is an error rather than an empty sheet.
    auto none = drawInspectionContactSheet(request, solidFrames({}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().appControlError(), AIAppControlError::unavailable("Video frames could not be rendered."));

    request.frameTimes = {1, 2, 3};
    int asked = 0;
    auto failing = drawInspectionContactSheet(request, [&asked](double seconds, QSize) -> Result<QImage, std::string> {
        ++asked;
        if (seconds == 2)
            return Failure(std::string("The frame at 2 s cannot be decoded."));
        // The pixels are never set, which does not matter as no sheet comes out of this request.
        return QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    });
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error(),
        (InspectionContactSheetError{
            InspectionContactSheetError::Case::frameFailed, "The frame at 2 s cannot be decoded."}));
    // Drawing stops at the first failure: the frame at 3 s is not asked for.
    EXPECT_EQ(asked, 2);

    CancellationSource cancel;
    cancel.cancel();
    // The source would deliver all three frames, so the token cancelled beforehand is the one
    // cause of failure.
    auto cancelled = drawInspectionContactSheet(request, solidFrames(request.frameTimes), cancel.token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().kind, InspectionContactSheetError::Case::cancelled);

    testing::TemporaryDirectory folder;
    const QImage sheet = draw(request);
    auto unsaved = writeInspectionContactSheet(sheet, folder.file("missing/sheet.jpg"));
    ASSERT_FALSE(unsaved.ok());
    EXPECT_EQ(unsaved.error().description(), "Video inspection image could not be saved.");
    // Neither the missing folder nor a partly written file is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(InspectionContactSheet, WritesAJpegOfMovieFramesOffTheMainThread)
{
    FakeVideoMedia media;
    VideoMediaInfo info;
    info.duration = 20;
    info.videoTracks = 1;
    info.width = 1920;
    info.height = 1080;
    // Colours are 0xAARRGGBB: red before 10 s, blue from then on. The times 1, 5 and 9 fill the
    // upper row with red, and 12, 16 and 19 the lower one with blue.
    media.addMedia("/media/edit.mov", info, [](double seconds) { return seconds < 10 ? 0xffd02020u : 0xff2040e0u; });
    auto reader = media.openFrames("/media/edit.mov");
    ASSERT_TRUE(reader.ok());

    InspectionContactSheetRequest request;
    request.frameTimes = {1, 5, 9, 12, 16, 19};
    request.timelineDuration = 20;
    request.audioSpan = 20;
    for (int i = 0; i < 160; ++i)
        request.waveform.push_back(static_cast<float>(i % 40) / 40);
    request.beatTimes = {2.5, 5, 7.5, 10, 12.5, 15, 17.5};
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("video-timeline-sheet.jpg");
    // The reader is moved out of its result here, so it cannot be used afterwards. waitFor blocks
    // the test until the coroutine has finished, and the file is complete before it is read back.
    const auto written = QCoro::waitFor(makeInspectionContactSheet(
        request, videoFrameReaderSource(std::shared_ptr<VideoFrameReader>(std::move(reader).value())), path));
    ASSERT_TRUE(written.ok()) << written.error().description();

    QImageReader file(QString::fromStdString(path));
    EXPECT_EQ(file.format(), "jpeg");
    const QImage sheet = file.read();
    ASSERT_EQ(sheet.size(), QSize(1440, 990));
    // JPEG is lossy, hence the wider tolerance; cells 0 and 5 stand for the two halves of the
    // movie.
    EXPECT_TRUE(nearColour(sheet.pixelColor(cellCentre(0)), QColor(0xd0, 0x20, 0x20), 8))
        << colourName(sheet.pixelColor(cellCentre(0)));
    EXPECT_TRUE(nearColour(sheet.pixelColor(cellCentre(5)), QColor(0x20, 0x40, 0xe0), 8))
        << colourName(sheet.pixelColor(cellCentre(5)));
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    // The copy outlives the temporary folder. Without overwrite_existing a second run would fail
    // on the picture left by the first.
    std::filesystem::copy_file(
        path, artifacts / "video-inspection-contact-sheet.jpg", std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace quillfen
