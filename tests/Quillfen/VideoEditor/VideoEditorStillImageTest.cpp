/*
 * Checks how a picture's frame size is worked out and how the picture becomes a movie with a
 * single frame. The size test is plain arithmetic. The movie test saves a small PNG in a temporary
 * folder, renders it twice through FakeVideoMedia, then asks the fake for the settings and frames
 * it was given under the returned path.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorStillImage.h"

#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::videoeditor_still_image_test {

TEST(VideoEditorStillImage, PicturesFitTheFullHDBoxWithEvenSides)
{
    struct Case {
        int width, height;
        VideoEditorStillFrameSize want;
    };
    // A tall box limit: 4000 x 3000 is scaled by 1080 / 3000 = 0.36 to 1440 x 1080. 1 x 1 shows
    // the lower limit, since rounding a side of 1 down to even would leave 0.
    const Case cases[] = {
        {4000, 3000, {1440, 1080}}, {3000, 4000, {810, 1080}}, {1920, 1080, {1920, 1080}},
        {1001, 601, {1000, 600}}, // never enlarged; odd sides one smaller
        {1, 1, {2, 2}}, {3000, 1003, {1920, 640}}, // 641.92 is cut to 641, then made even
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoEditorStillFrameSize(c.width, c.height), c.want) << c.width << " × " << c.height;
}

TEST(VideoEditorStillImage, APictureBecomesAMovieOfOneFrameOverBlack)
{
    testing::TemporaryDirectory folder;
    // Left half transparent, right half red.
    QImage picture(40, 21, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the left half is transparent only because of this
    // fill.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 21; ++y)
        for (int x = 20; x < 40; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    const std::string path = folder.file("picture.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));

    FakeVideoMedia media;
    const std::string stills = folder.file("Stills/nested");
    const auto first = renderStillImageMovie(media, path, stills, 5);
    const auto second = renderStillImageMovie(media, path, stills, 5);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    // Rendering the same picture twice must give two files, so that one movie never overwrites the
    // other.
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(std::filesystem::path(first.value()).parent_path(), stills);
    EXPECT_EQ(std::filesystem::path(first.value()).extension(), ".mov");

    const auto movie = media.writtenMovie(first.value());
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->finished);
    EXPECT_EQ(movie->settings.width, 40);
    // The picture is 21 pixels high; the odd side loses one.
    EXPECT_EQ(movie->settings.height, 20);
    ASSERT_EQ(movie->frames.size(), 1U);
    EXPECT_EQ(movie->frames[0].seconds, 0);
    EXPECT_EQ(movie->frames[0].duration, 5);
    const VideoImage& frame = movie->frames[0].image;
    ASSERT_EQ(frame.width, 40);
    // The transparent half must arrive as opaque black, alpha included.
    EXPECT_EQ(frame.pixel(5, 10), 0xff000000u);
    EXPECT_EQ(frame.pixel(35, 10), 0xffff0000u);

    // A file that is no picture fails before anything is made.
    testing::writeFile(folder.file("notes.png"), "not a picture");
    const auto failed = renderStillImageMovie(media, folder.file("notes.png"), folder.file("Other"), 5);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("notes.png"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("Other")));
}

} // namespace quillfen::videoeditor_still_image_test
