// Starts of the built program: those that must end at once (without a display to show its windows on,
// and while another instance runs for the same user), and the starter's virtual screen.

#include "ProgramTestSupport.h"
#include "core/UniqueFd.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

// What a program prints on its standard output until it ends (or `timeout` passes).
std::string outputOf(Subprocess& process, std::chrono::milliseconds timeout = 30s)
{
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = process.readLine(200ms);
        if (line) {
            output += *line + "\n";
        } else if (!process.running()) {
            break;
        }
    }
    return output;
}

TEST(ProgramStartTest, WithoutAUsableDisplayItSaysSoAndEnds)
{
    ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    struct Case {
        const char* name;
        std::vector<std::string> settings; // NAME=value, after DISPLAY, WAYLAND_DISPLAY and the platform are unset
        std::vector<std::string> named; // what the message names
    };
    const std::vector<Case> cases = {
        {"no DISPLAY", {}, {"DISPLAY is not set", "\"xcb\""}},
        {"a DISPLAY without an X server", {"DISPLAY=:4093"}, {"\":4093\"", "\"xcb\""}},
        {"a Wayland session without XWayland", {"WAYLAND_DISPLAY=quillfen-no-compositor", "XDG_SESSION_TYPE=wayland"},
            {"\"quillfen-no-compositor\"", "\"wayland\"", "DISPLAY is not set"}},
        {"X11 chosen by QT_QPA_PLATFORM", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:4093"},
            {"QT_QPA_PLATFORM=\"xcb\"", "\":4093\""}},
        {"Wayland chosen by QT_QPA_PLATFORM", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=quillfen-no-compositor"},
            {"QT_QPA_PLATFORM=\"wayland\"", "\"quillfen-no-compositor\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory home;
        std::vector<std::string> arguments = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
            "QT_QPA_PLATFORM", "-u", "XDG_SESSION_TYPE"};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        arguments.insert(arguments.end(), {"/bin/sh", "-c", "exec \"$0\" 2>&1", testing::quillfenProgram});
        Subprocess program(arguments, testing::isolatedProgramEnvironment(home), true);
        const std::string output = outputOf(program);
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(1)) << output;
        EXPECT_NE(output.find("Zentrova needs a graphical session"), std::string::npos) << output;
        for (const std::string& text : c.named) {
            EXPECT_NE(output.find(text), std::string::npos) << "does not name " << text << ":\n" << output;
        }
        EXPECT_EQ(output.find("Reinstalling"), std::string::npos) << output;
    }

    // A platform without a display server needs none: the offscreen program starts its session.
    TemporaryDirectory home;
    auto environment = testing::isolatedProgramEnvironment(home);
    environment["QUILLFEN_UI_TEST_PRESS"] = "startSession";
    Subprocess offscreen({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                             testing::quillfenProgram},
        environment);
    const std::string assertions = environment.at("HALVANE_POWER_SIMULATION_DIR") + "/assertions";
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile(assertions).find("Zentrova active session") != std::string::npos || !offscreen.running();
        },
        60s));
    EXPECT_TRUE(offscreen.running());
    offscreen.kill(SIGTERM);
    EXPECT_EQ(offscreen.waitForExit(30s), std::optional<int>(0));
}

