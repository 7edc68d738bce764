// The tray icon with a real tray host: a virtual X display runs trayer (a system tray from Debian), the
// child's icon docks into it, a click on the docked icon opens the popover beside the icon, and a
// picture of the screen is kept under the build folder's test-artifacts.
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "Quillfen/Shell/Views/TrayHostWatcher.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace quillfen {
namespace trayhostscreenshottest {

using namespace std::chrono_literals;

// Holds the path prefix of the handshake files. The parent test sets it for its child process, so
// its presence tells the two halves of each pair apart: the child test skips without it, and the
// screenshot parent skips with it.
constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

// Polls with the Qt event loop in slices of at most 20 ms. The condition is asked before each
// slice and once more for the result, so it may run again after it was true and must bear repeated
// calls. A condition that never holds turns the call into a plain wait during which events are
// still handled.
bool runEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The docked icon's own window (the tray icon's widget, embedded in the host).
QWidget* dockedIconWidget()
{
    // The widget's class is private to Qt, so it can only be found by its meta-object name. The
    // result is null until a tray icon has made its window, and callers poll for it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0) {
            return widget;
        }
    }
    return nullptr;
}

// A left click as the X server delivers it to the window.
void click(QWidget* widget)
{
    // The event goes straight to the icon's window through Qt's own X connection, so the pointer
    // need not be over the icon.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QPoint centre = widget->rect().center();
    const QPoint global = widget->mapToGlobal(centre);
    // One struct serves both events, because X gives a press and a release the same layout.
    for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = 1;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = static_cast<std::int16_t>(global.x());
        event.root_y = static_cast<std::int16_t>(global.y());
        event.event_x = static_cast<std::int16_t>(centre.x());
        event.event_y = static_cast<std::int16_t>(centre.y());
        // X reports the buttons as they were just before the event: none for the press, the first
        // button for the release.
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        event.same_screen = 1;
        xcb_send_event(connection, 0, window,
            type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
            reinterpret_cast<const char*>(&event));
        // xcb buffers requests, so without the flush the event could stay in the client. The 100
        // ms of events then let Qt handle the press before the release is sent.
        xcb_flush(connection);
        runEventsUntil([] { return false; }, 100ms);
    }
}

// The child half, run in its own process on the virtual display. It docks the icon, clicks it,
// checks where the popover lies, prints READY and holds the screen still until the parent has its
// picture.
TEST(TrayHostScreenshot, ChildDocksItsIcon)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of IconInARealTrayHost";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    ASSERT_TRUE(runEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20s))
        << "the tray host never took the tray selection";
    {
        // The inner scope ends the controller before the model it was configured with is reset.
        HalvaneStatusItemController controller(true);
        ASSERT_TRUE(controller.hasTray());
        controller.configure(*model, TrayPopoverActions{});
        QWidget* icon = nullptr;
        ASSERT_TRUE(runEventsUntil(
            [&icon] {
                // The width is checked too, since the click is aimed at the middle of the widget.
                icon = dockedIconWidget();
                return icon != nullptr && icon->isVisible() && icon->width() > 0;
            },
            20s))
            << "the icon never docked";
        // Half a second for the host to finish placing the icon, because the click and the frame
        // below use its position.
        runEventsUntil([] { return false; }, 500ms);
        click(icon);
        ASSERT_TRUE(runEventsUntil([&controller] { return controller.isPopoverShown(); }, 10s))
            << "the click on the docked icon did not open the popover";
        // The popover opens below the icon (the tray is at the top of the screen), inside the screen.
        const QRect iconFrame(icon->mapToGlobal(QPoint(0, 0)), icon->size());
        const QRect popover = controller.popover()->frameGeometry();
        // QRect's bottom() is top plus height minus one. For an icon at y 0 and 28 high it is 27,
        // so the popover's top may lie from 27 to 67.
        EXPECT_GE(popover.top(), iconFrame.bottom());
        EXPECT_LE(popover.top(), iconFrame.bottom() + 40);
        EXPECT_GE(popover.left(), 0);
        runEventsUntil([] { return false; }, 800ms);
        // The parent blocks on this line. std::endl flushes it, as output to a pipe would
        // otherwise stay in the buffer.
        std::cout << "READY root" << std::endl;
        // Keeps the popover up until the parent's file appears. The result is ignored, so without
        // the file the child still ends after 30 seconds.
        runEventsUntil([handshake] { return testing::fileExists(std::string(handshake) + ".1"); }, 30s);
    }
    model.reset();
}

// trayer as a tray host of 120 × 28 at the top right of the screen.
std::vector<std::string> trayerArguments(const std::string& trayer)
{
    return {trayer, "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "28",
        "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"};
}

// The parent half: it starts the display, then the tray host, then this same binary as the child.
// The locals go in reverse order, so the child's object is destroyed before those of the host and
// the display it uses.
TEST(TrayHostScreenshot, IconInARealTrayHost)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string trayer = testing::findProgram("trayer");
    ASSERT_FALSE(trayer.empty()) << "trayer (tools/install-deps) is the tray host of this test";
    const std::string import = testing::findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshot";
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::Subprocess host(trayerArguments(trayer), display.environment());
    ASSERT_TRUE(host.started());
    testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    // No session bus: the icon docks into the X tray rather than going to a notifier service.
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=TrayHostScreenshot.ChildDocksItsIcon"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillfen-no-bus"}},
        true);
    const std::string window = testing::readyWindow(child);
    ASSERT_FALSE(window.empty()) << "the icon never docked or the popover never opened";
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const auto screenshot = artifacts / "tray-icon-and-popover.png";
    EXPECT_TRUE(testing::captureWindow(display, import, window, screenshot));
    // A nearly empty picture compresses to very little, so the size is a rough check that
    // something was drawn.
    EXPECT_GT(std::filesystem::file_size(screenshot), 5000u);
    // Written only after the capture, because the child may take its popover down as soon as the
    // file exists.
    testing::writeFile(handshake + ".1", "done");
    // A failed expectation in the child gives a non-zero exit code, which is how it reaches this
    // test.
    EXPECT_EQ(child.waitForExit(30s), 0);
}

