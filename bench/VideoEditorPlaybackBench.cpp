// The video editor's preview playback of a 60 s 1080p30 H.264 project (one clip with a colour grade and
// a text clip) at the size of the panel's viewer, 960 × 540, through the real player for 20 s of real
// time, paced by the clock (no sound device): frames shown per second and frames dropped, goal at least
// 30 frames a second with under 1 % dropped. And the cost of decoding the file at that size through the
// media layer (every frame in order, scaled as the player asks for it) against Debian's ffmpeg doing
// the same job in the same run (`ffmpeg -i FILE -vf scale=960:-1 -f null -`): both wall times and both
// processor times (of every thread, ffmpeg's as a child process) and their ratios, goal at most 1.5;
// and the processor time of the whole playback per frame shown against ffmpeg's per decoded frame.

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace quillfen;

constexpr double movieSeconds = 60;
constexpr double playedSeconds = 20;
constexpr int viewWidth = 960;
constexpr int viewHeight = 540;

using quillfen::bench::processorSeconds;
using quillfen::bench::runCommand;

// One clip of `source` with a colour grade, and a title over the whole of it.
VideoEditorRenderSnapshot makeProject(const std::string& source)
{
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = source;
    clip.sourceDuration = movieSeconds;
    clip.trackID = snapshot.tracks[0].id;
    clip.color.contrast = 1.2;
    clip.color.vibrance = 0.3;
    clip.color.temperature = 0.25;
    clip.color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    clip.rebuildTimeMap();
    snapshot.clips.push_back(clip);
    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.text = "Quillfen preview";
    title.duration = movieSeconds;
    title.fontName = "DejaVu Sans";
    title.fontSize = 96;
    snapshot.textClips.push_back(title);
    return snapshot;
}

void BM_PreviewPlaybackAtTheViewersSize(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("VideoEditorPlaybackBench");
    const quillfen::bench::ScratchFolder scratch("quillfen-playback-bench");
    const std::string source = quillfen::bench::makeTestMovie(scratch.path(), false);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const VideoEditorRenderSnapshot snapshot = makeProject(source);
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();

    double framesPerSecond = 0;
    double droppedShare = 0;
    double shownFrames = 0;
    double droppedFrames = 0;
    double playbackProcessorPerFrame = 0;
    double ours = 0;
    double theirs = 0;
    double oursProcessor = 0;
    double theirsProcessor = 0;
    for (auto _ : state) {
        // Playback: the player draws at the viewer's size, the clock paces it.
        auto composition = std::make_shared<VideoEditorRenderComposition>();
        composition->length = VideoEditorMediaTime::fromSeconds(movieSeconds);
        composition->hasVideo = true;
        composition->setVideoComposition(videoEditorMakeVideoComposition(snapshot, {}));
        std::size_t shown = 0;
        VideoEditorCompositionPlayer player(*media, nullptr, std::make_shared<SystemClock>(),
            [&shown](const std::shared_ptr<const VideoImage>&) { ++shown; }, {});
        const int viewer = 0;
        player.setPictureSize(&viewer, viewWidth, viewHeight);
        player.replaceCurrentItem(composition);
        QEventLoop loop;
        // The first frame, held still, before the run starts.
        while (shown == 0)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        shown = 0;
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        const auto started = std::chrono::steady_clock::now();
        player.play();
        QTimer::singleShot(static_cast<int>(playedSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double played = quillfen::bench::seconds(std::chrono::steady_clock::now() - started);
        const double playbackProcessor = processorSeconds(RUSAGE_SELF) - processorBefore;
        player.pause();
        const auto statistics = player.statistics();
        player.finishDrawing();
        shownFrames = static_cast<double>(shown);
        droppedFrames = static_cast<double>(statistics.framesDropped);
        framesPerSecond = shownFrames / played;
        droppedShare = shownFrames + droppedFrames > 0 ? droppedFrames / (shownFrames + droppedFrames) : 0;
        playbackProcessorPerFrame = shownFrames > 0 ? playbackProcessor / shownFrames : 0;

        // Decoding: every frame of the file in order at the viewer's size, through the media layer.
        auto reader = media->openFrames(source);
        if (!reader) {
            state.SkipWithError(("the movie could not be opened: " + reader.error()).c_str());
            break;
        }
        VideoImage frame;
        const int frames = static_cast<int>(movieSeconds * 30);
        const double decodeProcessorBefore = processorSeconds(RUSAGE_SELF);
        const auto startOurs = std::chrono::steady_clock::now();
        for (int index = 0; index < frames; ++index) {
            if (auto failure = reader.value()->exactFrameAt(index / 30.0, frame, viewWidth, viewHeight)) {
                state.SkipWithError(("a frame could not be decoded: " + *failure).c_str());
                return;
            }
        }
        ours = quillfen::bench::seconds(std::chrono::steady_clock::now() - startOurs);
        oursProcessor = processorSeconds(RUSAGE_SELF) - decodeProcessorBefore;

        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        const auto startTheirs = std::chrono::steady_clock::now();
        const bool decoded = runCommand("ffmpeg -i '" + source + "' -vf scale=960:-1 -f null -");
        theirs = quillfen::bench::seconds(std::chrono::steady_clock::now() - startTheirs);
        theirsProcessor = processorSeconds(RUSAGE_CHILDREN) - childrenBefore;
        if (!decoded) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(played);
    }
    const double frames = movieSeconds * 30;
    state.counters["shown_fps"] = framesPerSecond;
    state.counters["shown_frames"] = shownFrames;
    state.counters["dropped_frames"] = droppedFrames;
    state.counters["dropped_percent"] = droppedShare * 100;
    state.counters["decode_ours_s"] = ours;
    state.counters["decode_ffmpeg_s"] = theirs;
    state.counters["decode_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["decode_ours_cpu_s"] = oursProcessor;
    state.counters["decode_ffmpeg_cpu_s"] = theirsProcessor;
    state.counters["decode_cpu_ratio"] = theirsProcessor > 0 ? oursProcessor / theirsProcessor : 0;
    state.counters["playback_cpu_ms_per_frame"] = playbackProcessorPerFrame * 1000;
    state.counters["ffmpeg_cpu_ms_per_frame"] = theirsProcessor / frames * 1000;
}

BENCHMARK(BM_PreviewPlaybackAtTheViewersSize)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
