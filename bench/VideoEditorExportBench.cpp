// The video editor's export of a 60 s 1080p30 H.264 project (one clip with its sound, its brightness
// and saturation changed, and a text clip) against Debian's ffmpeg doing the same job in the same run:
// the same picture arithmetic (decoded to linear light, saturation mixed towards Rec. 709 luma and
// brightness added there, encoded back to sRGB, with lutrgb and colorchannelmixer on 16-bit RGB), the
// title with drawtext, BT.709 limited-range output, and the same encoder settings (x264 with the
// preset's rate factor and speed, AAC at 48 kHz and 192 kbit/s). Reports both wall times and both
// processor times (of every thread, ffmpeg's as a child process) and their ratios, goal at most 1.3.
// And against the encoder floor: ffmpeg transcoding the same source with no filter at all and the same
// encoder settings (key frame interval included), which only decodes and encodes; goal at most 1.1 of
// its processor time (floor_cpu_ratio) and wall time (floor_ratio). The export and the floor run
// alternately for three rounds, and each round's ratios are reported beside their medians (ours_s,
// ours_cpu_s, floor_s and floor_cpu_s are medians too), so that a shared machine's changing load moves
// the figure less; ffmpeg with the filters runs once. Run with source frames read from the decoder's
// planes (/1) and, for comparison in the same run, with each converted into an image on the decoding
// thread first (/0). The anonymous memory after each export (the export and its frames let go) shows
// whether an export keeps anything. And the PSNR of ffmpeg's picture against ours,
// which shows that the two did the same work: over the whole picture, and outside the middle band where
// the title is (x from a quarter to three quarters of the width, y from 40 % to 60 % of the height), at
// least 35 dB there. The two draw the title's glyphs with different rasterisers, whose edges differ by a
// pixel here and there: that band alone brings the whole picture's figure to about 31 dB.
//
// With the argument 1 the clip has a colour grade as well (contrast, vibrance, a warmer white balance
// and an S-curve), and ffmpeg applies eq, colortemperature and curves before the title: the same kinds
// of work, not the same arithmetic, so that the PSNR says nothing there and is not reported; the floor
// is the same and its goal at most 1.15.
//
// With the argument 2 the clip is a phone's portrait movie: the same source stored on its side with a
// quarter turn in its metadata, in a portrait project (1080 × 1920), which ffmpeg turns upright by default
// in the floor and with the filters alike; the title is as high against the picture's height as the
// editor scales it, and the PSNR outside the title leaves out the whole band the wider title takes.

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "bench/BenchSupport.h"
#include "core/CLocaleNumbers.h"
#include "core/FreedMemory.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <QCoroTask>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quillfen;

constexpr double seconds = 60;

using quillfen::bench::processorSeconds;
using quillfen::bench::runCommand;

// The mean PSNR over all frames and planes of `b`'s picture against `a`'s, as ffmpeg's psnr filter
// reports it, after `prepare` (a filter applied to both pictures, or none when empty); 0 when it cannot
// be measured.
double psnr(const std::string& a, const std::string& b, const std::string& prepare = {})
{
    const std::string graph
        = prepare.empty() ? "[0:v][1:v]psnr" : "[0:v]" + prepare + "[a];[1:v]" + prepare + "[b];[a][b]psnr";
    const std::string command
        = "ffmpeg -hide_banner -nostats -i '" + a + "' -i '" + b + "' -lavfi '" + graph + "' -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    const std::size_t at = output.rfind("average:");
    return at == std::string::npos ? 0 : readCDouble(output.c_str() + at + 8);
}

