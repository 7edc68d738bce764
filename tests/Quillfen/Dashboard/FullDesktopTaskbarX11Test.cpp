// The Dera Dovodov page as a regular window while it is open: on a virtual X server with a window manager,
// a desktop panel stays out of the taskbar and the window switcher (its _NET_WM_STATE holds SKIP_TASKBAR
// and SKIP_PAGER), the menu coordinator's activation lists it there while the page is open, whether the
// panel was already mapped or is mapped afterwards, and its restore puts the panel back out of them.
#include "DashboardModelFixture.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// These variables tell a freshly started copy of the test program which child role it has. In an
// ordinary run they are unset, so the child tests skip and open no windows.
constexpr const char* childVariable = "QUILLFEN_FULL_DESKTOP_TASKBAR_CHILD";
constexpr const char* minimisedChildVariable = "QUILLFEN_MINIMISED_PANEL_CHILD";

// "listed" when the window's state lets it show in the taskbar and the switcher, "skipped" when it
// skips both, "mixed" otherwise.
std::string listing(QWindow* window)
{
    // An unreadable state becomes the text "none", which matches no expected line and so shows up
    // in the parent's comparison.
    const auto state = readDesktopWindowState(window);
    if (!state)
        return "none";
    const auto has = [&](const char* atom) {
        return std::find(state->netWmState.begin(), state->netWmState.end(), atom) != state->netWmState.end();
    };
    const bool taskbar = has("_NET_WM_STATE_SKIP_TASKBAR");
    const bool pager = has("_NET_WM_STATE_SKIP_PAGER");
    return taskbar && pager ? "skipped" : !taskbar && !pager ? "listed" : "mixed";
}

TEST(FullDesktopTaskbarX11, ChildOpensAndLeavesThePage)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ThePageIsListedOnlyWhileOpen";
    }
    // QApplication keeps references to argc and argv, so both must outlive it. The fixed name also
    // keeps gtest's own arguments away from Qt.
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    // Has to follow the QApplication, whose construction on Unix sets the locale from the
    // environment.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    {
        // The inner block destroys the panel and the objects around it while the application still
        // exists, as Qt requires of widgets.
        testing::DashboardModelFixture f;
        QtScreenProvider screens;
        UnavailableFullDesktopSynthesizer synthesizer;
        TopEdgeMovableDesktopPanel panel(screens);
        panel.setLayout(new QVBoxLayout);
        panel.resize(400, 300);
        FullDesktopMenuCoordinator menus(*f.model, synthesizer, &panel);

        // Opened while hidden, as the page is: activated first, then mapped.
        panel.applyDesktopPanelConfiguration();
        // Activation has to work on both sides of mapping. A hidden window's state is set before
        // the window manager takes it over; for a mapped one the manager must be asked to change
        // it. This call covers the first way, the REOPENED step the second.
        menus.activate(DesktopModule::weather);
        panel.orderFront();
        // The window manager is another process, so its changes arrive only after some time with
        // events running.
        quillfen::testing::runEventsFor(800ms);
        // std::endl flushes, so the parent gets each line at once rather than when a pipe buffer
        // fills.
        std::cout << "OPENED " << listing(panel.windowHandle()) << std::endl;
        menus.restore();
        quillfen::testing::runEventsFor(500ms);
        std::cout << "LEFT " << listing(panel.windowHandle()) << std::endl;
        // Activated while mapped.
        menus.activate(DesktopModule::imageEditor);
        quillfen::testing::runEventsFor(500ms);
        std::cout << "REOPENED " << listing(panel.windowHandle()) << std::endl;
        menus.restore();
        quillfen::testing::runEventsFor(500ms);
        std::cout << "RESTORED " << listing(panel.windowHandle()) << std::endl;
        std::cout << "READY" << std::endl;
    }
}

