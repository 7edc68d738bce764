// Exports of projects made of real movies of different kinds, imported, built and exported by the editor
// as a user does it, on the system's media layer: every clip's frames come out, and nothing is left
// beside the destination.
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"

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

} // namespace
} // namespace quillfen
