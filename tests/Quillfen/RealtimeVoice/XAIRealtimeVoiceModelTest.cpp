// The voice model: starting a session against a loopback realtime service with a fake microphone and
// player, the events it turns into its phase, transcripts and levels, the microphone watchdog, the
// idle end, and what stopping and failing leave behind.

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"
#include "tests/peers/LoopbackRealtimePeer.h"
#include "tests/support/FakeRealtimeVoiceAudioIO.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

namespace quillfen {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using Kind = XAIRealtimeVoiceEvent::Kind;
using Phase = XAIRealtimeVoiceModel::Phase;
using Role = AIChatMessage::Role;
using testing::FakeRealtimeVoiceAudioIO;
using testing::LoopbackRealtimePeer;
using testing::runEventsWhile;

// The resting value of both level arrays. Vectors compare equal only at the same length, so a
// comparison with it also checks that there are 28 bands.
const std::vector<double> zeros(28, 0.0);

XAIRealtimeVoiceEvent event(Kind kind, std::string text = {}, bool isFinal = false)
{
    XAIRealtimeVoiceEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.isFinal = isFinal;
    return e;
}

// 20 ms of a 1 kHz tone at 24 kHz, as the service sends the assistant's voice.
std::string tone()
{
    std::vector<std::int16_t> samples(480);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // One cycle is 24 samples, so the 480 hold 20 whole cycles. The peak of 12,000 fits a
        // 16-bit sample, so the cast does not overflow, and it is loud enough to move the output
        // levels away from zeros.
        samples[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 24000));
    }
    return voice_test::chunkOf(samples);
}

XAIRealtimeVoiceEvent audio(std::string bytes = tone())
{
    XAIRealtimeVoiceEvent e;
    e.kind = Kind::assistantAudio;
    e.audio = std::move(bytes);
    return e;
}