// `make run` on a machine without a display, at a user's first start: the starter makes a virtual
// screen, says where it saved a picture of it, and the picture shows what a user would see there (the
// first-run setup over the desktop), not a screen of one colour.
TEST(ProgramStartTest, WithoutADisplayTheStarterSavesAPictureOfTheVirtualScreen)
{
    ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    for (const char* tool : {"Xvfb", "openbox", "import", "xwininfo"}) {
        ASSERT_FALSE(findProgram(tool).empty()) << tool;
    }
    TemporaryDirectory home;
    auto environment = testing::isolatedProgramEnvironment(home);
    // No settings at all: the first start, with the first-run setup.
    std::filesystem::remove_all(home.file("config"));
    const std::string picture = home.file("screen.png");
    environment["QUILLFEN_SCREENSHOT"] = picture;
    Subprocess starter(
        {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "/bin/sh", "-c",
            "exec \"$0\" \"$1\" 2>&1", QUILLFEN_SOURCE_DIR + "/tools/run-quillfen", QUILLFEN_BINARY_DIR},
        environment, true);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (output.find("press Ctrl-C") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (const auto line = starter.readLine(200ms)) {
            output += *line + "\n";
        } else if (!starter.running()) {
            break;
        }
    }
    EXPECT_NE(output.find("Saved a picture of the screen to " + picture), std::string::npos) << output;
    starter.kill(SIGTERM);
    EXPECT_EQ(starter.waitForExit(30s), std::optional<int>(0)) << output;

    const QImage screen(QString::fromStdString(picture));
    ASSERT_FALSE(screen.isNull()) << output;
    EXPECT_EQ(screen.size(), QSize(1280, 800));
    std::set<QRgb> colours;
    for (int y = 0; y < screen.height() && colours.size() < 8; y += 7) {
        for (int x = 0; x < screen.width() && colours.size() < 8; x += 7) {
            colours.insert(screen.pixel(x, y));
        }
    }
    EXPECT_GE(colours.size(), 8U) << "a screen of " << colours.size() << " colours";
    std::filesystem::create_directories(QUILLFEN_BINARY_DIR + "/test-artifacts");
    std::filesystem::copy_file(picture, QUILLFEN_BINARY_DIR + "/test-artifacts/quillfen-first-start-screen.png",
        std::filesystem::copy_options::overwrite_existing);
}

// The name (WM_NAME) of the window that has the focus on `display`, as xprop shows it.
std::string activeWindowName(const testing::VirtualDisplay& display)
{
    Subprocess root({findProgram("xprop"), "-root", "_NET_ACTIVE_WINDOW"}, display.environment(), true);
    const std::string active = outputOf(root, 10s);
    const auto hash = active.find("# ");
    if (hash == std::string::npos) {
        return {};
    }
    const std::string id = active.substr(hash + 2, active.find_first_of(",\n", hash) - hash - 2);
    Subprocess name({findProgram("xprop"), "-id", id, "WM_NAME"}, display.environment(), true);
    return outputOf(name, 10s);
}

bool nameHasOwner(const std::string& busAddress, const std::string& name)
{
    Subprocess ask({findProgram("dbus-send"), "--bus=" + busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
                       "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
        {}, true);
    return outputOf(ask, 10s).find("boolean true") != std::string::npos;
}

TEST(ProgramStartTest, ASecondStartBringsTheFirstOnesWindowForwardAndEnds)
{
    ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    ASSERT_FALSE(findProgram("xprop").empty());
    ASSERT_FALSE(findProgram("xmessage").empty());

    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    struct Case {
        const char* name;
        bool withSessionBus;
        bool socketGone; // the first instance's socket is removed before the second start
    };
    for (const Case& c : {Case{"over the socket, with a session bus", true, false},
             Case{"over the session bus, the socket gone", true, true}, Case{"without a session bus", false, false}}) {
        SCOPED_TRACE(c.name);
        testing::VirtualDisplay display;
        ASSERT_TRUE(display.ready());
        TemporaryDirectory home;
        auto environment = testing::isolatedProgramEnvironment(home);
        environment.insert({{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}});
        if (c.withSessionBus) {
            environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
        }

        Subprocess first({testing::quillfenProgram}, environment);
        ASSERT_TRUE(waitUntil([&] { return activeWindowName(display).find("\"Zentrova\"") != std::string::npos; }, 60s))
            << "the first window did not come up";
        // Another window takes the focus.
        Subprocess cover(
            {findProgram("xmessage"), "-name", "cover", "covering the first window"}, display.environment());
        ASSERT_TRUE(waitUntil([&] { return activeWindowName(display).find("\"cover\"") != std::string::npos; }, 30s));

        if (c.withSessionBus) {
            // The first instance takes its name on the bus once it runs.
            EXPECT_TRUE(waitUntil([&] { return nameHasOwner(bus.address(), "com.quillfen.Halvane"); }, 30s));
        }
        if (c.socketGone) {
            ASSERT_EQ(::unlink(home.file("com.quillfen.Halvane/instance.socket").c_str()), 0);
        }
        Subprocess second({testing::quillfenProgram}, environment);
        EXPECT_EQ(second.waitForExit(60s), std::optional<int>(0)) << "the second start goes on beside the first";
        EXPECT_TRUE(waitUntil([&] { return activeWindowName(display).find("\"Zentrova\"") != std::string::npos; }, 30s))
            << "the first window was not brought forward: " << activeWindowName(display);
        EXPECT_TRUE(first.running());

        first.kill(SIGTERM);
        EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0));
        second.kill(SIGKILL);
    }
}

