// The preview player: exact seeks against the export's frames of a real movie, playback paced by the
// audio device (or the clock without one), the end of the item, late frames, a new audio mix while
// playing, a media file played itself, and the item's removal.
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace quillfen::composition_player_test {

using namespace std::chrono_literals;

namespace {

constexpr double frameStep = 1.0 / 30;

// Runs the event loop until `condition` holds (the player's frames arrive through it), 10 s at most.
bool settle(const std::function<bool()>& condition)
{
    testing::runEventsWhile([&] { return !condition(); });
    return condition();
}

// Sound sources of constant level, by path.
class ConstantSources {
public:
    void add(const std::string& path, float level, double seconds) { m_sources[path] = {level, seconds}; }

    VideoEditorAudioSourceOpener opener()
    {
        return [this](
                   const std::string& path, int rate) -> Result<std::unique_ptr<VideoEditorAudioSource>, std::string> {
            const auto found = m_sources.find(path);
            if (found == m_sources.end())
                return Failure("No such file: " + path);
            return std::unique_ptr<VideoEditorAudioSource>(
                std::make_unique<Source>(found->second.first, static_cast<std::int64_t>(found->second.second * rate)));
        };
    }

private:
    class Source final : public VideoEditorAudioSource {
    public:
        Source(float level, std::int64_t frames)
            : m_level(level)
            , m_frames(frames)
        {
        }
        bool seek(std::int64_t frame) override
        {
            m_at = frame;
            return true;
        }
        Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
        {
            const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(m_frames - m_at, 0, frames));
            std::fill_n(interleaved, count * 2, m_level);
            m_at += static_cast<std::int64_t>(count);
            return count;
        }

    private:
        float m_level;
        std::int64_t m_frames;
        std::int64_t m_at = 0;
    };
    std::map<std::string, std::pair<float, double>> m_sources;
};

// Whether every sample from `first` to `last` is `level` (to a float's rounding).
bool allNear(std::vector<float>::const_iterator first, std::vector<float>::const_iterator last, float level)
{
    return std::all_of(first, last, [level](float v) { return std::abs(v - level) < 1e-5F; });
}

VideoEditorTrack trackOf(VideoEditorMediaKind kind)
{
    return {Uuid::random(), kind, "T"};
}

VideoEditorClip clipOf(const VideoEditorTrack& track, const std::string& path, double seconds)
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = path;
    clip.sourceDuration = seconds;
    clip.trackID = track.id;
    clip.hasAudio = true;
    clip.includesAudio = true;
    clip.rebuildTimeMap();
    return clip;
}

VideoEditorMediaTime mediaTime(double seconds)
{
    return VideoEditorMediaTime::fromSeconds(seconds);
}

// A composition of one clip of `path` lasting `seconds` from 0: its picture (through the preview's
// video composition) and, with `sound`, one lane of its sound. `edit` changes the project first.
std::shared_ptr<VideoEditorRenderComposition> compositionOf(const std::string& path, double seconds, bool sound,
    VideoEditorRenderSnapshot* made = nullptr, const std::function<void(VideoEditorRenderSnapshot&)>& edit = {})
{
    VideoEditorRenderSnapshot snapshot;
    const VideoEditorTrack track = trackOf(VideoEditorMediaKind::video);
    snapshot.tracks = {track};
    snapshot.clips = {clipOf(track, path, seconds)};
    if (edit)
        edit(snapshot);
    auto composition = std::make_shared<VideoEditorRenderComposition>();
    composition->length = mediaTime(seconds);
    composition->hasVideo = true;
    if (sound) {
        VideoEditorRenderComposition::AudioLane lane;
        lane.key = {track.id, false};
        lane.trackID = 2;
        const VideoEditorSourceTrack source{path, VideoEditorMediaKind::audio, {}, mediaTime(seconds)};
        EXPECT_TRUE(lane.track.insert(source, {}, mediaTime(seconds), {}));
        composition->lanes.push_back(std::move(lane));
        composition->audioTrackIDs[{track.id, false}] = 2;
        composition->setAudioMix({VideoEditorAudioLaneParameters{2, false, {}, {}, {}}});
    }
    composition->setVideoComposition(videoEditorMakeVideoComposition(snapshot, {}));
    if (made)
        *made = snapshot;
    return composition;
}

VideoMediaInfo movieInfo(double seconds, bool sound)
{
    VideoMediaInfo info;
    info.duration = seconds;
    info.videoTracks = 1;
    info.audioTracks = sound ? 1 : 0;
    info.width = 64;
    info.height = 36;
    info.frameRate = 30;
    return info;
}

// A colour of its own for every frame of 1/30 s (slightly after its start, so that a frame's time
// rounded down by a hair is still the same frame).
std::uint32_t frameColour(double seconds)
{
    const auto frame = static_cast<std::uint32_t>(std::floor(seconds * 30 + 0.001));
    return 0xff000000u | ((frame * 37u) % 256u) << 16 | ((frame * 91u) % 256u) << 8 | ((frame * 13u) % 256u);
}

