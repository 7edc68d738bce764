// The chat module's realtime voice: the voice button's start through the microphone check and a
// managed session from a loopback hosted service to a loopback realtime service, the refusals on the
// way, the instructions, and the voice conversation that takes the module's place (with a screenshot
// on a virtual display).
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatVoiceConversationView.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"

#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"
#include "tests/Quillfen/AIChat/HostedServiceTestSupport.h"
#include "tests/peers/LoopbackRealtimePeer.h"
#include "tests/support/FakeRealtimeVoiceAudioIO.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include "AIChatModuleTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>

using namespace quillfen;

namespace chat_module_voice_test {

using Phase = XAIRealtimeVoiceModel::Phase;
using quillfen::testing::LoopbackRealtimePeer;
using quillfen::testing::runEventsWhile;

constexpr const char* childVariable = "QUILLFEN_CHAT_VOICE_SCREENSHOT_CHILD";

// A chat module whose model reaches the loopback hosted service for voice sessions, whose voice audio
// is a fake, and a realtime service that runs the managed protocol.
class ChatModuleVoice : public quillfen::aichatmoduletesting::ChatModuleFixture {
protected:
    ChatModuleVoice()
    {
        adjustServices = [this](AppModelServices& services) {
            services.billingClient = quillfen::testing::makeHostedClient(
                HostedServiceEnvironment::sandbox, relay.baseUrl(), keychain, transport);
            services.makeRealtimeVoiceAudioIO = [this] {
                auto io = std::make_unique<quillfen::testing::FakeRealtimeVoiceAudioIO>();
                audio = io.get();
                return io;
            };
        };
    }
    void SetUp() override
    {
        ChatModuleFixture::SetUp();
        ASSERT_TRUE(peer.listening());
        relay.setHandler([this](const quillfen::testing::RecordedHttpRequest& request) {
            if (request.target == HostedServiceClient::voiceSessionPath) {
                voiceRequests.push_back(nlohmann::json::parse(request.body));
                return voiceAnswer;
            }
            return quillfen::testing::PeerResponse{200, {}, quillfen::aichatwindowtesting::relayAnswer("Done.")};
        });
        voiceAnswer = grant("2099-01-01T00:00:00Z");
        // The managed protocol: the service names its provider, the client starts the session.
        peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
            if (text == R"({"type":"session.start"})") {
                p.sendText(R"({"type":"session.started"})");
            }
        });
    }
    void TearDown() override
    {
        view.reset();
        model->xAIRealtimeVoice().stop();
        // A start still waiting for the microphone prompt ends once it is answered.
        while (recognizer->pendingMicrophoneCount() > 0) {
            recognizer->answerMicrophone(MicrophoneAccess::authorized);
        }
        settle();
        ChatModuleFixture::TearDown();
    }

    quillfen::testing::PeerResponse grant(const std::string& expiresAt)
    {
        const nlohmann::json body{{"clientSecret", "ek_voice"}, {"webSocketURL", peer.socketUrl("/managed")},
            {"expiresAt", expiresAt}, {"maximumDurationSeconds", 600}};
        return {200, {}, body.dump()};
    }
    void makeView(bool detached = false)
    {
        DesktopAIChatModuleView::Options options;
        options.isDetached = detached;
        view = std::make_unique<DesktopAIChatModuleView>(*model, chat(), options);
        view->resize(430, 480);
        view->show();
        settle();
    }
    XAIRealtimeVoiceModel& voice() { return model->xAIRealtimeVoice(); }
    // Presses the voice button and answers the microphone prompt.
    void pressAndAllow()
    {
        view->composerBar()->voiceButton()->click();
        runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
        ASSERT_EQ(recognizer->pendingMicrophoneCount(), 1);
        recognizer->answerMicrophone(MicrophoneAccess::authorized);
    }
    void waitForRequestEnd()
    {
        runEventsWhile([&] { return view->voiceSessionRequestInProgress(); });
        ASSERT_FALSE(view->voiceSessionRequestInProgress());
    }

    LoopbackRealtimePeer peer;
    quillfen::testing::FakeRealtimeVoiceAudioIO* audio = nullptr;
    quillfen::testing::PeerResponse voiceAnswer;
    std::vector<nlohmann::json> voiceRequests;
    std::unique_ptr<DesktopAIChatModuleView> view;
};

