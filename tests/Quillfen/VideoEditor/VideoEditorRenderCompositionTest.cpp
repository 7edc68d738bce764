#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

namespace quillfen::videoeditor_render_composition_test {

namespace {

using quillfen::testing::ClipOptions;
using quillfen::testing::VideoEditorProjectBuilder;

constexpr std::uint32_t red = 0xffff0000;
constexpr std::uint32_t black = 0xff000000;

VideoMediaInfo movie(double seconds)
{
    VideoMediaInfo info;
    info.duration = seconds;
    info.videoTracks = 1;
    info.width = 32;
    info.height = 18;
    info.frameRate = 30;
    return info;
}

// A video track holding one 2 s clip at 1 s whose source is red.
struct OneClip {
    VideoEditorProjectBuilder project;
    VideoEditorRenderSnapshot snapshot;
    std::string path;

    OneClip()
    {
        const Uuid track = project.track();
        project.clip(track, 2, 1.0);
        path = project.clips().front().url;
        snapshot.clips = project.clips();
        snapshot.tracks = project.tracks();
        snapshot.frameRate = VideoEditorFrameRate::fps25;
    }
};

} // namespace

TEST(VideoEditorRenderComposition, VideoCompositionsAreMadeOnlyForPicturesAndCarryTheExportCut)
{
    OneClip oneClip;
    VideoEditorVideoCompositionOptions exporting;
    exporting.applyingCrop = true;
    exporting.outputWidth = 1280;
    exporting.outputHeight = 720;
    const auto made = videoEditorMakeVideoComposition(oneClip.snapshot, exporting);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->compositor().current().applyingCrop);
    EXPECT_EQ(made->compositor().current().outputWidth, 1280);
    EXPECT_DOUBLE_EQ(made->frameDuration(), 1.0 / 25);
    EXPECT_EQ(made->compositor().current().segments.size(), 1u);

    // A preview takes no output size even when one is given.
    const auto preview = videoEditorMakeVideoComposition(
        oneClip.snapshot, VideoEditorVideoCompositionOptions{false, 1280, 720, nullptr, nullptr});
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->compositor().current().outputWidth, 0);

    VideoEditorProjectBuilder sound;
    const Uuid audioTrack = sound.track(VideoEditorMediaKind::audio);
    sound.clip(audioTrack, 3);
    VideoEditorRenderSnapshot soundOnly;
    soundOnly.clips = sound.clips();
    soundOnly.tracks = sound.tracks();
    EXPECT_EQ(videoEditorMakeVideoComposition(soundOnly, exporting), nullptr);
}

TEST(VideoEditorRenderComposition, TheFrameRendererDrawsTheSourceOrBlackAndKeepsTheLastFrameOnAFailure)
{
    OneClip oneClip;
    FakeVideoMedia media;
    media.addMedia(oneClip.path, movie(2), [](double) { return red; });
    const auto composition = videoEditorMakeVideoComposition(oneClip.snapshot, {});
    ASSERT_NE(composition, nullptr);

    VideoEditorFrameRenderer renderer(media);
    VideoImage output;
    // Before the clip: black at the asked size.
    ASSERT_TRUE(renderer.render(*composition, 0.5, output, 16, 9).ok());
    ASSERT_EQ(output.width, 16);
    EXPECT_EQ(output.pixel(8, 4), black);
    // In the clip: its source at the source's size.
    ASSERT_TRUE(renderer.render(*composition, 1.5, output).ok());
    ASSERT_EQ(output.width, 32);
    EXPECT_EQ(output.pixel(16, 9), red);
    // After it, without a size: black at the last source frame's size.
    ASSERT_TRUE(renderer.render(*composition, 3.5, output).ok());
    EXPECT_EQ(output.width, 32);
    EXPECT_EQ(output.pixel(16, 9), black);

    // An unreadable source is an error that leaves the picture as it was.
    ASSERT_TRUE(renderer.render(*composition, 1.5, output).ok());
    OneClip missing;
    const auto unreadable = videoEditorMakeVideoComposition(missing.snapshot, {});
    media.failMedia(missing.path, VideoProbeError{VideoProbeFailure::cannotOpen, "gone"});
    EXPECT_FALSE(renderer.render(*unreadable, 1.5, output).ok());
    EXPECT_EQ(output.pixel(16, 9), red);
}

