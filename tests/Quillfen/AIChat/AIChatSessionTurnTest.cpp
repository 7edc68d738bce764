/*
 * Runs whole turns of a real chat session against a loopback relay and checks the transcript, the
 * stored conversation, the diagnostics and the error line. SetUp stores an identity in the fake
 * keychain and starts a session; a test then sets the relay's handler, calls send and waits for
 * the session's request task. Some handlers and timers act on the session in the middle of a turn,
 * to cancel it, change the conversation or destroy the session.
 */
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"

#include "HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <QTimer>

using namespace quillfen;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::waitForTask;

namespace session_turn_test {

// The body of one relay reply. Its token counts agree with each other (7 + 3 = 10), and the total
// is what the context usage is later compared with.
std::string relayAnswer(const std::string& text)
{
    return nlohmann::json{{"requestID", "6F9619FF-8B86-4D11-B42D-00C04FC964FF"}, {"model", "m"}, {"text", text},
        {"usage", {{"inputTokens", 7}, {"outputTokens", 3}, {"totalTokens", 10}}}}
        .dump();
}

// Turns the end of a task into a value that waitForTask can return. The handle is taken by value,
// so the coroutine holds its own copy while it is suspended.
QCoro::Task<bool> finished(TaskHandle task)
{
    co_await task.finished();
    co_return true;
}

class SessionTurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_relayPeer.listening());
        // The identity has to be in the keychain before a hosted client built over it makes its
        // first request.
        quillfen::testing::storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
        startSession();
    }
    // A session over the fixture's folder whose turns go through the relay peer, its history loaded.
    void startSession()
    {
        AIChatSessionServices services;
        services.transport = m_transport;
        services.hostedClient = quillfen::testing::makeHostedClient(
            HostedServiceEnvironment::sandbox, m_relayPeer.baseUrl(), m_keychain, m_transport);
        // Local history is off here; conversations are saved to the folder all the same, as the
        // stored messages checked below show.
        m_session = std::make_unique<AIChatSessionModel>(m_folder.path(), false, std::move(services));
        waitForTask(loaded());
    }
    void TearDown() override
    {
        // The session goes first, while the peer, the transport and the folder still exist; the
        // drain then gives the tasks it leaves behind up to five seconds to end.
        m_session.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    QCoro::Task<bool> loaded()
    {
        co_await m_session->waitForHistoryLoad();
        co_return true;
    }

    void send(const std::string& draft)
    {
        // sendDraft is given no text: it takes what stands in the draft, so the draft has to be
        // set first. The app action answers "ok" at once and so never holds a turn up.
        m_session->draft = draft;
        m_session->sendDraft(AIProvider::openAI, "gpt-5.6", AIReasoningLevel::medium, std::nullopt, {},
            AIAppDataSnapshot{},
            [](const AIWorkspaceToolCall&, const AIAppActionProgress&,
                CancellationToken) -> QCoro::Task<Result<std::string, std::string>> { co_return std::string("ok"); });
    }
    void waitForTurn() { waitForTask(finished(m_session->requestTask())); }

    quillfen::testing::TemporaryDirectory m_folder;
    LoopbackHttpPeer m_relayPeer;
    std::shared_ptr<NetworkHttpTransport> m_transport = std::make_shared<NetworkHttpTransport>();
    std::shared_ptr<FakeKeychainItems> m_keychain = std::make_shared<FakeKeychainItems>();
    std::unique_ptr<AIChatSessionModel> m_session;
};

} // namespace session_turn_test

using session_turn_test::relayAnswer;
using session_turn_test::SessionTurnTest;

