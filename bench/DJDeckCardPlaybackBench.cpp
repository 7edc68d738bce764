// The DJ deck's card playing a track: the dashboard's column shows the card alone on a virtual display
// (Xvfb), and Track 1 plays a three-minute stereo drum pattern (a 16-bit WAV at 48,000 Hz) through a
// private PulseAudio server with a null sink, for 20 s; against paplay playing the same file to the same
// server for the same time, in the same run. Reports the processor time of every thread of this process
// (% of one core) and its context switches (voluntary and not: the wakeups) a second, paplay's, and
// their ratios; the same figures with the track loaded and paused (what the rest of the process costs);
// the paints of the column's widgets a second against the screen's refresh rate; and the X server's
// processor time while the card plays. Goal: the card playing costs at most 2 % of a core.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchSupport.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/DJDeck/DJDeckTestTracks.h"
#include "tests/support/IsolatedModelServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace quillfen;

constexpr double trackSeconds = 180;
constexpr double playedSeconds = 20;
constexpr double pausedSeconds = 10;
constexpr int sampleRate = 48000;

// Counts the paint events of the widgets in one window.
class PaintWatch final : public QObject {
public:
    QWidget* window = nullptr;
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window) {
            ++paints;
        }
        return false;
    }
};

// The drum pattern on both channels, the right one a little quieter.
std::string writeTrack(const std::filesystem::path& folder)
{
    djdeck_tracks::DrumPattern pattern;
    pattern.bpm = 124;
    pattern.seconds = trackSeconds;
    pattern.sampleRate = sampleRate;
    pattern.noise = 0.01;
    const std::vector<float> mono = djdeck_tracks::drumPattern(pattern);
    const std::string path = (folder / "Night Drive.wav").string();
    testing::writePCM16WAV(path, sampleRate, 2, mono.size(), [&mono](std::size_t frame, int channel) {
        const float sample = std::fmax(-1.0F, std::fmin(1.0F, mono[frame] * (channel == 0 ? 1.0F : 0.8F)));
        return static_cast<std::int16_t>(std::lround(sample * 32000));
    });
    return path;
}

// paplay playing `file` to `server` for `seconds`, then stopped: its processor time and switches.
bench::ProcessUsage paplayFor(const std::string& server, const std::string& file, double seconds)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string serverArgument = "--server=" + server;
        ::execlp("paplay", "paplay", serverArgument.c_str(), file.c_str(), nullptr);
        ::_exit(127);
    }
    if (child < 0)
        return {};
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(child, SIGTERM);
    int status = 0;
    rusage used{};
    if (::wait4(child, &status, 0, &used) != child || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
        return {};
    const auto inSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {inSeconds(used.ru_utime) + inSeconds(used.ru_stime), static_cast<double>(used.ru_nvcsw + used.ru_nivcsw)};
}

