// The media editor's timeline on the off-screen platform over a 10-minute project of 1,000 clips (500
// video clips of 1.2 s with filmstrips, 500 audio clips with waveforms), zoomed in to 8×:
// - BM_TimelineRepaintAfterScroll: one horizontal scroll step (40 points) and the synchronous repaint
//   of the window; goal at most 8 ms a repaint (median and worst reported). Then the same at 100, 1,000
//   and 5,000 clips (half on each track) with the same clips in sight: each track starts with the same 40
//   clips of 3 s, the rest of its 10 minutes shared by the others, and the scroll stays within those 40;
//   goal: the cost set by what is in sight, within 1.3 x from 100 to 5,000 clips (the ratio to the 100
//   clips' median reported).
// - BM_TimelineScrollStall: a scroll through the whole project a step every 16 ms, filmstrips loading
//   from the thumbnail cache's thread as they come into view (the media are 1080p movies of the fake
//   media layer, each frame scaled down there). The longest the main thread's event loop goes without
//   serving a 1 ms timer; goal never above 16 ms. Run once without filmstrips (/0: the scrolling's own
//   share) and once with them loading (/1).
// - BM_OpenTimelineAtFitZoom: opening the panel's timeline at the zoom that fits the whole project, with
//   10, 100 and 1,000 video clips of 1.2 s cut from a real 60 s 1080p H.264 movie (the system's media
//   layer decodes the filmstrips): the processor time of the whole process (every thread) from making
//   the timeline until no strip has come for 1.5 s, and its ratio to the 10 clips' figure; goal a few
//   seconds at 1,000 clips.
// - BM_TimelineZoom: zooming the timeline of 100 and 1,000 clips (half on each track) a wheel step at a
//   time, from 8× out to 4.1× and back in, scrolled to the middle of the project: the relayout after each
//   step (the timeline and its lanes laid out at the new scale) and the synchronous repaint that follows,
//   median and worst. Goal: flat in the clips, only those in sight laid out.

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "bench/BenchSupport.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace quillfen;
using testing::VideoEditorProjectBuilder;

constexpr int defaultClipsPerTrack = 500;
constexpr double clipSeconds = 1.2; // 500 × 1.2 s: 10 minutes a track
constexpr int scrollStep = 40;
constexpr double leadingSeconds = 3;
const VideoEditorTimelineColors colors{QColor(235, 240, 245), QColor(61, 185, 220), QColor(40, 44, 52)};

