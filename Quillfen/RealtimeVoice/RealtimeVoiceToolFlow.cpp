/*
 * Turns the function calls of a realtime voice session into app actions and their results into
 * reply messages. Calls arrive twice, in arguments-done events and in the finished response's
 * output; receiveArgumentsDone() only parks them by response id, and completeResponse() merges
 * both sources and releases each remembered call id once. A released call's name and JSON
 * arguments then go through voiceToolCall(), and functionCallOutputMessage() wraps the result
 * under the same call id. The flow's state is the parked calls plus a bounded memory of call ids.
 */
#include "Quillfen/RealtimeVoice/RealtimeVoiceToolFlow.h"

#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/AIControl/AINativeToolAdapters.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <algorithm>

namespace quillfen {

using json = nlohmann::json;

namespace {

const std::string* stringMember(const json& object, const char* key)
{
    return jsonStringMember(object, key);
}

// The same lookup for arguments already decoded to AIJSONValue; a missing key gives null.
const std::string* stringMember(const AIJSONValue::Object& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() ? found->second.asString() : nullptr;
}

XAIRealtimeVoiceError invalidResponse()
{
    return XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::invalidResponse);
}

} // namespace

// Serves both an arguments-done event and an output item, as the same keys are read from each.
// Name and call id are required, while missing arguments become "{}" so that they still parse as
// an empty object.
std::optional<RealtimeVoiceToolFlow::Call> RealtimeVoiceToolFlow::Call::fromItem(const json& item)
{
    const std::string* name = stringMember(item, "name");
    const std::string* callID = stringMember(item, "call_id");
    if (name == nullptr || callID == nullptr) {
        return std::nullopt;
    }
    const std::string* arguments = stringMember(item, "arguments");
    return Call{*name, *callID, arguments != nullptr ? *arguments : std::string("{}")};
}

// Tells whether the call makes the synthesizer play or record, either by its own tool name or
// through the general module tool. Arguments that do not parse to an object count as no synth
// call.
bool RealtimeVoiceToolFlow::Call::isSynthCall() const
{
    if (name == "play_halvane_synth_sequence" || name == "play_halvane_synth_preset") {
        return true;
    }
    if (name != "control_halvane_module") {
        return false;
    }
    auto parsed = parseJSONText(arguments);
    if (!parsed || !parsed.value().is_object()) {
        return false;
    }
    const json& object = parsed.value();
    const std::string* module = stringMember(object, "module");
    if (module == nullptr) {
        return false;
    }
    std::string key = lowercased(*module);
    if (key == "synthesizer") {
        return true;
    }
    // Underscores and case are ignored for the recorder: "Audio_Recorder" becomes "audiorecorder".
    // The command must match exactly, so other recorder commands return false.
    std::erase(key, '_');
    const std::string* command = stringMember(object, "command");
    return key == "audiorecorder" && command != nullptr && *command == "record_synth_sequence";
}

void RealtimeVoiceToolFlow::receiveArgumentsDone(const json& event)
{
    auto call = Call::fromItem(event);
    // An id that completeResponse() has already handled is not parked again when its event arrives
    // late.
    if (!call || m_seenIDs.contains(call->callID)) {
        return;
    }
    const std::string* responseID = stringMember(event, "response_id");
    // An event without a response id is parked under the empty key, which the next completed
    // response picks up.
    const std::string key = responseID != nullptr ? *responseID : std::string();
    auto list = m_pending.find(key);
    if (list == m_pending.end()) {
        // The limit applies to new response ids only; responses already parked can still gain
        // calls.
        if (m_pending.size() >= maximumPendingResponses) {
            return;
        }
        list = m_pending.emplace(key, std::vector<Call>()).first;
    }
    std::vector<Call>& calls = list->second;
    // For a repeated call id within one response the first version stays. The id is not marked as
    // seen here, otherwise completeResponse() would discard the parked call.
    if (calls.size() >= maximumCallsPerResponse
        || std::any_of(calls.begin(), calls.end(), [&](const Call& other) { return other.callID == call->callID; })) {
        return;
    }
    calls.push_back(std::move(*call));
}

