// Exports of projects made of real movies of different kinds (and of phone photos), imported, built and
// exported by the editor as a user does it, on the system's media layer: every clip's frames come out,
// upright, and nothing is left beside the destination.
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestPictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

class VideoEditorRealMovieExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        VideoEditorRenderEngine::Dependencies render;
        render.media = media;
        render.stereoFolder = folder.file("stereo");
        render.player = makeVideoEditorCompositionPlayer(*media, nullptr, clock, {});
        VideoEditorMovieExportEngine::Dependencies exporting;
        exporting.media = media;
        exporting.frameThreads = 4;
        model = std::make_unique<VideoEditorModel>(folder.file("Video Editor"),
            VideoEditorModel::Dependencies{clock, media, std::make_shared<VideoEditorRenderEngine>(std::move(render)),
                std::make_shared<VideoEditorMovieExportEngine>(std::move(exporting))});
    }
    void TearDown() override
    {
        model.reset();
        TaskHandle::drain(5s);
    }

    // A movie of `seconds` of a test pattern with its frame numbers and a tone, made by ffmpeg with
    // `codec` (its options included) into `name`.
    std::string movie(const std::string& name, const std::string& size, const std::string& codec,
        const std::string& sound, double seconds = 1)
    {
        const std::string path = folder.file(name);
        const std::string length = std::to_string(seconds);
        const auto [ok, output] = testing::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size
            + ":rate=30:duration=" + length + " -f lavfi -i sine=frequency=440:duration=" + length + " -c:v " + codec
            + " -c:a " + sound + " -shortest '" + path + "'");
        EXPECT_TRUE(ok) << name;
        return path;
    }

    void importAndBuild(const std::vector<std::string>& paths)
    {
        model->importMedia(paths, std::nullopt);
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return !model->isImporting.peek();
            },
            60s));
        ASSERT_EQ(model->clips.peek().size(), paths.size()) << model->feedback.peek().value_or("");
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                clock->advance(50ms);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return !model->isRebuilding.peek() && model->composition() != nullptr;
            },
            30s));
    }

    // Exports the project at 720p to `name`; the file's path.
    std::string exportTo(const std::string& name)
    {
        const std::string path = folder.file(name);
        model->exportProject(path, VideoEditorExportResolution::hd, false);
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                clock->advance(50ms);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return !model->isExporting.peek();
            },
            120s));
        EXPECT_EQ(model->lastExportURL.peek(), path) << model->feedback.peek().value_or("");
        return path;
    }

    // The names in the test's folder that start with a dot: a partial export left behind.
    std::vector<std::string> hiddenFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        return names;
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    std::unique_ptr<VideoEditorModel> model;
};

TEST_F(VideoEditorRealMovieExport, AVP9MovieFollowedByAPortraitMovie)
{
    const std::string vp9
        = movie("landscape.webm", "640x360", "libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p", "libopus");
    const std::string portrait = movie("portrait.mp4", "360x640", "libx264 -preset ultrafast -pix_fmt yuv420p", "aac");
    importAndBuild({vp9, portrait});
    const std::string path = exportTo("both.mp4");
    const testing::ProbeAnswer file = testing::ffprobe(path);
    EXPECT_NEAR(file.duration, 2, 0.1);
    EXPECT_EQ(file.width, 1280);
    EXPECT_TRUE(hiddenFiles().empty());
}

// Every kind the editor reads, one after another, a portrait movie among them: H.264, HEVC, VP9, a
// phone's turned recording, a turned landscape movie and a movie stored upright in portrait.
TEST_F(VideoEditorRealMovieExport, SixFormatsOneAfterAnother)
{
    testing::makeTestMediaFiles(folder);
    const std::string portrait = movie("portrait.mp4", "360x640", "libx264 -preset ultrafast -pix_fmt yuv420p", "aac");
    std::vector<std::string> paths;
    for (const char* name : {"h264.mp4", "hevc.mp4", "vp9.webm", "rotated.mp4", "colours-turned.mp4"})
        paths.push_back(folder.file(name));
    paths.push_back(portrait);
    importAndBuild(paths);
    double length = 0;
    for (const VideoEditorClip& clip : model->clips.peek())
        length += clip.timelineDuration();
    const std::string path = exportTo("all.mp4");
    EXPECT_NEAR(testing::ffprobe(path).duration, length, 0.1);
    EXPECT_TRUE(hiddenFiles().empty());
}

// A portrait picture in four colours: red, green above blue, yellow.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 30, 30));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 40));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 40, 220));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(230, 220, 30));
    return image;
}

// The part of `frame` that is not black (the picture within its bars).
QRect pictureWithin(const QImage& frame)
{
    QRect found;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qGray(frame.pixel(x, y)) > 24)
                found |= QRect(x, y, 1, 1);
    return found;
}

// A phone's photos as they reach the timeline: a JPEG stored on its side with EXIF orientation 6 and a
// HEIC photo. Each becomes a still, is exported, and shows upright in the export, as the image editor
// shows the same file.
TEST_F(VideoEditorRealMovieExport, PhonePhotosShowUprightAsInTheImageEditor)
{
    const QImage upright = quarters(240, 320);
    const std::string jpeg = folder.file("camera.jpg");
    testing::writeFile(jpeg, testing::jpegWithOrientation(upright.transformed(QTransform().rotate(-90)), 6));
    const std::string heic = folder.file("photo.heic");
    testing::writeHeifPicture(upright, heic);
    importAndBuild({jpeg, heic});
    const std::string path = exportTo("photos.mp4");

    ImageEditorWorker editor(folder.file("Image Editor"));
    const struct {
        std::string picture;
        const char* at;
    } photos[] = {{jpeg, "2.5"}, {heic, "7.5"}};
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.picture);
        const auto opened = editor.open(photo.picture, false);
        ASSERT_TRUE(opened.ok()) << opened.error().description();
        const QImage& shown = opened.value().thumbnail;
        ASSERT_EQ(shown.size(), QSize(240, 320)) << "the image editor shows it upright";

        const std::string still = folder.file(std::string("frame-") + photo.at + ".png");
        ASSERT_TRUE(testing::run(
            "ffmpeg -v error -y -ss " + std::string(photo.at) + " -i '" + path + "' -frames:v 1 '" + still + "'")
                        .first);
        const QImage frame(QString::fromStdString(still));
        ASSERT_FALSE(frame.isNull());
        // Where the picture shows (the export fills its frame with it); on its side, its four colours
        // would each sit a quarter turn from where the image editor shows them.
        const QRect picture = pictureWithin(frame);
        ASSERT_GT(picture.width(), 100);
        for (const double fx : {0.25, 0.75}) {
            for (const double fy : {0.25, 0.75}) {
                const QColor editorColour = shown.pixelColor(int(fx * shown.width()), int(fy * shown.height()));
                const QColor exported = frame.pixelColor(
                    picture.left() + int(fx * picture.width()), picture.top() + int(fy * picture.height()));
                EXPECT_NEAR(exported.red(), editorColour.red(), 40) << fx << ", " << fy;
                EXPECT_NEAR(exported.green(), editorColour.green(), 40) << fx << ", " << fy;
                EXPECT_NEAR(exported.blue(), editorColour.blue(), 40) << fx << ", " << fy;
            }
        }
    }
}

} // namespace
} // namespace quillfen
