// The dashboard's columns from a change of the model to their next paint, on the off-screen platform:
// a card's height (a to-do added or removed), a module shown or hidden, the theme colour changed, and
// the dark appearance changed (the note, the to-do list and the chat restyled in place, and as peer the
// same change with those cards made anew), with the default dashboard and with every module's card shown. Every card's
// content is the program's own (the same registrations the program makes); the services the cards reach are a closed
// loopback port, so nothing leaves the machine and nothing waits on an answer.
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Podcasts/Views/PodcastsRegistration.h"
#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Synth/Views/SynthesizerViewsRegistration.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/XFeed/Views/XFeedRegistration.h"
#include "bench/BenchSupport.h"
#include "tests/support/IsolatedModelServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace quillfen;

// Counts the paint events of the widgets in the watched windows.
class PaintWatch final : public QObject {
public:
    std::vector<QWidget*> windows;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            for (QWidget* watchedWindow : windows) {
                if (window == watchedWindow) {
                    ++paints;
                }
            }
        }
        return false;
    }
};

void registerEveryCard()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    registerSystemCards();
    registerAIChatWindowCards();
    registerEarthDataCards(EarthDataCardServices{});
    registerWeatherCards();
    registerPlannerCards();
    registerAstronomyCards();
    registerVocabularyCards();
    registerPodcastCards();
    registerXFeedCards();
    registerAudioVisualizerCard();
    registerSynthesizerCards();
    registerRecorderCards();
    registerAudioClipEditorCards();
    registerDJDeckCards();
    registerImageEditorCards();
}

// Both columns of the primary screen over an application model of its own.
struct Dashboard {
    bench::ScratchFolder folder{"quillfen-dashboard-bench"};
    std::unique_ptr<AppModel> model;
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<DesktopDashboardView*> views;
    PaintWatch watch;

    explicit Dashboard(bool everyCard)
    {
        AppModelServices services
            = testing::isolatedModelServices(std::make_shared<ManualClock>(), folder.path().string());
        model = std::make_unique<AppModel>(std::move(services));
        if (everyCard) {
            for (const DesktopModule module : allDesktopModules()) {
                model->setModule(module, true);
            }
        }
        model->setModule(DesktopModule::todoList, true);
        for (const DesktopSide side : {DesktopSide::left, DesktopSide::right}) {
            auto window = std::make_unique<QWidget>();
            DesktopDashboardView::Configuration configuration;
            configuration.side = side;
            configuration.maximumPanelHeight = 100000; // every card laid out, none scrolled away
            views.push_back(new DesktopDashboardView(*model, configuration, window.get()));
            window->resize(views.back()->preferredSize());
            window->show();
            watch.windows.push_back(window.get());
            windows.push_back(std::move(window));
        }
        qApp->installEventFilter(&watch);
        settle();
    }
    ~Dashboard()
    {
        qApp->removeEventFilter(&watch);
        windows.clear();
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // Seconds from `change` to the end of the event-loop turn that painted the columns.
    double timeToPaint(const std::function<void()>& change)
    {
        watch.paints = 0;
        QElapsedTimer timer;
        timer.start();
        change();
        while (watch.paints == 0 && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
};

void run(benchmark::State& state, bool everyCard, const std::function<void(AppModel&, std::int64_t)>& change)
{
    bench::ensureOffscreenApplication<QApplication>("DashboardColumnBench");
    for (const char* service : {"HALVANE_OPEN_METEO_URL", "HALVANE_OPEN_METEO_GEOCODING_URL", "HALVANE_JMA_URL",
             "HALVANE_JMA_DATA_URL", "HALVANE_USGS_URL", "HALVANE_NOAA_TIDES_URL", "HALVANE_AVIATIONSTACK_URL",
             "HALVANE_X_API_URL", "HALVANE_PODCAST_DIRECTORY_URL", "HALVANE_USAGE_URL", "HALVANE_UPDATE_FEED_URL"}) {
        ::setenv(service, "http://127.0.0.1:9", 1);
    }
    registerEveryCard();
    Dashboard dashboard(everyCard);
    std::int64_t round = 0;
    for (auto _ : state) {
        state.SetIterationTime(dashboard.timeToPaint([&] { change(*dashboard.model, round); }));
        ++round;
        // What the change set going (a card's first refresh, say) ends outside the timing.
        dashboard.settle();
    }
}

// A to-do added, then removed: the to-do card grows and shrinks.
void heightChange(AppModel& model, std::int64_t round)
{
    if (round % 2 == 0) {
        model.addTodoItem("Water the plants");
    } else if (!model.todoItems.peek().empty()) {
        model.removeTodoItem(model.todoItems.peek().back().id);
    }
}

// The calculator shown, then hidden.
void moduleShown(AppModel& model, std::int64_t round)
{
    model.setModule(DesktopModule::calculator, round % 2 == 0);
}

// The theme colour changed back and forth.
void themeChange(AppModel& model, std::int64_t round)
{
    model.halvaneThemeColor = round % 2 == 0 ? HalvaneThemeColor{0.9, 0.3, 0.2} : HalvaneThemeColor::defaultColor();
}

// The dark appearance turned on and off.
void darkChange(AppModel& model, std::int64_t round)
{
    model.usesDarkDesktopAppearance = round % 2 == 0;
}

// The modules whose cards restyle themselves.
constexpr DesktopModule restyledModules[] = {DesktopModule::notepad, DesktopModule::todoList, DesktopModule::aiChat};

void BM_DefaultDashboardHeightChange(benchmark::State& state)
{
    run(state, false, heightChange);
}
void BM_DefaultDashboardModuleShown(benchmark::State& state)
{
    run(state, false, moduleShown);
}
void BM_DefaultDashboardThemeChange(benchmark::State& state)
{
    run(state, false, themeChange);
}
void BM_EveryCardHeightChange(benchmark::State& state)
{
    run(state, true, heightChange);
}
void BM_EveryCardModuleShown(benchmark::State& state)
{
    run(state, true, [](AppModel& model, std::int64_t round) {
        // Every card is shown: the calculator goes, then comes back.
        moduleShown(model, round + 1);
    });
}
void BM_EveryCardThemeChange(benchmark::State& state)
{
    run(state, true, themeChange);
}
void BM_EveryCardDarkAppearance(benchmark::State& state)
{
    run(state, true, darkChange);
}
// The same change with the note's, the to-do list's and the chat's cards made anew, as every card was.
void BM_EveryCardDarkAppearanceRemade(benchmark::State& state)
{
    registerEveryCard();
    for (const DesktopModule module : restyledModules) {
        registerDesktopModuleContentRestyler(module, {});
    }
    run(state, true, darkChange);
    registerPlannerCards();
    registerAIChatWindowCards();
}

} // namespace

BENCHMARK(BM_DefaultDashboardHeightChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_DefaultDashboardModuleShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_DefaultDashboardThemeChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_EveryCardHeightChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EveryCardModuleShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EveryCardThemeChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EveryCardDarkAppearance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EveryCardDarkAppearanceRemade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
