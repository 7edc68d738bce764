// The chat module's realtime voice without the hosted service: the voice button starts a session on
// the chosen voice's own service with the user's key from a private keyring, against a loopback peer
// acting as xAI's realtime API (client secret, then the WebSocket, both at the provider's base address)
// and as OpenAI's (the key on the WebSocket). Audio goes out, a tool call runs and its result goes
// back, the transcript reaches the chat and closing ends the socket. Without a key the voice row says
// which key to add and where.
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"

#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatVoiceConversationView.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "tests/peers/LoopbackRealtimePeer.h"
#include "tests/support/FakeRealtimeVoiceAudioIO.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestKeyring.h"
#include "tests/support/TestSupport.h"

#include "AIChatModuleTestSupport.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>

namespace chat_module_own_key_voice_test {

using namespace quillfen;
using namespace std::chrono_literals;
using json = nlohmann::json;
using Phase = XAIRealtimeVoiceModel::Phase;
using quillfen::testing::filesHolding;
using quillfen::testing::LoopbackRealtimePeer;
using quillfen::testing::runEventsWhile;

constexpr const char* xAIKey = "xai-own-4f1d20c7";
constexpr const char* openAIKey = "sk-own-93be51a2";
constexpr const char* clientSecret = "ek_peer_secret";
constexpr const char* childVariable = "QUILLFEN_CHAT_OWN_KEY_VOICE_CHILD";

// A chat module whose application model has no hosted service, whose keys live in a private keyring,
// whose providers' base addresses (from their environment variables) are the loopback peer, and whose
// voice audio is a fake.
class OwnKeyVoice : public quillfen::aichatmoduletesting::ChatModuleFixture {
protected:
    OwnKeyVoice()
    {
        adjustServices = [this](AppModelServices& services) {
            services.keychain = keychain;
            services.makeRealtimeVoiceAudioIO = [this] {
                auto io = std::make_unique<quillfen::testing::FakeRealtimeVoiceAudioIO>();
                audio = io.get();
                return io;
            };
        };
    }
    void SetUp() override
    {
        REQUIRE_KEYRING_DAEMON();
        keyring = std::make_unique<quillfen::testing::TestKeyring>();
        ASSERT_TRUE(keyring->ready()) << "the test keyring did not start";
        keychain = std::make_shared<SecretServiceKeychainItems>(SecretServiceKeychainOptions{10s, 0s});
        for (const auto& [provider, key] : storedKeys) {
            ASSERT_TRUE(AIAPIKeyStore{.keychain = keychain}.saveKey(provider, key).ok());
        }
        ASSERT_TRUE(peer.listening());
        peer.setHttpHandler([](const quillfen::testing::RecordedHttpRequest& request) {
            if (request.method == "POST" && request.target == "/v1/realtime/client_secrets") {
                return quillfen::testing::PeerResponse{
                    200, {}, json{{"value", clientSecret}, {"expires_at", 4102444800}}.dump()};
            }
            return quillfen::testing::PeerResponse{404, {}, R"({"error":{"message":"not here"}})"};
        });
        // The provider confirms every session configuration.
        peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
            if (json::parse(text).value("type", "") == "session.update") {
                p.sendText(R"({"type":"session.updated"})");
            }
        });
        ChatModuleFixture::SetUp();
        for (const AIProvider provider : {AIProvider::xAI, AIProvider::openAI}) {
            ASSERT_TRUE(AIProviderEndpoints::setBaseURL(provider, peer.baseUrl()).ok());
        }
        ASSERT_FALSE(model->isHostedServiceAvailable());
        // The program's own notepad commands, as the application registers them.
        registerPlannerAIControlWith(model->aiControl().registry(), *model);
    }
    void TearDown() override
    {
        if (model) {
            view.reset();
            model->xAIRealtimeVoice().stop();
            while (recognizer->pendingMicrophoneCount() > 0) {
                recognizer->answerMicrophone(MicrophoneAccess::authorized);
            }
            settle();
        }
        ChatModuleFixture::TearDown();
        AIProviderEndpoints::resetToDefaults();
    }

    void makeView()
    {
        view = std::make_unique<DesktopAIChatModuleView>(*model, chat(), DesktopAIChatModuleView::Options{});
        view->resize(430, 480);
        view->show();
        settle();
    }
    XAIRealtimeVoiceModel& voice() { return model->xAIRealtimeVoice(); }
    // Presses the voice button, allows the microphone and waits until the start has been handed on.
    void pressAndAllow()
    {
        view->composerBar()->voiceButton()->click();
        runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
        ASSERT_EQ(recognizer->pendingMicrophoneCount(), 1);
        recognizer->answerMicrophone(MicrophoneAccess::authorized);
        runEventsWhile([&] { return view->voiceSessionRequestInProgress(); });
        ASSERT_FALSE(view->voiceSessionRequestInProgress());
    }
    std::vector<std::string> chatTexts(AIChatMessage::Role role)
    {
        std::vector<std::string> texts;
        for (const auto& message : chat().messages.peek()) {
            if (message.role == role) {
                texts.push_back(message.text);
            }
        }
        return texts;
    }

    // The texts of the voice row as the user reads them.
    QString voiceRowText() const
    {
        QStringList texts;
        for (const QLabel* label : view->voiceStatusRow()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts.join(QLatin1Char(' '));
    }
    // The files of the session's workspace (its diagnostics among them) and of the application's
    // data that hold either key.
    std::vector<std::string> filesHoldingAKey()
    {
        std::vector<std::string> found;
        for (const std::string& root : {chat().diagnosticStore().rootURL.string(), support.path()}) {
            for (const char* key : {xAIKey, openAIKey}) {
                const auto holding = filesHolding(root, key);
                found.insert(found.end(), holding.begin(), holding.end());
            }
        }
        return found;
    }

    std::vector<std::pair<AIProvider, std::string>> storedKeys{
        {AIProvider::xAI, xAIKey}, {AIProvider::openAI, openAIKey}};
    std::unique_ptr<quillfen::testing::TestKeyring> keyring;
    std::shared_ptr<SecretServiceKeychainItems> keychain;
    LoopbackRealtimePeer peer;
    // No address of the user's: the providers' own services, which the peer stands in for.
    const quillfen::testing::ScopedEnvironment xAIAddress{"HALVANE_XAI_URL", std::nullopt};
    const quillfen::testing::ScopedEnvironment openAIAddress{"HALVANE_OPENAI_URL", std::nullopt};
    quillfen::testing::FakeRealtimeVoiceAudioIO* audio = nullptr;
    std::unique_ptr<DesktopAIChatModuleView> view;
};