// The project, its thumbnail cache and a 1,072-point timeline in a shown window, zoomed in to 8×.
struct TimelineProject {
    // With `leadingClips`, each track starts with that many clips of `leadingSeconds` and the others share
    // the rest of its 10 minutes (the scale, and what the start shows, alike for any number of clips).
    explicit TimelineProject(
        Clock& timelineClock, bool filmstrips = true, int clipsPerTrack = defaultClipsPerTrack, int leadingClips = 0)
    {
        const Uuid video = builder.track(VideoEditorMediaKind::video);
        const Uuid audio = builder.track(VideoEditorMediaKind::audio);
        std::vector<float> peaks(120);
        for (std::size_t i = 0; i < peaks.size(); ++i)
            peaks[i] = static_cast<float>(0.2 + 0.7 * std::abs(std::sin(static_cast<double>(i) * 0.37)));
        VideoMediaInfo info;
        info.duration = clipSeconds;
        info.videoTracks = 1;
        info.width = 1920;
        info.height = 1080;
        info.frameRate = 30;
        info.videoCodec = "h264";
        const double trackSeconds = defaultClipsPerTrack * clipSeconds;
        for (int i = 0; i < clipsPerTrack; ++i) {
            const double length = leadingClips == 0 ? clipSeconds
                : i < leadingClips                  ? leadingSeconds
                                   : (trackSeconds - leadingClips * leadingSeconds) / (clipsPerTrack - leadingClips);
            info.duration = length;
            builder.clip(video, length);
            builder.media->addMedia(builder.clips().back().url, info, [i](double seconds) {
                return 0xff000000u | static_cast<std::uint32_t>(i * 37 % 256) << 16
                    | static_cast<std::uint32_t>(seconds * 200) % 256 << 8;
            });
            builder.clip(audio, length);
            builder.clips().back().waveformPeaks = peaks;
        }
        editor = &builder.build();
        cache = std::make_unique<VideoEditorThumbnailCache>(builder.media);
        timeline = new VideoEditorTimeline(
            *editor, colors, state, filmstrips ? cache.get() : nullptr, timelineClock, &window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(timeline);
        window.resize(1072, 420);
        window.show();
        QCoreApplication::processEvents();
        state.timelineZoom = state.timelineGestureStartZoom = 8;
        state.notify();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QScrollBar& bar() const { return *timeline->scrollArea()->horizontalScrollBar(); }

    bool application = (bench::ensureOffscreenApplication<QApplication>("VideoEditorTimelineBench"), true);
    VideoEditorProjectBuilder builder;
    VideoEditorModel* editor = nullptr;
    std::unique_ptr<VideoEditorThumbnailCache> cache;
    VideoEditorWorkbenchState state{false};
    QWidget window;
    VideoEditorTimeline* timeline = nullptr;
};

// A scroll step and the repaint that follows, timed one by one; past `end` the scroll starts again at 0.
std::vector<double> timeScrollRepaints(benchmark::State& state, TimelineProject& project, int end)
{
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const int next = project.bar().value() + scrollStep;
        const auto begin = std::chrono::steady_clock::now();
        project.bar().setValue(next > end ? 0 : next);
        project.window.repaint();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    return milliseconds;
}

void reportRepaints(benchmark::State& state, const TimelineProject& project, const std::vector<double>& milliseconds)
{
    state.counters["median_ms"] = bench::median(milliseconds);
    state.counters["worst_ms"] = milliseconds.empty() ? 0 : *std::max_element(milliseconds.begin(), milliseconds.end());
    state.counters["clips"] = static_cast<double>(project.editor->clips.peek().size());
    state.counters["goal_ms"] = 8;
}

void BM_TimelineRepaintAfterScroll(benchmark::State& state)
{
    // Filmstrip loads wait on this clock, which never moves: the repaint alone is measured.
    ManualClock clock;
    TimelineProject project(clock);
    if (project.bar().maximum() <= 0) {
        state.SkipWithError("the timeline does not scroll");
        return;
    }
    reportRepaints(state, project, timeScrollRepaints(state, project, project.bar().maximum()));
}
BENCHMARK(BM_TimelineRepaintAfterScroll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double hundredClipsRepaintMs = 0;

void BM_TimelineRepaintInSight(benchmark::State& state)
{
    constexpr int leadingClips = 40;
    ManualClock clock;
    TimelineProject project(clock, true, static_cast<int>(state.range(0)) / 2, leadingClips);
    // The scroll stays where the window shows only the leading clips.
    const int end = static_cast<int>(project.timeline->geometry().pointsPerSecond * leadingClips * leadingSeconds)
        - project.timeline->scrollArea()->viewport()->width();
    if (end < 4 * scrollStep) {
        state.SkipWithError("the leading clips do not reach past the window");
        return;
    }
    const std::vector<double> milliseconds = timeScrollRepaints(state, project, end);
    reportRepaints(state, project, milliseconds);
    const double median = bench::median(milliseconds);
    if (state.range(0) == 100)
        hundredClipsRepaintMs = median;
    state.counters["ratio_to_100_clips"] = hundredClipsRepaintMs > 0 ? median / hundredClipsRepaintMs : 0;
    state.counters["goal_ratio"] = 1.3;
}
BENCHMARK(BM_TimelineRepaintInSight)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(100)->Arg(1000)->Arg(5000);

void BM_TimelineZoom(benchmark::State& state)
{
    // Filmstrip loads wait on this clock, which never moves: the layout and drawing alone are measured.
    ManualClock clock;
    TimelineProject project(clock, true, static_cast<int>(state.range(0)) / 2);
    project.bar().setValue(project.bar().maximum() / 2);
    QCoreApplication::processEvents();
    // Three wheel steps out and three back in: 8, 6.4, 5.12, 4.1, 5.12, 6.4, 8, ...
    constexpr double factors[] = {0.8, 0.8, 0.8, 1.25, 1.25, 1.25};
    std::size_t step = 0;
    std::vector<double> relayout;
    std::vector<double> repaint;
    for (auto _ : state) {
        const double scale = project.timeline->geometry().pointsPerSecond;
        const auto begin = std::chrono::steady_clock::now();
        project.timeline->zoomBy(factors[step++ % std::size(factors)]);
        // The timeline lays itself out from the event loop, as after a wheel event.
        QCoreApplication::processEvents();
        const auto laidOut = std::chrono::steady_clock::now();
        if (project.timeline->geometry().pointsPerSecond == scale) {
            state.SkipWithError("the zoom was not laid out");
            return;
        }
        project.window.repaint();
        const auto painted = std::chrono::steady_clock::now();
        relayout.push_back(std::chrono::duration<double, std::milli>(laidOut - begin).count());
        repaint.push_back(std::chrono::duration<double, std::milli>(painted - laidOut).count());
    }
    state.counters["relayout_median_ms"] = bench::median(relayout);
    state.counters["relayout_worst_ms"] = relayout.empty() ? 0 : *std::max_element(relayout.begin(), relayout.end());
    state.counters["repaint_median_ms"] = bench::median(repaint);
    state.counters["clips"] = static_cast<double>(project.editor->clips.peek().size());
}
BENCHMARK(BM_TimelineZoom)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(100)->Arg(1000);

// The longest the main thread's event loop went without serving a 1 ms timer, less that millisecond.
class StallMeter {
public:
    StallMeter()
    {
        m_probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            if (m_timer.isValid())
                m_longest = std::max(m_longest, static_cast<double>(m_timer.nsecsElapsed()) / 1e6 - 1);
            m_timer.start();
        });
        m_probe.start(1);
    }
    double longest() const { return m_longest; }

private:
    QTimer m_probe;
    QElapsedTimer m_timer;
    double m_longest = 0;
};

void BM_TimelineScrollStall(benchmark::State& state)
{
    SystemClock clock;
    TimelineProject project(clock, state.range(0) != 0);
    double longest = 0;
    int steps = 0;
    for (auto _ : state) {
        project.bar().setValue(0);
        QCoreApplication::processEvents();
        StallMeter meter;
        // A step every 16 ms through the whole timeline, then a second for the last strips to arrive;
        // the scrolling itself runs from a timer of the event loop, as a wheel would.
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        bool done = false;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (project.bar().value() >= project.bar().maximum()) {
                ticker.stop();
                QTimer::singleShot(1000, [&] { done = true; });
                return;
            }
            project.bar().setValue(project.bar().value() + scrollStep);
            ++steps;
        });
        ticker.start(16);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, meter.longest());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["steps"] = steps;
    state.counters["cached_strips"] = static_cast<double>(project.cache->entryCount());
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_TimelineScrollStall)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(0)->Arg(1);

