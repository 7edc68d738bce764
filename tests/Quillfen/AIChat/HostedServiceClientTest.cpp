// The hosted-service client against a loopback peer: the requests it sends, the device identity it
// carries, and how every kind of answer and failure reaches the caller.
#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include "HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"
#include "tests/support/QtEventLoopWaits.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>

using namespace quillfen;
using quillfen::testing::hostedErrorOf;
using quillfen::testing::knownDeviceSecret;
using quillfen::testing::knownInstallationIDOnTheWire;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::makeHostedClient;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::storeKnownIdentity;
using quillfen::testing::waitForTask;

namespace hostedclient {

using json = nlohmann::json;

// The extra member has no counterpart in the result, and callers still expect success, so unknown
// members must be ignored. Other tests compare the model, text, ID and token counts literally, so
// a change here has to be made there too.
const char* const chatReply = R"({"requestID":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","model":"gpt-5.6-sorrel",
    "text":"Hello there.","usage":{"inputTokens":12,"outputTokens":3,"totalTokens":15},"extra":true})";
// A complete voice session: the decoding cases further down vary these four members one at a time.
// The line break inside the raw string falls between members, where JSON allows white space.
const char* const voiceReply = R"({"clientSecret":"ek_123","webSocketURL":"wss://voice.example/realtime?model=x",
    "expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":900})";
// One card on one page. Its catalogSource has the same four values that are later compared as a
// VocabularyCatalogSource, and nextOffset is present here, while another test covers it as null.
const char* const catalogReply = R"({"revision":"r7","nextOffset":60,"cards":[{"englishWord":"harbor",
    "japaneseTranslation":"港","japaneseReading":"みなと","englishSentence":"The harbor is calm.",
    "japaneseSentence":"港は穏やかだ。","catalogSource":{"source":"tk-reference-382","sourceRecordID":41,
    "revision":"r7","frequencyBand":3}}]})";
// Three details are deliberate inputs to the decoder: an expiry with a +01:00 offset rather than
// Z, an etag whose JSON escapes leave real quotation marks in the value, and a null objectIdentity
// that must read as absent.
const char* const audioReply = R"({"availability":"available","url":"https://cdn.example/a.mp3",
    "expiresAt":"2026-12-13T21:00:00+01:00","etag":"\"abc\"","byteCount":1234,"objectIdentity":null})";

// Sets only the role and the text; the other members of the message keep their defaults.
AIChatMessage message(AIChatMessage::Role role, std::string text)
{
    AIChatMessage m;
    m.role = role;
    m.text = std::move(text);
    return m;
}

// One operation of the client, run to its end, with the answer reduced to success or its failure.
using Operation = std::function<HostedServiceResult<bool>(const HostedServiceClient&)>;

// Drops the value and keeps the error as it is, so that operations with different result types fit
// the single Operation signature and can share a loop. A test that needs the value must call the
// client directly.
template <typename T> HostedServiceResult<bool> outcome(HostedServiceResult<T> result)
{
    if (!result) {
        return Failure(result.error());
    }
    return true;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each entry waits for its task before it returns, which lets a caller pass a
// temporary client. The chat entry must stay first, because the keychain failure test picks it by
// index.
const std::vector<std::pair<std::string, Operation>>& allOperations()
{
    static const std::vector<std::pair<std::string, Operation>> operations{
        {"chat",
            [](const HostedServiceClient& c) {
                return outcome(
                    waitForTask(c.sorrelChat("Be brief.", {message(AIChatMessage::Role::user, "Hi")}, "chat")));
            }},
        {"voice",
            [](const HostedServiceClient& c) {
                return outcome(waitForTask(c.createManagedVoiceSession(AIRealtimeVoiceSelection::xAI)));
            }},
        {"catalog",
            [](const HostedServiceClient& c) {
                return outcome(waitForTask(c.vocabularyCatalogPage(VocabularyDifficulty::beginner, 0)));
            }},
        {"audio",
            [](const HostedServiceClient& c) {
                return outcome(waitForTask(c.vocabularyAudio(
                    VocabularyCatalogSource{"tk-reference-382", 1, "r1", 1}, VocabularySpeechTarget::englishTerm)));
            }},
    };
    return operations;
}

// GoogleTest makes a new fixture object for each test, so recorded requests and stored identities
// do not carry over. Within one test, the clients built by client() share the same peer, keychain
// and transport, which is what the identity tests rely on.
class HostedClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a peer that could not open its
    // port is reported here and not as a string of connection errors.
    void SetUp() override { ASSERT_TRUE(m_peer.listening()); }

    // Returns a new client on each call. Whatever two clients of a test have in common must
    // therefore come through the keychain or the transport, not through the client object.
    HostedServiceClient client(HostedServiceEnvironment environment = HostedServiceEnvironment::sandbox)
    {
        return makeHostedClient(environment, m_peer.baseUrl(), m_keychain, m_transport);
    }

    // Answers each path with its canned reply.
    void answerEverything()
    {
        // Chat and voice are recognised by their path; any other request is taken for a vocabulary
        // request, and its body must be JSON.
        m_peer.setHandler([](const RecordedHttpRequest& request) {
            if (request.target == "/api/halvane/ai/chat") {
                return PeerResponse{200, {}, chatReply};
            }
            if (request.target == "/api/halvane/ai/voice/session") {
                return PeerResponse{200, {}, voiceReply};
            }
            // Catalog and audio requests go to the same path, so only the action member tells them
            // apart. Anything but "catalog" gets the audio reply.
            const auto body = json::parse(request.body);
            return PeerResponse{200, {}, body["action"] == "catalog" ? catalogReply : audioReply};
        });
    }

    LoopbackHttpPeer m_peer;
    std::shared_ptr<FakeKeychainItems> m_keychain = std::make_shared<FakeKeychainItems>();
    std::shared_ptr<NetworkHttpTransport> m_transport = std::make_shared<NetworkHttpTransport>();
};

