// What the media editor keeps once its floating panel has been opened and closed again: the program's
// model with a project of one 60 s 1080p30 H.264 clip (/1, the filmstrip of the whole movie on the
// timeline) or of 100 clips of 1.2 s cut from it (/100, too narrow at the fit zoom for filmstrips), the
// panel opened for 8 s (the viewer shows the first frame, the timeline its strips) and closed. Reported:
// the anonymous memory (RssAnon and what of it is swapped out, VmSwap) and the threads before the panel opens, while it
// shows, and 45 s after it closed (when the preview has let its player go and idle pool threads have ended), and what
// the heap still counts live then. Goal: back to within 5 MiB of the figure before (closed_extra_mib). Each case runs
// in a child process of its own, so that one case's heap does not carry into the next.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchSupport.h"
#include "core/FreedMemory.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/IsolatedModelServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace quillfen;

double anonymousMiB()
{
    // Resident or swapped out: a page the kernel moved to swap while the program waited is still its own.
    return (quillfen::bench::processStatusField("RssAnon") + quillfen::bench::processStatusField("VmSwap")) / 1024;
}

double liveHeapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

enum Figure {
    before,
    beforeThreads,
    shown,
    shownThreads,
    closed,
    closedThreads,
    closedLive,
    trimmed,
    built,
    strips,
    figureCount
};

std::array<double, figureCount> measureInChild(const std::string& source, int clips, const std::string& support)
{
    // The heap set up as the program sets it up at start.
    keepHeapHeadroom();
    shareThreadHeaps();
    bench::ensureOffscreenApplication<QApplication>("VideoEditorPanelMemoryBench");
    std::array<double, figureCount> figures{};
    {
        auto model
            = std::make_unique<AppModel>(testing::isolatedModelServices(std::make_shared<SystemClock>(), support));
        VideoEditorModel& editor = model->videoEditor();
        // Imported as a user imports it; the 100 clips are cuts of the imported one.
        editor.importMedia({source}, std::nullopt);
        for (int waited = 0; waited < 600 && editor.clips.peek().empty(); ++waited)
            quillfen::bench::runEventsFor(0.05);
        if (editor.clips.peek().empty())
            return figures;
        if (clips > 1) {
            const VideoEditorClip imported = editor.clips.peek().front();
            std::vector<VideoEditorClip> cuts;
            for (int i = 0; i < clips; ++i) {
                VideoEditorClip cut = imported;
                cut.id = Uuid::random();
                cut.timelineStart = std::nullopt;
                cut.trimStart = std::fmod(i * 1.2, 60 - 1.2);
                cut.trimEnd = 60 - cut.trimStart - 1.2;
                cut.rebuildTimeMap();
                cuts.push_back(cut);
            }
            editor.clips = cuts;
        }
        editor.scheduleRebuild();
        quillfen::bench::runEventsFor(3);
        figures[built] = editor.composition() ? 1 : 0;
        figures[before] = anonymousMiB();
        figures[beforeThreads] = quillfen::bench::processStatusField("Threads");

        FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1920, 1080})});
        DesktopVideoEditorPanelController controller(screens);
        controller.install(*model);
        model->showsVideoEditorModule = true;
        controller.setDashboardIsVisible(true);
        model->expandModule(DesktopModule::videoEditor);
        quillfen::bench::runEventsFor(8);
        figures[shown] = anonymousMiB();
        figures[strips] = static_cast<double>(VideoEditorThumbnailCache::shared().entryCount());
        figures[shownThreads] = quillfen::bench::processStatusField("Threads");

        model->collapseModule(DesktopModule::videoEditor);
        controller.updateVisibility();
        quillfen::bench::runEventsFor(45);
        figures[closed] = anonymousMiB();
        figures[closedThreads] = quillfen::bench::processStatusField("Threads");
        figures[closedLive] = liveHeapMiB();
        // What the heap could still hand back: the figure once it has been asked to.
        malloc_trim(0);
        figures[trimmed] = anonymousMiB();
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }
    return figures;
}

void BM_PanelClosedMemory(benchmark::State& state)
{
    const bench::ScratchFolder scratch("quillfen-panel-memory-bench");
    const std::string source = bench::makeTestMovie(scratch.path(), true);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const int clips = static_cast<int>(state.range(0));
    std::array<double, figureCount> figures{};
    for (auto _ : state) {
        const bool measured = bench::measureInChildProcess(
            figures, [&] { return measureInChild(source, clips, (scratch.path() / "support").string()); });
        if (!measured) {
            state.SkipWithError("the measuring child failed");
            return;
        }
    }
    state.counters["clips"] = clips;
    state.counters["before_anon_mib"] = figures[before];
    state.counters["shown_anon_mib"] = figures[shown];
    state.counters["closed_anon_mib"] = figures[closed];
    state.counters["closed_extra_mib"] = figures[closed] - figures[before];
    state.counters["closed_live_heap_mib"] = figures[closedLive];
    state.counters["closed_trimmed_anon_mib"] = figures[trimmed];
    state.counters["before_threads"] = figures[beforeThreads];
    state.counters["shown_threads"] = figures[shownThreads];
    state.counters["closed_threads"] = figures[closedThreads];
    state.counters["goal_extra_mib"] = 5;
    state.counters["composition_built"] = figures[built];
    state.counters["strips_shown"] = figures[strips];
}

BENCHMARK(BM_PanelClosedMemory)->Arg(1)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
