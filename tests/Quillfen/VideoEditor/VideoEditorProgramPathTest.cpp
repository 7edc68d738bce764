// The editor as the program puts it together: the model, the render engine with its player, and the
// export engine, all on one media layer.

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t programRed = 0xffff0000;
constexpr std::uint32_t programBlue = 0xff0000ff;

struct ProgramEditor {
    ProgramEditor()
    {
        quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        VideoMediaInfo info;
        info.duration = 2;
        info.videoTracks = 1;
        info.width = 64;
        info.height = 36;
        info.frameRate = 30;
        // Red for the first second, blue after.
        media->addMedia("/media/clip.mov", info, [](double t) { return t < 1 ? programRed : programBlue; });

        VideoEditorRenderEngine::Dependencies render;
        render.media = media;
        render.player = makeVideoEditorCompositionPlayer(*media, nullptr, clock, videoEditorFrameSink(frames));
        engine = std::make_shared<VideoEditorRenderEngine>(std::move(render));
        VideoEditorMovieExportEngine::Dependencies exporting;
        exporting.media = media;
        VideoEditorModel::Dependencies editor;
        editor.clock = clock;
        editor.media = media;
        editor.previewEngine = engine;
        editor.exportEngine = std::make_shared<VideoEditorMovieExportEngine>(std::move(exporting));
        model = std::make_unique<VideoEditorModel>(std::nullopt, std::move(editor));
        engine->setLiveStates(&model->previewCropState, &model->previewColorState());

        VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = "/media/clip.mov";
        clip.kind = VideoEditorMediaKind::video;
        clip.sourceDuration = 2;
        clip.trackID = track.id;
        clip.rebuildTimeMap();
        model->tracks = std::vector<VideoEditorTrack>{track};
        model->clips = std::vector<VideoEditorClip>{clip};
        model->scheduleRebuild();
        clock->advance(60ms);
        quillfen::testing::runEventsWhile([&] { return model->isRebuilding.peek(); });
    }

    // The frame shown once the player has drawn the one asked for last.
    std::uint32_t shownCentre()
    {
        quillfen::testing::runEventsFor(50ms);
        const auto& frame = frames.peek();
        return frame && !frame->isEmpty() ? frame->pixel(frame->width / 2, frame->height / 2) : 0;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();
    VideoEditorPreviewFrames frames;
    std::shared_ptr<VideoEditorRenderEngine> engine;
    std::unique_ptr<VideoEditorModel> model;
};

} // namespace

TEST(VideoEditorProgramPath, TheRebuiltTimelineIsShownAtThePlayheadAndExportedFrameByFrame)
{
    ProgramEditor editor;
    ASSERT_EQ(editor.model->feedback.peek(), std::nullopt);
    ASSERT_DOUBLE_EQ(editor.model->duration.peek(), 2);

    editor.model->seek(0.5);
    EXPECT_EQ(editor.shownCentre(), programRed);
    editor.model->seek(1.5);
    EXPECT_EQ(editor.shownCentre(), programBlue);

    quillfen::testing::TemporaryDirectory folder;
    const std::string destination = folder.file("timeline.mp4");
    editor.model->exportProject(destination, VideoEditorExportResolution::hd, false);
    ASSERT_TRUE(editor.model->isExporting.peek());
    // A movie without sound: its export ends when the last frame is written.
    quillfen::testing::runEventsWhile([&] {
        editor.clock->advance(100ms);
        return editor.model->isExporting.peek();
    });
    EXPECT_EQ(editor.model->exportResultMessage.peek(), std::optional<std::string>("Video exported."));
    EXPECT_EQ(editor.model->lastExportURL.peek(), std::optional<std::string>(destination));

    const auto written = editor.media->writtenExport(destination);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->finished);
    ASSERT_EQ(written->frames.size(), 60u) << "two seconds at 30 frames a second";
    const auto centre = [](const VideoImage& image) { return image.pixel(image.width / 2, image.height / 2); };
    EXPECT_EQ(written->frames[15].image.width, 1280);
    EXPECT_EQ(centre(written->frames[15].image), programRed);
    EXPECT_EQ(centre(written->frames[45].image), programBlue);
}