double tenClipsSeconds = 0;

void BM_OpenTimelineAtFitZoom(benchmark::State& state)
{
    bench::ensureOffscreenApplication<QApplication>("VideoEditorTimelineBench");
    static const bench::ScratchFolder scratch("quillfen-timeline-open-bench");
    static const std::string source = bench::makeTestMovie(scratch.path(), false);
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the source in a temporary folder");
        return;
    }
    const auto clips = static_cast<int>(state.range(0));
    double processor = 0;
    double strips = 0;
    for (auto _ : state) {
        VideoEditorProjectBuilder builder;
        const Uuid video = builder.track(VideoEditorMediaKind::video);
        for (int i = 0; i < clips; ++i) {
            builder.clip(video, clipSeconds);
            VideoEditorClip& clip = builder.clips().back();
            clip.url = source;
            clip.sourceDuration = 60;
            clip.trimStart = std::fmod(i * clipSeconds, 60 - clipSeconds);
            clip.trimEnd = 60 - clip.trimStart - clipSeconds;
            clip.rebuildTimeMap();
        }
        VideoEditorModel& editor = builder.build();
        SystemClock clock;
        VideoEditorThumbnailCache cache(makeSystemVideoMedia());
        VideoEditorWorkbenchState workbench{false};
        const double before = bench::processorSeconds(RUSAGE_SELF);
        {
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new VideoEditorTimeline(editor, colors, workbench, &cache, clock, &window));
            window.resize(1072, 420);
            window.show();
            // Until no strip has come for 1.5 s (at most a minute).
            QElapsedTimer since;
            since.start();
            QElapsedTimer total;
            total.start();
            std::size_t seen = cache.entryCount();
            while (since.elapsed() < 1500 && total.elapsed() < 60000) {
                // Waits for events (no spinning, which would count as the timeline's time).
                QEventLoop pause;
                QTimer::singleShot(50, &pause, &QEventLoop::quit);
                pause.exec();
                if (cache.entryCount() != seen) {
                    seen = cache.entryCount();
                    since.restart();
                }
            }
            strips = static_cast<double>(seen);
        }
        processor = bench::processorSeconds(RUSAGE_SELF) - before;
    }
    if (clips == 10)
        tenClipsSeconds = processor;
    state.counters["clips"] = clips;
    state.counters["cpu_s"] = processor;
    state.counters["cpu_ratio_to_10_clips"] = tenClipsSeconds > 0 ? processor / tenClipsSeconds : 0;
    state.counters["strips"] = strips;
}
BENCHMARK(BM_OpenTimelineAtFitZoom)->Unit(benchmark::kSecond)->Iterations(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
