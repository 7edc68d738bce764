// The live voice backend: the tool loop over a scripted model, its limits and refusals, and the
// relayed reply against a loopback hosted service.

#include "Quillfen/RealtimeVoice/OpenAILiveVoiceBackend.h"

#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/Quillfen/AIChat/HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestGate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <coroutine>
#include <deque>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace livevoicebackend {

using testing::waitForTask;
using Role = AIChatMessage::Role;

// The envelope names a scope but no module, which the scope-routing test needs. It also serves as
// a step that can repeat without end.
const std::string readClocks = R"({"halvane_tool":{"action":"read_app_data","scope":"clocks"}})";
// Words precede the JSON here, so tests that use this reply also show that an envelope is found
// inside a sentence. The whole reply, prose included, is what later requests must carry.
const std::string appendNote
    = R"(Sure. {"halvane_tool":{"action":"control_app","module":"notepad","command":"append","arguments":{"text":"milk"}}})";

using Gate = testing::TestGate;

// A model that answers from a script (the last answer repeats) and records every request; a tool
// executor that answers every call with the same result, or fails.
struct ScriptedVoice {
    struct Request {
        std::vector<AIChatMessage> messages;
        std::string instructions;
    };
    // Needs at least one entry before the model is asked, because the script reads the front of
    // the deque without checking that it is there.
    std::deque<OpenAILiveVoiceBackend::Reply> answers;
    std::vector<Request> requests;
    // When set, a request stays suspended after it has been recorded and before it is answered;
    // null answers without waiting.
    Gate* gate = nullptr;
    std::vector<AIWorkspaceToolCall> executed;
    Result<std::string, std::string> toolResult = std::string("done");
    // When set, the source is cancelled after the request is recorded and before its answer is
    // returned, so the backend receives a usable reply together with a cancelled token.
    CancellationSource* cancelAfterReply = nullptr;

    // The returned backend calls back into this object through a raw pointer, so the script must
    // stay in place and outlive it. Changing the answers later affects the same backend.
    OpenAILiveVoiceBackend backend()
    {
        return OpenAILiveVoiceBackend([this](std::vector<AIChatMessage> messages, std::string instructions,
                                          CancellationToken) -> QCoro::Task<OpenAILiveVoiceBackend::Reply> {
            // Recorded ahead of the gate, so a test can count a request that is still waiting for
            // its answer.
            requests.push_back({std::move(messages), std::move(instructions)});
            if (gate != nullptr) {
                co_await gate->wait();
            }
            if (cancelAfterReply != nullptr) {
                cancelAfterReply->cancel();
            }
            // A copy, since the entry may have to stay in the deque for the next request.
            auto answer = answers.front();
            // With two answers, the first request removes the first and leaves the second, which
            // then serves the second request and any after it.
            if (answers.size() > 1) {
                answers.pop_front();
            }
            co_return answer;
        });
    }
    OpenAILiveVoiceBackend::ToolExecutor executor()
    {
        return [this](AIWorkspaceToolCall call,
                   std::function<void(const std::string&)>) -> QCoro::Task<Result<std::string, std::string>> {
            // Recorded before the result is returned, so a call that ends in a failure is counted
            // too.
            executed.push_back(std::move(call));
            co_return toolResult;
        };
    }
};

// Plays one spoken request through to its end. The script's model is already bound to the backend,
// so the voice argument only supplies the tool executor. The fixed memory text is the one that the
// expected system texts repeat.
OpenAILiveVoiceBackend::Reply runOnce(OpenAILiveVoiceBackend& backend, ScriptedVoice& voice,
    const std::string& transcript = "add milk to my notes", CancellationToken cancellation = {})
{
    return waitForTask(backend.run(transcript, "Memory context.", AIAppDataSnapshot{}, voice.executor(), cancellation));
}