// ffmpeg's filter chain for the clip's corrections: out = encode(s·lin + (1 − s)·luma(lin) + brightness)
// per pixel, as the editor's compositor does it, then the title: 96 pixels high in a picture 1080 high, the
// editor's title scaled with the picture's height (`titleSize`).
std::string ffmpegPictureFilters(double brightness, double saturation, double titleSize = 96)
{
    const std::string toLinear = "'65535*if(lte(val/65535,0.04045),val/65535/12.92,pow((val/65535+0.055)/1.055,2.4))'";
    const std::string toSrgb = "'65535*if(lte(val/65535,0.0031308),12.92*val/65535,1.055*pow(val/65535,1/2.4)-0.055)'";
    const double rest = 1 - saturation;
    const double luma[3] = {0.2125, 0.7154, 0.0721};
    const char* channels = "rgb";
    std::string mixer = "colorchannelmixer=aa=1";
    for (int out = 0; out < 3; ++out) {
        for (int in = 0; in < 3; ++in) {
            const double weight = rest * luma[in] + (in == out ? saturation : 0);
            mixer += std::string(":") + channels[out] + channels[in] + "=" + std::to_string(weight);
        }
        // The alpha plane is opaque: its share is the brightness, added in linear light.
        mixer += std::string(":") + channels[out] + "a=" + std::to_string(brightness);
    }
    return "format=rgba64le,lutrgb=r=" + toLinear + ":g=" + toLinear + ":b=" + toLinear + "," + mixer
        + ",lutrgb=r=" + toSrgb + ":g=" + toSrgb + ":b=" + toSrgb
        + ",format=rgb24,drawtext=font='DejaVu Sans':text='Quillfen export':fontsize=" + std::to_string(titleSize)
        + ":fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
}

// The graded case's grade: contrast, vibrance, a warmer white balance and an S-curve on the master.
constexpr double gradeContrast = 1.2;
constexpr double gradeVibrance = 0.3;
constexpr double gradeTemperature = 800;

// ffmpeg's filters for the graded case: its own contrast, colour temperature and curves, then the
// title, as `ffmpegPictureFilters` ends.
std::string ffmpegGradeFilters()
{
    return "eq=contrast=" + std::to_string(gradeContrast) + ":saturation=1.3:brightness=0.05,vibrance=intensity="
        + std::to_string(gradeVibrance) + ",colortemperature=temperature=" + std::to_string(6500 - gradeTemperature)
        + ",curves=master='0/0 0.25/0.2 0.5/0.5 0.75/0.8 1/1'"
          ",format=rgb24,drawtext=font='DejaVu Sans':text='Quillfen export':fontsize=96:fontcolor=white:"
          "x=(w-text_w)/2:y=(h-text_h)/2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
}

// The project: one clip of `source` with its sound, brightness and saturation changed (and graded when
// `graded`), and a title.
struct Project {
    VideoEditorRenderSnapshot snapshot;
    VideoEditorRenderComposition composition;
};

void makeProject(const std::string& source, Project& project, bool graded)
{
    project.snapshot.tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = source;
    clip.hasAudio = true;
    clip.sourceDuration = seconds;
    clip.brightness = 0.1;
    clip.saturation = 1.3;
    if (graded) {
        clip.color.contrast = gradeContrast;
        clip.color.vibrance = gradeVibrance;
        clip.color.temperature = gradeTemperature;
        clip.color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    }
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

// The system's media with frame readers that never hand over the decoder's planes: every source frame
// is converted into an image on the decoding thread, as before frames were read from planes (argument 0).
class ImagesOnlyMedia final : public VideoMedia {
public:
    explicit ImagesOnlyMedia(std::shared_ptr<VideoMedia> media)
        : m_media(std::move(media))
    {
    }
    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override { return m_media->probe(path); }
    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override
    {
        auto reader = m_media->openFrames(path);
        if (!reader)
            return Failure(reader.error());
        return std::unique_ptr<VideoFrameReader>(std::make_unique<ImageReader>(std::move(reader).value()));
    }
    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override
    {
        return m_media->createWriter(path, settings);
    }
    Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings) override
    {
        return m_media->createExportWriter(path, settings);
    }
    std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double at, bool optimizeForNetwork) override
    {
        return m_media->copyStreams(source, destination, at, optimizeForNetwork);
    }

private:
    class ImageReader final : public VideoFrameReader {
    public:
        using VideoFrameReader::exactFrameAt;
        explicit ImageReader(std::unique_ptr<VideoFrameReader> reader)
            : m_reader(std::move(reader))
        {
        }
        const VideoMediaInfo& info() const override { return m_reader->info(); }
        Result<VideoImage, std::string> frameAt(double at, int maxWidth, int maxHeight, double tolerance) override
        {
            return m_reader->frameAt(at, maxWidth, maxHeight, tolerance);
        }
        std::optional<std::string> exactFrameAt(double at, VideoImage& image, int width, int height) override
        {
            return m_reader->exactFrameAt(at, image, width, height);
        }

    private:
        std::unique_ptr<VideoFrameReader> m_reader;
    };
    std::shared_ptr<VideoMedia> m_media;
};

