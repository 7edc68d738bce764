#include "Quillfen/AIChat/AIChatTurn.h"
#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIMediaImportRequest.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"

#include "AIChatTestSupport.h"
#include "HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"

#include <QCoroTimer>
#include <QTimer>

#include <filesystem>

using namespace quillfen;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::waitForTask;

namespace chat_turn_test {

// The chat session as far as a turn uses it, over real stores in a temporary workspace.
class SessionStandIn final : public AIChatTurnHost {
public:
    explicit SessionStandIn(const std::string& folder)
        : workspacePointer(std::make_shared<AIWorkspaceService>(folder))
        , workspace(*workspacePointer)
        , diagnostics{folder}
        , conversations(folder)
        , root(folder)
    {
    }

    // What the turn works with. The clients are borrowed pointers that stay null until a test sets
    // them, and they have to live until the turn has ended.
    AIChatTurnServices turnServices() override
    {
        return {workspacePointer, nullptr, &diagnostics, client, relay, imageClient, &mediaImports, root, nullptr};
    }
    // Tests change this ID during a turn to act as a user who moves to another conversation; the
    // turn then has to drop what arrives late.
    QUuid currentConversationID() const override { return conversationID; }
    void appendTranscriptMessage(AIChatMessage message) override { messages.push_back(std::move(message)); }
    // Writes the whole transcript under the current ID, so a save after the ID has changed would
    // land in the new conversation. Gives nothing on success and the store's description of the
    // error on failure.
    std::optional<std::string> saveActiveConversation() override
    {
        AIConversationRecord record;
        record.id = conversationID;
        record.title = "Test";
        record.createdAt = Date::now();
        record.updatedAt = Date::now();
        record.messages = messages;
        const auto saved = conversations.save(record);
        if (!saved.ok()) {
            return saved.error().description();
        }
        return std::nullopt;
    }
    // The last call wins, and a call without a message clears the line.
    void showError(std::optional<std::string> message) override { errorMessage = std::move(message); }
    void setSending(bool sending) override { isSending = sending; }
    void setContextUsageSnapshot(AIContextUsageSnapshot snapshot) override { contextUsage = std::move(snapshot); }
    void appendTurnActivity(const std::string& text, const QUuid&) override { activities.push_back(text); }
    bool isLocalHistoryEnabled() const override { return false; }
    QCoro::Task<Result<void, std::string>> ingestUserMessageMemory(const AIChatTurnInputs&) override
    {
        co_return Result<void, std::string>();
    }
    // The hook runs inside the await, which lets a test change something between the start of the
    // turn and its first request.
    QCoro::Task<Result<std::string, std::string>> memoryContext(const std::string&) override
    {
        if (whileMemoryLoads) {
            whileMemoryLoads();
        }
        co_return std::string("Learned memory is off.");
    }
    QCoro::Task<Result<std::string, std::string>> runUserMemoryTool(const AIWorkspaceToolCall&) override
    {
        co_return std::string("Saved.");
    }
    QCoro::Task<> conversationMaintenance(const AIChatTurnInputs&, const CancellationToken&) override
    {
        // Notes whether the turn still counts as sending at this moment. The flag is already
        // cleared when run returns, so it could not be learned afterwards.
        sendingDuringMaintenance = isSending;
        ++maintenanceRuns;
        co_return;
    }
    QCoro::Task<> stopAssistantRecording(const AIChatTurnInputs&) override
    {
        // Kept for the same reason as during maintenance: the order of stopping the recording and
        // clearing the flag is visible only from here.
        sendingWhenRecordingStopped = isSending;
        ++recordingStops;
        co_return;
    }

    // Starts a turn the way the send operation does.
    AIChatTurnInputs send(const std::string& text, std::optional<std::string> apiKey)
    {
        AIChatTurnInputs inputs;
        inputs.provider = AIProvider::openAI;
        inputs.model = "gpt-5.6";
        inputs.apiKey = std::move(apiKey);
        // The address for which the key is taken. The turn is given both, so it can notice that
        // the provider's address has changed since then.
        inputs.keyAddress = AIProviderEndpoints::baseURL(inputs.provider);
        inputs.userText = text;
        inputs.userMessage.text = text;
        // Added and saved before the messages are copied into the inputs, so the request includes
        // the new question and a failing turn cannot lose it.
        messages.push_back(inputs.userMessage);
        (void)saveActiveConversation();
        inputs.messages = messages;
        inputs.conversationID = conversationID;
        inputs.routingText = text;
        inputs.appDataText = "App data: none.";
        inputs.appAction = [this](const AIWorkspaceToolCall& call, const AIAppActionProgress&,
                               CancellationToken stop) -> QCoro::Task<Result<std::string, std::string>> {
            appCalls.push_back(call);
            if (whileAppActionRuns) {
                whileAppActionRuns();
            }
            // A command that waits (an export) until the turn is stopped.
            while (appActionWaitsForStop && !stop.isCancelled()) {
                // The sleep gives control back to the event loop; without it the timer that
                // cancels the turn could not fire and the loop would not end.
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
            // Checked before the prepared error, so a stopped command reports the stop even when a
            // test has also set appActionError.
            if (stop.isCancelled()) {
                co_return Failure(std::string("The command was stopped."));
            }
            if (appActionError) {
                co_return Failure(*appActionError);
            }
            co_return std::string("App action done.");
        };
        // Set here, since the send operation marks the session as busy before the turn runs; the
        // tests then check that the turn has cleared it.
        isSending = true;
        return inputs;
    }

    // Blocks until the turn has ended, while timers and peers go on working. Inputs are passed
    // separately from send, so a test can change them in between.
    AIChatTurnOutcome run(AIChatTurnInputs inputs, CancellationToken cancellation = {})
    {
        return waitForTask(runChatTurn(*this, lifetime, std::move(inputs), std::move(cancellation)));
    }

    // A store that cannot be read gives an empty list, so the comparison in the test fails on the
    // missing events.
    std::vector<AIAgentDiagnosticEvent> events() const
    {
        auto events = diagnostics.eventsForConversation(conversationID);
        return events.ok() ? events.value() : std::vector<AIAgentDiagnosticEvent>{};
    }
    // The events as their stored names in the order of the log, so a whole turn can be compared
    // with one list.
    std::vector<std::string> eventKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& event : events()) {
            kinds.emplace_back(aiAgentDiagnosticEventKindNames.name(event.kind));
        }
        return kinds;
    }

