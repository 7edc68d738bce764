/*
 * Runs the built program as a separate process on a virtual X display and lets a test see and
 * drive it from outside. A test prepares a private home folder, brings up a ProgramDesktop with
 * its display, sound and accessibility bus, then starts the program with an environment layered
 * from these. Widgets are found by running an accessibility script and parsing its lines, and
 * input goes through xdotool to the places found. Waits go through serveUntil, which keeps
 * handling this process's Qt events, so peers living in the test can answer while the program is
 * being watched. Further helpers talk straight to the X server, the session bus and /proc, or
 * script the chat provider's replies.
 */
#include "ProgramTestSupport.h"

#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/TestSkips.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <locale.h>
#include <unistd.h>

namespace quillfen::testing {

// Builds the variables that keep a run inside the home folder, and edits the settings file there
// as a side effect. A test that wants its own settings must write them before this call, since the
// file is read, extended and written back here.
std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home)
{
    std::filesystem::create_directories(home.file("machine"));
    // A user who has been through the first-run tour and kept their own wallpaper: the program's windows
    // come up without the tour over them. A settings file the test wrote keeps its own values.
    const std::filesystem::path folder = home.file("config") + "/com.quillfen.Halvane";
    std::filesystem::create_directories(folder);
    // The permissions replace whatever the umask left, so the folder ends up as 0700.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string file = (folder / "com.quillfen.Halvane.json").string();
    std::string settings = fileExists(file) ? readFile(file) : std::string("{}");
    // This is a plain text search, so the key appearing anywhere in the file, with either value,
    // leaves the file untouched. It also makes a second call on the same home harmless.
    if (settings.find("halvaneHasShownWallpaperRecommendation") == std::string::npos) {
        const auto open = settings.find('{');
        // The object is empty when the first character after the brace that is not blank is the
        // closing brace. For "{}" both searches give 1 and no comma is added; for {"a": 1} they
        // give 1 and 7, so ", " must separate the new entries from the old ones.
        const bool empty = settings.find_first_not_of(" \n\t", open + 1) == settings.find('}', open);
        settings.insert(open + 1,
            std::string("\"automaticallyMatchesSystemWallpaperAppearance\": false, "
                        "\"halvaneHasShownWallpaperRecommendation\": true")
                + (empty ? "" : ", "));
        writeFile(file, settings);
    }
    std::map<std::string, std::string> environment{{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file("config")},
        {"XDG_DATA_HOME", home.file("data")}, {"XDG_CACHE_HOME", home.file("cache")}, {"XDG_RUNTIME_DIR", home.path()},
        {"HALVANE_POWER_SIMULATION_DIR", home.file("machine")},
        // No session bus unless a test gives the program one (replace this entry): without an address D-Bus
        // would start a bus for the display, forking inside the running program.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-session-bus")},
        // The model's periodic tasks are still suspended when the program ends.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Every outside service the program reaches on its own points at a closed port on this computer
    // unless the test gives it a peer (replace the entry): a program under test never asks the internet.
    for (const char* service : outsideServiceVariables) {
        environment[service] = closedServiceAddress;
    }
    return environment;
}

using namespace std::chrono_literals;

// Polls the condition on the calling thread, handling Qt events between checks. The condition is
// tested before the clock, so one that already holds succeeds even with a zero timeout. The bound
// is not checked while the condition runs, so a slow condition, such as one that starts a script,
// can overrun it.
bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The bound grows with the machine's load, read as the wait begins (a loaded machine runs the
    // program and its peers slower); a condition met returns at once whatever the bound.
    const auto bound = static_cast<qint64>(static_cast<double>(timeout.count()) * machineLoadFactor());
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= bound) {
            return false;
        }
        // The 50 ms is an upper limit: processEvents comes back sooner when no events are left,
        // and the condition is then tested again without a pause.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Collects a tool's output line by line, giving each line up to 15 s rather than the whole run. A
// wait that yields no line ends the reading, so the result may be partial. The exit status is
// dropped: a tool that fails without printing looks the same as one that found nothing.
std::string outputOf(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    Subprocess process(arguments, environment, true);
    std::string output;
    while (const auto line = process.readLine(15s)) {
        output += *line + "\n";
    }
    process.waitForExit(15s);
    return output;
}

