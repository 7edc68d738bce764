// The voice connection against a loopback realtime service: connecting and configuring, the events it
// hands to the voice model, function calls answered through the application, and the managed session
// with its delegations and renewal.

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceConnection.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceToolFlow.h"
#include "tests/peers/LoopbackRealtimePeer.h"
#include "tests/support/QtEventLoopWaits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

using json = nlohmann::json;
using Kind = XAIRealtimeVoiceEvent::Kind;
using testing::LoopbackRealtimePeer;
using testing::runEventsWhile;

// A connection to the peer, the events it raised and the tool calls it made.
class RealtimeVoiceConnectionTest : public ::testing::Test {
protected:
    // The base URLs are shared by the whole process, so both providers are pointed at the loopback
    // peer before a test builds its connection. The peer has to be listening first. When an
    // assertion fails here, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(peer.listening());
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, peer.baseUrl()).ok());
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::xAI, peer.baseUrl()).ok());
    }
    void TearDown() override
    {
        // connection is null when SetUp failed or the test built none. It is closed while the
        // fixture's members still exist, because its callbacks write to them through this. The
        // reset that follows keeps a later test from being sent to a peer that is gone.
        if (connection) {
            connection->close();
        }
        AIProviderEndpoints::resetToDefaults();
    }

    // Replaces connection but leaves events, toolCalls and connected as they are. A test that
    // connects twice has to reset connected itself, or waitForConnect would return at once with
    // the earlier outcome. An empty delegation makes a connection without a backend.
    void makeConnection(AIRealtimeVoiceSelection selection, XAIRealtimeVoiceConnection::LiveDelegation delegation = {})
    {
        // HTTP answers are scripted and time is manual, but the socket transport is a real one
        // talking to the peer. Timeouts therefore move with clock->advance, while messages need
        // the Qt event loop to run.
        XAIRealtimeVoiceConnection::Services services{http, makeNetworkWebSocketTransport(), clock};
        connection = XAIRealtimeVoiceConnection::make(
            selection,
            [this](XAIRealtimeVoiceEvent event) -> QCoro::Task<> {
                events.push_back(std::move(event));
                co_return;
            },
            [] {
                AIAppDataSnapshot snapshot;
                snapshot.sections[AIAppDataScope::note] = "Buy milk";
                snapshot.sections[AIAppDataScope::todos] = "Call home";
                return snapshot;
            },
            [this](AIWorkspaceToolCall call,
                std::function<void(const std::string&)>) -> QCoro::Task<Result<std::string, std::string>> {
                // Recorded before the outcome is chosen, so toolCalls counts refused calls too.
                // The command comes back in the answer: append gives "done append", while fail
                // gives the refusal.
                toolCalls.push_back(call);
                if (call.command == std::optional<std::string>("fail")) {
                    co_return Failure(std::string("the module refused"));
                }
                co_return std::string("done ") + call.command.value_or("");
            },
            std::move(delegation), services);
    }

    // Starts connecting; the outcome lands in `connected`.
    void startConnect(std::string key = "sk-test")
    {
        runner = runConnect(connection->connect(std::move(key), "Be brief."));
    }
    void startConnectManaged(const std::string& target = "/managed")
    {
        runner = runConnect(connection->connectManaged("managed-secret", peer.socketUrl(target), "Managed rules."));
    }
    QCoro::Task<> runConnect(QCoro::Task<Result<void, RealtimeVoiceFailure>> task)
    {
        // connected stays empty while the connect is pending and is filled by success and failure
        // alike. waitForConnect polls for exactly this, and the timeout test relies on it to see
        // that nothing has ended yet.
        auto result = co_await std::move(task);
        connected.emplace(std::move(result));
    }
    void waitForConnect()
    {
        runEventsWhile([this] { return !connected.has_value(); });
        ASSERT_TRUE(connected.has_value());
    }
    void waitForEvents(std::size_t count)
    {
        // Satisfied by count events or more, counted since the last events.clear(). Tests compare
        // the whole kinds() list afterwards, which is what catches an extra, missing or misplaced
        // event.
        runEventsWhile([&] { return events.size() < count; });
    }
    void waitForReceived(std::size_t count)
    {
        // received() keeps growing across sockets and includes the connection's own setup message.
        // The configuration is message one, so a test waiting for its first audio message asks for
        // two.
        runEventsWhile([&] { return peer.received().size() < count; });
    }
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> out;
        for (const auto& event : events) {
            out.push_back(event.kind);
        }
        return out;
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
    // Leaves a configured connection and an empty events list, so tests index their own events
    // from zero. The configured event is waited for before the clear; it may come after connect
    // has returned and would otherwise land among them. By then the peer holds one message, the
    // session.update.
    void connectOpenAI()
    {
        confirmConfigurations();
        makeConnection(AIRealtimeVoiceSelection::openAI);
        startConnect();
        waitForConnect();
        ASSERT_TRUE(connected->ok());
        waitForEvents(1);
        events.clear();
    }

    LoopbackRealtimePeer peer;
    std::shared_ptr<FakeHttpTransport> http = std::make_shared<FakeHttpTransport>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<XAIRealtimeVoiceConnection> connection;
    std::vector<XAIRealtimeVoiceEvent> events;
    std::vector<AIWorkspaceToolCall> toolCalls;
    std::optional<Result<void, RealtimeVoiceFailure>> connected;
    std::optional<QCoro::Task<>> runner;
};