class XAIRealtimeVoiceModelTest : public ::testing::Test {
protected:
    // The application object is set up first, before the model that relies on Qt is built. fake is
    // taken before the unique_ptr is moved into the services: from then on the model's side owns
    // the audio object, and fake is a plain view of it.
    XAIRealtimeVoiceModelTest()
    {
        voice_test::application();
        auto io = std::make_unique<FakeRealtimeVoiceAudioIO>();
        fake = io.get();
        XAIRealtimeVoiceModel::Services services;
        services.audioIO = std::move(io);
        // The request is counted before the gate is awaited, so a test can see that the prompt is
        // open while it is held back. Without a gate the answer comes at once. access is read
        // after the wait, so its value at that moment is the one returned.
        services.microphoneAccessRequester = [this]() -> QCoro::Task<XAIRealtimeVoiceModel::MicrophoneAccess> {
            ++accessRequests;
            if (accessGate != nullptr) {
                co_await accessGate->wait();
            }
            co_return access;
        };
        services.connection = {std::make_shared<FakeHttpTransport>(), makeNetworkWebSocketTransport(), clock};
        services.recordVoiceError = [this] { ++voiceErrors; };
        model = std::make_unique<XAIRealtimeVoiceModel>(std::move(services));
        model->activityDidChange = [this] { ++activityChanges; };
    }
    void SetUp() override
    {
        ASSERT_TRUE(peer.listening());
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, peer.baseUrl()).ok());
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::xAI, peer.baseUrl()).ok());
    }
    void TearDown() override
    {
        // The model goes first, while the peer and the counters its callbacks use still exist.
        // Draining then gives tasks still running up to two seconds to finish before the fixture
        // they refer to is destroyed. fake must not be used after the reset.
        model.reset();
        TaskHandle::drain(2s);
        AIProviderEndpoints::resetToDefaults();
    }

    XAIRealtimeVoiceModel::StartRequest request(AIRealtimeVoiceSelection selection = AIRealtimeVoiceSelection::openAI)
    {
        XAIRealtimeVoiceModel::StartRequest r;
        // The live voice runs only as a managed session.
        r.credential = selection == AIRealtimeVoiceSelection::openAILive
            ? XAIRealtimeVoiceModel::ConnectionCredential::clientSecret("ek-test", peer.socketUrl("/managed"))
            : XAIRealtimeVoiceModel::ConnectionCredential::apiKey("sk-test");
        r.selection = selection;
        r.instructions = "Be brief.";
        r.appDataProvider = [] { return AIAppDataSnapshot{}; };
        r.appToolHandler = [](AIWorkspaceToolCall, std::function<void(const std::string&)>)
            -> QCoro::Task<Result<std::string, std::string>> { co_return std::string("done"); };
        // Collects what the model hands over as finished text. Tests compare the whole list, so a
        // text delivered twice or in the wrong order fails them.
        r.onFinalTranscript = [this](Role role, const std::string& text) { delivered.emplace_back(role, text); };
        return r;
    }
    // Answers every session.update with session.updated.
    void confirmConfigurations()
    {
        peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
            if (json::parse(text).value("type", "") == "session.update") {
                p.sendText(R"({"type":"session.updated"})");
            }
        });
    }
    // A started session that waits for its configuration (the peer never confirms): its attempt is
    // current, so events can be applied to it directly.
    QUuid startWaiting(AIRealtimeVoiceSelection selection = AIRealtimeVoiceSelection::openAI)
    {
        // A direct session is waiting once it has sent its configuration, a managed one once it is
        // open (the service speaks first).
        const bool managed = selection == AIRealtimeVoiceSelection::openAILive;
        // The peer's counts add up over a whole test, and some tests start several sessions.
        // Remembering the counts before the start lets the wait see this session's message or
        // socket and not an earlier one.
        const std::size_t upgrades = peer.upgrades().size();
        const std::size_t received = peer.received().size();
        model->start(request(selection));
        runEventsWhile(
            [&] { return managed ? peer.upgrades().size() == upgrades : peer.received().size() == received; });
        EXPECT_GT(managed ? peer.upgrades().size() : peer.received().size(), managed ? upgrades : received);
        // The id ties applied events to this session. The model ignores events that carry the id
        // of a session that has been stopped.
        return model->connectionAttemptID().value_or(QUuid());
    }
    // A configured session whose microphone delivers audio.
    void startListening(AIRealtimeVoiceSelection selection = AIRealtimeVoiceSelection::openAI)
    {
        confirmConfigurations();
        model->start(request(selection));
        // The microphone starts after the service has confirmed the configuration, so both
        // conditions are needed: a capturing device and the phase that waits for its first audio.
        runEventsWhile([&] { return !fake->capturing() || model->phase.peek() != Phase::startingMicrophone; });
        ASSERT_TRUE(fake->capturing());
        // 960 zero bytes are 480 silent samples of 16 bits. Silence is enough, because what moves
        // the model to listening is that audio arrives, not how loud it is.
        fake->capture(std::string(960, '\0'));
        runEventsWhile([&] { return model->phase.peek() != Phase::listening; });
        ASSERT_EQ(model->phase.peek(), Phase::listening);
    }
    // Hands the events straight to the model in the given order, bypassing the socket. No event
    // loop runs in between, so checks right after it see what handleEvent did before returning.
    void apply(const QUuid& attempt, const std::vector<XAIRealtimeVoiceEvent>& events)
    {
        for (const auto& e : events) {
            model->handleEvent(e, attempt);
        }
    }

    LoopbackRealtimePeer peer;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeRealtimeVoiceAudioIO* fake = nullptr;
    std::unique_ptr<XAIRealtimeVoiceModel> model;
    XAIRealtimeVoiceModel::MicrophoneAccess access = XAIRealtimeVoiceModel::MicrophoneAccess::authorized;
    // Null lets the access request answer at once. A test that sets it points to a gate of its
    // own, which has to live until the waiting request has been resumed.
    testing::TestGate* accessGate = nullptr;
    int accessRequests = 0;
    int voiceErrors = 0;
    int activityChanges = 0;
    std::vector<std::pair<Role, std::string>> delivered;
};

TEST_F(XAIRealtimeVoiceModelTest, AFreshModelIsIdleAndItsFailureTextsAndUsageFollowTheRules)
{
    EXPECT_EQ(model->phase.peek(), Phase::idle);
    EXPECT_EQ(model->inputAudioLevels.peek(), zeros);
    EXPECT_EQ(model->outputAudioLevels.peek(), zeros);
    EXPECT_EQ(model->selection.peek(), AIRealtimeVoiceSelection::xAI);
    EXPECT_EQ(model->statusText(), "Start Zentrova realtime voice");
    EXPECT_FALSE(model->isConversationRunning());

    model->fail("First");
    // Assigning the text that is already there is no new error, so the count stays at 1. A
    // different text, or the same one after a clear, would be a change of the message again.
    model->errorMessage = std::string("First");
    EXPECT_EQ(voiceErrors, 1) << "the same text twice records one event";
    model->errorMessage = std::nullopt;
    EXPECT_EQ(voiceErrors, 1) << "clearing records nothing";
    // The phase is still failed, but with its message cleared the status falls back to a general
    // text. With a message present, as after the second failure, the status is that message.
    EXPECT_EQ(model->statusText(), "Zentrova voice disconnected");
    model->fail("Second");
    EXPECT_EQ(voiceErrors, 2);
    EXPECT_EQ(model->statusText(), "Second");
    EXPECT_EQ(activityChanges, 0) << "failing an inactive model is no change of activity";
    model->stop();
    EXPECT_EQ(model->phase.peek(), Phase::idle);
    EXPECT_FALSE(model->errorMessage.peek());
    EXPECT_EQ(activityChanges, 0);
}

