// The open panel the media-file broker shows when the assistant asks for a file: the instruction the
// broker gives it is on screen in a line of its own (not only a tooltip), with a picture kept under the
// build folder's test-artifacts.
#include "Quillfen/AIChatWindow/Views/AIMediaAccessDialogs.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillfen::ai_media_file_panel_test {

TEST(AIMediaFilePanel, ShowsTheBrokersInstructionInTheDialog)
{
    testing::ensureWidgetApplication("aichatwindow_tests", "offscreen");
    testing::TemporaryDirectory folder;
    std::ofstream(folder.file("holiday.mp4")) << "movie";
    auto prompter = std::make_shared<testing::FakeAIMediaAccessPrompter>();
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    const std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    AIFileAccessBroker broker(defaults.get(), prompter);
    // The panel is cancelled (nothing scripted): only what it was asked to show matters here.
    ASSERT_FALSE(broker.authorizeMediaFile("Use my holiday clip.", "media", false, "videoEditor"));
    ASSERT_EQ(prompter->panels.size(), 1u);
    AIMediaFilePanel panel = prompter->panels.front();
    panel.startDirectory = std::filesystem::path(folder.path());

    const std::unique_ptr<QFileDialog> dialog = makeAIMediaFileDialog(panel);
    dialog->resize(720, 460);
    dialog->show();
    QCoreApplication::processEvents();
    const auto* message = dialog->findChild<QLabel*>(QStringLiteral("aiMediaFilePanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Select the video, audio, or image file requested in AI Chat."));
    EXPECT_TRUE(message->isVisible());
    EXPECT_GT(message->height(), 0);
    EXPECT_TRUE(dialog->rect().contains(message->geometry())) << "inside the dialog, not cut off";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Media for Zentrova AI"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use File"));

    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((artifacts / "ai-media-file-panel.png").string())));
}

} // namespace quillfen::ai_media_file_panel_test
