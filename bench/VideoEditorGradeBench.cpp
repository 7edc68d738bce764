// The colour grade of one 1080p frame on one core: every operation of the grade at work (contrast,
// shadows and highlights, vibrance, temperature and tint, curves and the neutral gains) on linear-light
// rows as the compositor hands them over, the grade prepared once for the frame. Reports the median
// time of a frame, and the median processor time of the thread (the figure to read on a busy
// machine); goal at most 5 ms. It runs once for each instruction set the grade has (portable, AVX2,
// AVX-512), those the processor lacks skipped.

#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "tests/Quillfen/VideoEditor/VideoEditorGradeSamples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace quillfen;

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr int width = 1920;
constexpr int height = 1080;

// The grade on one instruction set (the benchmark's argument); a set the processor lacks is skipped.
void BM_GradeFrame1080p(benchmark::State& state)
{
    const auto set = static_cast<VideoEditorColorRenderer::InstructionSet>(state.range(0));
    constexpr const char* sets[] = {"baseline", "avx2", "avx512"};
    if (set > VideoEditorColorRenderer::widestInstructionSet()) {
        state.SkipWithError(
            (std::string(sets[state.range(0)]) + " is not available here (or QUILLFEN_INSTRUCTION_SET narrows it)")
                .c_str());
        return;
    }
    // Colour ramps across and down, in linear light, with a row's padding float after the frame.
    std::vector<float> source(static_cast<std::size_t>(width) * height * 3 + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = source.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<float>(x) / width;
            p[1] = static_cast<float>(y) / height;
            p[2] = static_cast<float>((x / 40 + y / 40) % 2) * 0.6f + 0.1f;
        }
    }
    std::vector<float> frame = source;
    VideoEditorColorRenderer renderer;
    VideoEditorColorRenderer::Plan plan;
    const VideoEditorColor color = quillfen::testing::everyGradeOperation();
    std::vector<double> milliseconds;
    std::vector<double> processor;
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), frame.begin());
        const double cpuBegin = threadMilliseconds();
        const auto begin = std::chrono::steady_clock::now();
        renderer.prepare(color, plan);
        for (int y = 0; y < height; ++y)
            VideoEditorColorRenderer::apply(plan, frame.data() + static_cast<std::size_t>(y) * width * 3, width, set);
        const auto end = std::chrono::steady_clock::now();
        processor.push_back(threadMilliseconds() - cpuBegin);
        benchmark::DoNotOptimize(frame.data());
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(processor.begin(), processor.end());
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["median_cpu_ms"] = processor[processor.size() / 2];
    }
    state.counters["goal_ms"] = 5;
    state.SetLabel(sets[state.range(0)]);
}
BENCHMARK(BM_GradeFrame1080p)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