// The launcher is tied to the given session bus and display through its environment, so both must
// exist before this object is made.
AccessibilityBus::AccessibilityBus(const std::string& busAddress, const std::string& display)
    : m_launcher({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
        {{"DBUS_SESSION_BUS_ADDRESS", busAddress}, {"DISPLAY", display}})
{
}

// Asks the launcher to end and gives it 5 s, so that it does not outlive the display and sound
// that ProgramDesktop tears down with it.
AccessibilityBus::~AccessibilityBus()
{
    m_launcher.kill(SIGTERM);
    m_launcher.waitForExit(5s);
}

// Members are initialised in the order the class declares them, not the order written here, so
// display has to stay declared before accessibility, which takes its name. A 1600 by 1400 screen
// becomes "1600x1400x24", the last number being the colour depth.
ProgramDesktop::ProgramDesktop(QSize screen)
    : sound(findProgram("pulseaudio"), {false, true})
    , display(
          VirtualDisplaySetup{std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24", {}, true})
    , accessibility(sessionBus(), display.name())
{
}

ProgramDesktop::~ProgramDesktop() = default;

// Reads the bus address from the test process's own environment. The null check is needed because
// getenv gives null for an unset variable, and a std::string cannot be built from that.
std::string ProgramDesktop::sessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr ? address : "";
}

// These entries are meant to be laid over isolatedProgramEnvironment, where the bus address
// replaces the one that leads nowhere.
std::map<std::string, std::string> ProgramDesktop::environment() const
{
    return {{"DBUS_SESSION_BUS_ADDRESS", sessionBus()}, {"PULSE_SERVER", sound.address()}, {"DISPLAY", display.name()}};
}

// Asks the accessibility script for the widgets matching role and name, and reads four numbers for
// each. Reading stops at the first thing that is not a number, so an error text from the script
// yields the places read so far, or none.
std::vector<QRect> shownWidgets(
    const std::map<std::string, std::string>& environment, const std::string& role, const std::string& name)
{
    std::vector<QRect> found;
    std::istringstream lines(outputOf(
        {"/usr/bin/python3", QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py", "Zentrova", role, name},
        environment));
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    while (lines >> x >> y >> width >> height) {
        // Widgets without an area cannot be clicked, and counting them would make the waits below
        // succeed too early.
        if (width > 0 && height > 0) {
            found.emplace_back(x, y, width, height);
        }
    }
    return found;
}

// Like shownWidgets, but each line carries the place, a tab and the widget's text. It is read line
// by line because the text may hold spaces or digits that would upset number extraction. Widgets
// without an area are kept here.
std::vector<std::pair<QRect, std::string>> shownWidgetTexts(
    const std::map<std::string, std::string>& environment, const std::string& role, const std::string& name)
{
    std::vector<std::pair<QRect, std::string>> found;
    std::istringstream lines(outputOf({"/usr/bin/python3", QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py",
                                          "Zentrova", role, name, "--text"},
        environment));
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // A line without a tab or without four leading numbers is skipped and the rest is still
        // read.
        if (tab == std::string::npos
            || std::sscanf(line.substr(0, tab).c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) {
            continue;
        }
        std::string text;
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            // Undoes the escaping that keeps a text on one line: a backslash followed by n becomes
            // a line break, and a backslash before another character yields that character, so two
            // backslashes give one. A lone backslash at the very end is kept as it is.
            if (line[i] == '\\' && i + 1 < line.size()) {
                text += line[++i] == 'n' ? '\n' : line[i];
            } else {
                text += line[i];
            }
        }
        found.emplace_back(QRect(x, y, width, height), text);
    }
    return found;
}

// Gives the listing of widgets as text for failure messages. It goes through a shell to merge the
// script's errors into the output, so a broken script explains itself in the message. The script
// path travels as $0, which spares it any quoting, and the quoted star reaches the script
// unexpanded.
std::string shownWidgetList(const std::map<std::string, std::string>& environment)
{
    return outputOf({"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" Zentrova - '*' 2>&1",
                        QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py"},
        environment);
}

// Clicks the middle of the place with one chained xdotool command. For a place at 10,20 of size
// 100 by 30, QRect's centre is 59,34, so the pointer goes to 59,35 first and then to 59,34. A
// failure is recorded with EXPECT, so the caller carries on.
void clickAt(const std::map<std::string, std::string>& environment, const QRect& place)
{
    // A synchronous move waits for the pointer to move, forever when it is already there: it is moved
    // next to the place first, so that the second move always moves it.
    const QPoint centre = place.center();
    Subprocess click(
        {findProgram("xdotool"), "mousemove", std::to_string(centre.x()), std::to_string(centre.y() + 1), "mousemove",
            "--sync", std::to_string(centre.x()), std::to_string(centre.y()), "sleep", "0.2", "click", "1"},
        environment);
    EXPECT_EQ(click.waitForExit(10s), 0);
}

// The keys go to whatever has the focus, so the field must be clicked first. At 40 ms a key, the
// 60 s limit leaves room for about 1500 characters.
void typeText(const std::map<std::string, std::string>& environment, const std::string& text)
{
    Subprocess typing({findProgram("xdotool"), "type", "--delay", "40", text}, environment);
    EXPECT_EQ(typing.waitForExit(60s), 0);
}

// Takes one xdotool key expression, such as "ctrl+a" or "Return", and sends it to the focused
// window.
void pressKeys(const std::map<std::string, std::string>& environment, const std::string& keys)
{
    Subprocess press({findProgram("xdotool"), "key", keys}, environment);
    EXPECT_EQ(press.waitForExit(10s), 0);
}

std::vector<QRect> ProgramDesktop::widgets(const std::string& role, const std::string& name) const
{
    return shownWidgets(environment(), role, name);
}

std::vector<std::pair<QRect, std::string>> ProgramDesktop::shownTexts(
    const std::string& role, const std::string& name) const
{
    return shownWidgetTexts(environment(), role, name);
}

// Repeats the scan until it finds something, keeping the latest result outside the lambda so that
// the place returned comes from the scan that ended the wait. With several matches the first one
// the script listed is taken; a timeout gives nullopt.
std::optional<QRect> waitForShownWidget(const std::map<std::string, std::string>& environment, const std::string& role,
    const std::string& name, std::chrono::milliseconds timeout)
{
    std::vector<QRect> found;
    serveUntil(
        [&] {
            found = shownWidgets(environment, role, name);
            return !found.empty();
        },
        timeout);
    return found.empty() ? std::nullopt : std::optional<QRect>(found.front());
}

std::optional<QRect> ProgramDesktop::waitForWidget(
    const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
{
    return waitForShownWidget(environment(), role, name, timeout);
}

std::string ProgramDesktop::widgetList() const
{
    return shownWidgetList(environment());
}

void ProgramDesktop::click(const QRect& place) const
{
    clickAt(environment(), place);
}

void ProgramDesktop::type(const std::string& text) const
{
    typeText(environment(), text);
}

void ProgramDesktop::key(const std::string& keys) const
{
    pressKeys(environment(), keys);
}

// Captures the root window, and so the whole screen, into the build folder, where it stays after
// the temporary home is gone. The path is returned even when the capture fails; the failure is
// recorded on the test.
std::string ProgramDesktop::keepPicture(const std::string& name) const
{
    const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";
    std::filesystem::create_directories(artifacts);
    const std::string path = artifacts + "/" + name;
    EXPECT_TRUE(captureWindow(display, findProgram("import"), "root", path));
    return path;
}

// Taking the compositing selection is the sign that the compositor is at work. The wait also ends
// when the process dies, so that a crash does not cost the full 10 s, and the last check tells
// that case from success. The selection is looked up afresh on each poll.
bool ProgramDesktop::startCompositor()
{
    compositor = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("xcompmgr")}, display.environment());
    return compositor->started() && waitUntil([&] { return !compositor->running() || compositorSelectionOwned(); }, 10s)
        && compositor->running();
}

// Opens a connection of its own for each call, so it shares no state with other X clients in the
// test. A connection that failed still has to be released, which is why xcb_disconnect stands
// outside the check.
bool ProgramDesktop::compositorSelectionOwned() const
{
    xcb_connection_t* connection = xcb_connect(display.name().c_str(), nullptr);
    bool owned = false;
    if (xcb_connection_has_error(connection) == 0) {
        // The suffix S0 names screen 0: a compositing manager announces itself by owning this
        // selection.
        if (const xcb_atom_t atom = internAtom(connection, "_NET_WM_CM_S0"); atom != XCB_ATOM_NONE) {
            const XcbReply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr));
            owned = owner && owner->owner != XCB_NONE;
        }
    }
    xcb_disconnect(connection);
    return owned;
}