template <typename T> QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

void BM_ExportAgainstFFmpeg(benchmark::State& state)
{
    // The heap set up as the program sets it up at start.
    keepHeapHeadroom();
    shareThreadHeaps();
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("VideoEditorExportBench");
    const quillfen::bench::ScratchFolder scratch("quillfen-export-bench");
    const std::filesystem::path& folder = scratch.path();
    std::string source = quillfen::bench::makeTestMovie(folder, true);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const bool graded = state.range(0) == 1;
    // A phone's portrait movie: stored on its side with the turn in its metadata, in a portrait project.
    const bool phone = state.range(0) == 2;
    if (phone) {
        const std::string turned = (folder / "phone.mp4").string();
        if (!runCommand("ffmpeg -v error -y -i '" + source + "' -c copy -metadata:s:v:0 rotate=90 '" + turned + "'")) {
            state.SkipWithError("ffmpeg could not turn the source");
            return;
        }
        source = turned;
    }
    Project project;
    makeProject(source, project, graded);
    if (phone)
        project.snapshot.cropAspect = VideoEditorCropAspect::vertical;
    const auto encoding = *videoExportEncoding("1920x1080");
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    const bool fromPlanes = state.range(1) != 0;
    if (!fromPlanes)
        media = std::make_shared<ImagesOnlyMedia>(std::move(media));
    VideoEditorMovieExportEngine engine({media, {}, nullptr, {}, 0});

    // The anonymous memory after each export.
    std::vector<double> kept;
    // One round: the export, its wall and processor seconds; false when it failed.
    const std::string ourFile = (folder / "ours.mp4").string();
    const auto exportOnce = [&](double& wall, double& processor) {
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        auto copy = engine.copyRenderComposition(project.composition, project.snapshot, false);
        std::optional<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, VideoEditorExportError>> video;
        QCoro::waitFor(awaitInto(copy->makeVideoComposition(project.snapshot,
                                     renderSize(project.snapshot.cropAspect, VideoEditorExportResolution::fullHD)),
            video));
        auto session = engine.makeSession(copy, "1920x1080");
        if (!video || !*video || !session) {
            state.SkipWithError("the export could not be set up");
            return false;
        }
        session->setOutput({ourFile, false, copy->duration(), true, video->value()});
        QCoro::waitFor(session->run());
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor = processorSeconds(RUSAGE_SELF) - processorBefore;
        const bool completed = session->status() == VideoEditorExportStatus::completed;
        const std::string failure = session->error().value_or("");
        // What the program keeps of the export once the editor lets go of it, as after an export of the
        // running program: each further export should keep nothing more.
        session.reset();
        copy.reset();
        video.reset();
        // Resident or swapped out: a page the kernel moved to swap is still the program's.
        kept.push_back(
            (quillfen::bench::processStatusField("RssAnon") + quillfen::bench::processStatusField("VmSwap")) / 1024);
        if (!completed) {
            state.SkipWithError(("the export failed: " + failure).c_str());
            return false;
        }
        return true;
    };
    // The floor: decoding and encoding alone, with the same encoder settings.
    const auto floorOnce = [&](double& wall, double& processor) {
        const std::string floorFile = (folder / "floor.mp4").string();
        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        const bool made = runCommand("ffmpeg -v error -y -i '" + source + "' -c:v libx264 -crf "
            + std::to_string(encoding.quality) + " -preset " + encoding.speed + " -g 60 -pix_fmt yuv420p"
            + " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv"
              " -movflags +faststart -c:a aac -ar 48000 -ac 2 -b:a 192k '"
            + floorFile + "'");
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor = processorSeconds(RUSAGE_CHILDREN) - childrenBefore;
        if (!made)
            state.SkipWithError("ffmpeg's plain transcode failed");
        return made;
    };

    // The export and the floor alternate, each round in the other order, so that a change in the
    // machine's load meets both sides alike; the figures are the rounds' medians.
    constexpr int rounds = 3;
    std::vector<double> ours, oursProcessor, floor, floorProcessor, floorRatio, floorProcessorRatio;
    double theirs = 0;
    double theirsProcessor = 0;
    double agreement = 0;
    double agreementOutsideTitle = 0;
    for (auto _ : state) {
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            double wall = 0, processor = 0, floorWall = 0, floorCpu = 0;
            const bool done = round % 2 == 0 ? exportOnce(wall, processor) && floorOnce(floorWall, floorCpu)
                                             : floorOnce(floorWall, floorCpu) && exportOnce(wall, processor);
            failed = !done;
            if (failed)
                break;
            ours.push_back(wall);
            oursProcessor.push_back(processor);
            floor.push_back(floorWall);
            floorProcessor.push_back(floorCpu);
            floorRatio.push_back(floorWall > 0 ? wall / floorWall : 0);
            floorProcessorRatio.push_back(floorCpu > 0 ? processor / floorCpu : 0);
        }
        if (failed)
            break;

        // ffmpeg doing the same filters, once, on the last round's export.
        const std::string theirFile = (folder / "ffmpeg.mp4").string();
        const VideoEditorClip& clip = project.snapshot.clips.front();
        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        const auto startTheirs = std::chrono::steady_clock::now();
        const bool made = runCommand("ffmpeg -v error -y -i '" + source + "' -vf \""
            + (graded ? ffmpegGradeFilters()
                      : ffmpegPictureFilters(clip.brightness, clip.saturation, phone ? 96.0 * 1920 / 1080 : 96))
            + "\" -c:v libx264 -crf " + std::to_string(encoding.quality) + " -preset " + encoding.speed
            + " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv"
              " -movflags +faststart -c:a aac -ar 48000 -ac 2 -b:a 192k '"
            + theirFile + "'");
        theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTheirs).count();
        theirsProcessor = processorSeconds(RUSAGE_CHILDREN) - childrenBefore;
        if (!made) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        if (!graded) {
            agreement = psnr(ourFile, theirFile);
            agreementOutsideTitle = psnr(ourFile, theirFile,
                phone ? "drawbox=x=0:y=ih*0.4:w=iw:h=ih/5:color=black:t=fill"
                      : "drawbox=x=iw/4:y=ih*0.4:w=iw/2:h=ih/5:color=black:t=fill");
        }
        state.SetIterationTime(quillfen::bench::median(ours));
    }
    if (ours.size() != static_cast<std::size_t>(rounds))
        return;
    using quillfen::bench::median;
    for (int round = 0; round < rounds; ++round) {
        const std::string prefix = "round" + std::to_string(round + 1) + "_";
        state.counters[prefix + "floor_ratio"] = floorRatio[static_cast<std::size_t>(round)];
        state.counters[prefix + "floor_cpu_ratio"] = floorProcessorRatio[static_cast<std::size_t>(round)];
    }
    for (std::size_t round = 0; round < kept.size(); ++round)
        state.counters["export" + std::to_string(round + 1) + "_anon_after_mib"] = kept[round];
    if (kept.size() >= 2)
        state.counters["anon_growth_per_export_mib"]
            = (kept.back() - kept.front()) / static_cast<double>(kept.size() - 1);
    const double oursMedian = median(ours);
    const double oursProcessorMedian = median(oursProcessor);
    state.counters["ours_s"] = oursMedian;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? oursMedian / theirs : 0;
    state.counters["ours_cpu_s"] = oursProcessorMedian;
    state.counters["ffmpeg_cpu_s"] = theirsProcessor;
    state.counters["cpu_ratio"] = theirsProcessor > 0 ? oursProcessorMedian / theirsProcessor : 0;
    state.counters["floor_s"] = median(floor);
    state.counters["floor_ratio"] = median(floorRatio);
    const double floorGoal = graded ? 1.15 : 1.1;
    state.counters["floor_ratio_goal"] = floorGoal;
    state.counters["floor_cpu_s"] = median(floorProcessor);
    state.counters["floor_cpu_ratio"] = median(floorProcessorRatio);
    state.counters["floor_cpu_ratio_goal"] = floorGoal;
    if (!graded) {
        state.counters["psnr_db"] = agreement;
        state.counters["psnr_outside_title_db"] = agreementOutsideTitle;
        state.counters["psnr_goal_db"] = 35; // outside the title
    }
    state.SetLabel(std::string(graded ? "graded" : "brightness and saturation")
        + (phone ? ", a phone's portrait movie" : "") + (fromPlanes ? ", decoder's planes" : ", images"));
}