TEST_F(OwnKeyVoice, TheVoiceButtonTalksToTheChosenVoicesOwnServiceWithTheKeyFromTheKeyring)
{
    struct Case {
        AIRealtimeVoiceSelection selection;
        std::string socketAuthorization;
        // The key sent for a client secret first (xAI only).
        std::optional<std::string> secretAuthorization;
        std::string target;
    };
    const std::vector<Case> cases{
        {AIRealtimeVoiceSelection::xAI, std::string("Bearer ") + clientSecret, std::string("Bearer ") + xAIKey,
            "/v1/realtime?model=grok-voice-latest"},
        {AIRealtimeVoiceSelection::openAI, std::string("Bearer ") + openAIKey, std::nullopt,
            "/v1/realtime?model=gpt-realtime-2.1-mini"},
    };
    makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modelIdentifier(c.selection)));
        const std::size_t httpBefore = peer.httpRequests().size();
        const int socketsBefore = peer.connectionCount();
        const std::size_t receivedBefore = peer.received().size();
        model->desktopNote = std::string("Bread");
        model->aiRealtimeVoiceSelection = c.selection;
        pressAndAllow();
        // The voice model asks once more as it starts (decided, so answered at once on Linux).
        runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0 && !peer.hasOpenConnection(); });
        while (recognizer->pendingMicrophoneCount() > 0) {
            recognizer->answerMicrophone(MicrophoneAccess::authorized);
        }
        runEventsWhile([&] { return peer.connectionCount() == socketsBefore; });
        ASSERT_EQ(peer.connectionCount(), socketsBefore + 1) << voice().errorMessage.peek().value_or("");
        EXPECT_EQ(peer.upgrades().back().target, c.target);
        EXPECT_EQ(peer.upgrades().back().authorization, c.socketAuthorization);
        if (c.secretAuthorization) {
            ASSERT_EQ(peer.httpRequests().size(), httpBefore + 1);
            EXPECT_EQ(peer.httpRequests().back().header("Authorization"), c.secretAuthorization);
            EXPECT_EQ(
                json::parse(peer.httpRequests().back().body), json::parse(R"({"expires_after":{"seconds":300}})"));
        } else {
            EXPECT_EQ(peer.httpRequests().size(), httpBefore) << "no client secret for OpenAI";
        }
        EXPECT_EQ(chat().activeVoiceModel(), modelIdentifier(c.selection));

        // The microphone opens once the session is confirmed, and its audio goes out.
        runEventsWhile([&] { return !audio->capturing(); });
        ASSERT_TRUE(audio->capturing());
        audio->capture(std::string(960, '\x01'));
        const auto appends = [&] {
            std::size_t count = 0;
            for (std::size_t i = receivedBefore; i < peer.received().size(); ++i) {
                count += peer.received()[i].find("\"input_audio_buffer.append\"") != std::string::npos;
            }
            return count;
        };
        runEventsWhile([&] { return appends() == 0; });
        EXPECT_GE(appends(), 1U);
        EXPECT_EQ(voice().phase.peek(), Phase::listening);

        // The user's words show in the voice conversation and reach the chat; the model calls the
        // notepad, whose result goes back.
        AIChatVoiceConversationView* conversation = view->voiceConversation();
        EXPECT_TRUE(conversation->isVisible());
        peer.sendText(
            R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"Note that the milk is gone"})");
        runEventsWhile([&] { return conversation->userText()->toolTip() != "Note that the milk is gone"; });
        EXPECT_EQ(conversation->userText()->toolTip(), "Note that the milk is gone");
        EXPECT_EQ(conversation->userText()->text(), "Note that the milk is gone");
        ASSERT_FALSE(chatTexts(AIChatMessage::Role::user).empty());
        EXPECT_EQ(chatTexts(AIChatMessage::Role::user).back(), "Note that the milk is gone");
        const std::size_t continuesBefore = peer.receivedContaining("\"response.create\"").size();
        peer.sendText(R"({"type":"response.done","response":{"id":"r1","status":"completed","output":[
            {"type":"function_call","name":"control_halvane_module","call_id":"call_7",
             "arguments":"{\"module\":\"notepad\",\"command\":\"append\",\"arguments\":{\"text\":\"milk\"}}"}]}})");
        runEventsWhile([&] { return peer.receivedContaining("\"response.create\"").size() == continuesBefore; });
        EXPECT_EQ(model->desktopNote.peek(), "Bread\nmilk");
        const auto outputs = peer.receivedContaining("\"call_7\"");
        ASSERT_FALSE(outputs.empty());
        const json item = json::parse(outputs.back()).at("item");
        EXPECT_EQ(item.at("type"), "function_call_output");
        EXPECT_EQ(item.at("output"), "Notepad updated (10 characters).");
        const auto& messages = chat().messages.peek();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const AIChatMessage& message) {
            return message.text.rfind("Activity · ", 0) == 0
                && message.text.find("Append in notepad") != std::string::npos;
        })) << "no activity line for the tool call";

        // The reply's transcript shows in the voice conversation and reaches the chat.
        peer.sendText(R"({"type":"response.output_audio_transcript.done","transcript":"Noted: the milk is gone."})");
        peer.sendText(R"({"type":"response.done","response":{"id":"r2","status":"completed","output":[]}})");
        runEventsWhile([&] {
            const auto replies = chatTexts(AIChatMessage::Role::assistant);
            return replies.empty() || replies.back() != "Noted: the milk is gone.";
        });
        settle();
        EXPECT_EQ(conversation->assistantText()->toolTip(), "Noted: the milk is gone.");
        EXPECT_EQ(chatTexts(AIChatMessage::Role::assistant).back(), "Noted: the milk is gone.");

        for (const char* key : {xAIKey, openAIKey}) {
            for (const std::string& sent : peer.received()) {
                EXPECT_EQ(sent.find(key), std::string::npos) << "the key travels in the Authorization header only";
            }
        }

        // The voice button ends the session and its socket.
        view->composerBar()->voiceButton()->click();
        settle();
        EXPECT_EQ(voice().phase.peek(), Phase::idle);
        runEventsWhile([&] { return peer.hasOpenConnection(); });
        EXPECT_FALSE(peer.hasOpenConnection());
    }
    // The run's timeline was written, and neither key is in it nor anywhere in the data.
    EXPECT_TRUE(quillfen::testing::fileExists(chat().diagnosticStore().eventLogURL().string()));
    EXPECT_FALSE(filesHolding(chat().diagnosticStore().rootURL.string(), "Note that the milk is gone").empty());
    EXPECT_EQ(filesHoldingAKey(), std::vector<std::string>{});
}