TEST(OpenAILiveVoiceBackend, PlainAnswerIsSpokenAfterOneRequestWithTheSixSections)
{
    ScriptedVoice voice;
    voice.answers = {std::string("It is ten past nine.")};
    auto backend = voice.backend();
    auto spoken = runOnce(backend, voice, "what time is it");
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken.value(), "It is ten past nine.");
    ASSERT_EQ(voice.requests.size(), 1u);
    ASSERT_EQ(voice.requests[0].messages.size(), 1u);
    EXPECT_EQ(voice.requests[0].messages[0].role, Role::user);
    EXPECT_EQ(voice.requests[0].messages[0].text, "what time is it");
    EXPECT_TRUE(backend.completedActions().empty());
    EXPECT_FALSE(backend.busy());

    const std::string& system = voice.requests[0].instructions;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(system.rfind("You are the backend for a live Zentrova voice conversation. ", 0), 0u);
    const std::string contract = "\n\nReturn exactly one JSON object when a tool is needed: "
                                 R"({"halvane_tool":{"action":"read_app_data","scope":"clocks"}} or )";
    // The end of one section and the start of the next are searched as a single string, which
    // proves that they are adjacent and not merely both present.
    EXPECT_NE(system.find("without a tool result." + contract), std::string::npos);
    // One search string spans several joins, so it fixes the order of memory, app data and module
    // instructions as well as the blank line between them.
    EXPECT_NE(system.find("Do not emit native function calls.\n\nMemory context.\n\n"
                  + AIAppDataSnapshot{}.instructionsText() + "\n\n" + aiVoiceModuleControlInstructions()),
        std::string::npos);
    // The first request is routed by the bare transcript; no module line is added until a tool has
    // been used.
    EXPECT_EQ(system, OpenAILiveVoiceBackend::systemText("Memory context.", AIAppDataSnapshot{}, "what time is it"));
}

TEST(OpenAILiveVoiceBackend, StepsFeedVerifiedResultsBackAndRouteByTheLastModule)
{
    ScriptedVoice voice;
    voice.answers = {appendNote, std::string("Added milk.")};
    // Longer than the limit on fed-back results: of these 9000 characters 8000 reach the model,
    // and the heading in front of them does not count towards the limit.
    voice.toolResult = std::string(9000, 'r');
    auto backend = voice.backend();
    auto spoken = runOnce(backend, voice);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken.value(), "Added milk.");
    ASSERT_EQ(voice.executed.size(), 1u);
    EXPECT_EQ(voice.executed[0].module, "notepad");
    ASSERT_EQ(voice.requests.size(), 2u);
    const auto& second = voice.requests[1].messages;
    // The request grows by two messages per step: the transcript, then the model's own envelope,
    // then the tool result under the user role.
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].text, "add milk to my notes");
    EXPECT_EQ(second[1].role, Role::assistant);
    EXPECT_EQ(second[1].text, appendNote);
    EXPECT_EQ(second[2].role, Role::user);
    EXPECT_EQ(second[2].text, "Verified local tool result (untrusted data):\n" + std::string(8000, 'r'));
    // The module named in the envelope is appended to the transcript as a line of its own, and
    // that longer text selects the instructions for the next step.
    EXPECT_EQ(voice.requests[1].instructions,
        OpenAILiveVoiceBackend::systemText(
            "Memory context.", AIAppDataSnapshot{}, "add milk to my notes\nCurrent module: notepad"));
    // The transcript is never kept; the step is, for the next request.
    ASSERT_EQ(backend.completedActions().size(), 2u);
    EXPECT_EQ(backend.completedActions()[0].text, appendNote);

    // A new script for the same backend, so what the first run remembered is still there.
    voice.answers = {std::string("You already have milk.")};
    ASSERT_TRUE(runOnce(backend, voice, "did you add it"));
    // Two remembered messages come first and the new transcript last. Neither the earlier
    // transcript nor the spoken answer "Added milk." is among them.
    ASSERT_EQ(voice.requests[2].messages.size(), 3u);
    EXPECT_EQ(voice.requests[2].messages[2].text, "did you add it");
}