// Runs the four operations one after another, checks each decoded reply, and then compares the
// requests recorded by the peer with the expected paths, bodies and headers.
TEST_F(HostedClientTest, EachRequestSendsExactlyItsBodyAndHeaders)
{
    // With the identity stored beforehand, the installation ID and secret in the bodies are known
    // values. On an empty keychain the client would create its own, and the bodies could not be
    // compared literally.
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    answerEverything();
    const HostedServiceClient c = client();

    const auto reply = waitForTask(c.sorrelChat("Be brief.",
        {message(AIChatMessage::Role::user, "Hi"), message(AIChatMessage::Role::assistant, "Hello!")}, "chat"));
    ASSERT_TRUE(reply.ok()) << errorDescription(reply.error());
    EXPECT_EQ(reply.value().model, "gpt-5.6-sorrel");
    EXPECT_EQ(reply.value().text, "Hello there.");
    EXPECT_EQ(reply.value().requestID.toString(), "6F9619FF-8B86-4D11-B42D-00C04FC964FF");
    EXPECT_EQ(reply.value().usage, (HalvaneSorrelChatReply::Usage{12, 3, 15}));

    const auto voice = waitForTask(c.createManagedVoiceSession(AIRealtimeVoiceSelection::openAILive));
    ASSERT_TRUE(voice.ok()) << errorDescription(voice.error());
    // The expiry 2026-12-13T20:30:00Z is day 20800 since 1970: 20800 * 86400 = 1797120000, plus
    // 73800 seconds for 20:30, gives 1797193800.
    EXPECT_EQ(voice.value(),
        (HalvaneManagedVoiceSession{
            "ek_123", "wss://voice.example/realtime?model=x", Date::fromUnix(1797193800), 900}));

    const auto page = waitForTask(c.vocabularyCatalogPage(VocabularyDifficulty::advanced, 40));
    ASSERT_TRUE(page.ok()) << errorDescription(page.error());
    EXPECT_EQ(page.value().revision, "r7");
    EXPECT_EQ(page.value().nextOffset, 60);
    ASSERT_EQ(page.value().cards.size(), 1u);
    EXPECT_EQ(page.value().cards[0].japaneseTranslation, "港");
    EXPECT_EQ(page.value().cards[0].catalogSource, (VocabularyCatalogSource{"tk-reference-382", 41, "r7", 3}));

    const auto audio = waitForTask(c.vocabularyAudio(
        VocabularyCatalogSource{"tk-reference-382", 41, "r7", 3}, VocabularySpeechTarget::japaneseSentence));
    ASSERT_TRUE(audio.ok()) << errorDescription(audio.error());
    EXPECT_EQ(audio.value().availability, VocabularyAudioResolution::Availability::available);
    EXPECT_EQ(audio.value().url, "https://cdn.example/a.mp3");
    // 21:00 at +01:00 is 20:00 UTC, so the value is 1797120000 + 72000 = 1797192000. A decoder
    // that ignored the offset would be 3600 seconds too high.
    EXPECT_EQ(audio.value().expiresAt, Date::fromUnix(1797192000));
    EXPECT_EQ(audio.value().etag, "\"abc\"");
    EXPECT_EQ(audio.value().byteCount, 1234);
    EXPECT_FALSE(audio.value().objectIdentity);

    // Each operation was awaited before the next began, so the index in this list follows the
    // order of the calls above. The size is asserted first because the code below indexes entries
    // 0 to 3.
    const auto& seen = m_peer.requests();
    ASSERT_EQ(seen.size(), 4u);
    const json identity{{"installationID", knownInstallationIDOnTheWire}, {"deviceSecret", knownDeviceSecret}};
    // Works on a copy of the identity, so each expected body starts from the same two members and
    // nothing from an earlier body leaks into a later one.
    auto with = [&identity](json members) {
        json body = identity;
        body.update(members);
        return body;
    };
    // The test cannot predict the request ID, so it is checked by itself and then removed, which
    // leaves a body that can be compared as a whole.
    json chatBody = json::parse(seen[0].body);
    const std::string requestID = chatBody["requestID"];
    ASSERT_TRUE(Uuid::fromString(requestID));
    // Parsing the ID and writing it again in lower case must give back the same text. An ID sent
    // in upper case would parse but fail here.
    EXPECT_EQ(requestID, lowercaseUuidText(*Uuid::fromString(requestID)));
    chatBody.erase("requestID");
    // Whole bodies are compared, so an unexpected extra member fails as surely as a missing one.
    // The audio entry shows this: of the source passed in, only the record ID 41 and the revision
    // "r7" are sent, not the source name or the frequency band. The chat entry uses the edited
    // chatBody, since the recorded text still holds the request ID. The order of the rows must
    // match the order of the calls.
    const std::vector<std::tuple<std::string, std::string, json>> expected{
        {"/api/halvane/ai/chat", chatBody.dump(),
            with({{"systemContext", "Be brief."},
                {"messages",
                    json::array(
                        {{{"role", "user"}, {"content", "Hi"}}, {{"role", "assistant"}, {"content", "Hello!"}}})},
                {"purpose", "chat"}})},
        {"/api/halvane/ai/voice/session", seen[1].body, with({{"provider", "openai-live"}})},
        {"/api/halvane/vocabulary", seen[2].body,
            with({{"action", "catalog"}, {"difficulty", "advanced"}, {"offset", 40}})},
        {"/api/halvane/vocabulary", seen[3].body,
            with({{"action", "audio"}, {"sourceRecordID", 41}, {"revision", "r7"}, {"target", "japaneseSentence"}})},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [path, body, want] = expected[i];
        SCOPED_TRACE(path);
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].target, path);
        // Comparing parsed values makes the order of members and the white space irrelevant.
        EXPECT_EQ(json::parse(body), want);
        EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
        EXPECT_EQ(seen[i].header("Accept"), "application/json");
        // The header has its own vocabulary: the sandbox environment is sent as "test", not as
        // "sandbox".
        EXPECT_EQ(seen[i].header("X-Halvane-Billing-Environment"), "test");
        EXPECT_FALSE(seen[i].header("Authorization"));
    }
    // The identity travels in the body only, with the UUID in lower case.
    EXPECT_EQ(seen[0].body.find("0F1E2D3C"), std::string::npos);
}

