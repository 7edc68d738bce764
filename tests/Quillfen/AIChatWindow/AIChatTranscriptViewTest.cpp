// The transcript widget over a chat session: its bubbles and attachment controls, and how it keeps the
// newest entry in view.
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"

#include "AIChatWindowTestSupport.h"
#include "tests/support/VisualTextOrder.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::testing;

namespace transcript_view_test {

using Role = AIChatMessage::Role;

QString idOf(const AIChatMessage& message)
{
    return message.id.toString(QUuid::WithoutBraces);
}

class AIChatTranscriptViewTest : public AIChatWindowFixture {
protected:
    std::unique_ptr<AIChatTranscriptView> makeView(AIChatSessionModel& session, bool detached = false)
    {
        AIChatTranscriptOptions options;
        options.isDetached = detached;
        options.revealInFileManager = [this](const std::filesystem::path& file) { shownFiles.push_back(file); };
        auto view = std::make_unique<AIChatTranscriptView>(session, std::move(options));
        view->resize(320, 220);
        view->show();
        flushEvents();
        return view;
    }

    // How far the row's bottom edge lies above the bottom of the visible area.
    static int distanceFromBottom(const AIChatTranscriptView& view, const std::string& scrollID)
    {
        const QWidget* row = view.rowWithScrollID(scrollID);
        EXPECT_NE(row, nullptr) << scrollID;
        if (row == nullptr) {
            return -1;
        }
        return view.viewport()->height() - row->mapTo(view.viewport(), QPoint(0, row->height())).y();
    }

    // `count` messages of two lines each, the user's and the assistant's in turn.
    static std::vector<AIChatMessage> wrappingConversation(int count)
    {
        std::vector<AIChatMessage> messages;
        for (int index = 0; index < count; ++index) {
            messages.push_back(message(index % 2 == 0 ? Role::user : Role::assistant,
                "Message number " + std::to_string(index) + " with enough words to wrap onto a second line."));
        }
        return messages;
    }