TEST(FullDesktopTaskbarX11, ThePageIsListedOnlyWhileOpen)
{
    // Either variable means this process is itself a child, which must not start further children.
    if (std::getenv(childVariable) != nullptr || std::getenv(minimisedChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    // Declared before the child, so it is destroyed after it and the X server outlasts its client.
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    // Qt picks its platform and display when the application is constructed, so the X11 part needs
    // a process of its own. /proc/self/exe starts this same program, and the filter narrows it to
    // the one child test.
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=FullDesktopTaskbarX11.ChildOpensAndLeavesThePage"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, "1"}}, true);
    std::vector<std::string> lines;
    // Reading ends at READY or when no further line comes. In the latter case the list stays short
    // and the comparison fails, rather than the test waiting forever.
    while (auto line = child.readLine(30s)) {
        if (*line == "READY")
            break;
        // The child's output also holds gtest's own lines, so only known steps are kept.
        // rfind(step, 0) matches at the start alone: "REOPENED listed" is not taken for an "OPENED
        // " line.
        for (const char* step : {"OPENED ", "LEFT ", "REOPENED ", "RESTORED "}) {
            if (line->rfind(step, 0) == 0)
                lines.push_back(*line);
        }
    }
    EXPECT_EQ(
        lines, (std::vector<std::string>{"OPENED listed", "LEFT skipped", "REOPENED listed", "RESTORED skipped"}));
    // Catches failed checks in the child and crashes while it closes down after READY. A skipped
    // child would also exit with 0, which is why the lines are compared too.
    EXPECT_EQ(child.waitForExit(10s), 0);
}

// Also false when the state cannot be read, so callers that need proof of a visible panel check
// isExposed() as well.
bool isHiddenByWindowManager(QWindow* window)
{
    const auto state = readDesktopWindowState(window);
    return state
        && std::find(state->netWmState.begin(), state->netWmState.end(), "_NET_WM_STATE_HIDDEN")
        != state->netWmState.end();
}

TEST(FullDesktopTaskbarX11, ChildMinimisesThePanelAndBringsItBack)
{
    if (std::getenv(minimisedChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of APanelTheWindowManagerMinimisedComesBackToTheFront";
    }
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    {
        QtScreenProvider screens;
        TopEdgeMovableDesktopPanel panel(screens);
        panel.setLayout(new QVBoxLayout);
        panel.resize(400, 300);
        panel.orderFront();
        // The window handle is null until the native window exists, so it is tested first.
        // Minimising needs a window that is already on screen, and the command needs its id.
        quillfen::testing::runEventsWhile([&] { return !panel.windowHandle() || !panel.windowHandle()->isExposed(); });
        // The window manager minimises it, as its title bar's button or a keyboard shortcut would.
        const std::string command
            = "xdotool windowminimize --sync " + std::to_string(panel.windowHandle()->winId()) + " >/dev/null 2>&1";
        // std::system blocks this process and its event loop, but the window manager does the
        // minimising, so --sync can still finish. The tool's output is discarded to keep it out of
        // the stream the parent reads.
        std::cout << "MINIMISED " << (std::system(command.c_str()) == 0 ? "asked" : "refused") << std::endl;
        quillfen::testing::runEventsWhile([&] { return !isHiddenByWindowManager(panel.windowHandle()); });
        // The state is read afresh, so the line reports what holds after the wait, however the
        // wait ended.
        std::cout << "HIDDEN " << (isHiddenByWindowManager(panel.windowHandle()) ? "yes" : "no") << std::endl;
        // The card's button brings it to the front.
        panel.orderFront();
        // The manager clearing the hidden state and the window being exposed again are separate
        // events, so the wait lasts until both have happened.
        quillfen::testing::runEventsWhile(
            [&] { return isHiddenByWindowManager(panel.windowHandle()) || !panel.windowHandle()->isExposed(); });
        std::cout << "BACK "
                  << (!isHiddenByWindowManager(panel.windowHandle()) && panel.windowHandle()->isExposed() ? "shown"
                                                                                                          : "hidden")
                  << std::endl;
        std::cout << "READY" << std::endl;
    }
}

TEST(FullDesktopTaskbarX11, APanelTheWindowManagerMinimisedComesBackToTheFront)
{
    if (std::getenv(minimisedChildVariable) != nullptr || std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // xdotool is needed as well here, because the child calls it to minimise the panel.
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::Subprocess child(
        {"/proc/self/exe", "--gtest_filter=FullDesktopTaskbarX11.ChildMinimisesThePanelAndBringsItBack"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {minimisedChildVariable, "1"}}, true);
    std::vector<std::string> lines;
    while (auto line = child.readLine(30s)) {
        if (*line == "READY")
            break;
        for (const char* step : {"MINIMISED ", "HIDDEN ", "BACK "}) {
            if (line->rfind(step, 0) == 0)
                lines.push_back(*line);
        }
    }
    // The first two lines matter as much as the last: a panel that was never minimised would also
    // report "BACK shown".
    EXPECT_EQ(lines, (std::vector<std::string>{"MINIMISED asked", "HIDDEN yes", "BACK shown"}));
    EXPECT_EQ(child.waitForExit(10s), 0);
}

} // namespace
} // namespace quillfen
