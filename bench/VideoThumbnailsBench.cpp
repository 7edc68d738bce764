// Timeline thumbnails as the filmstrip's cache makes them (batches of six times read by one thumbnail
// reader, which keeps the movie open from batch to batch, its frames at most 160 × 90 within 0.1 s, turned
// into images): one frame a second of a 10-minute 1080p H.264 movie (25 frames a second), against ffmpeg
// making the same thumbnails from the same file in the same run.
//
// Both sides do the same work: ffmpeg picks, for each whole second, the frame our reader returns for it
// (decoding forward, the reader stops at the first frame that starts within the 0.1 s tolerance before
// the time: frames 0, 23, 48 … here, 80 ms early; ffmpeg's plain `fps=1` would pick frames 0.48 s after
// the time), shrinks it by area averaging to 160 × 90 and converts it to 32-bit BGRA, as our
// reader does, and throws it away (`-f null`). That timed run writes nothing. A second, untimed run of
// the same filter chain sends ffmpeg's 600 thumbnails as raw BGRA through a pipe, and the PSNR of ours
// against them (over the three colour channels) shows that the two made the same pictures: the mean over
// all frames and the lowest single frame, each at least `psnrGoal` (40) dB, or the benchmark fails. The
// two convert with the same scaler and come out the same to the bit (reported as 99 dB); a frame one
// frame (40 ms) away from ours measures about 20 dB, ffmpeg's plain `fps=1` picks about 20 dB, and a
// picture of another size fails outright.
// Reports both wall times, both processor times (of every thread; ffmpeg's as a child process) and
// their ratios, goal at most 1.0 (wall). The movie is made once with ffmpeg and kept in the benchmarks' cache
// folder.

#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillfen::bench::processorSeconds;

constexpr int movieSeconds = 600;
constexpr int thumbnailWidth = 160;
constexpr int thumbnailHeight = 90;
constexpr double psnrGoal = 40;

// ffmpeg's side of the job, up to its output: for each whole second, the first frame that starts at most
// the reader's tolerance before it (as our reader, decoding forward, stops at the first frame within the
// tolerance), 160 × 90 by area averaging, BGRA; one a second up to the end. Frames pass through one for
// one (no frame-rate filling).
const std::string ffmpegFilters = [] {
    const std::string early = std::to_string(quillfen::thumbnails::tolerance);
    return "-vf 'select=isnan(prev_selected_t)+gte(floor(t+" + early + ")\\,floor(prev_selected_t+" + early
        + ")+1),scale=" + std::to_string(thumbnailWidth) + ":" + std::to_string(thumbnailHeight)
        + ":flags=area,format=bgra' -fps_mode passthrough -frames:v " + std::to_string(movieSeconds);
}();

std::string movie()
{
    static const std::string path = [] {
        const fs::path data = quillfen::bench::cacheFolder("video-thumbnails");
        if (data.empty())
            return std::string();
        const fs::path file = data / "thumbnails-10min-1080p.mp4";
        if (!fs::exists(file)) {
            const fs::path partial = data / "thumbnails-10min-1080p.partial.mp4";
            const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t "
                + std::to_string(movieSeconds) + " -c:v libx264 -preset superfast -pix_fmt yuv420p '" + partial.string()
                + "'";
            if (std::system(command.c_str()) != 0)
                return std::string();
            fs::rename(partial, file);
        }
        return file.string();
    }();
    return path;
}

struct Agreement {
    std::string error; // empty when the pictures could be compared
    double meanPsnr = 0; // over every sample of every frame
    double lowestPsnr = 0; // of the worst single frame
};

