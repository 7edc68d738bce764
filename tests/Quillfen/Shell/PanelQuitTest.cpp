// The program's quit (the user's Quit, a termination signal, the session manager's logout: each asks
// the application to quit, which closes its windows first) ends the event loop while a panel that
// hides when the user closes it is open, and leaves the panel's state as it was for the next start.
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillfen {
namespace panelquittest {

TEST(PanelQuitTest, QuitEndsTheProgramWithEachPanelOpen)
{
    struct Case {
        DesktopModule module;
        const char* panel;
    };
    const std::vector<Case> cases = {
        {DesktopModule::todoList, "expandedModulePanel"},
        {DesktopModule::aiChat, "detachedAIChatPanel"},
        {DesktopModule::audioVisualizer, "detachedAudioVisualizerPanel"},
        {DesktopModule::djDeck, "djDeckPanel"},
        {DesktopModule::synthesizer, "synthesizerPanel"},
        {DesktopModule::audioClipEditor, "audioClipEditorPanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        testing::ShellModelFixture fixture;
        auto model = fixture.makeModel();
        model->setModule(c.module, true);
        DashboardDesktopPanels panels;
        panels.install(*model);
        panels.applyVisibility(true, true, true);
        model->expandModule(c.module);
        TopEdgeMovableDesktopPanel* panel = testing::waitForVisiblePanel(QString::fromLatin1(c.panel));
        ASSERT_NE(panel, nullptr) << "the panel did not open";

        // Closed by the user, the panel hides and its module goes back to the dashboard.
        if (c.module == DesktopModule::todoList || c.module == DesktopModule::aiChat) {
            EXPECT_FALSE(panel->close());
            EXPECT_FALSE(model->isModuleExpanded(c.module));
            model->expandModule(c.module);
            ASSERT_EQ(testing::waitForVisiblePanel(QString::fromLatin1(c.panel)), panel);
        }

        // A refused quit would leave the loop running: the guard ends it with another status.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(5000);
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        EXPECT_EQ(QApplication::exec(), 0) << "the quit was refused";
        EXPECT_FALSE(panel->isVisible());
        // The quit closed the panel without docking its module.
        EXPECT_TRUE(model->isModuleExpanded(c.module));
        panels.teardown();
    }
}

} // namespace panelquittest
} // namespace quillfen
