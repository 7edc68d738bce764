/*
 * Checks how a provider's reply body becomes either chat text or a tool-call envelope, and how
 * failures become errors with fixed texts. Several tests are tables: a row names a stored reply or
 * a function call and the outcome it must have, and a loop runs the rows, with SCOPED_TRACE naming
 * the one that failed. Tool calls from either reply format end up in the same halvane_tool JSON,
 * which the workspace parser must accept. The last test covers the checks made on the HTTP
 * response of an image request.
 */
#include "Quillfen/AIChat/AIProviderReply.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"

#include "AIChatTestSupport.h"

using namespace quillfen;
using quillfen::testing::aichatFixture;
using quillfen::testing::chatErrorOf;
using quillfen::testing::decodingErrorOf;

namespace {

// Table rows fill the members by position, so their order matters: {{}, {}, {}, X} sets chatError,
// and one more {} before X sets decoding. A row that succeeds sets text or envelope; a row that
// fails sets one of the last two.
struct Expected {
    std::optional<std::string> text = {}; // reply text (when the parse succeeds)
    std::optional<nlohmann::json> envelope = {}; // or the envelope the text holds
    std::optional<AIChatTokenUsage> usage = {};
    std::optional<AIChatError::Case> chatError = {}; // or the chat error
    std::optional<JSONDecodingError::Kind> decoding = {}; // or the decoding error
};

} // namespace