TEST_F(RealtimeVoiceConnectionTest, OpenAIConnectsConfiguresAndSendsAudioOnlyOnceConfigured)
{
    confirmConfigurations();
    makeConnection(AIRealtimeVoiceSelection::openAI);
    // The key goes in with a space on either side, and the upgrade must still carry "Bearer
    // sk-test", so this also checks that connect trims it.
    startConnect(" sk-test ");
    waitForConnect();
    ASSERT_TRUE(connected->ok()) << errorDescription(connected->error());
    ASSERT_EQ(peer.upgrades().size(), 1U);
    EXPECT_EQ(peer.upgrades()[0].target, "/v1/realtime?model=gpt-realtime-2.1-mini");
    EXPECT_EQ(peer.upgrades()[0].authorization, "Bearer sk-test");
    ASSERT_GE(peer.received().size(), 1U);
    const json configuration = json::parse(peer.received()[0]);
    EXPECT_EQ(configuration.at("session").at("instructions"), "Be brief.");
    EXPECT_EQ(configuration.at("session").at("type"), "realtime");
    waitForEvents(1);
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::configured});
    EXPECT_TRUE(connection->isConfigured());

    // The bytes 01 02 03 split into the six-bit values 0, 16, 8 and 3, which base64 writes as
    // AQID. Comparing parsed JSON below leaves the order of the keys free.
    auto sending = connection->sendInputAudio(std::string("\x01\x02\x03", 3));
    waitForReceived(2);
    ASSERT_EQ(peer.received().size(), 2U);
    EXPECT_EQ(json::parse(peer.received()[1]), json::parse(R"({"type":"input_audio_buffer.append","audio":"AQID"})"));
}

// Two credentials are told apart: the key goes out in one HTTP request, and the socket is opened
// with the ek_secret that came back. The response is queued before startConnect because the
// exchange happens during the connect.
TEST_F(RealtimeVoiceConnectionTest, XAIExchangesTheKeyForAClientSecretFirst)
{
    confirmConfigurations();
    http->enqueueResponse(200, R"({"value":"ek_secret","expires_at":1})", "");
    makeConnection(AIRealtimeVoiceSelection::xAI);
    startConnect("xai-key");
    waitForConnect();
    ASSERT_TRUE(connected->ok()) << errorDescription(connected->error());
    ASSERT_EQ(http->requests().size(), 1U);
    EXPECT_EQ(http->requests()[0].header("Authorization"), "Bearer xai-key");
    EXPECT_EQ(peer.upgrades().at(0).target, "/v1/realtime?model=grok-voice-latest");
    EXPECT_EQ(peer.upgrades().at(0).authorization, "Bearer ek_secret");
    EXPECT_EQ(json::parse(peer.received().at(0)).at("session").at("voice"), "ara");
}