// Nothing is stored beforehand, so each of the two environments has to create an identity on its
// first request. The peer keeps both requests, and back() picks the one just made.
TEST_F(HostedClientTest, LiveEnvironmentIsNamedInTheHeader)
{
    answerEverything();
    for (const auto& [environment, header] : std::vector<std::pair<HostedServiceEnvironment, std::string>>{
             {HostedServiceEnvironment::sandbox, "test"}, {HostedServiceEnvironment::live, "live"}}) {
        ASSERT_TRUE(waitForTask(client(environment).createManagedVoiceSession(AIRealtimeVoiceSelection::openAI)).ok());
        EXPECT_EQ(m_peer.requests().back().header("X-Halvane-Billing-Environment"), header);
        EXPECT_EQ(json::parse(m_peer.requests().back().body)["provider"], "openai");
    }
    // Each environment made its own identity.
    EXPECT_EQ(m_keychain->items.size(), 2u);
}

// Runs the four operations on a disabled client, each of which must fail with the same error and
// text. The checks after the loop cover the whole run, so a single access by one operation is
// enough to fail them.
TEST_F(HostedClientTest, DisabledServiceTouchesNeitherKeyringNorNetwork)
{
    const HostedServiceClient off = client(HostedServiceEnvironment::disabled);
    for (const auto& [name, operation] : allOperations()) {
        SCOPED_TRACE(name);
        const auto result = operation(off);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(hostedErrorOf(result.error()), HostedServiceError(HostedServiceError::Case::disabled));
        EXPECT_EQ(errorDescription(result.error()), "The Zentrova service is not available.");
    }
    // The empty item list alone would not rule out a call that stored nothing, so the log of calls
    // is checked as well.
    EXPECT_TRUE(m_keychain->calls.empty());
    EXPECT_TRUE(m_keychain->items.empty());
    EXPECT_TRUE(m_peer.requests().empty());
}

// The two requests come from separate client objects and use different operations, so equal
// identities mean that the second client found what the first one had stored.
TEST_F(HostedClientTest, TwoClientsShareTheOneIdentityCreatedOnFirstUse)
{
    answerEverything();
    const auto first = waitForTask(client().createManagedVoiceSession(AIRealtimeVoiceSelection::xAI));
    ASSERT_TRUE(first.ok());
    const auto second = waitForTask(client().vocabularyCatalogPage(VocabularyDifficulty::expert, 0));
    ASSERT_TRUE(second.ok());

    ASSERT_EQ(m_peer.requests().size(), 2u);
    const auto a = json::parse(m_peer.requests()[0].body);
    const auto b = json::parse(m_peer.requests()[1].body);
    EXPECT_EQ(a["installationID"], b["installationID"]);
    EXPECT_EQ(a["deviceSecret"], b["deviceSecret"]);
    // The keychain holds raw bytes, so they are copied into a string by pointer and size before
    // parsing. The first item is the one created by the requests above, as the keychain began
    // empty.
    const auto stored = json::parse(std::string(reinterpret_cast<const char*>(m_keychain->items.begin()->second.data()),
        m_keychain->items.begin()->second.size()));
    // The stored ID is parsed and written again in lower case before the comparison, since the two
    // places spell the same UUID differently.
    EXPECT_EQ(a["installationID"], lowercaseUuidText(*Uuid::fromString(stored["installationID"].get<std::string>())));
    EXPECT_NE(a["installationID"], stored["installationID"]); // lower case on the wire, upper case stored
}

