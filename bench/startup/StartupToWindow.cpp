// Start-up to the first window: starts a program on a virtual display of its own (Xvfb with the
// openbox window manager) and times how long it takes from the start of the process until a window of
// it is viewable (mapped, inside its mapped frame), in wall time and in the processor time the process
// had used by then. A small X client (xcb) watches the window manager's client list and the new
// window's map state.
//
//   StartupToWindow [--rounds N] [--title TITLE] [-- PROGRAM ARGUMENTS...]
//
// With --title it waits for a window of that title (the program may map others first).
//
// Without a program it times Zentrova (bin/quillfen of the build folder it lives in), a bare Qt
// Widgets window built beside this tool (subjects/StartupBareQtWindow: one label in a main window) and,
// where conky is installed, conky with a small configuration (clock, CPU, memory, battery, a line of
// text), and prints each one's minimum, median and maximum (three starts unless --rounds says), whether
// the program's HTTP transport (its curl module) was loaded when the window showed, Zentrova's ratios to
// conky and to the bare window, and the time Zentrova takes beyond the bare window (the program's own
// share of its start). Zentrova also starts with a 50 MB note on its dashboard, compared with its start
// without. Each program is started afresh, with a scratch home and a session bus of its own; their
// starts alternate, and the first start of each is a warm-up and is not counted.

#include "bench/SessionBus.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto windowTimeout = 20s;

const char* const conkyConfig = R"(conky.config = {
    out_to_x = true, own_window = true, own_window_type = 'normal', update_interval = 1.0,
    double_buffer = true, use_xft = true, font = 'DejaVu Sans:size=10', minimum_width = 260,
    background = false,
};
conky.text = [[
${time %H:%M:%S}
CPU ${cpu cpu0}%
Memory ${mem} / ${memmax}
Battery ${battery_percent}%
An idle companion, for comparison.
]]
)";

// Starts `command` with the extra environment entries; the child's process id.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment, bool quiet)
{
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    for (const std::string& entry : environment) {
        ::putenv(const_cast<char*>(entry.c_str()));
    }
    if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
}

// Ends a child with SIGTERM (SIGKILL after 5 s) and reaps it.
void stop(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool hasProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (::access((rest.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

class VirtualDisplay {
public:
    // `environment`: the window manager's, beside its display (a scratch home for what it writes).
    explicit VirtualDisplay(const std::vector<std::string>& environment)
    {
        int number = 140;
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))
            || fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
            ++number;
        }
        m_name = ":" + std::to_string(number);
        m_server = spawn({"Xvfb", m_name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, true);
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        for (int i = 0; i < 100 && !m_connection; ++i) {
            xcb_connection_t* connection = xcb_connect(m_name.c_str(), nullptr);
            if (xcb_connection_has_error(connection) == 0) {
                m_connection = connection;
            } else {
                xcb_disconnect(connection);
                std::this_thread::sleep_for(50ms);
            }
        }
        if (!m_connection) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_netWmName = atom("_NET_WM_NAME");
        const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        std::vector<std::string> windowManagerEnvironment = environment;
        windowManagerEnvironment.push_back("DISPLAY=" + m_name);
        m_windowManager = spawn({"openbox"}, windowManagerEnvironment, true);
        // The window manager is up once it has announced itself on the root window.
        for (int i = 0; i < 200 && !hasProperty(m_root, supporting); ++i) {
            std::this_thread::sleep_for(25ms);
        }
    }

    ~VirtualDisplay()
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
        stop(m_windowManager);
        stop(m_server);
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isUp() const { return m_connection != nullptr; }
    const std::string& name() const { return m_name; }

    std::set<xcb_window_t> clients()
    {
        std::set<xcb_window_t> result;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        if (reply) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_window_t));
            result.insert(windows, windows + count);
            std::free(reply);
        }
        return result;
    }

    // The window's title (_NET_WM_NAME, or WM_NAME without it).
    std::string title(xcb_window_t window)
    {
        for (const xcb_atom_t property : {m_netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 256), nullptr);
            std::string text;
            if (reply) {
                text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                std::free(reply);
            }
            if (!text.empty()) {
                return text;
            }
        }
        return {};
    }

    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // Waits up to `timeout` for a change of the root window's properties (or for the time to pass).
    void waitForChange(std::chrono::milliseconds timeout)
    {
        xcb_flush(m_connection);
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        if (!xcb_poll_for_queued_event(m_connection)) {
            ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::free(event);
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
        const bool present = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
        return present;
    }

    std::string m_name;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = xcb_atom_t{XCB_ATOM_NONE};
    xcb_atom_t m_netWmName = xcb_atom_t{XCB_ATOM_NONE};
};