// The fixture: fake media and sound, a manual clock, and a player whose frames are counted, shown in a
// view of the movies' size.
struct PlayerRig {
    const int fullView = 0;
    PlayerRig(VideoEditorCompositionPlayer::Options options = {})
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        options.audioSources = sources.opener();
        player = std::make_unique<VideoEditorCompositionPlayer>(
            media, audio, clock,
            [this](std::shared_ptr<const VideoImage> frame) {
                ++framesShown;
                last = std::move(frame);
            },
            options);
        // A view that shows the picture at the movies' own size.
        player->setPictureSize(&fullView, 64, 36);
    }
    ~PlayerRig()
    {
        player.reset();
        TaskHandle::drain(5s);
    }

    // Plays a movie of `seconds` whose every frame has its own colour and whose sound has level 0.5,
    // with a lane for the sound when `sound` is set.
    std::shared_ptr<VideoEditorRenderComposition> loadMovie(double seconds, bool sound = true)
    {
        media.addMedia("/m/a.mov", movieInfo(seconds, true), frameColour);
        sources.add("/m/a.mov", 0.5f, seconds);
        auto composition = compositionOf("/m/a.mov", seconds, sound);
        player->replaceCurrentItem(composition);
        return composition;
    }

    // The colour of the frame shown, once the player has nothing more on the way.
    std::optional<std::uint32_t> shownColour()
    {
        EXPECT_TRUE(settle([&] {
            const auto statistics = player->statistics();
            return statistics.framesInFlight == 0 && !statistics.stillPending;
        }));
        if (!last || last->isEmpty())
            return std::nullopt;
        return last->pixel(0, 0);
    }

    // Moves the clock one frame at a time by `seconds`, letting the player's frames come between.
    void advance(double seconds)
    {
        for (double moved = 0; moved < seconds - 1e-9; moved += frameStep) {
            clock->advance(secondsDuration(frameStep));
            QCoreApplication::processEvents();
        }
    }

    // Plays `frames` of the device as it would: in chunks of 512, each when the player has rendered
    // what it can ahead (so that nothing runs short).
    void pullSteadily(std::size_t frames)
    {
        const std::size_t capacity = 4 * 1024;
        for (std::size_t pulled = 0; pulled < frames; pulled += 512) {
            EXPECT_TRUE(settle([&] { return player->statistics().audioFramesAhead > capacity - 1024; }));
            audio.pull(512, 512);
            heard.insert(heard.end(), audio.lastLeft().begin(), audio.lastLeft().end());
        }
    }

    FakeVideoMedia media;
    FakeAudioSystem audio;
    ConstantSources sources;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<VideoEditorCompositionPlayer> player;
    int framesShown = 0;
    std::shared_ptr<const VideoImage> last;
    std::vector<float> heard;
};

VideoImage movieFrame(int frame)
{
    // A hue per frame with a diagonal band whose place moves, so that neither colour nor shape repeats.
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((frame * 29) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 9));
    painter.drawLine(frame % 160, 0, (frame * 3) % 160, 90);
    painter.end();
    return toVideoImage(image);
}

// Writes the movie of `frames` frames of `draw` (`movieFrame` unless given) scaled to `width` × `height`
// at 30 frames a second.
void writeMovie(VideoMedia& media, const std::string& path, int frames, int width, int height,
    const std::function<VideoImage(int)>& draw = movieFrame)
{
    VideoWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = 30;
    auto writer = media.createWriter(path, settings);
    ASSERT_TRUE(writer) << writer.error();
    for (int frame = 0; frame < frames; ++frame)
        ASSERT_EQ(writer.value()->addFrame(draw(frame), frame * frameStep, frameStep), std::nullopt);
    ASSERT_EQ(writer.value()->finish(), std::nullopt);
}

// `image` averaged down by whole blocks of `block` × `block` pixels, per channel: of the 8-bit codes,
// or, with `linear`, in linear light (as the picture is drawn) and given back in 8-bit sRGB steps.
std::vector<double> blockMeans(const VideoImage& image, int block, bool linear = false)
{
    const int width = image.width / block;
    const int height = image.height / block;
    std::vector<double> means(static_cast<std::size_t>(width) * height * 3, 0.0);
    for (int y = 0; y < height * block; ++y) {
        for (int x = 0; x < width * block; ++x) {
            const std::uint32_t p = image.pixel(x, y);
            double* mean = means.data() + (static_cast<std::size_t>(y / block) * width + x / block) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const double code = static_cast<double>((p >> (16 - 8 * ch)) & 0xff);
                mean[ch] += (linear ? srgbToLinear(code / 255) : code) / (block * block);
            }
        }
    }
    if (linear) {
        for (double& mean : means)
            mean = linearToSrgb(mean) * 255;
    }
    return means;
}

// The mean and the largest difference of the block means of `preview` (blocks of `previewBlock`) and
// `full` (blocks of `fullBlock`, covering the same part of the picture), over the rows of blocks from
// `fromRow` on; with `linear` the blocks are averaged in linear light.
std::pair<double, double> blockDifference(const VideoImage& preview, int previewBlock, const VideoImage& full,
    int fullBlock, int fromRow = 0, bool linear = false)
{
    const auto small = blockMeans(preview, previewBlock, linear);
    const auto large = blockMeans(full, fullBlock, linear);
    EXPECT_EQ(small.size(), large.size());
    const std::size_t first
        = static_cast<std::size_t>(fromRow) * static_cast<std::size_t>(preview.width / previewBlock) * 3;
    double total = 0;
    double worst = 0;
    for (std::size_t i = first; i < std::min(small.size(), large.size()); ++i) {
        total += std::abs(small[i] - large[i]);
        worst = std::max(worst, std::abs(small[i] - large[i]));
    }
    return {total / static_cast<double>(std::max<std::size_t>(small.size() - std::min(first, small.size()), 1)), worst};
}