// Covers the race that the previous test avoids by waiting: both operations start while the
// keychain is still empty, and they must still agree on one identity.
TEST_F(HostedClientTest, SimultaneousFirstRequestsCreateOneIdentity)
{
    // Both requests are under way before either has an answer.
    m_peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, voiceReply}; });
    // The temporary client is destroyed at the end of this statement while its task is still to be
    // finished, so a task must not depend on the client object that started it. The same holds for
    // the second one.
    auto one = client().createManagedVoiceSession(AIRealtimeVoiceSelection::xAI);
    auto two = client().createManagedVoiceSession(AIRealtimeVoiceSelection::openAI);
    const auto firstResult = waitForTask(std::move(one));
    const auto secondResult = waitForTask(std::move(two));
    ASSERT_TRUE(firstResult.ok());
    ASSERT_TRUE(secondResult.ok());
    ASSERT_EQ(m_peer.requests().size(), 2u);
    // The two requests may arrive in either order, so their IDs are compared with each other and
    // not with a particular call.
    EXPECT_EQ(json::parse(m_peer.requests()[0].body)["installationID"],
        json::parse(m_peer.requests()[1].body)["installationID"]);
    // Counting the logged "add " calls shows that the identity was written once. Equal IDs on the
    // wire would not show a second attempt to add one.
    EXPECT_EQ(std::count_if(m_keychain->calls.begin(), m_keychain->calls.end(),
                  [](const std::string& call) { return call.starts_with("add "); }),
        1);
}

// Sends one voice request for each prepared answer. Outside the success statuses, the error member
// is used when it is a string and a general text stands in otherwise; within them, the body is
// decoded and a bad one yields a decoding error of a given kind.
TEST_F(HostedClientTest, EveryAnswerMapsToItsResult)
{
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    using Check = std::function<void(const HostedServiceResult<bool>&)>;
    // Builds a check for a server error whose description is exactly the given text. The text is
    // captured by value because the parameter is gone by the time the check runs.
    auto server = [](std::string text) {
        return Check([text](const HostedServiceResult<bool>& r) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(hostedErrorOf(r.error()), HostedServiceError::server(text));
            EXPECT_EQ(errorDescription(r.error()), text);
        });
    };
    // Compares only the kind of the decoding error; the detail is printed on failure but is not
    // part of the expectation. A failed ASSERT leaves just this check, so the loop over the cases
    // goes on.
    auto decoding = [](JSONDecodingError::Kind kind) {
        return Check([kind](const HostedServiceResult<bool>& r) {
            ASSERT_FALSE(r.ok());
            // get_if yields null when the error holds another alternative, which the next
            // assertion turns into a readable failure before the pointer is used.
            const auto* error = std::get_if<JSONDecodingError>(&r.error());
            ASSERT_NE(error, nullptr) << errorDescription(r.error());
            EXPECT_EQ(error->kind, kind) << error->detail;
        });
    };
    const std::string unavailable = hostedServiceTemporarilyUnavailableText;
    // Held as a std::string so it can be joined to the raw literals. The secret appears twice in
    // that answer, and both occurrences must come back as [redacted].
    const std::string secret = knownDeviceSecret;
    struct Case {
        std::string name;
        int status;
        std::string body;
        Check check;
        // Placed last and given a default, so that an entry can leave it out; only the HTML page
        // sets its own.
        std::string contentType = "application/json";
    };
    // Each failing entry isolates one cause. The nested answer has 100000 opening and as many
    // closing brackets, so it is balanced and must be refused for its depth. The member-by-member
    // cases keep the rest of the session valid: without maximumDurationSeconds it is keyNotFound,
    // with 9.5 for it typeMismatch, and an expiry that is a string but no ISO 8601 date is
    // dataCorrupted. The last entry shows that 201 counts as success just like 200.
    const std::vector<Case> cases{
        {"401 with an error text", 401, R"({"error":"Device not recognised."})", server("Device not recognised.")},
        {"500 with an error text and more", 500, R"({"error":"Relay overloaded.","code":7})",
            server("Relay overloaded.")},
        {"500 with an HTML page", 500, "<html><body>Bad gateway</body></html>", server(unavailable), "text/html"},
        {"503 with an empty body", 503, "", server(unavailable)},
        {"400 with an error that is an object", 400, R"({"error":{"message":"nested"}})", server(unavailable)},
        {"400 with an error that is a number", 400, R"({"error":42})", server(unavailable)},
        {"429 with an array", 429, R"(["error"])", server(unavailable)},
        {"302 without a location", 302, "", server(unavailable)},
        {"403 that echoes the secret", 403, R"({"error":"Secret )" + secret + R"( is revoked ()" + secret + ")\"}",
            server("Secret [redacted] is revoked ([redacted])")},
        {"200 that is not JSON", 200, "Hello", decoding(JSONDecodingError::Kind::dataCorrupted)},
        {"200 that is truncated", 200, R"({"clientSecret":"ek_1","webSocketURL":"wss://v)",
            decoding(JSONDecodingError::Kind::dataCorrupted)},
        {"200 that nests too deeply", 200, std::string(100000, '[') + std::string(100000, ']'),
            decoding(JSONDecodingError::Kind::dataCorrupted)},
        {"200 that is an array", 200, "[]", decoding(JSONDecodingError::Kind::typeMismatch)},
        {"200 missing a member", 200,
            R"({"clientSecret":"ek","webSocketURL":"wss://v.example","expiresAt":"2026-12-13T20:30:00Z"})",
            decoding(JSONDecodingError::Kind::keyNotFound)},
        {"200 with a mistyped member", 200,
            R"({"clientSecret":7,"webSocketURL":"wss://v.example","expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":9})",
            decoding(JSONDecodingError::Kind::typeMismatch)},
        {"200 with a fractional duration", 200,
            R"({"clientSecret":"ek","webSocketURL":"wss://v.example","expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":9.5})",
            decoding(JSONDecodingError::Kind::typeMismatch)},
        {"200 with a date that is not ISO 8601", 200,
            R"({"clientSecret":"ek","webSocketURL":"wss://v.example","expiresAt":"13 December 2026","maximumDurationSeconds":9})",
            decoding(JSONDecodingError::Kind::dataCorrupted)},
        {"200 with a date as a number", 200,
            R"({"clientSecret":"ek","webSocketURL":"wss://v.example","expiresAt":787000000,"maximumDurationSeconds":9})",
            decoding(JSONDecodingError::Kind::typeMismatch)},
        {"200 with an address that is no URL", 200,
            R"({"clientSecret":"ek","webSocketURL":"","expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":9})",
            decoding(JSONDecodingError::Kind::dataCorrupted)},
        {"201 with a session", 201, voiceReply, [](const HostedServiceResult<bool>& r) { EXPECT_TRUE(r.ok()); }},
    };
    // The handler is installed once and reads this pointer at each request. It is null until the
    // loop sets it, so no request may be made before then.
    const Case* current = nullptr;
    m_peer.setHandler([&current](const RecordedHttpRequest&) {
        return PeerResponse{current->status, {{"Content-Type", current->contentType}}, current->body};
    });
    const HostedServiceClient c = client();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Must come before the request below, or the peer would answer with the previous case.
        current = &entry;
        auto result = outcome(waitForTask(c.createManagedVoiceSession(AIRealtimeVoiceSelection::xAI)));
        entry.check(result);
    }
}