TEST_F(XAIRealtimeVoiceModelTest, AStartConnectsConfiguresStartsTheMicrophoneAndSendsItsAudio)
{
    confirmConfigurations();
    model->start(request());
    // Checked before the event loop has run: start changes the phase and reports the activity
    // before it returns. This is what lets the second start below be recognised as a repeat.
    EXPECT_EQ(model->phase.peek(), Phase::connecting);
    EXPECT_EQ(model->statusText(), "Connecting to Zentrova voice…");
    EXPECT_EQ(activityChanges, 1);
    EXPECT_TRUE(model->isStarting());
    model->start(request());
    EXPECT_EQ(accessRequests, 1) << "a second start while connecting changes nothing";

    runEventsWhile([&] { return !fake->capturing(); });
    ASSERT_TRUE(fake->capturing());
    runEventsWhile([&] { return model->phase.peek() != Phase::startingMicrophone || model->isStarting(); });
    EXPECT_EQ(model->phase.peek(), Phase::startingMicrophone) << "configured, but no audio yet";
    EXPECT_FALSE(model->isStarting());
    EXPECT_TRUE(model->echoCancellationIsActive.peek());
    EXPECT_EQ(model->selection.peek(), AIRealtimeVoiceSelection::openAI);

    // The first chunk moves it to listening; the chunks reach the service in order. The microphone's
    // reports (the first chunk's among them) stay off standard error unless the logging rules ask.
    static std::atomic<int> reports{0};
    // The counter is static because a Qt message handler is a plain function pointer, so the
    // lambda passed to it cannot capture a local. Being static, it keeps its value between runs
    // and is set back here.
    reports = 0;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              reports += text.contains(QStringLiteral("Microphone callbacks")) ? 1 : 0;
          });
    fake->capture(voice_test::chunkOf({1, 2, 3}));
    fake->capture(voice_test::chunkOf({4, 5}));
    runEventsWhile([&] { return peer.receivedContaining("input_audio_buffer.append").size() < 2; });
    // Restored before the assertions, since a fatal one would leave the test with the counting
    // handler still installed for the tests after it.
    qInstallMessageHandler(previous);
    EXPECT_EQ(reports, 0);
    const auto appended = peer.receivedContaining("input_audio_buffer.append");
    ASSERT_EQ(appended.size(), 2U);
    // The samples 1, 2, 3 are sent as little-endian 16-bit values, the bytes 01 00 02 00 03 00,
    // which base64 writes as AQACAAMA. Finding them in the first message also shows that the order
    // was kept.
    EXPECT_EQ(json::parse(appended[0])["audio"], "AQACAAMA");
    EXPECT_EQ(model->phase.peek(), Phase::listening);

    model->start(request());
    EXPECT_EQ(accessRequests, 1) << "a start while listening changes nothing";
    EXPECT_EQ(activityChanges, 1);

    model->stop();
    EXPECT_FALSE(fake->capturing()) << "the microphone is released";
    EXPECT_EQ(activityChanges, 2);
    EXPECT_FALSE(model->hasConnection());
    EXPECT_FALSE(model->hasAudioSender());
    // stop drops the connection at once on the model's side, but the peer learns of the close
    // through the socket, so the loop has to run until it does.
    runEventsWhile([&] { return peer.hasOpenConnection(); });
    EXPECT_FALSE(peer.hasOpenConnection()) << "the connection is closed";
}

