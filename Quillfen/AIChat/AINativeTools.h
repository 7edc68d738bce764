#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// A native function tool in the chat-completions encoding.
struct ChatCompletionsTool {
    struct Function {
        std::string name;
        std::string description;
        AIJSONValue parameters;
        bool operator==(const Function&) const = default;
    };
    std::string type = "function";
    Function function;

    bool operator==(const ChatCompletionsTool&) const = default;
    nlohmann::json toJson() const;
};

// A native function tool in the messages encoding.
struct AnthropicTool {
    std::string name;
    std::string description;
    AIJSONValue inputSchema;

    bool operator==(const AnthropicTool&) const = default;
    nlohmann::json toJson() const;
};

// The ten native tools in offering order, built once per process on first use (thread-safe).
const std::vector<ChatCompletionsTool>& nativeChatCompletionsTools();
const std::vector<AnthropicTool>& nativeAnthropicTools();

// A tool's offering rank, 0 to 9; any other name ranks 10.
int nativeToolPriority(std::string_view name);

} // namespace quillfen