// Covers the chat, catalog and audio decoders, which the voice cases above do not reach. It ends
// with a page that lacks its optional parts and must still be accepted.
TEST_F(HostedClientTest, DecodingFailuresOfTheOtherAnswers)
{
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    const HostedServiceClient c = client();
    // The first element selects the operation: "catalog" and "audio" are plain labels, and
    // anything else means chat. Strings are not converted to numbers, so "10" as nextOffset is a
    // typeMismatch. A string of the right type with an unusable value, such as "nope" for the
    // UUID, "maybe" for the availability or a date with fractional seconds, is dataCorrupted. The
    // chat answer with a null text also has an empty usage, so its typeMismatch depends on the
    // text being decoded first.
    const std::vector<std::tuple<std::string, std::string, JSONDecodingError::Kind>> cases{
        {"/api/halvane/ai/chat",
            R"({"requestID":"nope","model":"m","text":"t","usage":{"inputTokens":1,"outputTokens":1,"totalTokens":2}})",
            JSONDecodingError::Kind::dataCorrupted},
        {"/api/halvane/ai/chat",
            R"({"requestID":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","model":"m","text":"t","usage":{"inputTokens":1}})",
            JSONDecodingError::Kind::keyNotFound},
        {"/api/halvane/ai/chat",
            R"({"requestID":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","model":"m","text":null,"usage":{}})",
            JSONDecodingError::Kind::typeMismatch},
        {"catalog", R"({"revision":"r","cards":[{"englishWord":"a"}]})", JSONDecodingError::Kind::keyNotFound},
        {"catalog", R"({"revision":"r","nextOffset":"10","cards":[]})", JSONDecodingError::Kind::typeMismatch},
        {"catalog", R"({"revision":"r","cards":[{"englishWord":"a","japaneseTranslation":"b","japaneseReading":"c",
            "englishSentence":"d","japaneseSentence":"e","catalogSource":{"source":"s","sourceRecordID":"1","revision":"r","frequencyBand":1}}]})",
            JSONDecodingError::Kind::typeMismatch},
        {"audio", R"({"availability":"maybe"})", JSONDecodingError::Kind::dataCorrupted},
        {"audio", R"({"availability":"missing","expiresAt":"2026-12-13T21:00:00.250Z"})",
            JSONDecodingError::Kind::dataCorrupted},
    };
    // Captured by reference, so assigning to it changes what the peer sends next. The final page
    // after the loop uses the same handler.
    std::string body;
    m_peer.setHandler([&body](const RecordedHttpRequest&) { return PeerResponse{200, {}, body}; });
    for (const auto& [which, answer, kind] : cases) {
        SCOPED_TRACE(answer);
        body = answer;
        // Only a starting value: each of the three branches replaces it.
        HostedServiceResult<bool> result = true;
        if (which == "catalog") {
            result = outcome(waitForTask(c.vocabularyCatalogPage(VocabularyDifficulty::beginner, 0)));
        } else if (which == "audio") {
            // An empty source will do, because the handler sends the prepared body whatever the
            // request says.
            result = outcome(waitForTask(c.vocabularyAudio({}, VocabularySpeechTarget::englishTerm)));
        } else {
            result = outcome(waitForTask(c.sorrelChat("", {message(AIChatMessage::Role::user, "Hi")}, "chat")));
        }
        // Stops the whole test if a bad answer was accepted, so that error() is not called on a
        // success.
        ASSERT_FALSE(result.ok());
        const auto* error = std::get_if<JSONDecodingError>(&result.error());
        ASSERT_NE(error, nullptr) << errorDescription(result.error());
        EXPECT_EQ(error->kind, kind) << error->detail;
    }

    // A page with its optional members absent or null, a card without a source.
    body = R"({"revision":"r9","nextOffset":null,"cards":[{"englishWord":"a","japaneseTranslation":"b",
        "japaneseReading":"c","englishSentence":"d","japaneseSentence":"e"}]})";
    const auto last = waitForTask(c.vocabularyCatalogPage(VocabularyDifficulty::beginner, 0));
    ASSERT_TRUE(last.ok());
    EXPECT_FALSE(last.value().nextOffset);
    ASSERT_EQ(last.value().cards.size(), 1u);
    EXPECT_FALSE(last.value().cards[0].catalogSource);
}