TEST_F(RealtimeVoiceConnectionTest, FailuresWhileConnectingAreReturnedWithoutOpeningASocket)
{
    http->enqueueResponse(401, R"({"error":{"message":"bad key"}})", "");
    makeConnection(AIRealtimeVoiceSelection::xAI);
    startConnect("xai-key");
    waitForConnect();
    ASSERT_FALSE(connected->ok());
    EXPECT_EQ(errorDescription(connected->error()), "Voice service error 401: bad key");

    connected.reset();
    makeConnection(AIRealtimeVoiceSelection::openAILive);
    startConnect();
    waitForConnect();
    EXPECT_EQ(errorDescription(connected->error()), "Voice 3 requires a managed session.");

    connected.reset();
    makeConnection(AIRealtimeVoiceSelection::openAI);
    // startConnectManaged takes its address from the peer, so the call is written out here to pass
    // a ws address on another host. It is refused before a socket opens, whereas the managed tests
    // connect to the peer's own address.
    runner = runConnect(connection->connectManaged("s", "ws://voice.example.com/x", ""));
    waitForConnect();
    EXPECT_EQ(errorDescription(connected->error()), "Invalid managed Voice connection.");
    EXPECT_EQ(peer.connectionCount(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(RealtimeVoiceConnectionTest, AnErrorWhileConfiguringFailsTheConnectWithTheServicesMessage)
{
    // The handler answers whatever arrives with an error, so the session.update is refused instead
    // of confirmed. At this stage an error decides the result of connect; once the session is
    // configured, the same message type becomes a failure event and the session goes on.
    peer.setHandler([](LoopbackRealtimePeer& p, const std::string&) {
        p.sendText(R"({"type":"error","error":{"message":"Model not available"}})");
    });
    makeConnection(AIRealtimeVoiceSelection::openAI);
    startConnect();
    waitForConnect();
    ASSERT_FALSE(connected->ok());
    EXPECT_EQ(errorDescription(connected->error()), "Model not available");
    EXPECT_FALSE(connection->isConfigured());
}

TEST_F(RealtimeVoiceConnectionTest, AServiceThatNeverConfirmsTimesOutAfterFifteenSeconds)
{
    makeConnection(AIRealtimeVoiceSelection::openAI);
    startConnect();
    // The configuration must have arrived before the clock moves. Otherwise the time could pass
    // before the connection is waiting for its confirmation.
    waitForReceived(1);
    // 14,900 ms stops 100 ms short of the limit. The 50 ms of real event processing gives a
    // timeout that fires too early the chance to show, and the next 100 ms complete the 15,000.
    clock->advance(std::chrono::milliseconds(14900));
    testing::runEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(connected.has_value());
    clock->advance(std::chrono::milliseconds(100));
    waitForConnect();
    ASSERT_FALSE(connected->ok());
    // std::get throws when the failure holds another type, so this checks the type of the error as
    // well as its case.
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(connected->error()),
        XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::configurationTimedOut));
    EXPECT_FALSE(peer.hasOpenConnection() && connection->isConfigured());
}

TEST_F(RealtimeVoiceConnectionTest, ClosingWhileConnectingFailsTheConnectQuietly)
{
    makeConnection(AIRealtimeVoiceSelection::openAI);
    startConnect();
    waitForReceived(1);
    // The peer confirms nothing, so connect is still waiting here. close has to end that wait with
    // the disconnected case and raise no event, since the caller learns the outcome from the
    // result.
    connection->close();
    waitForConnect();
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(connected->error()),
        XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::disconnected));
    testing::runEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(events.empty());
}

