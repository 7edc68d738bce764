/*
 * Runs the chat client, the image client and the speech clip call over real HTTP against peers on
 * the loopback interface, and checks both what the caller gets back and what the peer saw. The
 * fixture points the providers' base URLs at its own peer; a test then sets the peer's handler,
 * sends, waits for the task and reads the recorded requests. Tests that need a slow or huge reply
 * point one provider at a streaming peer instead. The base URLs outlive the fixture, so they are
 * reset after each test.
 */
#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIChat/ProviderVocabularyRequests.h"

#include "AIChatTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/QtEventLoopWaits.h"

#include <chrono>
#include <optional>

using namespace quillfen;
using quillfen::testing::aichatFixture;
using quillfen::testing::chatErrorOf;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::waitForTask;

namespace {

// GoogleTest builds the fixture afresh for each test, so recorded requests and handlers do not
// carry over.
class ChatLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no request goes to a
        // provider's default address when the peer is not up.
        ASSERT_TRUE(m_peer.listening());
        for (const auto provider : allAIProviders()) {
            ASSERT_TRUE(AIProviderEndpoints::setBaseURL(provider, m_peer.baseUrl()).ok());
        }
    }
    // Also undoes the address of a streaming peer that a test has set itself, and runs after a
    // failed assertion too.
    void TearDown() override { AIProviderEndpoints::resetToDefaults(); }

    // Makes a complete request that varies only by provider and key, so that a test can change
    // single fields of it. The default key is the one that the checks of headers and of redaction
    // look for.
    HttpRequest request(AIProvider provider, const std::string& key = "sk-live-secret")
    {
        AIChatMessage message;
        message.text = "What is the weather?";
        auto built = makeProviderRequest(provider, "model-x", AIReasoningLevel::medium, key, {message}, {},
            "Answer briefly.", 24, std::nullopt, true);
        EXPECT_TRUE(built.ok());
        return built.value();
    }

    LoopbackHttpPeer m_peer;
    NetworkHttpTransport m_transport;
    // Built from the transport, so it must stay declared after it: members are made in this order
    // and destroyed in reverse.
    AIChatClient m_client{m_transport};
};

} // namespace

TEST_F(ChatLoopbackTest, OneFullRequestAndReplyPerProvider)
{
    // The path is enough to choose the reply format: OpenAI and xAI share /v1/chat/completions and
    // so the second reply.
    m_peer.setHandler([](const RecordedHttpRequest& request) {
        if (request.target == "/v1/messages") {
            return PeerResponse{200, {}, aichatFixture("replies/anthropic_tool_use_after_text.json")};
        }
        return PeerResponse{200, {}, aichatFixture("replies/openai_text.json")};
    });
    const std::vector<std::tuple<AIProvider, std::string, std::string>> table{
        {AIProvider::openAI, "/v1/chat/completions", "The forecast looks dry."},
        {AIProvider::xAI, "/v1/chat/completions", "The forecast looks dry."},
        {AIProvider::anthropic, "/v1/messages", R"({"halvane_tool":{"action":"read_app_data","scope":"weather"}})"},
    };
    for (const auto& [provider, path, text] : table) {
        SCOPED_TRACE(std::string(rawValue(provider)));
        const std::size_t before = m_peer.requests().size();
        const auto reply = waitForTask(m_client.send(request(provider), provider));
        ASSERT_TRUE(reply.ok()) << errorDescription(reply.error());
        // Text that parses as JSON is compared as a value, so key order and spacing do not matter;
        // a plain sentence is wrapped as a JSON string. With false as its last argument, parse
        // marks bad input as discarded instead of throwing.
        EXPECT_EQ(nlohmann::json::parse(reply.value().text, nullptr, false).is_discarded()
                ? nlohmann::json(reply.value().text)
                : nlohmann::json::parse(reply.value().text),
            nlohmann::json::parse(text, nullptr, false).is_discarded() ? nlohmann::json(text)
                                                                       : nlohmann::json::parse(text));
        // Shows that one send makes one request, and stops before back() is called on a record
        // that did not grow.
        ASSERT_EQ(m_peer.requests().size(), before + 1);
        const auto& seen = m_peer.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, path);
        EXPECT_EQ(seen.header("Content-Type"), "application/json");
        if (provider == AIProvider::anthropic) {
            EXPECT_EQ(seen.header("x-api-key"), "sk-live-secret");
            EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
            // Anthropic takes the key in its own header, so it must not go out a second time as a
            // bearer token.
            EXPECT_FALSE(seen.header("Authorization"));
        } else {
            EXPECT_EQ(seen.header("Authorization"), "Bearer sk-live-secret");
        }
        const auto body = nlohmann::json::parse(seen.body);
        EXPECT_EQ(body["tools"].size(), 10u);
        EXPECT_EQ(body["model"], "model-x");
    }
}

