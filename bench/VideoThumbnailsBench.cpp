// Timeline thumbnails as the filmstrip's cache makes them (batches of six times read by one thumbnail
// reader, which keeps the movie open from batch to batch, its frames at most 160 × 90 within 0.1 s, turned
// into images): one frame a second of a 10-minute
// 1080p H.264 movie, against ffmpeg making the same thumbnails (`-vf fps=1,scale=160:-1 -f null -`) from the same
// file in the same run. The movie is made once with ffmpeg and kept in the benchmarks' cache folder.

#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int movieSeconds = 600;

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
    int frames = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        frames = 0;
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
            benchmark::DoNotOptimize(strip.value().data());
            frames += static_cast<int>(strip.value().size());
        }
        ours = quillfen::bench::seconds(Clock::now() - start);
        start = Clock::now();
        const std::string command = "ffmpeg -v error -i '" + file + "' -vf fps=1,scale=160:-1 -f null -";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs = quillfen::bench::seconds(Clock::now() - start);
        state.SetIterationTime(ours);
    }
    state.counters["frames"] = frames;
    state.counters["layer_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio_to_ffmpeg"] = theirs > 0 ? ours / theirs : 0; // goal: at most 1.5
}

BENCHMARK(thumbnailsAgainstFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