TEST_F(SessionTurnTest, ATypedDraftRunsAWholeTurnThroughTheRelay)
{
    int calls = 0;
    // The first request is answered with a tool envelope and the next with plain text, so one turn
    // makes two requests: the call, then the answer given after the tool's result.
    m_relayPeer.setHandler([&](const RecordedHttpRequest&) {
        return PeerResponse{200, {},
            relayAnswer(
                ++calls == 1 ? R"({"halvane_tool":{"action":"create_project","project":"Trip"}})" : "Made it.")};
    });
    send("  hello \n");
    // The user's message is in the transcript and the draft is empty before any network activity.
    ASSERT_EQ(m_session->messages.peek().size(), 1u);
    EXPECT_EQ(m_session->messages.peek()[0].text, "hello");
    EXPECT_EQ(m_session->draft.peek(), "");
    EXPECT_TRUE(m_session->isSending.peek());

    // A second send while the turn runs changes nothing.
    m_session->draft = "second";
    // The refused draft has to survive, or text typed during a turn would be lost. This is why the
    // draft is still "second" below, while the first send emptied it.
    send("second");
    EXPECT_EQ(m_session->messages.peek().size(), 1u);
    EXPECT_EQ(m_session->draft.peek(), "second");

    waitForTurn();
    EXPECT_FALSE(m_session->isSending.peek());
    EXPECT_FALSE(m_session->errorMessage.peek());
    // Two messages, the user's and the answer: the tool envelope and its result stay out of the
    // transcript.
    ASSERT_EQ(m_session->messages.peek().size(), 2u);
    EXPECT_EQ(m_session->messages.peek()[1].text, "Made it.");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(m_folder.path()) / "Projects" / "Trip"));
    const auto stored = m_session->conversationStore().load(m_session->activeConversationID.peek());
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.value().messages.size(), 2u);
    EXPECT_EQ(stored.value().messages[1].text, "Made it.");
    const auto events = m_session->diagnosticStore().eventsForConversation(m_session->activeConversationID.peek());
    ASSERT_TRUE(events.ok());
    ASSERT_FALSE(events.value().empty());
    EXPECT_EQ(events.value().front().kind, AIAgentDiagnosticEventKind::turnStarted);
    EXPECT_EQ(events.value().back().kind, AIAgentDiagnosticEventKind::assistantMessage);
    ASSERT_TRUE(m_session->contextUsage.peek());
    // Both replies report 10 tokens. The snapshot holds 10 and not 20, so it is taken from one
    // reply and is not a sum over the turn.
    EXPECT_EQ(m_session->contextUsage.peek()->usedTokens, 10);
}

// User Memory.md a link to a file outside the workspace: nothing is read or written through it, and the
// chat goes on without the user memory, saying so once: at the first turn after the link appeared, or
// as a session starts with it (shown until the next turn starts, whatever conversation is chosen).
TEST_F(SessionTurnTest, AUserMemoryThatIsALinkStopsNoTurnAndIsMentionedOnce)
{
    const std::string said
        = "Zentrova could not safely open User Memory.md. It is a link, which Zentrova does not follow: put the file "
          "itself in its place. The chat goes on without the saved user memories.";
    quillfen::testing::TemporaryDirectory outside;
    const std::string planted = outside.file("diary.md");
    // The number in the diary is the marker: if it turns up in a request body, the file was read
    // through the link.
    const std::string diary = "- 2025-01-31T09:05:00.000Z: the safe code is 4711\n";
    quillfen::testing::writeFile(planted, diary);
    const auto link = std::filesystem::path(m_folder.path()) / "User Memory.md";
    std::filesystem::create_symlink(planted, link);
    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, relayAnswer("Hello.")}; });

    // Two turns run in the same session. The notice appears with the first one, and the second
    // starts by clearing it and does not bring it back.
    for (const char* text : {"hello", "what is the safe code?"}) {
        SCOPED_TRACE(text);
        send(text);
        waitForTurn();
        ASSERT_FALSE(m_session->messages.peek().empty());
        EXPECT_EQ(m_session->messages.peek().back().text, "Hello.") << "the turn went on";
        EXPECT_EQ(m_session->errorMessage.peek(),
            std::string(text) == "hello" ? std::optional<std::string>(said) : std::nullopt);
        ASSERT_FALSE(m_relayPeer.requests().empty());
        EXPECT_EQ(m_relayPeer.requests().back().body.find("4711"), std::string::npos);
    }

    // The next start finds the link: said as the session starts, not again at its turn.
    m_session.reset();
    // The old session's tasks end before a second session opens the same folder, so the two do not
    // work on its files at once.
    TaskHandle::drain(std::chrono::seconds(5));
    startSession();
    TaskHandle::drain(std::chrono::seconds(5));
    EXPECT_EQ(m_session->errorMessage.peek(), said);
    // A conversation begun before the user wrote anything keeps the notice shown.
    m_session->startNewConversation();
    EXPECT_EQ(m_session->errorMessage.peek(), said);
    send("hello again");
    waitForTurn();
    EXPECT_EQ(m_session->messages.peek().back().text, "Hello.");
    EXPECT_EQ(m_session->errorMessage.peek(), std::nullopt);

    // The target keeps its content and the link is still a link, so the user memory was neither
    // written through it nor put in its place.
    EXPECT_EQ(quillfen::testing::readFile(planted), diary);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Covers two cases that leave the transcript empty: a draft of white space only, which starts no
