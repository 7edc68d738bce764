// The clip editor's file work against real time: the waveform overview of a 60-minute stereo 44.1 kHz
// file (180 windows of 512 frames, each found by seeking: 0.06 % of the file), and the export of a
// 10-minute mix of four tracks, each on one core; and, in the same run, FFmpeg's own command line reading
// the same 180 windows of the same file in one process, which the overview's time is compared with, its
// peaks beside the overview's. The source files are made once with ffmpeg's signal generator and kept in
// the benchmarks' cache folder.
#include "Quillfen/ClipEditor/AudioClipExport.h"
#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "bench/BenchSupport.h"
#include "core/CLocaleNumbers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillfen;

fs::path sourceFolder()
{
    return bench::cacheFolder("clip-editor-sources");
}

// A FLAC file of `seconds` of a tone with a slow tremolo (ffmpeg's generator), made once.
std::string toneFile(const std::string& name, int seconds, int frequency)
{
    const fs::path folder = sourceFolder();
    if (folder.empty())
        return {};
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
        const std::string command = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=" + std::to_string(frequency)
            + ":sample_rate=44100:duration=" + std::to_string(seconds)
            + "\" -af \"tremolo=f=0.5:d=0.7\" -ac 2 -c:a flac -f flac '" + path.string() + ".part' && mv '"
            + path.string() + ".part' '" + path.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return path.string();
}

void PeakAnalysisOf60MinuteFile(benchmark::State& state)
{
    const std::string file = toneFile("hour.flac", 3600, 440);
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the source file");
        return;
    }
    for (auto _ : state) {
        auto peaks = readWaveformPeaks(file, 180);
        if (!peaks.ok()) {
            state.SkipWithError(peaks.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(peaks.value().data());
    }
    state.counters["xRealTime"]
        = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PeakAnalysisOf60MinuteFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The overview's own sampling done by FFmpeg's command line in one process: the 180 windows of 512 frames
// the overview reads (each centred on its point, as the overview places them), each opened as an input
// that seeks to its window and cut to exactly 512 frames, joined and written out as 32-bit floats, one
// thread throughout. The peaks of those windows are compared with the overview's (`largestDifference`, on
// the 0 ... 1 scale of the normalised overview).
void FFmpegSamplesThe60MinuteFileAsTheOverviewDoes(benchmark::State& state)
{
    const std::string file = toneFile("hour.flac", 3600, 440);
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the source file");
        return;
    }
    constexpr int points = 180;
    constexpr std::int64_t window = 512;
    constexpr std::int64_t length = 3600LL * 44100;
    std::string command = "ffmpeg -v error -nostdin -filter_complex_threads 1";
    std::string graph;
    std::string joined;
    for (int i = 0; i < points; ++i) {
        const auto frame = static_cast<std::int64_t>((i + 0.5) / points * static_cast<double>(length));
        const std::int64_t start = std::clamp<std::int64_t>(frame - window / 2, 0, length - 1);
        char seek[96];
        // A little more than the window is read; the filter cuts it to the window.
        formatCNumbers(seek, sizeof seek, " -threads 1 -ss %.6f -t %.6f", static_cast<double>(start) / 44100,
            static_cast<double>(2 * window) / 44100);
        command += std::string(seek) + " -i '" + file + "'";
        const std::string index = std::to_string(i);
        graph += "[" + index + ":a]atrim=end_sample=" + std::to_string(window)
            + ",apad=whole_len=" + std::to_string(window) + "[w" + index + "];";
        joined += "[w" + index + "]";
    }
    command += " -filter_complex '" + graph + joined + "concat=n=" + std::to_string(points)
        + ":v=0:a=1[out]' -map '[out]' -f f32le -ac 2 -";
    std::vector<float> samples;
    for (auto _ : state) {
        samples.clear();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("ffmpeg could not be started");
            return;
        }
        float block[4096];
        std::size_t read = 0;
        while ((read = std::fread(block, sizeof(float), 4096, pipe)) > 0) {
            samples.insert(samples.end(), block, block + read);
        }
        if (pclose(pipe) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    // Peaks of FFmpeg's windows, normalised and shaped (square root) as the overview does its own.
    const std::size_t perWindow = static_cast<std::size_t>(window) * 2;
    if (samples.size() != perWindow * points) {
        state.SkipWithError("ffmpeg did not give 180 windows of 512 stereo frames");
        return;
    }
    std::vector<float> theirs(points, 0.0F);
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const std::size_t point = std::min<std::size_t>(s / perWindow, points - 1);
        theirs[point] = std::max(theirs[point], std::fabs(samples[s]));
    }
    const float loudest = std::max(*std::max_element(theirs.begin(), theirs.end()), 0.0001F);
    auto ours = readWaveformPeaks(file, points);
    if (!ours.ok()) {
        state.SkipWithError(ours.error().message.c_str());
        return;
    }
    double largest = 0;
    for (int i = 0; i < points; ++i)
        largest = std::max(largest,
            std::fabs(static_cast<double>(std::min(std::sqrt(theirs[static_cast<std::size_t>(i)] / loudest), 1.0F)
                - ours.value()[static_cast<std::size_t>(i)])));
    state.counters["largestDifference"] = largest;
}
BENCHMARK(FFmpegSamplesThe60MinuteFileAsTheOverviewDoes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void MixExportOfFourTracksOf10Minutes(benchmark::State& state)
{
    std::vector<AudioTimelineExportClip> clips;
    for (int track = 0; track < 4; ++track) {
        const std::string file = toneFile("track" + std::to_string(track) + ".flac", 600, 220 + 110 * track);
        if (file.empty()) {
            state.SkipWithError("ffmpeg could not make the source files");
            return;
        }
        AudioTimelineExportClip clip{file, 0, {0, 600}, 0.25F, true, true};
        clips.push_back(clip);
    }
    const bench::ScratchFolder scratch("quillfen-clip-export-bench");
    if (scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path destination = scratch.path() / "mix.wav";
    for (auto _ : state) {
        auto exported = exportAudioTimeline(clips, destination.string(), 600);
        if (!exported.ok()) {
            state.SkipWithError(exported.error().message.c_str());
            return;
        }
    }
    state.counters["xRealTime"]
        = benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MixExportOfFourTracksOf10Minutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
