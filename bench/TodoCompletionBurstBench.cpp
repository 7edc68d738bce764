// Three to-dos ticked at once on the to-do card, on a virtual X display (Xvfb): the processor time of the
// whole process from the ticks to the end of their bursts (two seconds of wait on a manual clock, then
// 4.6 s of the event loop in real time, as long as a burst lives), against the same ticks without the
// bursts (the card under reduced motion: the items leave after their wait all the same). Two windows: the
// card alone (360 x 640, five items), and a see-through column as the dashboard's (360 x 900) with the
// card of fourteen items over a second card's rows, so that the shards fly over rows all the way down.
// The counters give both medians, the bursts' own cost (with its least and greatest of the rounds, each
// round's bursts less the same round's ticks) and the ratio of the medians.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/TodoCompletionEffect.h"
#include "bench/BenchSupport.h"
#include "tests/support/IsolatedModelServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace quillfen;
using namespace std::chrono_literals;

double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Ticks {
    double seconds = 0;
    double idleSeconds = 0; // the same length of the event loop before, nothing ticked
    int bursts = 0; // the bursts that were live at once
};

// Three items ticked at once on a card shown alone or in a column over a second card: the processor time
// from the ticks until the bursts are over.
Ticks tickThree(bool withBursts, bool inColumn, const std::filesystem::path& folder)
{
    auto clock = std::make_shared<ManualClock>();
    AppModelServices services = testing::isolatedModelServices(clock, folder.string());
    auto model = std::make_unique<AppModel>(std::move(services));
    const int itemCount = inColumn ? 14 : 5;
    const char* texts[] = {"Renew passport", "Book flights for the spring trip", "Water the plants",
        "Call the landlord about the heating", "Return the library books"};
    for (int n = 0; n < itemCount; ++n) {
        model->addTodoItem(n < 5 ? texts[n] : std::string(texts[n % 5]) + " (" + std::to_string(n) + ")");
    }
    // Without the bursts, the card is made and ticked under the program's override of reduced motion.
    if (!withBursts) {
        ::setenv("QUILLFEN_REDUCE_MOTION", "1", 1);
    }
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    std::unique_ptr<QWidget> window;
    if (inColumn) {
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new DesktopTodoListModule(*model, palette, 1.0, window.get()), 3);
        layout->addWidget(new DesktopTodoListModule(*model, palette, 1.0, window.get()), 2);
        window->resize(360, 900);
    } else {
        window = std::make_unique<DesktopTodoListModule>(*model, palette, 1.0, nullptr);
        window->resize(360, 640);
    }
    window->show();
    runEventLoopFor(300ms);
    Ticks ticks;
    const double idle = processorSeconds();
    clock->advance(2100ms);
    runEventLoopFor(4600ms);
    ticks.idleSeconds = processorSeconds() - idle;
    const double began = processorSeconds();
    const auto items = model->todoItems.peek();
    for (std::size_t n = 0; n < 3; ++n) {
        model->toggleTodoCompletion(items[n].id);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    clock->advance(2100ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ticks.bursts = TodoCompletionEffect::shared().liveBursts();
    runEventLoopFor(4600ms);
    ticks.seconds = processorSeconds() - began;
    ::unsetenv("QUILLFEN_REDUCE_MOTION");
    window.reset();
    model.reset();
    TaskHandle::drain(5s);
    return ticks;
}

// The application on a virtual X display of its own, made once; false when no display could start.
bool ensureDisplayedApplication()
{
    static std::unique_ptr<bench::VirtualDisplay> display;
    if (QApplication::instance() != nullptr) {
        return true;
    }
    display = std::make_unique<bench::VirtualDisplay>();
    if (display->name().empty()) {
        return false;
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static std::string program("TodoCompletionBurstBench");
    static char* argv[] = {program.data(), nullptr};
    new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

void BM_TodoCompletionBurst(benchmark::State& state)
{
    if (!ensureDisplayedApplication()) {
        state.SkipWithError("no virtual X display (Xvfb) could start");
        return;
    }
    const bool inColumn = state.range(0) != 0;
    bench::ScratchFolder folder("quillfen-todo-burst-bench");
    tickThree(true, inColumn, folder.path()); // warm-up: fonts, styles, the first card's one-time costs
    std::vector<double> burstSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> idleSeconds;
    std::vector<double> ownSeconds;
    int bursts = 0;
    for (auto _ : state) {
        const Ticks plain = tickThree(false, inColumn, folder.path());
        plainSeconds.push_back(plain.seconds);
        idleSeconds.push_back(plain.idleSeconds);
        const Ticks withBursts = tickThree(true, inColumn, folder.path());
        burstSeconds.push_back(withBursts.seconds);
        ownSeconds.push_back(withBursts.seconds - plain.seconds);
        bursts = withBursts.bursts;
        state.SetIterationTime(withBursts.seconds);
    }
    state.counters["idle_s"] = bench::median(idleSeconds);
    state.counters["ticks_s"] = bench::median(plainSeconds);
    state.counters["with_bursts_s"] = bench::median(burstSeconds);
    state.counters["bursts_own_s"] = bench::median(burstSeconds) - bench::median(plainSeconds);
    state.counters["bursts_own_min_s"] = *std::min_element(ownSeconds.begin(), ownSeconds.end());
    state.counters["bursts_own_max_s"] = *std::max_element(ownSeconds.begin(), ownSeconds.end());
    state.counters["ratio"] = bench::median(burstSeconds) / std::max(1e-9, bench::median(plainSeconds));
    state.counters["bursts_at_once"] = bursts;
}

// 0: the card alone; 1: the card in a column over a second card's rows.
BENCHMARK(BM_TodoCompletionBurst)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