TEST_F(RealtimeVoiceConnectionTest, ProviderMessagesBecomeEvents)
{
    connectOpenAI();
    // Fifteen text frames and the binary one give twelve events. Four yield nothing: the delta
    // that is not base64, the transcript that is a number, the unknown type and the array. None of
    // these, nor the two errors, ends the connection, which is still configured afterwards.
    const std::vector<std::string> frames{
        R"({"type":"response.created"})",
        R"({"type":"response.output_audio.delta","delta":"AAE="})",
        R"({"type":"response.audio.delta","delta":"AAE="})",
        R"({"type":"response.audio.delta","delta":"not base64!"})",
        R"({"type":"response.output_audio_transcript.delta","delta":"Hel"})",
        R"({"type":"response.output_audio_transcript.done"})",
        R"({"type":"conversation.item.input_audio_transcription.delta","delta":"wh"})",
        R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"what time"})",
        R"({"type":"conversation.item.input_audio_transcription.completed","transcript":7})",
        R"({"type":"response.output_audio.done"})",
        R"({"type":"something.new"})",
        R"([1,2])",
        R"({"type":"error","message":"flat text"})",
        R"({"type":"error","error":{"code":"duration_limit"}})",
        R"({"type":"input_audio_buffer.speech_started"})",
    };
    for (const auto& frame : frames) {
        peer.sendText(frame);
    }
    peer.sendBinary(std::string("\x05\x06", 2));
    waitForEvents(12);
    ASSERT_EQ(kinds(),
        (std::vector<Kind>{Kind::responseStarted, Kind::assistantAudio, Kind::assistantAudio, Kind::assistantTranscript,
            Kind::assistantTranscript, Kind::userTranscriptDelta, Kind::userTranscript, Kind::audioDone, Kind::failure,
            Kind::failure, Kind::speechStarted, Kind::assistantAudio}));
    // AAE= decodes to the bytes 00 01. The length is passed because a string built from the
    // literal alone would stop at the zero byte.
    EXPECT_EQ(events[1].audio, std::string("\x00\x01", 2));
    EXPECT_EQ(events[2].audio, events[1].audio);
    EXPECT_EQ(events[3].text, "Hel");
    EXPECT_FALSE(events[3].isFinal);
    EXPECT_EQ(events[4].text, "");
    EXPECT_TRUE(events[4].isFinal);
    EXPECT_TRUE(events[6].isFinal);
    EXPECT_EQ(events[6].text, "what time");
    EXPECT_EQ(events[8].text, "flat text");
    // An error without a message gets this fixed text. The duration_limit code changes nothing on
    // a connection opened with a key; in a managed session with a renewal set it leads to a new
    // socket instead.
    EXPECT_EQ(events[9].text, "The Zentrova realtime voice session returned an error.");
    EXPECT_EQ(events[11].audio, std::string("\x05\x06", 2));
    EXPECT_TRUE(connection->isConfigured());
}

TEST_F(RealtimeVoiceConnectionTest, ABrokenConnectionReportsAFailureThenDisconnected)
{
    struct Breakage {
        const char* name;
        std::function<void(LoopbackRealtimePeer&)> breakIt;
        const char* message;
    };
    // In these cases the reason comes first, as a failure, and disconnected follows. Text that
    // cannot be parsed ends the session, unlike the array in the test above, which is valid JSON
    // of an unexpected shape and is skipped. A provider message belongs to managed sessions, so
    // here it counts as an invalid response.
    const std::vector<Breakage> cases{
        {"closed by the service", [](LoopbackRealtimePeer& p) { p.closeConnection(); },
            "The server closed the connection: server going away"},
        {"text that is not JSON", [](LoopbackRealtimePeer& p) { p.sendText("{not json"); },
            "The data couldn’t be read because it isn’t in the correct format."},
        {"a message larger than allowed",
            [](LoopbackRealtimePeer& p) {
                p.sendText(R"({"type":"response.audio.delta","delta":")"
                    + std::string(XAIRealtimeVoiceConnection::maximumMessageBytes + 10, 'A') + "\"}");
            },
            "A message from the server was too large."},
        {"a provider message on a connection opened with a key",
            [](LoopbackRealtimePeer& p) { p.sendText(R"({"type":"halvane.voice.provider","provider":"xai"})"); },
            "The voice service returned an invalid response."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // connectOpenAI waits on both events and connected. Left over from the previous case, they
        // would let it go on before the new connection is ready.
        events.clear();
        connected.reset();
        connectOpenAI();
        testCase.breakIt(peer);
        waitForEvents(2);
        ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::failure, Kind::disconnected}));
        EXPECT_EQ(events[0].text, testCase.message);
        connection->close();
    }
}