// Three failures that do not come from a server's error text: an answer over the size limit, a
// refused connection, and a response that is not HTTP. The first two must arrive as the HttpError
// itself, not wrapped in a hosted-service error.
TEST_F(HostedClientTest, OversizedAnswersAndTransportFailuresArePassedOn)
{
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    // The secret alone is as long as the whole answer may be, so the members around it push the
    // body over the limit. The JSON is otherwise well formed and complete, which leaves the size
    // as the reason for refusal.
    m_peer.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{200, {},
            R"({"clientSecret":")" + std::string(HostedServiceClient::maximumResponseBytes, 'a')
                + R"(","webSocketURL":"wss://v.example","expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":9})"};
    });
    const auto tooLarge = waitForTask(client().createManagedVoiceSession(AIRealtimeVoiceSelection::xAI));
    ASSERT_FALSE(tooLarge.ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(tooLarge.error()));
    EXPECT_EQ(std::get<HttpError>(tooLarge.error()).kind, HttpError::Kind::responseTooLarge);

    // Nothing listens at the port: the transport's error, unchanged.
    const auto refused
        = waitForTask(makeHostedClient(HostedServiceEnvironment::sandbox, "http://127.0.0.1:1", m_keychain, m_transport)
                          .createManagedVoiceSession(AIRealtimeVoiceSelection::xAI));
    ASSERT_FALSE(refused.ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(refused.error()));
    EXPECT_EQ(std::get<HttpError>(refused.error()).kind, HttpError::Kind::connectionFailed);

    // An answer that does not come from an HTTP server.
    auto fake = std::make_shared<FakeHttpTransport>();
    // The body is a valid session, so the expected invalidResponse has to come from the isHttp
    // flag and not from a decoding failure.
    HttpResponse notHttp;
    notHttp.isHttp = false;
    notHttp.body = voiceReply;
    // The response has to be queued before the operation runs, as the fake transport answers from
    // what it was given.
    fake->enqueue(notHttp);
    const auto invalid
        = waitForTask(makeHostedClient(HostedServiceEnvironment::sandbox, "https://hosted.example", m_keychain, fake)
                          .createManagedVoiceSession(AIRealtimeVoiceSelection::xAI));
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(hostedErrorOf(invalid.error()), HostedServiceError(HostedServiceError::Case::invalidResponse));
    // The fake transport also records what it was asked to send, which lets the full address and
    // the timeout be checked without a network.
    EXPECT_EQ(fake->requests().at(0).url, "https://hosted.example/api/halvane/ai/voice/session");
    EXPECT_EQ(fake->requests().at(0).timeout, std::chrono::seconds(30));
}