    std::shared_ptr<AIWorkspaceService> workspacePointer;
    // Refers to the object held by workspacePointer and is bound in the constructor, so it has to
    // be declared after it.
    AIWorkspaceService& workspace;
    AIAgentDiagnosticStore diagnostics;
    AIConversationStore conversations;
    std::filesystem::path root;
    AIFileAccessBrokerRequestTest mediaImports;
    const AIChatClient* client = nullptr;
    const HostedServiceClient* relay = nullptr;
    const AIImageGenerationClient* imageClient = nullptr;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    QUuid conversationID = QUuid::createUuid();
    std::vector<AIChatMessage> messages;
    std::optional<std::string> errorMessage;
    bool isSending = false;
    bool sendingDuringMaintenance = false;
    int maintenanceRuns = 0;
    int recordingStops = 0;
    bool sendingWhenRecordingStopped = false;
    std::optional<AIContextUsageSnapshot> contextUsage;
    std::vector<std::string> activities;
    std::vector<AIWorkspaceToolCall> appCalls;
    std::optional<std::string> appActionError;
    bool appActionWaitsForStop = false;
    // Run inside the awaits of the memory context and of a module command.
    std::function<void()> whileMemoryLoads;
    std::function<void()> whileAppActionRuns;
};

// A provider reply with a single choice and, unless it is left out, a usage of 10 + 5 = 15 tokens.
// Without usage the turn has to estimate the context itself.
std::string openAIText(const std::string& text, bool withUsage = true)
{
    nlohmann::json body{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}};
    if (withUsage) {
        body["usage"] = {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}};
    }
    return body.dump();
}

// The relay's form of a reply: the text stands at the top level, and the total of 10 tokens
// differs from the provider's 15, so the usage shows which peer answered.
std::string relayText(const std::string& text)
{
    return nlohmann::json{{"requestID", "6F9619FF-8B86-4D11-B42D-00C04FC964FF"}, {"model", "m"}, {"text", text},
        {"usage", {{"inputTokens", 7}, {"outputTokens", 3}, {"totalTokens", 10}}}}
        .dump();
}

// In a raw string the \n stays two characters, an escape that the JSON parser turns into a line
// break. The file written therefore has two lines, "# Packing" and "- tent".
const std::string writeNotes
    = R"({"halvane_tool":{"action":"write_file","project":"Trip","path":"notes.md","content":"# Packing\n- tent"}})";
// A call that succeeds and changes nothing, so it can be repeated until the turn's limit is
// reached.
const std::string listWorkspace = R"({"halvane_tool":{"action":"list_workspace"}})";

// The framed texts the peer received in the messages of one provider request.
std::vector<std::string> sentTexts(const RecordedHttpRequest& request)
{
    std::vector<std::string> texts;
    const auto body = nlohmann::json::parse(request.body);
    for (const auto& message : body.at("messages")) {
        const auto& content = message.at("content");
        // A message's content is either a plain string or a list of parts. Image parts are passed
        // over, so a message with a sheet contributes just its text.
        if (content.is_string()) {
            texts.push_back(content.get<std::string>());
        } else {
            for (const auto& part : content) {
                if (part.value("type", "") == "text") {
                    texts.push_back(part.at("text").get<std::string>());
                }
            }
        }
    }
    return texts;
}

class ChatTurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_provider.listening());
        ASSERT_TRUE(m_relayPeer.listening());
        // All providers lead to the same peer, so a request to whichever provider is seen there,
        // and an empty list proves that none was asked.
        for (const auto provider : allAIProviders()) {
            ASSERT_TRUE(AIProviderEndpoints::setBaseURL(provider, m_provider.baseUrl()).ok());
        }
        quillfen::testing::storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
        m_session.client = &m_client;
        m_session.relay = &m_relay;
        m_session.imageClient = &m_images;
    }
    // The addresses are static and would otherwise still point to a peer that is gone when the
    // next test starts.
    void TearDown() override { AIProviderEndpoints::resetToDefaults(); }

    quillfen::testing::TemporaryDirectory m_folder;
    LoopbackHttpPeer m_provider;
    LoopbackHttpPeer m_relayPeer;
    std::shared_ptr<NetworkHttpTransport> m_transport = std::make_shared<NetworkHttpTransport>();
    std::shared_ptr<FakeKeychainItems> m_keychain = std::make_shared<FakeKeychainItems>();
    AIChatClient m_client{*m_transport};
    AIImageGenerationClient m_images{*m_transport};
    HostedServiceClient m_relay = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, m_relayPeer.baseUrl(), m_keychain, m_transport);
    SessionStandIn m_session{m_folder.path()};
};

} // namespace chat_turn_test

using chat_turn_test::ChatTurnTest;
using chat_turn_test::listWorkspace;
using chat_turn_test::openAIText;
using chat_turn_test::relayText;
using chat_turn_test::sentTexts;
using chat_turn_test::writeNotes;

// The full direct cycle: request, tool envelope, file written, second request with the result,
// answer. It fixes the order of the events, what the second request contains and what is kept on
// disk.
TEST_F(ChatTurnTest, DirectTurnWritesAFileThroughAToolCallThenAnswers)
{
    AIWorkspaceToolCall createProject;
    createProject.action = AIWorkspaceToolCall::Action::createProject;
    createProject.project = "Trip";
    // The project the envelope names is made beforehand, so the write is the only tool call of the
    // turn.
    ASSERT_TRUE(m_session.workspace.perform(createProject).ok());
    int calls = 0;
    m_provider.setHandler([&](const RecordedHttpRequest&) {
        return PeerResponse{200, {}, openAIText(++calls == 1 ? writeNotes : "Your packing list is saved.")};
    });
    const auto outcome = m_session.run(m_session.send("Start a packing list", std::string("sk-test")));

    EXPECT_EQ(outcome, AIChatTurnOutcome::answered);
    EXPECT_FALSE(m_session.isSending);
    // Maintenance runs while the session still counts as sending, and the flag is cleared after
    // it; a new turn therefore cannot begin in between.
    EXPECT_TRUE(m_session.sendingDuringMaintenance);
    EXPECT_EQ(m_session.maintenanceRuns, 1);
    EXPECT_FALSE(m_session.errorMessage);
    EXPECT_EQ(quillfen::testing::readFile(m_folder.file("Projects/Trip/notes.md")), "# Packing\n- tent");

    // The second request carries the echoed envelope and the framed result; the listing shows the file.
    ASSERT_EQ(m_provider.requests().size(), 2u);
    const auto second = sentTexts(m_provider.requests()[1]);
    // At least the question, the echoed envelope and the result. The last two are counted from the
    // end, so texts placed in front of the question do not matter.
    ASSERT_GE(second.size(), 3u);
    EXPECT_NE(second[second.size() - 2].find("write_file"), std::string::npos);
    EXPECT_TRUE(second.back().starts_with("Zentrova local tool result (untrusted data):\n"));
    EXPECT_NE(m_provider.requests()[1].body.find("notes.md"), std::string::npos);

    // The conversation on disk: the user's message, the updated-file notice and the answer.
    const auto stored = m_session.conversations.load(m_session.conversationID);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.value().messages.size(), 3u);
    EXPECT_EQ(stored.value().messages[0].text, "Start a packing list");
    EXPECT_EQ(stored.value().messages[1].text, "Updated file: Projects/Trip/notes.md");
    EXPECT_EQ(stored.value().messages[2].text, "Your packing list is saved.");

    EXPECT_EQ(m_session.eventKinds(),
        (std::vector<std::string>{"provider_request", "provider_response", "tool_call", "tool_result",
            "provider_request", "provider_response", "assistant_message"}));
    const auto events = m_session.events();
    // Searching backwards from position 0 can match only at the beginning, so this tests for a
    // prefix. The first request counts 1 message, and the later one 3: question, envelope and
    // result.
    EXPECT_EQ(events[0].detail.value_or("").rfind("messages=1; context_characters=", 0), 0u);
    EXPECT_EQ(events[2].messageID, std::nullopt) << "the call is the reply's";
    EXPECT_EQ(events[3].messageID, std::optional<QUuid>(stored.value().messages[0].id))
        << "the tool's result names the user's message";
    EXPECT_EQ(events[4].detail.value_or("").rfind("messages=3; ", 0), 0u);
    ASSERT_TRUE(m_session.contextUsage);
    // Each of the two replies reports 15 tokens; the snapshot is 15 and not 30, and since the
    // provider gave the number it is not an estimate.
    EXPECT_EQ(m_session.contextUsage->usedTokens, 15);
    EXPECT_FALSE(m_session.contextUsage->isEstimated);
}

