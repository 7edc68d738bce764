// A model server on this computer that asks for a key, end to end on a virtual X display: its address
// and its own key are typed into the Settings window, and a message typed into the chat card goes to it
// directly with that key alone; its answer shows in the card. A picture of the
// Settings section and of the card after the answer is kept.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include "AIChatModuleTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>

namespace quillfen::aichatlocalservertest {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

// Set only in the child process. Whether it is set decides which of the two tests runs, and its
// value is the prefix of the handshake names, ".1" for the Settings picture and ".2" for the card.
constexpr const char* childVariable = "QUILLFEN_AI_LOCAL_SERVER_CHILD";

TEST(AIChatLocalServer, ChildTypesTheAddressAndSendsAMessage)
{
    const char* handshake = std::getenv(childVariable);
    // In a plain run there is no parent to answer the handshakes below, so the test skips before
    // it opens a window.
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of AMessageReachesTheServerOnThisComputerWithItsOwnKey";
    }
    testing::ensureWidgetApplication("aichatwindow_tests");
    // Declared before the server and the model, so it is destroyed after them, also when an ASSERT
    // returns early.
    testing::TemporaryDirectory home;
    // No address from the environment: the Settings window gives it.
    const testing::ScopedEnvironment noAddress("HALVANE_OPENAI_URL", std::nullopt);
    const std::string serverKey = "local-master-51d0";
    LoopbackHttpPeer server;
    ASSERT_TRUE(server.listening());
    // The handler is the proof that the key arrived: a request with no Authorization header, or
    // with any other value, gets a 401, so the greeting can show in the card only if the exact key
    // was sent.
    server.setHandler([serverKey](const RecordedHttpRequest& request) {
        if (request.header("Authorization") != "Bearer " + serverKey) {
            return PeerResponse{401, {}, R"({"error":{"message":"Incorrect API key provided."}})"};
        }
        return PeerResponse{200, {},
            json{{"choices",
                     json::array({{{"message", {{"role", "assistant"}, {"content", "Hello from this computer."}}}}})},
                {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 5}, {"total_tokens", 17}}}}
                .dump()};
    });

    AppModelServices services = testing::isolatedModelServices(std::make_shared<ManualClock>(), home.file("data"));
    // The test keeps its own pointer to the fake keyring, because the services are moved into the
    // model and the stored items are looked at later.
    auto keyring = std::make_shared<FakeKeychainItems>();
    services.keychain = keyring;
    auto settingsStore = SettingsStore::open(SettingsStore::standardDomain, home.file("config"));
    ASSERT_TRUE(settingsStore.ok());
    services.defaults = std::shared_ptr<SettingsStore>(std::move(settingsStore.value()));
    auto model = std::make_unique<AppModel>(std::move(services));
    // The steps below rely on this provider being selected: the setting they read is openAIBaseURL
    // and the peer answers in the chat completions format.
    ASSERT_EQ(model->aiProvider.peek(), AIProvider::openAI);
    // With no key configured at the start, the key the server receives can only be the one typed
    // below.
    ASSERT_TRUE(model->configuredAIProviders.peek().empty()) << "no key anywhere";

    {
        // The window lives only in this block, so it is gone before the chat card opens. The
        // widgets found below belong to it and must not be used after the block.
        SettingsView settings(*model, {});
        // A widget counts as visible only when all its parents are, so the tab, the category and
        // show() have to come before the isVisible() checks.
        settings.tabs()->setCurrentIndex(1);
        settings.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
        settings.resize(760, 900);
        settings.show();
        auto* field = settings.findChild<QLineEdit*>(QStringLiteral("aiServerAddress"));
        auto* save = settings.findChild<QPushButton*>(QStringLiteral("saveAIServerAddress"));
        auto* feedback = settings.findChild<QLabel*>(QStringLiteral("aiServerAddressFeedback"));
        ASSERT_TRUE(field && save && feedback);
        EXPECT_EQ(field->placeholderText(), "https://api.openai.com");
        // This address breaks two rules at once, the scheme and the path. The refusal must leave
        // the address in force unchanged.
        QTest::keyClicks(field, QStringLiteral("ftp://example.com/models"));
        save->click();
        EXPECT_EQ(feedback->text().toStdString(),
            "The address must be an https address without a path (plain http only for this computer).");
        EXPECT_EQ(AIProviderEndpoints::baseURL(AIProvider::openAI), "https://api.openai.com") << "refused";
        // keyClicks adds to the text already there, so the refused address has to be cleared
        // first.
        field->clear();
        // The address as local model servers give it, with the API's version path.
        QTest::keyClicks(field, QString::fromStdString(server.baseUrl() + "/v1"));
        save->click();
        EXPECT_EQ(feedback->text().toStdString(),
            "Address saved. A server on this computer is sent no provider key, only a key typed for it below.");
        // The setting keeps the address as typed, "/v1" included, while the keyring entry checked
        // below is filed under the address without it.
        EXPECT_EQ(model->defaults().stringValue("openAIBaseURL"), server.baseUrl() + "/v1");
        EXPECT_EQ(model->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
        // The server's own key, typed below its address: a key holding a control character is refused.
        auto* keyRows = settings.findChild<QWidget*>(QStringLiteral("aiLocalServerKeyRows"));
        auto* keyField = settings.findChild<QLineEdit*>(QStringLiteral("aiLocalServerKey"));
        auto* saveKey = settings.findChild<QPushButton*>(QStringLiteral("saveAILocalServerKey"));
        auto* keyFeedback = settings.findChild<QLabel*>(QStringLiteral("aiLocalServerKeyFeedback"));
        ASSERT_TRUE(keyRows && keyField && saveKey && keyFeedback);
        EXPECT_TRUE(keyRows->isVisible());
        // Typed as a key press, the tab would move the focus instead of entering the field, so the
        // text is inserted in one piece.
        keyField->insert(QString::fromStdString(serverKey + "\tX-Other: 1")); // as a paste puts it
        saveKey->click();
        EXPECT_FALSE(settings.findChild<QLabel*>(QStringLiteral("aiLocalServerKeySaved"))->isVisible());
        EXPECT_EQ(keyFeedback->text().toStdString(), controlCharacterKeyMessage);
        keyField->clear();
        QTest::keyClicks(keyField, QString::fromStdString(serverKey));
        saveKey->click();
        EXPECT_EQ(keyFeedback->text().toStdString(), "Server key saved securely in keyring.");
        EXPECT_TRUE(settings.findChild<QLabel*>(QStringLiteral("aiLocalServerKeySaved"))->isVisible());
        EXPECT_EQ(keyring->items.count({"com.quillfen.Halvane.local-server-key", server.baseUrl()}), 1U)
            << "kept under the server's address";
        // The address row in view, as the user left it.
        for (auto* scroll : settings.findChildren<QScrollArea*>()) {
            // A scroll area can only bring its own descendants into view, so the others are passed
            // over. The margin of 200 pixels keeps the rows around the field in the picture too.
            if (scroll->isAncestorOf(field)) {
                scroll->ensureWidgetVisible(field, 20, 200);
            }
        }
        testing::runEventsFor(400ms);
        // The window id tells the parent what to photograph. std::endl flushes the line, which
        // could otherwise stay in the buffer while the child waits.
        std::cout << "READY " << settings.winId() << std::endl;
        // The wait is inside the block so that the window stays open until the parent has its
        // picture.
        testing::waitForParent(std::string(handshake) + ".1");
    }

    // The cast is to a reference, so a session of another type throws here instead of giving a
    // null pointer.
    auto& session = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
    testing::runEventsWhile([&] { return session.isLoadingHistory.peek(); });
    QWidget backdrop;
    auto* card = aichatmoduletesting::showCardOnDarkBackdrop(backdrop, *model, session);
    QTest::keyClicks(card->composerBar()->messageField(), "Say hello");
    QTest::keyClick(card->composerBar()->messageField(), Qt::Key_Return);
    // Both conditions are needed: isSending may still be false just after Return, and a request
    // that has arrived does not mean its answer has been read.
    testing::runEventsWhile([&] { return server.requests().empty() || session.isSending.peek(); });
    ASSERT_EQ(server.requests().size(), 1U);
    const RecordedHttpRequest& sent = server.requests().front();
    // The version path appears once: an address ending in "/v1" gives "/v1/chat/completions", not
    // "/v1/v1/chat/completions".
    EXPECT_EQ(sent.target, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + serverKey) << "only the key typed for it";
    EXPECT_NE(sent.body.find("Say hello"), std::string::npos);
    ASSERT_FALSE(session.messages.peek().empty());
    EXPECT_EQ(session.messages.peek().back().text, "Hello from this computer.");
    EXPECT_FALSE(session.errorMessage.peek()) << session.errorMessage.peek().value_or("");
    testing::runEventsFor(500ms);
    std::cout << "READY " << backdrop.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
    backdrop.close();
    // The card refers to the model and the session, so it goes before them. Deleting it also takes
    // it off its parent, so the backdrop does not delete it again.
    delete card;
    model.reset();
    TaskHandle::drain(5s);
    // The endpoints are static and outlive the model, so the address saved here would otherwise
    // stay in force for the rest of the process.
    AIProviderEndpoints::resetToDefaults();
}

TEST(AIChatLocalServer, AMessageReachesTheServerOnThisComputerWithItsOwnKey)
{
    // Inside the child this test must not run, or it would start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The child is chosen by its full test name, so renaming that test means changing this string.
    // The pictures are listed in the order of the child's handshakes, Settings first.
    testing::captureChildPictures("AIChatLocalServer.ChildTypesTheAddressAndSendsAMessage", childVariable,
        {std::string("ai-local-server-settings.png"), std::string("ai-local-server-card.png")});
}

} // namespace quillfen::aichatlocalservertest