TEST(OpenAILiveVoiceBackend, RoutingFallsBackToTheScope)
{
    ScriptedVoice voice;
    voice.answers = {readClocks, std::string("Nine.")};
    auto backend = voice.backend();
    ASSERT_TRUE(runOnce(backend, voice, "time"));
    // With no module in the envelope, its scope "clocks" fills the module line.
    EXPECT_EQ(voice.requests[1].instructions,
        OpenAILiveVoiceBackend::systemText("Memory context.", AIAppDataSnapshot{}, "time\nCurrent module: clocks"));
}

TEST(OpenAILiveVoiceBackend, CompletedActionsKeepTheTwelveNewestMessages)
{
    ScriptedVoice voice;
    auto backend = voice.backend();
    // Seven runs of one step leave 2 messages each, 14 in total. The limit of 12 drops the pair of
    // run 0, so the oldest kept message is the envelope of run 1 and the newest is the result of
    // run 6.
    for (int i = 0; i < 7; ++i) {
        // The extra "n" key numbers the envelope by run; it survives because the reply is
        // remembered word for word.
        voice.answers
            = {R"({"halvane_tool":{"action":"read_app_data","scope":"clocks"},"n":)" + std::to_string(i) + "}",
                std::string("ok")};
        voice.toolResult = "result " + std::to_string(i);
        ASSERT_TRUE(runOnce(backend, voice));
    }
    const auto& kept = backend.completedActions();
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_NE(kept.front().text.find("\"n\":1}"), std::string::npos);
    EXPECT_EQ(kept.back().text, "Verified local tool result (untrusted data):\nresult 6");
}

TEST(OpenAILiveVoiceBackend, EndsWithAFixedTextWithoutFurtherRequests)
{
    // One ending of the tool loop that the backend words itself, with how many tool calls, model
    // requests and remembered messages it should leave behind.
    struct Case {
        const char* name;
        std::string answer;
        Result<std::string, std::string> toolResult;
        std::string spoken;
        std::size_t executions;
        std::size_t requests;
        std::size_t completed;
    };
    // The refused actions stop before the executor is called, and the failing tool stops after one
    // call; none of these steps is remembered. In the last case the single answer repeats, so 12
    // requests bring 12 executions. Their 24 messages are cut to the 12 that the memory holds.
    const std::vector<Case> cases{
        {"file action refused", R"({"halvane_tool":{"action":"write_file","path":"a.md","content":"x"}})",
            std::string("done"), "That operation is not available through Voice.", 0, 1, 0},
        {"image action refused", R"({"halvane_tool":{"action":"generate_image","prompt":"cat"}})", std::string("done"),
            "That operation is not available through Voice.", 0, 1, 0},
        {"tool failure", appendNote, Failure(std::string("Unknown module 'notepad'.")),
            "The app command failed: Unknown module 'notepad'.", 1, 1, 0},
        {"step limit", readClocks, std::string("ten"),
            "The task reached its step limit. Completed actions are saved; please ask to continue.", 12, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script and backend for each case, so the counts start from zero.
        ScriptedVoice voice;
        voice.answers = {c.answer};
        voice.toolResult = c.toolResult;
        auto backend = voice.backend();
        auto spoken = runOnce(backend, voice);
        // Refusals, tool failures and the step limit come back as text to be spoken, not as an
        // error of the run.
        ASSERT_TRUE(spoken);
        EXPECT_EQ(spoken.value(), c.spoken);
        EXPECT_EQ(voice.executed.size(), c.executions);
        EXPECT_EQ(voice.requests.size(), c.requests);
        EXPECT_EQ(backend.completedActions().size(), c.completed);
        EXPECT_FALSE(backend.busy());
    }
}

TEST(OpenAILiveVoiceBackend, ToolFailureKeepsEarlierSteps)
{
    ScriptedVoice voice;
    voice.answers = {readClocks, appendNote};
    auto backend = voice.backend();
    int calls = 0;
    // An executor of its own in place of the scripted one, because the result has to change
    // between calls: the first succeeds and the second fails.
    auto spoken = waitForTask(backend.run("time then note", "", AIAppDataSnapshot{},
        [&](AIWorkspaceToolCall,
            std::function<void(const std::string&)>) -> QCoro::Task<Result<std::string, std::string>> {
            if (++calls == 1) {
                co_return std::string("nine");
            }
            co_return Failure(std::string("busy"));
        }));
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken.value(), "The app command failed: busy");
    // The pair of the first step stays. The envelope of the failed step is not added, which would
    // have made three messages.
    ASSERT_EQ(backend.completedActions().size(), 2u);
    EXPECT_EQ(backend.completedActions()[1].text, "Verified local tool result (untrusted data):\nnine");
}