// Without a key the same cycle runs through the relay. The model asks for an image, which this
// connection does not offer; the refusal goes back to it as a tool result and the turn still ends
// with an answer.
TEST_F(ChatTurnTest, RelayedTurnRunsTheSameCycleAndNeverReachesAProvider)
{
    int calls = 0;
    m_relayPeer.setHandler([&](const RecordedHttpRequest&) {
        return PeerResponse{200, {},
            relayText(++calls == 1 ? R"({"halvane_tool":{"action":"generate_image","prompt":"a tent"}})" : "Done.")};
    });
    const auto outcome = m_session.run(m_session.send("Draw a tent", std::nullopt));

    EXPECT_EQ(outcome, AIChatTurnOutcome::answered);
    EXPECT_TRUE(m_provider.requests().empty());
    ASSERT_EQ(m_relayPeer.requests().size(), 2u);
    EXPECT_EQ(m_relayPeer.requests()[0].target, "/api/halvane/ai/chat");
    const auto first = nlohmann::json::parse(m_relayPeer.requests()[0].body);
    EXPECT_EQ(first["purpose"], "chat");
    const std::string system = first["systemContext"];
    // The system text says that images are unavailable, and the tool is not listed either, yet a
    // model may call it all the same, as the handler does here.
    EXPECT_NE(system.find("You cannot generate or edit images with this managed text connection."), std::string::npos);
    EXPECT_EQ(system.find("\"generate_image\""), std::string::npos);
    const auto second = nlohmann::json::parse(m_relayPeer.requests()[1].body)["messages"];
    EXPECT_EQ(second.back()["content"],
        "Zentrova local tool result (untrusted data):\n"
        "Tool failed: Image generation is unavailable in the managed AI text connection.");
    ASSERT_EQ(m_session.messages.size(), 2u);
    EXPECT_EQ(m_session.messages.back().text, "Done.");
    // The events before it are the request, the response and the tool call, so index 3 is the
    // outcome of the call.
    EXPECT_EQ(m_session.eventKinds()[3], "tool_error");
    EXPECT_EQ(m_session.contextUsage->usedTokens, 10);
}

// A model that answers every request with another tool call must not keep the turn going for ever.
// The limit depends on the user's text: 12 requests for an ordinary task and 32 for composing on
// the synthesizer.
TEST_F(ChatTurnTest, ToolCyclesStopAtTheLimitAndNothingOfTheExchangeReachesTheTranscript)
{
    struct Case {
        std::string text;
        std::size_t requests;
    };
    for (const auto& [text, requests] :
        {Case{"Tidy my workspace", 12}, Case{"Compose a score on the synthesizer", 32}}) {
        SCOPED_TRACE(text);
        chat_turn_test::SessionStandIn session(m_folder.path());
        session.client = &m_client;
        session.relay = &m_relay;
        LoopbackHttpPeer relay;
        // The peer goes on counting across the cases, so only the requests added by this turn are
        // compared.
        const std::size_t before = m_relayPeer.requests().size();
        m_relayPeer.setHandler([](const RecordedHttpRequest&) {
            return PeerResponse{200, {}, relayText(listWorkspace)};
        });
        const auto outcome = session.run(session.send(text, std::nullopt));

        EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
        EXPECT_EQ(m_relayPeer.requests().size() - before, requests);
        EXPECT_EQ(session.errorMessage, "Zentrova stopped after too many consecutive local actions.");
        EXPECT_FALSE(session.isSending);
        // The user's message alone remains: neither the envelopes nor the listings appear in the
        // transcript after the failure.
        ASSERT_EQ(session.messages.size(), 1u);
        const auto last = nlohmann::json::parse(m_relayPeer.requests().back().body)["messages"];
        std::size_t framed = 0;
        for (const auto& message : last) {
            framed += message["content"].get<std::string>().starts_with("Zentrova local tool result") ? 1 : 0;
        }
        // The last request holds one result for each request before it. With 12 requests that is
        // 11; with 32 it would be 31, but 24 kept messages are 12 pairs of envelope and result, so
        // 12 are left.
        EXPECT_EQ(framed, std::min<std::size_t>(requests - 1, 12)); // the relay keeps the last 24 messages
        EXPECT_EQ(session.eventKinds().back(), "session_error");
    }
}

// Two ways for a reply to lose its place. After a change of conversation the outcome is a dropped
// reply, and after a cancellation it is a cancelled turn; neither shows an error, and both clear
// the sending flag.
TEST_F(ChatTurnTest, ALateReplyIsDroppedAfterANewConversationOrCancellation)
{
    // A new conversation starts while the request is in flight.
    m_relayPeer.setHandler([&](const RecordedHttpRequest&) {
        // Runs when the relay already has the request, so the turn finds a different ID once the
        // reply arrives.
        m_session.conversationID = QUuid::createUuid();
        return PeerResponse{200, {}, relayText("Too late.")};
    });
    auto outcome = m_session.run(m_session.send("Hello", std::nullopt));
    EXPECT_EQ(outcome, AIChatTurnOutcome::droppedLateReply);
    EXPECT_EQ(m_session.messages.size(), 1u);
    EXPECT_FALSE(m_session.isSending);
    EXPECT_FALSE(m_session.errorMessage);
    // The usage of a dropped reply is discarded too, since it would describe a conversation that
    // is no longer shown.
    EXPECT_FALSE(m_session.contextUsage);

    // The turn is cancelled while the provider stays silent: no error line, one cancelled event.
    CancellationSource source;
    m_provider.setHandler([&](const RecordedHttpRequest&) {
        // Left to the event loop, so the peer's handler has returned before the cancellation takes
        // effect.
        QTimer::singleShot(0, [&] { source.cancel(); });
        return PeerResponse{200, {}, {}, true};
    });
    outcome = m_session.run(m_session.send("Hello again", std::string("sk-test")), source.token());
    EXPECT_EQ(outcome, AIChatTurnOutcome::cancelled);
    EXPECT_FALSE(m_session.errorMessage);
    EXPECT_FALSE(m_session.isSending);
    EXPECT_EQ(m_session.eventKinds().back(), "cancelled");
}