TEST_F(RealtimeVoiceConnectionTest, ClosingRaisesNothingAndLaterSendsFail)
{
    connectOpenAI();
    connection->close();
    connection->close();
    testing::runEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(events.empty());
    auto sending = connection->sendInputAudio("abc");
    testing::runEventsFor(std::chrono::milliseconds(50));
    // The one message is the session.update from connecting. Audio handed to a closed connection
    // must not reach the peer.
    EXPECT_EQ(peer.received().size(), 1U);
}

// The function calls of one finished response, answered one by one, then one request to continue.
TEST_F(RealtimeVoiceConnectionTest, FunctionCallsAreRunThroughTheApplicationAndAnswered)
{
    connectOpenAI();
    // Announced while the response runs, then listed again (without its arguments) in the response:
    // it runs once, as the response lists it.
    peer.sendText(
        R"({"type":"response.function_call_arguments.done","response_id":"r1","name":"control_halvane_module","call_id":"c1","arguments":"{\"module\":\"notepad\",\"command\":\"append\"}"})");
    // c3 is announced here but missing from the response's list. Its announced arguments are kept,
    // and it runs after the listed calls instead of being lost.
    peer.sendText(
        R"({"type":"response.function_call_arguments.done","response_id":"r1","name":"control_halvane_module","call_id":"c3","arguments":"{\"module\":\"notepad\",\"command\":\"append\",\"arguments\":{\"text\":\"hi\"}}"})");
    peer.sendText(R"({"type":"response.done","response":{"id":"r1","status":"completed","output":[
        {"type":"function_call","name":"read_halvane_data","call_id":"c0","arguments":"{\"scopes\":[\"note\",\"todos\"]}"},
        {"type":"function_call","name":"control_halvane_module","call_id":"c1"},
        {"type":"function_call","name":"Read_Halvane_Data","call_id":"c2"},
        {"type":"message"}]}})");
    waitForEvents(1);
    // One session.update, four tool outputs and one response.create make six.
    waitForReceived(6);
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::responseDone});
    const auto outputs = peer.receivedContaining("conversation.item.create");
    ASSERT_EQ(outputs.size(), 4U);
    const json read = json::parse(outputs[0]).at("item");
    EXPECT_EQ(read.at("call_id"), "c0");
    EXPECT_NE(read.at("output").get<std::string>().find("Buy milk"), std::string::npos);
    EXPECT_NE(read.at("output").get<std::string>().find("Call home"), std::string::npos);
    // For c1 the listed entry wins over the announcement: it is listed without arguments, so it
    // fails although valid ones were announced. The failure is sent as that call's output, and the
    // calls after it are still handled.
    EXPECT_EQ(json::parse(outputs[1]).at("item").at("output"),
        "Tool failed: The voice service returned an invalid response.");
    EXPECT_EQ(json::parse(outputs[2]).at("item").at("output"),
        "Tool failed: Invalid app action: unknown voice tool 'Read_Halvane_Data'");
    EXPECT_EQ(json::parse(outputs[3]).at("item").at("call_id"), "c3");
    EXPECT_EQ(json::parse(outputs[3]).at("item").at("output"), "done append");
    // c0 was answered from the data snapshot, and c1 and c2 failed before reaching the
    // application, which leaves c3 as the one call handed over.
    ASSERT_EQ(toolCalls.size(), 1U);
    EXPECT_EQ(toolCalls[0].module, "notepad");
    EXPECT_EQ(peer.received().back(), R"({"type":"response.create"})");
    EXPECT_EQ(peer.receivedContaining("response.create").size(), 1U);

    // A cancelled response's calls are consumed without running.
    peer.sendText(R"({"type":"response.done","response":{"id":"r2","status":"cancelled","output":[
        {"type":"function_call","name":"control_halvane_module","call_id":"c9","arguments":"{\"module\":\"notepad\",\"command\":\"clear\"}"}]}})");
    // r3 lists c9 again, this time without the cancelled status. The id was used up by r2, so the
    // clear command still must not run, and with no output to send there is no request to continue
    // either.
    peer.sendText(R"({"type":"response.done","response":{"id":"r3","output":[
        {"type":"function_call","name":"control_halvane_module","call_id":"c9","arguments":"{\"module\":\"notepad\",\"command\":\"clear\"}"}]}})");
    waitForEvents(3);
    testing::runEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(toolCalls.size(), 1U);
    EXPECT_EQ(peer.receivedContaining("response.create").size(), 1U);
}