// The descriptors that process `pid` holds, and the processor time it has used (in clock ticks).
std::size_t descriptorCount(pid_t pid)
{
    std::error_code error;
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

long processorTicks(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::stol(field); // utime and stime
        }
    }
    return ticks;
}

// A first program on a virtual display with a profile of its own, its window up.
struct FirstInstance {
    testing::VirtualDisplay display;
    TemporaryDirectory home;
    std::map<std::string, std::string> environment;
    std::optional<Subprocess> first;

    void start(const std::map<std::string, std::string>& extra = {})
    {
        ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        ASSERT_TRUE(display.ready());
        environment = testing::isolatedProgramEnvironment(home);
        environment.insert({{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}});
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        first.emplace(std::vector<std::string>{testing::quillfenProgram}, environment);
        ASSERT_TRUE(
            waitUntil([&] { return activeWindowName(display).find("\"Zentrova\"") != std::string::npos; }, 60s));
    }

    // The same on the session bus `bus`, until the program holds its name there.
    void startOnBus(const testing::PrivateBus& bus)
    {
        ASSERT_TRUE(bus.ok());
        ASSERT_NO_FATAL_FAILURE(start({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
        ASSERT_TRUE(waitUntil([&] { return nameHasOwner(bus.address(), "com.quillfen.Halvane"); }, 30s));
    }
};

TEST(ProgramStartTest, AFloodOfConnectionsToTheInstanceSocketNeitherHoldsItNorStopsALaterStart)
{
    FirstInstance running;
    ASSERT_NO_FATAL_FAILURE(running.start());
    testing::VirtualDisplay& display = running.display;
    TemporaryDirectory& home = running.home;
    auto& environment = running.environment;
    Subprocess& first = *running.first;
    const std::string socketPath = home.file("com.quillfen.Halvane/instance.socket");
    ASSERT_TRUE(waitUntil([&] { return fileExists(socketPath); }, 30s));
    const std::size_t before = descriptorCount(first.pid());

    // A local process opens 400 connections (bounded): half say nothing, half send more than a request.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    std::vector<UniqueFd> flood;
    const std::string garbage(4096, 'x');
    const auto floodEnds = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; i < 400 && std::chrono::steady_clock::now() < floodEnds; ++i) {
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        timeval wait{0, 200'000};
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            continue;
        }
        if (i % 2 == 1) {
            [[maybe_unused]] const auto sent = ::send(socket.get(), garbage.data(), garbage.size(), MSG_NOSIGNAL);
        }
        flood.push_back(std::move(socket));
    }
    EXPECT_GT(flood.size(), 100u);

    // With the flood's connections still open, the program holds few of them and does not spin.
    EXPECT_TRUE(waitUntil([&] { return descriptorCount(first.pid()) <= before + 20; }, 10s))
        << descriptorCount(first.pid()) << " descriptors, " << before << " before the flood";
    // A spinning program is busy in every second; one still finishing its start's work is not, so the
    // quietest of three seconds counts.
    long quietest = std::numeric_limits<long>::max();
    for (int second = 0; second < 3 && quietest >= ::sysconf(_SC_CLK_TCK) / 2; ++second) {
        const long ticks = processorTicks(first.pid());
        const auto measured = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - measured > 1s; }, 5s));
        quietest = std::min(quietest, processorTicks(first.pid()) - ticks);
    }
    EXPECT_LT(quietest, ::sysconf(_SC_CLK_TCK) / 2) << "under half of a core";

    // A later start still reaches the first.
    Subprocess cover({findProgram("xmessage"), "-name", "cover", "covering the first window"}, display.environment());
    ASSERT_TRUE(waitUntil([&] { return activeWindowName(display).find("\"cover\"") != std::string::npos; }, 30s));
    Subprocess second({testing::quillfenProgram}, environment);
    EXPECT_EQ(second.waitForExit(60s), std::optional<int>(0));
    EXPECT_TRUE(waitUntil([&] { return activeWindowName(display).find("\"Zentrova\"") != std::string::npos; }, 30s));
    flood.clear();
    EXPECT_TRUE(first.running());
    first.kill(SIGTERM);
    EXPECT_EQ(first.waitForExit(90s), std::optional<int>(0));
}

