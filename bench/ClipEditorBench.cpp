// The clip editor's file work against real time: the waveform overview of a 60-minute stereo 44.1 kHz
// file, and the export of a 10-minute mix of four tracks, each on one core; and, in the same run, FFmpeg's
// own command line decoding the same 60-minute file (`ffmpeg -threads 1 -i FILE -f null -`), which the
// overview's time is compared with. The source files are made once with ffmpeg's signal generator and
// kept in the benchmarks' cache folder.
#include "Quillfen/ClipEditor/AudioClipExport.h"
#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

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

void FFmpegDecodesThe60MinuteFile(benchmark::State& state)
{
    const std::string file = toneFile("hour.flac", 3600, 440);
    const std::string command = "ffmpeg -v error -threads 1 -i '" + file + "' -f null -";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["xRealTime"]
        = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FFmpegDecodesThe60MinuteFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