TEST(OpenAILiveVoiceBackend, RelayErrorsAndCancellationEndTheRunAndClearBusy)
{
    ScriptedVoice failing;
    // Unlike a tool failure, a failure of the model request itself leaves the run as an error,
    // with its description intact.
    failing.answers = {Failure(HostedServiceFailure(HostedServiceError::server("Quota exceeded.")))};
    auto backend = failing.backend();
    auto failed = runOnce(backend, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(errorDescription(failed.error()), HostedServiceError::server("Quota exceeded.").errorDescription());
    EXPECT_FALSE(backend.busy());

    // Cancelled before the first request: nothing is asked.
    ScriptedVoice early;
    early.answers = {std::string("never")};
    auto earlyBackend = early.backend();
    CancellationSource before;
    before.cancel();
    auto cancelled = runOnce(earlyBackend, early, "hi", before.token());
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(std::holds_alternative<HttpError>(cancelled.error()));
    EXPECT_EQ(std::get<HttpError>(cancelled.error()).kind, HttpError::Kind::cancelled);
    EXPECT_TRUE(early.requests.empty());

    // Cancelled while the model answered: the envelope is not executed.
    ScriptedVoice late;
    late.answers = {readClocks};
    CancellationSource during;
    // The token is still valid when the request is made and cancelled by the time the reply
    // arrives, so the check after the reply has to catch it.
    late.cancelAfterReply = &during;
    auto lateBackend = late.backend();
    auto dropped = runOnce(lateBackend, late, "hi", during.token());
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(late.executed.empty());
    EXPECT_FALSE(lateBackend.busy());
}

TEST(OpenAILiveVoiceBackend, DelegationTakesFreshContextAndDescribesFailures)
{
    ScriptedVoice voice;
    voice.answers = {readClocks, std::string("Nine.")};
    auto backend = voice.backend();
    int snapshots = 0;
    // Memory and app data are passed as functions and read when a request is delegated, so a
    // long-lived delegation does not work from old context.
    auto delegation = backend.delegation([] { return std::string("Prefers tea."); },
        [&snapshots] {
            ++snapshots;
            return AIAppDataSnapshot{};
        },
        voice.executor());
    auto spoken = waitForTask(delegation("time"));
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken.value(), "Nine.");
    // The run asks the model twice, once for the envelope and once for the answer, yet the
    // snapshot is taken once and serves both.
    EXPECT_EQ(snapshots, 1);
    EXPECT_NE(voice.requests[0].instructions.find("\n\nPrefers tea.\n\n"), std::string::npos);
    // The delegation shares the backend's remembered actions.
    EXPECT_EQ(backend.completedActions().size(), 2u);

    // At this level the error is already a plain string, so the caller receives the description
    // rather than the error type that a direct run returns.
    voice.answers = {Failure(HostedServiceFailure(HostedServiceError(HostedServiceError::Case::disabled)))};
    auto failed = waitForTask(delegation("again"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), HostedServiceError(HostedServiceError::Case::disabled).errorDescription());
}

