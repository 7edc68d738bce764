// The shared picture reader: the formats phones and the web bring (a JPEG on its side with its EXIF
// orientation, WebP, HEIC), scaled within an edge with the turn applied after, and the files it refuses
// before decoding: a pipe (without waiting on it), a file over the size bound, a header over the pixel
// bound.
#include "platform/Pictures/PictureFile.h"
#include "platform/Pictures/JpegScans.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// Upright: red above blue.
QImage redAboveBlue(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, QColor(230, 20, 20));
    painter.fillRect(0, height / 2, width, height - height / 2, QColor(20, 20, 230));
    return image;
}

TEST(PictureFile, ReadsEveryFormatUprightAndWithinTheEdge)
{
    testing::ensureCoreApplication("platform_tests");
    testing::TemporaryDirectory folder;
    const QImage upright = redAboveBlue(300, 400);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        testing::writeFile(folder.file(name), bytes);
        return folder.file(name);
    };
    const std::string heic = folder.file("photo.heic");
    testing::writeHeifPicture(upright, heic);
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        // Stored on its side, a quarter turn anticlockwise: orientation 6 turns it back.
        {"JPEG, orientation 6",
            write("camera.jpg", testing::jpegWithOrientation(upright.transformed(QTransform().rotate(-90)), 6))},
        {"WebP", write("picture.webp", testing::encodedPicture(upright, "webp", 100))},
        {"HEIC", heic},
        // Named for another format: read by its content.
        {"PNG named .jpg", write("misnamed.jpg", testing::encodedPicture(upright, "png"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int edge : {0, 200}) {
            PictureLimits limits;
            limits.maximumEdge = edge;
            const auto read = readPictureFile(c.path, limits);
            ASSERT_TRUE(read.ok()) << read.error().systemMessage;
            EXPECT_EQ(read.value().width, 300) << "the full upright size";
            EXPECT_EQ(read.value().height, 400);
            const QImage& image = read.value().image;
            ASSERT_EQ(image.size(), edge == 0 ? QSize(300, 400) : QSize(150, 200));
            EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 4).red(), 200);
            EXPECT_GT(image.pixelColor(image.width() / 2, image.height() * 3 / 4).blue(), 200);
        }
    }
}

TEST(PictureFile, RefusesPipesLargeFilesAndLargeHeadersBeforeDecoding)
{
    testing::ensureCoreApplication("platform_tests");
    testing::TemporaryDirectory folder;
    const std::string pipe = folder.file("photo.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Nobody writes into the pipe: a reader that waited on it would never answer.
    auto reading = std::async(std::launch::async, [&] { return readPictureFile(pipe); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    const auto fromPipe = reading.get();
    ASSERT_FALSE(fromPipe.ok());
    EXPECT_EQ(fromPipe.error().failure, PictureFailure::invalid);

    const std::string picture = folder.file("picture.png");
    testing::writeFile(picture, testing::encodedPicture(redAboveBlue(100, 80), "png"));
    PictureLimits small;
    small.maximumFileBytes = std::filesystem::file_size(picture) - 1;
    EXPECT_EQ(readPictureFile(picture, small).error().failure, PictureFailure::tooLarge);
    small = {};
    small.maximumPixels = 100 * 80 - 1;
    EXPECT_EQ(readPictureFile(picture, small).error().failure, PictureFailure::tooLarge);
    EXPECT_TRUE(readPictureFile(picture).ok());

    const auto missing = readPictureFile(folder.file("absent.png"));
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().failure.has_value());
    EXPECT_EQ(missing.error().systemMessage, std::make_error_code(std::errc::no_such_file_or_directory).message());
}

} // namespace
} // namespace quillfen

