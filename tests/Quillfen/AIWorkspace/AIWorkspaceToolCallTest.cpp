#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "tests/support/HeapPeak.h"

#include <gtest/gtest.h>

using namespace quillfen;
using Action = AIWorkspaceToolCall::Action;

TEST(AIWorkspaceToolEnvelope, FindsTheEnvelopeInRepliesOrReportsNone)
{
    const std::string envelope = R"({"halvane_tool": {"action": "list_workspace"}})";
    const std::vector<std::pair<std::string, bool>> cases{
        {envelope, true},
        {"  \n" + envelope + "\n ", true},
        {"Sure, here it is: " + envelope + " Let me know.", true},
        {"```json\n" + envelope + "\n```", true},
        {"Braces {like these} come first. " + envelope, false},
        {envelope + " " + envelope, false},
        {R"({"halvane_tool": {"action": "List_Workspace"}})", false},
        {R"({"halvane_tool": {"action": "delete_everything"}})", false},
        {R"({"tool": {"action": "list_workspace"}})", false},
        {"} nothing here {", false},
        {"", false},
        {R"({"halvane_tool": {"action": "read_file", "arguments": [1]}})", false},
        {R"({"halvane_tool": {"action": "read_file", "arguments": "x"}})", false},
        {R"({"halvane_tool": {"action": "read_app_data", "scopes": "weather"}})", false},
        {R"({"halvane_tool": {"action": "read_file", "project": 3}})", false},
        {R"({"halvane_tool": {"action": "control_app", "arguments": {"a": )" + std::string(100000, '[')
                + std::string(100000, ']') + "}}}",
            false},
    };
    for (const auto& [reply, found] : cases) {
        EXPECT_EQ(AIWorkspaceToolEnvelope::parse(reply).has_value(), found) << reply.substr(0, 120);
    }
    const auto parsed = AIWorkspaceToolEnvelope::parse(envelope);
    ASSERT_TRUE(parsed);
    AIWorkspaceToolCall expected;
    expected.action = Action::listWorkspace;
    EXPECT_EQ(parsed->tool, expected);
}

TEST(AIWorkspaceToolEnvelope, DecodesFieldsNullsAndArgumentKinds)
{
    const auto parsed = AIWorkspaceToolEnvelope::parse(R"({"other": 1, "halvane_tool": {
        "action": "control_app", "project": null, "module": "calculator", "command": "press", "unknown": true,
        "scopes": ["weather", "moon"],
        "arguments": {"n": 3, "flag": true, "list": ["a"], "none": null, "nested": {"x": 1.5}}}})");
    ASSERT_TRUE(parsed);
    const AIWorkspaceToolCall& call = parsed->tool;
    EXPECT_EQ(call.action, Action::controlApp);
    EXPECT_FALSE(call.project.has_value());
    EXPECT_EQ(call.module, "calculator");
    EXPECT_EQ(call.scopes, (std::vector<std::string>{"weather", "moon"}));
    ASSERT_TRUE(call.arguments);
    const auto& args = *call.arguments;
    EXPECT_EQ(args.at("n"), AIJSONValue::number(3.0));
    EXPECT_EQ(args.at("flag"), AIJSONValue::boolean(true));
    EXPECT_NE(args.at("flag"), AIJSONValue::number(1));
    EXPECT_EQ(args.at("list"), AIJSONValue::array({AIJSONValue::string("a")}));
    EXPECT_EQ(args.at("none"), AIJSONValue::null());
    EXPECT_EQ(args.at("nested"), AIJSONValue::object({{"x", AIJSONValue::number(1.5)}}));
}

