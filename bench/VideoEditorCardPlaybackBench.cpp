// The media editor's card playing a project: the card shows no picture, so the player plays the sound
// and decodes no frame. 20 s of a 60 s 1080p30 H.264 movie with its AAC tone, played through a private
// PulseAudio server with a null sink, against ffmpeg playing the same file's sound to the same server
// for the same time (`ffmpeg -re -i FILE -vn -t 20 -f pulse`) in the same run: the processor time of
// every thread (ffmpeg's as a child process) and the context switches (voluntary and not, the wakeups),
// and their ratios; goal: the card's processor time at most 1.5 × ffmpeg's.

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "bench/BenchSupport.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <string>

#include <sys/resource.h>

namespace {

using namespace quillfen;

constexpr double playedSeconds = 20;

using bench::ProcessUsage;
using bench::SoundServer;

void BM_CardPlayingAgainstFFmpeg(benchmark::State& state)
{
    const bench::ScratchFolder scratch("quillfen-card-playback-bench");
    const std::string source = bench::makeTestMovie(scratch.path(), true);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const SoundServer server(scratch.path());
    if (!server.ready()) {
        state.SkipWithError("no private PulseAudio server could be started");
        return;
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    bench::ensureOffscreenApplication<QGuiApplication>("VideoEditorCardPlaybackBench");
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    PulseAudioSystem audio;

    ProcessUsage ours;
    ProcessUsage theirs;
    std::size_t frames = 0;
    for (auto _ : state) {
        VideoEditorRenderSnapshot snapshot;
        snapshot.tracks = VideoEditorTrack::defaultPair();
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = source;
        clip.hasAudio = true;
        clip.sourceDuration = 60;
        clip.trackID = snapshot.tracks[0].id;
        clip.rebuildTimeMap();
        snapshot.clips.push_back(clip);
        auto composition = std::make_shared<VideoEditorRenderComposition>();
        composition->length = VideoEditorMediaTime::fromSeconds(60);
        composition->hasVideo = true;
        VideoEditorRenderComposition::AudioLane lane;
        lane.key = {*clip.trackID, true};
        lane.trackID = 2;
        const auto length = VideoEditorMediaTime::fromSeconds(60);
        (void)lane.track.insert({source, VideoEditorMediaKind::audio, {}, length}, {}, length, {});
        composition->lanes.push_back(lane);
        composition->audioTrackIDs[lane.key] = lane.trackID;
        VideoEditorAudioLaneParameters parameters;
        parameters.trackID = lane.trackID;
        composition->setAudioMix({parameters});
        composition->setVideoComposition(videoEditorMakeVideoComposition(snapshot, {}));
        // No view registers a size: the card shows no picture.
        VideoEditorCompositionPlayer player(*media, &audio, std::make_shared<SystemClock>(),
            [&frames](const std::shared_ptr<const VideoImage>& frame) { frames += frame ? 1 : 0; }, {});
        player.replaceCurrentItem(composition);
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        const ProcessUsage before = bench::processUsage(RUSAGE_SELF);
        player.play();
        QTimer::singleShot(static_cast<int>(playedSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const ProcessUsage after = bench::processUsage(RUSAGE_SELF);
        player.pause();
        ours = {after.processor - before.processor, after.switches - before.switches};

        const ProcessUsage childrenBefore = bench::processUsage(RUSAGE_CHILDREN);
        if (!bench::runCommand("ffmpeg -v error -re -i '" + source + "' -vn -t " + std::to_string(playedSeconds)
                + " -f pulse -server '" + server.address() + "' bench")) {
            state.SkipWithError("ffmpeg could not play the sound");
            return;
        }
        const ProcessUsage childrenAfter = bench::processUsage(RUSAGE_CHILDREN);
        theirs = {childrenAfter.processor - childrenBefore.processor, childrenAfter.switches - childrenBefore.switches};
        state.SetIterationTime(playedSeconds);
    }
    state.counters["card_cpu_percent"] = ours.processor / playedSeconds * 100;
    state.counters["ffmpeg_cpu_percent"] = theirs.processor / playedSeconds * 100;
    state.counters["cpu_ratio"] = theirs.processor > 0 ? ours.processor / theirs.processor : 0;
    state.counters["card_wakeups_per_s"] = ours.switches / playedSeconds;
    state.counters["ffmpeg_wakeups_per_s"] = theirs.switches / playedSeconds;
    state.counters["wakeup_ratio"] = theirs.switches > 0 ? ours.switches / theirs.switches : 0;
    state.counters["frames_drawn"] = static_cast<double>(frames);
}

BENCHMARK(BM_CardPlayingAgainstFFmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