TEST_F(XAIRealtimeVoiceModelTest, EventsMoveThePhaseAndTheTranscriptsAndDeliverEachFinishedTextOnce)
{
    const QUuid attempt = startWaiting(AIRealtimeVoiceSelection::openAI);
    // The peer stays silent in this test, so the configured event is applied by hand. That leaves
    // the model waiting for the microphone, which sends nothing here; the events below move the
    // phase without it.
    apply(attempt, {event(Kind::configured)});
    EXPECT_EQ(model->phase.peek(), Phase::startingMicrophone) << "no microphone frames yet";

    // The user's turn: deltas, then the final text.
    apply(attempt,
        {event(Kind::speechStarted), event(Kind::userTranscriptDelta, "Hel"), event(Kind::userTranscriptDelta, "lo")});
    EXPECT_EQ(model->phase.peek(), Phase::userSpeaking);
    EXPECT_EQ(model->liveUserTranscript.peek(), "Hello");
    // The final text replaces the streamed "Hello" rather than being added to it, and is stored
    // without its outer spaces. The live text is emptied so that the next turn starts afresh.
    apply(attempt, {event(Kind::speechStopped), event(Kind::userTranscript, " Hello there ", true)});
    EXPECT_EQ(model->phase.peek(), Phase::listening);
    EXPECT_EQ(model->lastUserTranscript.peek(), "Hello there");
    EXPECT_EQ(model->liveUserTranscript.peek(), "");

    // A final user text of spaces delivers nothing and keeps the last one.
    apply(attempt, {event(Kind::userTranscript, "   ", true)});
    EXPECT_EQ(model->lastUserTranscript.peek(), "Hello there");

    // The reply: an empty final text falls back to the streamed one.
    apply(attempt,
        {event(Kind::responseStarted), event(Kind::assistantTranscript, "Hi, "),
            event(Kind::assistantTranscript, "how can I help?"), audio()});
    EXPECT_EQ(model->phase.peek(), Phase::assistantSpeaking);
    EXPECT_EQ(model->statusText(), "Speaking…");
    EXPECT_NE(model->outputAudioLevels.peek(), zeros);
    EXPECT_EQ(model->displayedAudioLevels(), model->outputAudioLevels.peek());
    EXPECT_EQ(fake->queued.size(), 1U);
    EXPECT_FALSE(fake->queued.front().completion) << "only the live mode follows playback";
    apply(attempt, {event(Kind::assistantTranscript, "", true), event(Kind::responseDone)});
    EXPECT_EQ(model->lastAssistantTranscript.peek(), "Hi, how can I help?");
    EXPECT_EQ(model->phase.peek(), Phase::listening);
    EXPECT_EQ(model->outputAudioLevels.peek(), zeros);

    // responseDone while the user still speaks returns to userSpeaking.
    apply(attempt, {event(Kind::responseStarted), event(Kind::speechStarted), event(Kind::responseDone)});
    EXPECT_EQ(model->phase.peek(), Phase::userSpeaking);

    EXPECT_EQ(delivered,
        (std::vector<std::pair<Role, std::string>>{
            {Role::user, "Hello there"}, {Role::assistant, "Hi, how can I help?"}}));
    EXPECT_EQ(model->selection.peek(), AIRealtimeVoiceSelection::openAI);
    // Built by hand because the event helper sets no selection. In a managed session the service
    // may choose another provider than the one requested, and the model has to follow it.
    XAIRealtimeVoiceEvent selected;
    selected.kind = Kind::providerSelected;
    selected.selection = AIRealtimeVoiceSelection::openAILive;
    apply(attempt, {selected});
    EXPECT_EQ(model->selection.peek(), AIRealtimeVoiceSelection::openAILive);
}