std::vector<RealtimeVoiceToolFlow::Call> RealtimeVoiceToolFlow::completeResponse(const json& event)
{
    // Stands in when the event has no response object, so the code below needs no null checks;
    // calls parked under the empty key are still taken then.
    static const json emptyObject = json::object();
    const json* response = &emptyObject;
    if (event.is_object()) {
        if (const auto found = event.find("response"); found != event.end() && found->is_object()) {
            response = &*found;
        }
    }
    const std::string* idMember = stringMember(*response, "id");
    const std::string responseID = idMember != nullptr ? *idMember : std::string();

    std::vector<Call> candidates;
    // The output list is used only if each item is an object; a single other item makes the whole
    // list be passed over, leaving the parked calls.
    if (const auto output = response->find("output"); output != response->end() && output->is_array()
        && std::all_of(output->begin(), output->end(), [](const json& item) { return item.is_object(); })) {
        for (const auto& item : *output) {
            const std::string* type = stringMember(item, "type");
            if (type == nullptr || *type != "function_call") {
                continue;
            }
            if (auto call = Call::fromItem(item)) {
                candidates.push_back(std::move(*call));
            }
        }
    }
    // Taking a list also removes it, which frees its place under the pending limit.
    const auto takePending = [&](const std::string& key) {
        if (const auto found = m_pending.find(key); found != m_pending.end()) {
            std::move(found->second.begin(), found->second.end(), std::back_inserter(candidates));
            m_pending.erase(found);
        }
    };
    // Parked calls come after the output's, so for the same call id the response's own version
    // wins below. With c1 in the output and c1 and c2 parked, the result is the output's c1, then
    // c2.
    takePending(responseID);
    if (!responseID.empty()) {
        takePending(std::string());
    }

    const std::string* statusMember = stringMember(*response, "status");
    // A missing status counts as completed.
    const bool completed = statusMember == nullptr || *statusMember == "completed";
    std::vector<Call> result;
    for (auto& call : candidates) {
        if (m_seenIDs.contains(call.callID)) {
            continue;
        }
        // Ids are remembered even if the response did not complete, so a call from a cancelled
        // response is not run when it turns up again. Inserting inside the loop also drops
        // duplicates among the candidates.
        m_seenIDs.insert(call.callID);
        m_seenOrder.push_back(call.callID);
        if (completed) {
            result.push_back(std::move(call));
        }
    }
    // The set answers lookups and the queue keeps the order of arrival; both must lose the same
    // id. An id pushed out here would be accepted again.
    while (m_seenOrder.size() > rememberedCallIDs) {
        m_seenIDs.erase(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return result;
}

// Null for a non-object, a missing key or a value that is not a string. The pointer refers into
// `object`, so it is valid only while that value lives unchanged.
const std::string* jsonStringMember(const json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::string errorDescription(const VoiceToolCallError& error)
{
    return std::visit(
        [](const auto& e) -> std::string {
            // The error types name their text method differently; `if constexpr` compiles just the
            // branch that fits the type held.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, JSONDecodingError>) {
                return e.description();
            } else {
                return e.errorDescription();
            }
        },
        error);
}

// Has three outcomes: a failure for unusable arguments, a call for a known tool, and an empty
// optional for an unknown name. Arguments are parsed before the name is looked at, so an unknown
// tool with broken JSON is a failure too.
Result<std::optional<AIWorkspaceToolCall>, VoiceToolCallError> voiceToolCall(
    const std::string& name, const std::string& arguments)
{
    using Action = AIWorkspaceToolCall::Action;
    using Outcome = Result<std::optional<AIWorkspaceToolCall>, VoiceToolCallError>;
    auto parsed = parseJSONText(arguments);
    if (!parsed) {
        return Failure(VoiceToolCallError(parsed.error()));
    }
    // Valid JSON such as a list or a number is refused here, because the code below takes the
    // decoded value as an object without checking.
    if (!parsed.value().is_object()) {
        return Failure(VoiceToolCallError(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "arguments"}));
    }
    auto decoded = AIJSONValue::decode(parsed.value());
    if (!decoded) {
        return Failure(VoiceToolCallError(decoded.error()));
    }
    const AIJSONValue::Object& object = *decoded.value().asObject();
    // Brings the adapters' error type into this function's error variant and wraps their call in
    // the optional.
    const auto adapted = [](Result<AIWorkspaceToolCall, AIAppControlError> result) -> Outcome {
        if (!result) {
            return Failure(VoiceToolCallError(result.error()));
        }
        return std::optional<AIWorkspaceToolCall>(std::move(result.value()));
    };

    AIWorkspaceToolCall call;
    if (name == "append_user_memory") {
        const std::string* content = stringMember(object, "content");
        if (content == nullptr) {
            return Failure(VoiceToolCallError(invalidResponse()));
        }
        call.action = Action::appendUserMemory;
        call.content = *content;
        // The title is optional: without one the call keeps its default, whereas missing content
        // is an error.
        if (const std::string* title = stringMember(object, "title")) {
            call.title = *title;
        }
        return std::optional(call);
    }
    if (name == "list_user_memories") {
        call.action = Action::listUserMemories;
        return std::optional(call);
    }
    if (name == "search_user_memories") {
        const std::string* query = stringMember(object, "query");
        if (query == nullptr) {
            return Failure(VoiceToolCallError(invalidResponse()));
        }
        call.action = Action::searchUserMemories;
        call.query = *query;
        return std::optional(call);
    }
    if (name == "read_halvane_data") {
        return adapted(readDataToolCall(object));
    }
    if (name == "control_halvane_module") {
        const std::string* module = stringMember(object, "module");
        const std::string* command = stringMember(object, "command");
        if (module == nullptr || command == nullptr) {
            return Failure(VoiceToolCallError(invalidResponse()));
        }
        call.action = Action::controlApp;
        call.module = *module;
        call.command = *command;
        // The whole argument object is passed on, with `module` and `command` still in it.
        call.arguments = controlModuleArguments(*module, *command, object);
        return std::optional(call);
    }
    if (name == "play_halvane_synth_sequence") {
        return adapted(synthSequenceToolCall(object));
    }
    if (name == "play_halvane_synth_preset") {
        return adapted(synthPresetToolCall(object));
    }
    if (name == "play_halvane_podcast") {
        return std::optional(playPodcastToolCall(object));
    }
    if (name == "inspect_halvane_video_timeline") {
        return std::optional(videoTimelineInspectionToolCall(object));
    }
    if (name == "align_halvane_video_to_beats") {
        return std::optional(alignVideoToBeatsToolCall(object));
    }
    // Success without a call, which lets the caller tell an unknown tool from bad arguments.
    return std::optional<AIWorkspaceToolCall>();
}

Result<std::string, XAIRealtimeVoiceError> functionCallOutputMessage(
    const std::string& callID, const std::string& output)
{
    const json message{{"type", "conversation.item.create"},
        {"item", {{"type", "function_call_output"}, {"call_id", callID}, {"output", output}}}};
    // dump() throws if a string is not valid UTF-8, which tool output could contain; the caller
    // gets an error value and no exception.
    try {
        return message.dump();
    } catch (const json::exception&) {
        return Failure(invalidResponse());
    }
}

} // namespace quillfen