TEST(AIProviderReply, RecordedRepliesTable)
{
    // The provider picks the format and the body does not: the last row reads an Anthropic reply
    // as OpenAI and ends in keyNotFound, while xAI shares the OpenAI format. The total of an
    // OpenAI reply is taken as given, so 10 and 5 may stand beside 99; the Anthropic totals are
    // sums, such as 7 + 3 = 10.
    const std::vector<std::tuple<std::string, AIProvider, Expected>> table{
        {"openai_text.json", AIProvider::openAI, {"The forecast looks dry.", {}, AIChatTokenUsage{1200, 34, 1234}}},
        {"openai_tool_calls.json", AIProvider::xAI,
            {{}, nlohmann::json::parse(R"({"halvane_tool": {"action": "search_user_memories", "query": "passport"}})"),
                AIChatTokenUsage{10, 5, 99}}},
        {"openai_empty_tool_calls.json", AIProvider::openAI, {"Plain answer"}},
        {"openai_no_choices_member.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::keyNotFound}},
        {"openai_empty_choices.json", AIProvider::openAI, {{}, {}, {}, AIChatError::Case::emptyResponse}},
        {"openai_null_content.json", AIProvider::xAI, {{}, {}, {}, AIChatError::Case::emptyResponse}},
        {"openai_usage_without_total.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::keyNotFound}},
        {"openai_empty_arguments.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::dataCorrupted}},
        {"openai_unknown_function.json", AIProvider::openAI, {{}, {}, {}, AIChatError::Case::invalidResponse}},
        {"openai_content_wrong_type.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::typeMismatch}},
        {"anthropic_text_blocks.json", AIProvider::anthropic,
            {"First part.\nSecond part.", {}, AIChatTokenUsage{10, 5, 15}}},
        {"anthropic_tool_use_after_text.json", AIProvider::anthropic,
            {{}, nlohmann::json::parse(R"({"halvane_tool": {"action": "read_app_data", "scope": "weather"}})"),
                AIChatTokenUsage{7, 3, 10}}},
        {"anthropic_incomplete_tool_use.json", AIProvider::anthropic, {"Here is what I found."}},
        {"anthropic_incomplete_tool_use_no_text.json", AIProvider::anthropic,
            {{}, {}, {}, AIChatError::Case::emptyResponse}},
        {"anthropic_usage_missing_output.json", AIProvider::anthropic,
            {{}, {}, {}, {}, JSONDecodingError::Kind::keyNotFound}},
        {"anthropic_block_without_type.json", AIProvider::anthropic,
            {{}, {}, {}, {}, JSONDecodingError::Kind::keyNotFound}},
        {"anthropic_usage_overflow.json", AIProvider::anthropic, {{}, {}, {}, AIChatError::Case::invalidResponse}},
        {"malformed_truncated.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::dataCorrupted}},
        {"malformed_truncated.json", AIProvider::anthropic, {{}, {}, {}, {}, JSONDecodingError::Kind::dataCorrupted}},
        {"anthropic_text_blocks.json", AIProvider::openAI, {{}, {}, {}, {}, JSONDecodingError::Kind::keyNotFound}},
    };
    for (const auto& [fixture, provider, expected] : table) {
        SCOPED_TRACE(fixture);
        const auto reply = parseProviderReply(aichatFixture("replies/" + fixture), provider);
        if (expected.chatError || expected.decoding) {
            ASSERT_FALSE(reply.ok());
            if (expected.chatError) {
                ASSERT_TRUE(chatErrorOf(reply.error()));
                EXPECT_EQ(chatErrorOf(reply.error())->kind, *expected.chatError);
            } else {
                ASSERT_TRUE(decodingErrorOf(reply.error()));
                EXPECT_EQ(decodingErrorOf(reply.error())->kind, *expected.decoding);
            }
            continue;
        }
        ASSERT_TRUE(reply.ok()) << errorDescription(reply.error());
        // The envelope is compared as JSON so that member order and spacing do not matter, then
        // handed to the workspace parser to show that the text can be used as a tool call.
        if (expected.envelope) {
            EXPECT_EQ(nlohmann::json::parse(reply.value().text), *expected.envelope);
            EXPECT_TRUE(AIWorkspaceToolEnvelope::parse(reply.value().text));
        } else {
            EXPECT_EQ(reply.value().text, *expected.text);
        }
        // This also runs for rows without usage: there the reply must yield std::nullopt, not zero
        // counts.
        EXPECT_EQ(reply.value().usage, expected.usage);
    }
}

TEST(AIProviderReply, HostileBodiesFailWithoutHarm)
{
    // The brackets are balanced, so the depth of 200,000 is the one thing wrong with this body.
    // Code that recursed once per level could run out of stack; the call must return a decoding
    // error instead.
    const std::string deep = R"({"content": [{"type": "tool_use", "name": "list_user_memories", "input": {"a": )"
        + std::string(200000, '[') + std::string(200000, ']') + "}}]}";
    const auto nested = parseProviderReply(deep, AIProvider::anthropic);
    ASSERT_FALSE(nested.ok());
    EXPECT_TRUE(decodingErrorOf(nested.error()));

    // The bytes 0xFF and 0xFE cannot occur in UTF-8. The JSON around them is well formed, so the
    // refusal comes from the string's content.
    const auto invalidUtf8
        = parseProviderReply("{\"choices\":[{\"message\":{\"content\":\"\xff\xfe\"}}]}", AIProvider::openAI);
    ASSERT_FALSE(invalidUtf8.ok());
    EXPECT_TRUE(decodingErrorOf(invalidUtf8.error()));

    // Size alone is no reason to refuse: a text of 8 MiB, 8,388,608 bytes, must come back whole.
    const std::string huge = R"({"choices":[{"message":{"content":")" + std::string(8 * 1024 * 1024, 'a') + R"("}}]})";
    const auto big = parseProviderReply(huge, AIProvider::openAI);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.value().text.size(), 8u * 1024u * 1024u);
}

// A tool call's arguments with an array longer than any tool takes are refused as they are read, from
// either provider, before a tree of them is built; an array of the longest size a tool takes is read.
TEST(AIProviderReply, ToolArgumentsWithTooLongAnArrayAreRefusedWhileReading)
{
    // Writes count copies of element as a JSON array, so 3 and "0" give [0,0,0]; the first copy
    // gets no comma.
    const auto elements = [](std::size_t count, const std::string& element) {
        std::string list = "[";
        for (std::size_t i = 0; i < count; ++i)
            list += (i == 0 ? "" : ",") + element;
        return list + "]";
    };
    // The two formats carry arguments differently. Anthropic's input is JSON nested in the reply,
    // while the other format holds a string of JSON text, escaped here by dump(), that has to be
    // parsed a second time. The array limit therefore has to hold in both the outer and the inner
    // read.
    const auto reply = [](AIProvider provider, const std::string& name, const std::string& arguments) {
        if (provider == AIProvider::anthropic)
            return R"({"content": [{"type": "tool_use", "name": ")" + name + R"(", "input": )" + arguments + "}]}";
        const nlohmann::json call{{"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
        return nlohmann::json{{"choices", {{{"message", {{"content", nullptr}, {"tool_calls", {call}}}}}}}}.dump();
    };
    const std::string note = R"({"beat": 0, "duration": 1, "note": 60})";
    struct Case {
        const char* what;
        std::string name;
        std::string arguments;
        bool refusedWhileReading;
    };
    // The longest accepted array has 50,000 elements: 50,001 is one too many. The module rows put
    // the list one level deeper and under another name, so the limit is not tied to the notes
    // member.
    const std::vector<Case> cases{
        {"50,001 notes", "play_halvane_synth_sequence", R"({"notes": )" + elements(50'001, note) + "}", true},
        {"60,000 numbers in a module command", "control_halvane_module",
            R"({"module": "clock", "command": "show", "arguments": {"list": )" + elements(60'000, "0") + "}}", true},
        {"50,000 numbers in a module command", "control_halvane_module",
            R"({"module": "clock", "command": "show", "arguments": {"list": )" + elements(50'000, "0") + "}}", false},
    };
    for (const AIProvider provider : {AIProvider::anthropic, AIProvider::openAI}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (provider == AIProvider::anthropic ? " (Anthropic)" : " (OpenAI)"));
            const auto parsed = parseProviderReply(reply(provider, c.name, c.arguments), provider);
            if (!c.refusedWhileReading) {
                ASSERT_TRUE(parsed.ok()) << errorDescription(parsed.error());
                // Finding the member in the text shows that the long list was passed on and not
                // dropped.
                EXPECT_NE(parsed.value().text.find("\"list\""), std::string::npos);
                continue;
            }
            ASSERT_FALSE(parsed.ok());
            const auto decoding = decodingErrorOf(parsed.error());
            ASSERT_TRUE(decoding) << errorDescription(parsed.error());
            // The exact detail tells this refusal from other decoding errors, such as broken
            // syntax, which would also satisfy the check above.
            EXPECT_EQ(decoding->detail, "The JSON text has too long an array.");
        }
    }
}

TEST(AIProviderReply, FunctionCallsMapOntoTheEnvelope)
{
    // For a refused row, appControlMessage, when set, demands an AIAppControlError with exactly
    // that payload. Left null, either a chat invalidResponse or an AIAppControlError with whatever
    // payload is accepted.
    struct Case {
        const char* name;
        const char* arguments;
        const char* envelope; // nullptr: refused
        const char* appControlMessage = nullptr;
    };
    // A title of the wrong type is dropped, while a content that is missing or of the wrong type
    // refuses the call; an empty content still counts as present. Values pass through as they are,
    // so " Calculator" keeps its space. Control arguments that are missing or not an object become
    // {}. Some functions are shorthand for control_app with a fixed module and command, and one
    // renames a member: preview_seconds becomes seconds. Function names match by exact case, so
    // Append_User_Memory is refused.
    const std::vector<Case> cases{
        {"append_user_memory", R"({"content": "Passport expires in May", "title": "Passport"})",
            R"({"action": "append_user_memory", "content": "Passport expires in May", "title": "Passport"})"},
        {"append_user_memory", R"({"content": "", "title": 5})", R"({"action": "append_user_memory", "content": ""})"},
        {"append_user_memory", R"({"content": 5})", nullptr},
        {"append_user_memory", R"({})", nullptr},
        {"list_user_memories", R"({"ignored": true})", R"({"action": "list_user_memories"})"},
        {"search_user_memories", R"({"query": "dentist"})",
            R"({"action": "search_user_memories", "query": "dentist"})"},
        {"search_user_memories", R"({"query": null})", nullptr},
        {"read_halvane_data", R"({"scopes": ["moon", "Tides"]})",
            R"({"action": "read_app_data", "scopes": ["moon", "Tides"]})"},
        {"read_halvane_data", R"({})", nullptr, "Supply scope or scopes from the available app-data scopes"},
        {"control_halvane_module", R"({"module": " Calculator", "command": "press ", "arguments": {"key": "7"}})",
            R"({"action": "control_app", "module": " Calculator", "command": "press ", "arguments": {"key": "7"}})"},
        {"control_halvane_module", R"({"module": "clock", "command": "show"})",
            R"({"action": "control_app", "module": "clock", "command": "show", "arguments": {}})"},
        {"control_halvane_module", R"({"module": "clock", "command": "show", "arguments": [1]})",
            R"({"action": "control_app", "module": "clock", "command": "show", "arguments": {}})"},
        {"control_halvane_module", R"({"module": "clock"})", nullptr},
        {"play_halvane_synth_sequence", R"({"notes": [{"beat": 0, "duration": 1, "note": 60}]})",
            R"({"action": "control_app", "module": "synthesizer", "command": "play_sequence",
             "arguments": {"notes": [{"beat": 0, "duration": 1, "note": 60}]}})"},
        {"play_halvane_synth_sequence", R"({"record_system_audio": "yes"})", nullptr,
            "record_system_audio must be true or false"},
        {"play_halvane_synth_preset", R"({"preset": "chords"})", nullptr},
        {"play_halvane_podcast", R"({"show": "Daily"})",
            R"({"action": "control_app", "module": "podcasts", "command": "play_requested", "arguments": {"show": "Daily"}})"},
        {"inspect_halvane_video_timeline", R"({"preview_seconds": 2})",
            R"({"action": "control_app", "module": "videoEditor", "command": "preview_and_inspect", "arguments": {"seconds": 2}})"},
        {"align_halvane_video_to_beats", R"({})",
            R"({"action": "control_app", "module": "videoEditor", "command": "align_to_beats", "arguments": {}})"},
        {"Append_User_Memory", R"({"content": "x"})", nullptr},
        {"write_file", R"({"content": "x"})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
        const auto text = workspaceToolCallFromArgumentsJSON(c.name, c.arguments);
        if (c.envelope == nullptr) {
            ASSERT_FALSE(text.ok());
            if (c.appControlMessage != nullptr) {
                ASSERT_TRUE(std::holds_alternative<AIAppControlError>(text.error()));
                EXPECT_EQ(std::get<AIAppControlError>(text.error()).payload, c.appControlMessage);
            } else if (!std::holds_alternative<AIAppControlError>(text.error())) {
                ASSERT_TRUE(chatErrorOf(text.error()));
                EXPECT_EQ(chatErrorOf(text.error())->kind, AIChatError::Case::invalidResponse);
            }
            continue;
        }
        ASSERT_TRUE(text.ok()) << errorDescription(text.error());
        // The table leaves out the halvane_tool wrapper, so it is added here before the
        // comparison.
        EXPECT_EQ(
            nlohmann::json::parse(text.value()), nlohmann::json({{"halvane_tool", nlohmann::json::parse(c.envelope)}}));
    }
    // Valid JSON that is not an object is a decoding error, unlike the refusals in the table, even
    // for a function that needs no arguments.
    const auto notObject = workspaceToolCallFromArgumentsJSON("list_user_memories", "[]");
    ASSERT_FALSE(notObject.ok());
    EXPECT_TRUE(decodingErrorOf(notObject.error()));
}

TEST(AIProviderReply, ProviderErrorMessagesAndTheirTexts)
{
    // An empty message and a missing one are kept apart: "" when the provider sent an empty
    // message, std::nullopt when no message can be read. A body that is not a JSON object, such as
    // [1,2], gives std::nullopt too and must not throw.
    EXPECT_EQ(
        providerErrorMessage(aichatFixture("replies/error_with_message.json")), "Rate limit reached for requests");
    EXPECT_EQ(providerErrorMessage(aichatFixture("replies/error_message_is_string.json")), std::nullopt);
    EXPECT_EQ(providerErrorMessage(aichatFixture("replies/error_empty_message.json")), "");
    EXPECT_EQ(providerErrorMessage(aichatFixture("replies/error_not_json.txt")), std::nullopt);
    EXPECT_EQ(providerErrorMessage("[1,2]"), std::nullopt);

    // In the description the distinction ends: an empty message and no message both fall back to
    // the text with the status alone, so no sentence stops at a bare colon.
    EXPECT_EQ(AIChatError::providerError(429, "Rate limit reached for requests").errorDescription(),
        "Provider error 429: Rate limit reached for requests");
    EXPECT_EQ(AIChatError::providerError(429, "").errorDescription(), "The AI provider returned error 429.");
    EXPECT_EQ(AIChatError::providerError(429, std::nullopt).errorDescription(), "The AI provider returned error 429.");

    using C = AIChatError::Case;
    // A plain case converts to an AIChatError; the first row uses a factory because its text names
    // the provider.
    const std::vector<std::pair<AIChatError, std::string>> texts{
        {AIChatError::imageGenerationUnavailable(AIProvider::anthropic),
            "Image generation is not available with Anthropic. Use a connection that supports image generation."},
        {C::missingAPIKey, "Add an API key in Zentrova Settings first."},
        {C::missingModel, "Choose a model in Zentrova Settings first."},
        {C::emptyConversation, "Write a message before sending."},
        {C::invalidResponse, "The AI provider returned an invalid response."},
        {C::emptyResponse, "The AI provider returned an empty response."},
        {C::emptyImagePrompt, "Describe the image to generate."},
        {C::imagePromptTooLarge, "The image prompt is too large."},
        {C::invalidImageResponse, "The AI provider returned an invalid image response."},
        {C::generatedImageTooLarge, "The generated image is larger than Zentrova's 25 MB limit."},
        {C::visualAttachmentUnavailable, "The visual inspection attachment is unavailable or too large."},
        {C::workspaceToolLimit, "Zentrova stopped after too many consecutive local actions."},
    };
    for (const auto& [error, text] : texts) {
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_EQ(errorDescription(AIProviderError(error)), text);
    }
    // The detail "x" stays out of the text, which is a general sentence.
    EXPECT_EQ(errorDescription(AIProviderError(JSONDecodingError{JSONDecodingError::Kind::keyNotFound, "x"})),
        "The data couldn’t be read because it is missing.");
    // Both occurrences of the secret are replaced, not just the first.
    EXPECT_EQ(
        redactingSecret("bad key sk-abc123 given; sk-abc123", "sk-abc123"), "bad key [redacted] given; [redacted]");
}

TEST(AIProviderReply, ImageResponseCheck)
{
    const auto check = [](bool isHttp, const std::string& url, int status, const std::string& body) {
        HttpResponse response;
        response.isHttp = isHttp;
        response.finalUrl = url;
        response.statusCode = status;
        return validateImageHTTPResponse(response, body);
    };
    // The scheme is compared without regard to case, and an empty body is no objection.
    EXPECT_TRUE(check(true, "HTTPS://images.example/a", 200, "").ok());
    // Meant for failed results, as it reads error() and assumes a chat error inside.
    const auto kindOf = [](const Result<void, AIProviderError>& result) { return chatErrorOf(result.error())->kind; };
    EXPECT_EQ(kindOf(check(false, "https://images.example/a", 200, "")), AIChatError::Case::invalidResponse);
    EXPECT_EQ(kindOf(check(true, "http://images.example/a", 200, "")), AIChatError::Case::invalidImageResponse);
    // A loopback address gets no exception here, where no test peer has been set as a provider's
    // base URL.
    EXPECT_EQ(kindOf(check(true, "http://127.0.0.1:4/a", 200, "")), AIChatError::Case::invalidImageResponse);
    EXPECT_EQ(kindOf(check(true, "", 200, "")), AIChatError::Case::invalidImageResponse);
    // With an https URL the status decides, and the message read from the body is the one
    // providerErrorMessage gives for the same stored reply.
    const auto limited = check(true, "https://images.example/a", 429, aichatFixture("replies/error_with_message.json"));
    EXPECT_EQ(*chatErrorOf(limited.error()), AIChatError::providerError(429, "Rate limit reached for requests"));
    // A redirect says where it pointed (here the address asked, as no Location is given).
    EXPECT_EQ(*chatErrorOf(check(true, "https://x.example", 302, "").error()),
        AIChatError::providerError(302,
            "The service redirected the request to \u201chttps://x.example\u201d. Zentrova does not follow a "
            "redirect with your key: if the service has moved, give its new address in Settings \u2192 "
            "Desktop \u2192 Services \u2192 AI Chat."));
}