// 8 MB of transcript deltas (8,000 of 1 KB) in each direction: the live texts keep their last
// characters only, so what reaches the observers per delta stays bounded (before, each delta copied the
// whole text so far: 32 GB over the stream) and the stream applies in well under the 20 s it may take.
TEST_F(XAIRealtimeVoiceModelTest, AnEndlessStreamOfDeltasKeepsTheLiveTextsBounded)
{
    const QUuid attempt = startWaiting(AIRealtimeVoiceSelection::openAI);
    apply(attempt, {event(Kind::configured)});
    constexpr std::size_t limit = XAIRealtimeTranscriptBuffer::liveCharacterLimit;
    // A multi-byte character in every chunk: the cut never splits one.
    std::string chunk(1021, 'a');
    // 1,021 letters, the two bytes of é and a full stop make 1,024 bytes. The two-byte character
    // is what a cut made by bytes could split.
    chunk += "\xC3\xA9.";
    ASSERT_EQ(chunk.size(), 1024U);
    for (const Kind kind : {Kind::userTranscriptDelta, Kind::assistantTranscript}) {
        SCOPED_TRACE(kind == Kind::userTranscriptDelta ? "user" : "assistant");
        Observable<std::string>& live
            = kind == Kind::userTranscriptDelta ? model->liveUserTranscript : model->liveAssistantTranscript;
        QObject observer;
        std::size_t bytesObserved = 0;
        // The observer runs on each change and adds up the size of the text it sees, which
        // measures the copying the stream causes, not just the final length.
        live.observe(&observer, [&] { bytesObserved += live.peek().size(); });
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < 8'000; ++i) {
            // The first letter is replaced by a digit, so the length stays 1,024 and the pieces
            // can be told apart. The last index, 7,999, gives the 9 that the kept text must end
            // with.
            model->handleEvent(event(kind, std::to_string(i % 10) + chunk.substr(1)), attempt);
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        const std::string& text = live.peek();
        // Converting invalid UTF-8 to a QString puts replacement characters in its place, so a
        // split character would not survive the round trip unchanged.
        EXPECT_TRUE(QString::fromStdString(text).toStdString() == text) << "whole characters only";
        EXPECT_EQ(QString::fromStdString(text).toUcs4().size(), limit);
        EXPECT_TRUE(text.ends_with("9" + chunk.substr(1))) << "the newest text is kept";
        // The limit counts characters while this sum counts bytes. The allowance of one chunk per
        // delta covers the characters that take two bytes; text growing without a bound would go
        // far past it.
        EXPECT_LE(bytesObserved, 8'000U * (limit + chunk.size()));
        EXPECT_LT(elapsed, 20s);
    }
    // A final text still ends the utterance.
    apply(attempt, {event(Kind::userTranscript, "Stop", true)});
    EXPECT_EQ(model->lastUserTranscript.peek(), "Stop");
    EXPECT_EQ(model->liveUserTranscript.peek(), "");
}

TEST_F(XAIRealtimeVoiceModelTest, BargeInStopsPlaybackAndDropsTheRestOfTheReply)
{
    const QUuid attempt = startWaiting();
    apply(attempt, {event(Kind::configured), event(Kind::responseStarted), audio()});
    ASSERT_EQ(fake->queued.size(), 1U);
    // Speech during the reply does two things: it empties the player's queue, and it marks the
    // rest of this reply as unwanted. The second matters because the service may have sent more
    // audio before it noticed the interruption.
    apply(attempt, {event(Kind::speechStarted)});
    EXPECT_TRUE(fake->queued.empty()) << "queued audio is dropped at once";
    EXPECT_EQ(model->phase.peek(), Phase::userSpeaking);
    EXPECT_EQ(model->outputAudioLevels.peek(), zeros);
    apply(attempt, {audio()});
    EXPECT_TRUE(fake->queued.empty()) << "the interrupted reply's audio stays dropped";
    EXPECT_EQ(model->phase.peek(), Phase::userSpeaking);
    // The interrupted reply ends and a new one begins before this chunk, so dropping must be over
    // by now. Otherwise the assistant would stay silent after the first interruption.
    apply(attempt, {event(Kind::responseDone), event(Kind::responseStarted), audio()});
    EXPECT_EQ(fake->queued.size(), 1U) << "the next reply plays";
}

TEST_F(XAIRealtimeVoiceModelTest, InTheLiveModeOnlyTheLastQueuedChunkEndsTheReply)
{
    const QUuid attempt = startWaiting(AIRealtimeVoiceSelection::openAILive);
    apply(attempt, {event(Kind::configured), event(Kind::responseStarted), audio(), audio()});
    // The generation goes up with each queued chunk, here from 0 to 2. It tells the end of the
    // last chunk from the end of an earlier one, so a gap between chunks is not taken for the end
    // of the reply.
    EXPECT_EQ(model->livePlaybackGeneration.peek(), 2);
    ASSERT_TRUE(fake->finishOne());
    // Lets a completion that was posted to the event loop run before the check; without it a wrong
    // change of phase could go unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase.peek(), Phase::assistantSpeaking) << "a later chunk is still queued";
    ASSERT_TRUE(fake->finishOne());
    runEventsWhile([&] { return model->phase.peek() != Phase::listening; });
    EXPECT_EQ(model->phase.peek(), Phase::listening);
    EXPECT_EQ(model->outputAudioLevels.peek(), zeros);

    // A failing player ends the session with the player's reason.
    fake->playFailure = RealtimeVoiceAudioError{std::string("The output device went away.")};
    apply(attempt, {audio()});
    EXPECT_EQ(model->phase.peek(), Phase::failed);
    EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>("The output device went away."));
}