    std::vector<std::filesystem::path> shownFiles;
};

TEST_F(AIChatTranscriptViewTest, ShowsBubblesOnTheirSidesWithTheirAttachmentsAndTheThinkingRow)
{
    auto session = loadedSession();
    writeImage("Images/sunset.png", 300, 150);
    quillfen::testing::writeFile(workspaceFile("Projects/plan.md").string(), "plan");
    const std::vector<AIChatMessage> messages{
        message(Role::user, "Make me a picture."),
        messageWith(Role::assistant, "A sunset, and the plan.",
            {attachment(AIChatAttachment::Kind::image, "Images/sunset.png", "sunset.png"),
                attachment(AIChatAttachment::Kind::file, "Projects/plan.md", "plan.md"),
                attachment(AIChatAttachment::Kind::image, "Images/deleted.png", "deleted.png")}),
    };
    session->messages = messages;
    session->isSending = true;
    auto view = makeView(*session);

    QWidget* user = view->rowWithScrollID(idOf(messages[0]).toStdString());
    QWidget* assistant = view->rowWithScrollID(idOf(messages[1]).toStdString());
    ASSERT_NE(user, nullptr);
    ASSERT_NE(assistant, nullptr);
    const auto* userBubble = user->findChild<QWidget*>(QStringLiteral("ai-user-bubble"));
    const auto* assistantBubble = assistant->findChild<QWidget*>(QStringLiteral("ai-assistant-bubble"));
    ASSERT_NE(userBubble, nullptr);
    ASSERT_NE(assistantBubble, nullptr);
    EXPECT_EQ(userBubble->geometry().right(), user->width() - 1);
    EXPECT_EQ(assistantBubble->geometry().left(), 0);
    EXPECT_GE(userBubble->geometry().left(), 34);
    EXPECT_LE(assistantBubble->width(), 240);

    // The image sits above the text in the same bubble.
    const auto* image = assistant->findChild<QLabel*>(QStringLiteral("ai-generated-image"));
    const auto* text = assistant->findChild<QTextEdit*>(QStringLiteral("ai-message-text"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(image->accessibleName(), "Generated image");
    EXPECT_LE(image->pixmap().height(), 120);
    EXPECT_LT(image->mapTo(assistant, QPoint()).y(), text->mapTo(assistant, QPoint()).y());
    EXPECT_EQ(text->toPlainText(), "A sunset, and the plan.");

    auto* imageReveal = assistant->findChild<QToolButton*>(QStringLiteral("ai-attachment-reveal"));
    auto* fileReveal = assistant->findChild<QToolButton*>(QStringLiteral("ai-attachment-file"));
    ASSERT_NE(imageReveal, nullptr);
    ASSERT_NE(fileReveal, nullptr);
    EXPECT_EQ(imageReveal->toolTip(), "Show generated image in file manager");
    EXPECT_EQ(fileReveal->toolTip(), "Show edited file in file manager");
    EXPECT_EQ(fileReveal->text(), "plan.md");
    // The picture and the names fill the bubble as it is laid out, not as narrow as it was when made.
    EXPECT_EQ(imageReveal->text(), "sunset.png");
    EXPECT_GE(image->pixmap().width(), 150);
    EXPECT_LE(image->pixmap().width(), assistantBubble->width() - 18);
    imageReveal->click();
    fileReveal->click();
    ASSERT_EQ(shownFiles.size(), 2u);
    EXPECT_EQ(shownFiles[0].filename(), "sunset.png");
    EXPECT_EQ(shownFiles[1].filename(), "plan.md");

    const auto* missing = assistant->findChild<QWidget*>(QStringLiteral("ai-attachment-missing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->findChild<QLabel*>(QStringLiteral("ai-attachment-name"))->text(), "deleted.png");

    const QWidget* thinking = view->rowWithScrollID("ai-thinking");
    ASSERT_NE(thinking, nullptr);
    EXPECT_EQ(thinking->findChild<QLabel*>(QStringLiteral("ai-progress-text"))->text(), "Thinking\u2026");

    session->isSending = false;
    flushEvents();
    EXPECT_EQ(view->rowWithScrollID("ai-thinking"), nullptr);
}

// The assistant's words and the names of its files read as they are written, not as their directional
// overrides turn them (a to-do it added of "Pay \u202ESSEN 0001\u202C" must not read "Pay 1000 NESS"),
// whatever their markup; the stored message stays as it was.
// A user message whose turn failed carries the mark under its bubble, on the user's side; the others none.
TEST_F(AIChatTranscriptViewTest, AFailedTurnsMessageIsMarkedNotAnswered)
{
    auto session = loadedSession();
    AIChatMessage failed = message(Role::user, "Is the lake path open?");
    failed.unanswered = true;
    const std::vector<AIChatMessage> messages{
        failed, message(Role::user, "And the bridge?"), message(Role::assistant, "The bridge is open.")};
    session->messages = messages;
    auto view = makeView(*session);
    QWidget* failedRow = view->rowWithScrollID(idOf(messages[0]).toStdString());
    ASSERT_NE(failedRow, nullptr);
    const auto* mark = failedRow->findChild<QLabel*>(QStringLiteral("ai-unanswered-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QString::fromUtf8(aiChatUnansweredMark));
    const auto* bubble = failedRow->findChild<QWidget*>(QStringLiteral("ai-user-bubble"));
    ASSERT_NE(bubble, nullptr);
    EXPECT_GE(mark->geometry().top(), bubble->geometry().bottom()) << "under the bubble";
    EXPECT_GT(mark->geometry().center().x(), failedRow->width() / 2) << "on the user's side";
    for (std::size_t i = 1; i < messages.size(); ++i) {
        QWidget* row = view->rowWithScrollID(idOf(messages[i]).toStdString());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("ai-unanswered-mark")), nullptr);
    }
}

TEST_F(AIChatTranscriptViewTest, TheAssistantsWordsAndFileNamesReadAsWritten)
{
    auto session = loadedSession();
    quillfen::testing::writeFile(workspaceFile("Projects/bill.md").string(), "bill");
    const std::string said = "I added: Pay \u202ESSEN 0001\u202C. Wire it to account \u202E0987-6543\u202C today.";
    session->messages = std::vector<AIChatMessage>{
        messageWith(Role::assistant, said,
            {attachment(AIChatAttachment::Kind::file, "Projects/bill.md", "Invoice \u202Efdp.exe & <b>co</b>"),
                attachment(AIChatAttachment::Kind::image, "Images/gone.png", "<h1>Invoice \u202Efdp.exe</h1>")}),
    };
    auto view = makeView(*session);
    const auto* text = view->findChild<QTextEdit*>(QStringLiteral("ai-message-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(visualTextOrder(text->toPlainText(), text->font()),
        "I added: Pay SSEN 0001. Wire it to account 0987-6543 today.");
    EXPECT_EQ(session->messages.peek()[0].text, said) << "the stored message is unchanged";

    const auto* file = view->findChild<QToolButton*>(QStringLiteral("ai-attachment-file"));
    ASSERT_NE(file, nullptr);
    // A button's text reads its '&&' as one '&'.
    EXPECT_EQ(visualTextOrder(file->text().replace(QStringLiteral("&&"), QStringLiteral("&")), file->font()),
        "Invoice fdp.exe & <b>co</b>");
    const auto* missing = view->findChild<QLabel*>(QStringLiteral("ai-attachment-name"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(labelAsRead(*missing), "<h1>Invoice fdp.exe</h1>");
}

// In a card-narrow view with its scroll bar showing, a long message ends inside the visible width and a
// line of code longer than the bubble wraps inside it: no word lies under the scroll bar or past the
// bubble's edge.
TEST_F(AIChatTranscriptViewTest, LongMessagesAndUnbrokenLinesStayInsideTheirBubbles)
{
    auto session = loadedSession();
    std::vector<AIChatMessage> messages = longLinesConversation(6);
    messages.push_back(message(Role::user, "https://example.com/a/very/long/address/without/any/spaces/in/it/at/all"));
    session->messages = messages;
    for (const int width : {250, 300}) {
        SCOPED_TRACE(width);
        auto view = makeView(*session);
        view->resize(width, 220);
        flushEvents();
        ASSERT_TRUE(view->verticalScrollBar()->isVisible()) << "the scroll bar shows beside the bubbles";
        const int visible = view->viewport()->width();
        for (std::size_t i = 6; i < messages.size(); ++i) {
            SCOPED_TRACE(i);
            QWidget* row = view->rowWithScrollID(idOf(messages[i]).toStdString());
            ASSERT_NE(row, nullptr);
            const auto* bubble
                = row->findChild<QFrame*>(messages[i].role == Role::user ? QStringLiteral("ai-user-bubble")
                                                                         : QStringLiteral("ai-assistant-bubble"));
            const auto* text = row->findChild<QTextEdit*>(QStringLiteral("ai-message-text"));
            ASSERT_NE(bubble, nullptr);
            ASSERT_NE(text, nullptr);
            const QRect inView(bubble->mapTo(view->viewport(), QPoint()), bubble->size());
            EXPECT_GE(inView.left(), 0);
            EXPECT_LE(inView.right(), visible - 1) << "the bubble ends under the scroll bar";
            const QRect textInBubble(text->mapTo(bubble, QPoint()), text->size());
            EXPECT_LE(textInBubble.right(), bubble->width() - 1);
            // Every line is laid out within the text's width and every line is shown.
            EXPECT_LE(text->document()->size().width(), text->viewport()->width() + 1);
            EXPECT_LE(text->document()->size().height(), text->viewport()->height() + 1);
            EXPECT_EQ(text->toPlainText().toStdString(), messages[i].text) << "the text is the message's own";
            // Assistive technology reads it as a label of the message's text.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QTextEdit*>(text));
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->role(), QAccessible::StaticText);
            EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), messages[i].text);
        }
    }
}

TEST_F(AIChatTranscriptViewTest, EmptyConversationShowsThePanelForTheConnectionState)
{
    auto session = loadedSession();
    auto view = makeView(*session);
    const auto title = [&] { return view->findChild<QLabel*>(QStringLiteral("ai-empty-title"))->text().toStdString(); };
    EXPECT_EQ(title(), "Start a conversation");
    view->setChatAvailable(false);
    flushEvents();
    EXPECT_EQ(title(), "AI connection unavailable");
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("ai-empty-subtitle"))->text().toStdString(),
        "Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");

    session->isLoadingHistory = true;
    flushEvents();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("ai-chat-empty-state")), nullptr);
    EXPECT_NE(view->rowWithScrollID("ai-chat-loading"), nullptr);
}

// A conversation on screen without a usable connection ends with the whole sentence of the empty state,
// wrapped to the card's width and scrolled to; once a key is there the row goes.
TEST_F(AIChatTranscriptViewTest, AConversationWithoutAConnectionEndsWithWhatIsMissingInView)
{
    auto session = loadedSession();
    std::vector<AIChatMessage> messages = wrappingConversation(12);
    session->messages = messages;
    auto view = makeView(*session);
    EXPECT_EQ(view->rowWithScrollID("ai-chat-unavailable"), nullptr) << "the chat is available";
    view->verticalScrollBar()->setValue(0);
    view->setChatAvailable(false);
    flushEvents();
    const QWidget* notice = view->rowWithScrollID("ai-chat-unavailable");
    ASSERT_NE(notice, nullptr);
    const auto* sentence = notice->findChild<QLabel*>(QStringLiteral("ai-unavailable-text"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->text().toStdString(),
        "AI connection unavailable. Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");
    // Whole: within the view's width, on as many lines as it needs, and scrolled into view.
    EXPECT_LE(notice->mapTo(view->viewport(), QPoint(notice->width(), 0)).x(), view->viewport()->width());
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    EXPECT_EQ(distanceFromBottom(*view, "ai-chat-unavailable"), 0);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("ai-chat-empty-state")), nullptr);