// Ours against ffmpeg's thumbnails of `file`, read as raw BGRA from its output pipe (blue, green and red
// compared; alpha is opaque on both sides).
Agreement compareWithFfmpeg(const std::string& file, const std::vector<QImage>& ours)
{
    Agreement result;
    const std::string command = "ffmpeg -v error -i '" + file + "' " + ffmpegFilters + " -f rawvideo -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        result.error = "ffmpeg could not be started";
        return result;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(thumbnailWidth) * 4;
    std::vector<unsigned char> theirs(rowBytes * thumbnailHeight);
    double totalError = 0;
    double totalSamples = 0;
    result.lowestPsnr = quillfen::bench::identicalPsnr;
    std::size_t frames = 0;
    while (fread(theirs.data(), 1, theirs.size(), pipe) == theirs.size()) {
        if (frames >= ours.size()) {
            ++frames;
            continue;
        }
        const QImage image = ours[frames++].convertToFormat(QImage::Format_RGB32);
        if (image.width() != thumbnailWidth || image.height() != thumbnailHeight) {
            result.error = "a thumbnail of ours is " + std::to_string(image.width()) + " x "
                + std::to_string(image.height()) + ", not " + std::to_string(thumbnailWidth) + " x "
                + std::to_string(thumbnailHeight);
            break;
        }
        double frameError = 0;
        for (int y = 0; y < thumbnailHeight; ++y) {
            const uchar* row = image.constScanLine(y);
            const unsigned char* their = theirs.data() + static_cast<std::size_t>(y) * rowBytes;
            for (std::size_t x = 0; x < rowBytes; ++x) {
                if (x % 4 == 3)
                    continue;
                const double difference = static_cast<double>(row[x]) - their[x];
                frameError += difference * difference;
            }
        }
        const double frameSamples = 3.0 * thumbnailWidth * thumbnailHeight;
        result.lowestPsnr = std::min(result.lowestPsnr, quillfen::bench::psnrDecibels(frameError, frameSamples));
        totalError += frameError;
        totalSamples += frameSamples;
    }
    if (pclose(pipe) != 0 && result.error.empty())
        result.error = "ffmpeg failed making the comparison thumbnails";
    if (result.error.empty() && frames != ours.size())
        result.error = "ffmpeg made " + std::to_string(frames) + " thumbnails, ours " + std::to_string(ours.size());
    result.meanPsnr = quillfen::bench::psnrDecibels(totalError, totalSamples);
    return result;
}

void thumbnailsAgainstFfmpeg(benchmark::State& state)
{
    const std::string file = movie();
    if (file.empty()) {
        state.SkipWithError("the movie could not be made (ffmpeg, from tools/install-deps)");
        return;
    }
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    double ours = 0;
    double theirs = 0;
    double oursProcessor = 0;
    double theirsProcessor = 0;
    std::vector<QImage> thumbnails;
    for (auto _ : state) {
        thumbnails.clear();
        thumbnails.reserve(movieSeconds);
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        auto start = Clock::now();
        VideoEditorThumbnailReader reader(media);
        for (int second = 0; second < movieSeconds; second += 6) {
            VideoEditorThumbnailBatch::Request request{file, {}};
            for (int k = second; k < std::min(second + 6, movieSeconds); ++k)
                request.times.push_back(k);
            auto strip = reader.strip(request, {});
            if (!strip.ok()) {
                state.SkipWithError(strip.error().message.c_str());
                return;
            }
            for (const QImage& image : strip.value())
                thumbnails.push_back(image);
        }
        ours = quillfen::bench::seconds(Clock::now() - start);
        oursProcessor = processorSeconds(RUSAGE_SELF) - processorBefore;
        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        start = Clock::now();
        const std::string command = "ffmpeg -v error -i '" + file + "' " + ffmpegFilters + " -f null -";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs = quillfen::bench::seconds(Clock::now() - start);
        theirsProcessor = processorSeconds(RUSAGE_CHILDREN) - childrenBefore;
        state.SetIterationTime(ours);
    }
    const Agreement agreement = compareWithFfmpeg(file, thumbnails);
    state.counters["frames"] = static_cast<double>(thumbnails.size());
    state.counters["layer_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio_to_ffmpeg"] = theirs > 0 ? ours / theirs : 0; // goal: at most 1.0
    state.counters["ours_cpu_s"] = oursProcessor;
    state.counters["ffmpeg_cpu_s"] = theirsProcessor;
    state.counters["cpu_ratio"] = theirsProcessor > 0 ? oursProcessor / theirsProcessor : 0;
    state.counters["psnr_db"] = agreement.meanPsnr;
    state.counters["psnr_lowest_frame_db"] = agreement.lowestPsnr;
    state.counters["psnr_goal_db"] = psnrGoal;
    if (!agreement.error.empty())
        state.SkipWithError(agreement.error.c_str());
    else if (agreement.meanPsnr < psnrGoal || agreement.lowestPsnr < psnrGoal)
        state.SkipWithError(("ffmpeg's thumbnails and ours are not the same pictures (PSNR "
            + std::to_string(agreement.meanPsnr) + " dB over all, " + std::to_string(agreement.lowestPsnr)
            + " dB at the worst frame; at least " + std::to_string(psnrGoal) + " dB for both)")
                                .c_str());
}

BENCHMARK(thumbnailsAgainstFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
