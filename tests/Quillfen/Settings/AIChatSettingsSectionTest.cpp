// The AI Chat section's provider rows, headless: the provider, model and reasoning pickers write the
// chosen provider's settings, the key goes to the keyring under the chosen provider only, and "Test"
// sends one small request with the stored key to a loopback provider and shows how it went.
#include "SettingsTestSupport.h"

#include "Quillfen/AIChat/AIProvider.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace aichatsettingstest {

using testing::child;
using testing::choose;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::type;

class AIChatSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.listening());
        // After the model is made: it sets the addresses from the settings and the environment.
        view = &fixture.openWindow();
        for (const auto provider : allAIProviders()) {
            ASSERT_TRUE(AIProviderEndpoints::setBaseURL(provider, peer.baseUrl()).ok());
        }
        view->tabs()->setCurrentIndex(1);
        view->state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    }
    void TearDown() override { AIProviderEndpoints::resetToDefaults(); }
    template <typename T> T* control(const char* name) { return child<T>(view, QString::fromLatin1(name)); }
    FakeKeychainItems& keyring() { return static_cast<FakeKeychainItems&>(*fixture.keychain); }
    // The result line once it has changed from what it showed before the click.
    QString testResultAfterClick()
    {
        auto* result = control<QLabel>("aiTestResult");
        const QString before = result->text();
        control<QPushButton>("testAIConnection")->click();
        testing::runEventsWhile([&] { return result->text() == before || result->text() == "Testing…"; });
        return result->text();
    }

    // The window's application comes first: the peer would otherwise make a plain one.
    testing::SettingsWindowFixture fixture;
    LoopbackHttpPeer peer;
    SettingsView* view = nullptr;
};

TEST_F(AIChatSettings, ThePickersChooseTheProviderItsModelAndItsLevel)
{
    AppModel& model = *fixture.model;
    auto* provider = control<QComboBox>("aiProvider");
    auto* chatModel = control<QComboBox>("aiModel");
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(chatModel, nullptr);
    EXPECT_EQ(provider->currentText(), "OpenAI");
    EXPECT_EQ(chatModel->currentText(), "gpt-5.6-bramble");

    choose(provider, 1);
    EXPECT_EQ(model.aiProvider.peek(), AIProvider::anthropic);
    EXPECT_EQ(fixture.defaults->stringValue("aiProvider"), std::string("anthropic"));
    // The catalogue's names of the provider, the chosen one shown.
    QStringList names;
    for (int i = 0; i < chatModel->count(); ++i) {
        names << chatModel->itemText(i);
    }
    EXPECT_EQ(names, (QStringList{"claude-sonnet-5", "claude-opus-5", "claude-fable-5"}));
    EXPECT_EQ(chatModel->currentText(), "claude-sonnet-5");
    chatModel->setCurrentIndex(1);
    EXPECT_EQ(model.anthropicModel.peek(), "claude-opus-5");
    // A name the catalogue does not hold, as a server on this computer may use, is taken too.
    chatModel->setEditText(QStringLiteral(" llama-local "));
    EXPECT_EQ(model.anthropicModel.peek(), "llama-local");
    EXPECT_EQ(model.openAIModel.peek(), "gpt-5.6-bramble") << "only the chosen provider's model changes";

    choose(control<QComboBox>("aiReasoningLevel"), 0);
    EXPECT_EQ(model.anthropicReasoningLevel.peek(), AIReasoningLevel::low);
    EXPECT_EQ(model.openAIReasoningLevel.peek(), AIReasoningLevel::medium);
}

