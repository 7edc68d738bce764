/*
 * Checks what a voice conversation leaves behind in a chat session: saved messages, diagnostic
 * events grouped by turn, and memories. The later part has a loopback peer act as the xAI server
 * and runs the visual check of an edited video, in which a contact sheet named in a tool result is
 * shown, sent to the model and answered with observations. The tests call the session's voice
 * methods directly, with no audio involved, and settle its tasks where the outcome depends on
 * them.
 */
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/HttpTransport.h"

#include "AIChatSessionTestSupport.h"

#include <QByteArray>
#include <QImage>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace quillfen;

namespace session_voice_test {

class SessionVoiceTest : public quillfen::testing::SessionFixture {
protected:
    // Reads the events of the session's active conversation. A store that cannot be read gives an
    // empty list, which the size check in the test then reports.
    std::vector<AIAgentDiagnosticEvent> events(const AIChatSessionModel& session) const
    {
        auto stored = session.diagnosticStore().eventsForConversation(session.activeConversationID.peek());
        return stored.ok() ? stored.value() : std::vector<AIAgentDiagnosticEvent>{};
    }
};

} // namespace session_voice_test

using session_voice_test::SessionVoiceTest;

// A user transcript opens a voice turn, the tool events that follow belong to it, and the
// assistant's transcript closes it. The turn ID links the log entries, so the test follows that ID
// from the first event to the last.
TEST_F(SessionVoiceTest, TranscriptsBecomeSavedMessagesGroupedIntoVoiceTurns)
{
    auto session = makeSession(false);
    settle();
    session->setActiveVoiceSession("xAI", "grok-voice-latest");
    // A transcript of white space only adds no message; the log checked below shows that it starts
    // no turn either.
    session->appendVoiceTranscript(AIChatMessage::Role::user, "  \n ");
    EXPECT_TRUE(session->messages.peek().empty());

    session->appendVoiceTranscript(AIChatMessage::Role::user, " turn on the lights \n");
    // Read while the turn is open, because the assistant's transcript clears it.
    const auto userTurn = session->activeVoiceTurnID();
    ASSERT_TRUE(userTurn);
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::readAppData;
    // Scope, path and project are all filled in, to show which of them the log uses as the call's
    // detail: the scope, "weather".
    call.scope = "weather";
    call.path = "a.md";
    call.project = "P";
    session->recordVoiceToolCall(call);
    session->recordVoiceToolResult(call, "It failed.", false);
    session->appendVoiceTranscript(AIChatMessage::Role::assistant, "Done.");
    EXPECT_FALSE(session->activeVoiceTurnID());
    // No user transcript came before this one, so no turn is open. The message is still kept and
    // gets a turn ID of its own, and no turn stays open after it.
    session->appendVoiceTranscript(AIChatMessage::Role::assistant, "Anything else?");
    EXPECT_FALSE(session->activeVoiceTurnID());

    ASSERT_EQ(session->messages.peek().size(), 3u);
    EXPECT_EQ(session->messages.peek()[0].text, "turn on the lights");
    const auto stored = session->conversationStore().load(session->activeConversationID.peek());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().messages.size(), 3u);

    const auto logged = events(*session);
    // Five events: the user's transcript, the tool call, its failed result and the two assistant
    // transcripts. The blank transcript left none.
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
    // The first four events, up to the assistant's first answer, share the user's turn ID. The
    // fifth has an ID too, but a different one.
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
        // Both passes use the same workspace folder, so the number of memories is compared with
        // what the session had loaded at its start.
        const std::size_t before = session->memoryItems.peek().size();
        session->appendVoiceTranscript(AIChatMessage::Role::user, "Remember this. My name is Ann.");
        session->appendVoiceTranscript(AIChatMessage::Role::user, "remember thistles. I like jazz");
        settle();
        // Only the first transcript asks to remember: one memory (the name) with local history on.
        EXPECT_EQ(session->memoryItems.peek().size(), before + (localHistory ? 1u : 0u));
        // The session is destroyed and its tasks are run to their end before the next pass opens
        // the same folder.
        session.reset();
        settle();
    }
}

