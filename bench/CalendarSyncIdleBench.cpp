// The idle program with the calendar's sync on: the application model over Evolution Data Server and the
// calendar card shown (on the off-screen platform), on a real clock, against the same with the sync off.
// Evolution Data Server is a private one: a D-Bus daemon of the bench's own that starts the machine's
// source registry and calendar factory on demand, in a scratch home with three local calendars besides
// the built-in Personal one, each with a few events this month. After the sync is switched on and the
// month is first read, the process's wakeups (its threads' voluntary context switches, from
// /proc/self/task/*/status) and processor time are counted over a window of 130 s (two of the card's
// former minute reads and more); the same window is then taken with the sync off. Goal: at most 3
// wakeups a second with the sync on. The counters give both cases' wakeups a second and processor time,
// and the time from switching the sync on to the month's events (the calendars opened and read, within
// 5 ms), against the same read by Evolution's own client (subjects/EvolutionMonthPeer) over the same bus.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "bench/BenchSupport.h"
#include "bench/SessionBus.h"
#include "core/CLocaleNumbers.h"
#include "platform/Calendar/EvolutionCalendarStore.h"
#include "tests/support/IsolatedModelServices.h"

#include <QApplication>
#include <QDate>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace quillfen;
using namespace std::chrono_literals;

constexpr auto idleWindow = 130s;

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The voluntary context switches of every thread of this process so far.
double wakeupsSoFar()
{
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += readCDouble(line.c_str() + 24);
            }
        }
    }
    return total;
}

// Three local calendars of the scratch home, besides the built-in Personal one, with five events each this
// month.
void writeCalendars(const std::filesystem::path& home)
{
    const QDate today = QDate::currentDate();
    for (int n = 1; n <= 3; ++n) {
        const std::string uid = "bench-calendar-" + std::to_string(n);
        writeText(home / "config/evolution/sources" / (uid + ".source"),
            "[Data Source]\nDisplayName=Bench " + std::to_string(n)
                + "\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n");
        std::string events = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillfen//Bench//EN\r\n";
        for (int e = 0; e < 5; ++e) {
            const std::string day
                = QDate(today.year(), today.month(), 1 + (n * 5 + e) % 27).toString("yyyyMMdd").toStdString();
            events += "BEGIN:VEVENT\r\nUID:" + uid + "-" + std::to_string(e) + "\r\nSUMMARY:Event " + std::to_string(e)
                + "\r\nDTSTART:" + day + "T100000\r\nDTEND:" + day + "T110000\r\nEND:VEVENT\r\n";
        }
        events += "END:VCALENDAR\r\n";
        writeText(home / "data/evolution/calendar" / uid / "calendar.ics", events);
    }
}

// Evolution's own client reading the month over the same bus (a child with this process's environment):
// its seconds from opening the source registry to the last calendar's occurrences, or a negative value
// when it could not read.
struct PeerRead {
    double seconds = -1;
    int calendars = 0;
    int occurrences = 0;
};

PeerRead peerMonthRead()
{
    PeerRead read;
    FILE* peer = ::popen(QUILLFEN_EVOLUTION_MONTH_PEER " 2>/dev/null", "r");
    if (peer == nullptr) {
        return read;
    }
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, peer) != nullptr;
    if (::pclose(peer) == 0 && got) {
        std::istringstream fields{std::string(line)};
        fields.imbue(std::locale::classic());
        PeerRead parsed;
        if (fields >> parsed.seconds >> parsed.calendars >> parsed.occurrences) {
            read = parsed;
        }
    }
    return read;
}

struct Idle {
    double wakeupsPerSecond = 0;
    double processorSeconds = 0;
    bool read = false; // the month was read with the sync on
    double firstEventsSeconds = 0; // from switching the sync on to the month's events, in real time
};

Idle idleWith(bool syncOn, const std::filesystem::path& folder)
{
    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), folder.string());
    services.calendarStore = std::make_shared<EvolutionCalendarStore>();
    auto model = std::make_unique<AppModel>(std::move(services));
    auto card = std::make_unique<DesktopCalendarModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
    card->resize(330, 260);
    card->show();
    Idle idle;
    if (syncOn) {
        bool done = false;
        AppModel* shared = model.get();
        const auto switched = std::chrono::steady_clock::now();
        TaskHandle::start([shared, &done](CancellationToken) -> QCoro::Task<> {
            co_await shared->setCalendarSyncEnabled(true);
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!(done && !model->evolutionCalendarEventsByDay.peek().empty())
            && std::chrono::steady_clock::now() < until) {
            runEventLoopFor(5ms);
        }
        idle.read = model->isCalendarSyncEffectivelyOn() && !model->evolutionCalendarEventsByDay.peek().empty();
        idle.firstEventsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - switched).count();
    }
    runEventLoopFor(10s); // the start's own work settles
    const double wakeups = wakeupsSoFar();
    const double processor = bench::processorSeconds(RUSAGE_SELF);
    runEventLoopFor(idleWindow);
    const double seconds = std::chrono::duration<double>(idleWindow).count();
    idle.wakeupsPerSecond = (wakeupsSoFar() - wakeups) / seconds;
    idle.processorSeconds = bench::processorSeconds(RUSAGE_SELF) - processor;
    card.reset();
    model.reset();
    TaskHandle::drain(5s);
    return idle;
}

void BM_CalendarSyncIdle(benchmark::State& state)
{
    if (!std::filesystem::exists("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Calendar8.service")) {
        state.SkipWithError("Evolution Data Server is not installed");
        return;
    }
    bench::ScratchFolder folder("quillfen-calendar-idle-bench");
    const std::filesystem::path home = folder.path() / "home";
    for (const char* part : {"data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(home / part);
    }
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    writeCalendars(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const bench::SessionBus bus;
    if (bus.address().empty()) {
        state.SkipWithError("no private session bus");
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    bench::ensureOffscreenApplication<QApplication>("CalendarSyncIdleBench", home / "runtime");
    // The peer reads once first, so that the calendar factory it starts on request is up for both reads
    // compared, then after the program's first read.
    peerMonthRead();
    Idle on;
    Idle off;
    PeerRead peer;
    for (auto _ : state) {
        on = idleWith(true, folder.path() / "support-on");
        peer = peerMonthRead();
        off = idleWith(false, folder.path() / "support-off");
        state.SetIterationTime(on.processorSeconds);
    }
    if (!on.read) {
        state.SkipWithError("the month was not read from the private Evolution Data Server");
        return;
    }
    state.counters["sync_on_wakeups_per_s"] = on.wakeupsPerSecond;
    state.counters["sync_off_wakeups_per_s"] = off.wakeupsPerSecond;
    state.counters["sync_on_cpu_s"] = on.processorSeconds;
    state.counters["first_events_s"] = on.firstEventsSeconds;
    state.counters["sync_off_cpu_s"] = off.processorSeconds;
    if (peer.seconds > 0) {
        state.counters["evolution_client_first_events_s"] = peer.seconds;
        state.counters["first_events_vs_evolution_client"] = on.firstEventsSeconds / peer.seconds;
        state.counters["evolution_client_calendars"] = peer.calendars;
    }
}

BENCHMARK(BM_CalendarSyncIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