// The export's frame at `time` of the project `snapshot` at `width` × `height`.
VideoImage exportedFrame(
    VideoMedia& media, const VideoEditorRenderSnapshot& snapshot, double time, int width, int height)
{
    VideoEditorVideoCompositionOptions exporting;
    exporting.applyingCrop = true;
    exporting.outputWidth = width;
    exporting.outputHeight = height;
    const auto exported = videoEditorMakeVideoComposition(snapshot, exporting);
    VideoImage frame;
    EXPECT_TRUE(exported);
    if (!exported)
        return frame;
    VideoEditorFrameRenderer renderer(media);
    EXPECT_TRUE(renderer.render(*exported, time, frame));
    return frame;
}

// The fixture of the tests on real movies: the system's media layer, a player of it whose frames are
// counted, a folder for the movies.
struct MovieRig {
    MovieRig()
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        player = std::make_unique<VideoEditorCompositionPlayer>(
            *media, audio, clock, [this](std::shared_ptr<const VideoImage> frame) {
                shown = std::move(frame);
                ++shownCount;
            });
    }
    ~MovieRig()
    {
        player.reset();
        TaskHandle::drain(5s);
    }

    // Whether a frame came after the `before`th and nothing more is on the way.
    bool shownAfter(int before)
    {
        return settle([&] {
            const auto statistics = player->statistics();
            return shownCount > before && statistics.framesInFlight == 0 && !statistics.stillPending;
        });
    }

    // Seeks to `time` and waits for its frame, which must be `width` × `height`.
    ::testing::AssertionResult seekShows(double time, int width, int height)
    {
        const int before = shownCount;
        player->seek(time);
        if (!shownAfter(before) || !shown)
            return ::testing::AssertionFailure() << "no frame was shown for " << time << " s";
        if (shown->width != width || shown->height != height)
            return ::testing::AssertionFailure() << "the frame is " << shown->width << " x " << shown->height;
        return ::testing::AssertionSuccess();
    }

    testing::TemporaryDirectory folder;
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    FakeAudioSystem audio;
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<const VideoImage> shown;
    int shownCount = 0;
    std::unique_ptr<VideoEditorCompositionPlayer> player;
};

} // namespace