// Marks the child of the restart test. It is set together with the handshake variable, and that
// child runs only when both are present.
constexpr const char* laterHostVariable = "QUILLFEN_SHELL_LATER_TRAY_HOST_CHILD";

// Whether the tray icon is docked: its window lives inside a tray host's window, not on the root.
bool isDocked()
{
    QWidget* icon = dockedIconWidget();
    if (icon == nullptr || !icon->isVisible()) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    // The reply is allocated by xcb and freed here, and free takes null. No reply, as for a window
    // that has just gone, counts as not docked.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
        connection, xcb_query_tree(connection, static_cast<xcb_window_t>(icon->winId())), nullptr);
    const bool docked = tree != nullptr && tree->parent != tree->root;
    std::free(tree);
    return docked;
}

// Talks with its parent in a fixed order: WAITING, READY for the first host, the parent's file .1,
// GONE, READY for the second host, file .2. A change to one side's order needs the same change on
// the other.
TEST(TrayHostScreenshot, ChildWaitsForATrayHost)
{
    // The screenshot children's variable (the handshake's path) puts the child on the virtual display.
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr || std::getenv(laterHostVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of TheIconComesWithATrayHostThatStartsLaterAndAfterItRestarts";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    {
        // As the program wires them: the controller made without a host, the host followed.
        HalvaneStatusItemController controller(QSystemTrayIcon::isSystemTrayAvailable());
        EXPECT_FALSE(controller.hasTray()) << "no tray host yet";
        controller.configure(*model, TrayPopoverActions{});
        TrayHostWatcher hosts;
        int changes = 0;
        // The controller is the connection's context, so the connection ends with it. Availability
        // is read afresh on each signal rather than counted from the changes.
        QObject::connect(&hosts, &TrayHostWatcher::trayHostChanged, &controller, [&] {
            ++changes;
            controller.setTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
        });
        std::cout << "WAITING" << std::endl;
        for (int host = 1; host <= 2; ++host) {
            ASSERT_TRUE(runEventsUntil(isDocked, 30s)) << "the icon never docked into tray host " << host;
            EXPECT_FALSE(controller.iconImage().isNull());
            runEventsUntil([] { return false; }, 800ms);
            std::cout << "READY root" << std::endl;
            // The parent takes the picture, then stops the host and starts another.
            runEventsUntil(
                [&] { return testing::fileExists(std::string(handshake) + "." + std::to_string(host)); }, 30s);
            if (host == 1) {
                // First the tray selection goes, then the icon's window leaves the host. Both must
                // be over before GONE, or the next round's docking check could be met by the old
                // host.
                ASSERT_TRUE(runEventsUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 20s));
                ASSERT_TRUE(runEventsUntil([] { return !isDocked(); }, 20s)) << "the icon left with its host";
                std::cout << "GONE" << std::endl;
            }
        }
        // Two arrivals and one departure make three changes. More are allowed, since a repeated
        // signal only sets the same availability again.
        EXPECT_GE(changes, 3) << "appeared, went, appeared again";
    }
    model.reset();
}

TEST(TrayHostScreenshot, TheIconComesWithATrayHostThatStartsLaterAndAfterItRestarts)
{
    if (std::getenv(laterHostVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string trayer = testing::findProgram("trayer");
    ASSERT_FALSE(trayer.empty()) << "trayer (tools/install-deps) is the tray host of this test";
    const std::string import = testing::findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshot";
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=TrayHostScreenshot.ChildWaitsForATrayHost"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}, {laterHostVariable, "1"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillfen-no-bus"}},
        true);
    std::string output;
    bool waiting = false;
    // Waits until the child has made its controller without a host. A host started earlier would
    // void that check. The lines read so far are kept for the failure message.
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
        if (*line == "WAITING") {
            waiting = true;
            break;
        }
    }
    ASSERT_TRUE(waiting) << output;
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    for (int host = 1; host <= 2; ++host) {
        SCOPED_TRACE("tray host " + std::to_string(host));
        // Declared inside the loop, so each round has a host process of its own.
        testing::Subprocess tray(trayerArguments(trayer), display.environment());
        ASSERT_TRUE(tray.started());
        output.clear();
        const std::string window = testing::readyWindow(child, 60s, &output);
        ASSERT_FALSE(window.empty()) << "the icon never docked" << output;
        const auto screenshot = artifacts / ("tray-icon-after-host-start-" + std::to_string(host) + ".png");
        EXPECT_TRUE(testing::captureWindow(display, import, window, screenshot));
        // The host is stopped before the file is written, because the child starts waiting for its
        // disappearance once it sees the file.
        tray.kill(SIGTERM);
        tray.waitForExit(5s);
        testing::writeFile(handshake + "." + std::to_string(host), "done");
        // The second host must not start before the child has seen the first one go. After the
        // second round the child simply ends, so nothing is read then.
        if (host == 1) {
            bool gone = false;
            while (auto line = child.readLine(30s)) {
                if (*line == "GONE") {
                    gone = true;
                    break;
                }
            }
            ASSERT_TRUE(gone) << "the icon stayed after its host went";
        }
    }
    EXPECT_EQ(child.waitForExit(30s), 0);
}

} // namespace trayhostscreenshottest
} // namespace quillfen