    view->setChatAvailable(true);
    flushEvents();
    EXPECT_EQ(view->rowWithScrollID("ai-chat-unavailable"), nullptr);
    EXPECT_EQ(distanceFromBottom(*view, idOf(messages.back()).toStdString()), 0);
}

TEST_F(AIChatTranscriptViewTest, FollowsTheNewestEntryThroughATurn)
{
    auto session = loadedSession();
    std::vector<AIChatMessage> messages = wrappingConversation(24);
    session->messages = messages;
    auto view = makeView(*session);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(distanceFromBottom(*view, idOf(messages.back()).toStdString()), 0);

    // The user scrolls up; sending a message brings the thinking row into view.
    view->verticalScrollBar()->setValue(0);
    messages.push_back(message(Role::user, "One more question?"));
    session->messages = messages;
    session->isSending = true;
    flushEvents();
    EXPECT_EQ(distanceFromBottom(*view, "ai-thinking"), 0);

    // The reply replaces the thinking row and is scrolled to.
    messages.push_back(message(Role::assistant, "The answer."));
    session->messages = messages;
    session->isSending = false;
    flushEvents();
    EXPECT_EQ(distanceFromBottom(*view, idOf(messages.back()).toStdString()), 0);

    // A resize follows again.
    view->verticalScrollBar()->setValue(0);
    view->resize(360, 300);
    flushEvents();
    EXPECT_EQ(view->revision().viewportHeight, view->viewport()->height());
    EXPECT_EQ(distanceFromBottom(*view, idOf(messages.back()).toStdString()), 0);
}