TEST_F(XAIRealtimeVoiceModelTest, LevelsAreSmoothedAndOnlyTakenWhileListening)
{
    // A rise covers 0.8 of the gap, 0.5 + 0.8 × 0.5 = 0.9, and a fall 0.36 of it, 0.5 − 0.36 × 0.5
    // = 0.32. The result keeps the length of the current levels, so the third band, which has no
    // target, stays at 0.5.
    const std::vector<double> smoothed = smoothedAudioLevels({0.5, 0.5, 0.5}, {1.0, 0.0});
    ASSERT_EQ(smoothed.size(), 3U);
    EXPECT_NEAR(smoothed[0], 0.9, 1e-12) << "up by 0.8 of the gap";
    EXPECT_NEAR(smoothed[1], 0.32, 1e-12) << "down by 0.36 of the gap";
    EXPECT_EQ(smoothed[2], 0.5) << "past the target's end";
    // One byte is less than a 16-bit sample, so there is nothing to measure and the levels are at
    // rest.
    EXPECT_EQ(assistantChunkLevels("x"), zeros);
    // A long chunk: only its last 256 samples count (silence before a loud tail reads as loud).
    std::vector<std::int16_t> samples(4000, 0);
    // 3,744 is 4,000 − 256, so the sound fills exactly the part that counts. If the silence before
    // it were measured too, the two results below would differ.
    for (std::size_t i = 3744; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(20000 * std::sin(static_cast<double>(i) * 0.3));
    }
    EXPECT_EQ(assistantChunkLevels(voice_test::chunkOf(samples)),
        assistantChunkLevels(voice_test::chunkOf(std::vector<std::int16_t>(samples.end() - 256, samples.end()))));

    const QUuid attempt = startWaiting();
    model->updateInputLevels(std::vector<double>(28, 1.0));
    EXPECT_EQ(model->inputAudioLevels.peek(), zeros) << "ignored while connecting";
    // speechStopped brings the model to listening without a microphone frame, which is the phase
    // in which input levels are taken.
    apply(attempt, {event(Kind::configured), event(Kind::speechStopped)});
    ASSERT_EQ(model->phase.peek(), Phase::listening);
    model->updateInputLevels({1.0, 1.0});
    EXPECT_DOUBLE_EQ(model->inputAudioLevels.peek()[0], 0.8);
    EXPECT_EQ(model->inputAudioLevels.peek()[2], 0.0) << "a shorter array smooths only its own bands";
    apply(attempt, {audio()});
    // Had these zeros been taken, band 0 would have dropped from 0.8 to 0.8 − 0.36 × 0.8 = 0.512.
    model->updateInputLevels(std::vector<double>(28, 0.0));
    EXPECT_DOUBLE_EQ(model->inputAudioLevels.peek()[0], 0.8) << "ignored while the assistant speaks";
}

TEST_F(XAIRealtimeVoiceModelTest, ASilentMicrophoneIsRestartedOnceAndThenFailsTheSession)
{
    confirmConfigurations();
    model->start(request());
    runEventsWhile([&] { return model->phase.peek() != Phase::startingMicrophone || model->isStarting(); });
    ASSERT_TRUE(fake->capturing());
    // No chunk has been captured, so these two seconds run out the watchdog. The restart leaves
    // the phase unchanged, which is why the wait counts the startInput calls instead.
    clock->advance(2s);
    runEventsWhile([&] { return std::count(fake->calls.begin(), fake->calls.end(), std::string("startInput")) < 2; });
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), std::string("startInput")), 2);
    EXPECT_EQ(model->phase.peek(), Phase::startingMicrophone);
    // The restarted microphone gets the same two seconds. The one restart is used up, so this time
    // the session fails and both the device and the connection are released.
    clock->advance(2s);
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    EXPECT_EQ(model->errorMessage.peek(),
        std::optional<std::string>("Zentrova started the microphone, but the system sent no audio. Reconnect or "
                                   "unmute the input device and try again."));
    EXPECT_FALSE(fake->capturing());
    EXPECT_FALSE(model->hasConnection());
}

