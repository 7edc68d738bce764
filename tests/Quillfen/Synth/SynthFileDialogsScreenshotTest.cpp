/*
 * A parent test and a child test share one environment variable, which decides the role of a
 * process: each test skips itself in the other's role. The child configures a save panel, then a
 * folder panel, checks the Qt properties of each, prints a READY line with the window id and waits
 * for the parent before it goes on.
 */
#include "Quillfen/Synth/Views/SynthFileDialogs.h"

#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include <iostream>

namespace quillfen::synth_file_dialogs_test {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SYNTH_FILE_DIALOGS_HANDSHAKE";

TEST(SynthFileDialogsScreenshot, ChildShowsTheExportAndOpenPanels)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of PanelsOnAVirtualDisplay";
    testing::ensureWidgetApplication("synth_file_dialogs");
    testing::TemporaryDirectory home;

    QFileDialog exportPanel(nullptr, QString(), QString::fromStdString(home.path()));
    configureSynthFileDialog(exportPanel,
        {SynthFilePanel::Kind::save, "Export track mix", "Synth Mix.caf", std::vector<std::string>{"caf"}});
    exportPanel.show();
    // Without exec() no event loop runs by itself, so the panel gets half a second of events
    // before it is checked and pictured.
    testing::runEventsFor(500ms);
    EXPECT_EQ(exportPanel.windowTitle(), QStringLiteral("Export track mix"));
    EXPECT_EQ(exportPanel.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(exportPanel.nameFilters(), QStringList{QStringLiteral("CAF audio (*.caf)")});
    // The name field is reached by its Qt object name, which exists in Qt's own widget dialog but
    // not in a native one.
    const auto* name = exportPanel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Synth Mix.caf"));
    // std::endl flushes; a buffered line could stay in the child while both sides wait.
    std::cout << "READY " << exportPanel.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    exportPanel.hide();

    QFileDialog openPanel(nullptr, QString(), QString::fromStdString(home.path()));
    configureSynthFileDialog(openPanel, {SynthFilePanel::Kind::openFolder, "Open synth session", "", {}});
    openPanel.show();
    testing::runEventsFor(500ms);
    EXPECT_EQ(openPanel.windowTitle(), QStringLiteral("Open synth session"));
    EXPECT_EQ(openPanel.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(openPanel.testOption(QFileDialog::ShowDirsOnly));
    std::cout << "READY " << openPanel.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
}

TEST(SynthFileDialogsScreenshot, PanelsOnAVirtualDisplay)
{
    // The child has the variable set; without this skip it could start a child of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    const testing::TemporaryDirectory runtime;
    testing::captureChildPictures("SynthFileDialogsScreenshot.ChildShowsTheExportAndOpenPanels", childVariable,
        {std::string("synth-export-track-mix-panel.png"), std::string("synth-open-session-panel.png")}, 3000,
        {{"XDG_RUNTIME_DIR", runtime.path()}});
}

} // namespace quillfen::synth_file_dialogs_test
