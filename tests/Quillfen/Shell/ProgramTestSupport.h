#pragma once

#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestKeyring.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {
class SettingsStore;
}

struct xcb_connection_t;

// Helpers for the tests that start the built program itself.
namespace quillfen::testing {

// The built application.
inline const std::string quillfenProgram = QUILLFEN_BINARY_DIR + "/bin/quillfen";

// The environment of a program run kept inside `home`: its settings (of a user past the first-run
// tour, with their own wallpaper), data and run-time folder, the
// simulated power machine (`home`/machine, made here), and no session bus (a test that wants one sets
// DBUS_SESSION_BUS_ADDRESS over the entry).
std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home);

// Runs this process's event loop (a loopback peer answers on it) until `condition` holds or `timeout`
// passes, the timeout stretched by the machine's load per processor (up to four times); the last answer.
bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// What a command prints on its standard output (all of it, once it ended).
std::string outputOf(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);

// What a user and assistive technologies do with the running program, through the tools run with
// `environment` (the program's session bus and display): the places of its showing widgets of `role`
// named `name` ("*": any), as the accessibility tree lists them; the same with the text each shows (its
// text contents, or its name when it has none); every showing widget (for a failure's message); a press
// of the pointer's first button in the middle of `place`, typed text and keys (XTEST).
std::vector<QRect> shownWidgets(
    const std::map<std::string, std::string>& environment, const std::string& role, const std::string& name);
std::vector<std::pair<QRect, std::string>> shownWidgetTexts(
    const std::map<std::string, std::string>& environment, const std::string& role, const std::string& name);
std::string shownWidgetList(const std::map<std::string, std::string>& environment);
// The place of the first showing widget of `role` named `name`, once one shows within `timeout`.
std::optional<QRect> waitForShownWidget(const std::map<std::string, std::string>& environment, const std::string& role,
    const std::string& name, std::chrono::milliseconds timeout);
void clickAt(const std::map<std::string, std::string>& environment, const QRect& place);
void typeText(const std::map<std::string, std::string>& environment, const std::string& text);
void pressKeys(const std::map<std::string, std::string>& environment, const std::string& keys);

// The accessibility bus of a desktop session (at-spi's bus launcher on the session bus at `busAddress`
// for the display `display`), through which a test reads a program's widgets as assistive technologies
// do; ended with the object.
class AccessibilityBus {
public:
    AccessibilityBus(const std::string& busAddress, const std::string& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

private:
    Subprocess m_launcher;
};

// The desktop session the program runs in: a display of `screen` with its window manager, the session
// bus with an unlocked keyring and the accessibility bus (through which a test finds the program's
// widgets, as assistive technologies do), a sound server with a null sink and the loopback provider of
// the user's assistant. What a user does there goes through XTEST.
struct ProgramDesktop {
    explicit ProgramDesktop(QSize screen);
    ~ProgramDesktop();
    ProgramDesktop(const ProgramDesktop&) = delete;
    ProgramDesktop& operator=(const ProgramDesktop&) = delete;

    TestKeyring keyring; // its bus is the session bus
    PrivateSoundServer sound;
    VirtualDisplay display;
    AccessibilityBus accessibility;
    LoopbackHttpPeer provider;

    bool ready() { return keyring.ready() && sound.ready() && display.ready() && provider.listening(); }
    static std::string sessionBus();
    // The session's bus, sound server and display, for the program and the tools that reach it.
    std::map<std::string, std::string> environment() const;

    // The places on the screen of the program's showing widgets of `role` named `name` ("*": any).
    std::vector<QRect> widgets(const std::string& role, const std::string& name) const;
    // The showing widgets of `role` named `name` ("*": any) with the text each shows: its text contents,
    // or its name when it has none.
    std::vector<std::pair<QRect, std::string>> shownTexts(const std::string& role, const std::string& name) const;
    // The place of the first showing widget of `role` named `name`, once one shows within `timeout`.
    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const;
    // Every showing widget, as the accessibility tree lists it (for a failure's message).
    std::string widgetList() const;

