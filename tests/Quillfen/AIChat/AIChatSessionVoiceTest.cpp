#include "Quillfen/AIChat/AIChatSessionModel.h"

#include "AIChatSessionTestSupport.h"

using namespace quillfen;

namespace session_voice_test {

class SessionVoiceTest : public quillfen::testing::SessionFixture {
protected:
    std::vector<AIAgentDiagnosticEvent> events(const AIChatSessionModel& session) const
    {
        auto stored = session.diagnosticStore().eventsForConversation(session.activeConversationID.peek());
        return stored.ok() ? stored.value() : std::vector<AIAgentDiagnosticEvent>{};
    }
};

} // namespace session_voice_test

using session_voice_test::SessionVoiceTest;

TEST_F(SessionVoiceTest, TranscriptsBecomeSavedMessagesGroupedIntoVoiceTurns)
{
    auto session = makeSession(false);
    settle();
    session->setActiveVoiceSession("xAI", "grok-voice-latest");
    session->appendVoiceTranscript(AIChatMessage::Role::user, "  \n ");
    EXPECT_TRUE(session->messages.peek().empty());

    session->appendVoiceTranscript(AIChatMessage::Role::user, " turn on the lights \n");
    const auto userTurn = session->activeVoiceTurnID();
    ASSERT_TRUE(userTurn);
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::readAppData;
    call.scope = "weather";
    call.path = "a.md";
    call.project = "P";
    session->recordVoiceToolCall(call);
    session->recordVoiceToolResult(call, "It failed.", false);
    session->appendVoiceTranscript(AIChatMessage::Role::assistant, "Done.");
    EXPECT_FALSE(session->activeVoiceTurnID());
    session->appendVoiceTranscript(AIChatMessage::Role::assistant, "Anything else?");
    EXPECT_FALSE(session->activeVoiceTurnID());

    ASSERT_EQ(session->messages.peek().size(), 3u);
    EXPECT_EQ(session->messages.peek()[0].text, "turn on the lights");
    const auto stored = session->conversationStore().load(session->activeConversationID.peek());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().messages.size(), 3u);

    const auto logged = events(*session);
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[0].kind, AIAgentDiagnosticEventKind::turnStarted);
    EXPECT_EQ(logged[0].messageID, session->messages.peek()[0].id);
    EXPECT_EQ(logged[0].provider, "xAI");
    EXPECT_EQ(logged[0].source, "voice");
    EXPECT_EQ(logged[1].kind, AIAgentDiagnosticEventKind::toolCall);
    EXPECT_EQ(logged[1].detail, "weather");
    EXPECT_EQ(logged[2].kind, AIAgentDiagnosticEventKind::toolError);
    EXPECT_EQ(logged[2].success, false);
    EXPECT_FALSE(logged[2].provider);
    EXPECT_EQ(logged[2].detail, "It failed.");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(logged[i].turnID, userTurn);
    }
    ASSERT_TRUE(logged[4].turnID);
    EXPECT_NE(logged[4].turnID, userTurn);
}

TEST_F(SessionVoiceTest, AnExplicitMemoryRequestFeedsTheMemoryStoreOnlyWithLocalHistoryOn)
{
    for (const bool localHistory : {false, true}) {
        SCOPED_TRACE(localHistory);
        auto session = makeSession(localHistory);
        settle();
        const std::size_t before = session->memoryItems.peek().size();
        session->appendVoiceTranscript(AIChatMessage::Role::user, "Remember this. My name is Ann.");
        session->appendVoiceTranscript(AIChatMessage::Role::user, "remember thistles. I like jazz");
        settle();
        // Only the first transcript asks to remember: one memory (the name) with local history on.
        EXPECT_EQ(session->memoryItems.peek().size(), before + (localHistory ? 1u : 0u));
        session.reset();
        settle();
    }
}