namespace session_voice_test {

// The visual verification of a voice-directed video edit against a loopback xAI peer: the sheet is
// shown, the vision model asked with the sheet alone, and what came of it appended to the result.
class VisualVerificationTest : public SessionVoiceTest {
protected:
    VisualVerificationTest()
    {
        // The xAI address the user gave: a server on this computer, which may be asked without a key.
        const std::string address = peer.baseUrl();
        // The lookup is asked by setting key and gives an address for xAI alone; the other
        // providers get none. An empty result means that the address was accepted.
        EXPECT_TRUE(AIProviderEndpoints::configure([&address](const char* key) {
            return std::string(key) == AIProviderEndpoints::settingKey(AIProvider::xAI)
                ? std::optional<std::string>(address)
                : std::nullopt;
        }).empty());
        std::filesystem::create_directories(root.file("Inspections"));
        // A small real image, which the workspace accepts as a sheet and whose bytes can be
        // compared with what is sent.
        QImage sheet(96, 66, QImage::Format_RGB32);
        sheet.fill(Qt::darkGreen);
        EXPECT_TRUE(sheet.save(QString::fromStdString(root.file("Inspections/sheet.jpg")), "JPG"));
        // Only the size of this file matters: it is above the workspace's image limit, and its
        // content is no image at all.
        std::ofstream(root.file("Inspections/large.jpg"), std::ios::binary) << std::string(6'000'000, 'x');
    }
    // The addresses are static state that outlives the fixture; left as they are, later tests
    // would go on asking a peer that is gone.
    ~VisualVerificationTest() override { AIProviderEndpoints::resetToDefaults(); }

    // Runs the coroutine to its end and returns its value. The lambda takes everything by
    // reference, which works because runToEnd returns only after settle has waited for the task.
    std::string verify(AIChatSessionModel& session, const std::string& result, std::optional<std::string> key)
    {
        std::string answer;
        runToEnd([&]() -> QCoro::Task<> { answer = co_await session.verifyVideoEditVisually(result, key); });
        return answer;
    }

    quillfen::testing::LoopbackHttpPeer peer;
};

// A chat completion with a single choice. The extra pair of braces makes "choices" an array of one
// object; without it the list would be read as an object.
std::string xaiReply(const std::string& text)
{
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
}

} // namespace session_voice_test

using session_voice_test::VisualVerificationTest;
using session_voice_test::xaiReply;