TEST(AIWorkspaceToolEnvelope, EncodesOnlyPresentFieldsAndRoundTrips)
{
    AIWorkspaceToolCall call;
    call.action = Action::searchUserMemories;
    call.query = "holiday";
    const auto json = nlohmann::json::parse(AIWorkspaceToolEnvelope{call}.encodedText());
    EXPECT_EQ(
        json, nlohmann::json::parse(R"({"halvane_tool": {"action": "search_user_memories", "query": "holiday"}})"));

    AIWorkspaceToolCall full;
    full.action = Action::controlApp;
    full.module = "synthesizer";
    full.scopes = std::vector<std::string>{"a"};
    full.arguments = AIJSONValue::Object{{"notes", AIJSONValue::array({AIJSONValue::number(60)})}};
    full.title = "t";
    const auto again = AIWorkspaceToolEnvelope::parse(AIWorkspaceToolEnvelope{full}.encodedText());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tool, full);
    for (const auto action : allWorkspaceToolActions()) {
        EXPECT_EQ(workspaceToolActionFromRawValue(rawValue(action)), action);
    }
    EXPECT_EQ(allWorkspaceToolActions().size(), 17u);
}

TEST(AIJSONValue, NaNEqualsNothingAndKindsNeverMix)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(AIJSONValue::number(nan), AIJSONValue::number(nan));
    EXPECT_NE(AIJSONValue::boolean(false), AIJSONValue::number(0));
    EXPECT_NE(AIJSONValue::string("1"), AIJSONValue::number(1));
    EXPECT_EQ(AIJSONValue::fromJson(nlohmann::json::parse("[1, 2.5, true, null]")),
        AIJSONValue::array(
            {AIJSONValue::number(1), AIJSONValue::number(2.5), AIJSONValue::boolean(true), AIJSONValue::null()}));
}

TEST(AITextSupport, TrimsUnicodeSpaceAndCountsUserPerceivedCharacters)
{
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u00A0\u2028 \t hi there \r\n\u3000"), "hi there");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(characterCount("e\u0301🇯🇵a"), 3u);
    EXPECT_EQ(characterPrefix("e\u0301🇯🇵a", 2), "e\u0301🇯🇵");
    EXPECT_EQ(characterPrefix("abc", 10), "abc");
    EXPECT_EQ(lowercased("ÄBC"), "äbc");
}

TEST(AIJSONValue, AValueOfNoJSONKindIsUnsupported)
{
    const auto binary = nlohmann::json::binary({1, 2, 3});
    const auto decoded = AIJSONValue::decode(binary);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, JSONDecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decoded.error().detail, "Unsupported app-control JSON value.");

    nlohmann::json call = {{"action", "control_app"}, {"arguments", {{"nested", {{"blob", binary}}}}}};
    const auto read = AIWorkspaceToolCall::fromJson(call);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().detail, "Unsupported app-control JSON value.");
    EXPECT_EQ(AIJSONValue::decode(nlohmann::json::parse(R"({"a": [null, 1, "x", false]})")).value(),
        AIJSONValue::object({{"a",
            AIJSONValue::array({AIJSONValue::null(), AIJSONValue::number(1), AIJSONValue::string("x"),
                AIJSONValue::boolean(false)})}}));
}

// An envelope's array longer than any tool takes is refused as the text is read: no tree of a
// million notes is built only to be refused by the synthesizer afterwards.
TEST(AIWorkspaceToolEnvelope, AnOversizeArrayIsRefusedBeforeATreeIsBuilt)
{
    const auto envelope = [](std::size_t notes) {
        std::string text = R"({"halvane_tool": {"action": "control_app", "module": "synthesizer", )"
                           R"("command": "play_sequence", "arguments": {"notes": [)";
        for (std::size_t i = 0; i < notes; ++i) {
            text += i == 0 ? "60" : ",60";
        }
        return text + "]}}}";
    };
    const std::string allowed = envelope(maximumEnvelopeArrayLength);
    const auto parsed = AIWorkspaceToolEnvelope::parse(allowed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->tool.arguments->at("notes").asArray()->size(), maximumEnvelopeArrayLength);
    EXPECT_FALSE(AIWorkspaceToolEnvelope::parse(envelope(maximumEnvelopeArrayLength + 1)));

    const std::string million = envelope(1'000'000);
    long long peak = 0;
    {
        const quillfen::testing::HeapPeak heap;
        EXPECT_FALSE(AIWorkspaceToolEnvelope::parse(million));
        peak = heap.bytes();
    }
    if (quillfen::testing::HeapPeak::available()) {
        EXPECT_LT(peak, 4 * static_cast<long long>(million.size()));
    }
}
