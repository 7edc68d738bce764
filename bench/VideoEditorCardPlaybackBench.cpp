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

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace quillfen;

constexpr double playedSeconds = 20;

struct Usage {
    double processor = 0;
    double switches = 0;
};

Usage usage(int who)
{
    rusage used{};
    getrusage(who, &used);
    return {bench::processorSeconds(who), static_cast<double>(used.ru_nvcsw + used.ru_nivcsw)};
}

// A private sound server with a null sink as its default output; stopped when it goes.
class SoundServer {
public:
    explicit SoundServer(const std::filesystem::path& folder)
    {
        m_socket = (folder / "native").string();
        const std::string dir = folder.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            ::setenv("HOME", dir.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
            ::setenv("PULSE_STATE_PATH", dir.c_str(), 1);
            const std::string protocol = "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + m_socket;
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--disable-shm=yes", "--log-target=stderr", "--log-level=error", protocol.c_str(),
                "-Lmodule-null-sink sink_name=speakers format=float32le rate=48000 channels=2", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SoundServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    std::string address() const { return "unix:" + m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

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

    Usage ours;
    Usage theirs;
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
        const Usage before = usage(RUSAGE_SELF);
        player.play();
        QTimer::singleShot(static_cast<int>(playedSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const Usage after = usage(RUSAGE_SELF);
        player.pause();
        ours = {after.processor - before.processor, after.switches - before.switches};

        const Usage childrenBefore = usage(RUSAGE_CHILDREN);
        if (!bench::runCommand("ffmpeg -v error -re -i '" + source + "' -vn -t " + std::to_string(playedSeconds)
                + " -f pulse -server '" + server.address() + "' bench")) {
            state.SkipWithError("ffmpeg could not play the sound");
            return;
        }
        const Usage childrenAfter = usage(RUSAGE_CHILDREN);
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