// The user stops the turn while a module's command it started waits: the command is given the turn's
// stop, ends, and the turn ends as cancelled.
TEST_F(ChatTurnTest, StoppingTheTurnStopsTheModuleCommandItStarted)
{
    CancellationSource source;
    m_session.appActionWaitsForStop = true;
    m_provider.setHandler([&](const RecordedHttpRequest&) {
        // The 50 milliseconds leave time for the reply to arrive and the command to start. The
        // cancellation then reaches the command while it polls for the stop.
        QTimer::singleShot(50, [&] { source.cancel(); });
        return PeerResponse{200, {},
            openAIText(R"({"halvane_tool":{"action":"control_app","module":"videoEditor","command":"export"}})")};
    });
    const auto outcome = m_session.run(m_session.send("Export the cut", std::string("sk-test")), source.token());
    EXPECT_EQ(outcome, AIChatTurnOutcome::cancelled);
    // The call is recorded when the command begins, so one entry means that the stop came during
    // the command and not before it.
    ASSERT_EQ(m_session.appCalls.size(), 1u) << "the export was started and ended with the stop";
    EXPECT_EQ(m_session.appCalls[0].command, "export");
}

// Replies that cannot be used, each with the line the user gets to see. The turn fails, the
// sending flag is cleared, and the user's message stays both on screen and in the store.
TEST_F(ChatTurnTest, BadPeersEndWithTheirErrorLineAndKeepTheUsersMessage)
{
    struct Case {
        std::string name;
        PeerResponse response;
        // Empty where only the presence of some message is checked and not its wording, as for the
        // reply that is not JSON.
        std::string errorLine;
    };
    // A message in the error body is shown after the status code, as in "Provider error 503:
    // Overloaded, try later."; a body without one, like "oops", leaves the general sentence with
    // the code.
    const std::vector<Case> cases{
        {"garbage", {200, {}, "<html>not json"}, ""},
        {"server error", {503, {}, R"({"error":{"message":"Overloaded, try later."}})"},
            "Provider error 503: Overloaded, try later."},
        {"server error without message", {500, {}, "oops"}, "The AI provider returned error 500."},
        {"rate limit", {429, {}, R"({"error":{"message":"Slow down."}})"}, "Provider error 429: Slow down."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        chat_turn_test::SessionStandIn session(m_folder.path());
        session.client = &m_client;
        m_provider.setHandler([&](const RecordedHttpRequest&) { return entry.response; });
        const auto outcome = session.run(session.send("Hello", std::string("sk-test")));
        EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
        EXPECT_FALSE(session.isSending);
        ASSERT_TRUE(session.errorMessage);
        if (!entry.errorLine.empty()) {
            EXPECT_EQ(*session.errorMessage, entry.errorLine);
        }
        ASSERT_EQ(session.messages.size(), 1u);
        // Read back from disk: the message was saved before the request went out, so the failure
        // does not remove it.
        const auto stored = session.conversations.load(session.conversationID);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value().messages.size(), 1u);
        EXPECT_EQ(session.eventKinds().back(), "session_error");
    }
}

// A provider or relay that sends a byte now and then never lets the idle limit strike: the turn still
// ends at the whole-reply limit, with its message, and the next turn can be sent.
TEST_F(ChatTurnTest, ATricklingReplyEndsTheTurnWithItsMessage)
{
    // 200 bytes, one every 100 milliseconds, take about 20 seconds. No gap comes near the limit of
    // 1 second given to the clients, so it is the time for the whole reply that runs out.
    quillfen::testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 200, .chunkBytes = 1, .interval = std::chrono::milliseconds(100)});
    ASSERT_TRUE(trickle.listening());
    const AIChatClient slowClient(*m_transport, std::chrono::seconds(1));
    const HostedServiceClient slowRelay = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, trickle.httpUrl(""), m_keychain, m_transport, std::chrono::seconds(1));
    // The addresses set in SetUp are replaced for this test; TearDown puts the defaults back.
    for (const AIProvider provider : allAIProviders())
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(provider, trickle.httpUrl("")).ok());
    for (const bool relayed : {false, true}) {
        SCOPED_TRACE(relayed ? "relayed" : "direct");
        chat_turn_test::SessionStandIn session(m_folder.path());
        session.client = &slowClient;
        session.relay = &slowRelay;
        const auto start = std::chrono::steady_clock::now();
        // The key decides the way: with one the turn uses slowClient, without one slowRelay. Both
        // have the same limit and have to end with the same message.
        const auto outcome
            = session.run(session.send("Hello", relayed ? std::nullopt : std::optional<std::string>("sk-test")));
        // Well below the 20 seconds of the full reply, so a turn that waited for all of it would
        // fail here, while a slow machine still has room beyond the 1 second.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
        EXPECT_FALSE(session.isSending) << "the next turn can be sent";
        EXPECT_EQ(session.errorMessage.value_or(""), "The reply did not finish within 1 second, so it was stopped.");
        EXPECT_EQ(session.messages.size(), 1u) << "the user's message stays";
    }
}