TEST_F(ChatModuleVoice, TheVoiceButtonStartsOneManagedSessionAndTheConversationTakesTheModulesPlace)
{
    model->aiRealtimeVoiceSelection = AIRealtimeVoiceSelection::openAILive;
    makeView();
    view->composerBar()->voiceButton()->click();
    EXPECT_TRUE(view->voiceSessionRequestInProgress());
    EXPECT_TRUE(view->composerBar()->environment().voiceStartInProgress) << "the button shows the spinner";
    view->toggleRealtimeVoice();
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    EXPECT_EQ(recognizer->pendingMicrophoneCount(), 1) << "a second press asks nothing";
    recognizer->answerMicrophone(MicrophoneAccess::authorized);
    waitForRequestEnd();
    ASSERT_EQ(voiceRequests.size(), 1U);
    EXPECT_EQ(voiceRequests[0]["provider"], "openai-live");
    EXPECT_EQ(chat().activeVoiceProvider(), "openAI");
    EXPECT_EQ(chat().activeVoiceModel(), "gpt-live-1");
    EXPECT_EQ(voice().phase.peek(), Phase::connecting);
    // The voice model asks once more as it starts (a decided question, answered at once on Linux).
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    recognizer->answerMicrophone(MicrophoneAccess::authorized);

    // The service names its provider; the session starts and the microphone opens.
    runEventsWhile([&] { return !peer.hasOpenConnection(); });
    ASSERT_TRUE(peer.hasOpenConnection());
    EXPECT_EQ(peer.upgrades().back().authorization, "Bearer ek_voice");
    peer.sendText(R"({"type":"halvane.voice.provider","provider":"openai-live"})");
    runEventsWhile([&] { return !audio->capturing(); });
    ASSERT_TRUE(audio->capturing());
    audio->capture(std::string(960, '\0'));
    runEventsWhile([&] { return voice().phase.peek() != Phase::listening; });
    EXPECT_EQ(voice().phase.peek(), Phase::listening);
    EXPECT_EQ(voice().selection.peek(), AIRealtimeVoiceSelection::openAILive);
    settle();
    EXPECT_FALSE(view->voiceConversation()->isHidden());
    EXPECT_FALSE(view->transcript()->isVisible());
    EXPECT_EQ(view->voiceConversation()->statusLabel()->toolTip(), "Listening…");
    EXPECT_EQ(view->voiceConversation()->userText()->text(), "…") << "nobody has spoken yet";

    // A user turn shows on its line and reaches the conversation once finished; the reply is played.
    peer.sendText(R"({"type":"session.input_transcript.delta","delta":"Play something calm"})");
    runEventsWhile([&] { return voice().liveUserTranscript.peek().empty(); });
    settle();
    EXPECT_EQ(view->voiceConversation()->userText()->toolTip(), "Play something calm");
    peer.sendText(R"({"type":"session.input_transcript.delta","delta":""})");
    peer.sendText(R"({"type":"session.output_transcript.delta","delta":"Here is a calm piece."})");
    peer.sendText(R"({"type":"session.output_audio.delta","delta":"AAEAAQABAAEAAQABAAEAAQ=="})");
    runEventsWhile([&] { return audio->queued.empty(); });
    EXPECT_EQ(audio->queued.size(), 1U);
    EXPECT_EQ(voice().phase.peek(), Phase::assistantSpeaking);
    EXPECT_EQ(voice().lastUserTranscript.peek(), "Play something calm");
    const auto& messages = chat().messages.peek();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().role, AIChatMessage::Role::user);
    EXPECT_EQ(messages.back().text, "Play something calm");

    // The header's stop button ends it and brings the text conversation back.
    view->voiceConversation()->stopButton()->click();
    settle();
    EXPECT_EQ(voice().phase.peek(), Phase::idle);
    EXPECT_FALSE(audio->capturing()) << "the microphone is released";
    EXPECT_TRUE(view->voiceConversation()->isHidden());
    EXPECT_TRUE(view->transcript()->isVisible());
    runEventsWhile([&] { return peer.hasOpenConnection(); });
    EXPECT_FALSE(peer.hasOpenConnection());
}