// A settings file with the note card shown and a note of 50 MB: a line, a 2 MB word, then the lines of
// a pasted log (as the program writes it: one member a line, the note's line breaks escaped).
std::string longNoteSettings()
{
    std::string note = "Shopping: eggs, rice, lemons\\n" + std::string(2'000'000, 'x') + "\\n";
    for (int line = 0; note.size() < 50'000'000; ++line) {
        note += "line " + std::to_string(line) + " of the pasted log, with some words after it\\n";
    }
    return "{\n  \"desktopNote\": \"" + note + "\",\n  \"showsNotepadModule\": true\n}\n";
}

struct Subject {
    std::string name;
    std::vector<std::string> command;
    std::string title; // the window to wait for; any new window when empty
    std::string settings; // the settings file its home holds, if any
};

// A process's resident size in megabytes (0 when it cannot be read).
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1000.0;
        }
    }
    return 0;
}

// The processor time process `pid` has used so far, in milliseconds: the time each of its threads has
// run, as the scheduler counts it in nanoseconds (/proc/PID/task/TID/schedstat; the clock ticks of
// /proc/PID/stat are 10 ms apart, a fifth of a bare window's start). A thread that has ended by then is
// not counted. A negative time when it cannot be read.
double processorMilliseconds(pid_t pid)
{
    std::error_code error;
    double nanoseconds = 0;
    bool read = false;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0;
        if (schedstat >> running) {
            nanoseconds += running;
            read = true;
        }
    }
    return read ? nanoseconds / 1e6 : -1;
}

// Whether process `pid` has the program's HTTP transport (its curl module, or libcurl) mapped.
bool mapsHttpTransport(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos
            && (line.compare(slash + 1, 13, "quillfen-curl") == 0
                || line.compare(slash + 1, 16, "libquillfen-curl") == 0
                || line.compare(slash + 1, 7, "libcurl") == 0)) {
            return true;
        }
    }
    return false;
}

struct Start {
    double milliseconds = 0; // wall time from the process's start to its window viewable
    double processorMilliseconds = 0; // the processor time it had used by then
    bool httpTransportMapped = false; // whether its HTTP transport was loaded by then
    double residentMegabytes = 0; // a second after the window showed
};

// One start: the time until a new client window (with the title asked for) is viewable, the processor
// time the program had used by then and its size a second later; nothing when none came in time.
std::optional<Start> timeOneStart(
    VirtualDisplay& display, const Subject& subject, const std::vector<std::string>& environment)
{
    const std::set<xcb_window_t> before = display.clients();
    const auto started = Clock::now();
    const pid_t child = spawn(subject.command, environment, true);
    std::optional<Start> result;
    while (Clock::now() - started < windowTimeout) {
        bool shown = false;
        for (xcb_window_t window : display.clients()) {
            if (!before.contains(window) && (subject.title.empty() || display.title(window) == subject.title)
                && display.isViewable(window)) {
                shown = true;
                break;
            }
        }
        if (shown) {
            result = Start{std::chrono::duration<double, std::milli>(Clock::now() - started).count(),
                processorMilliseconds(child), mapsHttpTransport(child), 0};
            std::this_thread::sleep_for(1s);
            result->residentMegabytes = residentMegabytes(child);
            break;
        }
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            return std::nullopt; // ended without a window
        }
        // A new client is announced on the root window; its mapping follows within moments.
        display.waitForChange(1ms);
    }
    stop(child);
    // The next start begins once the window manager has let go of the window.
    for (int i = 0; i < 200 && display.clients() != before; ++i) {
        display.waitForChange(10ms);
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "min / median / max" of `values`.
std::string spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "%7.1f / %7.1f / %7.1f", *std::min_element(values.begin(), values.end()),
        median(values), *std::max_element(values.begin(), values.end()));
    return text;
}