// A local program sends the instance's bus object calls of a signature Activate does not take, one of
// them of 100 MB (more than the bus connection held at once before): they are refused, the program's
// bus connection still answers, and the program ends within seconds of SIGTERM.
TEST(ProgramStartTest, ALargeCallToTheBusObjectIsRefusedAndLeavesTheBusAnswering)
{
    testing::PrivateBus bus;
    FirstInstance running;
    ASSERT_NO_FATAL_FAILURE(running.startOnBus(bus));
    Subprocess& first = *running.first;

    const std::string caller = R"(
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
instance = bus.get_object('com.quillfen.Halvane', '/com/quillfen/Halvane', introspect=False)
activate = instance.get_dbus_method('Activate', 'com.quillfen.Halvane.Instance')
for name, arguments, signature, timeout in (('small wrong', (7,), 'i', 10), ('large', ('x' * 100000000,), 's', 60),
                                            ('plain', (), '', 5), ('plain again', (), '', 5)):
    try:
        activate(*arguments, signature=signature, timeout=timeout)
        print(name + ': answered', flush=True)
    except dbus.DBusException as error:
        print(name + ': ' + error.get_dbus_name(), flush=True)
)";
    Subprocess call({"/usr/bin/python3", "-c", caller, bus.address()}, {}, true);
    const std::string answers = outputOf(call, 120s);
    // Refused as a method the object does not have with that signature.
    EXPECT_NE(answers.find("small wrong: org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos) << answers;
    EXPECT_NE(answers.find("large: org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos) << answers;
    EXPECT_NE(answers.find("plain: answered"), std::string::npos) << answers;
    EXPECT_NE(answers.find("plain again: answered"), std::string::npos) << answers;
    EXPECT_TRUE(nameHasOwner(bus.address(), "com.quillfen.Halvane"));

    ASSERT_TRUE(first.running());
    const auto asked = std::chrono::steady_clock::now();
    first.kill(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    // The name went with the program.
    EXPECT_TRUE(waitUntil([&] { return !nameHasOwner(bus.address(), "com.quillfen.Halvane"); }, 10s));
}

// Local programs flood the program's session-bus connections (found by the process id, as any program
// can) from two connections with small signals it does not follow, while another sends the instance's object 20 calls
// of 100 MB: the program holds at most a few of the large calls at a time, and it ends within 5 s of SIGTERM, the flood
// still going.
TEST(ProgramStartTest, AFloodWithLargeCallsOnTheSessionBusNeitherPilesUpNorHoldsTheEnd)
{
    testing::PrivateBus bus;
    FirstInstance running;
    ASSERT_NO_FATAL_FAILURE(running.startOnBus(bus));
    Subprocess& first = *running.first;

    // Each sender is a process of its own, so that none waits for another.
    const std::string flooder = testing::programConnectionsPython() + R"(
import dbus.lowlevel, time
address, pid = sys.argv[1], int(sys.argv[2])
bus = dbus.bus.BusConnection(address)
targets = program_connections(bus, pid)
print('connections %d' % len(targets), flush=True)
count = 0
while True:
    for target in targets:
        signal = dbus.lowlevel.SignalMessage('/org/example/Flood', 'org.example.Flood', 'Changed')
        signal.set_destination(target)
        signal.append('flood', dbus.UInt32(count), signature='sv')
        bus.send_message(signal)
    count += 1
    if count % 200 == 0:
        # Some thousands a second: the bus itself passes a large call slowly beside a flood it cannot keep up with.
        bus.flush()
        time.sleep(0.05)
)";
    const long long before = testing::residentBytes(first.pid(), "VmRSS");
    testing::writeFile("/proc/" + std::to_string(first.pid()) + "/clear_refs", "5");
    std::vector<std::unique_ptr<Subprocess>> floods;
    for (int connection = 0; connection < 2; ++connection) {
        floods.push_back(std::make_unique<Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-c", flooder, bus.address(), std::to_string(first.pid())},
            std::map<std::string, std::string>{}, true));
        const auto found = floods.back()->readLine(60s);
        ASSERT_TRUE(found.has_value());
        EXPECT_NE(*found, "connections 0") << "the flood finds the program's connections";
    }
    const auto large = testing::largeCallsToTheProgram(bus.address(), first.pid(), 20, false);
    ASSERT_TRUE(large);
    ASSERT_TRUE(large->writeLine("send"));
    std::string said;
    bool sent = false;
    long long peak = 0;
    const auto callsEnd = std::chrono::steady_clock::now() + 200s;
    while (!sent && large->running() && std::chrono::steady_clock::now() < callsEnd) {
        if (const auto line = large->readLine(200ms)) {
            said += *line + "\n";
            sent = *line == "sent 20";
        }
        peak = std::max(peak, testing::residentBytes(first.pid(), "VmHWM"));
    }
    ASSERT_TRUE(sent) << said;
    // The bus holds what it could not pass yet (up to its bound for the program's connection, over which
    // it refuses more); the program reads it all and then answers a plain Activate.
    const bool answered = waitUntil(
        [&] {
            Subprocess plain(
                {findProgram("dbus-send"), "--bus=" + bus.address(), "--print-reply", "--reply-timeout=20000",
                    "--dest=com.quillfen.Halvane", "/com/quillfen/Halvane", "com.quillfen.Halvane.Instance.Activate"},
                {}, true);
            said += outputOf(plain, 30s);
            peak = std::max(peak, testing::residentBytes(first.pid(), "VmHWM"));
            return plain.waitForExit(10s) == std::optional<int>(0);
        },
        180s);
    EXPECT_TRUE(answered) << said;
    // A few calls at once at most: each is 100 MB as it is read, and the sanitizer keeps some freed ones.
    EXPECT_LT(peak - before, 900LL * 1024 * 1024)
        << "the program's resident memory rose by " << (peak - before) / 1048576 << " MB";

    ASSERT_TRUE(first.running());
    const auto asked = std::chrono::steady_clock::now();
    first.kill(SIGTERM);
    EXPECT_EQ(first.waitForExit(60s), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    floods.clear();
    EXPECT_TRUE(waitUntil([&] { return !nameHasOwner(bus.address(), "com.quillfen.Halvane"); }, 10s));
}

// A program owns the tray watcher's name on the session bus and never answers: the window comes and
// answers (a later start's request, which the main thread takes) as it does without one.
TEST(ProgramStartTest, ATrayWatcherThatNeverAnswersHoldsNeitherTheWindowNorTheProgram)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    Subprocess watcher({"/usr/bin/python3", "-c",
                           "import dbus, sys, time\n"
                           "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                           "bus.request_name('org.kde.StatusNotifierWatcher')\n"
                           "print('owned', flush=True)\n"
                           "time.sleep(3600)\n",
                           bus.address()},
        {}, true);
    ASSERT_EQ(watcher.readLine(30s), std::optional<std::string>("owned"));

    FirstInstance running;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(running.startOnBus(bus));
    const auto windowAfter = std::chrono::steady_clock::now() - started;
    Subprocess& first = *running.first;
    // The main thread answers a later start at once, well within the watcher's 25 s: the socket's
    // answer comes from it.
    Subprocess cover(
        {findProgram("xmessage"), "-name", "cover", "covering the first window"}, running.display.environment());
    ASSERT_TRUE(
        waitUntil([&] { return activeWindowName(running.display).find("\"cover\"") != std::string::npos; }, 30s));
    const auto asked = std::chrono::steady_clock::now();
    Subprocess second({testing::quillfenProgram}, running.environment);
    EXPECT_EQ(second.waitForExit(60s), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 12s)
        << "the window came after " << std::chrono::duration<double>(windowAfter).count() << " s";
    EXPECT_TRUE(
        waitUntil([&] { return activeWindowName(running.display).find("\"Zentrova\"") != std::string::npos; }, 30s));

    first.kill(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0));
}

// Without a usable run-time folder (none given and the fallback planted by another), a start on
// another session bus, or on none, cannot reach the running program: the profile's lock refuses it,
// whether the running program had a run-time folder or not.
TEST(ProgramStartTest, WithoutARunTimeFolderAStartOnAnotherBusIsRefusedByTheProfileLock)
{
    const std::string refusal = "Zentrova is already running with this profile";
    for (const bool firstHasRunTimeFolder : {true, false}) {
        SCOPED_TRACE(firstHasRunTimeFolder ? "the running program has a run-time folder" : "neither has one");
        testing::PrivateBus firstBus;
        ASSERT_TRUE(firstBus.ok());
        FirstInstance running;
        // No run-time folder: XDG_RUNTIME_DIR's is a file, and so is the fallback in the temporary folder.
        const std::string planted = running.home.file("planted");
        std::filesystem::create_directories(planted);
        testing::writeFile(planted + "/com.quillfen.Halvane", "planted");
        testing::writeFile(planted + "/com.quillfen.Halvane-" + std::to_string(::getuid()), "planted");
        std::map<std::string, std::string> withoutFolder{{"XDG_RUNTIME_DIR", planted}, {"TMPDIR", planted}};
        auto firstEnvironment = firstHasRunTimeFolder ? std::map<std::string, std::string>{} : withoutFolder;
        firstEnvironment["DBUS_SESSION_BUS_ADDRESS"] = firstBus.address();
        ASSERT_NO_FATAL_FAILURE(running.start(firstEnvironment));
        Subprocess& first = *running.first;
        ASSERT_TRUE(waitUntil([&] { return nameHasOwner(firstBus.address(), "com.quillfen.Halvane"); }, 30s));

        // The second start's session bus has a notification server, which shows the refusal.
        testing::PrivateBus otherBus;
        ASSERT_TRUE(otherBus.ok());
        Subprocess server({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"},
            {{"DBUS_SESSION_BUS_ADDRESS", otherBus.address()}});
        ASSERT_TRUE(waitUntil([&] { return nameHasOwner(otherBus.address(), "org.freedesktop.Notifications"); }, 20s));
        auto environment = running.environment;
        for (const auto& [name, value] : withoutFolder) {
            environment[name] = value;
        }
        environment["DBUS_SESSION_BUS_ADDRESS"] = otherBus.address();
        Subprocess second({"/bin/sh", "-c", "exec \"$0\" 2>&1", testing::quillfenProgram}, environment, true);
        const std::string said = outputOf(second, 60s);
        EXPECT_EQ(second.waitForExit(10s), std::optional<int>(1)) << said;
        EXPECT_NE(said.find(refusal), std::string::npos) << said;
        EXPECT_FALSE(nameHasOwner(otherBus.address(), "com.quillfen.Halvane"));

        EXPECT_TRUE(first.running());
        first.kill(SIGTERM);
        EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0));
    }
}