// A service that quotes the key it was sent in its error: the voice row shows the error with the key
// masked, for the client-secret request's refusal (xAI) and for an error event on the socket (OpenAI).
TEST_F(OwnKeyVoice, AServiceErrorThatEchoesTheKeyShowsWithTheKeyMasked)
{
    peer.setHttpHandler([](const quillfen::testing::RecordedHttpRequest& request) {
        return quillfen::testing::PeerResponse{401, {},
            json{
                {"error", {{"message", "Incorrect API key provided: " + request.header("Authorization").value_or("")}}}}
                .dump()};
    });
    peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
        if (json::parse(text).value("type", "") == "session.update") {
            p.sendText(json{{"type", "error"},
                {"error", {{"message", std::string("Incorrect API key provided: ") + openAIKey + "."}}}}
                           .dump());
        }
    });
    makeView();
    for (const auto selection : {AIRealtimeVoiceSelection::xAI, AIRealtimeVoiceSelection::openAI}) {
        SCOPED_TRACE(std::string(modelIdentifier(selection)));
        model->aiRealtimeVoiceSelection = selection;
        pressAndAllow();
        runEventsWhile([&] {
            while (recognizer->pendingMicrophoneCount() > 0) {
                recognizer->answerMicrophone(MicrophoneAccess::authorized);
            }
            return voice().phase.peek() != Phase::failed;
        });
        ASSERT_EQ(voice().phase.peek(), Phase::failed);
        settle();
        const QString shown = voiceRowText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Incorrect API key provided: "))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("[redacted]"))) << shown.toStdString();
        for (const char* key : {xAIKey, openAIKey}) {
            EXPECT_FALSE(shown.contains(QLatin1String(key))) << shown.toStdString();
            EXPECT_EQ(voice().errorMessage.peek().value_or("").find(key), std::string::npos);
        }
    }
    EXPECT_EQ(peer.httpRequests().size(), 1U) << "one client-secret request, for xAI";
    EXPECT_EQ(filesHoldingAKey(), std::vector<std::string>{});
}

