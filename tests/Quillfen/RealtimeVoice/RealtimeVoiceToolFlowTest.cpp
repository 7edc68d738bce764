// Which function calls of a voice response are run, and the application tool call each becomes.

#include "Quillfen/RealtimeVoice/RealtimeVoiceToolFlow.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using json = nlohmann::json;
using Call = RealtimeVoiceToolFlow::Call;

// Builds the event that says a call's arguments are complete. The arguments are "{}" whatever the
// tool, and an empty responseID leaves the "response_id" key out altogether, so a test can send a
// call that names no response.
json argumentsDone(
    const std::string& responseID, const std::string& callID, const std::string& name = "read_halvane_data")
{
    json event{
        {"type", "response.function_call_arguments.done"}, {"name", name}, {"call_id", callID}, {"arguments", "{}"}};
    if (!responseID.empty()) {
        event["response_id"] = responseID;
    }
    return event;
}

// Builds the event that ends a response. Its output items carry no "arguments" key, and an empty
// id or a null status leaves that key out instead of sending an empty value.
json responseDone(const std::string& id, const std::vector<std::string>& outputCallIDs, const char* status = nullptr)
{
    json output = json::array();
    for (const auto& callID : outputCallIDs) {
        output.push_back({{"type", "function_call"}, {"name", "read_halvane_data"}, {"call_id", callID}});
    }
    json response{{"output", output}};
    if (!id.empty()) {
        response["id"] = id;
    }
    if (status != nullptr) {
        response["status"] = status;
    }
    return json{{"type", "response.done"}, {"response", response}};
}

// Keeps the order of the calls, so comparing the result checks the release order as well as the
// set.
std::vector<std::string> ids(const std::vector<Call>& calls)
{
    std::vector<std::string> out;
    for (const auto& call : calls) {
        out.push_back(call.callID);
    }
    return out;
}

TEST(RealtimeVoiceToolFlowTest, EachCallOfACompletedResponseIsReleasedOnceInOrder)
{
    RealtimeVoiceToolFlow flow;
    flow.receiveArgumentsDone(argumentsDone("r1", "a"));
    flow.receiveArgumentsDone(argumentsDone("r1", "a"));
    flow.receiveArgumentsDone(argumentsDone("r1", "b"));
    flow.receiveArgumentsDone(argumentsDone("", "e"));
    // Calls listed in the response's output come first, in its order (b, c); those only announced
    // beforehand follow in order of arrival (a, e). The second "a" adds nothing, "b" is released
    // once though it came both ways, and "e", which named no response, goes out with r1.
    EXPECT_EQ(
        ids(flow.completeResponse(responseDone("r1", {"b", "c"}))), (std::vector<std::string>{"b", "c", "a", "e"}));
    EXPECT_EQ(flow.pendingResponseCount(), 0U);
    // A repeated end of the same response releases nothing, because a and b are remembered by call
    // ID.
    EXPECT_TRUE(flow.completeResponse(responseDone("r1", {"a", "b"})).empty());

    // The output item's arguments default to "{}".
    const auto calls = flow.completeResponse(responseDone("", {"d"}));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].arguments, "{}");
}

// A cancelled response uses up both its announced call (a) and the one in its output (b): r2
// completes with the same IDs and still gets nothing. A missing status counts as completed, as r3
// shows, and a "response" that is not an object yields no calls.
TEST(RealtimeVoiceToolFlowTest, ResponsesThatDidNotCompleteConsumeTheirCalls)
{
    RealtimeVoiceToolFlow flow;
    flow.receiveArgumentsDone(argumentsDone("r1", "a"));
    EXPECT_TRUE(flow.completeResponse(responseDone("r1", {"b"}, "cancelled")).empty());
    EXPECT_TRUE(flow.completeResponse(responseDone("r2", {"a", "b"})).empty());
    EXPECT_EQ(ids(flow.completeResponse(responseDone("r3", {"c"}, nullptr))), std::vector<std::string>{"c"});
    EXPECT_TRUE(flow.completeResponse(json{{"type", "response.done"}, {"response", "odd"}}).empty());
}

TEST(RealtimeVoiceToolFlowTest, PendingCallsAndRememberedIdsAreBounded)
{
    RealtimeVoiceToolFlow flow;
    for (int response = 0; response < 9; ++response) {
        flow.receiveArgumentsDone(argumentsDone("r" + std::to_string(response), "c" + std::to_string(response)));
    }
    // The ninth response is turned away; the oldest is not evicted. That is why r0 still has its
    // call below and r8 has none.
    EXPECT_EQ(flow.pendingResponseCount(), 8U);
    // The limit of eight counts responses, so a further call for one already pending is accepted:
    // r0 then releases c0 and extra.
    flow.receiveArgumentsDone(argumentsDone("r0", "extra"));
    EXPECT_EQ(flow.completeResponse(responseDone("r0", {})).size(), 2U);
    EXPECT_TRUE(flow.completeResponse(responseDone("r8", {})).empty());

    // Completing r0 has left seven responses pending, which gives "big" the eighth place. Of its
    // 130 calls 128 are kept.
    for (int call = 0; call < 130; ++call) {
        flow.receiveArgumentsDone(argumentsDone("big", "k" + std::to_string(call)));
    }
    EXPECT_EQ(flow.completeResponse(responseDone("big", {})).size(), 128U);

    RealtimeVoiceToolFlow remembering;
    std::vector<std::string> first{"id0"};
    remembering.completeResponse(responseDone("x", first));
    // With id0 this makes 4097 call IDs, one more than are remembered, so id0 is forgotten, id1
    // stays, and id0 can be released again. Every response is "x", which shows that the response
    // ID does not block a release.
    for (int call = 1; call <= 4096; ++call) {
        remembering.completeResponse(responseDone("x", {"id" + std::to_string(call)}));
    }
    EXPECT_FALSE(remembering.hasSeen("id0"));
    EXPECT_TRUE(remembering.hasSeen("id1"));
    EXPECT_EQ(ids(remembering.completeResponse(responseDone("x", first))), first);
}

