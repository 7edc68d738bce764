#pragma once

// The editor as the program puts it together: the model, the render engine with its player, and the
// export engine, all on one fake media layer, with one two-second clip that is red for its first second
// and blue after, its preview built.

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <chrono>
#include <memory>

namespace quillfen::testing {

constexpr std::uint32_t programRed = 0xffff0000;
constexpr std::uint32_t programBlue = 0xff0000ff;

// A model on the program's render engine (its player drawing into `frames`, with the model's live
// states) and export engine, both on `media`; `engine` receives the render engine.
inline std::unique_ptr<VideoEditorModel> makeProgramEditorModel(std::shared_ptr<Clock> clock,
    std::shared_ptr<VideoMedia> media, VideoEditorPreviewFrames& frames,
    std::shared_ptr<VideoEditorRenderEngine>& engine)
{
    VideoEditorRenderEngine::Dependencies render;
    render.media = media;
    render.player = makeVideoEditorCompositionPlayer(*media, nullptr, clock, videoEditorFrameSink(frames));
    engine = std::make_shared<VideoEditorRenderEngine>(std::move(render));
    VideoEditorMovieExportEngine::Dependencies exporting;
    exporting.media = media;
    VideoEditorModel::Dependencies editor;
    editor.clock = std::move(clock);
    editor.media = media;
    editor.previewEngine = engine;
    editor.exportEngine = std::make_shared<VideoEditorMovieExportEngine>(std::move(exporting));
    auto model = std::make_unique<VideoEditorModel>(std::nullopt, std::move(editor));
    engine->setLiveStates(&model->previewCropState, &model->previewColorState());
    return model;
}

struct ProgramEditor {
    ProgramEditor()
    {
        ensureWidgetApplication("videoeditor_tests", "offscreen");
        VideoMediaInfo info;
        info.duration = 2;
        info.videoTracks = 1;
        info.width = 64;
        info.height = 36;
        info.frameRate = 30;
        // Red for the first second, blue after.
        media->addMedia("/media/clip.mov", info, [](double t) { return t < 1 ? programRed : programBlue; });

        model = makeProgramEditorModel(clock, media, frames, engine);
        // The viewer shows the picture at the movie's own size.
        model->previewPlayer().setPictureSize(this, 64, 36);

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
        clock->advance(std::chrono::milliseconds(60));
        runEventsWhile([&] { return model->isRebuilding.peek(); });
    }

    // The frame shown once the player has drawn the one asked for last.
    std::uint32_t shownCentre()
    {
        runEventsFor(std::chrono::milliseconds(50));
        const auto& frame = frames.peek();
        return frame && !frame->isEmpty() ? frame->pixel(frame->width / 2, frame->height / 2) : 0;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();
    VideoEditorPreviewFrames frames;
    std::shared_ptr<VideoEditorRenderEngine> engine;
    std::unique_ptr<VideoEditorModel> model;
};

} // namespace quillfen::testing