// One subject's display, session bus and scratch home, and its counted start times.
struct Measurement {
    const Subject* subject = nullptr;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<quillfen::bench::SessionBus> bus;
    std::vector<std::string> environment;
    std::vector<double> times;
    std::vector<double> processorTimes;
    std::vector<double> sizes;
    int httpTransportMapped = 0; // of the counted starts
};

std::optional<Measurement> prepare(const Subject& subject, const fs::path& scratch)
{
    Measurement measurement;
    measurement.subject = &subject;
    // Everything the subject, its bus, its window manager and what they start write stays in its
    // scratch home: the run-time folder (the instance lock and socket) and the temporary folder too.
    const fs::path home = scratch / subject.name;
    fs::create_directories(home / "power");
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    if (!subject.settings.empty()) {
        const fs::path folder = home / "config" / "com.quillfen.Halvane";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(folder / "com.quillfen.Halvane.json", std::ios::binary) << subject.settings;
    }
    measurement.environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "TMPDIR=" + (home / "tmp").string(),
        "HALVANE_POWER_SIMULATION_DIR=" + (home / "power").string(), "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"};
    measurement.display = std::make_unique<VirtualDisplay>(measurement.environment);
    if (!measurement.display->isUp()) {
        std::fprintf(stderr, "StartupToWindow: the virtual display did not start (are Xvfb and openbox installed?)\n");
        return std::nullopt;
    }
    measurement.environment.push_back("DISPLAY=" + measurement.display->name());
    measurement.bus = std::make_unique<quillfen::bench::SessionBus>(measurement.environment);
    if (measurement.bus->address().empty()) {
        std::fprintf(stderr, "StartupToWindow: no session bus could be started (is dbus-daemon installed?)\n");
        return std::nullopt;
    }
    measurement.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + measurement.bus->address());
    return measurement;
}

