#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceError.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace quillfen {

// The function calls of one voice connection: calls announced while a response runs are kept until
// that response is done, then every call of a completed response is handed out once, in order.
// Also keeps the two counters that limit synthesizer calls.
class RealtimeVoiceToolFlow {
public:
    struct Call {
        std::string name;
        std::string callID;
        std::string arguments; // JSON text, "{}" when the model sent none

        // A call from an object with text "name" and "call_id"; none without them.
        static std::optional<Call> fromItem(const nlohmann::json& item);
        // Whether the call composes or records with the synthesizer (the calls the limits count).
        bool isSynthCall() const;
        bool operator==(const Call&) const = default;
    };

    static constexpr std::size_t maximumPendingResponses = 8;
    static constexpr std::size_t maximumCallsPerResponse = 128;
    static constexpr std::size_t rememberedCallIDs = 4096;

    // A "response.function_call_arguments.done" event: files its call under its response.
    void receiveArgumentsDone(const nlohmann::json& event);
    // A "response.done" event: the calls to run now, in order; none unless the response completed.
    std::vector<Call> completeResponse(const nlohmann::json& event);

    std::int64_t synthFailures = 0;
    std::int64_t synthCalls = 0;

    std::size_t pendingResponseCount() const { return m_pending.size(); }
    bool hasSeen(const std::string& callID) const { return m_seenIDs.contains(callID); }

private:
    std::map<std::string, std::vector<Call>> m_pending;
    std::unordered_set<std::string> m_seenIDs;
    std::deque<std::string> m_seenOrder;
};

// Why a voice tool call could not be made: the voice error, the arguments' decoding error, or an
// argument adapter's refusal.
using VoiceToolCallError = std::variant<XAIRealtimeVoiceError, JSONDecodingError, AIAppControlError>;
std::string errorDescription(const VoiceToolCallError& error);

// The text member `key` of a JSON object; none when `object` is not an object or the member is absent
// or not a text.
const std::string* jsonStringMember(const nlohmann::json& object, const char* key);

// The application's tool call for a voice function call: by the exact function name, from its JSON
// argument text (which must be an object). None for a name that is not a voice tool.
Result<std::optional<AIWorkspaceToolCall>, VoiceToolCallError> voiceToolCall(
    const std::string& name, const std::string& arguments);

// The answer to a function call: "conversation.item.create" with a "function_call_output" item.
Result<std::string, XAIRealtimeVoiceError> functionCallOutputMessage(
    const std::string& callID, const std::string& output);

} // namespace quillfen