void BM_DJDeckCardPlayingAgainstPaplay(benchmark::State& state)
{
    const bench::ScratchFolder scratch("quillfen-djdeck-card-bench");
    if (scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string track = writeTrack(scratch.path());
    std::filesystem::create_directories(scratch.path() / "pulse");
    std::filesystem::create_directories(scratch.path() / "support");
    const bench::SoundServer server(scratch.path() / "pulse");
    if (!server.ready()) {
        state.SkipWithError("no private PulseAudio server could be started");
        return;
    }
    const bench::VirtualDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no virtual display (Xvfb) could be started");
        return;
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr)
        ::setenv("XDG_RUNTIME_DIR", (scratch.path() / "pulse").c_str(), 1);
    // The services the model could reach are a closed loopback port.
    for (const char* service : {"HALVANE_OPEN_METEO_URL", "HALVANE_USAGE_URL", "HALVANE_UPDATE_FEED_URL"})
        ::setenv(service, "http://127.0.0.1:9", 1);
    static int argc = 1;
    static char name[] = "DJDeckCardPlaybackBench";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    registerDJDeckCards();

    bench::ProcessUsage playing;
    bench::ProcessUsage paused;
    bench::ProcessUsage theirs;
    double played = 0;
    double xServer = 0;
    long paints = 0;
    for (auto _ : state) {
        AppModelServices services
            = testing::isolatedModelServices(std::make_shared<SystemClock>(), (scratch.path() / "support").string());
        services.audioSystem = std::make_shared<PulseAudioSystem>();
        auto model = std::make_unique<AppModel>(std::move(services));
        const DesktopModule deck = DesktopModule::djDeck;
        model->applyDesktopLayout(DesktopLayoutPreset::normalizing({deck}, {{deck, DesktopSide::left}}, {deck}));
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::left;
        auto column = std::make_unique<DesktopDashboardView>(*model, configuration);
        column->show();
        quillfen::bench::runEventsFor(0.3);
        column->resize(column->preferredSize());
        DJDeckPlayer& player = model->djDeck();
        const auto loaded = QCoro::waitFor(player.load(track));
        if (!loaded || column->findChild<DesktopDJDeckModule*>() == nullptr) {
            state.SkipWithError(loaded ? "the column shows no DJ deck card" : loaded.error().c_str());
            return;
        }
        quillfen::bench::runEventsFor(2);

        PaintWatch watch;
        watch.window = column->window();
        application.installEventFilter(&watch);
        const bench::ProcessUsage idleBefore = bench::processUsage(RUSAGE_SELF);
        quillfen::bench::runEventsFor(pausedSeconds);
        const bench::ProcessUsage idleAfter = bench::processUsage(RUSAGE_SELF);
        paused = {idleAfter.processor - idleBefore.processor, idleAfter.switches - idleBefore.switches};

        player.togglePlayback();
        quillfen::bench::runEventsFor(1);
        const double startTime = player.liveTime();
        watch.paints = 0;
        const double xBefore = bench::processorSecondsOf(display.pid());
        const bench::ProcessUsage before = bench::processUsage(RUSAGE_SELF);
        quillfen::bench::runEventsFor(playedSeconds);
        const bench::ProcessUsage after = bench::processUsage(RUSAGE_SELF);
        xServer = bench::processorSecondsOf(display.pid()) - xBefore;
        played = player.liveTime() - startTime;
        paints = watch.paints;
        application.removeEventFilter(&watch);
        player.pause();
        playing = {after.processor - before.processor, after.switches - before.switches};
        column.reset();
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));

        theirs = paplayFor(server.address(), track, playedSeconds);
        if (theirs.processor <= 0 && theirs.switches <= 0) {
            state.SkipWithError("paplay could not play the track");
            return;
        }
        state.SetIterationTime(playedSeconds);
    }
    if (played < playedSeconds * 0.9) {
        state.SkipWithError("the deck did not play through the window");
        return;
    }
    state.counters["card_cpu_percent"] = playing.processor / playedSeconds * 100;
    state.counters["paplay_cpu_percent"] = theirs.processor / playedSeconds * 100;
    state.counters["cpu_ratio"] = theirs.processor > 0 ? playing.processor / theirs.processor : 0;
    state.counters["goal_cpu_percent"] = 2;
    state.counters["card_wakeups_per_s"] = playing.switches / playedSeconds;
    state.counters["paplay_wakeups_per_s"] = theirs.switches / playedSeconds;
    state.counters["wakeup_ratio"] = theirs.switches > 0 ? playing.switches / theirs.switches : 0;
    state.counters["paused_cpu_percent"] = paused.processor / pausedSeconds * 100;
    state.counters["paused_wakeups_per_s"] = paused.switches / pausedSeconds;
    state.counters["paints_per_s"] = static_cast<double>(paints) / playedSeconds;
    state.counters["screen_hz"]
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->refreshRate() : 0;
    state.counters["xserver_cpu_percent"] = xServer / playedSeconds * 100;
    state.counters["track_seconds_played"] = played;
}

BENCHMARK(BM_DJDeckCardPlayingAgainstPaplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