// A key holding a line break (pasted with the header after it) would become a header of its own: every
// request that carries a key refuses it, and the transport sends no request whose header breaks a line.
TEST_F(ChatLoopbackTest, AKeyHoldingALineBreakIsNeverSent)
{
    m_peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
    const std::string broken = "sk-a\r\nX-Evil: 1";
    AIChatMessage message;
    message.text = "What is the weather?";
    for (const auto provider : allAIProviders()) {
        // request() expects success, so the broken key goes to makeProviderRequest directly.
        const auto built = makeProviderRequest(
            provider, "model-x", AIReasoningLevel::medium, broken, {message}, {}, "", 24, std::nullopt, false);
        ASSERT_FALSE(built.ok()) << rawValue(provider);
        EXPECT_EQ(chatErrorOf(built.error()), AIChatError(AIChatError::Case::invalidAPIKey)) << rawValue(provider);
    }
    const AIImageGenerationClient images(m_transport);
    const auto image = waitForTask(images.generateImage(AIProvider::openAI, broken, "a lake"));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(errorDescription(image.error()),
        "This key holds a line break or another control character. Paste the key alone.");
    // The fixture owns the transport, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a member.
    const auto clip = waitForTask(openAISpeechClip(
        broken, "minato", std::shared_ptr<HttpTransport>(&m_transport, [](HttpTransport*) {}), {}, std::nullopt));
    ASSERT_FALSE(clip.ok());
    EXPECT_EQ(clip.error().errorDescription(),
        "This key holds a line break or another control character. Paste the key alone.");

    // Built by hand, past every check of the requests: the transport itself refuses it.
    for (const char* value : {"Bearer sk-a\r\nX-Evil: 1", "Bearer sk-a\nX-Evil: 1", "Bearer sk-a\rX"}) {
        // Starts from a request that passes the checks and spoils only one header. A return with a
        // line feed, a line feed alone and a return alone must each be refused.
        HttpRequest raw = request(AIProvider::openAI);
        raw.setHeader("Authorization", value);
        const auto sent = waitForTask(m_transport.send(raw));
        ASSERT_FALSE(sent.ok()) << value;
        EXPECT_EQ(sent.error().message, "A request header holds a line break; the request was not sent.");
    }
    // Gives a request sent by mistake time to arrive before the peer's record is read.
    quillfen::testing::runEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_peer.requests().empty()) << "the peer saw a request";
    // A well-formed request on the same transport still goes.
    ASSERT_TRUE(waitForTask(m_transport.send(request(AIProvider::openAI))).ok());
    EXPECT_EQ(m_peer.requests().size(), 1U);
}

TEST_F(ChatLoopbackTest, FailuresFollowTheHttpContract)
{
    m_peer.setHandler([](const RecordedHttpRequest& request) {
        if (request.target == "/v1/messages") {
            return PeerResponse{401, {}, R"({"error":{"message":"Invalid key: sk-live-secret"}})"};
        }
        const auto body = nlohmann::json::parse(request.body);
        if (body["model"] == "redirect") {
            return PeerResponse{307, {{"Location", "http://127.0.0.1:1/elsewhere"}}, ""};
        }
        return PeerResponse{503, {{"Content-Type", "text/html"}}, aichatFixture("replies/error_not_json.txt")};
    });
    const auto unauthorized = waitForTask(m_client.send(request(AIProvider::anthropic), AIProvider::anthropic));
    ASSERT_FALSE(unauthorized.ok());
    // The peer's message repeats the key that request() sent; the caller must get it with the key
    // replaced.
    EXPECT_EQ(*chatErrorOf(unauthorized.error()), AIChatError::providerError(401, "Invalid key: [redacted]"));
    EXPECT_EQ(errorDescription(unauthorized.error()), "Provider error 401: Invalid key: [redacted]");

    const auto unavailable = waitForTask(m_client.send(request(AIProvider::openAI), AIProvider::openAI));
    ASSERT_FALSE(unavailable.ok());
    // The body is not JSON, so the text names the status alone.
    EXPECT_EQ(errorDescription(unavailable.error()), "The AI provider returned error 503.");

    // xAI shares OpenAI's path, so the handler can tell this request only by its model, which is
    // changed in the body after building.
    HttpRequest redirect = request(AIProvider::xAI);
    auto body = nlohmann::json::parse(redirect.body);
    body["model"] = "redirect";
    redirect.body = body.dump();
    const std::size_t before = m_peer.requests().size();
    const auto redirected = waitForTask(m_client.send(redirect, AIProvider::xAI));
    ASSERT_FALSE(redirected.ok());
    // The error carries the 307 itself, so the redirect was not followed. The count below could
    // not show that alone, as the new location is not this peer.
    EXPECT_EQ(chatErrorOf(redirected.error())->statusCode, 307);
    EXPECT_EQ(m_peer.requests().size(), before + 1);
}