// Prepares a separate X client that can receive ping answers. It must exist before the ping is
// sent, as events sent to the root earlier are not delivered to it later.
PingProbe::PingProbe(const std::string& display)
    : m_connection(xcb_connect(display.c_str(), nullptr))
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    // A program answers a ping by sending it back to the root window, to the clients that take the root's
    // structure notices (Qt) or its substructure ones; the window manager holds the redirect.
    const uint32_t notify = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // An event mask belongs to the client that sets it, so this does not disturb what the window
    // manager has selected on the same root.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &notify);
    xcb_flush(m_connection);
}

PingProbe::~PingProbe()
{
    xcb_disconnect(m_connection);
}

// Looks through the window manager's client list for the first window that accepts pings. It must
// have returned true before ping is called, which sends to the window remembered here. It can be
// polled while the program starts: a missing or empty list gives false, and a window once found is
// kept.
bool PingProbe::findWindow()
{
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST");
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, clients, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply == nullptr) {
        return false;
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    // The length is in bytes and each window id takes 4, so 12 bytes mean three windows.
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int index = 0; index < count && m_window == 0; ++index) {
        if (takesPing(windows[index])) {
            m_window = windows[index];
        }
    }
    // The ids are read in place inside the reply, so it may not be freed before the loop is done.
    std::free(reply);
    return m_window != 0;
}