// A relay that sends a byte now and then never lets the idle limit strike; the whole-answer limit
// ends the request and says why.
TEST_F(HostedClientTest, ATricklingAnswerEndsAtTheReplyLimit)
{
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    // At one byte every 100 ms, 200 bytes take about 20 seconds, far beyond the one-second limit
    // given to the client below, while the gap between bytes stays short.
    quillfen::testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 200, .chunkBytes = 1, .interval = std::chrono::milliseconds(100)});
    ASSERT_TRUE(trickle.listening());
    const HostedServiceClient relay = quillfen::testing::makeHostedClient(
        HostedServiceEnvironment::sandbox, trickle.httpUrl(""), m_keychain, m_transport, std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    const auto reply = waitForTask(relay.sorrelChat("Be brief.", {message(AIChatMessage::Role::user, "Hi")}, "chat"));
    // Five seconds leaves a slow machine ample room over the one-second limit, yet is well short
    // of the 20 seconds the full answer would take. Passing therefore means that the answer was
    // cut off and not read to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(reply.ok());
    // The limit is part of the message, in the singular for one second; another limit in this test
    // would need another text.
    EXPECT_EQ(errorDescription(reply.error()), "The reply did not finish within 1 second, so it was stopped.");
    // The server sees the connection close once the transport has dropped it.
    quillfen::testing::runEventsWhile([&trickle] { return !trickle.cutOff(); });
    EXPECT_TRUE(trickle.cutOff());
}

// Cancels at two different moments, during the transfer and after it, and expects the same
// HttpError kind for both, so a caller need not tell them apart.
TEST_F(HostedClientTest, CancellationEndsTheRequestWithoutAnAnswer)
{
    storeKnownIdentity(*m_keychain, HostedServiceEnvironment::sandbox);
    // During the transfer: the peer never answers and the caller gives up.
    m_peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "", true}; });
    CancellationSource during;
    // A zero timer fires only once the event loop runs, so the cancellation arrives after the
    // operation below has been started and not before it.
    QTimer::singleShot(0, [&during] { during.cancel(); });
    const auto aborted = waitForTask(client().createManagedVoiceSession(AIRealtimeVoiceSelection::xAI, during.token()));
    ASSERT_FALSE(aborted.ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(aborted.error()));
    EXPECT_EQ(std::get<HttpError>(aborted.error()).kind, HttpError::Kind::cancelled);

    // After the transfer: a complete, valid answer arrives but the task was cancelled meanwhile.
    auto fake = std::make_shared<FakeHttpTransport>();
    CancellationSource after;
    // Cancels from inside the transport and then returns a complete 200 answer. The token has to
    // be looked at again after the transfer, or this answer would be delivered as a success.
    fake->setHandler([&after](const HttpRequest&) -> HttpResult {
        after.cancel();
        HttpResponse response;
        response.statusCode = 200;
        response.body = voiceReply;
        return response;
    });
    const auto late
        = waitForTask(makeHostedClient(HostedServiceEnvironment::sandbox, "https://hosted.example", m_keychain, fake)
                          .createManagedVoiceSession(AIRealtimeVoiceSelection::xAI, after.token()));
    ASSERT_FALSE(late.ok());
    ASSERT_TRUE(std::holds_alternative<HttpError>(late.error()));
    EXPECT_EQ(std::get<HttpError>(late.error()).kind, HttpError::Kind::cancelled);
}

// Covers two ways an identity can fail: a stored record with unusable content, and a keychain that
// refuses to be read. In both cases the error must reach the caller and no request may go out.
TEST_F(HostedClientTest, IdentityFailuresEndTheOperationBeforeAnythingIsSent)
{
    // The record is the known identity with a "=" added to its secret, so it is found but does not
    // pass validation. It must be reported and not quietly replaced by a new identity. The account
    // name has to match the one used for the sandbox, or the client would find nothing and create
    // its own.
    m_keychain->store(HostedServiceKeychainStore::defaultService, "sandbox-device-credential-v1",
        quillfen::testing::storedIdentityText(
            quillfen::testing::knownInstallationID, std::string(knownDeviceSecret) + "="));
    for (const auto& [name, operation] : allOperations()) {
        SCOPED_TRACE(name);
        const auto result = operation(client());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(hostedErrorOf(result.error()), HostedServiceError(HostedServiceError::Case::invalidStoredCredential));
    }
    // The faulty record is still stored, but the read itself now fails, so the error changes from
    // invalidStoredCredential to the keychain error with its status, -25293.
    m_keychain->failRead = keychainStatus::authFailed;
    const auto locked = allOperations()[0].second(client());
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(hostedErrorOf(locked.error()), HostedServiceError::keychain(-25293));
    // Checked at the end so that it covers the loop and the locked keychain together.
    EXPECT_TRUE(m_peer.requests().empty());
}

// Checks how the base address and a path are joined: exactly one slash between them, whether the
// base, the path, both or neither brings one, and any path in the base is kept.
TEST(HostedServiceConfiguration, RequestAddressesAppendThePathOnce)
{
    // The keychain is null because building an address needs only the base; nothing is sent
    // through this client.
    const auto at = [](std::string base) {
        return HostedServiceClient(HostedServiceConfiguration{std::move(base), HostedServiceEnvironment::sandbox},
            nullptr, std::make_shared<FakeHttpTransport>());
    };
    EXPECT_EQ(
        at("https://hosted.example").url("api/halvane/vocabulary"), "https://hosted.example/api/halvane/vocabulary");
    EXPECT_EQ(
        at("https://hosted.example").url("/api/halvane/vocabulary"), "https://hosted.example/api/halvane/vocabulary");
    EXPECT_EQ(at("https://hosted.example/").url("/api/halvane/ai/chat"), "https://hosted.example/api/halvane/ai/chat");
    // The "v2" segment survives: the path is appended to the base and does not replace the path
    // already there.
    EXPECT_EQ(at("https://hosted.example/v2/").url("api/halvane/vocabulary"),
        "https://hosted.example/v2/api/halvane/vocabulary");
}