TEST(VideoEditorCompositionPlayer, PreviewFramesAreDecodedForTheSizeTheyAreShownAt)
{
    // Covering the picture with the frame's shape kept, times the crop zoom, never enlarged.
    const struct {
        VideoEditorPictureSize picture;
        double zoom;
        std::optional<VideoEditorPictureSize> decoded;
    } cases[] = {
        {{}, 1, std::nullopt},
        {{960, 540}, 1, VideoEditorPictureSize{960, 540}},
        {{960, 300}, 1, VideoEditorPictureSize{960, 540}},
        {{400, 540}, 1, VideoEditorPictureSize{960, 540}},
        {{960, 540}, 1.5, VideoEditorPictureSize{1440, 810}},
        {{960, 540}, 0.5, VideoEditorPictureSize{960, 540}},
        {{1000, 1000}, 1, VideoEditorPictureSize{1778, 1000}},
        {{1920, 1080}, 1, std::nullopt},
        {{3840, 2160}, 1, std::nullopt},
        {{960, 540}, 3, std::nullopt},
        {{1, 1}, 1, VideoEditorPictureSize{2, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(videoEditorScaledSourceSize(1920, 1080, c.picture, c.zoom), c.decoded)
            << c.picture.width << "x" << c.picture.height << " zoom " << c.zoom;
    }
}

TEST(VideoEditorCompositionPlayer, AtTheViewsSizeThePreviewFrameIsTheExportsFrameScaled)
{
    MovieRig rig;
    const std::string path = rig.folder.file("frames.mp4");
    constexpr int frames = 30;
    writeMovie(*rig.media, path, frames, 320, 180);
    // Zoomed 1.5 times and panned, graded, with a title over it.
    const auto edit = [](VideoEditorRenderSnapshot& snapshot) {
        VideoEditorClip& clip = snapshot.clips.front();
        clip.cropScale = 1.5;
        clip.cropOffset = {0.15, -0.1};
        clip.saturation = 1.4;
        clip.color.contrast = 1.3;
        clip.color.temperature = 0.4;
        VideoEditorTextClip title;
        title.id = Uuid::random();
        title.text = "Preview";
        title.duration = frames * frameStep;
        title.fontName = "DejaVu Sans";
        title.fontSize = 200;
        title.dropShadow = false;
        title.colorHex = "#FFEE00";
        title.position = {0.4, 0.6};
        snapshot.textClips = {title};
    };
    VideoEditorRenderSnapshot snapshot;
    // Shown first in a view of the movie's own size.
    const int views[3] = {};
    rig.player->setPictureSize(&views[2], 320, 180);
    rig.player->replaceCurrentItem(compositionOf(path, frames * frameStep, false, &snapshot, edit));
    const double time = 10 * frameStep;
    ASSERT_TRUE(rig.seekShows(time, 320, 180));

    const VideoImage expected = exportedFrame(*rig.media, snapshot, time, 320, 180);
    ASSERT_EQ(expected.width, 320);
    EXPECT_TRUE(rig.shown->pixels == expected.pixels);

    // A view 160 × 90 pixels large alone: the paused frame is drawn again, from a source decoded at
    // the view's size times the zoom, 240 × 135.
    rig.player->setPictureSize(&views[2], 0, 0);
    int before = rig.shownCount;
    rig.player->setPictureSize(&views[0], 160, 90);
    ASSERT_TRUE(rig.shownAfter(before));
    ASSERT_EQ(rig.shown->width, 240);
    ASSERT_EQ(rig.shown->height, 135);
    // Averaged over blocks of 4 × 4 and of 16 × 16 pixels of the export (3 × 3 and 12 × 12 of the
    // preview): the same picture, to the rounding of scaling in another order. The title, drawn for
    // 1080 lines and reduced to an eighth and a sixth, differs most: its strokes are a pixel or two
    // wide here, and the two reductions spread them differently.
    EXPECT_LT(blockDifference(*rig.shown, 3, expected, 4).first, 1.0);
    const auto [coarseMean, coarseWorst] = blockDifference(*rig.shown, 12, expected, 16);
    EXPECT_LT(coarseMean, 0.5);
    EXPECT_LT(coarseWorst, 16.0);

    // A second, larger view: frames cover both. Once neither shows the picture none is drawn; the
    // last one stays.
    before = rig.shownCount;
    rig.player->setPictureSize(&views[1], 200, 100);
    ASSERT_TRUE(rig.shownAfter(before));
    EXPECT_EQ(rig.shown->width, 300);
    EXPECT_EQ(rig.shown->height, 169);
    before = rig.shownCount;
    rig.player->setPictureSize(&views[1], 0, 0);
    ASSERT_TRUE(rig.shownAfter(before));
    EXPECT_EQ(rig.shown->width, 240);
    before = rig.shownCount;
    rig.player->setPictureSize(&views[0], 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.player->statistics().framesInFlight, 0u);
    EXPECT_FALSE(rig.player->statistics().stillPending);
    EXPECT_EQ(rig.shownCount, before);
    EXPECT_EQ(rig.shown->width, 240);
}

TEST(VideoEditorCompositionPlayer, ABurnedInCaptionAtTheViewsSizeIsTheExportsCaptionScaled)
{
    MovieRig rig;
    const std::string path = rig.folder.file("frames.mp4");
    constexpr int frames = 15;
    // A black picture: what differs is the caption alone.
    writeMovie(*rig.media, path, frames, 320, 180, [](int) {
        VideoImage black;
        black.width = 320;
        black.height = 180;
        black.pixels.assign(320 * 180, 0xff000000u);
        return black;
    });
    const auto edit = [](VideoEditorRenderSnapshot& snapshot) {
        snapshot.captions = {{Uuid::random(), 0, 1, "Quick brown foxes jump over the lazy dogs"}};
        snapshot.burnsCaptions = true;
    };
    VideoEditorRenderSnapshot snapshot;
    rig.player->replaceCurrentItem(compositionOf(path, frames * frameStep, false, &snapshot, edit));
    // A view 160 × 90 pixels large: the caption, drawn for 1080 lines, is shown at a twelfth of its
    // size, and in the export 320 × 180 pixels large at a sixth.
    const int view = 0;
    rig.player->setPictureSize(&view, 160, 90);
    const double time = 5 * frameStep;
    ASSERT_TRUE(rig.seekShows(time, 160, 90));
    const VideoImage expected = exportedFrame(*rig.media, snapshot, time, 320, 180);
    ASSERT_EQ(expected.width, 320);

    // The caption's light, summed in linear light over its rows (the lowest fifth of the picture),
    // is the same in both: sampled straight from the full image at a twelfth and at a sixth of its
    // size, a caption keeps different parts of its strokes, here a fifth of its light apart.
    const auto light = [](const VideoImage& image, int fromRow) {
        double sum = 0;
        for (int y = fromRow; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                for (int ch = 0; ch < 3; ++ch)
                    sum += srgbToLinear(static_cast<double>((image.pixel(x, y) >> (8 * ch)) & 0xff) / 255);
            }
        }
        return sum;
    };
    const double exportLight = light(expected, 144);
    EXPECT_NEAR(light(*rig.shown, 72) * 4, exportLight, exportLight * 0.03);
    // Averaged in linear light over blocks of 2 × 2 and 8 × 8 pixels of the preview: the strokes
    // spread by another route differ by a few steps (their mean is lowered by the lines without
    // caption), no block of 8 × 8 more than the whole picture's tolerance above.
    EXPECT_LT(blockDifference(*rig.shown, 2, expected, 4, 36, true).first, 2.0);
    const auto [coarseMean, coarseWorst] = blockDifference(*rig.shown, 8, expected, 16, 9, true);
    EXPECT_LT(coarseMean, 2.0);
    EXPECT_LT(coarseWorst, 16.0);
}

TEST(VideoEditorCompositionPlayer, AFrameOverAGapIsBlackAtTheSizeTheClipsFramesAreShownAt)
{
    PlayerRig rig;
    // A clip from 0 to 1 s and another from 2 s: nothing shows between them.
    rig.media.addMedia("/m/a.mov", movieInfo(1, false), frameColour);
    const auto edit = [](VideoEditorRenderSnapshot& snapshot) {
        const VideoEditorTrack& track = snapshot.tracks.front();
        snapshot.clips = {clipOf(track, "/m/a.mov", 1), clipOf(track, "/m/a.mov", 1)};
        snapshot.clips.back().timelineStart = 2;
    };
    rig.player->replaceCurrentItem(compositionOf("/m/a.mov", 3, false, nullptr, edit));
    const auto shownSize = [&] {
        EXPECT_TRUE(rig.shownColour());
        return rig.last ? std::pair{rig.last->width, rig.last->height} : std::pair{0, 0};
    };

    // At the full size first; then, paused in the gap, in views of other sizes: the gap's frame is
    // drawn again, black, in the shape of the clip's frames and as large as they are drawn for the view.
    rig.player->seek(0.5);
    EXPECT_EQ(shownSize(), std::pair(64, 36));
    rig.player->seek(1.5);
    EXPECT_EQ(shownSize(), std::pair(64, 36));
    rig.player->setPictureSize(&rig.fullView, 0, 0);
    const struct {
        int width, height;
        std::pair<int, int> drawn;
    } views[] = {{32, 18, {32, 18}}, {40, 10, {40, 23}}, {10, 30, {54, 30}}, {128, 72, {64, 36}}, {16, 9, {16, 9}}};
    const int view = 0;
    for (const auto& v : views) {
        rig.player->setPictureSize(&view, v.width, v.height);
        EXPECT_EQ(shownSize(), v.drawn) << "the gap in a view of " << v.width << "x" << v.height;
        EXPECT_EQ(rig.last->pixel(0, 0), 0xff000000u);
        EXPECT_EQ(rig.last->pixel(rig.last->width - 1, rig.last->height - 1), 0xff000000u);
        rig.player->seek(0.5);
        EXPECT_EQ(shownSize(), v.drawn) << "the clip in a view of " << v.width << "x" << v.height;
        rig.player->seek(1.5);
    }
    // Playing on from the clip into the gap.
    rig.player->setPictureSize(&view, 32, 18);
    rig.player->seek(0.9);
    ASSERT_TRUE(rig.shownColour());
    rig.player->play();
    rig.advance(0.4);
    rig.player->pause();
    EXPECT_EQ(rig.shownColour(), 0xff000000u);
    EXPECT_EQ(std::pair(rig.last->width, rig.last->height), std::pair(32, 18));
}

TEST(VideoEditorCompositionPlayer, SeeksShowTheExportsFrameAtEveryTime)
{
    MovieRig rig;
    const std::string path = rig.folder.file("frames.mp4");
    constexpr int frames = 120;
    writeMovie(*rig.media, path, frames, 160, 90);
    VideoEditorRenderSnapshot snapshot;
    const int view = 0;
    rig.player->setPictureSize(&view, 160, 90);
    rig.player->replaceCurrentItem(compositionOf(path, frames * frameStep, false, &snapshot));
    // The export's picture of the same project, cut to the source's own shape and size.
    VideoEditorVideoCompositionOptions exporting;
    exporting.applyingCrop = true;
    exporting.outputWidth = 160;
    exporting.outputHeight = 90;
    const auto exported = videoEditorMakeVideoComposition(snapshot, exporting);
    ASSERT_TRUE(exported);
    VideoEditorFrameRenderer exportRenderer(*rig.media);
    VideoImage expected;

    std::mt19937 random(48);
    std::uniform_int_distribution<int> anyFrame(0, frames - 1);
    std::uniform_real_distribution<double> within(0, 0.95);
    std::uint32_t previousCentre = 0;
    int centreChanges = 0;
    for (int round = 0; round < 100; ++round) {
        const int frame = anyFrame(random);
        const int before = rig.shownCount;
        rig.player->seek((frame + within(random)) * frameStep);
        ASSERT_TRUE(rig.shownAfter(before)) << "frame " << frame;
        ASSERT_TRUE(exportRenderer.render(*exported, frame * frameStep, expected));
        ASSERT_TRUE(rig.shown);
        ASSERT_EQ(rig.shown->width, expected.width);
        ASSERT_EQ(rig.shown->height, expected.height);
        EXPECT_TRUE(rig.shown->pixels == expected.pixels) << "frame " << frame;
        centreChanges += rig.shown->pixel(80, 45) != previousCentre ? 1 : 0;
        previousCentre = rig.shown->pixel(80, 45);
    }
    // The movie's frames differ, so agreeing frames are no accident of one picture everywhere.
    EXPECT_GT(centreChanges, 50);
}

TEST(VideoEditorCompositionPlayer, PlaybackFollowsTheFramesTheAudioDevicePlays)
{
    PlayerRig rig;
    rig.loadMovie(4);
    EXPECT_EQ(rig.shownColour(), frameColour(0));

    rig.player->play();
    ASSERT_TRUE(rig.player->statistics().playsSound);
    // The device has played nothing yet: the clock alone does not move the playhead.
    rig.advance(0.5);
    EXPECT_EQ(rig.player->currentTime(), 0.0);
    rig.pullSteadily(4800 * 3);
    EXPECT_NEAR(*rig.player->currentTime(), 14848.0 / 48000, 1e-9);
    rig.advance(frameStep);
    EXPECT_EQ(rig.shownColour(), frameColour(14848.0 / 48000));
    EXPECT_TRUE(allNear(rig.heard.begin(), rig.heard.end(), 0.5f));

    // Paused, nothing runs: no stream, no timer but the wait to let go of the drawing, and the playhead
    // stays.
    rig.player->pause();
    QCoreApplication::processEvents(); // a cancelled sleep ends on the loop's next turn
    EXPECT_EQ(rig.audio.runningStreams(), 0);
    EXPECT_LE(rig.clock->sleeperCount(), 1);
    const double pausedAt = *rig.player->currentTime();
    rig.audio.pull(4800);
    rig.advance(0.5);
    EXPECT_EQ(rig.player->currentTime(), pausedAt);

    // Played to the end: the handler runs once, playback stops on the last moment.
    int ended = 0;
    rig.player->setPlayedToEndHandler([&] { ++ended; });
    rig.player->seek(3.9);
    rig.player->play();
    rig.pullSteadily(48000 / 5);
    rig.advance(frameStep);
    rig.audio.pull(4800);
    rig.advance(3 * frameStep);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), 4.0);
    EXPECT_EQ(rig.audio.runningStreams(), 0);
    EXPECT_EQ(rig.shownColour(), frameColour(4 - frameStep));
}