// Measures how long the program takes to answer, which depends on its event loop getting round to
// the message. Returns nullopt when no answer came within the limit. As the queue is checked about
// every 5 ms, the result is coarse by roughly that much.
std::optional<std::chrono::milliseconds> PingProbe::ping(std::chrono::milliseconds limit)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("_NET_WM_PING");
    // Each ping has its own stamp, so a late answer to an earlier ping that timed out is not taken
    // for this one.
    message.data.data32[1] = ++m_stamp;
    message.data.data32[2] = m_window;
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Requests are buffered on this side; without the flush the ping could sit there while the
    // clock runs.
    xcb_flush(m_connection);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The answer arrives through SendEvent, which sets the top bit of the type: 33 for a
            // client message comes as 161, and the mask turns it back into 33. The stamp is
            // compared before the event is freed, and other events are simply dropped.
            const bool answer = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                && reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1] == m_stamp;
            std::free(event);
            if (answer) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// Tells whether a window lists the ping protocol among those it supports. A window without the
// property gives a reply of length 0, and so false.
bool PingProbe::takesPing(std::uint32_t window)
{
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 0, 32), nullptr);
    bool found = false;
    if (reply != nullptr) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int index = 0; index < xcb_get_property_value_length(reply) / 4; ++index) {
            found = found || atoms[index] == atom("_NET_WM_PING");
        }
        std::free(reply);
    }
    return found;
}

// Turns a name into the server's number for it, waiting for a round trip each time. The second
// argument 0 lets the server create the atom if nobody has used it yet. No reply gives 0, and free
// accepts the null pointer in that case.
std::uint32_t PingProbe::atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return value;
}

// Reads one memory field of a process, given its name without the colon. The kernel reports kB, so
// a line "VmRSS:    2048 kB" gives 2048 * 1024 = 2097152; stoll skips the leading blanks and stops
// before the unit. A field that is not listed gives 0.
long long residentBytes(pid_t pid, const std::string& field)
{
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        // Including the colon makes the whole name match, not just the beginning of a longer one.
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoll(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

// Reads a single pixel of the screen as 0xRRGGBB on the usual 24-bit layout. A read that fails
// gives 0, the same as black, so comparing against a colour other than black is more telling.
std::uint32_t rootWindowPixel(const std::string& display, int x, int y)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    std::uint32_t value = 0;
    if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
        std::memcpy(&value, xcb_get_image_data(reply), 4);
    }
    std::free(reply);
    xcb_disconnect(connection);
    // At depth 24 a pixel fills four bytes and the top one carries no colour, so it is cut off.
    return value & 0xffffff;
}