// A second program on the same profile from another session says why it ends where a user started
// from a menu sees it: on its standard error, and through the desktop's notification server, or in a
// dialog on the screen where no server answers.
TEST(ProgramStartTest, ASecondProgramOnTheSameProfileInAnotherSessionSaysSoAndEnds)
{
    FirstInstance running;
    ASSERT_NO_FATAL_FAILURE(running.start());
    TemporaryDirectory& home = running.home;
    Subprocess& first = *running.first;
    const std::string refusal = "Zentrova is already running with this profile";

    // The same profile from another session: another run-time folder.
    std::filesystem::create_directories(home.file("other-session"));
    ::chmod(home.file("other-session").c_str(), 0700);
    auto environment = running.environment;
    environment["XDG_RUNTIME_DIR"] = home.file("other-session");

    {
        SCOPED_TRACE("a notification server on the session bus");
        testing::PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        const std::string calls = home.file("notifications.log");
        Subprocess server({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", calls},
            {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        ASSERT_TRUE(waitUntil(
            [&] {
                Subprocess ask({"/usr/bin/dbus-send", "--bus=" + bus.address(), "--print-reply",
                                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"},
                    {}, true);
                return outputOf(ask, 5s).find("boolean true") != std::string::npos;
            },
            20s))
            << "python3-dbusmock's notification daemon did not start";
        auto withBus = environment;
        withBus["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
        Subprocess second({"/bin/sh", "-c", "exec \"$0\" 2>&1", testing::quillfenProgram}, withBus, true);
        const std::string said = outputOf(second, 60s);
        EXPECT_EQ(second.waitForExit(10s), std::optional<int>(1)) << said;
        EXPECT_NE(said.find(refusal), std::string::npos) << said;
        const std::string log = readFile(calls);
        EXPECT_NE(log.find("Notify"), std::string::npos) << log;
        EXPECT_NE(log.find(refusal), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("no notification server: a dialog");
        Subprocess second({"/bin/sh", "-c", "exec \"$0\" 2>&1", testing::quillfenProgram}, environment, true);
        std::string dialog;
        ASSERT_TRUE(waitUntil(
            [&] {
                Subprocess search({findProgram("xdotool"), "search", "--onlyvisible", "--pid",
                                      std::to_string(second.pid()), "--name", "^Zentrova$"},
                    running.display.environment(), true);
                dialog = outputOf(search, 10s);
                return !dialog.empty();
            },
            60s))
            << "the second program shows no dialog";
        dialog = dialog.substr(0, dialog.find('\n'));
        // Once it is drawn, the user reads it and presses Return on it.
        testing::commandOutput(
            {findProgram("xdotool"), "windowactivate", "--sync", dialog}, running.display.environment());
        ASSERT_TRUE(waitUntil(
            [&] { return activeWindowName(running.display).find("\"Zentrova\"") != std::string::npos; }, 20s));
        std::this_thread::sleep_for(2s);
        std::filesystem::create_directories(QUILLFEN_BINARY_DIR + "/test-artifacts");
        const std::string shot = QUILLFEN_BINARY_DIR + "/test-artifacts/quillfen-profile-in-use-dialog.png";
        ASSERT_TRUE(waitUntil(
            [&] {
                testing::commandOutput({findProgram("import"), "-window", "root", shot}, running.display.environment());
                return fileExists(shot);
            },
            10s));
        EXPECT_TRUE(second.running()) << "the dialog waits for the user";
        testing::commandOutput({findProgram("xdotool"), "key", "Return"}, running.display.environment());
        const std::string said = outputOf(second, 60s);
        EXPECT_EQ(second.waitForExit(30s), std::optional<int>(1)) << said;
        EXPECT_NE(said.find(refusal), std::string::npos) << said;
    }
    EXPECT_TRUE(first.running());
    first.kill(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0));
}

} // namespace
} // namespace quillfen