TEST(VideoEditorCompositionPlayer, PlaybackStartsWithItsSoundWhenTheSourcesAreSlowToOpen)
{
    // The sound's sources open only when the test lets them, as a busy machine opens a file late.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    ConstantSources constant;
    constant.add("/m/a.mov", 0.5f, 4);
    VideoEditorCompositionPlayer::Options options;
    options.audioSources = [&, opener = constant.opener()](const std::string& path, int rate) {
        std::unique_lock lock(gateMutex);
        gateChanged.wait(lock, [&] { return open; });
        return opener(path, rate);
    };
    FakeVideoMedia media;
    FakeAudioSystem audio;
    media.addMedia("/m/a.mov", movieInfo(4, true), frameColour);
    auto clock = std::make_shared<ManualClock>();
    VideoEditorCompositionPlayer player(media, audio, clock, nullptr, options);
    player.replaceCurrentItem(compositionOf("/m/a.mov", 4, true));
    player.play();

    // The device asks before any sound is ready: it gets silence, and the playhead waits.
    audio.pull(4096);
    EXPECT_TRUE(allNear(audio.lastLeft().begin(), audio.lastLeft().end(), 0));
    EXPECT_EQ(player.currentTime(), 0.0);

    {
        const std::scoped_lock lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    // From the first block on, the sound plays from the start without a gap and the playhead counts it.
    std::vector<float> heard;
    for (int chunk = 0; chunk < 4; ++chunk) {
        ASSERT_TRUE(settle([&] { return player.statistics().audioFramesAhead >= 3072; }));
        audio.pull(512, 512);
        heard.insert(heard.end(), audio.lastLeft().begin(), audio.lastLeft().end());
    }
    EXPECT_TRUE(allNear(heard.begin(), heard.end(), 0.5f));
    EXPECT_NEAR(*player.currentTime(), 2048.0 / 48000, 1e-9);
    player.pause();
    TaskHandle::drain(5s);
}

TEST(VideoEditorCompositionPlayer, APausedPlayerLetsGoOfItsWorkersReadersAndSpareFrames)
{
    PlayerRig rig;
    rig.loadMovie(4);
    rig.player->play();
    rig.pullSteadily(8192);
    rig.player->pause();
    ASSERT_TRUE(rig.shownColour());
    const auto playing = rig.player->statistics();
    EXPECT_GT(playing.workerThreads, 0u);
    EXPECT_GT(playing.openReaders, 0u);
    EXPECT_GT(playing.frameBuffers, 1u);

    // Kept through a short while (a scrub reuses them), let go after it: the shown frame stays.
    rig.clock->advance(1400ms);
    QCoreApplication::processEvents();
    EXPECT_GT(rig.player->statistics().workerThreads, 0u);
    rig.clock->advance(200ms);
    ASSERT_TRUE(settle([&] { return rig.player->statistics().workerThreads == 0; }));
    const auto idle = rig.player->statistics();
    EXPECT_EQ(idle.openReaders, 0u);
    EXPECT_EQ(idle.frameBuffers, 1u);
    ASSERT_NE(rig.last, nullptr);
    EXPECT_EQ(rig.clock->sleeperCount(), 0) << "nothing waits while idle";

    // The next seek draws again, with a reader opened anew.
    rig.player->seek(2);
    EXPECT_EQ(rig.shownColour(), frameColour(2));
}

// Paused while the frames ahead are all drawn and waiting for their time (none being drawn) and the
// playhead's frame is the one shown: nothing is drawn after the pause, and the player still lets go.
TEST(VideoEditorCompositionPlayer, APauseWithNothingBeingDrawnLetsGoToo)
{
    PlayerRig rig;
    rig.loadMovie(4);
    rig.player->play();
    rig.pullSteadily(8192);
    ASSERT_TRUE(settle([&] {
        const auto now = rig.player->statistics();
        return now.framesInFlight == 0 && now.framesWaiting > 0;
    }));
    rig.advance(frameStep);
    ASSERT_EQ(rig.shownColour(), frameColour(*rig.player->currentTime()));
    rig.player->pause();
    EXPECT_GT(rig.player->statistics().workerThreads, 0u);
    rig.clock->advance(1600ms);
    EXPECT_TRUE(settle([&] { return rig.player->statistics().workerThreads == 0; }));
    EXPECT_EQ(rig.player->statistics().openReaders, 0u);
}

TEST(VideoEditorCompositionPlayer, WithoutAViewTheSoundPlaysAndNoPictureIsDecoded)
{
    PlayerRig rig;
    rig.player->setPictureSize(&rig.fullView, 0, 0);
    std::atomic<int> decoded = 0;
    rig.media.addMedia("/m/a.mov", movieInfo(4, true), [&](double t) {
        ++decoded;
        return frameColour(t);
    });
    rig.sources.add("/m/a.mov", 0.5f, 4);
    rig.player->replaceCurrentItem(compositionOf("/m/a.mov", 4, true));
    rig.player->seek(1);
    rig.player->play();
    rig.pullSteadily(8192);
    EXPECT_TRUE(allNear(rig.heard.begin(), rig.heard.end(), 0.5f));
    EXPECT_NEAR(*rig.player->currentTime(), 1 + 8192.0 / 48000, 1e-9);
    EXPECT_EQ(decoded.load(), 0);
    EXPECT_EQ(rig.framesShown, 0);
    EXPECT_EQ(rig.player->statistics().workerThreads, 0u);

    // A view that shows the picture: its frames come from the playhead on.
    const int view = 0;
    rig.player->setPictureSize(&view, 64, 36);
    ASSERT_TRUE(settle([&] { return decoded.load() > 0; }));
    for (int step = 0; step < 30 && rig.framesShown == 0; ++step) {
        rig.pullSteadily(1024);
        rig.advance(frameStep);
    }
    EXPECT_GT(rig.framesShown, 0);
}

TEST(VideoEditorCompositionPlayer, WithoutSoundTheClockMovesThePlayhead)
{
    struct Case {
        const char* name;
        bool sound;
        std::optional<std::string> startFailure;
    };
    for (const Case& c : {Case{"no lanes", false, std::nullopt}, Case{"no device", true, "No sound server."}}) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        rig.audio.setStartFailure(c.startFailure);
        rig.loadMovie(4, c.sound);
        rig.player->play();
        EXPECT_FALSE(rig.player->statistics().playsSound);
        rig.advance(1);
        EXPECT_NEAR(*rig.player->currentTime(), 1.0, 1e-6);
        EXPECT_EQ(rig.shownColour(), frameColour(1.0));
    }
}

