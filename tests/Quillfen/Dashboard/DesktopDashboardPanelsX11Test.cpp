// The dashboard's column panels as real windows: a virtual X server with a window manager, the panels
// shown by a child run of this test program, their window-manager states and geometry read back, and a
// screenshot of the screen kept under the build folder's test-artifacts.
#include "DashboardModelFixture.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"

#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"
#include <QKeyEvent>
#include <clocale>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using M = DesktopModule;
using testing::commandOutput;
using testing::rootGeometry;
using testing::Subprocess;
using testing::waitUntil;

constexpr const char* childVariable = "QUILLFEN_DASHBOARD_PANELS_CHILD";
// The size of the virtual display the test starts (tests/support/VirtualDisplay).
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

bool executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// The child: the dashboard on the virtual screen, then one line per column and "READY".
TEST(DesktopDashboardPanelsX11, ChildShowsTheColumns)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ColumnsAreDesktopPanelsOnEveryWorkspace";
    }
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    {
        testing::DashboardModelFixture f;
        f.arrange({{M::clock, DesktopSide::left}, {M::calculator, DesktopSide::left}, {M::weather, DesktopSide::right},
            {M::moon, DesktopSide::right}, {M::tides, DesktopSide::right}});
        f.model->usesDarkDesktopAppearance.set(true);
        f.model->showsDesktopTemperaturePanel.set(true);
        QtScreenProvider screens;
        DesktopDashboardPanels panels(*f.model, screens);
        panels.installModelHandlers();
        panels.setVisible(true);
        panels.updatePanels();
        quillfen::testing::runEventsFor(1500ms);
        for (const auto& key : panels.keys()) {
            TopEdgeMovableDesktopPanel* panel = panels.panel(key);
            const QRect rect = rootGeometry(panel->windowHandle());
            const auto state = readDesktopWindowState(panel->windowHandle());
            std::cout << "PANEL " << (key.side == DesktopSide::left ? "left" : "right") << ' ' << panel->winId() << ' '
                      << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << ' '
                      << panel->isVisible() << ' ' << (state && state->netWmDesktop ? *state->netWmDesktop : 0) << ' '
                      << panels.columnView(key)->listedModules().size() << std::endl;
            // The arrange button shown, in the control column, and what a reader hears of it.
            for (const char* buttonName : {"arrangeButtonLeading", "arrangeButtonTrailing"}) {
                auto* button = panels.columnView(key)->findChild<QWidget*>(QString::fromLatin1(buttonName));
                if (button != nullptr && button->isVisible()) {
                    std::cout << "HINT " << (key.side == DesktopSide::left ? "left " : "right ") << buttonName << ' '
                              << button->accessibleDescription().toStdString() << std::endl;
                }
            }
        }

        // A drag of the left column: the grid shows on the screen while it lasts, the right column keeps
        // the left one's top edge, and the dropped column stays where it was left (the grid is off); then
        // switching the grid on snaps both (57 points from the left edge rounds to 40).
        const DesktopPanelKey left = panels.keys().front();
        const DesktopPanelKey right = panels.keys().back();
        f.model->snapsDesktopColumnsToGrid.set(false);
        f.model->desktopColumnDragBeganHandler(DesktopSide::left, left.screenID);
        const std::size_t grids = panels.gridPanelCount();
        const ScreenRect leftFrame = panels.panel(left)->dashboardFrame();
        panels.panel(left)->setDashboardFrameOrigin({57, leftFrame.minY() - 50});
        f.model->desktopColumnDragEndedHandler(DesktopSide::left, left.screenID);
        quillfen::testing::runEventsFor(300ms);
        const QRect droppedLeft = rootGeometry(panels.panel(left)->windowHandle());
        const QRect droppedRight = rootGeometry(panels.panel(right)->windowHandle());
        f.model->snapsDesktopColumnsToGrid.set(true);
        quillfen::testing::runEventsFor(300ms);
        const QRect snappedLeft = rootGeometry(panels.panel(left)->windowHandle());
        const QRect snappedRight = rootGeometry(panels.panel(right)->windowHandle());
        std::cout << "DRAG " << grids << ' ' << panels.gridPanelCount() << ' ' << droppedLeft.x() << ' '
                  << droppedLeft.y() << ' ' << droppedRight.y() << ' ' << snappedLeft.x() << ' ' << snappedLeft.y()
                  << ' ' << snappedRight.x() << ' ' << snappedRight.y() << ' '
                  << f.defaults->stringValue(columnOriginKey(left.screenID, DesktopSide::left)).value_or("none")
                  << std::endl;

        // The right column is hidden without cards and shown while modules are arranged, with the
        // add-module bar (the shell re-lays the panels out on every configuration change).
        f.model->desktopMonitorConfigurationHandler = [&panels] { panels.updatePanels(); };
        for (const M module : {M::weather, M::moon, M::tides}) {
            f.model->moveModule(module, std::nullopt, DesktopSide::left, DesktopDisplayContext::primary);
        }
        quillfen::testing::runEventsFor(300ms);
        const bool rightShownWithoutCards = panels.panel(right)->isVisible();
        toggleArrangeMode(*f.model, DesktopDisplayContext::primary);
        quillfen::testing::runEventsFor(300ms);
        const bool rightShownWhileArranging = panels.panel(right)->isVisible();
        const bool addBar
            = panels.columnView(right)->findChild<QWidget*>(QStringLiteral("addModuleControl")) != nullptr;
        toggleArrangeMode(*f.model, DesktopDisplayContext::primary);
        quillfen::testing::runEventsFor(300ms);
        const bool rightShownAfterArranging = panels.panel(right)->isVisible();
        // Back with a card: shown again, as a desktop panel again (checked by the parent at the end).
        f.model->moveModule(M::weather, std::nullopt, DesktopSide::right, DesktopDisplayContext::primary);
        quillfen::testing::runEventsFor(500ms);
        std::cout << "ARRANGE " << rightShownWithoutCards << ' ' << rightShownWhileArranging << ' ' << addBar << ' '
                  << rightShownAfterArranging << ' ' << panels.panel(right)->isVisible() << ' '
                  << panels.columnView(left)->listedModules().size() << std::endl;

        // The expanded panel: hidden until a module is expanded, then at its first size in the middle of
        // the screen; Escape collapses the module and hides it; its frame is kept.
        DesktopExpandedModulePanelController expanded(screens);
        expanded.setDashboardIsVisible(true);
        expanded.install(*f.model);
        int builds = 0;
        ModuleVisualResources resources([&builds](QWidget* parent) {
            ++builds;
            return new QWidget(parent);
        });
        resources.followModulePanel(*f.model, M::moon);
        quillfen::testing::runEventsFor(300ms);
        std::cout << "BEFORE " << expanded.panel()->isVisible() << ' ' << builds << std::endl;
        f.model->expandModule(M::moon);
        quillfen::testing::runEventsFor(1000ms);
        const QRect rect = rootGeometry(expanded.panel()->windowHandle());
        std::cout << "EXPANDED " << expanded.panel()->isVisible() << ' ' << rect.x() << ' ' << rect.y() << ' '
                  << rect.width() << ' ' << rect.height() << ' ' << builds << ' ' << (resources.content() != nullptr)
                  << ' ' << (expanded.root()->presentation() != nullptr) << std::endl;
        std::cout << "SHOT" << std::endl;
        // The parent takes the screenshot with the expanded panel.
        quillfen::testing::waitForParent(std::getenv(childVariable));
        expanded.panel()->setDashboardFrameOrigin({100, 60});
        quillfen::testing::runEventsFor(300ms);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(expanded.panel(), &escape);
        quillfen::testing::runEventsFor(500ms);
        std::cout << "ESCAPED " << expanded.panel()->isVisible() << ' '
                  << f.model->expandedDesktopModule.peek().has_value() << ' ' << (resources.content() != nullptr) << ' '
                  << f.defaults->stringValue(expandedModulePanelFrameKey).value_or("none") << std::endl;
        std::cout << "READY" << std::endl;
        quillfen::testing::runEventsFor(20s); // the parent looks and then ends this process
    }
}