// What each source frame costs the export besides decoding and encoding, for a landscape movie and for a
// phone's portrait one (the same stored on its side with a quarter turn in its metadata): the frames of
// 4 s of 1080p read in order as the export reads them (the decoder's planes where the reader hands them
// over, else an image; argument 1 chooses), each drawn into a movie's planes with the clip's brightness
// and saturation changed. Reports the processor milliseconds a frame of every thread (the decoder's
// among them, which both movies share) and, for the portrait movie, their ratio to the landscape one's in
// the same run.
void BM_ExportSourceFrames(benchmark::State& state)
{
    keepHeapHeadroom();
    shareThreadHeaps();
    const quillfen::bench::ScratchFolder scratch("quillfen-source-frames-bench");
    const std::filesystem::path& folder = scratch.path();
    const std::string landscape = (folder / "landscape.mp4").string();
    const std::string phone = (folder / "phone.mp4").string();
    if (!runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=4 -c:v libx264 -preset "
                    "veryfast -pix_fmt yuv420p -g 60 '"
            + landscape + "'")
        || !runCommand("ffmpeg -v error -y -i '" + landscape + "' -c copy -metadata:s:v:0 rotate=90 '" + phone + "'")) {
        state.SkipWithError("ffmpeg could not make the movies in a temporary folder");
        return;
    }
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    if (state.range(0) == 0)
        media = std::make_shared<ImagesOnlyMedia>(std::move(media));
    // Processor milliseconds a frame through the whole movie, or a negative value when a frame failed.
    const auto costOf = [&](const std::string& path, bool turned) {
        VideoEditorVisualSegment clip;
        clip.clipID = Uuid::random();
        clip.end = 4;
        clip.brightness = 0.1;
        clip.saturation = 1.3;
        const int width = turned ? 1080 : 1920;
        const int height = turned ? 1920 : 1080;
        VideoEditorFrameCompositor::Settings settings;
        settings.segments = {clip};
        // The project's shape is the picture's (a portrait project for the portrait movie).
        settings.applyingCrop = true;
        settings.aspect = static_cast<double>(width) / height;
        settings.outputWidth = width;
        settings.outputHeight = height;
        const VideoEditorFrameCompositor compositor(std::move(settings));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3 / 2);
        const VideoYuvPlanes planes{width, height, bytes.data(), bytes.data() + width * height,
            bytes.data() + width * height * 5 / 4, width, width / 2, width / 2};
        auto reader = media->openFrames(path);
        if (!reader)
            return -1.0;
        VideoEditorCompositorWorkspace workspace;
        VideoEditorSourceFrame source;
        constexpr int frames = 120;
        const double before = processorSeconds(RUSAGE_SELF);
        for (int k = 0; k < frames; ++k) {
            const double t = (k + 0.5) / 30;
            if (reader.value()->exactPlanesAt(t, source.planes))
                return -1.0;
            if (!source.hasPlanes() && reader.value()->exactFrameAt(t, source.image))
                return -1.0;
            if (!compositor.render(t, source, planes, workspace))
                return -1.0;
            source.planes = {};
        }
        benchmark::DoNotOptimize(bytes.data());
        return (processorSeconds(RUSAGE_SELF) - before) * 1000 / frames;
    };
    std::vector<double> upright;
    std::vector<double> turned;
    for (auto _ : state) {
        upright.push_back(costOf(landscape, false));
        turned.push_back(costOf(phone, true));
        if (upright.back() < 0 || turned.back() < 0) {
            state.SkipWithError("a frame could not be read or drawn");
            return;
        }
    }
    using quillfen::bench::median;
    state.counters["landscape_cpu_ms"] = median(upright);
    state.counters["portrait_cpu_ms"] = median(turned);
    state.counters["portrait_ratio"] = median(turned) / median(upright);
    state.SetLabel(state.range(0) != 0 ? "decoder's planes" : "images");
}
BENCHMARK(BM_ExportSourceFrames)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kSecond);

// First argument 1: the clip graded too; 2: the clip a phone's portrait movie (stored on its side, turned
// by its metadata as ffmpeg turns it by default) in a portrait project. Second argument 1: source frames read from the
// decoder's planes where it hands them over (the editor's way); 0: every source frame converted into an image on the
// decoding thread first.
BENCHMARK(BM_ExportAgainstFFmpeg)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
