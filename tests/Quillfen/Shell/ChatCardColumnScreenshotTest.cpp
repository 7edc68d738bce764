// The chat card in its dashboard column on a 1920x1080 virtual display, with a conversation and an error
// line: scrolled to, the card lies inside its column with its controls (the composer, the error line, the
// send button) inside the card, the user's bubbles end left of the transcript's scroll bar, and the
// picture of the column is kept under the build folder's test-artifacts.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen {
namespace chatcardcolumntest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

QWidget* visibleChatCard()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String("aiChatModule") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// `widget`'s frame in the coordinates of its window.
QRect frameInWindow(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

TEST(ChatCardColumnScreenshot, ChildShowsTheColumn)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardInsideItsColumnAt1920x1080";
    }
    registerAIChatWindowCards();
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = true;
    model->setModule(DesktopModule::aiChat, true);
    auto* session = dynamic_cast<AIChatSessionModel*>(&model->aiChatSession());
    ASSERT_NE(session, nullptr) << "the program's own chat session";
    DashboardDesktopPanels panels;
    panels.install(*model);
    panels.applyVisibility(true, true, true);
    testing::runEventsWhile([] { return visibleChatCard() == nullptr; });
    QWidget* card = visibleChatCard();
    ASSERT_NE(card, nullptr);
    testing::runEventsFor(1500ms);
    // The conversation is put in once the card has loaded its (empty) history.
    AIChatMessage asked;
    asked.role = AIChatMessage::Role::user;
    asked.text = "Please add milk, eggs and the blue notebook to my to-do list for tomorrow morning.";
    AIChatMessage answered;
    answered.role = AIChatMessage::Role::assistant;
    answered.text = "Added three items to your to-do list.";
    session->messages = std::vector<AIChatMessage>{asked, answered, asked, answered, asked};
    session->errorMessage
        = std::string("AI connection unavailable \u00B7 Add a key in Settings \u2192 Desktop \u2192 AI Chat.");
    // And the voice's longest error, which the card shows on one line ending in "…".
    model->xAIRealtimeVoice().fail("Realtime voice needs the provider's own service: a server on this computer is "
                                   "sent no key. Clear the server address in Settings \u2192 Desktop \u2192 "
                                   "Services \u2192 AI Chat.");
    testing::runEventsWhile([session] { return session->isLoadingHistory.peek(); });
    testing::runEventsFor(500ms);
    ASSERT_EQ(session->messages.peek().size(), 5U);
    // Scrolled to, as the wheel does where a column is taller than its screen, the whole card is inside the
    // column.
    QScrollArea* stack = nullptr;
    for (QWidget* parent = card->parentWidget(); parent != nullptr && stack == nullptr;
         parent = parent->parentWidget()) {
        stack = qobject_cast<QScrollArea*>(parent);
    }
    ASSERT_NE(stack, nullptr);
    stack->ensureWidgetVisible(card, 0, 0);
    testing::runEventsFor(300ms);

    QWidget* column = card->window();
    const int stackRight = (column->width() + int(DesktopDashboardView::stackWidth)) / 2;
    const QRect cardFrame = frameInWindow(*card);
    EXPECT_LE(cardFrame.right(), stackRight) << "the card is wider than its column's stack";
    EXPECT_TRUE(column->rect().contains(cardFrame)) << "the card is not wholly inside its column";
    auto* composer = card->findChild<AIChatComposerBar*>();
    ASSERT_NE(composer, nullptr);
    auto* error = card->findChild<QLabel*>(QStringLiteral("aiChatErrorLine"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    auto* voiceRow = card->findChild<QWidget*>(QStringLiteral("aiChatVoiceStatusRow"));
    ASSERT_NE(voiceRow, nullptr);
    EXPECT_TRUE(voiceRow->isVisible());
    for (const QWidget* control : {static_cast<const QWidget*>(composer), static_cast<const QWidget*>(error),
             static_cast<const QWidget*>(composer->sendButton()), static_cast<const QWidget*>(voiceRow)}) {
        const QRect frame = frameInWindow(*control);
        EXPECT_TRUE(cardFrame.contains(frame)) << control->metaObject()->className() << " at " << frame.x() << ","
                                               << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    // The user's bubbles end left of the transcript's scroll bar.
    auto* transcript = card->findChild<QAbstractScrollArea*>(QStringLiteral("ai-chat-transcript"));
    ASSERT_NE(transcript, nullptr);
    const QRect viewport = frameInWindow(*transcript->viewport());
    const auto bubbles = card->findChildren<QWidget*>(QStringLiteral("ai-user-bubble"));
    EXPECT_FALSE(bubbles.isEmpty());
    const QScrollBar* bar = transcript->verticalScrollBar();
    const int barLeft = bar->isVisible() ? frameInWindow(*bar).left() : viewport.right() + 1;
    for (const QWidget* bubble : bubbles) {
        EXPECT_LE(frameInWindow(*bubble).right(), viewport.right()) << "a user bubble runs out of the transcript";
        EXPECT_LT(frameInWindow(*bubble).right(), barLeft) << "a user bubble runs under the scroll bar";
    }
    std::cout << "READY " << column->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    panels.teardown();
}

TEST(ChatCardColumnScreenshot, CardInsideItsColumnAt1920x1080)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("ChatCardColumnScreenshot.ChildShowsTheColumn", childVariable,
        {std::string("chat-card-column-1920x1080.png")}, 3000, {}, {}, "1920x1080x24");
}

} // namespace chatcardcolumntest
} // namespace quillfen
