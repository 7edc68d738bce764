// The video editor's export of a 60 s 1080p30 H.264 project (one clip with its sound, a colour grade
// and a text clip) against Debian's ffmpeg doing the same in the same run: the eq and drawtext filters
// and the same encoder settings (x264 with the preset's rate factor and speed, AAC at 48 kHz and
// 192 kbit/s). Reports both times and their ratio; goal at most 1.3.

#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <QCoroTask>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace quillfen;

constexpr double seconds = 60;

bool runCommand(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// The project: one clip of `source` with its sound, brightness and saturation changed, and a title.
struct Project {
    VideoEditorRenderSnapshot snapshot;
    VideoEditorRenderComposition composition;
};

void makeProject(const std::string& source, Project& project)
{
    project.snapshot.tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = source;
    clip.hasAudio = true;
    clip.sourceDuration = seconds;
    clip.brightness = 0.1;
    clip.saturation = 1.3;
    clip.trackID = project.snapshot.tracks[0].id;
    clip.rebuildTimeMap();
    project.snapshot.clips.push_back(clip);
    VideoEditorTextClip title;
    title.id = Uuid::random();
    title.text = "Quillfen export";
    title.duration = seconds;
    title.fontName = "DejaVu Sans";
    title.fontSize = 96;
    title.dropShadow = false;
    project.snapshot.textClips.push_back(title);

    VideoEditorRenderComposition& composition = project.composition;
    composition.length = VideoEditorMediaTime::fromSeconds(seconds);
    composition.hasVideo = true;
    VideoEditorRenderComposition::AudioLane lane;
    lane.key = {*clip.trackID, true};
    lane.trackID = 2;
    const auto length = VideoEditorMediaTime::fromSeconds(seconds);
    (void)lane.track.insert({source, VideoEditorMediaKind::audio, {}, length}, {}, length, {});
    composition.lanes.push_back(lane);
    composition.audioTrackIDs[lane.key] = lane.trackID;
    VideoEditorAudioLaneParameters parameters;
    parameters.trackID = lane.trackID;
    composition.setAudioMix({parameters});
}

template <typename T> QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

void BM_ExportAgainstFFmpeg(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("VideoEditorExportBench");
    const quillfen::bench::ScratchFolder scratch("quillfen-export-bench");
    const std::filesystem::path& folder = scratch.path();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string source = (folder / "source.mp4").string();
    if (!runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 -f lavfi -i "
                    "sine=frequency=440:duration=60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac '"
            + source + "'")) {
        state.SkipWithError("ffmpeg could not make the source");
        return;
    }
    Project project;
    makeProject(source, project);
    const auto encoding = *videoExportEncoding("1920x1080");
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    VideoEditorMovieExportEngine engine({media, {}, nullptr, {}, 0});

    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const std::string ourFile = (folder / "ours.mp4").string();
        const auto startOurs = std::chrono::steady_clock::now();
        auto copy = engine.copyRenderComposition(project.composition, project.snapshot, false);
        std::optional<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, VideoEditorExportError>> video;
        QCoro::waitFor(awaitInto(copy->makeVideoComposition(project.snapshot,
                                     renderSize(project.snapshot.cropAspect, VideoEditorExportResolution::fullHD)),
            video));
        auto session = engine.makeSession(copy, "1920x1080");
        if (!video || !*video || !session) {
            state.SkipWithError("the export could not be set up");
            break;
        }
        session->setOutput({ourFile, false, copy->duration(), true, video->value()});
        QCoro::waitFor(session->run());
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - startOurs).count();
        if (session->status() != VideoEditorExportStatus::completed) {
            state.SkipWithError(("the export failed: " + session->error().value_or("")).c_str());
            break;
        }

        const std::string theirFile = (folder / "ffmpeg.mp4").string();
        const auto startTheirs = std::chrono::steady_clock::now();
        const bool made = runCommand("ffmpeg -v error -y -i '" + source
            + "' -vf \"eq=brightness=0.1:saturation=1.3,drawtext=font='DejaVu Sans':text='Quillfen export':"
              "fontsize=96:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2\" -c:v libx264 -crf "
            + std::to_string(encoding.quality) + " -preset " + encoding.speed
            + " -pix_fmt yuv420p -movflags +faststart -c:a aac -ar 48000 -ac 2 -b:a 192k '" + theirFile + "'");
        theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTheirs).count();
        if (!made) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(ours);
    }
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

BENCHMARK(BM_ExportAgainstFFmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
