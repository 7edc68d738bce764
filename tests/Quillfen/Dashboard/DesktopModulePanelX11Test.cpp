// A module's floating panel as a real window among the dashboard's: a virtual X server with a window
// manager, a child run of this test program that shows a dashboard column and then opens the panel over
// it, the stacking order read back from the window manager, and a real click (XTest) on the panel.
#include "DashboardModelFixture.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RealInput.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::commandOutput;
using testing::Subprocess;

constexpr const char* panelChildVariable = "QUILLFEN_MODULE_PANEL_CHILD";

// The panel of a module with a plain label for content: what every module's panel shares.
class LabelPanelController final : public DesktopModulePanelController {
public:
    explicit LabelPanelController(const ScreenProvider& screens)
        : DesktopModulePanelController(screens,
            {.module = DesktopModule::audioClipEditor,
                .openFlag = &AppModel::audioClipEditorIsExpanded,
                .objectName = QStringLiteral("labelPanel"),
                .windowTitle = QStringLiteral("Module panel"),
                .initialSize = {600, 400},
                .minimumSize = {400, 300},
                .maximumSize = {1000, 700},
                .frameKey = "labelPanelFrame"})
    {
    }

protected:
    void buildContent(AppModel&, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override
    {
        auto* label = new QLabel(QStringLiteral("The module's panel"), &panel);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 24px;"));
        layout.addWidget(label);
    }
};

// Whether `upper` stands above `lower` in the window manager's stacking list (bottom to top).
bool stackedAbove(WId upper, WId lower)
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t stacking = internAtom(connection, "_NET_CLIENT_LIST_STACKING");
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!reply)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto* end = windows + count;
    const auto* upperAt = std::find(windows, end, static_cast<xcb_window_t>(upper));
    const auto* lowerAt = std::find(windows, end, static_cast<xcb_window_t>(lower));
    return upperAt != end && lowerAt != end && upperAt > lowerAt;
}

// The child: a column, then the panel opened over it; one line for each step and "READY".
TEST(DesktopModulePanelX11, ChildOpensThePanelOverAColumn)
{
    if (std::getenv(panelChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ThePanelOpensAboveTheDashboardAndAClickRaisesIt";
    }
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    {
        testing::DashboardModelFixture f;
        f.arrange({{DesktopModule::audioClipEditor, DesktopSide::left}});
        QtScreenProvider screens;
        testing::X11RealPointer pointer(std::getenv("DISPLAY"));

        // A dashboard column: a desktop panel of its own, shown first, where the panel will open.
        TopEdgeMovableDesktopPanel columnPanel(screens);
        columnPanel.setWindowTitle(QStringLiteral("Column"));
        columnPanel.setGeometry(240, 150, 700, 500);
        columnPanel.orderFront();
        quillfen::testing::runEventsFor(800ms);

        LabelPanelController controller(screens);
        controller.setDashboardIsVisible(true);
        controller.install(*f.model);
        f.model->expandModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(1500ms);
        TopEdgeMovableDesktopPanel& panel = *controller.panel();
        const QRect panelRect = testing::rootGeometry(panel.windowHandle());
        std::cout << "OPENED " << panel.isVisible() << ' ' << stackedAbove(panel.winId(), columnPanel.winId())
                  << std::endl;
        std::cout << "SHOT opened" << std::endl;
        quillfen::testing::runEventsFor(1000ms);

        // The user clicks the column where the panel does not cover it: the column comes up.
        const bool columnClicked = pointer.click(250, 160);
        quillfen::testing::runEventsFor(800ms);
        const bool columnAbove = stackedAbove(columnPanel.winId(), panel.winId());
        // Then the panel, where the column does not cover it.
        const bool panelClicked = pointer.click(panelRect.right() - 10, panelRect.bottom() - 10);
        quillfen::testing::runEventsFor(800ms);
        std::cout << "CLICKED " << pointer.ready() << ' ' << columnClicked << ' ' << panelClicked << ' ' << columnAbove
                  << ' ' << stackedAbove(panel.winId(), columnPanel.winId()) << ' ' << panelRect.x() << ' '
                  << panelRect.y() << std::endl;
        std::cout << "SHOT clicked" << std::endl;
        quillfen::testing::runEventsFor(1000ms);

        // Closed and opened again: above the column once more.
        f.model->collapseModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(500ms);
        const bool hidden = !panel.isVisible();
        columnPanel.raise();
        quillfen::testing::runEventsFor(500ms);
        f.model->expandModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(1500ms);
        std::cout << "REOPENED " << hidden << ' ' << panel.isVisible() << ' '
                  << stackedAbove(panel.winId(), columnPanel.winId()) << std::endl;
        std::cout << "READY" << std::endl;
        quillfen::testing::runEventsFor(20s); // the parent looks and then ends this process
    }
}

TEST(DesktopModulePanelX11, ThePanelOpensAboveTheDashboardAndAClickRaisesIt)
{
    if (std::getenv(panelChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const std::map<std::string, std::string> env = display.environment();
    Subprocess child({"/proc/self/exe", "--gtest_filter=DesktopModulePanelX11.ChildOpensThePanelOverAColumn"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {panelChildVariable, "1"}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::vector<std::string> lines;
    bool ready = false;
    while (auto line = child.readLine(30s)) {
        if (line->rfind("SHOT ", 0) == 0) {
            const auto shot = artifacts / ("module-panel-" + line->substr(5) + ".png");
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(shot));
        } else if (*line == "READY") {
            ready = true;
            break;
        } else if (line->rfind("OPENED ", 0) == 0 || line->rfind("CLICKED ", 0) == 0
            || line->rfind("REOPENED ", 0) == 0) {
            lines.push_back(*line);
        }
    }
    ASSERT_TRUE(ready);
    ASSERT_EQ(lines.size(), 3U);
    // Opened over the column it stands above it.
    EXPECT_EQ(lines[0], "OPENED 1 1");
    // A click on the column brings the column up; a click on the panel brings the panel up again. The
    // panel opened centred on the 1280 x 800 screen.
    EXPECT_EQ(lines[1], "CLICKED 1 1 1 1 1 340 200");
    // Hidden, and opened again over the raised column: above it.
    EXPECT_EQ(lines[2], "REOPENED 1 1 1");
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

} // namespace
} // namespace quillfen