namespace quillfen {
namespace {

std::string jpegBytes(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

// The picture's last scan (from its last start-of-scan marker to the end-of-picture marker) repeated
// `times` more: each repetition refines the whole picture again.
std::string withLastScanRepeated(const std::string& jpeg, int times)
{
    const std::size_t lastScan = jpeg.rfind("\xFF\xDA");
    const std::size_t end = jpeg.rfind("\xFF\xD9");
    std::string repeated = jpeg.substr(0, end);
    const std::string scan = jpeg.substr(lastScan, end - lastScan);
    for (int i = 0; i < times; ++i) {
        repeated += scan;
    }
    return repeated + "\xFF\xD9";
}

int scansOf(const std::string& path, int stopAfter = 100000)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto scans = jpegScanCount(descriptor, std::filesystem::file_size(path), stopAfter);
    ::close(descriptor);
    return scans.value_or(-1);
}

TEST(JpegScans, CountsTheScansOfThePictureOnly)
{
    testing::ensureCoreApplication("platform_tests");
    testing::TemporaryDirectory folder;
    const QImage picture = redAboveBlue(64, 48);
    const std::string baseline = jpegBytes(picture, false);
    const std::string progressive = jpegBytes(picture, true);
    // A thumbnail's own JPEG inside an application segment, with scans of its own.
    const std::string thumbnail = jpegBytes(redAboveBlue(16, 12), false);
    const std::size_t length = thumbnail.size() + 2;
    const std::string withThumbnail
        = baseline.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + thumbnail + baseline.substr(2);
    const auto write = [&](const char* name, const std::string& bytes) {
        testing::writeFile(folder.file(name), bytes);
        return folder.file(name);
    };
    const int progressiveScans = scansOf(write("progressive.jpg", progressive));
    EXPECT_GT(progressiveScans, 1);
    EXPECT_LT(progressiveScans, 20);
    EXPECT_EQ(scansOf(write("baseline.jpg", baseline)), 1);
    EXPECT_EQ(scansOf(write("thumbnail.jpg", withThumbnail)), 1) << "the thumbnail's scans are not the picture's";
    EXPECT_EQ(scansOf(write("repeated.jpg", withLastScanRepeated(progressive, 2000))), progressiveScans + 2000);
    EXPECT_EQ(scansOf(folder.file("repeated.jpg"), 40), 41) << "counting stops past the bound";
    EXPECT_EQ(scansOf(write("png.jpg", "\x89PNG\r\n\x1a\n")), -1);

    // Qt reads the picture with its thumbnail as it is.
    auto read = readPictureFile(folder.file("thumbnail.jpg"));
    ASSERT_TRUE(read) << read.error().systemMessage;
    EXPECT_EQ(read.value().width, 64);

    const std::vector<std::pair<double, int>> bounds{{1e6, 500}, {36e6, 71}, {40e6, 64}, {0, 500}};
    for (const auto& [pixels, scans] : bounds) {
        EXPECT_EQ(maximumJpegScans(pixels), scans) << pixels;
    }
}

// A 36 megapixel progressive JPEG whose last scan is repeated 2,000 times, a few hundred kilobytes
// within every bound of size and pixels, would hold one uninterruptible decode for most of a minute:
// it is refused before decoding, saying why; the same picture without the repeats is read.
TEST(PictureFile, RefusesAJpegThatRepeatsItsScansBeforeDecoding)
{
    testing::ensureCoreApplication("platform_tests");
    testing::TemporaryDirectory folder;
    QImage picture(6000, 6000, QImage::Format_Grayscale8);
    picture.fill(140);
    const std::string progressive = jpegBytes(picture, true);
    const std::string repeated = withLastScanRepeated(progressive, 2000);
    ASSERT_LT(repeated.size(), 2'000'000u);
    testing::writeFile(folder.file("scans.jpg"), repeated);
    testing::writeFile(folder.file("whole.jpg"), progressive);
    PictureLimits limits;
    limits.maximumEdge = 1600;

    QElapsedTimer timer;
    timer.start();
    const auto refused = readPictureFile(folder.file("scans.jpg"), limits);
    EXPECT_LT(timer.elapsed(), 2000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, std::nullopt);
    EXPECT_EQ(refused.error().systemMessage,
        "The JPEG picture is stored in more than 71 scans, more than a picture of its size is read in.");

    const auto read = readPictureFile(folder.file("whole.jpg"), limits);
    ASSERT_TRUE(read) << read.error().systemMessage;
    EXPECT_EQ(read.value().width, 6000);
    EXPECT_EQ(read.value().image.width(), 1600);
}

} // namespace
} // namespace quillfen