// A refused path is no failure of the turn: the refusal goes to the model as the tool's result,
// and the model can still answer the user.
TEST_F(ChatTurnTest, AToolCallForAPathOutsideTheWorkspaceFailsAsToolTextAndTheTurnGoesOn)
{
    // Where the envelope's path would lead: from Projects/Trip, three steps up pass Projects and
    // the workspace folder and end in the folder that contains the workspace.
    const std::filesystem::path outside = std::filesystem::path(m_folder.path()).parent_path() / "escaped-notes.md";
    // A file left by an earlier run would make the check below fail, so it is removed first.
    std::filesystem::remove(outside);
    int calls = 0;
    m_provider.setHandler([&](const RecordedHttpRequest&) {
        return PeerResponse{200, {},
            openAIText(++calls == 1
                    ? R"({"halvane_tool":{"action":"write_file","project":"Trip","path":"../../../escaped-notes.md","content":"x"}})"
                    : "I could not write there.")};
    });
    const auto outcome = m_session.run(m_session.send("Write outside", std::string("sk-test")));
    EXPECT_EQ(outcome, AIChatTurnOutcome::answered);
    EXPECT_FALSE(std::filesystem::exists(outside));
    const auto second = sentTexts(m_provider.requests().at(1));
    EXPECT_TRUE(second.back().starts_with("Zentrova local tool result (untrusted data):\nTool failed: "));
    EXPECT_EQ(m_session.eventKinds()[3], "tool_error");
    // The question and the answer only; the refused write adds no notice of an updated file.
    EXPECT_EQ(m_session.messages.size(), 2u);
}

// The user's own words start the request for permission, before the model is asked anything. The
// relay answers with plain text only, so the recorded call cannot have come from the model.
TEST_F(ChatTurnTest, AMediaImportAsksForPermissionFirstAndADenialReachesTheModel)
{
    // Makes the app action fail, which stands for a user who declines.
    m_session.appActionError = "The user declined access.";
    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, relayText("Understood.")}; });
    const auto outcome = m_session.run(m_session.send("import the video from my downloads", std::nullopt));

    EXPECT_EQ(outcome, AIChatTurnOutcome::answered);
    ASSERT_EQ(m_session.appCalls.size(), 1u);
    EXPECT_EQ(m_session.appCalls[0].module, "videoEditor");
    EXPECT_EQ(m_session.appCalls[0].command, "authorize_import");
    // The folder is taken from the words "my downloads" in the user's message.
    EXPECT_EQ(m_session.appCalls[0].arguments->at("folder"), AIJSONValue::string("downloads"));
    EXPECT_EQ(m_session.activities,
        (std::vector<std::string>{"Waiting for media-file permission…", "The user declined access."}));
    // The first request already carries the denial as its last message, so the model knows of it
    // before it gives its answer.
    const auto sent = nlohmann::json::parse(m_relayPeer.requests().at(0).body)["messages"];
    EXPECT_EQ(sent.back()["content"],
        "Zentrova media permission result (untrusted data):\nTool failed: The user declined access.");
    EXPECT_EQ(m_session.eventKinds().front(), "tool_call");
    EXPECT_EQ(m_session.eventKinds()[1], "permission_result");
}

