// A module's floating panel as a real window among the dashboard's: a virtual X server with a window
// manager, a child run of this test program that shows the dashboard's columns and then opens the panel
// over them, real clicks (XTest), and screenshots that show which of the two is on top where they overlap.
#include "DashboardModelFixture.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RealInput.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <clocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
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
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 24px;"));
        layout.addWidget(label);
    }
};

// Whether the screen shows the panel at `point`: its pixel there is the panel's ground, as at
// `panelOnly`, where nothing but the panel can be (what the user sees, whatever the window manager's
// stacking lists say).
bool panelShownAt(const QImage& screen, QPoint point, QPoint panelOnly)
{
    if (screen.isNull() || !screen.rect().contains(point) || !screen.rect().contains(panelOnly))
        return false;
    const QColor seen = screen.pixelColor(point);
    const QColor ground = screen.pixelColor(panelOnly);
    return std::abs(seen.red() - ground.red()) <= 3 && std::abs(seen.green() - ground.green()) <= 3
        && std::abs(seen.blue() - ground.blue()) <= 3;
}

// The child: the dashboard's columns, then the panel opened over them, the columns laid out again;
// one line for each step and "READY".
TEST(DesktopModulePanelX11, ChildOpensThePanelOverAColumn)
{
    if (std::getenv(panelChildVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of ThePanelOpensAboveTheDashboardAndAClickRaisesIt";
    }
    // The parent writes "<handshake>.<step>" once it has taken the step's picture.
    const std::string handshake = std::getenv(panelChildVariable);
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    {
        testing::DashboardModelFixture f;
        f.arrange({{DesktopModule::clock, DesktopSide::left}, {DesktopModule::calculator, DesktopSide::left},
            {DesktopModule::audioClipEditor, DesktopSide::left}});
        f.model->usesDarkDesktopAppearance.set(true);
        QtScreenProvider screens;
        testing::X11RealPointer pointer(std::getenv("DISPLAY"));

        // The dashboard's left column: a desktop panel of its own, shown first.
        DesktopDashboardPanels columns(*f.model, screens);
        columns.installModelHandlers();
        columns.setVisible(true);
        columns.updatePanels();
        quillfen::testing::runEventsFor(1500ms);
        TopEdgeMovableDesktopPanel& columnPanel = *columns.panel(columns.keys().front());
        const QRect columnRect = testing::rootGeometry(columnPanel.windowHandle());

        LabelPanelController controller(screens);
        controller.setDashboardIsVisible(true);
        controller.install(*f.model);
        f.model->expandModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(1500ms);
        TopEdgeMovableDesktopPanel& panel = *controller.panel();
        const QRect panelRect = testing::rootGeometry(panel.windowHandle());
        // Where the panel and the column overlap (the parent reads which of them the screen shows
        // there), and a place of the panel's ground that the column does not reach.
        const QPoint overlap = panelRect.intersected(columnRect).center();
        const QPoint panelOnly(panelRect.right() - 20, panelRect.bottom() - 20);
        std::cout << "GEOMETRY " << overlap.x() << ' ' << overlap.y() << ' ' << panelOnly.x() << ' ' << panelOnly.y()
                  << std::endl;
        // A card that grows lays the columns out again (as the card of a module that opens changes):
        // the panel stays above the columns.
        columns.updatePanels();
        quillfen::testing::runEventsFor(800ms);
        std::cout << "OPENED " << panel.isVisible() << ' ' << !panelRect.intersected(columnRect).isEmpty() << std::endl;
        std::cout << "SHOT opened" << std::endl;
        quillfen::testing::waitForParent(handshake + ".opened");

        // The user clicks the column where the panel does not cover it: the column comes up.
        const bool columnClicked = pointer.click(columnRect.x() + 10, columnRect.y() + 10);
        quillfen::testing::runEventsFor(800ms);
        std::cout << "SHOT column-clicked" << std::endl;
        quillfen::testing::waitForParent(handshake + ".column-clicked");
        // Then the panel, where the column does not cover it.
        const bool panelClicked = pointer.click(panelRect.right() - 10, panelRect.bottom() - 10);
        quillfen::testing::runEventsFor(800ms);
        std::cout << "CLICKED " << pointer.ready() << ' ' << columnClicked << ' ' << panelClicked << ' '
                  << panelRect.x() << ' ' << panelRect.y() << std::endl;
        std::cout << "SHOT clicked" << std::endl;
        quillfen::testing::waitForParent(handshake + ".clicked");

        // Closed and opened again: above the column once more.
        f.model->collapseModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(500ms);
        const bool hidden = !panel.isVisible();
        columnPanel.raise();
        quillfen::testing::runEventsFor(500ms);
        f.model->expandModule(DesktopModule::audioClipEditor);
        quillfen::testing::runEventsFor(1500ms);
        std::cout << "REOPENED " << hidden << ' ' << panel.isVisible() << std::endl;
        std::cout << "SHOT reopened" << std::endl;
        quillfen::testing::waitForParent(handshake + ".reopened");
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
    const testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    Subprocess child({"/proc/self/exe", "--gtest_filter=DesktopModulePanelX11.ChildOpensThePanelOverAColumn"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {panelChildVariable, handshake}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    std::vector<std::string> lines;
    QPoint overlap;
    QPoint panelOnly;
    // Each screenshot and whether the screen showed the panel over the column in it.
    std::map<std::string, bool> panelShown;
    bool ready = false;
    while (auto line = child.readLine(30s)) {
        if (line->rfind("SHOT ", 0) == 0) {
            const std::string step = line->substr(5);
            const auto shot = artifacts / ("module-panel-" + step + ".png");
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            EXPECT_TRUE(std::filesystem::exists(shot));
            panelShown[step] = panelShownAt(QImage(QString::fromStdString(shot.string())), overlap, panelOnly);
            testing::writeFile(handshake + "." + step, "done");
        } else if (line->rfind("GEOMETRY ", 0) == 0) {
            std::istringstream words(line->substr(9));
            int x = 0, y = 0, px = 0, py = 0;
            words >> x >> y >> px >> py;
            overlap = {x, y};
            panelOnly = {px, py};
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
    // Opened over the column (the two overlap) it is seen above it, and stays so when the columns are
    // laid out again.
    EXPECT_EQ(lines[0], "OPENED 1 1");
    EXPECT_TRUE(panelShown["opened"]);
    // A click on the column brings the column up; a click on the panel brings the panel up again. The
    // panel opened centred on the 1280 x 800 screen.
    EXPECT_FALSE(panelShown["column-clicked"]);
    EXPECT_EQ(lines[1], "CLICKED 1 1 1 340 200");
    EXPECT_TRUE(panelShown["clicked"]);
    // Hidden, and opened again over the raised column: above it.
    EXPECT_EQ(lines[2], "REOPENED 1 1");
    EXPECT_TRUE(panelShown["reopened"]);
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

} // namespace
} // namespace quillfen