// The subjects' starts alternate round by round, so that a machine whose speed drifts during the run
// (other work, a shared host) weighs on every subject alike; round 0 is each one's warm-up.
bool measure(std::vector<Measurement>& measurements, int rounds)
{
    for (int round = 0; round <= rounds; ++round) {
        for (Measurement& measurement : measurements) {
            const Subject& subject = *measurement.subject;
            const std::optional<Start> start = timeOneStart(*measurement.display, subject, measurement.environment);
            if (!start) {
                std::fprintf(stderr, "StartupToWindow: %s showed no window within %lld s\n", subject.name.c_str(),
                    static_cast<long long>(windowTimeout.count()));
                return false;
            }
            std::printf("  %-10s start %2d: %7.1f ms, %7.1f ms of processor, %6.1f MB%s%s\n", subject.name.c_str(),
                round, start->milliseconds, start->processorMilliseconds, start->residentMegabytes,
                start->httpTransportMapped ? ", HTTP transport loaded" : "", round == 0 ? " (warm-up)" : "");
            if (round > 0) {
                measurement.times.push_back(start->milliseconds);
                measurement.processorTimes.push_back(start->processorMilliseconds);
                measurement.sizes.push_back(start->residentMegabytes);
                measurement.httpTransportMapped += start->httpTransportMapped ? 1 : 0;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    int rounds = 3;
    std::string title;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--title" && i + 1 < argc) {
            title = argv[++i];
        } else if (argument == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "usage: StartupToWindow [--rounds N] [--title TITLE] [-- PROGRAM ARGUMENTS...]\n");
            return 2;
        }
    }

    const fs::path scratch = fs::temp_directory_path() / ("startup-to-window." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::vector<Subject> subjects;
    if (!command.empty()) {
        subjects.push_back({fs::path(command[0]).filename().string(), command, title, ""});
    } else {
        const fs::path self = fs::canonical("/proc/self/exe");
        const fs::path quillfen = self.parent_path().parent_path() / "bin" / "quillfen";
        if (!fs::exists(quillfen)) {
            std::fprintf(stderr, "StartupToWindow: %s is not built\n", quillfen.c_str());
            return 1;
        }
        subjects.push_back({"Zentrova", {quillfen.string()}, "Zentrova", ""});
        // The same start with a 50 MB note on the dashboard (a paste gone wrong): it should cost what a
        // short note does.
        subjects.push_back({"50 MB note", {quillfen.string()}, "Zentrova", longNoteSettings()});
        const fs::path bare = self.parent_path() / "subjects" / "StartupBareQtWindow";
        if (fs::exists(bare)) {
            subjects.push_back({"bare Qt", {bare.string()}, "Bare Qt window", ""});
        } else {
            std::printf("%s is not built: Zentrova is not compared with a bare Qt window.\n", bare.c_str());
        }
        if (hasProgram("conky")) {
            std::ofstream(scratch / "conky.conf") << conkyConfig;
            subjects.push_back({"conky", {"conky", "-c", (scratch / "conky.conf").string()}, "", ""});
        } else {
            std::printf("conky is not installed (Debian package conky-std): timing Zentrova alone.\n");
        }
    }

    std::printf("Start-up to a viewable window, %d starts each after a warm-up:\n", rounds);
    std::vector<Measurement> measurements;
    for (const Subject& subject : subjects) {
        std::optional<Measurement> prepared = prepare(subject, scratch);
        if (!prepared) {
            fs::remove_all(scratch);
            return 1;
        }
        measurements.push_back(std::move(*prepared));
    }
    if (!measure(measurements, rounds)) {
        measurements.clear();
        fs::remove_all(scratch);
        return 1;
    }
    std::printf("%-10s   wall ms (min / median / max)   processor ms (min / median / max)   resident MB   "
                "HTTP transport loaded at the window\n",
        "");
    std::vector<double> medians;
    std::vector<double> processorMedians;
    for (const Measurement& measurement : measurements) {
        medians.push_back(median(measurement.times));
        processorMedians.push_back(median(measurement.processorTimes));
        std::printf("%-10s %s   %s   %6.1f   in %d of %d starts\n", measurement.subject->name.c_str(),
            spread(measurement.times).c_str(), spread(measurement.processorTimes).c_str(), median(measurement.sizes),
            measurement.httpTransportMapped, static_cast<int>(measurement.times.size()));
    }
    // The first subject against each other one, by the medians.
    for (std::size_t other = 1; other < measurements.size(); ++other) {
        const std::string& first = measurements[0].subject->name;
        const std::string& name = measurements[other].subject->name;
        if (medians[other] > 0 && processorMedians[other] > 0) {
            std::printf("%s / %s: %.2fx wall, %.2fx processor\n", first.c_str(), name.c_str(),
                medians[0] / medians[other], processorMedians[0] / processorMedians[other]);
        }
        if (name == "50 MB note") {
            std::printf("With a 50 MB note: %+.1f ms wall, %+.1f ms processor, %+.1f MB resident\n",
                medians[other] - medians[0], processorMedians[other] - processorMedians[0],
                median(measurements[other].sizes) - median(measurements[0].sizes));
        }
        if (name == "bare Qt") {
            std::printf("%s beyond a bare Qt window: %.1f ms wall, %.1f ms processor\n", first.c_str(),
                medians[0] - medians[other], processorMedians[0] - processorMedians[other]);
        }
    }
    measurements.clear();
    fs::remove_all(scratch);
    return 0;
}