// Python source to be put in front of a script, which then also gets the dbus and sys imports. The
// function lists the unique bus names, those starting with a colon, that belong to a process. A
// client may leave between the listing and the question about its process, so that error is
// skipped.
std::string programConnectionsPython()
{
    return R"(
import dbus, sys


def program_connections(bus, pid):
    daemon = bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
    found = []
    for name in daemon.ListNames(dbus_interface='org.freedesktop.DBus'):
        try:
            if name.startswith(':') and daemon.GetConnectionUnixProcessID(
                    name, dbus_interface='org.freedesktop.DBus') == pid:
                found.append(str(name))
        except dbus.DBusException:
            pass
    return found
)";
}

// Starts a Python sender and returns once it has built its argument of 100 million characters and
// is waiting. Nothing is sent until the caller writes a line to its input, so the slow preparation
// stays out of what the test measures. The result is null if the sender did not get ready, and the
// caller must check for that.
std::unique_ptr<Subprocess> largeCallsToTheProgram(
    const std::string& busAddress, pid_t pid, int count, bool everyConnection)
{
    // The targets are used in turn: with two connections of the program added there are three, and
    // five calls go to the name, first, second, name, first. The calls do not wait for replies.
    // The closing GetId does, and since the bus handles one connection's messages in order, "sent"
    // is printed after the bus has taken in all the calls.
    const std::string caller = programConnectionsPython() + R"(
import dbus.lowlevel
address, pid, count, every = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == 'every'
bus = dbus.bus.BusConnection(address)
argument = 'x' * 100000000
print('ready', flush=True)
sys.stdin.readline()
targets = ['com.quillfen.Halvane'] + (program_connections(bus, pid) if every else [])
for number in range(count):
    call = dbus.lowlevel.MethodCallMessage(targets[number % len(targets)], '/com/quillfen/Halvane',
                                           'com.quillfen.Halvane.Instance', 'Activate')
    call.append(argument, signature='s')
    bus.send_message(call)
    bus.flush()
bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetId', '', ())
print('sent %d' % count, flush=True)
)";
    auto process = std::make_unique<Subprocess>(
        std::vector<std::string>{"/usr/bin/python3", "-c", caller, busAddress, std::to_string(pid),
            std::to_string(count), everyConnection ? "every" : "instance"},
        std::map<std::string, std::string>{}, true, true);
    if (process->readLine(60s) != std::optional<std::string>("ready")) {
        ADD_FAILURE() << "the large calls' sender did not start";
        return nullptr;
    }
    return process;
}

// Asks the running instance to activate and returns without waiting. The process prints the reply
// or, after 20 s without one, an error, so the caller can watch the program meanwhile and read the
// outcome afterwards.
std::unique_ptr<Subprocess> activateInstance(const std::string& busAddress)
{
    return std::make_unique<Subprocess>(std::vector<std::string>{findProgram("dbus-send"), "--bus=" + busAddress,
                                            "--print-reply", "--reply-timeout=20000", "--dest=com.quillfen.Halvane",
                                            "/com/quillfen/Halvane", "com.quillfen.Halvane.Instance.Activate"},
        std::map<std::string, std::string>{}, true);
}

