// The transcript with a short conversation and the open conversation history menu on a virtual X
// display, with a screenshot of each kept under the build folder's test-artifacts.
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "tests/support/QtEventLoopWaits.h"

#include "AIChatWindowTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace transcript_screenshot_test {

constexpr const char* childVariable = "QUILLFEN_AICHAT_TRANSCRIPT_SCREENSHOT_CHILD";

// Shows `window`, announces its X window and waits until the parent has its picture.
void showUntilTaken(QWidget& window, const std::string& taken)
{
    window.show();
    quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(taken);
}

class AIChatTranscriptScreenshot : public quillfen::testing::AIChatWindowFixture { };

TEST_F(AIChatTranscriptScreenshot, ChildShowsTheTranscriptAndTheMenu)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of TranscriptAndMenuOnAVirtualDisplay";
    }
    using Role = AIChatMessage::Role;
    using quillfen::testing::attachment;
    using quillfen::testing::message;
    using quillfen::testing::messageWith;
    auto session = loadedSession();
    // One stored conversation besides the active one, for the menu.
    session->messages = std::vector<AIChatMessage>{message(Role::user, "Plan the week's groceries")};
    session->saveAndStartNewConversation();
    settle();
    writeImage("Images/sunset.png", 480, 270);
    std::filesystem::create_directories(workspaceFile("Projects"));
    quillfen::testing::writeFile(workspaceFile("Projects/trip-notes.md").string(), "# Trip\n");
    session->messages = std::vector<AIChatMessage>{
        message(Role::user, "Can you draw a sunset over the lake and keep notes for the trip?"),
        messageWith(Role::assistant, "Here is the sunset. I put the notes in your projects folder.",
            {attachment(AIChatAttachment::Kind::image, "Images/sunset.png", "sunset.png"),
                attachment(AIChatAttachment::Kind::file, "Projects/trip-notes.md", "trip-notes.md"),
                attachment(AIChatAttachment::Kind::image, "Images/old-draft.png", "old-draft.png")}),
        message(Role::user, "Lovely. What should I pack?"),
    };
    session->isSending = true;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zentrova chat"));
    window.resize(380, 520);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 8, 10, 10);
    auto* header = new QHBoxLayout;
    auto* button = new AIChatHistoryMenuButton(*session, &window);
    header->addStretch(1);
    header->addWidget(button);
    layout->addLayout(header);
    AIChatTranscriptOptions options;
    layout->addWidget(new AIChatTranscriptView(*session, options, &window), 1);

    showUntilTaken(window, std::string(done) + ".0");
    button->click();
    showUntilTaken(*button->popup(), std::string(done) + ".1");
    session->isSending = false;
}

TEST(AIChatTranscriptScreenshotParent, TranscriptAndMenuOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string import = quillfen::testing::findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshots";
    const quillfen::testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const quillfen::testing::TemporaryDirectory scratch;
    const std::string done = scratch.file("done");
    quillfen::testing::Subprocess child(
        {"/proc/self/exe", "--gtest_filter=AIChatTranscriptScreenshot.ChildShowsTheTranscriptAndTheMenu"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, done}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const auto transcriptShot = artifacts / "ai-chat-transcript.png";
    const auto menuShot = artifacts / "ai-chat-history-menu.png";
    int step = 0;
    for (const auto& shot : {transcriptShot, menuShot}) {
        const std::string window = quillfen::testing::readyWindow(child);
        ASSERT_FALSE(window.empty()) << "no window came up for " << shot;
        EXPECT_TRUE(quillfen::testing::captureWindow(display, import, window, shot));
        quillfen::testing::writeFile(done + "." + std::to_string(step++), "taken");
    }
    EXPECT_EQ(child.waitForExit(30s), 0);
    for (const auto& shot : {transcriptShot, menuShot}) {
        ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
        EXPECT_GT(std::filesystem::file_size(shot), 3000u) << shot;
    }
}

} // namespace transcript_screenshot_test
