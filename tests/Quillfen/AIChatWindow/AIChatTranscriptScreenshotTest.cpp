// The transcript with a short conversation and the open conversation history menu on a virtual X
// display, with a screenshot of each kept under the build folder's test-artifacts.
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "tests/support/QtEventLoopWaits.h"

#include "AIChatWindowTestSupport.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace transcript_screenshot_test {

// The variable has two uses: being set marks the child process, and its value is the start of the
// paths the child waits on.
constexpr const char* childVariable = "QUILLFEN_AICHAT_TRANSCRIPT_SCREENSHOT_CHILD";

// Shows `window`, announces its X window and waits until the parent has its picture.
void showUntilTaken(QWidget& window, const std::string& taken)
{
    window.show();
    // Gives the window time to appear and paint before it is announced, otherwise the picture
    // could show it unfinished.
    quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
    // std::endl flushes, so the line does not sit in the buffer while this process waits for an
    // answer to it.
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
    // Stores the groceries message and leaves a fresh conversation active, so the messages set
    // further down do not become part of the stored one.
    session->saveAndStartNewConversation();
    settle();
    writeImage("Images/sunset.png", 480, 270);
    std::filesystem::create_directories(workspaceFile("Projects"));
    quillfen::testing::writeFile(workspaceFile("Projects/trip-notes.md").string(), "# Trip\n");
    AIChatMessage failed = message(Role::user, "Is the lake path open today?");
    failed.unanswered = true;
    // The picture covers the mark for an unanswered message, an image, a file and a missing label:
    // old-draft.png is never written.
    session->messages = std::vector<AIChatMessage>{
        failed,
        message(Role::user, "Can you draw a sunset over the lake and keep notes for the trip?"),
        messageWith(Role::assistant, "Here is the sunset. I put the notes in your projects folder.",
            {attachment(AIChatAttachment::Kind::image, "Images/sunset.png", "sunset.png"),
                attachment(AIChatAttachment::Kind::file, "Projects/trip-notes.md", "trip-notes.md"),
                attachment(AIChatAttachment::Kind::image, "Images/old-draft.png", "old-draft.png")}),
        message(Role::user, "Lovely. What should I pack?"),
    };
    // Set by hand so that the thinking row is in the picture without a real turn.
    session->isSending = true;

    // Declared after the session, so it is destroyed first, along with the button and transcript
    // that refer to the session.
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

    // The endings .1 to .3 follow the order of the calls and must stay in step with the parent's
    // list of picture names.
    showUntilTaken(window, std::string(done) + ".1");
    button->click();
    // The popup is announced by its own window id, and it can be shown only after the click.
    showUntilTaken(*button->popup(), std::string(done) + ".2");
    // Ends the thinking state and hides both windows before the narrow card is shown for the third
    // picture.
    session->isSending = false;
    button->popup()->hide();
    window.hide();

    // As narrow as the dashboard's card, with its scroll bar: a long message and a line of code.
    session->messages = quillfen::testing::longLinesConversation(8);
    QWidget narrow;
    narrow.setWindowTitle(QStringLiteral("Zentrova chat card"));
    narrow.resize(270, 360);
    auto* narrowLayout = new QVBoxLayout(&narrow);
    narrowLayout->setContentsMargins(8, 8, 8, 8);
    auto* narrowTranscript = new AIChatTranscriptView(*session, options, &narrow);
    narrowLayout->addWidget(narrowTranscript, 1);
    showUntilTaken(narrow, std::string(done) + ".3");
}

TEST(AIChatTranscriptScreenshotParent, TranscriptAndMenuOnAVirtualDisplay)
{
    // Without this, a child that ran this test too would start children of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The child test is found by its full name, so renaming the suite or the test means changing
    // this text. The names below match its three pictures in order.
    quillfen::testing::captureChildPictures("AIChatTranscriptScreenshot.ChildShowsTheTranscriptAndTheMenu",
        childVariable,
        {std::string("ai-chat-transcript.png"), std::string("ai-chat-history-menu.png"),
            std::string("ai-chat-transcript-long-lines.png")});
}

} // namespace transcript_screenshot_test