TEST_F(RealtimeVoiceConnectionTest, AFailedSynthCallStopsTheSynthCallsAfterItInItsBatch)
{
    connectOpenAI();
    // The backslashes stay in this raw string because it is pasted inside a JSON string, where the
    // inner quotes must be escaped. The command fail makes the fixture's handler refuse the call.
    const std::string synth = R"({\"module\":\"synthesizer\",\"command\":\"fail\"})";
    peer.sendText(R"({"type":"response.done","response":{"id":"r1","output":[
        {"type":"function_call","name":"control_halvane_module","call_id":"s1","arguments":")"
        + synth + R"("},
        {"type":"function_call","name":"control_halvane_module","call_id":"n1","arguments":"{\"module\":\"notepad\",\"command\":\"append\"}"},
        {"type":"function_call","name":"control_halvane_module","call_id":"s2","arguments":")"
        + synth + R"("}]}})");
    waitForEvents(1);
    waitForReceived(5);
    const auto outputs = peer.receivedContaining("conversation.item.create");
    ASSERT_EQ(outputs.size(), 3U);
    EXPECT_EQ(json::parse(outputs[0]).at("item").at("output"), "Tool failed: the module refused");
    EXPECT_EQ(json::parse(outputs[1]).at("item").at("output"), "done append");
    EXPECT_EQ(json::parse(outputs[2]).at("item").at("output").get<std::string>().rfind("Not executed: ", 0), 0U);
    // s2 was not run and n1 addresses another module, so one synth call and one failure are
    // counted, while toolCalls holds s1 and n1.
    EXPECT_EQ(connection->toolFlow().synthCalls, 1);
    EXPECT_EQ(connection->toolFlow().synthFailures, 1);
    EXPECT_EQ(toolCalls.size(), 2U);

    // Two more failing batches reach the limit: the third ends with the notice and no request to go on.
    for (const char* id : {"s3", "s4"}) {
        // The ids are new, since a used one would be skipped. Both calls fail, which takes
        // synthFailures from 1 to 2 with s3 and to 3 with s4.
        peer.sendText(
            std::string(
                R"({"type":"response.done","response":{"output":[{"type":"function_call","name":"control_halvane_module","call_id":")")
            + id + R"(","arguments":")" + synth + R"("}]}})");
    }
    runEventsWhile([&] { return kinds().size() < 4; });
    // The list still begins with the first batch: its responseDone, then that of s3, then the
    // pause notice, which comes before the responseDone of s4.
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::responseDone, Kind::responseDone, Kind::failure, Kind::responseDone}));
    EXPECT_EQ(events[2].text,
        "AI synth retries paused after repeated errors or the tool limit. Your draft is preserved. Ask again to "
        "continue with the corrected note data.");
    // What the connection sent reaches the service a moment later.
    runEventsWhile([&] { return peer.receivedContaining("response.create").size() < 2; });
    testing::runEventsFor(std::chrono::milliseconds(100));
    // The first batch and s3 each asked the service to continue. The third failure withholds that
    // request, and the 100 ms above would let a wrong third one arrive.
    EXPECT_EQ(peer.receivedContaining("response.create").size(), 2U);
    EXPECT_EQ(connection->toolFlow().synthFailures, 3);

    // The user speaking lifts the limit.
    peer.sendText(R"({"type":"input_audio_buffer.speech_started"})");
    waitForEvents(5);
    EXPECT_EQ(connection->toolFlow().synthFailures, 0);
    EXPECT_EQ(connection->toolFlow().synthCalls, 0);
}