    // The pointer moves to the middle of `place` and presses its first button there.
    void click(const QRect& place) const;
    void type(const std::string& text) const;
    void key(const std::string& keys) const;
    // A picture of the whole screen, kept as the test's artifact; where it is kept.
    std::string keepPicture(const std::string& name) const;

    // xcompmgr as the display's compositing manager, which blends translucent windows over what is below
    // (ended with the desktop); true once it holds the screen's compositing manager selection.
    bool startCompositor();
    bool compositorSelectionOwned() const;
    std::unique_ptr<Subprocess> compositor;
};

// A journey's test: a desktop session of its own (`desktop`, a screen of 1600 x 1400) made before each
// test, which is skipped where the desktop's tools or the keyring daemon are missing.
class ProgramDesktopJourney : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { desktop.reset(); }

    std::unique_ptr<ProgramDesktop> desktop;
};

// The program's windows as the X server's window tree lists them (pop-ups too, which the accessibility
// tree does not list): each one's title ("" without one) and place on the screen.
struct ProgramWindow {
    std::string title;
    QRect place;
};
std::vector<ProgramWindow> programWindows(const ProgramDesktop& desktop);

// A world a journey of the user's kept work runs in: the program's locale (its LANG and LC_ALL) and
// whether a compositing manager blends its windows.
struct JourneyWorld {
    const char* name;
    const char* locale;
    bool composited;
};

// The worlds such a journey runs in: the C locale on bare X, and a German locale (a decimal comma, dates
// written day first) under a compositing manager.
inline constexpr JourneyWorld journeyWorlds[]
    = {{"BareX", "C", false}, {"GermanUnderACompositor", "de_DE.UTF-8", true}};
std::string journeyWorldName(const ::testing::TestParamInfo<JourneyWorld>& info);
inline void PrintTo(const JourneyWorld& world, std::ostream* out)
{
    *out << world.name;
}

// A journey's test run in each world of `journeyWorlds` (INSTANTIATE_TEST_SUITE_P with
// ::testing::ValuesIn(journeyWorlds), journeyWorldName): the desktop session of ProgramDesktopJourney, its
// compositing manager started where the world has one; skipped where the locale is not generated or the
// compositing manager is missing.
class ProgramDesktopWorldJourney : public ::testing::TestWithParam<JourneyWorld> {
protected:
    void SetUp() override;
    void TearDown() override { desktop.reset(); }
    // The world's locale, to set over the program's environment.
    std::map<std::string, std::string> worldEnvironment() const;

    std::unique_ptr<ProgramDesktop> desktop;
};

// How long a program's main thread takes to answer a window manager's ping (_NET_WM_PING) on one of its
// windows on `display`: a program answers it by sending it back to the root window, from the thread that
// takes its window's events.
class PingProbe {
public:
    explicit PingProbe(const std::string& display);
    ~PingProbe();
    PingProbe(const PingProbe&) = delete;
    PingProbe& operator=(const PingProbe&) = delete;

    // Finds a window on the screen that takes pings (its WM_PROTOCOLS list _NET_WM_PING); whether there is one.
    bool findWindow();
    // How long the window's program took to answer a ping; none when it did not within `limit`.
    std::optional<std::chrono::milliseconds> ping(std::chrono::milliseconds limit);

private:
    bool takesPing(std::uint32_t window);
    std::uint32_t atom(const char* name);

    xcb_connection_t* m_connection;
    std::uint32_t m_root = 0;
    std::uint32_t m_window = 0;
    std::uint32_t m_stamp = 0;
};

// What process `pid` holds of its memory now ("VmRSS") or held at most since the peak was last reset
// ("VmHWM"; writing 5 to its clear_refs resets it), in bytes.
long long residentBytes(pid_t pid, const std::string& field);

// The colour of the root window of `display` at (`x`, `y`), as 0xRRGGBB.
std::uint32_t rootWindowPixel(const std::string& display, int x, int y);

// Python (dbus-python) that imports dbus and sys and defines program_connections(bus, pid): the unique
// names on the bus `bus` of the connections of the process `pid`, found by its process id, as any local
// program can. The tests' scripts begin with it.
std::string programConnectionsPython();