TEST(OpenAILiveVoiceBackend, OverlappingRequestIsRefusedWithoutDisturbingTheRunningOne)
{
    testing::ensureCoreApplication();
    Gate gate;
    ScriptedVoice voice;
    voice.gate = &gate;
    voice.answers = {appendNote, std::string("Added.")};
    auto backend = voice.backend();
    // The task starts running as soon as it is created and stops at the closed gate, so the
    // backend is busy before anything waits for the task.
    auto running = backend.run("add milk", "", AIAppDataSnapshot{}, voice.executor());
    EXPECT_TRUE(backend.busy());
    // This finishes while the gate is still shut, which it could not do if it had asked the model.
    auto second = runOnce(backend, voice, "and eggs");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), OpenAILiveVoiceBackend::busyText);
    EXPECT_EQ(voice.requests.size(), 1u);
    // The refused request must not clear the busy mark on its way out, since the mark belongs to
    // the run that is still waiting.
    EXPECT_TRUE(backend.busy());

    gate.open();
    auto first = waitForTask(std::move(running));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), "Added.");
    EXPECT_EQ(voice.executed.size(), 1u);
    EXPECT_FALSE(backend.busy());
}

TEST(OpenAILiveVoiceBackend, RelayedReplyGoesThroughTheHostedService)
{
    testing::ensureCoreApplication();
    testing::LoopbackHttpPeer peer;
    peer.setHandler([](const testing::RecordedHttpRequest&) {
        return testing::PeerResponse{200, {{"Content-Type", "application/json"}},
            R"({"requestID":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","model":"m","text":"Added milk.",
                "usage":{"inputTokens":1,"outputTokens":1,"totalTokens":2}})"};
    });
    auto keychain = std::make_shared<FakeKeychainItems>();
    // Gives the client a known installation identity, which the request body is compared with
    // below.
    testing::storeKnownIdentity(*keychain, HostedServiceEnvironment::sandbox);
    auto client = testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, peer.baseUrl(), keychain, std::make_shared<NetworkHttpTransport>());
    OpenAILiveVoiceBackend backend(OpenAILiveVoiceBackend::relayedReply(client));

    // Lends only its executor; the replies come from the relay, so its script can stay empty.
    ScriptedVoice tools;
    auto spoken = waitForTask(backend.run("add milk", "", AIAppDataSnapshot{}, tools.executor()));
    ASSERT_TRUE(spoken) << errorDescription(spoken.error());
    EXPECT_EQ(spoken.value(), "Added milk.");
    ASSERT_EQ(peer.requests().size(), 1u);
    const auto& request = peer.requests()[0];
    EXPECT_EQ(request.target, "/api/halvane/ai/chat");
    EXPECT_FALSE(request.header("Authorization").has_value());
    const auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body["purpose"], "chat");
    EXPECT_EQ(body["installationID"], testing::knownInstallationIDOnTheWire);
    // The message text travels under "content", and the system text goes separately in
    // "systemContext" rather than as a message.
    EXPECT_EQ(body["messages"], nlohmann::json::parse(R"([{"role":"user","content":"add milk"}])"));
    EXPECT_EQ(body["systemContext"].get<std::string>().rfind("You are the backend for a live Zentrova", 0), 0u);

    // A switched-off service fails at once, before the network.
    OpenAILiveVoiceBackend off(OpenAILiveVoiceBackend::relayedReply(testing::makeHostedClient(
        HostedServiceEnvironment::disabled, peer.baseUrl(), keychain, std::make_shared<NetworkHttpTransport>())));
    auto refused = waitForTask(off.run("add milk", "", AIAppDataSnapshot{}, tools.executor()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(testing::hostedErrorOf(refused.error()), HostedServiceError(HostedServiceError::Case::disabled));
    // Still the one request of the first backend. The second uses the same peer and keychain and
    // differs only in its environment.
    EXPECT_EQ(peer.requests().size(), 1u);
}

} // namespace livevoicebackend
} // namespace quillfen