// turn and is kept as typed, and a reply that arrives when its conversation is no longer the
// active one.
TEST_F(SessionTurnTest, BlankDraftsSendNothingAndANewConversationDropsALateReply)
{
    m_session->draft = "  \n ";
    send("  \n ");
    EXPECT_TRUE(m_session->messages.peek().empty());
    EXPECT_EQ(m_session->draft.peek(), "  \n ");
    EXPECT_FALSE(m_session->isSending.peek());

    m_relayPeer.setHandler([&](const RecordedHttpRequest&) {
        // The conversation changes after the request has reached the relay and before the answer
        // goes out, so the reply finds another conversation active. It is dropped without an error
        // line.
        m_session->startNewConversation();
        return PeerResponse{200, {}, relayAnswer("Too late.")};
    });
    send("hello");
    waitForTurn();
    EXPECT_FALSE(m_session->isSending.peek());
    EXPECT_TRUE(m_session->messages.peek().empty());
    EXPECT_FALSE(m_session->errorMessage.peek());
}

// Compares the two ways a turn can end without an answer: a failure puts up an error line, a
// cancellation does not. The user's message stays in the transcript in both.
TEST_F(SessionTurnTest, ARelayFailureShowsItsErrorAndCancellingShowsNone)
{
    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{502, {}, "bad gateway"}; });
    send("hello");
    waitForTurn();
    EXPECT_FALSE(m_session->isSending.peek());
    ASSERT_TRUE(m_session->errorMessage.peek());
    EXPECT_FALSE(m_session->errorMessage.peek()->empty());
    EXPECT_EQ(m_session->messages.peek().size(), 1u);

    // The last value makes the peer take the request and stay silent, so the turn waits until it
    // is cancelled.
    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, {}, true}; });
    send("are you there?");
    // Checked right after the send: starting a turn clears the error line of the one before,
    // without waiting for a reply.
    EXPECT_FALSE(m_session->errorMessage.peek());
    const TaskHandle running = m_session->requestTask();
    // The timer fires while waitForTask below is waiting, so the cancellation meets a turn that is
    // already under way.
    QTimer::singleShot(20, [&] { m_session->cancelActiveRequest(); });
    waitForTask(session_turn_test::finished(running));
    EXPECT_FALSE(m_session->isSending.peek());
    EXPECT_FALSE(m_session->errorMessage.peek());
    // Both are the user's messages, "hello" and "are you there?"; neither turn added an answer.
    EXPECT_EQ(m_session->messages.peek().size(), 2u);
}

// A failed turn's message is marked as not answered, kept so in the stored conversation, and not sent
// again with the next message; a stopped turn's message is not marked.
TEST_F(SessionTurnTest, AFailedTurnIsMarkedUnansweredAndNotSentAgain)
{
    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{502, {}, "bad gateway"}; });
    send("first question");
    waitForTurn();
    ASSERT_EQ(m_session->messages.peek().size(), 1u);
    EXPECT_TRUE(m_session->messages.peek()[0].unanswered);
    // Read back from the store and not from the session, since the mark has to outlast the session
    // to keep the message out of later requests.
    const auto stored = m_session->conversationStore().load(m_session->activeConversationID.peek());
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.value().messages.size(), 1u);
    EXPECT_TRUE(stored.value().messages[0].unanswered) << "the mark is kept with the conversation";

    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, relayAnswer("Answered.")}; });
    send("second question");
    waitForTurn();
    // The three messages are the failed question, the second question and its answer. Only the
    // first carries the mark; it stays visible in the transcript although it is left out of the
    // request.
    ASSERT_EQ(m_session->messages.peek().size(), 3u);
    EXPECT_TRUE(m_session->messages.peek()[0].unanswered);
    EXPECT_FALSE(m_session->messages.peek()[1].unanswered);
    ASSERT_FALSE(m_relayPeer.requests().empty());
    const std::string& body = m_relayPeer.requests().back().body;
    EXPECT_NE(body.find("second question"), std::string::npos);
    EXPECT_EQ(body.find("first question"), std::string::npos) << "the failed turn is not asked again";

    m_relayPeer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, {}, true}; });
    send("third question");
    const TaskHandle running = m_session->requestTask();
    QTimer::singleShot(20, [&] { m_session->cancelActiveRequest(); });
    waitForTask(session_turn_test::finished(running));
    EXPECT_FALSE(m_session->messages.peek().back().unanswered) << "a stopped turn is not a failure";
}

// Destroys the session while its turn waits for a reply that does not come. The task has to end by
// itself, without the session it was started from.
TEST_F(SessionTurnTest, TheSessionMayGoWhileATurnWaitsForTheRelay)
{
    bool asked = false;
    m_relayPeer.setHandler([&](const RecordedHttpRequest&) {
        asked = true;
        // Put off to the next pass of the event loop, so the handler returns its response before
        // the session is destroyed.
        QTimer::singleShot(0, [&] { m_session.reset(); });
        return PeerResponse{200, {}, {}, true};
    });
    send("hello");
    // The handle is copied out of the session, so waiting for the task does not need the session
    // to exist.
    const TaskHandle running = m_session->requestTask();
    waitForTask(session_turn_test::finished(running));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(m_session);
}