// Layers the environment: the isolated defaults first, then the desktop's entries, then the test's
// extras, each replacing earlier values of the same name. The platform, accessibility and provider
// entries come last, so extra cannot change those.
std::unique_ptr<Subprocess> startProgram(const TemporaryDirectory& home, const ProgramDesktop& desktop,
    const std::string& log, const std::map<std::string, std::string>& extra)
{
    auto environment = isolatedProgramEnvironment(home);
    for (const auto& entries : {desktop.environment(), extra}) {
        for (const auto& [name, value] : entries) {
            environment[name] = value;
        }
    }
    environment["QT_QPA_PLATFORM"] = "xcb";
    // The program's widgets are in the accessibility tree whether or not a screen reader runs.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    environment["HALVANE_OPENAI_URL"] = desktop.provider.baseUrl();
    // The shell appends the program's errors to the log and then replaces itself through exec, so
    // the process held here is the program itself and signals or memory readings reach it. Program
    // and log are passed as $0 and $1, which keeps blanks in their paths intact.
    return std::make_unique<Subprocess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", quillfenProgram, log}, environment);
}

// The "Quit" button in the accessibility tree is taken as the sign that the window is up. A
// program that dies ends the wait early, and the last check turns that into false.
bool waitForMainWindow(Subprocess& program, const ProgramDesktop& desktop)
{
    return serveUntil([&] { return !program.running() || !desktop.widgets("push button", "Quit").empty(); }, 120s)
        && program.running();
}

::testing::AssertionResult programDesktopToolsPresent(const std::vector<std::string>& tools)
{
    // The checks stop at the first thing missing, so the message names one item at a time.
    if (!fileExists(quillfenProgram)) {
        return ::testing::AssertionFailure() << "build the quillfen target first";
    }
    for (const std::string& tool : tools) {
        if (findProgram(tool).empty()) {
            return ::testing::AssertionFailure() << tool << " is missing; tools/install-deps installs it";
        }
    }
    if (!fileExists("/usr/libexec/at-spi-bus-launcher")) {
        return ::testing::AssertionFailure() << "at-spi2-core is missing";
    }
    return ::testing::AssertionSuccess();
}

// Types a path into the open file chooser and confirms it. True means that Return was pressed on
// the right text, not that the chooser has closed or the file has loaded.
bool chooseInFileChooser(const ProgramDesktop& desktop, const std::string& path)
{
    const auto field = desktop.waitForWidget("text", "File name:", 30s);
    if (!field.has_value()) {
        ADD_FAILURE() << "the file chooser has no file name field:\n" << desktop.widgetList();
        return false;
    }
    const auto shown = [&] {
        for (const auto& [place, text] : desktop.shownTexts("text", "File name:")) {
            if (text == path) {
                return true;
            }
        }
        return false;
    };
    // Return is pressed once the field reads exactly the path, as a key lost on the way would
    // otherwise open another file. Selecting everything first makes the second attempt replace
    // what the first one left.
    for (int attempt = 0; attempt < 2; ++attempt) {
        desktop.click(*field);
        desktop.key("ctrl+a");
        desktop.type(path);
        if (serveUntil(shown, 10s)) {
            desktop.key("Return");
            return true;
        }
    }
    ADD_FAILURE() << "the file name field does not show " << path << ":\n" << desktop.widgetList();
    return false;
}

// Sends a message through the last text field listed and waits for a label reading "Done.". A
// scripted provider therefore has to finish with exactly that text, as answerWithCommandChain
// does.
bool askTheAssistant(const ProgramDesktop& desktop, const std::string& message, std::chrono::milliseconds timeout)
{
    std::vector<QRect> fields;
    serveUntil(
        [&] {
            fields = desktop.widgets("text", "*");
            return !fields.empty();
        },
        30s);
    if (fields.empty()) {
        ADD_FAILURE() << "no text field on the screen:\n" << desktop.widgetList();
        return false;
    }
    desktop.click(fields.back());
    desktop.type(message);
    desktop.key("Return");
    return serveUntil([&] { return !desktop.widgets("label", "Done.").empty(); }, timeout);
}

// Parsing without exceptions makes malformed JSON a value that is not an object, so it gives an
// empty string like a body without messages. Content that is not a string, such as a list of
// parts, is returned as JSON text, so that callers can still search it.
std::string lastChatMessage(const std::string& requestBody)
{
    const auto body = nlohmann::json::parse(requestBody, nullptr, false);
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array() || body["messages"].empty()) {
        return {};
    }
    const auto& content = body["messages"].back()["content"];
    return content.is_string() ? content.get<std::string>() : content.dump();
}

