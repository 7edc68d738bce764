/*
 * Checks that the pictures the frame pool draws ahead on its threads are the ones a plain renderer
 * draws, in the same order. ClipInAGap sets up a 50-frame project on fake media; a loop then takes
 * a frame from the pool, hands it to the export writer and releases it. The written export is read
 * back from the fake media and compared with the test's own renderer. Further tests cover plane
 * output, the return of the decoder's planes and a source that cannot be opened.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorExportFramePool.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen::videoeditor_export_frame_pool_test {

namespace {

using quillfen::testing::VideoEditorProjectBuilder;

constexpr int width = 32;
constexpr int height = 18;
constexpr double frameDuration = 1.0 / 25;

// A 25 fps export of 2 s: a 1 s clip from 0.5 s (black around it) whose every source frame has its own
// colour, brightened so that the compositor changes every pixel it draws.
struct ClipInAGap {
    VideoEditorProjectBuilder project;
    VideoEditorRenderSnapshot snapshot;
    FakeVideoMedia media;
    std::shared_ptr<VideoEditorRenderVideoComposition> composition;
    std::unique_ptr<MovieExportWriter> writer;
    const std::string exported = "/exports/pool.mp4";
    // 2 s at 25 fps. Frame n is at n / 25 s, so frames 0 to 12 and 38 to 49 are black and the clip
    // shows on 13 (0.52 s) to 37 (1.48 s).
    static constexpr std::int64_t frames = 50;

    ClipInAGap()
    {
        const Uuid track = project.track();
        project.clip(track, 1, 0.5);
        // Set on the project's clip before the list is copied into the snapshot; changed later,
        // the brightness would not reach the composition.
        project.clips().front().brightness = 0.1;
        snapshot.clips = project.clips();
        snapshot.tracks = project.tracks();
        snapshot.frameRate = VideoEditorFrameRate::fps25;
        VideoMediaInfo info;
        info.duration = 1;
        info.videoTracks = 1;
        info.width = width;
        info.height = height;
        info.frameRate = 25;
        media.addMedia(project.clips().front().url, info, [](double seconds) {
            // Rounded, because a time such as 7 / 25 s divided by the frame length may land just
            // under 7, and truncation would then give frame 6's colour. Frame 7 is 35, 179 and 77
            // in the three colour bytes.
            const auto frame = static_cast<std::uint32_t>(std::lround(seconds / frameDuration));
            return 0xff000000u | (frame * 5u) << 16 | (200u - frame * 3u) << 8 | (frame * 11u & 0xffu);
        });
        VideoEditorVideoCompositionOptions options;
        options.applyingCrop = true;
        options.outputWidth = width;
        options.outputHeight = height;
        composition = videoEditorMakeVideoComposition(snapshot, options);
        MovieExportSettings settings;
        settings.video = ExportVideoSettings{{}, width, height, 25, 1, 0};
        writer = std::move(media.createExportWriter(exported, settings).value());
    }
};

// Every frame through a pool of `threads` into the project's writer, in order.
void exportThroughPool(ClipInAGap& project, int threads)
{
    VideoEditorExportFramePool pool(
        project.media, *project.composition, *project.writer, project.frames, threads, width, height);
    for (std::int64_t frame = 0; frame < project.frames; ++frame) {
        auto picture = pool.take(frame);
        ASSERT_TRUE(picture.ok()) << picture.error();
        // The writer gets the picture between take and release: release hands the frame back to
        // the pool, so the picture has to be used before it. A true result here is an error.
        ASSERT_FALSE(project.writer->addPreparedFrame(*picture.value(), static_cast<double>(frame) * frameDuration));
        pool.release(frame);
    }
}

} // namespace

// One thread gives plain sequential work, while three and eight let frames finish out of turn; the
// export has to be the same in all three runs.
TEST(VideoEditorExportFramePool, EveryFrameIsTheRenderersPictureInOrderWhateverTheThreads)
{
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        ClipInAGap project;
        ASSERT_NE(project.composition, nullptr);
        exportThroughPool(project, threads);
        const auto written = project.media.writtenExport(project.exported);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->frames.size(), static_cast<std::size_t>(project.frames));
        // The reference is drawn directly from the same composition and media, without the pool,
        // and the pixels have to match exactly, with no tolerance.
        VideoEditorFrameRenderer renderer(project.media);
        VideoImage expected;
        for (std::int64_t frame = 0; frame < project.frames; ++frame) {
            const double time = static_cast<double>(frame) * frameDuration;
            ASSERT_TRUE(renderer.render(*project.composition, time, expected, width, height).ok());
            const VideoImage& image = written->frames[static_cast<std::size_t>(frame)].image;
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            EXPECT_TRUE(image.pixels == expected.pixels) << "frame " << frame;
        }
        // Black before the clip, its picture in it.
        EXPECT_EQ(written->frames[0].image.pixel(4, 4), 0xff000000u);
        // Frame 20 is at 0.8 s, inside the clip's 0.5 to 1.5 s, so an export that was black
        // throughout would not pass.
        EXPECT_NE(written->frames[20].image.pixel(4, 4), 0xff000000u);
    }
}

TEST(VideoEditorExportFramePool, AWriterThatTakesPlanesGetsEveryPictureConvertedInOrder)
{
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ClipInAGap project;
        // Has to precede the new writer: the one made by ClipInAGap was created before the switch.
        project.media.setExportPlanes(true);
        project.writer.reset(); // cancelled, before a writer of the same file takes its place
        MovieExportSettings settings;
        settings.video = ExportVideoSettings{{}, width, height, 25, 1, 0};
        project.writer = std::move(project.media.createExportWriter(project.exported, settings).value());
        exportThroughPool(project, threads);
        const auto written = project.media.writtenExport(project.exported);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->frames.size(), static_cast<std::size_t>(project.frames));
        VideoEditorFrameRenderer renderer(project.media);
        VideoImage expected;
        // Chroma is halved both ways: 32 x 18 gives 576 luma bytes and 16 x 9 = 144 bytes for each
        // chroma plane. The width and height must be even for this.
        FakeVideoMedia::ExportedPlanes want{width, height, std::vector<std::uint8_t>(width * height),
            std::vector<std::uint8_t>(width * height / 4), std::vector<std::uint8_t>(width * height / 4)};
        for (std::int64_t frame = 0; frame < project.frames; ++frame) {
            const double time = static_cast<double>(frame) * frameDuration;
            ASSERT_TRUE(renderer.render(*project.composition, time, expected, width, height).ok());
            videoYuvFromPixels(expected.pixels.data(),
                {width, height, want.luma.data(), want.cb.data(), want.cr.data(), width, width / 2, width / 2});
            const auto& planes = written->frames[static_cast<std::size_t>(frame)].planes;
            ASSERT_TRUE(planes) << "frame " << frame;
            EXPECT_TRUE(planes->luma == want.luma && planes->cb == want.cb && planes->cr == want.cr)
                << "frame " << frame;
        }
        // Black before the clip (limited-range black), its picture in it.
        EXPECT_EQ(written->frames[0].planes->luma[0], 16);
        EXPECT_NE(written->frames[20].planes->luma[0], 16);
    }
}

// Sources read from the decoder's planes draw what the renderer draws from them, and each goes back to
// the decoder once its frame is drawn: none is held once the last frame is taken, though the pool stays.
TEST(VideoEditorExportFramePool, SourcesInTheDecodersPlanesAreLetGoOnceTheirFramesAreDrawn)
{
    ClipInAGap project;
    project.media.setDecoderPlanes(true);
    {
        VideoEditorExportFramePool pool(
            project.media, *project.composition, *project.writer, project.frames, 3, width, height);
        for (std::int64_t frame = 0; frame < project.frames; ++frame) {
            auto picture = pool.take(frame);
            ASSERT_TRUE(picture.ok()) << picture.error();
            ASSERT_FALSE(
                project.writer->addPreparedFrame(*picture.value(), static_cast<double>(frame) * frameDuration));
            pool.release(frame);
            // The sources being decoded and drawn ahead, and no more.
            EXPECT_LE(project.media.heldDecoderPlanes(), 4) << "frame " << frame;
        }
        // Checked inside the block, while the pool still lives, so its destructor cannot be what
        // gave the planes back.
        EXPECT_EQ(project.media.heldDecoderPlanes(), 0);
    }
    // One for each frame the clip shows (from 0.5 s to 1.5 s at 25 fps).
    EXPECT_EQ(project.media.handedDecoderPlanes(), 25);
    const auto written = project.media.writtenExport(project.exported);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->frames.size(), static_cast<std::size_t>(project.frames));
    VideoEditorFrameRenderer renderer(project.media);
    VideoImage expected;
    for (std::int64_t frame = 0; frame < project.frames; ++frame) {
        ASSERT_TRUE(
            renderer.render(*project.composition, static_cast<double>(frame) * frameDuration, expected, width, height)
                .ok());
        EXPECT_TRUE(written->frames[static_cast<std::size_t>(frame)].image.pixels == expected.pixels)
            << "frame " << frame;
    }
}

TEST(VideoEditorExportFramePool, AnUnreadableSourceFailsAtItsFirstFrameAndTheThreadsStop)
{
    ClipInAGap project;
    // The composition is already built, so the failure appears when the pool reads the source and
    // not while the project is set up.
    project.media.failMedia(project.snapshot.clips.front().url, {VideoProbeFailure::cannotOpen, "The file is gone."});
    VideoEditorExportFramePool pool(
        project.media, *project.composition, *project.writer, project.frames, 3, width, height);
    // The black frames before the clip are drawn; the clip's first frame is the failure.
    for (std::int64_t frame = 0; frame < 13; ++frame) {
        ASSERT_TRUE(pool.take(frame).ok()) << frame;
        pool.release(frame);
    }
    // Frame 13 is at 0.52 s, the first one past the clip's start at 0.5 s. Frames 14 to 49 are not
    // taken, so the pool is destroyed with work left over, and the test can end only if its
    // threads stop.
    const auto failed = pool.take(13);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "The file is gone.");
}

} // namespace quillfen::videoeditor_export_frame_pool_test