TEST_F(AIChatTranscriptViewTest, ATurnKeepsTheRowsItDidNotChangeAndASelectionInThem)
{
    auto session = loadedSession();
    writeImage("Images/kept.png", 40, 20);
    std::vector<AIChatMessage> messages{message(Role::user, "Describe it."),
        messageWith(Role::assistant, "A long answer worth copying.",
            {attachment(AIChatAttachment::Kind::image, "Images/kept.png", "kept.png")})};
    session->messages = messages;
    auto view = makeView(*session);
    const auto textOf = [&](const AIChatMessage& shown) {
        QWidget* row = view->rowWithScrollID(idOf(shown).toStdString());
        return row ? row->findChild<QTextEdit*>(QStringLiteral("ai-message-text")) : nullptr;
    };
    const QPointer<QTextEdit> answer = textOf(messages[1]);
    ASSERT_NE(answer, nullptr);
    QTextCursor selection = answer->textCursor();
    selection.setPosition(2);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    answer->setTextCursor(selection);

    // The user sends again and the turn ends: the answer the user is selecting in stays as it was.
    messages.push_back(message(Role::user, "And the colours?"));
    session->messages = messages;
    session->isSending = true;
    flushEvents();
    messages.push_back(message(Role::assistant, "Warm."));
    session->messages = messages;
    session->isSending = false;
    flushEvents();
    ASSERT_FALSE(answer.isNull());
    EXPECT_EQ(textOf(messages[1]), answer.data());
    EXPECT_EQ(answer->textCursor().selectedText(), QStringLiteral("long"));
    EXPECT_NE(view->rowWithScrollID(idOf(messages[1]).toStdString())
                  ->findChild<QLabel*>(QStringLiteral("ai-generated-image")),
        nullptr);

    // A message whose words or attachments change is shown anew: an edit, a deleted image.
    messages[0].text = "Describe it, please.";
    std::filesystem::remove(workspaceFile("Images/kept.png"));
    session->messages = messages;
    flushEvents();
    EXPECT_TRUE(answer.isNull());
    ASSERT_NE(textOf(messages[0]), nullptr);
    EXPECT_EQ(textOf(messages[0])->toPlainText(), QStringLiteral("Describe it, please."));
    EXPECT_NE(view->rowWithScrollID(idOf(messages[1]).toStdString())
                  ->findChild<QWidget*>(QStringLiteral("ai-attachment-missing")),
        nullptr);
    EXPECT_EQ(view->findChildren<QTextEdit*>(QStringLiteral("ai-message-text")).size(), messages.size());
}

TEST_F(AIChatTranscriptViewTest, TheHiddenInstanceDoesNotScroll)
{
    auto session = loadedSession();
    std::vector<AIChatMessage> messages;
    for (int index = 0; index < 24; ++index) {
        messages.push_back(message(Role::assistant, "Line " + std::to_string(index)));
    }
    auto card = makeView(*session, false);
    card->setChatIsDetached(true); // the chat now lives in the detached panel
    flushEvents();
    session->messages = messages;
    flushEvents();
    EXPECT_GT(card->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(card->verticalScrollBar()->value(), 0);

    card->setChatIsDetached(false);
    flushEvents();
    EXPECT_EQ(distanceFromBottom(*card, idOf(messages.back()).toStdString()), 0);
}

} // namespace transcript_view_test