// A local program on the session bus at `busAddress` that, once it reads a line "send", sends `count`
// calls of 100 MB to the instance's object (Activate with a text, which it does not take), without waiting
// for their answers, and says "sent `count`" once the bus has taken them. With `everyConnection` they go
// in turn to the instance's name and to each connection of the process `pid` (found by its process id, as
// any program can), else to the instance's name alone. Ready once it has started.
std::unique_ptr<Subprocess> largeCallsToTheProgram(
    const std::string& busAddress, pid_t pid, int count, bool everyConnection = true);

// A plain Activate of the program's instance on the session bus at `busAddress`, as a later start asks
// it: the process ends with 0 once the instance answered (within 20 s).
std::unique_ptr<Subprocess> activateInstance(const std::string& busAddress);

// The built program started in `home` on `desktop` (its widgets in the accessibility tree, the assistant
// at the desktop's provider), its standard error appended to `log`; `extra` is set over the environment.
std::unique_ptr<Subprocess> startProgram(const TemporaryDirectory& home, const ProgramDesktop& desktop,
    const std::string& log, const std::map<std::string, std::string>& extra = {});

// Whether the program's main window showed (its Quit is on the screen) while the program ran.
bool waitForMainWindow(Subprocess& program, const ProgramDesktop& desktop);

// Whether the built program, `tools` and the accessibility bus launcher a desktop session needs are there.
::testing::AssertionResult programDesktopToolsPresent(const std::vector<std::string>& tools);

// The user gives `path` to the file chooser that shows: clicks into its "File name:" field (so that
// the keys go there, wherever the window manager has put the focus yet), types the path over what it
// holds and presses Return once the field shows it, typing it once more when keys were lost. Whether
// the field showed the path.
bool chooseInFileChooser(const ProgramDesktop& desktop, const std::string& path);

// The user types `message` into the chat card's field (the dashboard's last text field) and sends it;
// true once the assistant's answer "Done." shows within `timeout`.
bool askTheAssistant(const ProgramDesktop& desktop, const std::string& message, std::chrono::milliseconds timeout);

// What the loopback provider reads and answers, in the chat completions form: the text of a request's
// last message, and a reply of `text` (the assistant's sentence, or a command as `{"halvane_tool": ...}`).
std::string lastChatMessage(const std::string& requestBody);
PeerResponse chatReply(const std::string& text);

// The program's settings and data folders in `home` ("config/com.quillfen.Halvane",
// "data/com.quillfen.Halvane"), made owner-only as the program makes them.
struct ProfileFolders {
    std::string config;
    std::string data;
};
ProfileFolders makeProfileFolders(const TemporaryDirectory& home);
// A small movie of ffmpeg's test pattern (160 x 90 at 30 frames a second) of `seconds` at `path`; whether
// ffmpeg made it.
bool makePatternMovie(const std::string& path, int seconds);

// The settings of a user whose plain wallpaper follows the desktop's light and dark appearance, the tour
// seen and an animated wallpaper kept switched off (its JSON as a data value), so that the plain picture
// shows on the root window: on a profile without one, the first plain picture switches it on.
inline constexpr const char* plainWallpaperFollowingTheDesktop
    = "{\"automaticallyMatchesSystemWallpaperAppearance\": true, \"halvaneHasShownWallpaperRecommendation\": true, "
      "\"desktopAnimatedWallpaper\": {\"data\": \"eyJpc0VuYWJsZWQiOmZhbHNlfQ==\"}}";

// A user of the assistant as the program finds them in `home` (its settings in `config`): the assistant
// through their own OpenAI key `key`, kept in the session's keyring, and whatever `edit` sets.
::testing::AssertionResult keepAssistantUser(const TemporaryDirectory& home, const std::string& config,
    const std::string& key, const std::function<void(SettingsStore&)>& edit = {});

// The provider answers the user's message holding `line` with the first of `calls` (each an assistant
// command's JSON, as `{"halvane_tool": ...}` carries it), each command's result with the next one and
// the last result with "Done."; `results` collects what the program sent back for each command.
void answerWithCommandChain(
    LoopbackHttpPeer& provider, std::string line, std::vector<std::string> calls, std::vector<std::string>& results);

} // namespace quillfen::testing