TEST_F(XAIRealtimeVoiceModelTest, AMicrophoneThatDeliversInTimeCancelsTheWatchdog)
{
    startListening();
    // Five times the watchdog's two seconds. A watchdog still running would have started the input
    // again, so a single startInput call shows that the first chunk ended it.
    clock->advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase.peek(), Phase::listening);
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), std::string("startInput")), 1);
}

TEST_F(XAIRealtimeVoiceModelTest, RefusalsBeforeConnectingFailWithTheirTextsAndTheNextStartClearsThem)
{
    struct Case {
        XAIRealtimeVoiceModel::MicrophoneAccess access;
        std::string message;
        bool needsSettings;
    };
    const std::vector<Case> cases{
        {XAIRealtimeVoiceModel::MicrophoneAccess::restricted,
            "Microphone access is restricted on this computer. Check the desktop's privacy or device-management "
            "settings.",
            false},
        {XAIRealtimeVoiceModel::MicrophoneAccess::denied,
            "Microphone access is required. Allow it in the desktop's privacy settings (Microphone).", true},
    };
    for (const Case& c : cases) {
        access = c.access;
        // The second case starts from the failed phase that the first one left, so this also shows
        // that a failed model can be started again without a stop.
        model->start(request());
        runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
        EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>(c.message));
        EXPECT_EQ(model->microphoneAccessNeedsSettings.peek(), c.needsSettings);
        EXPECT_FALSE(model->isStarting());
        EXPECT_TRUE(peer.upgrades().empty()) << "nothing connects";
    }

    // The audio preparation's refusal.
    access = XAIRealtimeVoiceModel::MicrophoneAccess::authorized;
    // Access is authorized again, so the refusal can come from the preparation alone. A text
    // returned by prepareAudio refuses the start and is shown as it is.
    auto refused = request();
    refused.prepareAudio = []() -> QCoro::Task<std::optional<std::string>> {
        co_return std::string("Stop Audio Recorder before starting AI Chat Voice Mode.");
    };
    model->start(std::move(refused));
    EXPECT_FALSE(model->microphoneAccessNeedsSettings.peek()) << "a start clears it";
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    EXPECT_EQ(model->errorMessage.peek(),
        std::optional<std::string>("Stop Audio Recorder before starting AI Chat Voice Mode."));
    EXPECT_FALSE(model->isStarting());
    EXPECT_TRUE(peer.upgrades().empty());
}

TEST_F(XAIRealtimeVoiceModelTest, AStopDuringTheAccessPromptOrTheConnectShowsNoError)
{
    testing::TestGate gate;
    accessGate = &gate;
    model->start(request());
    ASSERT_EQ(accessRequests, 1);
    // The old attempt is suspended at the gate when stop runs. Once the gate opens it resumes with
    // access granted, and it has to notice that it is no longer current before it connects.
    model->stop();
    gate.open();
    // Waiting for the tasks to end matters: checked earlier, phase and error would look right
    // merely because the old attempt had not resumed yet.
    runEventsWhile([&] { return TaskHandle::runningCount() > 0; });
    EXPECT_EQ(model->phase.peek(), Phase::idle);
    EXPECT_FALSE(model->errorMessage.peek());
    EXPECT_TRUE(peer.upgrades().empty()) << "the old attempt connects nothing";

    // Stopped while connecting: the connection closes and nothing is shown.
    accessGate = nullptr;
    startWaiting();
    ASSERT_TRUE(model->hasConnection());
    model->stop();
    runEventsWhile([&] { return TaskHandle::runningCount() > 0 || peer.hasOpenConnection(); });
    EXPECT_EQ(model->phase.peek(), Phase::idle);
    EXPECT_FALSE(model->errorMessage.peek());
    EXPECT_FALSE(peer.hasOpenConnection());
}

TEST_F(XAIRealtimeVoiceModelTest, AServerThatNeverConfiguresOrDropsTheLineEndsTheSession)
{
    startWaiting();
    // The peer has no handler at this point, so the configuration stays unconfirmed. The
    // connection's own limit is used, so the test follows it if it changes.
    clock->advance(XAIRealtimeVoiceConnection::configurationTimeout);
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    EXPECT_EQ(model->errorMessage.peek(),
        std::optional<std::string>(
            "The voice service did not finish configuring the session. Check your connection and try again."));
    EXPECT_FALSE(fake->capturing());

    startListening();
    peer.closeConnection();
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    EXPECT_EQ(model->phase.peek(), Phase::failed);
    EXPECT_FALSE(fake->capturing()) << "the microphone is released";
    // Only the presence of a text is checked here; the wording for a closed line is covered by the
    // connection's tests.
    EXPECT_FALSE(model->errorMessage.peek().value_or("").empty());
}