TEST_F(ChatModuleVoice, EveryRefusalOnTheWayShowsItsMessageAndLetsTheUserTryAgain)
{
    makeView();
    // A refused microphone asks the hosted service nothing.
    view->composerBar()->voiceButton()->click();
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    recognizer->answerMicrophone(MicrophoneAccess::denied);
    waitForRequestEnd();
    EXPECT_EQ(voice().phase.peek(), Phase::failed);
    EXPECT_EQ(voice().errorMessage.peek(),
        std::optional<std::string>(
            "Microphone access is required. Allow it in the desktop's privacy settings (Microphone)."));
    EXPECT_TRUE(voiceRequests.empty());
    settle();
    EXPECT_FALSE(view->voiceStatusRow()->isHidden()) << "the red status row shows it";

    struct Case {
        quillfen::testing::PeerResponse answer;
        std::string message;
    };
    const std::vector<Case> cases{
        {grant("2000-01-01T00:00:00Z"), "Voice session authorization expired. Please try again."},
        {{402, {}, R"({"error":"Voice minutes used up."})"}, "Voice minutes used up."},
    };
    for (const Case& c : cases) {
        voiceAnswer = c.answer;
        const std::size_t before = voiceRequests.size();
        pressAndAllow();
        waitForRequestEnd();
        EXPECT_EQ(voiceRequests.size(), before + 1);
        EXPECT_EQ(voice().phase.peek(), Phase::failed);
        EXPECT_NE(voice().errorMessage.peek().value_or("").find(c.message), std::string::npos)
            << voice().errorMessage.peek().value_or("");
        EXPECT_FALSE(peer.hasOpenConnection()) << "nothing connects";
        EXPECT_TRUE(view->composerBar()->voiceButton()->isEnabled()) << "the button can be pressed again";
    }
    EXPECT_TRUE(peer.upgrades().empty());
}

// The dashboard makes its chat card anew (a new palette, a layout change) while the voice button's
// request waits for the microphone: the session granted after that starts all the same, the new card
// shows the start running and refuses a second, and the conversation takes the new card's place.
TEST_F(ChatModuleVoice, ASessionGrantedAfterTheCardWasMadeAnewStartsAllTheSame)
{
    makeView();
    view->composerBar()->voiceButton()->click();
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    ASSERT_EQ(recognizer->pendingMicrophoneCount(), 1);
    makeView(); // the old card goes, a new one comes
    EXPECT_TRUE(view->voiceSessionRequestInProgress()) << "the new card knows a start runs";
    EXPECT_TRUE(view->composerBar()->environment().voiceStartInProgress);
    view->composerBar()->voiceButton()->click();
    recognizer->answerMicrophone(MicrophoneAccess::authorized);
    waitForRequestEnd();
    EXPECT_EQ(voiceRequests.size(), 1U) << "one session asked for";
    EXPECT_EQ(voice().phase.peek(), Phase::connecting) << "the granted session starts";
    runEventsWhile([&] { return recognizer->pendingMicrophoneCount() == 0; });
    recognizer->answerMicrophone(MicrophoneAccess::authorized);
    runEventsWhile([&] { return !peer.hasOpenConnection(); });
    EXPECT_TRUE(peer.hasOpenConnection());
    settle();
    EXPECT_FALSE(view->voiceConversation()->isHidden()) << "in the new card";
}

TEST_F(ChatModuleVoice, TheInstructionsHoldTheirFivePartsInOrder)
{
    const AIAppDataSnapshot snapshot = model->aiControl().router().makeSnapshot(model->now.peek());
    const std::string text = DesktopAIChatModuleView::voiceInstructions(*model, chat(), snapshot);
    const std::vector<std::string> markers{"You are Zentrova's realtime voice assistant.",
        "Zentrova voice module control (local, authoritative)", "Synth playback timing:", chat().buildMemoryContext(),
        todoListContextBlock({})};
    std::size_t at = 0;
    for (const std::string& marker : markers) {
        const std::size_t found = text.find(marker, at);
        ASSERT_NE(found, std::string::npos) << marker;
        if (at > 0) {
            EXPECT_EQ(text.substr(found - 2, 2), "\n\n") << "a blank line before: " << marker.substr(0, 40);
        }
        at = found + 1;
    }
}

// Children on a virtual display: the conversation on the card and in the detached panel, part-way
// through a turn.
class ChatModuleVoiceScreenshotChild : public ChatModuleVoice { };