// Checks the table of settings first, through a function that takes them as arguments, and then
// the same rules through the real environment variables.
TEST(HostedServiceConfiguration, SettingsSelectTheEnvironmentAndAddress)
{
    using E = HostedServiceEnvironment;
    // Taken from the code and not written out, so the table does not depend on which address the
    // build uses.
    const std::string build = HostedServiceConfiguration::buildBaseURL();
    struct Case {
        std::optional<std::string> environment;
        std::optional<std::string> url;
        HostedServiceConfiguration expected;
    };
    // Environment names match exactly, so "Live" and "production" disable the service. An unset or
    // empty address falls back to that of the build. Plain http is accepted for a loopback host
    // only, and an address with credentials or a query is refused. A refused address still appears
    // in the result, but the environment becomes disabled, which is what stops requests.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {build, E::disabled}},
        {"sandbox", std::nullopt, {build, E::sandbox}},
        {"live", std::nullopt, {build, E::live}},
        {"Live", std::nullopt, {build, E::disabled}},
        {"production", std::nullopt, {build, E::disabled}},
        {"", std::nullopt, {build, E::disabled}},
        {"sandbox", "http://127.0.0.1:8080", {"http://127.0.0.1:8080", E::sandbox}},
        {"sandbox", "http://[::1]:8080/base", {"http://[::1]:8080/base", E::sandbox}},
        {"live", "https://hosted.example", {"https://hosted.example", E::live}},
        {"live", "", {build, E::live}},
        // Never send the identity in the clear to another machine, nor to an address that is no address.
        {"live", "http://hosted.example", {"http://hosted.example", E::disabled}},
        {"sandbox", "ftp://127.0.0.1", {"ftp://127.0.0.1", E::disabled}},
        {"sandbox", "not a url", {"not a url", E::disabled}},
        {"sandbox", "https://user:pw@hosted.example", {"https://user:pw@hosted.example", E::disabled}},
        {"sandbox", "https://hosted.example?x=1", {"https://hosted.example?x=1", E::disabled}},
    };
    for (const auto& entry : cases) {
        // Prints an unset value differently from an empty one, as the two are separate cases in
        // the table.
        SCOPED_TRACE(entry.environment.value_or("(unset)") + " " + entry.url.value_or("(unset)"));
        EXPECT_EQ(HostedServiceConfiguration::resolve(entry.environment, entry.url), entry.expected);
    }
    EXPECT_EQ(HostedServiceConfiguration::buildEnvironment(), E::disabled);
    EXPECT_TRUE(build.starts_with("https://"));

    // The process's variables, read anew on every call.
    ::setenv("HALVANE_HOSTED_ENVIRONMENT", "sandbox", 1);
    ::setenv("HALVANE_HOSTED_SERVICE_URL", "http://localhost:9", 1);
    // Uses the name localhost, where the table uses numeric loopback addresses; plain http is
    // accepted for it as well.
    EXPECT_EQ(HostedServiceConfiguration::current(), (HostedServiceConfiguration{"http://localhost:9", E::sandbox}));
    ::unsetenv("HALVANE_HOSTED_SERVICE_URL");
    ::unsetenv("HALVANE_HOSTED_ENVIRONMENT");
    // Both variables were removed just above, so this shows the fallback to the build's values. It
    // also matters for later tests, since environment variables belong to the whole process.
    EXPECT_EQ(HostedServiceConfiguration::current(), (HostedServiceConfiguration{build, E::disabled}));
}

// Checks the names of the environments in both directions, so that a name written out reads back
// as the same value, and the exact wording of the error texts.
TEST(HostedServiceConfiguration, EnvironmentsAndErrorTexts)
{
    for (const auto& [environment, raw] :
        std::vector<std::pair<HostedServiceEnvironment, std::string>>{{HostedServiceEnvironment::disabled, "disabled"},
            {HostedServiceEnvironment::sandbox, "sandbox"}, {HostedServiceEnvironment::live, "live"}}) {
        EXPECT_EQ(rawValue(environment), raw);
        EXPECT_EQ(hostedServiceEnvironmentFromRawValue(raw), environment);
    }
    // "test" is what the billing header says for the sandbox, but it is not a name of an
    // environment and must not be accepted as one.
    EXPECT_FALSE(hostedServiceEnvironmentFromRawValue("test"));
    EXPECT_EQ(HostedServiceError::keychain(-25299).errorDescription(),
        "Zentrova could not access its device credential in keyring (-25299).");
    EXPECT_EQ(HostedServiceError(HostedServiceError::Case::invalidResponse).errorDescription(),
        "The Zentrova service returned an invalid response.");
    // An empty server text stays empty here. The general text for answers without a usable error
    // is chosen before this error is made, not in its description.
    EXPECT_EQ(HostedServiceError::server("").errorDescription(), "");
}

} // namespace hostedclient