TEST_F(XAIRealtimeVoiceModelTest, StoppingAndFailingLeaveWhatTheRulesSay)
{
    // The live mode hands the unfinished turn to the chat when stopped.
    QUuid attempt = startWaiting(AIRealtimeVoiceSelection::openAILive);
    apply(attempt,
        {event(Kind::configured), event(Kind::userTranscriptDelta, "What time"), event(Kind::responseStarted),
            event(Kind::assistantTranscript, "It is noon")});
    // Neither text had a final event, so stop itself finishes them, the user's first and then the
    // reply, in the order of the conversation.
    model->stop();
    EXPECT_EQ(delivered,
        (std::vector<std::pair<Role, std::string>>{{Role::user, "What time"}, {Role::assistant, "It is noon"}}));
    EXPECT_EQ(model->liveAssistantTranscript.peek(), "");
    apply(attempt, {event(Kind::speechStarted)});
    EXPECT_EQ(model->phase.peek(), Phase::idle) << "events of a stopped session change nothing";

    // The other modes deliver nothing more when stopped.
    delivered.clear();
    attempt = startWaiting(AIRealtimeVoiceSelection::openAI);
    apply(attempt, {event(Kind::configured), event(Kind::responseStarted), event(Kind::assistantTranscript, "Half")});
    model->stop();
    EXPECT_TRUE(delivered.empty());

    // A failure keeps the last transcripts beside the error; the next start clears them.
    attempt = startWaiting(AIRealtimeVoiceSelection::openAI);
    // Both "Hi" and "Hello" are finished and delivered. "pending" comes after responseDone and has
    // no final event, so the failure throws it away instead of delivering a half sentence, unlike
    // a stop in the live mode.
    apply(attempt,
        {event(Kind::configured), event(Kind::userTranscript, "Hi", true), event(Kind::responseStarted),
            event(Kind::assistantTranscript, "Hello", true), event(Kind::responseDone),
            event(Kind::assistantTranscript, "pending")});
    apply(attempt, {event(Kind::failure, "The service ended the session.")});
    EXPECT_EQ(model->phase.peek(), Phase::failed);
    EXPECT_EQ(model->lastUserTranscript.peek(), "Hi");
    EXPECT_EQ(model->lastAssistantTranscript.peek(), "Hello");
    EXPECT_EQ(delivered.size(), 2U) << "the pending text is discarded";
    apply(attempt, {event(Kind::userTranscript, "late", true)});
    EXPECT_EQ(model->lastUserTranscript.peek(), "Hi") << "events after a failure change nothing";
    // Checked without running the event loop: the clearing belongs to start itself, so old texts
    // do not stand beside the new session while it connects.
    model->start(request());
    EXPECT_EQ(model->lastUserTranscript.peek(), "");
    EXPECT_FALSE(model->errorMessage.peek());
}

TEST_F(XAIRealtimeVoiceModelTest, ASessionNobodySpeaksToEndsAfterTheIdleTimeout)
{
    // Set before the session starts, so that the countdown begins with this value.
    model->idleTimer.timeout = 180s;
    startListening();
    ASSERT_TRUE(model->idleTimer.isMonitoring());
    const QUuid attempt = model->connectionAttemptID().value();
    // 170 of the 180 seconds pass, then speech restarts the countdown. After another 170 the
    // session is 340 seconds old but has been idle for 170, so it is still listening.
    clock->advance(170s);
    apply(attempt, {event(Kind::speechStarted), event(Kind::speechStopped)});
    clock->advance(170s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase.peek(), Phase::listening) << "user speech restarts the countdown";
    apply(attempt, {event(Kind::responseStarted), audio()});
    // 170 + 11 = 181 seconds since the user last spoke, just past the limit. Had the reply counted
    // as input, 11 seconds would not have been enough to end the session.
    clock->advance(11s);
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>("Voice mode ended after 3 minutes without input."))
        << "the assistant's speech is no input";
    EXPECT_FALSE(fake->capturing());

    // With no timeout the session never ends by itself.
    model->idleTimer.timeout = std::nullopt;
    startListening();
    clock->advance(1000s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase.peek(), Phase::listening);
}

} // namespace
} // namespace quillfen