TEST(VideoEditorCompositionPlayer, FramesThatComeTooLateAreDroppedAndNothingPilesUp)
{
    PlayerRig rig;
    // A source that draws only when the test lets it.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = true;
    rig.media.addMedia("/m/slow.mov", movieInfo(10, false), [&](double t) {
        std::unique_lock lock(gateMutex);
        gateChanged.wait(lock, [&] { return open; });
        return frameColour(t);
    });
    rig.player->replaceCurrentItem(compositionOf("/m/slow.mov", 10, false));
    EXPECT_EQ(rig.shownColour(), frameColour(0));
    {
        const std::scoped_lock lock(gateMutex);
        open = false;
    }
    rig.player->play();
    for (int step = 0; step < 60; ++step) {
        rig.advance(frameStep);
        const auto statistics = rig.player->statistics();
        ASSERT_LE(statistics.framesInFlight, 2u);
        ASSERT_LE(statistics.framesWaiting, 2u);
        ASSERT_LE(statistics.frameBuffers, 5u);
    }
    {
        const std::scoped_lock lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    // The frames asked for at the start came two seconds late: the next shown is the playhead's.
    ASSERT_TRUE(settle([&] { return rig.player->statistics().framesInFlight == 0; }));
    rig.advance(frameStep);
    EXPECT_EQ(rig.shownColour(), frameColour(61 * frameStep));
    EXPECT_GT(rig.player->statistics().framesDropped, 50u);
}

TEST(VideoEditorCompositionPlayer, ANewAudioMixIsRenderedFromTheNextBlock)
{
    PlayerRig rig;
    const auto composition = rig.loadMovie(10);
    rig.player->play();
    rig.pullSteadily(4096);
    ASSERT_TRUE(settle([&] { return rig.player->statistics().audioFramesAhead == 4096; }));
    composition->setAudioMix({VideoEditorAudioLaneParameters{2, false, {{0, 0.5f}}, {}, {}}});
    rig.heard.clear();
    rig.pullSteadily(8192);
    // The four blocks rendered ahead play out; every block rendered after the change has the new mix.
    ASSERT_EQ(rig.heard.size(), 8192u);
    EXPECT_TRUE(allNear(rig.heard.begin(), rig.heard.begin() + 4096, 0.5f));
    EXPECT_TRUE(allNear(rig.heard.begin() + 4096, rig.heard.end(), 0.25f));
}

TEST(VideoEditorCompositionPlayer, PlaysAMediaFileItself)
{
    PlayerRig rig;
    // Red until 1.234 s, then green: a file is held still at the exact time asked for.
    rig.media.addMedia(
        "/m/trim.mov", movieInfo(3, true), [](double t) { return t < 1.234 ? 0xffff0000u : 0xff00ff00u; });
    rig.sources.add("/m/trim.mov", 0.25f, 3);
    rig.player->replaceCurrentItemWithFile("/m/trim.mov");
    EXPECT_EQ(rig.player->currentItem(), nullptr);
    EXPECT_EQ(rig.player->currentTime(), 0.0);
    rig.player->seek(1.233);
    EXPECT_EQ(rig.shownColour(), 0xffff0000u);
    rig.player->seek(1.234);
    EXPECT_EQ(rig.shownColour(), 0xff00ff00u);
    rig.player->play();
    EXPECT_TRUE(rig.player->statistics().playsSound);
    rig.pullSteadily(2048);
    EXPECT_TRUE(allNear(rig.heard.begin(), rig.heard.end(), 0.25f));
    EXPECT_NEAR(*rig.player->currentTime(), 1.234 + 2048.0 / 48000, 1e-9);

    // A file that cannot be read is no item.
    rig.player->replaceCurrentItemWithFile("/m/missing.mov");
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentTime(), std::nullopt);
    EXPECT_EQ(rig.last, nullptr);
}