// The two play tools count by name alone, even with arguments that are not JSON.
// control_halvane_module depends on its module, and for the audio recorder on the command too; a
// module that is not a string, or arguments that are not an object, give false.
TEST(RealtimeVoiceToolFlowTest, SynthCallsAreTheSynthesizerToolsAndItsModuleCommands)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"play_halvane_synth_sequence", "not json", true},
        {"play_halvane_synth_preset", "{}", true},
        {"control_halvane_module", R"({"module":"Synthesizer"})", true},
        {"control_halvane_module", R"({"module":"audio_recorder","command":"record_synth_sequence"})", true},
        {"control_halvane_module", R"({"module":"AudioRecorder","command":"record_synth_sequence"})", true},
        {"control_halvane_module", R"({"module":"audioRecorder","command":"start"})", false},
        {"control_halvane_module", R"({"module":"synth"})", false},
        {"control_halvane_module", R"({"module":3})", false},
        {"control_halvane_module", "[]", false},
        {"read_halvane_data", R"({"module":"synthesizer"})", false},
    };
    for (const auto& [name, arguments, expected] : cases) {
        EXPECT_EQ((Call{name, "c", arguments}.isSynthCall()), expected) << name << " " << arguments;
    }
}

TEST(VoiceToolCallTest, FunctionNamesMapToApplicationCallsOrErrors)
{
    using Action = AIWorkspaceToolCall::Action;
    auto memory = voiceToolCall("append_user_memory", R"({"content":"likes tea","title":5})");
    ASSERT_TRUE(memory.ok());
    EXPECT_EQ(memory.value()->action, Action::appendUserMemory);
    EXPECT_EQ(memory.value()->content, "likes tea");
    // An optional field of the wrong type is dropped and the call still succeeds, whereas a
    // required one fails it, as the invalid cases further down show.
    EXPECT_FALSE(memory.value()->title.has_value());

    EXPECT_EQ(voiceToolCall("list_user_memories", R"({"anything":1})").value()->action, Action::listUserMemories);
    EXPECT_EQ(voiceToolCall("search_user_memories", R"({"query":"tea"})").value()->query, "tea");

    // preview_seconds selects the previewing command and is passed on under the name "seconds";
    // without it the timeline is only inspected.
    auto inspect = voiceToolCall("inspect_halvane_video_timeline", R"({"preview_seconds":2})");
    ASSERT_TRUE(inspect.ok());
    EXPECT_EQ(inspect.value()->command, "preview_and_inspect");
    EXPECT_TRUE(inspect.value()->arguments->contains("seconds"));
    EXPECT_FALSE(inspect.value()->arguments->contains("preview_seconds"));
    EXPECT_EQ(voiceToolCall("inspect_halvane_video_timeline", "{}").value()->command, "inspect_timeline");

    auto podcast = voiceToolCall("play_halvane_podcast", R"({"show":"Tech","latest":true})");
    EXPECT_EQ(podcast.value()->module, "podcasts");
    EXPECT_EQ(podcast.value()->command, "play_requested");
    EXPECT_EQ(podcast.value()->arguments->size(), 2U);

    auto control
        = voiceToolCall("control_halvane_module", R"({"module":"notepad","command":"set","arguments":{"text":"x"}})");
    EXPECT_EQ(control.value()->action, Action::controlApp);
    EXPECT_EQ(control.value()->module, "notepad");

    // Names are matched case-sensitively. An unknown name with valid arguments is no error: the
    // result is ok and holds an empty optional.
    EXPECT_FALSE(voiceToolCall("Append_User_Memory", "{}").value().has_value());

    const auto invalid = XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::invalidResponse);
    // In turn: a required field missing, a query that is not a string, and a module that is not a
    // string.
    for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::string>>{{"append_user_memory", "{}"},
             {"search_user_memories", R"({"query":1})"}, {"control_halvane_module", R"({"module":3,"command":"x"})"}}) {
        const auto result = voiceToolCall(name, arguments);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(std::get<XAIRealtimeVoiceError>(result.error()), invalid) << name;
        EXPECT_EQ(errorDescription(result.error()), "The voice service returned an invalid response.");
    }
    // Arguments that are not a JSON object fail with a decoding error even for an unknown name, so
    // that name does not reach the empty result above.
    for (const std::string arguments : {"", "[]", "not json"}) {
        const auto result = voiceToolCall("unknown_tool", arguments);
        ASSERT_FALSE(result.ok()) << arguments;
        EXPECT_TRUE(std::holds_alternative<JSONDecodingError>(result.error())) << arguments;
    }
    // An empty scope list is well-formed JSON but is refused with the application control's own
    // error type, not the voice error.
    const auto badScope = voiceToolCall("read_halvane_data", R"({"scopes":[]})");
    ASSERT_FALSE(badScope.ok());
    EXPECT_TRUE(std::holds_alternative<AIAppControlError>(badScope.error()));
}

// Both sides are parsed before comparing, so key order and spacing do not matter. The quotes in
// the output check that it is escaped and stays a single JSON string.
TEST(VoiceToolCallTest, TheOutputMessageCarriesTheCallAndItsOutput)
{
    const json message = json::parse(functionCallOutputMessage("c7", "ok \"quoted\"").value());
    EXPECT_EQ(message, json::parse(R"({"type":"conversation.item.create",
        "item":{"type":"function_call_output","call_id":"c7","output":"ok \"quoted\""}})"));
}

} // namespace
} // namespace quillfen