struct PanelLine {
    std::string side;
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int visible = 0;
    std::uint32_t desktop = 0;
    std::size_t cards = 0;
};

TEST(DesktopDashboardPanelsX11, ColumnsAreDesktopPanelsOnEveryWorkspace)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/import"}) {
        if (!executable(tool)) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    // The server picks a free display number itself, so tests running at once never share one.
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const std::string name = display.name();
    const std::map<std::string, std::string> env = display.environment();

    // The child goes on once this file exists: the screenshot is taken.
    const testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    Subprocess child({"/proc/self/exe", "--gtest_filter=DesktopDashboardPanelsX11.ChildShowsTheColumns"},
        {{"DISPLAY", name}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}}, true);
    std::vector<PanelLine> panels;
    std::vector<std::string> expandedLines;
    std::string dragLine;
    std::string arrangeLine;
    std::vector<std::string> hintLines;
    bool ready = false;
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    while (auto line = child.readLine(30s)) {
        if (line->rfind("PANEL ", 0) == 0) {
            std::istringstream in(line->substr(6));
            PanelLine panel;
            in >> panel.side >> panel.window >> panel.x >> panel.y >> panel.width >> panel.height >> panel.visible
                >> panel.desktop >> panel.cards;
            panels.push_back(panel);
        } else if (*line == "SHOT") {
            const auto shot = artifacts / "dashboard-expanded-module.png";
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(shot));
            testing::writeFile(handshake, "done");
        } else if (line->rfind("HINT ", 0) == 0) {
            hintLines.push_back(*line);
        } else if (line->rfind("ARRANGE ", 0) == 0) {
            arrangeLine = *line;
        } else if (line->rfind("DRAG ", 0) == 0) {
            dragLine = *line;
        } else if (line->rfind("BEFORE ", 0) == 0 || line->rfind("EXPANDED ", 0) == 0
            || line->rfind("ESCAPED ", 0) == 0) {
            expandedLines.push_back(*line);
        } else if (*line == "READY") {
            ready = true;
            break;
        }
    }
    ASSERT_TRUE(ready);
    ASSERT_EQ(panels.size(), 2U);
    // During the drag one grid per screen; after it none. Dropped 57 points in and 50 lower with the grid
    // off, the left column stays there and the right one follows its top; switching the grid on snaps
    // the left column to 40 points from the left edge, the right one to 40 from the right (24 rounds up),
    // and both tops to 80 from the screen's top (90 rounds to 80). The saved origin is the snapped one.
    const int snappedRightX = screenWidth - 358 - 40;
    EXPECT_EQ(
        dragLine.substr(0, dragLine.rfind('{')), "DRAG 1 0 57 90 90 40 80 " + std::to_string(snappedRightX) + " 80 ");
    EXPECT_EQ(dragLine.substr(dragLine.rfind('{')),
        "{40, " + std::to_string(screenHeight - 80 - panels.front().height) + "}");
    EXPECT_EQ(arrangeLine, "ARRANGE 0 1 1 0 1 4");
    // The right column shows modules, so it holds the one arrange button, with its hint.
    EXPECT_EQ(hintLines,
        std::vector<std::string>{"HINT right arrangeButtonTrailing Drag modules to reorder or move them between sides. "
                                 "Use each module\u2019s close button to remove it."});
    // Nothing is built for the moon's panel until it is expanded; the panel is 720 x 520 in the middle of
    // the screen; Escape collapses and hides it and its last frame is kept.
    EXPECT_EQ(expandedLines,
        (std::vector<std::string>{
            "BEFORE 0 0", "EXPANDED 1 280 140 720 520 1 1 1", "ESCAPED 0 0 0 {{100, 60}, {720, 520}}"}));

    // A window manager that does not list the sticky state shows a window on every workspace through
    // _NET_WM_DESKTOP alone.
    const bool managerKnowsSticky
        = commandOutput({"/usr/bin/xprop", "-root", "_NET_SUPPORTED"}, env).find("_NET_WM_STATE_STICKY")
        != std::string::npos;
    int top = -1;
    for (const PanelLine& panel : panels) {
        SCOPED_TRACE(panel.side);
        EXPECT_EQ(panel.visible, 1);
        EXPECT_EQ(panel.cards, panel.side == "left" ? 2U : 3U); // as first shown
        const std::string state = commandOutput(
            {"/usr/bin/xprop", "-id", std::to_string(panel.window), "_NET_WM_STATE", "_NET_WM_DESKTOP", "WM_NAME"},
            env);
        for (const char* atom : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            EXPECT_NE(state.find(atom), std::string::npos) << state;
        }
        if (managerKnowsSticky) {
            EXPECT_NE(state.find("_NET_WM_STATE_STICKY"), std::string::npos) << state;
        }
        EXPECT_NE(state.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos) << state;
        EXPECT_NE(
            state.find(panel.side == "left" ? "Zentrova Desktop Dashboard Left" : "Zentrova Desktop Dashboard Right"),
            std::string::npos)
            << state;
        EXPECT_EQ(panel.desktop, 0xFFFFFFFFU);

        // The default corner is the top right: 24 points in from the screen's edges, on the grid (which is
        // on at first) 40, both tops level.
        EXPECT_EQ(panel.width, 358);
        EXPECT_EQ(panel.x, panel.side == "left" ? 40 : screenWidth - 358 - 40);
        EXPECT_GT(panel.height, 48);
        EXPECT_LE(panel.height, screenHeight - 48);
        if (top < 0) {
            top = panel.y;
        }
        EXPECT_EQ(panel.y, top);
    }
    EXPECT_EQ(top, 40);

    const auto screenshot = artifacts / "dashboard-columns.png";
    std::filesystem::remove(screenshot);
    commandOutput({"/usr/bin/import", "-window", "root", screenshot.string()}, env);
    EXPECT_TRUE(std::filesystem::exists(screenshot));
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

} // namespace
} // namespace quillfen