TEST_F(AIChatSettings, EachProvidersKeyIsKeptInTheKeyringAndTestedWithOneSmallRequest)
{
    AppModel& model = *fixture.model;
    peer.setHandler([](const RecordedHttpRequest& request) {
        if (request.header("Authorization") == std::string("Bearer sk-good")) {
            return PeerResponse{200, {},
                R"({"choices":[{"index":0,"message":{"role":"assistant","content":"OK"},"finish_reason":"stop"}]})"};
        }
        return PeerResponse{401, {}, R"({"error":{"message":"Incorrect API key provided."}})"};
    });
    auto* save = control<QPushButton>("saveAIAPIKey");
    auto* test = control<QPushButton>("testAIConnection");
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(test->isEnabled()) << "nothing to test without a key";
    EXPECT_TRUE(control<QLabel>("noAIKeySaved")->isVisibleTo(view));

    type(control<QLineEdit>("aiAPIKey"), QStringLiteral("  sk-wrong\n"));
    save->click();
    EXPECT_EQ(control<QLabel>("aiKeyFeedback")->text(), "API key saved securely in keyring.");
    EXPECT_EQ(keyring().items.size(), 1U);
    EXPECT_EQ(model.aiAPIKeyStore().readKey(AIProvider::openAI).value(), std::string("sk-wrong"));
    EXPECT_EQ(model.configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    EXPECT_TRUE(control<QLabel>("aiKeySaved")->isVisibleTo(view));
    EXPECT_TRUE(control<QLineEdit>("aiAPIKey")->text().isEmpty());

    EXPECT_EQ(testResultAfterClick(), "Test failed: Provider error 401: Incorrect API key provided.");
    ASSERT_EQ(peer.requests().size(), 1U);
    const auto body = nlohmann::json::parse(peer.requests()[0].body);
    EXPECT_EQ(body["model"], "gpt-5.6-bramble");
    EXPECT_FALSE(body.contains("tools")) << "the test offers no tools";
    EXPECT_EQ(body["messages"].size(), 2U) << "the system text and one question";

    type(control<QLineEdit>("aiAPIKey"), QStringLiteral("sk-good"));
    save->click();
    EXPECT_EQ(testResultAfterClick(), "Test passed: gpt-5.6-bramble answered “OK”.");

    // Another provider has no key of its own; removing one key leaves the other provider's.
    choose(control<QComboBox>("aiProvider"), 2);
    EXPECT_TRUE(control<QLabel>("noAIKeySaved")->isVisibleTo(view));
    EXPECT_FALSE(test->isEnabled());
    EXPECT_TRUE(control<QLabel>("aiTestResult")->text().isEmpty());
    type(control<QLineEdit>("aiAPIKey"), QStringLiteral("xai-key"));
    save->click();
    choose(control<QComboBox>("aiProvider"), 0);
    control<QPushButton>("removeAIAPIKey")->click();
    EXPECT_EQ(control<QLabel>("aiKeyFeedback")->text(), "API key removed.");
    EXPECT_EQ(model.configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::xAI});
    EXPECT_EQ(model.aiAPIKeyStore().readKey(AIProvider::xAI).value(), std::string("xai-key"));
    EXPECT_EQ(model.aiAPIKeyStore().readKey(AIProvider::openAI).value(), std::nullopt);

    // A keyring that refuses the write: its message, and the key is not counted as saved.
    choose(control<QComboBox>("aiProvider"), 1);
    keyring().failAdd = keychainStatus::authFailed;
    type(control<QLineEdit>("aiAPIKey"), QStringLiteral("sk-ant"));
    save->click();
    EXPECT_TRUE(control<QLabel>("aiKeyFeedback")->text().startsWith("Keyring error: "));
    EXPECT_EQ(model.configuredAIProviders.peek().count(AIProvider::anthropic), 0U);
    EXPECT_EQ(control<QLineEdit>("aiAPIKey")->text(), "sk-ant") << "the typed key stays for another try";
}

} // namespace aichatsettingstest
} // namespace quillfen

namespace quillfen::aichatsettingstest {

// A key saved for a provider whose address is on this computer is said not to go there.
TEST_F(AIChatSettings, AStoredKeyBesideALocalAddressIsSaidNotToBeSent)
{
    AppModel& model = *fixture.model;
    type(control<QLineEdit>("aiAPIKey"), QStringLiteral("sk-kept"));
    control<QPushButton>("saveAIAPIKey")->click();
    auto* saved = control<QLabel>("aiKeySaved");
    EXPECT_EQ(saved->text(), "Key saved in keyring");
    ASSERT_TRUE(model.setAIProviderAddress(AIProvider::openAI, peer.baseUrl()).ok());
    ASSERT_EQ(model.localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    EXPECT_EQ(saved->text(), "Key saved in keyring, not sent to this computer\u2019s server");
    ASSERT_TRUE(model.setAIProviderAddress(AIProvider::openAI, "").ok());
    EXPECT_EQ(saved->text(), "Key saved in keyring");
}

// An empty address field leaves the address in use to the environment where it names one, and the
// feedback says which: the environment's address by its variable, else the provider's own.
TEST_F(AIChatSettings, AnEmptyAddressSaysWhetherTheEnvironmentsAddressIsUsed)
{
    auto* field = control<QLineEdit>("aiServerAddress");
    auto* save = control<QPushButton>("saveAIServerAddress");
    auto* feedback = control<QLabel>("aiServerAddressFeedback");
    ASSERT_TRUE(field && save && feedback);
    const QByteArray before = qgetenv("HALVANE_OPENAI_URL");
    const bool hadBefore = qEnvironmentVariableIsSet("HALVANE_OPENAI_URL");
    qputenv("HALVANE_OPENAI_URL", QByteArray::fromStdString(peer.baseUrl()));
    field->clear();
    save->click();
    EXPECT_EQ(feedback->text().toStdString(),
        "The address from the environment (HALVANE_OPENAI_URL) is used: " + peer.baseUrl() + ".");
    qunsetenv("HALVANE_OPENAI_URL");
    save->click();
    EXPECT_EQ(feedback->text().toStdString(), "The provider\u2019s own address is used: https://api.openai.com.");
    if (hadBefore) {
        qputenv("HALVANE_OPENAI_URL", before);
    }
}

// The workspace's path, longer than the room the row leaves it, shows its beginning and its end with
// an ellipsis between them; copying it gives the whole path.
TEST_F(AIChatSettings, TheWorkspacePathShowsItsEndsAndIsCopiedWhole)
{
    view->show();
    auto* path = dynamic_cast<MiddleElidedLabel*>(control<QLabel>("workspacePath"));
    ASSERT_NE(path, nullptr);
    const QString whole = path->fullText();
    ASSERT_GT(whole.size(), 12) << whole.toStdString();
    path->setFixedWidth(path->fontMetrics().horizontalAdvance(whole) / 2);
    testing::runEventsWhile([&] { return path->text() == whole; });
    const QString shown = path->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(whole.left(3))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(whole.right(3))) << shown.toStdString();

    QGuiApplication::clipboard()->clear();
    path->setSelection(0, static_cast<int>(shown.size()));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(path, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    path->setFixedWidth(path->fontMetrics().horizontalAdvance(whole) + 40);
    testing::runEventsWhile([&] { return path->text() != whole; });
    EXPECT_EQ(path->text(), whole) << "with room enough it shows whole";
}

} // namespace quillfen::aichatsettingstest