// A managed session: the service names its provider, the connection answers, the session starts.
class ManagedVoiceConnectionTest : public RealtimeVoiceConnectionTest {
protected:
    // The connection is built as openAI, and the provider message turns it into openAILive,
    // because in a managed session the service decides. The test sends that message itself: the
    // service has to speak first, and the handler can only reply.
    void connectLive(XAIRealtimeVoiceConnection::LiveDelegation delegation = {})
    {
        peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
            if (text == R"({"type":"session.start"})") {
                p.sendText(R"({"type":"session.started"})");
            }
        });
        makeConnection(AIRealtimeVoiceSelection::openAI, std::move(delegation));
        startConnectManaged();
        runEventsWhile([&] { return !peer.hasOpenConnection(); });
        // Audio offered before the session is configured must be dropped, not held for later. The
        // check below that the peer received nothing but session.start depends on this call being
        // made.
        auto early = connection->sendInputAudio("early");
        peer.sendText(R"({"type":"halvane.voice.provider","provider":"openai-live"})");
        waitForConnect();
        ASSERT_TRUE(connected->ok()) << errorDescription(connected->error());
        waitForEvents(2);
        ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::providerSelected, Kind::configured}));
        EXPECT_EQ(events[0].selection, AIRealtimeVoiceSelection::openAILive);
        EXPECT_EQ(peer.received(), std::vector<std::string>{R"({"type":"session.start"})"});
        EXPECT_EQ(peer.upgrades().back().authorization, "Bearer managed-secret");
        events.clear();
    }
};

TEST_F(ManagedVoiceConnectionTest, TheServiceChoosesTheProviderAndAudioUsesTheManagedMessage)
{
    connectLive();
    EXPECT_EQ(connection->selection(), AIRealtimeVoiceSelection::openAILive);
    auto sending = connection->sendInputAudio(std::string("\x01\x02\x03", 3));
    waitForReceived(2);
    EXPECT_EQ(
        json::parse(peer.received().at(1)), json::parse(R"({"type":"session.input_audio.append","audio":"AQID"})"));

    // The instructions were used up by the first provider message.
    peer.sendText(R"({"type":"halvane.voice.provider","provider":"openai-live"})");
    waitForEvents(2);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::failure, Kind::disconnected}));
    EXPECT_EQ(events[0].text, "The voice service returned an invalid response.");
}

TEST_F(ManagedVoiceConnectionTest, TranscriptsCloseAtEachChangeOfSpeaker)
{
    connectLive();
    // The empty delta and the %%% audio yield nothing. "Sure" first closes the user's text, which
    // adds the final "Play jazz", and "Thanks" closes the reply, which adds the final "Sure" and a
    // responseDone. With the valid audio and response.created that makes nine; "Thanks" itself
    // stays open.
    for (const char* frame : {R"({"type":"session.input_transcript.delta","delta":"Play "})",
             R"({"type":"session.input_transcript.delta","delta":"jazz"})",
             R"({"type":"session.input_transcript.delta","delta":""})",
             R"({"type":"session.output_transcript.delta","delta":"Sure"})",
             R"({"type":"session.output_audio.delta","delta":"%%%"})",
             R"({"type":"session.output_audio.delta","delta":"AAE="})",
             R"({"type":"session.input_transcript.delta","delta":"Thanks"})", R"({"type":"response.created"})"}) {
        peer.sendText(frame);
    }
    // Nine events, and none more once they came.
    waitForEvents(9);
    testing::runEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(kinds(),
        (std::vector<Kind>{Kind::userTranscriptDelta, Kind::userTranscriptDelta, Kind::userTranscript,
            Kind::assistantTranscript, Kind::assistantAudio, Kind::assistantTranscript, Kind::responseDone,
            Kind::userTranscriptDelta, Kind::responseStarted}));
    EXPECT_EQ(events[2].text, "Play jazz");
    EXPECT_TRUE(events[2].isFinal);
    EXPECT_EQ(events[5].text, "Sure");
    EXPECT_TRUE(events[5].isFinal);
}