// A source decoded at its full size comes as the decoder's planes where the reader hands them over, and
// as an image where the preview decodes it smaller, where it needs a turn or where the reader has none;
// the picture is the same, and a source released after drawing keeps its size for a black frame.
TEST(VideoEditorRenderComposition, TheFrameRendererTakesTheDecodersPlanesWhereTheSourceIsDecodedWhole)
{
    OneClip oneClip;
    FakeVideoMedia media;
    media.addMedia(oneClip.path, movie(2), [](double) { return red; });
    VideoMediaInfo turnedMovie = movie(2);
    turnedMovie.rotation = 90;
    OneClip turnedClip;
    media.addMedia(turnedClip.path, turnedMovie, [](double) { return red; });
    const auto composition = videoEditorMakeVideoComposition(oneClip.snapshot, {});
    const auto turned = videoEditorMakeVideoComposition(turnedClip.snapshot, {});
    ASSERT_NE(composition, nullptr);
    ASSERT_NE(turned, nullptr);
    VideoEditorFrameRenderer renderer(media);
    VideoEditorSourceFrame source;

    struct Case {
        const char* name;
        bool handed;
        const VideoEditorRenderVideoComposition* composition;
        VideoEditorPictureSize picture;
        bool planes;
        int width;
    };
    const Case cases[] = {
        {"no planes from the reader", false, composition.get(), {}, false, 32},
        {"whole", true, composition.get(), {}, true, 32},
        {"smaller for the view", true, composition.get(), {16, 9}, false, 16},
        {"turned", true, turned.get(), {}, false, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media.setDecoderPlanes(c.handed);
        auto decoded = renderer.decode(*c.composition, 1.5, source, c.picture);
        ASSERT_TRUE(decoded.ok() && decoded.value());
        EXPECT_EQ(source.hasPlanes(), c.planes);
        EXPECT_EQ(source.width(), c.width);
        VideoImage output;
        renderer.draw(*c.composition, 1.5, &source, output);
        ASSERT_EQ(output.width, c.width);
        const std::uint32_t shown = output.pixel(c.width / 2, output.height / 2);
        // Red through the round trip into samples and back.
        EXPECT_GE((shown >> 16) & 0xff, 250u);
        EXPECT_LE((shown >> 8) & 0xff, 4u);
    }
    media.setDecoderPlanes(true);
    ASSERT_TRUE(renderer.decode(*composition, 1.5, source).ok());
    ASSERT_TRUE(source.hasPlanes());
    source.releasePlanes();
    EXPECT_FALSE(source.hasPlanes());
    EXPECT_EQ(source.planes.owner, nullptr);
    EXPECT_EQ(source.width(), 32);
    EXPECT_EQ(source.height(), 18);
}

TEST(VideoEditorRenderComposition, ANewMixIsCountedAndLanesAreFoundByTrack)
{
    VideoEditorRenderComposition composition;
    VideoEditorRenderComposition::AudioLane lane7;
    lane7.key = VideoEditorAudioLaneKey{Uuid::random(), true};
    lane7.trackID = 7;
    composition.lanes.push_back(lane7);
    EXPECT_NE(composition.lane(7), nullptr);
    EXPECT_EQ(composition.lane(8), nullptr);
    EXPECT_TRUE(composition.audioMix()->empty());

    const auto before = composition.audioMix();
    VideoEditorAudioLaneParameters lane;
    lane.trackID = 7;
    composition.setAudioMix({lane});
    EXPECT_EQ(composition.audioMixGeneration(), 1u);
    EXPECT_EQ(composition.audioMix()->size(), 1u);
    // A reader's copy stays as it was.
    EXPECT_TRUE(before->empty());
}

} // namespace quillfen::videoeditor_render_composition_test