TEST(VideoEditorCompositionPlayer, FinishingDrawingWaitsForTheFrameBeingDrawnAndDropsTheRest)
{
    PlayerRig rig;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<bool> entered = false;
    rig.media.addMedia("/m/slow.mov", movieInfo(10, false), [&](double t) {
        entered = true;
        std::unique_lock lock(gateMutex);
        gateChanged.wait(lock, [&] { return open; });
        return frameColour(t);
    });
    rig.player->replaceCurrentItem(compositionOf("/m/slow.mov", 10, false));
    rig.player->play();
    ASSERT_TRUE(settle([&] { return entered.load(); }));

    // The frame held at the gate is still being drawn when the item goes; finishing waits for it.
    std::atomic<bool> opened = false;
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        opened = true;
        {
            const std::scoped_lock lock(gateMutex);
            open = true;
        }
        gateChanged.notify_all();
    });
    rig.player->replaceCurrentItem(nullptr);
    rig.player->finishDrawing();
    EXPECT_TRUE(opened);
    opener.join();
    EXPECT_TRUE(settle([&] { return rig.player->statistics().framesInFlight == 0; }));

    // The next item is drawn by new workers.
    rig.loadMovie(4);
    rig.player->seek(2);
    EXPECT_EQ(rig.shownColour(), frameColour(2));
}