TEST_F(ChatModuleVoiceScreenshotChild, ShowsTheVoiceConversation)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ChatModuleVoiceScreenshot.OnAVirtualDisplay";
    }
    // A session that waits for its service, with a turn under way.
    XAIRealtimeVoiceModel::StartRequest request;
    request.credential = XAIRealtimeVoiceModel::ConnectionCredential::clientSecret("s", peer.socketUrl("/managed"));
    request.selection = AIRealtimeVoiceSelection::openAI;
    voice().start(std::move(request));
    const QUuid attempt = voice().connectionAttemptID().value();
    XAIRealtimeVoiceEvent event;
    event.kind = XAIRealtimeVoiceEvent::Kind::configured;
    voice().handleEvent(event, attempt);
    event.kind = XAIRealtimeVoiceEvent::Kind::speechStopped;
    voice().handleEvent(event, attempt);
    event.kind = XAIRealtimeVoiceEvent::Kind::userTranscript;
    event.text = "What's the weather like for the walk this afternoon?";
    event.isFinal = true;
    voice().handleEvent(event, attempt);
    event.kind = XAIRealtimeVoiceEvent::Kind::assistantTranscript;
    event.text = "Dry until four, then light rain from the west. Take a jacket.";
    event.isFinal = false;
    voice().handleEvent(event, attempt);
    std::vector<double> levels(28);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = 0.25 + 0.6 * std::abs(std::sin(static_cast<double>(i) * 0.45));
    }
    voice().updateInputLevels(levels);

    // The card at Standard and Large text, also as short as a full column leaves it, then the detached
    // panel.
    struct Shown {
        bool detached;
        double fontScale;
        QSize size;
    };
    const std::vector<Shown> shown{{false, 1.0, {380, 260}}, {false, scale(AppFontSize::large), {380, 260}},
        {false, scale(AppFontSize::large), {380, 200}}, {true, 1.0, {460, 420}}};
    int round = 0;
    for (const Shown& entry : shown) {
        SCOPED_TRACE(std::string(entry.detached ? "panel" : "card") + " at scale " + std::to_string(entry.fontScale)
            + ", height " + std::to_string(entry.size.height()));
        DesktopAIChatModuleView::Options options;
        options.isDetached = entry.detached;
        options.palette = DesktopDashboardPalette::darkWallpaper();
        options.fontScale = entry.fontScale;
        // On a dark wallpaper, as the dashboard shows it.
        QWidget backdrop;
        auto* layout = quillfen::aichatmoduletesting::makeDarkBackdrop(backdrop, QStringLiteral("Voice"));
        auto* module = new DesktopAIChatModuleView(*model, chat(), options, &backdrop);
        layout->addWidget(module);
        backdrop.resize(entry.size);
        backdrop.show();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 900) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const AIChatVoiceConversationView* voiceView = module->voiceConversation();
        EXPECT_FALSE(voiceView->isHidden());
        // Both utterances show whole lines, below the visualizer and apart from it and from each other.
        const QRect canvas = voiceView->canvas()->geometry();
        for (const QLabel* text : {voiceView->userText(), voiceView->assistantText()}) {
            SCOPED_TRACE(text->objectName().toStdString());
            EXPECT_GE(text->height(), QFontMetrics(text->font()).lineSpacing()) << "the line is cut";
            EXPECT_GE(text->geometry().top(), canvas.bottom()) << "the line crosses the visualizer";
            EXPECT_LE(text->geometry().bottom(), voiceView->height()) << "the line runs out of the voiceView";
        }
        EXPECT_FALSE(voiceView->userText()->geometry().intersects(voiceView->assistantText()->geometry()));
        if (!entry.detached) {
            // The user's words take what their line has: shown whole where they fit beside the inset and
            // the label, cut with "…" only where they do not.
            const QLabel* user = voiceView->userText();
            const QString said = QStringLiteral("What's the weather like for the walk this afternoon?");
            EXPECT_EQ(user->text(), said);
            const int words = user->fontMetrics().horizontalAdvance(said);
            const int room = user->geometry().right() - 28 - 8 - voiceView->userLabel()->width() - 8;
            EXPECT_GE(user->contentsRect().width(), std::min(words, room)) << "the user's line is cut short";
            EXPECT_EQ(shownLabelText(*user) == said, words <= user->contentsRect().width());
        }
        if (!entry.detached) {
            EXPECT_GE(canvas.height(), 24);
            EXPECT_LE(canvas.height(), 72);
            if (entry.size.height() == 260 && entry.fontScale == 1.0) {
                EXPECT_EQ(canvas.height(), 72) << "a card with room keeps the whole visualizer";
            }
        }
        std::cout << "READY " << backdrop.winId() << std::endl;
        timer.restart();
        const std::string next = std::string(done) + "." + std::to_string(++round);
        while (!quillfen::testing::fileExists(next) && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
}

TEST(ChatModuleVoiceScreenshot, OnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("ChatModuleVoiceScreenshotChild.ShowsTheVoiceConversation", childVariable,
        {std::string("chat-voice-card.png"), std::string("chat-voice-card-large.png"),
            std::string("chat-voice-card-large-short.png"), std::string("chat-voice-panel.png")});
}

} // namespace chat_module_voice_test
