// The chat on a virtual X display: the dashboard card's content, then the detached panel as a real
// top-level window. A message typed into the panel goes to a loopback relay found through the
// program's variables, the answer appears in the panel's transcript, and the panel's frame is saved
// and comes back when the panel is made again. A screenshot of the card and of the panel is kept under
// the build folder's test-artifacts.
#include "Quillfen/AIChat/HostedServiceKeychainStore.h"
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "platform/Screens/GeometryStrings.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include "AIChatModuleTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace chat_panel_window_test {

constexpr const char* childVariable = "QUILLFEN_AICHAT_PANEL_WINDOW_CHILD";

bool runEventsUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// Announces `window`'s X window and waits until the parent has its picture.
void announceUntilTaken(QWidget& window, const std::string& taken)
{
    quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
    std::cout << "READY " << window.winId() << std::endl;
    runEventsUntil([&taken] { return quillfen::testing::fileExists(taken); }, 30000);
}

// A label, or a message's text, that shows `text`.
bool showsText(const QWidget& root, const QString& text)
{
    const auto labels = root.findChildren<QLabel*>();
    const auto texts = root.findChildren<QTextEdit*>();
    return std::any_of(labels.begin(), labels.end(), [&text](const QLabel* label) { return label->text() == text; })
        || std::any_of(
            texts.begin(), texts.end(), [&text](const QTextEdit* edit) { return edit->toPlainText() == text; });
}

// The dark wallpaper behind the card, as the dashboard's column draws it.
class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1d, 0x2b, 0x3a));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 8, 8);
    }
};

class ChatPanelWindowChild : private quillfen::aichatwindowtesting::WidgetApplicationFirst, public ::testing::Test { };

