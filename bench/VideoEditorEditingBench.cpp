// The video editor's edits on a large project: 1,000 clips on 8 lanes (4 video, 4 audio). Each
// iteration makes one edit with its undo step (a move to another lane, a split, an end trim, a
// duplicate) and then, untimed, undoes it so that every iteration starts from the same project. The
// preview engine is the tests' fake one, and its rebuilds run untimed. A save writes the whole archive
// into a scratch folder under the temporary folder; a save after the first formats again only the
// clips whose waveform peaks changed, and the text of a first save is measured apart. Goals: an edit
// at most 5 ms, a save at most 50 ms.
// The heap is set up as the program sets it up at start.

#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "bench/BenchSupport.h"
#include "core/FreedMemory.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillfen;
using namespace quillfen::testing;
using namespace std::chrono_literals;

[[maybe_unused]] const bool heapSetUp = [] {
    keepHeapHeadroom();
    return true;
}();

constexpr int clipCount = 1000;
constexpr int laneCount = 8;

struct LargeProject {
    VideoEditorProjectBuilder b;
    std::vector<Uuid> lanes;
    VideoEditorModel* model = nullptr;

    explicit LargeProject(std::optional<std::string> directory = std::nullopt)
    {
        for (int lane = 0; lane < laneCount; ++lane)
            lanes.push_back(b.track(lane < laneCount / 2 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio));
        for (int i = 0; i < clipCount; ++i) {
            const Uuid lane = lanes[static_cast<std::size_t>(i % laneCount)];
            b.clip(lane, 4 + i % 7, i % 10 == 0 ? std::optional(i * 1.5) : std::nullopt,
                {.hasAudio = true, .trimStart = 0.5, .trimEnd = 0.5});
            b.clips().back().waveformPeaks = std::vector<float>(180, 0.5f);
        }
        model = &b.build(std::move(directory));
        b.rebuildNow();
    }
    // A clip in the middle of the first video lane.
    Uuid middleClip() const { return model->clipsOnTrack(lanes[0])[clipCount / laneCount / 2].id; }
};

template <typename Edit> void runEdit(benchmark::State& state, Edit edit)
{
    LargeProject project;
    for (auto _ : state) {
        edit(project);
        state.PauseTiming();
        project.model->undo();
        project.b.settle();
        state.ResumeTiming();
    }
}

void BM_MoveClipToAnotherLane(benchmark::State& state)
{
    runEdit(state, [](LargeProject& p) { p.model->moveClip(p.middleClip(), std::nullopt, p.lanes[1]); });
}
BENCHMARK(BM_MoveClipToAnotherLane)->Unit(benchmark::kMillisecond);

void BM_SplitClip(benchmark::State& state)
{
    runEdit(state, [](LargeProject& p) { p.model->splitClip(p.middleClip(), 0.5); });
}
BENCHMARK(BM_SplitClip)->Unit(benchmark::kMillisecond);

// The end of a trim as the trim commits it: the new end trim, the rebuilt time map, one keyed step.
void BM_TrimClipEnd(benchmark::State& state)
{
    runEdit(state, [](LargeProject& p) {
        const Uuid id = p.middleClip();
        auto before = p.model->captureUndoState();
        p.model->clips.mutate([&](std::vector<VideoEditorClip>& clips) {
            for (auto& clip : clips) {
                if (clip.id == id) {
                    clip.trimEnd += 1;
                    clip.rebuildTimeMap();
                }
            }
        });
        p.model->timelineExtent = std::max(p.model->timelineExtent.peek(), p.model->timelineContentEnd());
        p.model->commitEdit(std::move(before), "trim:" + id.toString(), VideoEditorModel::Refresh::rebuild);
        p.model->closeUndoCoalescing();
    });
}
BENCHMARK(BM_TrimClipEnd)->Unit(benchmark::kMillisecond);

void BM_DuplicateClip(benchmark::State& state)
{
    runEdit(state, [](LargeProject& p) { p.model->duplicateClip(p.middleClip()); });
}
BENCHMARK(BM_DuplicateClip)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state)
{
    const bench::ScratchFolder scratch("quillfen-save-bench");
    if (scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    LargeProject project(scratch.path().string());
    for (auto _ : state) {
        auto saved = project.model->saveProjectsNow();
        if (!saved)
            state.SkipWithError(saved.error().c_str());
    }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// The first save's text: every clip formatted, nothing kept from an earlier save, nothing written.
void BM_SaveProjectTextFromScratch(benchmark::State& state)
{
    const LargeProject project;
    const VideoEditorProjectArchive archive{
        1, project.model->currentProjectID.peek(), project.model->savedProjects.peek()};
    for (auto _ : state) {
        auto text = encodeVideoEditorProjectArchive(archive);
        if (!text)
            state.SkipWithError(text.error().c_str());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SaveProjectTextFromScratch)->Unit(benchmark::kMillisecond);

} // namespace