// Goes through what can come of the visual check: observations, an unusable reply, a refused key,
// no key, and a sheet that is missing or too large. For each case it compares the text returned,
// the messages shown and whether the model was asked.
TEST_F(VisualVerificationTest, TheVisionModelsAnswerIsAppendedToTheCleanedResult)
{
    // What remains of the result once the attachment line is taken out; each expected text begins
    // with it, so the marker line never reaches the reader.
    const std::string cleaned = "Visual inspection sheet created (frame 1=0.00s).";
    const std::string result = cleaned + "\nHALVANE_VISUAL_ATTACHMENT:Inspections/sheet.jpg";
    const std::string unavailable
        = " The contact sheet is visible in chat. AI visual analysis is unavailable with the current connection.";
    struct Case {
        std::string name;
        std::string result;
        std::optional<std::string> key;
        quillfen::testing::PeerResponse reply;
        std::string expected;
        // The messages shown: the sheet, then the observations.
        std::vector<std::string> shown;
        // Whether a request goes to the peer at all. It is separate from what is shown: without a
        // key the sheet still appears in the chat, but nothing is sent.
        bool asked;
    };
    // The reply has white space at both ends, while the expected texts have none, so the
    // observations are trimmed before they are used.
    const quillfen::testing::PeerResponse observed{200, {}, xaiReply("  The cut lands on the beat.\n")};
    // A missing or empty key means that analysis is unavailable, but a key of spaces is let
    // through: it is trimmed to nothing and the request goes out without an Authorization header.
    // With two attachment lines the first names the sheet, and both are removed from the text. The
    // large file on its own is refused, so nothing is shown or asked.
    const std::vector<Case> cases{
        {"usable reply", result, "xai-key", observed,
            cleaned + " Visual-model observations: The cut lands on the beat.",
            {"Voice video timeline inspection", "Visual verification: The cut lands on the beat."}, true},
        {"tool envelope", result, "xai-key",
            {200, {},
                xaiReply(
                    R"({"halvane_tool":{"action":"control_app","module":"videoEditor","command":"export","arguments":{}}})")},
            cleaned + " The visual verifier did not return usable observations.", {"Voice video timeline inspection"},
            true},
        {"401", result, "xai-key", {401, {}, R"({"error":{"message":"Incorrect API key provided"}})"},
            cleaned
                + " Visual verification failed: Provider error 401: The server on this computer refused the key typed "
                  "for it beside its address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat; Zentrova never "
                  "sends it a provider\u2019s key. The server said: Incorrect API key provided",
            {"Voice video timeline inspection"}, true},
        // The peer is a server on this computer, which is asked without a key.
        {"key of spaces", result, "   ", observed, cleaned + " Visual-model observations: The cut lands on the beat.",
            {"Voice video timeline inspection", "Visual verification: The cut lands on the beat."}, true},
        {"no key", result, std::nullopt, observed, cleaned + unavailable, {"Voice video timeline inspection"}, false},
        {"empty key", result, "", observed, cleaned + unavailable, {"Voice video timeline inspection"}, false},
        {"two attachment lines", result + "\nHALVANE_VISUAL_ATTACHMENT:Inspections/large.jpg", "xai-key", observed,
            cleaned + " Visual-model observations: The cut lands on the beat.",
            {"Voice video timeline inspection", "Visual verification: The cut lands on the beat."}, true},
        // The workspace refuses a sheet above its image limit before anything is shown.
        {"sheet of 6,000,000 bytes", cleaned + "\nHALVANE_VISUAL_ATTACHMENT:Inspections/large.jpg", "xai-key", observed,
            cleaned + " Visual verification failed: ", {}, false},
        {"no attachment line", cleaned, "xai-key", observed, cleaned, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIChatSessionServices services;
        services.transport = std::make_shared<NetworkHttpTransport>();
        auto session = makeSession(true, std::move(services));
        settle();
        // The cases share one workspace and one peer, so messages and requests are counted from
        // where the case before left them.
        const std::size_t before = session->messages.peek().size();
        const std::size_t requests = peer.requests().size();
        peer.setHandler([&](const quillfen::testing::RecordedHttpRequest&) { return c.reply; });
        const std::string answer = verify(*session, c.result, c.key);
        // An expected text that ends in ": " is only a beginning, and some reason has to follow
        // it. The oversized sheet is the one case that uses this; the others are compared in full.
        if (c.expected.ends_with(": "))
            EXPECT_TRUE(answer.starts_with(c.expected) && answer.size() > c.expected.size()) << answer;
        else
            EXPECT_EQ(answer, c.expected);
        std::vector<std::string> shown;
        for (std::size_t i = before; i < session->messages.peek().size(); ++i) {
            const AIChatMessage& message = session->messages.peek()[i];
            EXPECT_EQ(message.role, AIChatMessage::Role::assistant);
            shown.push_back(message.text);
            // The first message added is the sheet itself. Its attachment is marked as not meant
            // for model input, so showing it does not hand it to later chat requests.
            if (i == before) {
                ASSERT_TRUE(message.attachments && message.attachments->size() == 1);
                EXPECT_EQ(message.attachments->front().relativePath, "Inspections/sheet.jpg");
                EXPECT_EQ(message.attachments->front().modelInput, false);
            }
        }
        EXPECT_EQ(shown, c.shown);
        // An assertion and not an expectation, because the checks below take the peer's last
        // request to be the one this case made.
        ASSERT_EQ(peer.requests().size(), requests + (c.asked ? 1 : 0));
        if (!c.asked)
            continue;
        const auto& request = peer.requests().back();
        EXPECT_EQ(request.target, "/v1/chat/completions");
        // Trimmed the way the session does it: "xai-key" gives a bearer header, and "   " becomes
        // empty and gives none.
        const std::string sentKey = trimmingWhitespaceAndNewlines(c.key.value_or(""));
        EXPECT_EQ(request.header("Authorization"),
            sentKey.empty() ? std::nullopt : std::optional<std::string>("Bearer " + sentKey));
        const auto body = nlohmann::json::parse(request.body);
        EXPECT_EQ(body["model"], "grok-4.5");
        EXPECT_EQ(body["reasoning_effort"], "low");
        EXPECT_EQ(body["stream"], false);
        EXPECT_FALSE(body.contains("store"));
        EXPECT_EQ(body["tool_choice"], "auto");
        EXPECT_EQ(body["parallel_tool_calls"], false);
        EXPECT_FALSE(body["tools"].empty());
        // Only the system text and one user message: the chat's earlier messages, which the
        // session has at hand, are not sent along.
        ASSERT_EQ(body["messages"].size(), 2u);
        EXPECT_EQ(body["messages"][0]["role"], "system");
        EXPECT_NE(body["messages"][0]["content"].get<std::string>().find(
                      "You are the visual verification stage for a voice-directed local video edit."),
            std::string::npos);
        const auto& prompt = body["messages"][1];
        EXPECT_EQ(prompt["role"], "user");
        ASSERT_EQ(prompt["content"].size(), 2u) << "the prompt and the one sheet";
        EXPECT_TRUE(prompt["content"][0]["text"].get<std::string>().starts_with(
            "Inspect this Zentrova Video Editor contact sheet."));
        const std::string url = prompt["content"][1]["image_url"]["url"];
        // The address holds the file's own bytes in base64, so the image is sent as it is stored
        // and is not encoded again.
        EXPECT_EQ(url,
            "data:image/jpeg;base64,"
                + QByteArray::fromStdString(quillfen::testing::readFile(root.file("Inspections/sheet.jpg")))
                      .toBase64()
                      .toStdString());
    }
}
