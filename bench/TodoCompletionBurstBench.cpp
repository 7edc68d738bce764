// Three to-dos ticked at once on the to-do card, on the off-screen platform: the processor time from the
// ticks to the end of their bursts (two seconds of wait on a manual clock, then 4.6 s of the event loop
// in real time, as long as a burst lives), against the same ticks without the bursts (the card under
// reduced motion: the items leave after their wait all the same). The counters give both medians, the
// bursts' own cost and its ratio to the ticks without them.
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

// Three items ticked at once on a card shown alone: the processor time from the ticks until the bursts
// are over.
Ticks tickThree(bool withBursts, const std::filesystem::path& folder)
{
    auto clock = std::make_shared<ManualClock>();
    AppModelServices services = testing::isolatedModelServices(clock, folder.string());
    auto model = std::make_unique<AppModel>(std::move(services));
    for (const char* text : {"Renew passport", "Book flights for the spring trip", "Water the plants",
             "Call the landlord about the heating", "Return the library books"}) {
        model->addTodoItem(text);
    }
    // Without the bursts, the card is made and ticked under the program's override of reduced motion.
    if (!withBursts) {
        ::setenv("QUILLFEN_REDUCE_MOTION", "1", 1);
    }
    auto card = std::make_unique<DesktopTodoListModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
    card->resize(360, 640);
    card->show();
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
    card.reset();
    model.reset();
    TaskHandle::drain(5s);
    return ticks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_TodoCompletionBurst(benchmark::State& state)
{
    bench::ensureOffscreenApplication<QApplication>("TodoCompletionBurstBench");
    bench::ScratchFolder folder("quillfen-todo-burst-bench");
    tickThree(true, folder.path()); // warm-up: fonts, styles, the first card's one-time costs
    std::vector<double> burstSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> idleSeconds;
    int bursts = 0;
    for (auto _ : state) {
        const Ticks plain = tickThree(false, folder.path());
        plainSeconds.push_back(plain.seconds);
        idleSeconds.push_back(plain.idleSeconds);
        const Ticks withBursts = tickThree(true, folder.path());
        burstSeconds.push_back(withBursts.seconds);
        bursts = withBursts.bursts;
        state.SetIterationTime(withBursts.seconds);
    }
    state.counters["idle_s"] = median(idleSeconds);
    state.counters["ticks_s"] = median(plainSeconds);
    state.counters["with_bursts_s"] = median(burstSeconds);
    state.counters["bursts_own_s"] = median(burstSeconds) - median(plainSeconds);
    state.counters["ratio"] = median(burstSeconds) / std::max(1e-9, median(plainSeconds));
    state.counters["bursts_at_once"] = bursts;
}

BENCHMARK(BM_TodoCompletionBurst)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
