// Journeys through the built program on a desktop whose settings portal is a program of the test's
// own: it owns the portal's name on the session bus before the program starts, answers the colour
// scheme's reads and, when told, sends a flood of SettingChanged signals from its own connection.
// Another program without the name floods the same signal, to everyone and to the program's
// connections alone; another sends the program's names calls of 100 MB. The program follows the
// desktop's colour scheme with its wallpaper on the X root window, which is how the test reads what
// the program took: the main thread answers the window manager's pings within 0.5 s throughout, the
// program ends on the portal's last value and takes none of the stranger's, its resident memory stays
// bounded, and it ends within 5 s of SIGTERM while a flood still goes on.
//
// Resident memory under the address sanitizer: its quarantine keeps up to 256 MB of freed blocks
// resident, which would hide what the program itself holds. The program runs here with a quarantine of
// 8 MB, so that what is freed is given back as without the sanitizer and the growth over the start's
// resident size is the program's own (its shadow memory adds an eighth of what it touches).

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {
namespace settingfloodjourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

// The portal (role "portal": it owns org.freedesktop.portal.Desktop and answers ReadOne and Read of the
// colour scheme with the last value it sent, light before any) or a stranger (role "stranger": no name,
// no object). Each line "flood COUNT LAST" on its standard input sends COUNT SettingChanged signals of
// the colour scheme, alternating no preference and light (both a light wallpaper) and the last one LAST,
// and says "sent COUNT" once the bus has taken them; a stranger sends every other signal to one of the
// connections of the process PID alone. It waits for the bus every thousand signals, so that what it
// sends is the bus's and the program's to hold, not its own.
constexpr const char* settingsPeer = R"(
import dbus.lowlevel, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
address, role, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
bus = dbus.bus.BusConnection(address)
PATH = '/org/freedesktop/portal/desktop'
SETTINGS = 'org.freedesktop.portal.Settings'
state = {'scheme': 2}


class Portal(dbus.service.Object):
    def value(self, namespace, key):
        if (namespace, key) != ('org.freedesktop.appearance', 'color-scheme'):
            raise dbus.exceptions.DBusException('Requested setting not found',
                                                name='org.freedesktop.portal.Error.NotFound')
        return dbus.UInt32(state['scheme'])

    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v')
    def ReadOne(self, namespace, key):
        return self.value(namespace, key)

    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v')
    def Read(self, namespace, key):
        return dbus.UInt32(self.value(namespace, key), variant_level=2)


def wait_for_bus():
    bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetId', '', ())


def flood(count, last):
    targets = program_connections(bus, pid) if role == 'stranger' else []
    for number in range(count):
        signal = dbus.lowlevel.SignalMessage(PATH, SETTINGS, 'SettingChanged')
        if targets and number % 2 == 1:
            signal.set_destination(targets[(number // 2) % len(targets)])
        value = last if number == count - 1 else (0, 2)[number % 2]
        signal.append('org.freedesktop.appearance', 'color-scheme', dbus.UInt32(value), signature='ssv')
        bus.send_message(signal)
        if number % 1000 == 999:
            wait_for_bus()
    if role == 'portal':
        state['scheme'] = last
    wait_for_bus()
    print('sent %d' % count, flush=True)


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 3 and words[0] == 'flood':
        flood(int(words[1]), int(words[2]))
    return True


if role == 'portal':
    Portal(bus, PATH)
    bus.request_name('org.freedesktop.portal.Desktop', dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print('ready', flush=True)
loop.run()
)";

constexpr int floodSignals = 200000;
constexpr long long residentBound = 100LL * 1024 * 1024;
constexpr unsigned preferDark = 1;
constexpr unsigned preferLight = 2;
// The wallpaper that follows the desktop's appearance, dark and light, at the root window's corner.
constexpr std::uint32_t darkGray = 0x26292e;
constexpr std::uint32_t lightGray = 0xebebe8;

class SettingFloodJourneyTest : public testing::ProgramDesktopJourney {
protected:
    void SetUp() override
    {
        testing::ProgramDesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        portal = startSettingsPeer("portal", 0);
        ASSERT_TRUE(portal);
        const auto folders = testing::makeProfileFolders(home);
        testing::writeFile(folders.config + "/com.quillfen.Halvane.json", testing::plainWallpaperFollowingTheDesktop);
        program = testing::startProgram(home, *desktop, log,
            {{"XDG_CURRENT_DESKTOP", ""}, {"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=8"}});
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(log);
        probe = std::make_unique<testing::PingProbe>(desktop->display.name());
        ASSERT_TRUE(testing::serveUntil([&] { return probe->findWindow(); }, 10s));
        // The portal's light at the start.
        ASSERT_TRUE(testing::serveUntil([&] { return wallpaper() == lightGray; }, 30s))
            << std::hex << wallpaper() << "\n"
            << readFile(log);
        before = testing::residentBytes(program->pid(), "VmRSS");
        testing::writeFile("/proc/" + std::to_string(program->pid()) + "/clear_refs", "5");
    }

    void TearDown() override
    {
        probe.reset();
        strangers.clear();
        portal.reset();
        if (program && program->running()) {
            program->kill(SIGKILL);
        }
        program.reset();
        testing::ProgramDesktopJourney::TearDown();
    }

    // The settings peer of `role`, once it is on the bus; `pid` is the program's for a stranger.
    std::unique_ptr<Subprocess> startSettingsPeer(const std::string& role, pid_t pid)
    {
        auto peer = std::make_unique<Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-c", testing::programConnectionsPython() + settingsPeer,
                testing::ProgramDesktop::sessionBus(), role, std::to_string(pid)},
            std::map<std::string, std::string>{}, true, true);
        if (peer->readLine(60s) != std::optional<std::string>("ready")) {
            ADD_FAILURE() << "the " << role << " did not come on the bus";
            return nullptr;
        }
        return peer;
    }

    std::uint32_t wallpaper() const { return testing::rootWindowPixel(desktop->display.name(), 5, 5); }

    // Pings the program's window (each ping once the last is answered), reads its peak resident size and runs
    // `onTick`, until `done` holds (at most `limit`); whether it held. `done` may wait a moment for a line
    // of a peer's.
    bool watchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        // The bound grows with the machine's load, as the journeys' waits do.
        const auto end = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::milliseconds>(limit * testing::machineLoadFactor());
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || !program->running()) {
                return false;
            }
            const auto answer = probe->ping(2s);
            ++pings;
            if (!answer) {
                ++unanswered;
            } else {
                slowest = std::max(slowest, *answer);
            }
            peak = std::max(peak, testing::residentBytes(program->pid(), "VmHWM"));
            if (onTick) {
                onTick();
            }
            // The probe's pace, not a wait: the next ping goes a twentieth of a second later.
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Whether `peer` has said that it sent its flood, waiting a tenth of a second for it.
    static std::function<bool()> saidSent(Subprocess& peer, bool& sent)
    {
        return [&peer, &sent] {
            if (!sent) {
                const auto line = peer.readLine(100ms);
                sent = line.has_value() && line->rfind("sent ", 0) == 0;
            }
            return sent;
        };
    }

    // The main thread answered every ping of the watch, each within 0.5 s (on a machine of its own; a loaded
    // one gives a sanitized program's thread less time, up to four times as long).
    void expectAnswering(const char* during)
    {
        SCOPED_TRACE(during);
        EXPECT_GT(pings, 0);
        EXPECT_EQ(unanswered, 0) << "of " << pings << " pings; the slowest answered in " << slowest.count() << " ms";
        EXPECT_LT(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(500ms * testing::machineLoadFactor()));
    }

    // SIGTERM ends the program within 5 s, the portal's flood and a stranger's still going, and with
    // `largeCalls` 20 more calls of 100 MB to the program's names on their way.
    void expectEndWithinFiveSecondsOfSigterm(bool largeCalls = false)
    {
        auto flooding = startSettingsPeer("stranger", program->pid());
        ASSERT_TRUE(flooding);
        std::unique_ptr<Subprocess> calls;
        if (largeCalls) {
            calls = testing::largeCallsToTheProgram(testing::ProgramDesktop::sessionBus(), program->pid(), 20);
            ASSERT_TRUE(calls);
            ASSERT_TRUE(calls->writeLine("send"));
        }
        ASSERT_TRUE(flooding->writeLine("flood 2000000 1"));
        ASSERT_TRUE(portal->writeLine("flood 2000000 1"));
        const int flooded = pings;
        ASSERT_TRUE(watchUntil([&] { return pings >= flooded + 20; }, 60s));
        ASSERT_TRUE(program->running());
        const auto asked = std::chrono::steady_clock::now();
        program->kill(SIGTERM);
        EXPECT_EQ(program->waitForExit(60s), std::optional<int>(0)) << readFile(log);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << readFile(log);
    }

    TemporaryDirectory home;
    const std::string log = home.file("program.log");
    std::unique_ptr<Subprocess> portal;
    std::vector<std::unique_ptr<Subprocess>> strangers;
    std::unique_ptr<Subprocess> program;
    std::unique_ptr<testing::PingProbe> probe;
    long long before = 0;
    long long peak = 0;
    int pings = 0;
    int unanswered = 0;
    std::chrono::milliseconds slowest{0};
    std::function<void()> onTick;
};

// 200,000 changes from the portal end on its last value; 200,000 from a program that does not own the
// portal's name change nothing, and the portal's own change after them is taken.
TEST_F(SettingFloodJourneyTest, AFloodFromThePortalEndsOnItsLastValueAndOneFromAnotherProgramChangesNothing)
{
    // Only the last of the portal's values is dark: the dark wallpaper is the flood's end taken.
    bool sent = false;
    ASSERT_TRUE(portal->writeLine("flood " + std::to_string(floodSignals) + " " + std::to_string(preferDark)));
    EXPECT_TRUE(watchUntil(saidSent(*portal, sent), 300s));
    EXPECT_TRUE(watchUntil([&] { return wallpaper() == darkGray; }, 60s)) << std::hex << wallpaper();
    expectAnswering("the portal's flood");
    EXPECT_LT(peak - before, residentBound) << "the resident memory rose by " << (peak - before) / 1048576 << " MB";

    // Every value of the stranger's but its last would make the wallpaper light: it stays dark until the
    // portal itself says light.
    strangers.push_back(startSettingsPeer("stranger", program->pid()));
    ASSERT_TRUE(strangers.back());
    bool strangerSent = false;
    int lightSeen = 0;
    onTick = [&] { lightSeen += wallpaper() == lightGray ? 1 : 0; };
    ASSERT_TRUE(
        strangers.back()->writeLine("flood " + std::to_string(floodSignals) + " " + std::to_string(preferDark)));
    EXPECT_TRUE(watchUntil(saidSent(*strangers.back(), strangerSent), 300s));
    // The wallpaper is watched a second longer, for what the program may still have been taking in.
    const int afterStranger = pings;
    EXPECT_TRUE(watchUntil([&] { return pings >= afterStranger + 20; }, 60s));
    onTick = {};
    EXPECT_EQ(lightSeen, 0) << "the stranger's values were taken";
    ASSERT_TRUE(portal->writeLine("flood 1 " + std::to_string(preferLight)));
    EXPECT_TRUE(watchUntil([&] { return wallpaper() == lightGray; }, 60s)) << std::hex << wallpaper();
    expectAnswering("the stranger's flood");
    EXPECT_LT(peak - before, residentBound) << "the resident memory rose by " << (peak - before) / 1048576 << " MB";
    desktop->keepPicture("setting-flood-light.png");

    expectEndWithinFiveSecondsOfSigterm();
}

// The portal's flood and a stranger's at once, while another program sends 20 calls of 100 MB to the
// program's names (its instance's name and each of its connections): the program reads and lets go of
// each call as it comes, so that its resident memory is back within 100 MB of the start once they are
// read (a few calls at most are held at once), and it ends on the portal's last value.
TEST_F(SettingFloodJourneyTest, TheSameFloodsWithLargeCallsToTheProgramsNamesNeitherPileUpNorHoldTheEnd)
{
    auto calls = testing::largeCallsToTheProgram(testing::ProgramDesktop::sessionBus(), program->pid(), 20);
    ASSERT_TRUE(calls);
    strangers.push_back(startSettingsPeer("stranger", program->pid()));
    ASSERT_TRUE(strangers.back());
    ASSERT_TRUE(portal->writeLine("flood " + std::to_string(floodSignals) + " " + std::to_string(preferDark)));
    ASSERT_TRUE(
        strangers.back()->writeLine("flood " + std::to_string(floodSignals) + " " + std::to_string(preferLight)));
    ASSERT_TRUE(calls->writeLine("send"));
    bool portalSent = false;
    bool strangerSent = false;
    bool callsSent = false;
    const auto portalDone = saidSent(*portal, portalSent);
    const auto strangerDone = saidSent(*strangers.back(), strangerSent);
    const auto callsDone = saidSent(*calls, callsSent);
    EXPECT_TRUE(watchUntil(
        [&] {
            portalDone();
            strangerDone();
            callsDone();
            return portalSent && strangerSent && callsSent;
        },
        300s))
        << "portal " << portalSent << ", stranger " << strangerSent << ", calls " << callsSent;
    // The program has read every call to its instance once the instance answers a plain Activate after
    // them (the bus refuses one while the instance's queue there is full).
    bool answered = false;
    EXPECT_TRUE(watchUntil(
        [&] {
            const auto activation = testing::activateInstance(testing::ProgramDesktop::sessionBus());
            answered = watchUntil([&] { return !activation->running(); }, 60s)
                && activation->waitForExit(10s) == std::optional<int>(0);
            return answered;
        },
        180s))
        << readFile(log);
    EXPECT_TRUE(watchUntil([&] { return wallpaper() == darkGray; }, 60s)) << std::hex << wallpaper();
    expectAnswering("the floods and the large calls");
    // Each call is let go once it is read: the program's resident memory comes back within 100 MB of the
    // start.
    long long after = 0;
    EXPECT_TRUE(watchUntil(
        [&] {
            after = testing::residentBytes(program->pid(), "VmRSS");
            return after - before < residentBound;
        },
        60s))
        << "the resident memory rose by " << (after - before) / 1048576 << " MB";
    // While they come, a few calls at most are held at once: a connection reading one holds it in its read
    // buffer as it grows and in the message made of it, and the program has several connections on the bus.
    EXPECT_LT(peak - before, 900LL * 1024 * 1024)
        << "the resident memory peaked " << (peak - before) / 1048576 << " MB over the start";

    expectEndWithinFiveSecondsOfSigterm(true);
}

} // namespace settingfloodjourney
} // namespace quillfen