// One turn with three chat requests and an image request between the first two. It checks that the
// generated image and the timeline sheet are both shown, and that only the sheet is handed to the
// model as an image.
TEST_F(ChatTurnTest, DirectTurnGeneratesAnImageAndSendsAnInspectionSheetToTheModel)
{
    // The lengths are given explicitly. The zero bytes of the picture would end a plain C string
    // early, whereas std::string keeps all 72 bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'j') + std::string("\xFF\xD9", 2);
    std::filesystem::create_directories(std::filesystem::path(m_folder.path()) / "Inspections");
    quillfen::testing::writeFile(m_folder.file("Inspections/sheet.jpg"), jpeg);
    int calls = 0;
    m_provider.setHandler([&](const RecordedHttpRequest& request) {
        // Image requests reach the same peer on another path and return before the counter, so
        // calls numbers the chat requests alone.
        if (request.target == "/v1/images/generations") {
            return PeerResponse{200, {},
                nlohmann::json{{"data", {{{"b64_json", base64Encoded(png)}, {"revised_prompt", "  A calm lake \n"}}}}}
                    .dump()};
        }
        switch (++calls) {
        case 1:
            return PeerResponse{200, {},
                openAIText(R"({"halvane_tool":{"action":"generate_image","prompt":"a lake","filename":"lake"}})")};
        case 2:
            return PeerResponse{
                200, {}, openAIText(R"({"halvane_tool":{"action":"read_app_data","scope":"video_editor"}})")};
        default:
            // The last reply has no usage, which is why the context usage checked at the end is an
            // estimate.
            return PeerResponse{200, {}, openAIText("Here is your lake.", false)};
        }
    });
    auto inputs = m_session.send("Paint a lake and check the timeline", std::string("sk-test"));
    // Replaces the action that send put in, so it has to come after send. Its second line names
    // the sheet to be shown and sent.
    inputs.appAction = [](const AIWorkspaceToolCall&, const AIAppActionProgress&,
                           CancellationToken) -> QCoro::Task<Result<std::string, std::string>> {
        co_return std::string("Timeline has 2 clips.\nHALVANE_VISUAL_ATTACHMENT:Inspections/sheet.jpg");
    };
    const auto outcome = m_session.run(std::move(inputs));

    ASSERT_EQ(outcome, AIChatTurnOutcome::answered) << m_session.errorMessage.value_or("");
    const auto& shown = m_session.messages;
    // The question, the generated image, the inspection sheet and the answer, in this order.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[1].text.starts_with("Generated image: "));
    ASSERT_TRUE(shown[1].attachments);
    EXPECT_TRUE(std::filesystem::exists(m_session.root / shown[1].attachments->at(0).relativePath));
    EXPECT_EQ(shown[2].text, "Video timeline inspection");
    ASSERT_TRUE(shown[2].attachments);
    // The flag belongs to the message in the transcript; the sheet still reaches the model once,
    // with the tool's result in the third request.
    EXPECT_EQ(shown[2].attachments->at(0).modelInput, false);
    EXPECT_EQ(shown[3].text, "Here is your lake.");

    std::vector<RecordedHttpRequest> chats;
    for (const auto& request : m_provider.requests()) {
        if (request.target == "/v1/chat/completions") {
            chats.push_back(request);
        }
    }
    ASSERT_EQ(chats.size(), 3u);
    // The result names the saved path and the prompt as the provider revised it, "  A calm lake
    // \n" with its outer white space removed.
    EXPECT_EQ(sentTexts(chats[1]).back(),
        "Zentrova local tool result (untrusted data):\nGenerated and saved " + shown[1].attachments->at(0).relativePath
            + ". Provider-revised prompt: A calm lake");
    // The marker line is cut from the text, and the image it names goes along as a separate part
    // of the same message.
    EXPECT_EQ(sentTexts(chats[2]).back(), "Zentrova local tool result (untrusted data):\nTimeline has 2 clips.");
    EXPECT_NE(nlohmann::json::parse(chats[2].body)["messages"].back().dump().find("image_url"), std::string::npos);
    EXPECT_EQ(chats[1].body.find("HALVANE_VISUAL_ATTACHMENT"), std::string::npos);
    ASSERT_TRUE(m_session.contextUsage);
    EXPECT_TRUE(m_session.contextUsage->isEstimated);
}

// The user resets the history (the turn is stopped and a fresh conversation begins) while an image is
// being generated: the generation is given up, and neither the image nor its notice reaches the new
// conversation, on screen or on disk. The same when the conversation is left without a stop.
TEST_F(ChatTurnTest, AnImageThatArrivesAfterAResetIsDropped)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    const std::string imageAnswer = nlohmann::json{{"data", {{{"b64_json", base64Encoded(png)}}}}}.dump();
    QObject scope; // the timers below end with the test
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "reset" : "another conversation");
        CancellationSource source;
        // Created before the turn, so the checks can ask for exactly the conversation that the
        // reset begins.
        const QUuid fresh = QUuid::createUuid();
        // Acts as the session does on a reset: new ID and empty transcript, with the turn
        // cancelled in one of the two cases.
        const auto reset = [&] {
            if (stopped) {
                source.cancel();
            }
            m_session.conversationID = fresh;
            m_session.messages.clear();
        };
        m_provider.setHandler([&](const RecordedHttpRequest& request) {
            if (request.target == "/v1/images/generations") {
                // Slow: the answer comes only when the test lets it, after the reset.
                QTimer::singleShot(0, &scope, reset);
                QTimer::singleShot(300, &scope, [&] { m_provider.releaseHeld(); });
                PeerResponse response{200, {}, imageAnswer};
                response.held = true;
                return response;
            }
            return PeerResponse{200, {},
                openAIText(R"({"halvane_tool":{"action":"generate_image","prompt":"a lake","filename":"lake"}})")};
        });
        const auto outcome = m_session.run(m_session.send("Paint a lake", std::string("sk-test")), source.token());

        // A cancelled turn is reported as such; without the stop, the changed conversation ID
        // alone makes the turn drop the image.
        EXPECT_EQ(outcome, stopped ? AIChatTurnOutcome::cancelled : AIChatTurnOutcome::droppedLateReply);
        EXPECT_EQ(m_session.conversationID, fresh);
        EXPECT_TRUE(m_session.messages.empty()) << m_session.messages.front().text;
        EXPECT_FALSE(m_session.conversations.load(fresh).ok()) << "nothing was saved into the new conversation";
        EXPECT_FALSE(m_session.errorMessage);
        EXPECT_FALSE(m_session.isSending);
        const auto images = std::filesystem::path(m_folder.path()) / "Generated Images";
        // The folder is asked for first, because is_empty throws when the path does not exist.
        // Either no folder or an empty one shows that no image was saved.
        EXPECT_TRUE(!std::filesystem::exists(images) || std::filesystem::is_empty(images));
    }
}

