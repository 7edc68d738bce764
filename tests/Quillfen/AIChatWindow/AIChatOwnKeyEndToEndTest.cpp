// The assistant with the user's own key, end to end on a virtual X display: the key is typed into the
// Settings window and kept in a private keyring on a private session bus (and in no file of the home
// folder), the provider's own service is a loopback peer standing in at its address, and a message typed
// into the chat card goes to the peer with the key, whose tool call adds a to-do item and whose answer
// shows in the card; nothing the program logs on the way holds the key. Once for an OpenAI-style and
// once for an Anthropic-style peer; a picture of the card after each answer is kept.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestKeyring.h"
#include "tests/support/TestSupport.h"

#include "AIChatModuleTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

namespace quillfen::aichatownkeytest {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::filesHolding;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

constexpr const char* childVariable = "QUILLFEN_AI_OWN_KEY_CHILD";
constexpr const char* userKey = "sk-own-7c1e55d0a9b24f3e";

struct ProviderCase {
    AIProvider provider;
    // Its place in the Settings window's provider picker.
    std::size_t settingsIndex;
    const char* variable;
    const char* picture;
};
const std::vector<ProviderCase> cases{
    {AIProvider::openAI, 0, "HALVANE_OPENAI_URL", "ai-chat-own-key-openai.png"},
    {AIProvider::anthropic, 1, "HALVANE_ANTHROPIC_URL", "ai-chat-own-key-anthropic.png"},
};

// The first request is answered with a tool call that adds a to-do item, every later one (the first
// carries the tool's result) with the answer.
PeerResponse answer(AIProvider provider, bool first)
{
    const bool hasResult = !first;
    const json call{{"module", "todoList"}, {"command", "add"}, {"arguments", {{"text", "Buy oat milk"}}}};
    if (provider == AIProvider::anthropic) {
        if (!hasResult) {
            return {200, {},
                json{{"content",
                         json::array({{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "control_halvane_module"},
                             {"input", call}}})},
                    {"usage", {{"input_tokens", 7}, {"output_tokens", 3}}}}
                    .dump()};
        }
        return {200, {},
            R"({"content":[{"type":"text","text":"Oat milk is on your list now."}],"usage":{"input_tokens":9,"output_tokens":4}})"};
    }
    if (!hasResult) {
        const json toolCall{{"id", "call_1"}, {"type", "function"},
            {"function", {{"name", "control_halvane_module"}, {"arguments", call.dump()}}}};
        return {200, {},
            json{{"choices",
                     json::array({{{"index", 0},
                         {"message", {{"role", "assistant"}, {"content", ""}, {"tool_calls", json::array({toolCall})}}},
                         {"finish_reason", "tool_calls"}}})}}
                .dump()};
    }
    return {200, {},
        R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Oat milk is on your list now."},"finish_reason":"stop"}]})"};
}

// The key typed into the Settings window's AI Chat section for the chosen provider, and saved.
void enterKeyInSettings(AppModel& model, std::size_t providerIndex)
{
    SettingsView settings(model, {});
    settings.tabs()->setCurrentIndex(1);
    settings.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    settings.show();
    auto* provider = settings.findChild<QComboBox*>(QStringLiteral("aiProvider"));
    auto* field = settings.findChild<QLineEdit*>(QStringLiteral("aiAPIKey"));
    auto* save = settings.findChild<QPushButton*>(QStringLiteral("saveAIAPIKey"));
    ASSERT_TRUE(provider && field && save);
    provider->setCurrentIndex(int(providerIndex));
    emit provider->activated(int(providerIndex));
    QTest::keyClicks(field, QString::fromLatin1(userKey));
    save->click();
    EXPECT_EQ(
        settings.findChild<QLabel*>(QStringLiteral("aiKeyFeedback"))->text(), "API key saved securely in keyring.");
    settings.close();
}

// Every message of the program's log, debug messages included, while it lives.
class RecordedLog {
public:
    RecordedLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_previous = qInstallMessageHandler(&RecordedLog::record);
    }
    ~RecordedLog()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static std::vector<std::string> linesHolding(const std::string& text)
    {
        const std::lock_guard lock(s_mutex);
        std::vector<std::string> found;
        std::copy_if(s_lines.begin(), s_lines.end(), std::back_inserter(found),
            [&text](const std::string& line) { return line.find(text) != std::string::npos; });
        return found;
    }
    static std::size_t size()
    {
        const std::lock_guard lock(s_mutex);
        return s_lines.size();
    }

private:
    // Qt logs from its own threads too (the X event queue's, for one): the lines are kept under a lock.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            const std::lock_guard lock(s_mutex);
            s_lines.push_back(message.toStdString());
        }
        if (s_previous != nullptr) {
            s_previous(type, context, message);
        }
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
};

