// A start with a long to-do list, on the off-screen platform: the application model read from settings
// that hold 10,000 to-dos, the to-do card made and shown, and the first 30 s of its life (on a manual
// clock, advanced in 100 ms steps with the event loop turned between them, so that every wait, removal and
// save of those 30 s runs). Each round starts the list twice, with no item ticked and with 10 % ticked
// (every tenth item, the first among them, so that ticked rows are in sight and leave), and measures the processor time
// of each: the counters give both medians and their ratio, the ticked start's cost as a multiple of the unticked one's.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "bench/BenchSupport.h"
#include "tests/support/IsolatedModelServices.h"

#include <QApplication>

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

constexpr std::size_t itemCount = 10000;
constexpr auto startLength = 30s;
constexpr auto step = 100ms;

double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

SettingsData storedList(std::size_t tickedEvery)
{
    std::vector<DesktopTodoItem> items(itemCount);
    for (std::size_t n = 0; n < items.size(); ++n) {
        items[n].text = "Task " + std::to_string(n + 1) + " of the long list";
        items[n].isCompleted = tickedEvery != 0 && n % tickedEvery == 0;
    }
    return settingsData(*encodeDesktopTodoItems(items));
}

struct Start {
    double seconds = 0;
    std::size_t itemsLeft = 0;
    double removalSeconds = 0; // one removal after the start (outside `seconds`): its save and the card's update
};

// One start over `stored`: the processor time from the model's construction to the end of the first 30 s.
Start startWith(const SettingsData& stored, const std::filesystem::path& folder)
{
    auto clock = std::make_shared<ManualClock>();
    AppModelServices services = testing::isolatedModelServices(clock, folder.string());
    services.defaults->setValue("todoItems", SettingsValue(stored));
    Start start;
    const double began = processorSeconds();
    {
        auto model = std::make_unique<AppModel>(std::move(services));
        auto card
            = std::make_unique<DesktopTodoListModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
        card->reduceMotion = true; // the burst's own drawing is not what is measured
        card->resize(320, 300);
        card->show();
        for (auto passed = 0ms; passed < startLength; passed += step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock->advance(step);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        start.itemsLeft = model->todoItems.peek().size();
        start.seconds = processorSeconds() - began;
        const double removing = processorSeconds();
        model->removeTodoItem(model->todoItems.peek()[3].id);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        start.removalSeconds = processorSeconds() - removing;
        card.reset();
        model.reset();
        TaskHandle::drain(5s);
    }
    return start;
}

void BM_TodoListStart(benchmark::State& state)
{
    bench::ensureOffscreenApplication<QApplication>("TodoListStartBench");
    bench::ScratchFolder folder("quillfen-todo-start-bench");
    const SettingsData unticked = storedList(0);
    const SettingsData ticked = storedList(10);
    startWith(unticked, folder.path()); // warm-up: fonts, styles, the first card's one-time costs
    std::vector<double> untickedSeconds;
    std::vector<double> tickedSeconds;
    std::size_t tickedLeft = 0;
    std::vector<double> removalSeconds;
    for (auto _ : state) {
        untickedSeconds.push_back(startWith(unticked, folder.path()).seconds);
        const Start withTicked = startWith(ticked, folder.path());
        tickedSeconds.push_back(withTicked.seconds);
        tickedLeft = withTicked.itemsLeft;
        removalSeconds.push_back(withTicked.removalSeconds);
        state.SetIterationTime(withTicked.seconds);
    }
    state.counters["unticked_s"] = bench::median(untickedSeconds);
    state.counters["ticked10_s"] = bench::median(tickedSeconds);
    state.counters["removal_s"] = bench::median(removalSeconds);
    state.counters["ratio"] = bench::median(tickedSeconds) / std::max(1e-9, bench::median(untickedSeconds));
    // Of the 1,000 ticked items, those whose rows were built in the 30 s left (the rest stay).
    state.counters["ticked_left"] = static_cast<double>(tickedLeft - (itemCount - itemCount / 10));
}

BENCHMARK(BM_TodoListStart)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace
