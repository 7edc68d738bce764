// The voice errors' texts, the back ends and their requests, and the messages written to and read from
// the realtime services.

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/RealtimeVoice/AIRealtimeVoiceSelection.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceMessages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QByteArray>

namespace quillfen {
namespace {

using json = nlohmann::json;
using Case = XAIRealtimeVoiceError::Case;

// Covers three shapes of description: status alone, status with the service's text, and the
// service's text alone. A missing message and an empty one read the same, so the user never sees a
// dangling colon.
TEST(XAIRealtimeVoiceErrorTest, DescriptionsFillTheStatusAndKeepProviderTextsAsTheyCame)
{
    EXPECT_EQ(XAIRealtimeVoiceError::providerError(401, std::nullopt).errorDescription(),
        "The voice service returned error 401.");
    EXPECT_EQ(
        XAIRealtimeVoiceError::providerError(401, "").errorDescription(), "The voice service returned error 401.");
    // Directives such as %d and %@ inside a service's text must come out unchanged. If the text
    // were used as a format string instead of being inserted, they would be consumed.
    EXPECT_EQ(XAIRealtimeVoiceError::providerError(401, "Bad key %d %@").errorDescription(),
        "Voice service error 401: Bad key %d %@");
    EXPECT_EQ(XAIRealtimeVoiceError::providerMessage("50%s done %@").errorDescription(), "50%s done %@");
    EXPECT_EQ(XAIRealtimeVoiceError(Case::microphoneTimedOut).errorDescription(),
        "Zentrova started the microphone, but the system sent no audio. Reconnect or unmute the input device and try "
        "again.");
    EXPECT_EQ(XAIRealtimeVoiceError(Case::disconnected).errorDescription(), "Voice disconnected");
    EXPECT_EQ(XAIRealtimeVoiceError(Case::configurationTimedOut).errorDescription(),
        "The voice service did not finish configuring the session. Check your connection and try again.");
}

// Equality compares the whole payload, not just the kind of error. Later tests rely on this when
// they compare a returned error with one built by providerError or providerMessage.
TEST(XAIRealtimeVoiceErrorTest, ProviderErrorsAreEqualOnlyWithTheSameStatusAndMessage)
{
    EXPECT_NE(XAIRealtimeVoiceError::providerError(500, std::nullopt), XAIRealtimeVoiceError::providerError(500, "x"));
    EXPECT_NE(XAIRealtimeVoiceError::providerError(500, std::nullopt),
        XAIRealtimeVoiceError::providerError(501, std::nullopt));
    EXPECT_EQ(XAIRealtimeVoiceError::providerError(500, "x"), XAIRealtimeVoiceError::providerError(500, "x"));
    EXPECT_NE(XAIRealtimeVoiceError::providerMessage("a"), XAIRealtimeVoiceError::providerMessage("b"));
}

TEST(AIRealtimeVoiceSelectionTest, ModelAndProviderNamesReadAsTheirBackEnds)
{
    using S = AIRealtimeVoiceSelection;
    // The raw name has to match exactly: another realtime model name or a change of case gives
    // nullopt, not a default back end.
    EXPECT_EQ(aiRealtimeVoiceSelectionFromRaw("gpt-realtime-mini"), std::nullopt);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromRaw("GPT-LIVE-1"), std::nullopt);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromRaw("gpt-live-1"), S::openAILive);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromRaw("grok-voice-latest"), S::xAI);
    // "openai" is also the beginning of "openai-live", so a prefix match would confuse the two
    // back ends. Both must be matched as whole strings.
    EXPECT_EQ(aiRealtimeVoiceSelectionFromProvider("openai-live"), S::openAILive);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromProvider("openai"), S::openAI);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromProvider("xai"), S::xAI);
    EXPECT_EQ(aiRealtimeVoiceSelectionFromProvider("XAI"), std::nullopt);
}

class RealtimeVoiceRequestTest : public ::testing::Test {
protected:
    // Base addresses are set through static calls, so they outlast a single test. Without this
    // reset, the local address set in one test would turn up in the URLs that the others expect.
    void TearDown() override { AIProviderEndpoints::resetToDefaults(); }
};

TEST_F(RealtimeVoiceRequestTest, KeysAreTrimmedTheClientSecretIsNotAndEmptyKeysAreMissing)
{
    // An empty key and one made only of whitespace are the same case, because the key is trimmed
    // before it is checked for emptiness.
    for (const std::string blank : {"", "  \n\t "}) {
        const auto secret = clientSecretRequest(blank);
        ASSERT_FALSE(secret.ok());
        EXPECT_EQ(std::get<AIChatError>(secret.error()).kind, AIChatError::Case::missingAPIKey);
        ASSERT_FALSE(openAIWebSocketRequest(blank).ok());
    }
    // A line break inside a key would start a header of its own.
    for (const std::string broken : {"xai-a\r\nX-Evil: 1", "xai-a\nb"}) {
        // Trimming takes whitespace from the ends only, so a break in the middle survives it and
        // needs its own check. Both "\r\n" and a lone "\n" are refused, with a different error
        // from the one for a missing key.
        const auto secret = clientSecretRequest(broken);
        ASSERT_FALSE(secret.ok());
        EXPECT_EQ(std::get<AIChatError>(secret.error()).kind, AIChatError::Case::invalidAPIKey);
        const auto socket = openAIWebSocketRequest(broken);
        ASSERT_FALSE(socket.ok());
        EXPECT_EQ(std::get<AIChatError>(socket.error()).kind, AIChatError::Case::invalidAPIKey);
    }

    const auto secret = clientSecretRequest("  xai-key \n");
    ASSERT_TRUE(secret.ok());
    EXPECT_EQ(secret.value().method, "POST");
    EXPECT_EQ(secret.value().url, "https://api.x.ai/v1/realtime/client_secrets");
    EXPECT_EQ(secret.value().header("Authorization"), "Bearer xai-key");
    EXPECT_EQ(secret.value().header("Content-Type"), "application/json");
    // Comparing parsed values keeps the test independent of member order and spacing in the body.
    EXPECT_EQ(json::parse(secret.value().body), json::parse(R"({"expires_after":{"seconds":300}})"));
    EXPECT_EQ(secret.value().timeout, std::chrono::seconds(30));

    // The client secret is passed on untouched, unlike a key that a user types. "Bearer " followed
    // by " secret " therefore gives two spaces in the middle and one at the end.
    const auto xai = xAIWebSocketRequest(" secret ");
    ASSERT_TRUE(xai.ok());
    EXPECT_EQ(xai.value().url, "wss://api.x.ai/v1/realtime?model=grok-voice-latest");
    EXPECT_EQ(xai.value().header("Authorization"), "Bearer  secret ");
    // Authorization is the only header here; the JSON content type belongs to the POST request
    // above.
    EXPECT_EQ(xai.value().headers.size(), 1U);

    const auto openAI = openAIWebSocketRequest(" sk-1 ");
    ASSERT_TRUE(openAI.ok());
    EXPECT_EQ(openAI.value().url, "wss://api.openai.com/v1/realtime?model=gpt-realtime-2.1-mini");
    EXPECT_EQ(openAI.value().header("Authorization"), "Bearer sk-1");
}

TEST_F(RealtimeVoiceRequestTest, ALocalServiceIsReachedOverPlainWebSockets)
{
    // The scheme of the socket follows that of the base address: http gives ws, while the default
    // address in the test above gives wss. Host and port are kept, and the path and model are
    // appended.
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, "http://127.0.0.1:4567").ok());
    const auto request = openAIWebSocketRequest("sk");
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request.value().url, "ws://127.0.0.1:4567/v1/realtime?model=gpt-realtime-2.1-mini");
}

TEST_F(RealtimeVoiceRequestTest, ManagedAddressesMustBeSecureWithAHostAndNoCredentials)
{
    // One address for each reason to refuse: unencrypted ws to a remote host, a scheme that is not
    // a WebSocket one, a user name, a user name with password, no host, and text that is no URL.
    // They share one message, so the stream output names the address that failed.
    for (const std::string refused : {"ws://voice.example.com/session", "https://voice.example.com/session",
             "wss://user@voice.example.com/s", "wss://user:pw@voice.example.com/s", "wss:///path-only", "not a url"}) {
        const auto request = managedWebSocketRequest(refused, "secret");
        ASSERT_FALSE(request.ok()) << refused;
        EXPECT_EQ(std::get<XAIRealtimeVoiceError>(request.error()),
            XAIRealtimeVoiceError::providerMessage("Invalid managed Voice connection."))
            << refused;
    }
    const auto managed = managedWebSocketRequest("wss://voice.example.com/v1/live?session=abc", " s ");
    ASSERT_TRUE(managed.ok());
    // The query must survive, since it can carry the session that the address stands for.
    EXPECT_EQ(managed.value().url, "wss://voice.example.com/v1/live?session=abc");
    EXPECT_EQ(managed.value().header("Authorization"), "Bearer  s ");
    EXPECT_EQ(managed.value().timeout, std::chrono::seconds(60));
    // Plain ws is accepted for the loopback address, the exception to the first refused case
    // above.
    EXPECT_TRUE(managedWebSocketRequest("ws://127.0.0.1:9000/live", "s").ok());
}

TEST(RealtimeVoiceReplyTest, TheClientSecretReplyGivesTheSecretOrTheServicesError)
{
    // One reply object is changed step by step, so each block depends on the fields left by the
    // one before it.
    HttpResponse reply;
    reply.statusCode = 200;
    reply.body = R"({"value":"ek_123","expires_at":99})";
    EXPECT_EQ(clientSecretFromReply(reply, "xai-key").value(), "ek_123");

    reply.statusCode = 401;
    reply.body = R"({"error":{"message":"Incorrect API key"}})";
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(clientSecretFromReply(reply, "xai-key").error()),
        XAIRealtimeVoiceError::providerError(401, "Incorrect API key"));
    // A service that quotes the key it was sent: the key, as sent (trimmed), is masked.
    reply.body = R"({"error":{"message":"Incorrect API key provided: xai-key-5e1d. Check it."}})";
    // The key is passed with whitespace around it, but the service quotes the trimmed form.
    // Searching for the untrimmed argument would find nothing and leave the key in a text shown to
    // the user.
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(clientSecretFromReply(reply, " xai-key-5e1d\n").error()),
        XAIRealtimeVoiceError::providerError(401, "Incorrect API key provided: [redacted]. Check it."));

    // The status goes back to 200 so that the bodies below reach the decoder; with 401 they would
    // end as provider errors. They cover a missing value, a value of the wrong type, a wrong top
    // level and text that is not JSON.
    reply.statusCode = 200;
    for (const std::string body : {R"({"secret":"x"})", R"({"value":7})", "[1]", "not json"}) {
        reply.body = body;
        const auto result = clientSecretFromReply(reply, "xai-key");
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_TRUE(std::holds_alternative<JSONDecodingError>(result.error())) << body;
    }

    // Status 200 and the body "not json" are still in place from the loop. Getting invalidResponse
    // instead of a decoding error shows that isHttp is checked before the body is read.
    reply.isHttp = false;
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(clientSecretFromReply(reply, "xai-key").error()),
        XAIRealtimeVoiceError(Case::invalidResponse));
}

TEST(RealtimeVoiceReplyTest, ProviderErrorMessagesAreReadNestedOrFlat)
{
    // An "error" object takes precedence, even when it has no message: {"code":3} gives nullopt
    // and does not fall back to "top". An "error" that is plain text does fall back to the outer
    // message. The last body nests 100,000 arrays, which must give no message without exhausting
    // the stack.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {R"({"error":{"message":"inner"},"message":"outer"})", "inner"},
        {R"({"message":"flat"})", "flat"},
        {R"({"error":"text","message":"top"})", "top"},
        {R"({"error":{"code":3},"message":"top"})", std::nullopt},
        {R"({"message":5})", std::nullopt},
        {R"([{"message":"in array"}])", std::nullopt},
        {"<html>502</html>", std::nullopt},
        {"", std::nullopt},
        {std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        // The body is cut to 60 characters so that a failure on the deeply nested case stays
        // readable.
        EXPECT_EQ(providerErrorMessage(body), expected) << body.substr(0, 60);
    }
}

json sessionOf(const std::string& text)
{
    // Returns a copy, because the parsed document is a temporary that ends with this statement. A
    // missing session makes at() throw, which fails the calling test.
    return json::parse(text).at("session");
}

// The result refers to an element inside tools, so tools must outlive it. A missing name throws,
// since there is no element to refer to.
const json& toolNamed(const json& tools, const std::string& name)
{
    for (const auto& tool : tools) {
        if (tool.at("name") == name) {
            return tool;
        }
    }
    throw std::runtime_error("no tool " + name);
}

TEST(RealtimeVoiceSessionConfigurationTest, TheXAIConfigurationCarriesTheSessionAndTheTenToolsInPriorityOrder)
{
    const auto text = makeSessionConfiguration("");
    ASSERT_TRUE(text.ok());
    const json message = json::parse(text.value());
    EXPECT_EQ(message.at("type"), "session.update");
    const json& session = message.at("session");
    // Empty instructions are still written as an empty string; the member is not left out.
    EXPECT_EQ(session.at("instructions"), "");
    EXPECT_EQ(session.at("voice"), "ara");
    EXPECT_EQ(session.at("reasoning"), json::parse(R"({"effort":"high"})"));
    const json& vad = session.at("turn_detection");
    // Equality in nlohmann::json treats 300 and 300.0 as the same number, so the written number
    // type needs checks of its own here and below.
    EXPECT_TRUE(vad.at("threshold").is_number_float());
    EXPECT_TRUE(vad.at("silence_duration_ms").is_number_integer());
    EXPECT_EQ(session.at("audio").at("input").at("format"), json::parse(R"({"type":"audio/pcm","rate":24000})"));
    EXPECT_TRUE(session.at("audio").at("output").at("format").at("rate").is_number_integer());
    EXPECT_EQ(session.at("audio").at("input").at("transcription").at("keyterms"),
        json::parse(R"(["Zentrova","xAI","Grok"])"));

    std::vector<std::string> names;
    for (const auto& tool : session.at("tools")) {
        EXPECT_EQ(tool.at("type"), "function");
        names.push_back(tool.at("name"));
    }
    // Comparing the whole vector fixes the order as well as the names, so adding, dropping or
    // moving a tool fails here.
    EXPECT_EQ(names,
        (std::vector<std::string>{"play_halvane_synth_sequence", "play_halvane_synth_preset", "play_halvane_podcast",
            "inspect_halvane_video_timeline", "align_halvane_video_to_beats", "append_user_memory",
            "list_user_memories", "search_user_memories", "read_halvane_data", "control_halvane_module"}));

    const json& tools = session.at("tools");
    const json& read = toolNamed(tools, "read_halvane_data").at("parameters");
    // Tools without mandatory arguments come in two shapes: this one has no "required" member,
    // while the three in the loop below carry an empty array. The difference is part of the
    // expected output.
    EXPECT_FALSE(read.contains("required"));
    EXPECT_EQ(read.at("properties").at("scope").at("enum").size(), 27U);
    EXPECT_EQ(read.at("properties").at("scope").at("enum").front(), "overview");
    EXPECT_EQ(read.at("properties").at("scopes").at("maxItems"), 6);
    for (const char* name : {"list_user_memories", "inspect_halvane_video_timeline", "align_halvane_video_to_beats"}) {
        EXPECT_EQ(toolNamed(tools, name).at("parameters").at("required"), json::array()) << name;
    }
    EXPECT_EQ(toolNamed(tools, "list_user_memories").at("parameters").at("properties"), json::object());
    const json& control = toolNamed(tools, "control_halvane_module").at("parameters");
    // The outer object accepts only its declared properties, while the nested "arguments" object
    // is open, so that its members can vary.
    EXPECT_EQ(control.at("additionalProperties"), false);
    EXPECT_EQ(control.at("properties").at("arguments").at("additionalProperties"), true);
    const json& inspect = toolNamed(tools, "inspect_halvane_video_timeline").at("parameters").at("properties");
    EXPECT_TRUE(inspect.at("preview_seconds").at("minimum").is_number_float());
    EXPECT_TRUE(inspect.at("preview_seconds").at("maximum").is_number_integer());
    EXPECT_FALSE(inspect.at("start").contains("maximum"));
    EXPECT_EQ(
        toolNamed(tools, "play_halvane_synth_preset").at("parameters").at("properties").at("preset").at("enum").size(),
        4U);
    EXPECT_TRUE(toolNamed(tools, "play_halvane_synth_sequence").at("parameters").is_object());
}

TEST(RealtimeVoiceSessionConfigurationTest, ToolDefinitionsAreTheConfigurationsToolsWhateverTheInstructions)
{
    const auto tools = voiceToolDefinitions();
    ASSERT_TRUE(tools.ok());
    // The quotes, the dash and the line break must be escaped or encoded properly, or the parse
    // inside sessionOf would throw. Copying into a json value matters too, as the session returned
    // by sessionOf is a temporary.
    const json configured = sessionOf(makeSessionConfiguration("Speak \"briefly\" — please.\n").value()).at("tools");
    EXPECT_EQ(json(tools.value()), configured);
    // An unknown name and a name that is not a string both get 10, the number of tools in the
    // list, and neither throws.
    EXPECT_EQ(voiceToolPriority(json::parse(R"({"name":"unknown"})")), 10);
    EXPECT_EQ(voiceToolPriority(json::parse(R"({"name":3})")), 10);
}

TEST(RealtimeVoiceSessionConfigurationTest, TheOpenAIConfigurationHasExactlyItsMembersAndTheSameTools)
{
    const auto text = openAISessionUpdateMessage("");
    ASSERT_TRUE(text.ok());
    const json message = json::parse(text.value());
    EXPECT_EQ(message.at("type"), "session.update");
    const json& session = message.at("session");
    // The seven are type, model, output_modalities, instructions, audio, tools and tool_choice.
    // The count catches an extra member that the separate comparisons would miss.
    EXPECT_EQ(session.size(), 7U);
    EXPECT_EQ(session.at("type"), "realtime");
    EXPECT_EQ(session.at("model"), "gpt-realtime-2.1-mini");
    EXPECT_EQ(session.at("output_modalities"), json::array({"audio"}));
    EXPECT_EQ(session.at("instructions"), "");
    EXPECT_EQ(session.at("tool_choice"), "auto");
    const json& input = session.at("audio").at("input");
    EXPECT_EQ(input.size(), 3U);
    EXPECT_EQ(input.at("transcription"), json::parse(R"({"model":"gpt-4o-mini-transcribe"})"));
    EXPECT_EQ(input.at("turn_detection"),
        json::parse(R"({"type":"server_vad","threshold":0.55,"prefix_padding_ms":300,"silence_duration_ms":700,
            "create_response":true,"interrupt_response":true})"));
    // The comparison above would also accept 300.0, so the integer form is checked separately.
    EXPECT_TRUE(input.at("turn_detection").at("prefix_padding_ms").is_number_integer());
    EXPECT_EQ(session.at("audio").at("output"),
        json::parse(R"({"format":{"type":"audio/pcm","rate":24000},"voice":"marin"})"));
    EXPECT_EQ(session.at("tools"), json(voiceToolDefinitions().value()));
}

TEST(RealtimeVoiceSessionConfigurationTest, InstructionsThatAreNotUTF8CannotBeWritten)
{
    // The byte 0xff cannot occur in UTF-8, so the JSON text cannot be produced. The failure has to
    // come back as an error result, not as an exception from the serializer.
    const auto result = makeSessionConfiguration(std::string("bad \xff byte"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(std::get<XAIRealtimeVoiceError>(result.error()), XAIRealtimeVoiceError(Case::invalidResponse));
}

TEST(RealtimeVoiceMessagesTest, InputAudioIsSentAsBase64)
{
    // Five bytes exercise both the alphabet and the padding: 00 80 ff becomes "AID/", and the
    // remaining 7f 01 becomes "fwE=". The slash tells the standard alphabet from the URL-safe one.
    // The odd length shows that bytes are encoded as they are, without being grouped into 16-bit
    // samples.
    const std::vector<std::uint8_t> pcm{0x00, 0x80, 0xff, 0x7f, 0x01};
    const json message = json::parse(inputAudioAppendMessage(pcm));
    EXPECT_EQ(message.size(), 2U);
    EXPECT_EQ(message.at("type"), "input_audio_buffer.append");
    EXPECT_EQ(message.at("audio"), "AID/fwE=");
    EXPECT_EQ(json::parse(inputAudioAppendMessage({})).at("audio"), "");
}

} // namespace
} // namespace quillfen