TEST(AIChatOwnKey, ChildSendsATypedMessageToEachProvider)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TypedMessagesReachTheProvidersWithTheKeyFromTheKeyring";
    }
    testing::ensureWidgetApplication("aichatwindow_tests");
    testing::TestKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "the test keyring did not start";
    const RecordedLog log;
    auto keychain = std::make_shared<SecretServiceKeychainItems>(
        SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)});
    int round = 0;
    for (const ProviderCase& entry : cases) {
        SCOPED_TRACE(std::string(rawValue(entry.provider)));
        // A fresh home for each provider: the program's settings, data, caches and state all go below it.
        testing::TemporaryDirectory home;
        std::vector<std::unique_ptr<testing::ScopedEnvironment>> homeVariables;
        for (const auto& [variable, folder] : std::vector<std::pair<const char*, std::string>>{{"HOME", home.path()},
                 {"XDG_CONFIG_HOME", home.file(".config")}, {"XDG_DATA_HOME", home.file(".local/share")},
                 {"XDG_STATE_HOME", home.file(".local/state")}, {"XDG_CACHE_HOME", home.file(".cache")}}) {
            homeVariables.push_back(std::make_unique<testing::ScopedEnvironment>(variable, folder));
        }
        LoopbackHttpPeer peer;
        ASSERT_TRUE(peer.listening());
        peer.setHandler([&entry, &peer](const RecordedHttpRequest&) {
            return answer(entry.provider, peer.requests().size() == 1);
        });
        // No address of the user's: the provider's own service, which the peer stands in for.
        const testing::ScopedEnvironment noAddress(entry.variable, std::nullopt);

        AppModelServices services
            = testing::isolatedModelServices(std::make_shared<ManualClock>(), home.file(".local/share/Quillfen"));
        auto settingsStore = SettingsStore::open(SettingsStore::standardDomain, home.file(".config"));
        ASSERT_TRUE(settingsStore.ok());
        services.defaults = std::shared_ptr<SettingsStore>(std::move(settingsStore.value()));
        services.keychain = keychain;
        auto model = std::make_unique<AppModel>(std::move(services));
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(entry.provider, peer.baseUrl()).ok());
        registerPlannerAIControlWith(model->aiControl().registry(), *model);
        enterKeyInSettings(*model, entry.settingsIndex);
        ASSERT_EQ(model->aiProvider.peek(), entry.provider);
        ASSERT_TRUE(model->configuredAIProviders.peek().count(entry.provider));
        const auto stored = AIAPIKeyStore{.keychain = keychain}.readKey(entry.provider);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value(), std::string(userKey)) << "the key is in the keyring";
        auto& session = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
        testing::runEventsWhile([&] { return session.isLoadingHistory.peek(); });
        ASSERT_FALSE(session.isLoadingHistory.peek());

        const auto onTheList = [&model] {
            const auto& todos = model->todoItems.peek();
            return std::any_of(
                todos.begin(), todos.end(), [](const auto& item) { return item.text == "Buy oat milk"; });
        };
        ASSERT_FALSE(onTheList());

        // On a dark wallpaper, as the dashboard shows the card.
        QWidget backdrop;
        auto* card = aichatmoduletesting::showCardOnDarkBackdrop(backdrop, *model, session);
        QTest::keyClicks(card->composerBar()->messageField(), "Put oat milk on my list");
        QTest::keyClick(card->composerBar()->messageField(), Qt::Key_Return);
        testing::runEventsWhile([&] { return peer.requests().size() < 2 || session.isSending.peek(); });
        ASSERT_GE(peer.requests().size(), 2U);
        ASSERT_FALSE(session.isSending.peek());
        testing::runEventsFor(300ms);

        const RecordedHttpRequest& first = peer.requests().front();
        if (entry.provider == AIProvider::anthropic) {
            EXPECT_EQ(first.target, "/v1/messages");
            EXPECT_EQ(first.header("x-api-key"), userKey);
        } else {
            EXPECT_EQ(first.target, "/v1/chat/completions");
            EXPECT_EQ(first.header("Authorization"), std::string("Bearer ") + userKey);
        }
        EXPECT_NE(first.body.find("Put oat milk on my list"), std::string::npos);
        EXPECT_TRUE(onTheList()) << "the tool call did not reach the to-do list";
        ASSERT_FALSE(session.messages.peek().empty());
        EXPECT_EQ(session.messages.peek().back().text, "Oat milk is on your list now.");
        EXPECT_FALSE(session.errorMessage.peek()) << *session.errorMessage.peek();
        bool shown = false;
        for (const QWidget* widget : card->findChildren<QWidget*>()) {
            const auto* text = qobject_cast<const QTextEdit*>(widget);
            shown
                = shown || (text && text->isVisible() && text->toPlainText().contains("Oat milk is on your list now."));
        }
        EXPECT_TRUE(shown) << "the answer is not in the card";

        backdrop.raise();
        testing::runEventsFor(500ms);
        std::cout << "READY " << backdrop.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        backdrop.close();
        delete card;
        model.reset();
        TaskHandle::drain(5s);
        AIProviderEndpoints::resetToDefaults();
        // The settings and the conversation were saved, the key in none of the home folder's files.
        EXPECT_FALSE(filesHolding(home.path(), "Put oat milk on my list").empty()) << "nothing was saved";
        EXPECT_EQ(filesHolding(home.path(), userKey), std::vector<std::string>{});
    }
    EXPECT_GT(RecordedLog::size(), 0U) << "the program logged nothing to look through";
    EXPECT_EQ(RecordedLog::linesHolding(userKey), std::vector<std::string>{}) << "the key is in the log";
}

TEST(AIChatOwnKey, TypedMessagesReachTheProvidersWithTheKeyFromTheKeyring)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    REQUIRE_KEYRING_DAEMON();
    std::vector<std::string> pictures;
    for (const ProviderCase& entry : cases) {
        pictures.emplace_back(entry.picture);
    }
    testing::captureChildPictures("AIChatOwnKey.ChildSendsATypedMessageToEachProvider", childVariable, pictures);
}

} // namespace quillfen::aichatownkeytest