class OwnKeyVoiceWithoutKeys : public OwnKeyVoice {
protected:
    OwnKeyVoiceWithoutKeys() { storedKeys.clear(); }
};

TEST_F(OwnKeyVoiceWithoutKeys, TheVoiceRowSaysWhichKeyToAddAndWhere)
{
    const std::vector<std::pair<AIRealtimeVoiceSelection, std::string>> cases{
        {AIRealtimeVoiceSelection::openAI,
            "Realtime voice needs an OpenAI API key. Add one in Settings → Desktop → Services → AI Chat."},
        {AIRealtimeVoiceSelection::xAI,
            "Realtime voice needs an xAI API key. Add one in Settings → Desktop → Services → AI Chat."},
        {AIRealtimeVoiceSelection::openAILive,
            "Voice 3 requires a managed session. Choose Voice 1 (OpenAI) or Voice 2 (xAI) in Settings → Desktop → "
            "Services → AI Chat."},
    };
    makeView();
    for (const auto& [selection, message] : cases) {
        model->aiRealtimeVoiceSelection = selection;
        pressAndAllow();
        EXPECT_EQ(voice().phase.peek(), Phase::failed);
        EXPECT_EQ(voice().errorMessage.peek(), std::optional<std::string>(message));
        settle();
        EXPECT_FALSE(view->voiceStatusRow()->isHidden()) << "the voice row shows it";
        EXPECT_TRUE(view->composerBar()->voiceButton()->isEnabled()) << "the button can be pressed again";
    }
    EXPECT_TRUE(peer.httpRequests().empty());
    EXPECT_EQ(peer.connectionCount(), 0) << "nothing leaves the machine without a key";
}

// A child on a virtual display: the chat card on a dark wallpaper after a start without a key, the
// voice row naming the key to add.
class OwnKeyVoiceScreenshotChild : public quillfen::aichatmoduletesting::ChatModuleFixture { };

TEST_F(OwnKeyVoiceScreenshotChild, ShowsTheTextThatNamesTheKey)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of OwnKeyVoiceScreenshot.OnAVirtualDisplay";
    }
    ASSERT_FALSE(model->isHostedServiceAvailable());
    model->aiRealtimeVoiceSelection = AIRealtimeVoiceSelection::xAI;
    DesktopAIChatModuleView::Options options;
    options.palette = DesktopDashboardPalette::darkWallpaper();
    QWidget backdrop;
    auto* layout = quillfen::aichatmoduletesting::makeDarkBackdrop(backdrop, QStringLiteral("Voice"));
    auto* module = new DesktopAIChatModuleView(*model, chat(), options, &backdrop);
    layout->addWidget(module);
    backdrop.resize(420, 300);
    backdrop.show();
    settle();
    module->composerBar()->voiceButton()->click();
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    recognizer->answerMicrophone(MicrophoneAccess::authorized);
    runEventsWhile([&] { return module->voiceSessionRequestInProgress(); });
    EXPECT_EQ(model->xAIRealtimeVoice().phase.peek(), Phase::failed);
    quillfen::testing::runEventsFor(700ms);
    std::cout << "READY " << backdrop.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");
}

TEST(OwnKeyVoiceScreenshot, OnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("OwnKeyVoiceScreenshotChild.ShowsTheTextThatNamesTheKey", childVariable,
        {std::string("chat-voice-own-key-missing.png")});
}

} // namespace chat_module_own_key_voice_test