TEST_F(ManagedVoiceConnectionTest, ADelegationIsAnsweredByTheBackendWithTheTranscriptAndCutToFiveHundredBytes)
{
    std::vector<std::string> asked;
    connectLive([&asked](std::string transcript) -> QCoro::Task<Result<std::string, std::string>> {
        asked.push_back(transcript);
        co_return std::string(600, 'a');
    });
    peer.sendText(R"({"type":"session.input_transcript.delta","delta":"Add milk"})");
    // A delegation aimed at the server is not for the application to answer, and the second d1
    // repeats an id already taken. Of the three messages, one reaches the backend.
    peer.sendText(R"({"type":"session.delegation.created","delegation":{"target":"server","id":"x"}})");
    peer.sendText(R"({"type":"session.delegation.created","delegation":{"target":"client","id":"d1"}})");
    peer.sendText(R"({"type":"session.delegation.created","delegation":{"target":"client","id":"d1"}})");
    runEventsWhile([&] { return peer.receivedContaining("commentary").empty(); });
    testing::runEventsFor(std::chrono::milliseconds(100));
    // The backend gets the conversation as labelled lines, a newline before each label. Text still
    // being spoken is included: "Add milk" had arrived as a delta with no final text after it.
    ASSERT_EQ(asked, std::vector<std::string>{"\nUser: Add milk"});
    const auto commentary = peer.receivedContaining("session.commentary.append");
    ASSERT_EQ(commentary.size(), 1U);
    const json message = json::parse(commentary[0]);
    EXPECT_EQ(message.at("delegation_id"), "d1");
    EXPECT_EQ(message.at("content"), std::string(500, 'a'));
}

TEST_F(ManagedVoiceConnectionTest, WithoutABackendTheDelegationIsToldSo)
{
    connectLive();
    peer.sendText(R"({"type":"session.delegation.created","delegation":{"target":"client","id":"d1"}})");
    runEventsWhile([&] { return peer.receivedContaining("commentary").empty(); });
    EXPECT_EQ(
        json::parse(peer.receivedContaining("commentary").at(0)).at("content"), "The app backend is unavailable.");
}

TEST_F(ManagedVoiceConnectionTest, TheTimeLimitRenewsTheSessionOnANewSocket)
{
    connectLive();
    int renewals = 0;
    // The renewal supplies secret, address and instructions together. New instructions are needed
    // because the first provider message used up the earlier ones.
    connection->setManagedRenewal([&]() -> QCoro::Task<Result<XAIRealtimeVoiceConnection::Renewal, std::string>> {
        ++renewals;
        HalvaneManagedVoiceSession session;
        session.clientSecret = "renewed-secret";
        session.webSocketURL = peer.socketUrl("/renewed");
        co_return XAIRealtimeVoiceConnection::Renewal{session, "Renewed rules."};
    });
    peer.sendText(R"({"type":"error","error":{"code":"duration_limit","message":"time is up"}})");
    // The old socket may still count as open for a moment. Waiting for the second connection as
    // well keeps the next message from going to the first one.
    runEventsWhile([&] { return peer.connectionCount() < 2 || !peer.hasOpenConnection(); });
    // The service now names openai, so the connection configures itself with session.update, which
    // carries the renewed instructions. The handler from connectLive answers session.start alone,
    // so the test sends session.updated itself.
    peer.sendText(R"({"type":"halvane.voice.provider","provider":"openai"})");
    waitForReceived(2);
    peer.sendText(R"({"type":"session.updated"})");
    waitForEvents(3);
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::renewing, Kind::providerSelected, Kind::configured}));
    EXPECT_EQ(peer.upgrades().back().target, "/renewed");
    EXPECT_EQ(peer.upgrades().back().authorization, "Bearer renewed-secret");
    EXPECT_EQ(json::parse(peer.received().back()).at("session").at("instructions"), "Renewed rules.");
    EXPECT_EQ(connection->selection(), AIRealtimeVoiceSelection::openAI);
    EXPECT_TRUE(connection->isConfigured());
}

TEST(RealtimeVoiceCommentaryTest, TheAnswerIsCutToWholeCharactersWithinFiveHundredBytes)
{
    const auto content = [](const std::string& text) {
        return json::parse(commentaryAppendMessage("d", text)).at("content").get<std::string>();
    };
    EXPECT_EQ(content(std::string(600, 'a')), std::string(500, 'a'));
    std::string threeByte;
    for (int i = 0; i < 200; ++i) {
        threeByte += "\xe2\x82\xac"; // €
    }
    // The 200 signs take three bytes each, 600 in total. 166 of them fill 498 bytes, and the two
    // bytes left cannot hold another, so the cut falls there instead of splitting a character at
    // 500.
    EXPECT_EQ(content(threeByte).size(), 498U);
    EXPECT_EQ(content("short"), "short");
}

} // namespace
} // namespace quillfen
