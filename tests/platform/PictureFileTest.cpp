// The shared picture reader: the formats phones and the web bring (a JPEG on its side with its EXIF
// orientation, WebP, HEIC), scaled within an edge with the turn applied after, and the files it refuses
// before decoding: a pipe (without waiting on it), a file over the size bound, a header over the pixel
// bound.
#include "platform/Pictures/PictureFile.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <sys/stat.h>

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