PeerResponse chatReply(const std::string& text)
{
    // The nesting of the braces decides the JSON shape: the extra pair around the choice makes
    // "choices" an array holding one object, which is where a chat client looks for the message.
    return PeerResponse{200, {},
        nlohmann::json{
            {"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}}},
            {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}}
            .dump()};
}

// The ASSERT lines leave SetUp at the first problem, and the test body is then not run. The tools
// are checked first, so a missing one is named before the desktop tries to start it.
void ProgramDesktopJourney::SetUp()
{
    ASSERT_TRUE(programDesktopToolsPresent({"Xvfb", "openbox", "xdotool", "pulseaudio", "import"}));
    REQUIRE_KEYRING_DAEMON();
    ensureShellTestApplication();
    desktop = std::make_unique<ProgramDesktop>(QSize(1600, 1400));
    ASSERT_TRUE(desktop->ready());
}

// Lists the program's windows by parsing the xwininfo tree, in which nested windows appear too.
// Lines are recognised by the window class, so other clients on the display are passed over.
std::vector<ProgramWindow> programWindows(const ProgramDesktop& desktop)
{
    std::vector<ProgramWindow> windows;
    std::istringstream lines(outputOf({findProgram("xwininfo"), "-root", "-tree"}, desktop.environment()));
    for (std::string line; std::getline(lines, line);) {
        const auto named = line.find("(\"quillfen\"");
        if (named == std::string::npos) {
            continue;
        }
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        int absoluteX = 0;
        int absoluteY = 0;
        const std::string geometry = line.substr(line.find(')', named) + 1);
        // For "800x600+5+29  +105+129" the plus signs are read as part of the numbers, giving size
        // 800 by 600, offset 5,29 within the parent and 105,129 on the screen. The screen position
        // is the one kept, since clicks use screen coordinates.
        if (std::sscanf(geometry.c_str(), " %dx%d%d%d %d%d", &width, &height, &x, &y, &absoluteX, &absoluteY) != 6) {
            continue;
        }
        const auto open = line.find('"');
        // Searching backwards from the class finds the quote that ends the title, even if the
        // title contains quotes itself. In a window without a title the first quote on the line
        // belongs to the class, so open lies after named and the title stays empty.
        const auto close = line.rfind("\": (", named);
        const std::string title
            = open < named && close != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : "";
        windows.push_back({title, QRect(absoluteX, absoluteY, width, height)});
    }
    return windows;
}

// The name becomes part of the test's name, so it must be unique among the worlds and made of
// letters, digits and underscores, as GoogleTest demands.
std::string journeyWorldName(const ::testing::TestParamInfo<JourneyWorld>& info)
{
    return info.param.name;
}

void ProgramDesktopWorldJourney::SetUp()
{
    const JourneyWorld& world = GetParam();
    // Creating the locale is a probe for whether the computer has it, and it is freed at once; the
    // test process keeps its own locale. Checking first avoids starting a whole desktop for a test
    // that will be skipped.
    if (const locale_t chosen = ::newlocale(LC_ALL_MASK, world.locale, static_cast<locale_t>(nullptr))) {
        ::freelocale(chosen);
    } else {
        SKIP_WITHOUT_PEER() << world.locale << " is not generated (tools/install-deps makes it)";
    }
    if (world.composited && findProgram("xcompmgr").empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    ASSERT_TRUE(programDesktopToolsPresent({"Xvfb", "openbox", "xdotool", "pulseaudio", "import"}));
    REQUIRE_KEYRING_DAEMON();
    ensureShellTestApplication();
    desktop = std::make_unique<ProgramDesktop>(QSize(1600, 1400));
    ASSERT_TRUE(desktop->ready());
    // The compositor needs the display, so it starts after the desktop is ready.
    if (world.composited) {
        ASSERT_TRUE(desktop->startCompositor()) << "xcompmgr did not take the compositing manager selection";
    }
}

// LC_ALL overrides LANG and the separate LC_ variables, so settings inherited from the computer
// cannot mix into the chosen world. The map fits the extra argument of startProgram.
std::map<std::string, std::string> ProgramDesktopWorldJourney::worldEnvironment() const
{
    return {{"LANG", GetParam().locale}, {"LC_ALL", GetParam().locale}};
}

// Writes a generated test picture as a movie of 30 frames a second, so 2 seconds hold 60 frames.
// The path's extension decides the container, and it should not name an existing file, as ffmpeg
// is not told to overwrite. The yuv420p format halves the colour resolution both ways, which the
// even size of 160 by 90 allows.
bool makePatternMovie(const std::string& path, int seconds)
{
    Subprocess ffmpeg({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=30", "-t",
        std::to_string(seconds), "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForExit(std::chrono::seconds(60)) == 0;
}

// Creates the folders under the same config and data homes that isolatedProgramEnvironment hands
// to the program, so files a test puts here are found by it. Existing folders are kept, with their
// permissions set to 0700.
ProfileFolders makeProfileFolders(const TemporaryDirectory& home)
{
    ProfileFolders folders{home.file("config") + "/com.quillfen.Halvane", home.file("data") + "/com.quillfen.Halvane"};
    for (const std::string& folder : {folders.config, folders.data}) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    return folders;
}

::testing::AssertionResult keepAssistantUser(const TemporaryDirectory& home, const std::string& config,
    const std::string& key, const std::function<void(SettingsStore&)>& edit)
{
    // The test process takes on the same home, config and data folders that the program will be
    // given, and does so before the stores below are created.
    const ScopedEnvironment configHome("XDG_CONFIG_HOME", home.file("config"));
    const ScopedEnvironment dataHome("XDG_DATA_HOME", home.file("data"));
    const ScopedEnvironment homeFolder("HOME", home.path());
    auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
    if (!settings.ok()) {
        return ::testing::AssertionFailure() << "the settings in " << config << " cannot be opened";
    }
    SettingsStore& store = *settings.value();
    store.setValue("aiProvider", std::string(rawValue(AIProvider::openAI)));
    // The edit runs after the provider is set, so it can replace that too, and before the saving,
    // so its changes reach the file. An empty function must be skipped, since calling one throws.
    if (edit) {
        edit(store);
    }
    if (!store.synchronize()) {
        return ::testing::AssertionFailure() << "the settings in " << config << " cannot be saved";
    }
    AIAPIKeyStore keys{.keychain = std::make_shared<SecretServiceKeychainItems>(
                           SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)})};
    if (!keys.saveKey(AIProvider::openAI, key).ok()) {
        return ::testing::AssertionFailure() << "the key cannot be kept in the keyring";
    }
    return ::testing::AssertionSuccess();
}

// Scripts the provider as a chain of tool calls driven by the last chat message. With two calls,
// the message containing line gets the first, its result gets the second, and the next result gets
// "Done.". The handler keeps a reference to results, which must outlive it, while line and calls
// are moved in. There must be at least one call, as the first is sent unconditionally.
void answerWithCommandChain(
    LoopbackHttpPeer& provider, std::string line, std::vector<std::string> calls, std::vector<std::string>& results)
{
    provider.setHandler(
        [&results, line = std::move(line), calls = std::move(calls)](const RecordedHttpRequest& request) {
            if (request.target.find("chat/completions") == std::string::npos) {
                return PeerResponse{404, {}, "{}"};
            }
            const std::string last = lastChatMessage(request.body);
            std::string text = "Done.";
            // Each call is JSON text already, so it is pasted in unquoted; chatReply escapes the
            // whole when it builds the reply.
            const auto command = [&](std::size_t i) { return "{\"halvane_tool\":" + calls[i] + "}"; };
            // The line is looked for before tool results, so it must be a text that no result
            // repeats, or the chain would start over. Clearing the results lets the same question
            // be asked again.
            if (last.find(line) != std::string::npos) {
                results.clear();
                text = command(0);
            } else if (last.find("tool result") != std::string::npos || last.find("Tool failed") != std::string::npos) {
                results.push_back(last);
                // The number of results so far is also the index of the next call: after one
                // result, call 1 follows. A failed tool counts as a result, so the chain moves on
                // and the test can inspect the failure.
                if (results.size() < calls.size()) {
                    text = command(results.size());
                }
            }
            return chatReply(text);
        });
}

} // namespace quillfen::testing
