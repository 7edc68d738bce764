// The user's stored OpenAI key and where the chat sends it, end to end on a virtual X display through
// the Settings window and the chat card: a key pasted with a line break and a header after it is
// refused in Settings and never stored; with a key in the keyring, a server on this computer, however
// its address is written, is sent no key; a mistyped address in the environment stops the turn with a
// text naming it, and nothing goes to the provider's own service. Pictures of the whole screen with
// the Settings section after the refusal and with the card after the refused turn are kept.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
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

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>

namespace quillfen::aichatstoredkeytest {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

constexpr const char* childVariable = "QUILLFEN_AI_STORED_KEY_CHILD";
constexpr const char* storedKey = "sk-stored-5d2e81c07b4a";
constexpr const char* keyService = "com.quillfen.Halvane.ai-api-key";

PeerResponse hello(const RecordedHttpRequest&)
{
    return PeerResponse{200, {},
        json{{"choices",
                 json::array({{{"message", {{"role", "assistant"}, {"content", "Hello from this computer."}}}}})}}
            .dump()};
}

// Whether any header of the request holds `text` (in its name or its value).
bool headersHold(const RecordedHttpRequest& request, const std::string& text)
{
    for (const auto& [name, value] : request.headers) {
        if (name.find(text) != std::string::npos || value.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Shows the whole screen to the parent, which takes its picture, and waits for it.
void showScreen(const char* handshake, int picture)
{
    testing::runEventsFor(500ms);
    std::cout << "READY root" << std::endl;
    testing::waitForParent(std::string(handshake) + "." + std::to_string(picture));
}

TEST(AIChatStoredKey, ChildPastesKeysAndAddressesAndSendsMessages)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of AStoredKeyGoesOnlyWhereTheUserMeantIt";
    }
    testing::ensureWidgetApplication("aichatwindow_tests");
    testing::TemporaryDirectory home;
    const testing::ScopedEnvironment noAddress("HALVANE_OPENAI_URL", std::nullopt);
    LoopbackHttpPeer server;
    ASSERT_TRUE(server.listening());
    server.setHandler(hello);
    // The same server's port on the IPv6 loopback address, where one can listen.
    LoopbackHttpPeer server6(QHostAddress(QHostAddress::LocalHostIPv6));
    server6.setHandler(hello);

    auto keyring = std::make_shared<FakeKeychainItems>();
    AppModelServices services = testing::isolatedModelServices(std::make_shared<ManualClock>(), home.file("data"));
    services.keychain = keyring;
    auto model = std::make_unique<AppModel>(std::move(services));
    ASSERT_EQ(model->aiProvider.peek(), AIProvider::openAI);
    auto& session = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
    testing::runEventsWhile([&] { return session.isLoadingHistory.peek(); });

    auto settings = std::make_unique<SettingsView>(*model, SettingsWindowServices{});
    settings->tabs()->setCurrentIndex(1);
    settings->state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    settings->resize(760, 900);
    settings->show();
    auto* keyField = settings->findChild<QLineEdit*>(QStringLiteral("aiAPIKey"));
    auto* saveKey = settings->findChild<QPushButton*>(QStringLiteral("saveAIAPIKey"));
    auto* keyFeedback = settings->findChild<QLabel*>(QStringLiteral("aiKeyFeedback"));
    auto* addressField = settings->findChild<QLineEdit*>(QStringLiteral("aiServerAddress"));
    auto* saveAddress = settings->findChild<QPushButton*>(QStringLiteral("saveAIServerAddress"));
    auto* addressFeedback = settings->findChild<QLabel*>(QStringLiteral("aiServerAddressFeedback"));
    ASSERT_TRUE(keyField && saveKey && keyFeedback && addressField && saveAddress && addressFeedback);

    // A key pasted with a header after it: refused, nothing stored.
    keyField->setFocus();
    keyField->insert(QStringLiteral("sk-pasted-9f1\r\nX-Evil: 1"));
    saveKey->click();
    EXPECT_EQ(keyFeedback->text().toStdString(),
        "This key holds a line break or another control character. Paste the key alone.");
    EXPECT_TRUE(keyring->items.empty()) << "nothing reached the keyring";
    EXPECT_TRUE(model->configuredAIProviders.peek().empty());
    for (auto* scroll : settings->findChildren<QScrollArea*>()) {
        if (scroll->isAncestorOf(keyField)) {
            scroll->ensureWidgetVisible(keyFeedback, 20, 200);
        }
    }
    showScreen(handshake, 1);

    // The key alone is kept.
    keyField->clear();
    QTest::keyClicks(keyField, QString::fromLatin1(storedKey));
    saveKey->click();
    EXPECT_EQ(keyFeedback->text().toStdString(), "API key saved securely in keyring.");
    ASSERT_EQ(model->configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});

    QWidget backdrop;
    auto* card = aichatmoduletesting::showCardOnDarkBackdrop(backdrop, *model, session);
    const auto send = [&](const char* text) {
        QTest::keyClicks(card->composerBar()->messageField(), QString::fromLatin1(text));
        QTest::keyClick(card->composerBar()->messageField(), Qt::Key_Return);
        testing::runEventsFor(50ms);
        testing::runEventsWhile([&] { return session.isSending.peek(); });
    };

    // Every way of writing this computer's address reaches the server there without the stored key.
    const std::string port = std::to_string(QUrl(QString::fromStdString(server.baseUrl())).port());
    std::vector<std::pair<std::string, LoopbackHttpPeer*>> addresses{{"http://127.0.0.1:" + port, &server},
        {"http://localhost:" + port, &server}, {"http://LOCALHOST:" + port, &server},
        {"http://[::ffff:127.0.0.1]:" + port, &server}, {"http://0x7f.1:" + port, &server},
        {"http://127.1:" + port, &server}, {"http://2130706433:" + port, &server},
        {"http://0177.0.0.1:" + port, &server}};
    if (server6.listening()) {
        addresses.emplace_back(
            "http://[::1]:" + std::to_string(QUrl(QString::fromStdString(server6.baseUrl())).port()), &server6);
    } else {
        std::cout << "no IPv6 loopback here: [::1] is not tried" << std::endl;
    }
    for (const auto& [address, peer] : addresses) {
        SCOPED_TRACE(address);
        addressField->clear();
        QTest::keyClicks(addressField, QString::fromStdString(address));
        saveAddress->click();
        EXPECT_EQ(addressFeedback->text().toStdString(),
            "Address saved. A server on this computer is sent no provider key, only a key typed for it below.");
        ASSERT_EQ(model->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
        const std::size_t before = peer->requests().size();
        send("Say hello");
        ASSERT_EQ(peer->requests().size(), before + 1) << session.errorMessage.peek().value_or("");
        const RecordedHttpRequest& sent = peer->requests().back();
        EXPECT_FALSE(sent.header("Authorization")) << "no key is sent to a server on this computer";
        EXPECT_FALSE(headersHold(sent, storedKey));
        EXPECT_EQ(sent.body.find(storedKey), std::string::npos);
        EXPECT_EQ(session.messages.peek().back().text, "Hello from this computer.");
    }

    // A mistyped address in the environment (and none in the settings): the turn is refused, naming it,
    // and goes nowhere else.
    const std::size_t seen = server.requests().size();
    const testing::ScopedEnvironment mistyped("HALVANE_OPENAI_URL", "http://locahost:" + port);
    addressField->clear();
    saveAddress->click();
    EXPECT_EQ(AIProviderEndpoints::baseURL(AIProvider::openAI), "https://api.openai.com");
    const std::size_t shown = session.messages.peek().size();
    send("Say hello again");
    const std::string refusal = session.errorMessage.peek().value_or("");
    EXPECT_EQ(refusal,
        "Server address “http://locahost:" + port
            + "” (HALVANE_OPENAI_URL) refused: use https, or plain http on this computer, with no path. Nothing was "
              "sent.");
    // Settings says so beside the address field, which is empty.
    EXPECT_EQ(addressFeedback->text().toStdString(), refusal);
    for (std::size_t i = shown; i < session.messages.peek().size(); ++i) {
        EXPECT_NE(session.messages.peek()[i].role, AIChatMessage::Role::assistant) << "an answer came from somewhere";
    }
    EXPECT_EQ(server.requests().size(), seen);
    EXPECT_FALSE(session.isSending.peek());
    showScreen(handshake, 2);

    settings->close();
    settings.reset();
    backdrop.close();
    delete card;
    model.reset();
    TaskHandle::drain(5s);
    AIProviderEndpoints::resetToDefaults();
}

TEST(AIChatStoredKey, AStoredKeyGoesOnlyWhereTheUserMeantIt)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("AIChatStoredKey.ChildPastesKeysAndAddressesAndSendsMessages", childVariable,
        {std::string("ai-stored-key-refused-in-settings.png"), std::string("ai-stored-key-refused-address.png")});
}

} // namespace quillfen::aichatstoredkeytest