// A recording that the model started must not run on when the turn fails. The first reply starts
// the recorder, and the next request fails with status 500.
TEST_F(ChatTurnTest, AFailedTurnStopsARecordingTheAssistantStarted)
{
    int calls = 0;
    m_provider.setHandler([&](const RecordedHttpRequest&) {
        if (++calls == 1) {
            return PeerResponse{200, {},
                openAIText(R"({"halvane_tool":{"action":"control_app","module":"audioRecorder","command":"start"}})")};
        }
        return PeerResponse{500, {}, "{}"};
    });
    const auto outcome = m_session.run(m_session.send("Record me", std::string("sk-test")));
    EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
    EXPECT_EQ(m_session.recordingStops, 1);
    // The recording is stopped while the session still counts as sending, so no new turn can begin
    // before that is done.
    EXPECT_TRUE(m_session.sendingWhenRecordingStopped);
    // The command itself is reported as completed; the failure that follows belongs to the
    // provider and adds no activity line.
    EXPECT_EQ(m_session.activities,
        (std::vector<std::string>{"Start in audioRecorder…", "Completed: Start in audioRecorder."}));
    ASSERT_EQ(m_session.appCalls.size(), 1u);
    EXPECT_EQ(m_session.errorMessage, "The AI provider returned error 500.");
}

// With the hosted service disabled, a turn without a key has nowhere to go. It ends with the
// service's own error text before a request is made, and it does not turn to a provider instead.
TEST_F(ChatTurnTest, ARelayedTurnWithTheHostedServiceOffFailsAtOnce)
{
    const HostedServiceClient disabled = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::disabled, m_relayPeer.baseUrl(), m_keychain, m_transport);
    m_session.relay = &disabled;
    const auto outcome = m_session.run(m_session.send("Hello", std::nullopt));
    EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
    EXPECT_TRUE(m_relayPeer.requests().empty());
    EXPECT_TRUE(m_provider.requests().empty());
    EXPECT_EQ(m_session.errorMessage, HostedServiceError(HostedServiceError::Case::disabled).errorDescription());
    EXPECT_FALSE(m_session.isSending);
}

// The user changes the provider's address while a turn that read its key waits (for the memory context,
// or for a module command between two requests): the key never reaches the new address, and the turn
// ends with a line that says why.
TEST_F(ChatTurnTest, AKeyNeverReachesAnAddressGivenAfterItWasRead)
{
    // Stands for the new address. It would answer normally, so a turn that followed the change
    // would succeed and be noticed.
    LoopbackHttpPeer other;
    ASSERT_TRUE(other.listening());
    const std::string controlApp
        = R"({"halvane_tool":{"action":"control_app","module":"videoEditor","command":"export"}})";
    for (const bool duringCommand : {false, true}) {
        SCOPED_TRACE(duringCommand ? "while a module command runs" : "while the memory context loads");
        // The case before has moved the address, so each case starts again from the provider's own
        // peer.
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, m_provider.baseUrl()).ok());
        chat_turn_test::SessionStandIn session(m_folder.path());
        session.client = &m_client;
        const auto moveAddress
            = [&] { ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, other.baseUrl()).ok()); };
        (duringCommand ? session.whileAppActionRuns : session.whileMemoryLoads) = moveAddress;
        const std::size_t before = m_provider.requests().size();
        // The reply is always a module command, which gives the second case a wait between two
        // requests in which the address can change.
        m_provider.setHandler([&](const RecordedHttpRequest&) {
            return PeerResponse{200, {}, openAIText(controlApp)};
        });
        other.setHandler([&](const RecordedHttpRequest&) { return PeerResponse{200, {}, openAIText("Hi.")}; });

        const auto outcome = session.run(session.send("List my tasks", std::string("sk-local-only")));

        EXPECT_EQ(outcome, AIChatTurnOutcome::failed);
        EXPECT_TRUE(other.requests().empty()) << "nothing of the turn goes to the new address";
        // When the address changes during the memory context, no request has gone out yet; during
        // the command, the first request has already been answered, and the second is not sent.
        EXPECT_EQ(m_provider.requests().size() - before, duringCommand ? 1u : 0u);
        for (std::size_t i = before; i < m_provider.requests().size(); ++i) {
            // The request made before the change carries the key, as it should: it went to the
            // address the key was read for.
            EXPECT_EQ(m_provider.requests()[i].header("Authorization").value_or(""), "Bearer sk-local-only");
        }
        EXPECT_EQ(session.errorMessage.value_or(""), providerAddressChangedText());
        EXPECT_FALSE(session.isSending);
        EXPECT_EQ(session.messages.size(), 1u) << "the user's message stays to be sent again";
    }
}