TEST_F(ChatLoopbackTest, OversizedAndMalformedReplies)
{
    m_peer.setHandler([](const RecordedHttpRequest& request) {
        if (request.target == "/v1/messages") {
            return PeerResponse{200, {}, aichatFixture("replies/malformed_truncated.json")};
        }
        // Well-formed JSON of just over 3,000,000 bytes against a limit of 1,000,000, so its size
        // is the reason for the refusal, not its form.
        return PeerResponse{200, {}, R"({"choices":[{"message":{"content":")" + std::string(3'000'000, 'a') + "\"}}]}"};
    });
    HttpRequest big = request(AIProvider::openAI);
    big.maximumResponseBytes = 1'000'000;
    const auto tooLarge = waitForTask(m_client.send(big, AIProvider::openAI));
    ASSERT_FALSE(tooLarge.ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(tooLarge.error()));
    EXPECT_EQ(std::get<HttpError>(tooLarge.error()).kind, HttpError::Kind::responseTooLarge);

    const auto malformed = waitForTask(m_client.send(request(AIProvider::anthropic), AIProvider::anthropic));
    ASSERT_FALSE(malformed.ok());
    EXPECT_TRUE(std::holds_alternative<JSONDecodingError>(malformed.error()));
}

// A server that streams every answer, asked or not, is told apart from a reply in the wrong format: by
// its declared type, or by a body of events where no type is declared.
TEST_F(ChatLoopbackTest, AnEventStreamReplyIsSaidToBeOne)
{
    const std::string events = "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n";
    // In the first two rows the declared type decides, even with an empty body. In the last two
    // another type is declared and the body gives the stream away, after a leading line break too.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> replies{
        {{{"Content-Type", "text/event-stream; charset=utf-8"}}, events},
        {{{"Content-Type", "text/event-stream"}}, ""},
        {{{"Content-Type", "application/json"}}, "\n" + events},
        {{{"Content-Type", "text/plain"}}, "event: message_start\ndata: {}\n\n"},
    };
    for (const auto& [headers, body] : replies) {
        SCOPED_TRACE(body);
        // The handler refers to this turn's headers and body, so it must be replaced before any
        // later request: the next turn does that, and after the loop the JSON handler.
        m_peer.setHandler([&](const RecordedHttpRequest&) { return PeerResponse{200, headers, body}; });
        const auto reply = waitForTask(m_client.send(request(AIProvider::openAI), AIProvider::openAI));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(errorDescription(reply.error()),
            "The AI provider answered with an event stream, which Zentrova does not read. Turn off streamed answers "
            "on the server.");
    }
    // A reply in JSON that merely mentions an event is read.
    m_peer.setHandler([](const RecordedHttpRequest&) {
        // Here `data:` stands inside a JSON string, not at the start of the body, so the reply
        // must not be taken for a stream.
        return PeerResponse{200, {}, R"({"choices":[{"message":{"role":"assistant","content":"data: none"}}]})"};
    });
    const auto reply = waitForTask(m_client.send(request(AIProvider::openAI), AIProvider::openAI));
    ASSERT_TRUE(reply.ok()) << errorDescription(reply.error());
    EXPECT_EQ(reply.value().text, "data: none");
}

// A reply whose connection closes half way is a lost connection, not a reply in the wrong format, with a
// stated length and in chunks.
TEST_F(ChatLoopbackTest, AReplyCutHalfWayIsALostConnection)
{
    const std::string whole = aichatFixture("replies/openai_text.json");
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "stated length");
        m_peer.setHandler([&](const RecordedHttpRequest&) {
            PeerResponse response{200, {}, whole};
            response.chunked = chunked;
            // Half of the body is broken JSON as well, so the test shows that the lost connection
            // is reported rather than a parse error.
            response.cutAfterBodyBytes = whole.size() / 2;
            return response;
        });
        const auto reply = waitForTask(m_client.send(request(AIProvider::openAI), AIProvider::openAI));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(errorDescription(reply.error()), "The network connection was lost.");
    }
}

