/*
 * Exports small generated projects and checks the written files with ffprobe and by decoding
 * single frames. The fixture keeps one project in two matching parts, a snapshot of tracks and
 * clips and a render composition with the length and the sound lanes. makeProject refills both, so
 * it comes first; a test then edits the snapshot, and the export reads it through a copy of the
 * composition, a video composition and a session. Work that the engine returns as a coroutine is
 * driven to its end on the test's thread by an event loop. One test bypasses the sessions and
 * compares two renders of the frame compositor directly.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "platform/Video/VideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorGradeSamples.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// Stripes of colours across a frame, each `widths[i]` pixels wide.
VideoImage stripes(const std::vector<std::pair<int, std::uint32_t>>& columns, int height)
{
    // The width is the sum of the columns, so {8, 48, 8} makes a frame 64 pixels wide.
    VideoImage image;
    for (const auto& [width, colour] : columns)
        image.width += width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        // Rows are appended whole, top to bottom and without padding, so pixel (x, y) lies at y *
        // width + x and the vector ends up with width * height entries.
        for (const auto& [width, colour] : columns)
            image.pixels.insert(image.pixels.end(), static_cast<std::size_t>(width), colour);
    }
    return image;
}

// Pixels are packed as 0xAARRGGBB; the top byte ff makes both colours opaque.
constexpr std::uint32_t solidRed = 0xffff0000u;
constexpr std::uint32_t solidBlue = 0xff0000ffu;

// The mask drops the alpha bits that the shift leaves above the channel: 0xffff0000 >> 16 is
// 0xffff, and & 0xff makes that 255.
int redOf(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xff);
}
int greenOf(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xff);
}
int blueOf(std::uint32_t pixel)
{
    return static_cast<int>(pixel & 0xff);
}

// Bridges a task's value to a caller that is not a coroutine. The task is taken by value and so
// lives in the coroutine's frame, but `result` is a reference held across the suspension: the
// caller has to keep it alive until this task is done.
template <typename T> QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

// The result of `task`, the event loop running until it is there.
template <typename T> T awaited(QCoro::Task<T> task)
{
    // The optional lets T be a type without a default constructor. waitFor returns only after
    // awaitInto has finished, so `result` outlives the reference to it and holds a value when it
    // is read.
    std::optional<T> result;
    QCoro::waitFor(awaitInto(std::move(task), result));
    return std::move(*result);
}

// What ffprobe says about the first stream of a kind: its duration, frame count (video), frame rate,
// size and codec.
struct StreamAnswer {
    // A field that ffprobe leaves out or reports as N/A keeps its zero or empty value, so a
    // missing stream fails the comparisons in the tests.
    double duration = 0;
    int frames = 0;
    // Kept as the fraction ffprobe prints, such as "30/1", and compared as text.
    std::string frameRate;
    int width = 0;
    int height = 0;
    std::string codec;
};

// `kind` is ffprobe's stream letter, 'v' or 'a'; followed by ":0" it selects the first stream of
// that kind.
StreamAnswer probeStream(const std::string& path, char kind)
{
    // -count_frames makes ffprobe read the stream through, so the count is of frames really there
    // and not a figure from the header. nw=1 drops the section lines and leaves one key=value per
    // line. The first literal is wrapped in std::string so that adding `kind` appends a character
    // instead of moving a pointer.
    const auto [ok, text] = run(std::string("ffprobe -v error -count_frames -select_streams ") + kind
        + ":0 -show_entries stream=duration,nb_read_frames,r_frame_rate,width,height,codec_name -of default=nw=1 '"
        + path + "'");
    EXPECT_TRUE(ok) << path;
    StreamAnswer answer;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // stod and stoi throw on text that is not a number, so N/A has to be skipped before the
        // conversions.
        if (value == "N/A")
            continue;
        if (key == "duration")
            answer.duration = std::stod(value);
        else if (key == "nb_read_frames")
            answer.frames = std::stoi(value);
        else if (key == "r_frame_rate")
            answer.frameRate = value;
        else if (key == "width")
            answer.width = std::stoi(value);
        else if (key == "height")
            answer.height = std::stoi(value);
        else if (key == "codec_name")
            answer.codec = value;
    }
    return answer;
}

// Projects made of generated sources: a movie written by the media layer and a 2 s tone, exported by the
// engine step by step as the editor's export does.
class VideoEditorMovieExportFiles : public ::testing::Test {
protected:
    // waitFor runs a Qt event loop, which needs an application object; the offscreen platform lets
    // it start without a display.
    void SetUp() override { ensureWidgetApplication("videoeditor_tests", "offscreen"); }

    // A movie of `seconds` at 30 fps whose every frame is `image`.
    std::string writeMovie(const std::string& name, const VideoImage& image, double seconds)
    {
        const std::string path = folder.file(name);
        VideoWriterSettings settings;
        settings.width = image.width;
        settings.height = image.height;
        settings.quality = 10;
        auto writer = media->createWriter(path, settings);
        EXPECT_TRUE(writer) << name;
        // Rounded to the nearest whole frame: 0.5 s gives 15 frames.
        const int frames = static_cast<int>(std::lround(seconds * 30));
        // Each start time is worked out from the index, not added up, so no rounding error
        // gathers: frame 15 starts at exactly 0.5 s. An empty optional means the frame was
        // accepted.
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(writer.value()->addFrame(image, i / 30.0, 1 / 30.0), std::nullopt);
        // The movie has to be finished before its path is handed out, since the callers open the
        // file at once.
        EXPECT_EQ(writer.value()->finish(), std::nullopt);
        return path;
    }
    std::string tone()
    {
        // Made once per folder and then reused, which matters to a test that calls makeProject
        // more than once.
        const std::string path = folder.file("tone.wav");
        if (!fileExists(path)) {
            const auto made
                = run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -ar 48000 '" + path + "'");
            EXPECT_TRUE(made.first);
        }
        return path;
    }

    // A clip of `seconds` of `movie` at the start of the video track, with the tone on the audio track
    // for the same length (at `soundRate`, its pitch following the speed when it is not 1).
    void makeProject(const std::string& movie, double seconds, double soundRate = 1)
    {
        // Starts from an empty snapshot, so clips and settings from an earlier call do not leak
        // into this project. It also means that a test's own changes to the snapshot have to come
        // after this call.
        snapshot = {};
        snapshot.tracks = VideoEditorTrack::defaultPair();
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = movie;
        clip.sourceDuration = seconds;
        clip.trackID = snapshot.tracks[0].id;
        // Called once the duration is in place, so the map is built from the final values; the
        // sound clip below does the same after its trim and speed.
        clip.rebuildTimeMap();
        snapshot.clips.push_back(clip);

        VideoEditorClip sound;
        sound.id = Uuid::random();
        sound.url = tone();
        sound.kind = VideoEditorMediaKind::audio;
        sound.hasAudio = true;
        sound.includesAudio = true;
        sound.sourceDuration = 2;
        // The part of the 2 s tone that is not used. For 1 s at speed 1 that is 1 s; at speed 1.5
        // the clip consumes 1.5 s and leaves 0.5 s. seconds * soundRate must not exceed 2, or the
        // trim turns negative.
        sound.trimEnd = 2 - seconds * soundRate;
        sound.animation.rate = soundRate;
        sound.animation.preservesPitch = soundRate == 1;
        sound.trackID = snapshot.tracks[1].id;
        sound.rebuildTimeMap();
        snapshot.clips.push_back(sound);

        // The composition is put together by hand and has to agree with the snapshot: the same
        // length, and a lane carrying the sound track's identifier and the clip's pitch setting.
        composition = std::make_unique<VideoEditorRenderComposition>();
        composition->length = VideoEditorMediaTime::fromSeconds(seconds);
        composition->hasVideo = true;
        VideoEditorRenderComposition::AudioLane lane;
        lane.key = {snapshot.tracks[1].id, sound.animation.preservesPitch};
        // An arbitrary number that ties the lane, the identifier map and the mix parameters
        // together; the padding test expects to get this same 2 back.
        lane.trackID = 2;
        const VideoEditorSourceTrack source{
            sound.url, VideoEditorMediaKind::audio, {}, VideoEditorMediaTime::fromSeconds(2)};
        // The length taken from the tone before the speed change. At 1 s and speed 1.5 the lane
        // receives 1.5 s of tone, and the scale below squeezes that into 1 s.
        const auto at = VideoEditorMediaTime::fromSeconds(seconds * soundRate);
        EXPECT_TRUE(lane.track.insert(source, {}, at, {}));
        if (soundRate != 1) {
            EXPECT_TRUE(lane.track.scale({}, at, VideoEditorMediaTime::fromSeconds(seconds)));
        }
        composition->lanes.push_back(lane);
        composition->audioTrackIDs[lane.key] = lane.trackID;
        VideoEditorAudioLaneParameters parameters;
        parameters.trackID = lane.trackID;
        parameters.spectralPitch = lane.key.preservesPitch;
        composition->setAudioMix({parameters});
    }

    // Runs an export session as the editor does; its status.
    VideoEditorExportStatus runSession(VideoEditorExportSession& session, VideoEditorExportOutput output)
    {
        // The output has to be set before run(). waitFor returns when the run is over, so the
        // status read afterwards is the final one.
        session.setOutput(std::move(output));
        QCoro::waitFor(session.run());
        return session.status();
    }

    // A one-pass movie of the project at `resolution`; the file's path.
    std::string exportMovie(
        const std::string& name, VideoEditorExportResolution resolution = VideoEditorExportResolution::hd)
    {
        // Works on a copy made from the snapshot as it stands now, so clip and crop settings
        // changed after makeProject take effect. The video composition and the session are both
        // made from that same copy.
        auto copy = engine.copyRenderComposition(*composition, snapshot, false);
        auto video = awaited(copy->makeVideoComposition(snapshot, renderSize(snapshot.cropAspect, resolution)));
        EXPECT_TRUE(video);
        auto session = engine.makeSession(copy, exportPreset(resolution, snapshot.frameRate));
        EXPECT_NE(session, nullptr);
        const std::string path = folder.file(name);
        // When the video composition could not be made, a null is passed on instead of reading a
        // value that is not there; the failure has already been recorded above.
        const auto status
            = runSession(*session, {path, false, copy->duration(), true, video ? video.value() : nullptr});
        EXPECT_EQ(status, VideoEditorExportStatus::completed) << session->error().value_or("");
        EXPECT_EQ(session->progress(), 1);
        return path;
    }
    // Yields an image without pixels when the file cannot be opened, so callers assert on the
    // frame before they look at its pixels.
    VideoImage frameAt(const std::string& path, double seconds)
    {
        VideoImage image;
        auto reader = media->openFrames(path);
        EXPECT_TRUE(reader) << path;
        if (reader) {
            EXPECT_EQ(reader.value()->exactFrameAt(seconds, image), std::nullopt);
        }
        return image;
    }

    TemporaryDirectory folder;
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    // Built from `media`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    VideoEditorMovieExportEngine engine{{media, {}, nullptr, {}, 2}};
    VideoEditorRenderSnapshot snapshot;
    // Null until makeProject has run; exportMovie dereferences it without a check.
    std::unique_ptr<VideoEditorRenderComposition> composition;
};

TEST_F(VideoEditorMovieExportFiles, AMovieHasTheProjectsFramesSizeRateAndSound)
{
    makeProject(writeMovie("red.mp4", stripes({{64, solidRed}}, 48), 1), 1);
    const std::string path = exportMovie("out.mp4");

    const ProbeAnswer file = ffprobe(path);
    // Sound is coded in whole AAC frames, 1024 samples or about 21 ms at 48 kHz, so a length need
    // not come out at exactly 1 s. The tolerance of 0.05 leaves room for about two of them.
    EXPECT_NEAR(file.duration, 1.0, 0.05);
    EXPECT_EQ(file.rotation, 0);
    const StreamAnswer video = probeStream(path, 'v');
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    EXPECT_EQ(video.frameRate, "30/1");
    EXPECT_EQ(video.frames, 30);
    const StreamAnswer sound = probeStream(path, 'a');
    EXPECT_EQ(sound.codec, "aac");
    EXPECT_NEAR(sound.duration, 1.0, 0.05);

    // A red frame stays red through the neutral grade.
    const VideoImage middle = frameAt(path, 0.5);
    ASSERT_EQ(middle.width, 1280);
    // The source is 4:3 and the output 16:9, so it has to be enlarged and cut to fill the frame.
    // The points near two opposite corners would show bars if it were fitted inside instead.
    for (const auto& [x, y] : {std::pair{640, 360}, std::pair{20, 20}, std::pair{1260, 700}}) {
        const std::uint32_t pixel = middle.pixel(x, y);
        // Limits rather than equality, because the colour conversion and two lossy encodings shift
        // the codes slightly.
        EXPECT_GE(redOf(pixel), 235) << x << "," << y;
        EXPECT_LE(greenOf(pixel), 20) << x << "," << y;
        EXPECT_LE(blueOf(pixel), 20) << x << "," << y;
    }
}

TEST_F(VideoEditorMovieExportFiles, TheCutToTheProjectsShapeShowsTheMiddleOfTheSource)
{
    // Red edges outside the middle square of a 64 × 48 frame, blue inside it.
    makeProject(writeMovie("edges.mp4", stripes({{8, solidRed}, {48, solidBlue}, {8, solidRed}}, 48), 0.5), 0.5);
    // Set after makeProject, which resets the snapshot, and before the export, which takes both
    // the output size and the cut from it.
    snapshot.cropAspect = VideoEditorCropAspect::square;
    const std::string path = exportMovie("square.mp4");
    const StreamAnswer video = probeStream(path, 'v');
    EXPECT_EQ(video.width, video.height);
    const VideoImage frame = frameAt(path, 0.2);
    ASSERT_FALSE(frame.isEmpty());
    // The samples at 0.03 and 0.97 tell a cut from a squeeze. Squeezed whole, they would fall on
    // source columns 1 and 62, both red; with the middle 48 columns shown they fall near columns 9
    // and 54, both blue.
    for (const double fraction : {0.03, 0.5, 0.97}) {
        const std::uint32_t pixel = frame.pixel(static_cast<int>(fraction * frame.width), frame.height / 2);
        EXPECT_GE(blueOf(pixel), 200) << fraction;
        EXPECT_LE(redOf(pixel), 40) << fraction;
    }
}

TEST_F(VideoEditorMovieExportFiles, AFadeInIsHalfWayAtItsMiddle)
{
    // Two seconds of source leave a full second after the fade, where the colour at 1.5 s serves
    // as the reference.
    makeProject(writeMovie("red.mp4", stripes({{64, solidRed}}, 48), 2), 2);
    snapshot.clips[0].fadeIn = 1;
    const std::string path = exportMovie("fade.mp4");
    const auto redAt = [&](double seconds) {
        const VideoImage frame = frameAt(path, seconds);
        // A frame that could not be read gives -1, outside the channel's range, which fails the
        // checks at 0.5 s and 1.5 s.
        return frame.isEmpty() ? -1 : redOf(frame.pixel(frame.width / 2, frame.height / 2));
    };
    const int start = redAt(0);
    const int middle = redAt(0.5);
    const int full = redAt(1.5);
    EXPECT_LE(start, 30);
    EXPECT_GE(full, 235);
    // Only bounds the middle from both sides. With a start of 0 and a full value of 255 it may lie
    // anywhere from 61 to 229, so the test does not tie the fade to one blending curve.
    EXPECT_GT(middle, start + 60) << "the fade has begun";
    EXPECT_LT(middle, full - 25) << "the fade has not ended";
}

TEST_F(VideoEditorMovieExportFiles, AGradedMovieAtTheProjectsOwnSizeComesOutGraded)
{
    // A movie of the project's size, shown whole and so graded straight into its codes, read from the
    // decoder's planes: a master curve falling from 1 to 0 turns red into cyan and blue into yellow.
    makeProject(writeMovie("halves.mp4", stripes({{640, solidRed}, {640, solidBlue}}, 720), 0.5), 0.5);
    // The curve maps each channel on its own, 1 to 0 and 0 to 1: red (1, 0, 0) becomes (0, 1, 1)
    // and blue (0, 0, 1) becomes (1, 1, 0).
    snapshot.clips[0].color.curves[0] = {1, 0.75, 0.5, 0.25, 0};
    const std::string path = exportMovie("graded.mp4");
    const VideoImage frame = frameAt(path, 0.2);
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    // Rows near the top, in the middle and near the bottom catch a grade that covers only part of
    // the frame. Columns 320 and 960 are the centres of the two halves, far from the edge at 640
    // where coding mixes the colours.
    for (const int y : {4, 360, 715}) {
        const std::uint32_t cyan = frame.pixel(320, y);
        EXPECT_LE(redOf(cyan), 40) << y;
        EXPECT_GE(greenOf(cyan), 200) << y;
        EXPECT_GE(blueOf(cyan), 200) << y;
        const std::uint32_t yellow = frame.pixel(960, y);
        EXPECT_GE(redOf(yellow), 200) << y;
        EXPECT_GE(greenOf(yellow), 200) << y;
        EXPECT_LE(blueOf(yellow), 40) << y;
    }
}

TEST_F(VideoEditorMovieExportFiles, CameraFramesShownWholeAreGradedAsThroughTheBlends)
{
    // Frames of python3-imageio's sample movies (a cockatoo filmed at 1280 × 720 in H.264 4:4:4, and
    // 320 × 240 in 4:2:0), graded and corrected at their own size, straight into their codes, against
    // the same frames with a column more on each side cut away at their scale, which go through the
    // blends: the same to the bit.
    const std::string debian = "/usr/lib/python3/dist-packages/imageio/resources/images/";
    for (const char* name : {"cockatoo.mp4", "realshort.mp4"}) {
        SCOPED_TRACE(name);
        if (!fileExists(debian + name))
            SKIP_WITHOUT_PEER() << debian << name << " (python3-imageio, tools/install-deps) is not installed";
        for (const double seconds : {0.5, 2.0}) {
            const VideoImage frame = frameAt(debian + name, seconds);
            ASSERT_FALSE(frame.isEmpty());
            const int width = frame.width;
            const int height = frame.height;
            // Column x takes column x - 1 of the frame, clamped: 0 and 1 both take column 0, and
            // the last two both take column width - 1. Cutting one column from each side therefore
            // gives back exactly the original frame.
            VideoImage wider;
            wider.width = width + 2;
            wider.height = height;
            wider.pixels.resize(static_cast<std::size_t>(width + 2) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width + 2; ++x)
                    wider.pixels[static_cast<std::size_t>(y) * (width + 2) + x]
                        = frame.pixel(std::clamp(x - 1, 0, width - 1), y);
            VideoEditorVisualSegment clip;
            clip.clipID = Uuid::random();
            // Both renders below ask for time 1, well inside this ten-second segment, so they
            // share the same clip and the same moment.
            clip.end = 10;
            clip.timeMap = VideoEditorTimeMap(VideoEditorClipAnimation{}, 0, 10);
            clip.color = quillfen::testing::everyGradeOperation();
            clip.brightness = 0.05;
            clip.saturation = 1.2;
            VideoEditorFrameCompositor::Settings settings;
            settings.applyingCrop = true;
            // The original frame's own shape. The plain frame already has it and loses nothing,
            // while the widened one is two columns too wide and is cut without any scaling, so the
            // pixels stay comparable one to one.
            settings.aspect = static_cast<double>(width) / height;
            settings.outputWidth = width;
            settings.outputHeight = height;
            settings.segments = {clip};
            const VideoEditorFrameCompositor compositor(settings);
            // Each render gets a workspace of its own, because the buffers left filled show which
            // route it took; a shared one would mix up the evidence.
            VideoEditorCompositorWorkspace blended;
            VideoImage want;
            compositor.render(1, wider, want, blended);
            VideoEditorCompositorWorkspace whole;
            VideoImage got;
            compositor.render(1, frame, got, whole);
            // These two checks guard the comparison: if both renders took the same route, equal
            // pixels would prove nothing about the other.
            ASSERT_FALSE(blended.colour.empty()) << "the cut frame went through the blends";
            ASSERT_FALSE(whole.gradedSpan.empty()) << "the whole frame was graded into its codes";
            ASSERT_EQ(got.pixels.size(), want.pixels.size());
            int differing = 0;
            // Counting the differences gives one message with their number instead of a failure
            // for every pixel.
            for (std::size_t p = 0; p < got.pixels.size(); ++p)
                differing += got.pixels[p] != want.pixels[p];
            EXPECT_EQ(differing, 0) << seconds << " s";
        }
    }
}

TEST_F(VideoEditorMovieExportFiles, APaddedFirstPassIsCutBackToTheTimelineByTheStreamCopy)
{
    // At speed 1.5 the lane does not keep its pitch, which is what makes it a candidate for
    // padding.
    makeProject(writeMovie("red.mp4", stripes({{64, solidRed}}, 48), 1), 1, 1.5);
    auto copy = engine.copyRenderComposition(*composition, snapshot, false);
    // Read before the padding is added, since the second pass needs the timeline's true length to
    // cut back to.
    const double start = copy->duration();
    const auto padding = copy->tailPaddingTrackIDs();
    ASSERT_EQ(padding, (std::set<std::int32_t>{2})) << "the varispeed lane";
    // Padding comes before the video composition and the session are made, so both see the longer
    // duration: 1 s grows to 1.25 s.
    ASSERT_TRUE(awaited(copy->padAudioTails(padding)));
    EXPECT_NEAR(copy->duration(), start + 0.25, 0.01);

    auto video = awaited(
        copy->makeVideoComposition(snapshot, renderSize(snapshot.cropAspect, VideoEditorExportResolution::hd)));
    ASSERT_TRUE(video);
    auto first = engine.makeSession(copy, "1280x720");
    const std::string encoded = folder.file("encoded.mp4");
    ASSERT_EQ(runSession(*first, {encoded, false, copy->duration(), false, video.value()}),
        VideoEditorExportStatus::completed)
        << first->error().value_or("");
    EXPECT_NEAR(probeStream(encoded, 'a').duration, start + 0.25, 0.05);

    // Opens the encoded file, so it can only be made once the first pass has completed.
    auto second = engine.makePassthroughSession(encoded);
    ASSERT_NE(second, nullptr);
    const std::string path = folder.file("out.mp4");
    // Passing `start` as the duration is what removes the extra 0.25 s; no video composition is
    // given, as nothing is rendered again.
    ASSERT_EQ(runSession(*second, {path, false, start, true, nullptr}), VideoEditorExportStatus::completed)
        << second->error().value_or("");
    EXPECT_NEAR(ffprobe(path).duration, start, 0.05);
    EXPECT_NEAR(probeStream(path, 'a').duration, start, 0.05) << "the padding is cut off";
    // At 30 fps the 0.25 s of padding would have added seven or eight frames, so exactly 30 shows
    // that the picture was cut too.
    EXPECT_EQ(probeStream(path, 'v').frames, 30);
}

TEST_F(VideoEditorMovieExportFiles, SoundOnlyFilesAreM4AAndMP3OfTheTimelinesLength)
{
    makeProject(writeMovie("red.mp4", stripes({{64, solidRed}}, 48), 1), 1);
    // The last argument is true here and false where movies are exported; the project still has
    // its movie clip, yet the file must end up without a video stream.
    auto copy = engine.copyRenderComposition(*composition, snapshot, true);
    EXPECT_NEAR(copy->duration(), 1.0, 0.001);

    auto session = engine.makeSession(copy, "AppleM4A");
    const std::string m4a = folder.file("sound.mov"); // the extension is not the container's
    ASSERT_EQ(runSession(*session, {m4a, true, copy->duration(), true, nullptr}), VideoEditorExportStatus::completed)
        << session->error().value_or("");
    const ProbeAnswer sound = ffprobe(m4a);
    EXPECT_EQ(sound.videoStreams, 0);
    EXPECT_EQ(sound.audioStreams, 1);
    EXPECT_NEAR(sound.duration, 1.0, 0.05);

    const std::string mp3 = folder.file("sound.mp3");
    std::vector<double> reports;
    std::mutex reportsMutex;
    auto encoded = awaited(
        engine.exportMP3(copy, 1.0, mp3, {MP3ExportSettings::Bitrate::kb128, MP3ExportSettings::Channels::mono},
            [&](double fraction) {
                // The lock keeps the list intact should progress be reported from another thread.
                // The checks after the export read it without the lock, since the awaited task has
                // ended by then.
                const std::scoped_lock lock(reportsMutex);
                reports.push_back(fraction);
            },
            {}));
    ASSERT_TRUE(encoded) << encoded.error().description;
    const StreamAnswer answer = probeStream(mp3, 'a');
    EXPECT_EQ(answer.codec, "mp3");
    EXPECT_NEAR(answer.duration, 1.0, 0.06);
    ASSERT_FALSE(reports.empty());
    // The last report has to be exactly 1, so that a progress display ends full.
    EXPECT_EQ(reports.back(), 1);
}

// A VP9 movie followed by a portrait movie, as a phone records it (the stored frames landscape, turned
// by the display matrix) and as an editor writes it (stored upright): each clip's frames come out whole.
TEST_F(VideoEditorMovieExportFiles, AVP9MovieFollowedByAPortraitMovieExportsEveryClip)
{
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i ";
    const std::string vp9 = folder.file("landscape.webm");
    ASSERT_TRUE(run(ffmpeg
        + "color=c=red:size=320x180:rate=30:duration=1 -c:v libvpx-vp9 -deadline realtime "
          "-cpu-used 8 -pix_fmt yuv420p '"
        + vp9 + "'")
                    .first);
    const std::string upright = folder.file("upright.mp4");
    ASSERT_TRUE(run(ffmpeg
        + "color=c=blue:size=180x320:rate=30:duration=1 -c:v libx264 -preset ultrafast "
          "-pix_fmt yuv420p '"
        + upright + "'")
                    .first);
    // Lime is full green, unlike the blue of the upright movie, so the colour at the end tells
    // which portrait file was shown.
    const std::string stored = folder.file("stored.mp4");
    ASSERT_TRUE(run(ffmpeg
        + "color=c=lime:size=320x180:rate=30:duration=1 -c:v libx264 -preset ultrafast "
          "-pix_fmt yuv420p '"
        + stored + "'")
                    .first);
    const std::string turned = folder.file("turned.mp4");
    // Copies the coded frames untouched, still 320 × 180, and only marks the stream as turned by
    // 90 degrees.
    ASSERT_TRUE(run("ffmpeg -v error -y -i '" + stored + "' -c copy -metadata:s:v:0 rotate=90 '" + turned + "'").first);

    for (const std::string& portrait : {upright, turned}) {
        SCOPED_TRACE(portrait);
        // Rebuilt on each round, which also drops the second clip that the round before had
        // inserted.
        makeProject(vp9, 1);
        // Copying the first clip keeps its track and duration; it needs an identifier, source and
        // start of its own, and a map rebuilt after the start has moved.
        VideoEditorClip second = snapshot.clips[0];
        second.id = Uuid::random();
        second.url = portrait;
        second.timelineStart = 1;
        second.rebuildTimeMap();
        // Placed between the first movie and the tone, so the video clips stand in timeline order
        // and the sound stays last.
        snapshot.clips.insert(snapshot.clips.begin() + 1, second);
        // makeProject set the length for one clip; without this the export would end before the
        // second one starts.
        composition->length = VideoEditorMediaTime::fromSeconds(2);
        const std::string path = exportMovie("both.mp4");

        EXPECT_EQ(probeStream(path, 'v').frames, 60);
        // Taken at the middle of each clip, away from the change at 1 s.
        const VideoImage first = frameAt(path, 0.5);
        const VideoImage last = frameAt(path, 1.5);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(last.isEmpty());
        const std::uint32_t red = first.pixel(first.width / 2, first.height / 2);
        EXPECT_GE(redOf(red), 200);
        EXPECT_LE(blueOf(red), 40);
        const std::uint32_t centre = last.pixel(last.width / 2, last.height / 2);
        EXPECT_LE(redOf(centre), 40);
        EXPECT_GE(portrait == upright ? blueOf(centre) : greenOf(centre), 200);
    }
}

TEST_F(VideoEditorMovieExportFiles, ACancelledOrFailedPassLeavesNoFile)
{
    makeProject(writeMovie("red.mp4", stripes({{64, solidRed}}, 48), 1), 1);
    auto copy = engine.copyRenderComposition(*composition, snapshot, false);
    auto video = awaited(
        copy->makeVideoComposition(snapshot, renderSize(snapshot.cropAspect, VideoEditorExportResolution::hd)));
    ASSERT_TRUE(video);

    auto cancelled = engine.makeSession(copy, "1280x720");
    const std::string stopped = folder.file("stopped.mp4");
    cancelled->setOutput({stopped, false, copy->duration(), true, video.value()});
    // A QCoro task starts running when it is called, so the session is already under way when
    // cancel() arrives; waiting afterwards lets it wind down before the status and the file are
    // checked.
    auto running = cancelled->run();
    cancelled->cancel();
    QCoro::waitFor(running);
    EXPECT_EQ(cancelled->status(), VideoEditorExportStatus::cancelled);
    EXPECT_FALSE(fileExists(stopped));

    // A source that has gone since the composition was built.
    std::filesystem::remove(snapshot.clips[0].url);
    // The copy and the video composition were built while the source still existed, so the failure
    // has to come out of the run itself, with an error text and no partial file.
    auto failing = engine.makeSession(copy, "1280x720");
    const std::string broken = folder.file("broken.mp4");
    EXPECT_EQ(
        runSession(*failing, {broken, false, copy->duration(), true, video.value()}), VideoEditorExportStatus::failed);
    EXPECT_NE(failing->error().value_or(""), "");
    EXPECT_FALSE(fileExists(broken));

    // An unknown preset or a missing input is refused with a null session, before there is
    // anything to run.
    EXPECT_EQ(engine.makeSession(copy, "640x480"), nullptr) << "no such preset";
    EXPECT_EQ(engine.makePassthroughSession(folder.file("missing.mp4")), nullptr);
}

} // namespace