TEST_F(ChatPanelWindowChild, CardThenPanelTalkingToTheRelay)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ChatPanelWindow.OnAVirtualDisplay";
    }
    // The relay, found the way the program finds it: through its two variables.
    quillfen::testing::LoopbackHttpPeer relay;
    ASSERT_TRUE(relay.listening());
    relay.setHandler([](const quillfen::testing::RecordedHttpRequest&) {
        return quillfen::testing::PeerResponse{
            200, {}, quillfen::aichatwindowtesting::relayAnswer("Pack a rain jacket and the blue notebook.")};
    });
    const quillfen::testing::ScopedEnvironment environment(HostedServiceConfiguration::environmentVariable, "sandbox");
    const quillfen::testing::ScopedEnvironment address(HostedServiceConfiguration::baseURLVariable, relay.baseUrl());
    auto keychain = std::make_shared<FakeKeychainItems>();
    quillfen::testing::storeKnownIdentity(*keychain, HostedServiceEnvironment::sandbox);
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(keychain);

    const quillfen::testing::TemporaryDirectory support;
    auto model = std::make_unique<AppModel>(quillfen::aichatmoduletesting::modelServices(support.path()));
    model->usesDarkDesktopAppearance = true;
    auto* session = dynamic_cast<AIChatSessionModel*>(&model->aiChatSession());
    ASSERT_NE(session, nullptr) << "the program's own session";
    ASSERT_TRUE(runEventsUntil([session] { return !session->isLoadingHistory.peek(); }));

    // The card, as the dashboard makes it.
    registerAIChatWindowCards();
    {
        Backdrop card;
        card.setWindowTitle(QStringLiteral("AI Chat card"));
        card.resize(330, 252);
        auto* layout = new QVBoxLayout(&card);
        layout->setContentsMargins(14, 12, 14, 12);
        const DesktopModuleContentContext context{*model, DesktopDashboardPalette::darkWallpaper(), 1.0};
        QWidget* content = makeDesktopModuleContent(DesktopModule::aiChat, context, &card);
        ASSERT_NE(qobject_cast<DesktopAIChatModuleView*>(content), nullptr);
        layout->addWidget(content);
        card.show();
        announceUntilTaken(card, std::string(done) + ".1");
    }

    // Detaching shows the panel, which takes the keyboard.
    const QtScreenProvider screens;
    auto controller = std::make_unique<DesktopAIChatPanelController>(screens);
    controller->install(*model);
    controller->setDashboardIsVisible(true);
    ASSERT_NE(controller->panel(), nullptr);
    EXPECT_FALSE(controller->panel()->isVisible());
    model->expandModule(DesktopModule::aiChat);
    ASSERT_TRUE(model->aiChatIsDetached.peek());
    controller->updateVisibility();
    ASSERT_TRUE(runEventsUntil([&] { return controller->panel()->isVisible(); }));
    EXPECT_EQ(controller->panel()->windowTitle(), "Zentrova AI Chat desktop module");
    EXPECT_GE(controller->panel()->width(), 320);

    // A message typed into the panel goes to the relay; the answer shows in the panel's transcript.
    DesktopAIChatModuleView* view = controller->root()->moduleView();
    ASSERT_NE(view, nullptr);
    auto* field = view->composerBar()->messageField();
    controller->panel()->activateWindow();
    field->setFocus();
    QTest::keyClicks(field, "What should I pack for Friday?");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([&] {
        return !relay.requests().empty() && !session->isSending.peek()
            && showsText(*view->transcript(), QStringLiteral("Pack a rain jacket and the blue notebook."));
    })) << "requests: "
        << relay.requests().size();
    EXPECT_NE(relay.requests()[0].body.find("What should I pack for Friday?"), std::string::npos);
    EXPECT_TRUE(showsText(*view->transcript(), QStringLiteral("What should I pack for Friday?")));
    EXPECT_FALSE(view->deleteButton()->isHidden());
    announceUntilTaken(*controller->panel(), std::string(done) + ".2");

    // Moving and resizing write both keys.
    const ScreenRect moved{180, 140, 460, 560};
    controller->panel()->setDashboardFrame(moved);
    ASSERT_TRUE(runEventsUntil([&] {
        const auto saved = model->defaults().stringValue(desktopAIChatPanelFrameKey);
        return saved && rectFromString(*saved).size.width == 460;
    }));
    const ScreenRect saved = rectFromString(*model->defaults().stringValue(desktopAIChatPanelFrameKey));
    EXPECT_EQ(model->defaults().stringValue(desktopAIChatPanelOriginKey), stringFromPoint(saved.origin));

    // Closing docks the chat and hides the panel, which is kept; its idle chat goes with the panel's
    // activity and is made again when the chat is detached once more.
    controller->panel()->close();
    quillfen::testing::runEventsFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(model->aiChatIsDetached.peek());
    EXPECT_FALSE(controller->panel()->isVisible());
    model->expandModule(DesktopModule::aiChat);
    controller->updateVisibility();
    ASSERT_TRUE(runEventsUntil([&] { return controller->panel()->isVisible(); }));
    EXPECT_NE(controller->root()->moduleView(), nullptr);

    // A panel made anew (the next launch) comes back with the saved frame.
    controller.reset();
    quillfen::testing::runEventsFor(std::chrono::milliseconds(200));
    auto reopened = std::make_unique<DesktopAIChatPanelController>(screens);
    reopened->setDashboardIsVisible(true);
    reopened->install(*model);
    ASSERT_TRUE(runEventsUntil([&] { return reopened->panel()->isVisible(); }));
    const ScreenRect restored = reopened->panel()->dashboardFrame();
    EXPECT_NEAR(restored.minX(), saved.minX(), 1);
    EXPECT_NEAR(restored.minY(), saved.minY(), 1);
    EXPECT_NEAR(restored.width(), saved.width(), 1);
    EXPECT_NEAR(restored.height(), saved.height(), 1);

    // Escape docks the chat again; the panel hides at once.
    QTest::keyClick(reopened->panel(), Qt::Key_Escape);
    quillfen::testing::runEventsFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(model->aiChatIsDetached.peek());
    EXPECT_FALSE(reopened->panel()->isVisible());

    reopened.reset();
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(nullptr);
}

TEST(ChatPanelWindow, OnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("ChatPanelWindowChild.CardThenPanelTalkingToTheRelay", childVariable,
        {std::string("ai-chat-card.png"), std::string("ai-chat-detached-panel.png")});
}

} // namespace chat_panel_window_test