// A completion that holds a million notes (45 MB) is refused as it arrives at the direct path's own
// limit, sent without a length, and costs about that limit rather than many times the reply.
TEST_F(ChatLoopbackTest, AHugeCompletionIsRefusedAtTheDirectPathsLimit)
{
    // A tool call written as JSON inside a JSON string, hence the escaped quotes; the array stays
    // open for the notes that follow.
    const std::string head = R"({"choices":[{"message":{"role":"assistant","content":"{\"halvane_tool\":{\"action\":)"
                             R"(\"control_app\",\"module\":\"synthesizer\",\"command\":\"play_sequence\",)"
                             R"(\"arguments\":{\"notes\":[)";
    const std::string note = R"({\"pitch\":60,\"beat\":12.25,\"length\":0.5},)";
    // The empty object takes up the comma after the last note, so the whole reply is valid JSON
    // and cannot be refused for its form.
    const std::string tail = R"({}]}}}"}}]})";
    const std::uint64_t total = head.size() + 1'000'000 * note.size() + tail.size();
    // A note is 45 bytes, so a million of them make 45,000,000, and head and tail push the total
    // past that.
    ASSERT_GT(total, 45'000'000u);
    // Each byte is worked out from its position, so the test need not build the whole reply in
    // memory, where it could spoil the heap figure. Past the head, the position modulo 45 picks
    // the byte within a note: offsets 0 and 45 both give `{`.
    quillfen::testing::LoopbackStreamingPeer provider({.totalBytes = total, .byteAt = [&](std::uint64_t at) {
                                                           if (at < head.size())
                                                               return head[at];
                                                           if (at >= total - tail.size())
                                                               return tail[at - (total - tail.size())];
                                                           return note[(at - head.size()) % note.size()];
                                                       }});
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, provider.httpUrl("")).ok());
    std::optional<Result<AIChatReply, AIProviderError>> reply;
    long long peak = 0;
    {
        // Made right before the send and read right after it, so the test's own strings are set up
        // before measuring starts. The reply lives outside the block and can still be checked
        // afterwards.
        const quillfen::testing::HeapPeak heap;
        reply = waitForTask(m_client.send(request(AIProvider::openAI), AIProvider::openAI));
        peak = heap.bytes();
    }
    ASSERT_FALSE(reply->ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(reply->error()));
    EXPECT_EQ(std::get<HttpError>(reply->error()).kind, HttpError::Kind::responseTooLarge);
    // The server sees the connection close once the transport has dropped it.
    quillfen::testing::runEventsWhile([&provider] { return !provider.cutOff(); });
    EXPECT_TRUE(provider.cutOff());
    // 24 MiB is 25,165,824 bytes, little more than half of the reply, so the sending stopped well
    // before the end.
    EXPECT_LT(provider.bytesTaken(), 24ull * 1024 * 1024);
    if (quillfen::testing::HeapPeak::available()) {
        EXPECT_LT(peak, 24ll * 1024 * 1024);
    }
}

// A server that sends a byte now and then never lets the idle limit strike; the whole-reply limit
// ends the request and says why.
TEST_F(ChatLoopbackTest, ATricklingReplyEndsAtTheWholeReplyLimit)
{
    // At one byte every 100 ms, 100 bytes would take about 10 seconds, ten times the limit given
    // to the client below.
    quillfen::testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 100, .chunkBytes = 1, .interval = std::chrono::milliseconds(100)});
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::anthropic, trickle.httpUrl("")).ok());
    const AIChatClient client(m_transport, std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    const auto reply = waitForTask(client.send(request(AIProvider::anthropic), AIProvider::anthropic));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(errorDescription(reply.error()), "The reply did not finish within 1 second, so it was stopped.");
    // Leaves room for a slow machine, yet stays well short of the 10 seconds the full reply would
    // need.
    EXPECT_LT(took, std::chrono::seconds(5));
    quillfen::testing::runEventsWhile([&trickle] { return !trickle.cutOff(); });
    EXPECT_TRUE(trickle.cutOff());
}

// The vocabulary's pronunciation clip, read straight from the transport, ends at the same limit.
TEST_F(ChatLoopbackTest, ATricklingSpeechClipEndsAtTheWholeReplyLimit)
{
    quillfen::testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 100, .chunkBytes = 1, .interval = std::chrono::milliseconds(100)});
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, trickle.httpUrl("")).ok());
    const auto start = std::chrono::steady_clock::now();
    // No AIChatClient is involved here, so the limit of one second goes in as the last argument of
    // the call.
    const auto clip = waitForTask(openAISpeechClip("sk-live-secret", "minato",
        std::shared_ptr<HttpTransport>(&m_transport, [](HttpTransport*) {}), {}, std::chrono::seconds(1)));
    // Taken before the wait for the peer below, so that only the clip's own time counts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(clip.ok());
    EXPECT_EQ(clip.error().errorDescription(), "The reply did not finish within 1 second, so it was stopped.");
    quillfen::testing::runEventsWhile([&trickle] { return !trickle.cutOff(); });
    EXPECT_TRUE(trickle.cutOff());
}