TEST(VideoEditorCompositionPlayer, RemovingTheItemStopsAndShowsNothing)
{
    PlayerRig rig;
    const auto composition = rig.loadMovie(4);
    rig.player->seek(1);
    EXPECT_EQ(rig.shownColour(), frameColour(1));

    // A redraw while paused draws the frame again from the item's current video composition.
    rig.media.addMedia("/m/b.mov", movieInfo(4, false), [](double) { return 0xff0000ffu; });
    VideoEditorRenderSnapshot other;
    const VideoEditorTrack track = trackOf(VideoEditorMediaKind::video);
    other.tracks = {track};
    other.clips = {clipOf(track, "/m/b.mov", 4)};
    composition->setVideoComposition(videoEditorMakeVideoComposition(other, {}));
    rig.player->redrawShownFrame();
    EXPECT_EQ(rig.shownColour(), 0xff0000ffu);

    rig.player->play();
    rig.player->replaceCurrentItem(nullptr);
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->currentItem(), nullptr);
    EXPECT_EQ(rig.player->currentTime(), std::nullopt);
    EXPECT_EQ(rig.audio.runningStreams(), 0);
    QCoreApplication::processEvents(); // a cancelled sleep ends on the loop's next turn
    EXPECT_EQ(rig.clock->sleeperCount(), 0);
    EXPECT_EQ(rig.shownColour(), std::nullopt);
    EXPECT_EQ(rig.last, nullptr);

    // Anything but a render composition is no item either.
    class Foreign final : public VideoEditorBuiltComposition {
    public:
        double duration() const override { return 3; }
    };
    rig.player->replaceCurrentItem(std::make_shared<Foreign>());
    EXPECT_EQ(rig.player->currentItem(), nullptr);
    rig.player->play();
    EXPECT_FALSE(rig.player->isPlaying());
}

} // namespace quillfen::composition_player_test
