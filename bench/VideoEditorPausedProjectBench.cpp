// What the media editor's preview holds while a project is paused, on 1 and on 15 processors (the child
// process that measures is bound to that many with sched_setaffinity, as taskset does): the anonymous
// memory (RssAnon) and the threads of the process with the player and no project, the peer figure, and
// after playing a 60 s 1080p30 H.264 project for 10 s at the panel viewer's size (960 × 540) and pausing
// (measured 5 s after the pause, when the player has let its decoders and workers go, and again 35 s
// after it, when idle pool threads have ended). Goal: the
// paused project within 20 MiB of the figure without one (paused_extra_mib), and no thread more
// than without one once it has let go (paused_extra_threads).

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <sched.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace quillfen;

// The child's figures: anonymous MiB and threads without a project, then paused after playing.
std::array<double, 6> measureInChild(const std::string& source)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("VideoEditorPausedProjectBench");
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    VideoEditorCompositionPlayer player(
        *media, nullptr, std::make_shared<SystemClock>(), [](const std::shared_ptr<const VideoImage>&) {}, {});
    const int viewer = 0;
    player.setPictureSize(&viewer, 960, 540);
    quillfen::bench::runEventsFor(1);
    const double withoutAnon = quillfen::bench::processStatusField("RssAnon") / 1024;
    const double withoutThreads = quillfen::bench::processStatusField("Threads");

    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = source;
    clip.sourceDuration = 60;
    clip.trackID = snapshot.tracks[0].id;
    clip.rebuildTimeMap();
    snapshot.clips.push_back(clip);
    auto composition = std::make_shared<VideoEditorRenderComposition>();
    composition->length = VideoEditorMediaTime::fromSeconds(60);
    composition->hasVideo = true;
    composition->setVideoComposition(videoEditorMakeVideoComposition(snapshot, {}));
    player.replaceCurrentItem(composition);
    quillfen::bench::runEventsFor(1);
    player.play();
    quillfen::bench::runEventsFor(10);
    player.pause();
    quillfen::bench::runEventsFor(5);
    const double pausedAnon = quillfen::bench::processStatusField("RssAnon") / 1024;
    const double pausedThreads = quillfen::bench::processStatusField("Threads");
    // Idle pool threads end after 30 s.
    quillfen::bench::runEventsFor(30);
    return {withoutAnon, withoutThreads, pausedAnon, pausedThreads,
        quillfen::bench::processStatusField("RssAnon") / 1024, quillfen::bench::processStatusField("Threads")};
}

void BM_PausedProjectMemory(benchmark::State& state)
{
    const quillfen::bench::ScratchFolder scratch("quillfen-paused-bench");
    const std::string source = quillfen::bench::makeTestMovie(scratch.path(), false);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const int processors = static_cast<int>(state.range(0));
    std::array<double, 6> figures{};
    for (auto _ : state) {
        const bool measured = quillfen::bench::measureInChildProcess(figures, [&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            cpu_set_t allowed;
            sched_getaffinity(0, sizeof allowed, &allowed);
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &set);
                    ++taken;
                }
            }
            sched_setaffinity(0, sizeof set, &set);
            return measureInChild(source);
        });
        if (!measured) {
            state.SkipWithError("the measuring child failed");
            return;
        }
    }
    state.counters["processors"] = processors;
    state.counters["no_project_anon_mib"] = figures[0];
    state.counters["paused_anon_mib"] = figures[2];
    state.counters["paused_extra_mib"] = figures[2] - figures[0];
    state.counters["paused_anon_ratio"] = figures[0] > 0 ? figures[2] / figures[0] : 0;
    state.counters["no_project_threads"] = figures[1];
    state.counters["paused_threads"] = figures[3];
    state.counters["paused_extra_threads"] = figures[3] - figures[1];
    state.counters["paused_35s_anon_mib"] = figures[4];
    state.counters["paused_35s_extra_mib"] = figures[4] - figures[0];
    state.counters["paused_35s_threads"] = figures[5];
}

BENCHMARK(BM_PausedProjectMemory)->Arg(1)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
