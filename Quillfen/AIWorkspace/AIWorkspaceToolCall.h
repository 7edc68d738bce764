#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One request of the assistant to act: a file action, image generation, compaction, application
// data and commands, or the user-memory file.
struct AIWorkspaceToolCall {
    enum class Action {
        createProject,
        createFolder,
        listWorkspace,
        readFile,
        readMarkdown,
        writeFile,
        writeMarkdown,
        appendFile,
        appendMarkdown,
        moveItem,
        generateImage,
        compactConversation,
        readAppData,
        controlApp,
        appendUserMemory,
        listUserMemories,
        searchUserMemories,
    };

    Action action = Action::listWorkspace;
    std::optional<std::string> project;
    std::optional<std::string> path;
    std::optional<std::string> content;
    std::optional<std::string> summary;
    std::optional<std::string> scope;
    std::optional<std::vector<std::string>> scopes;
    std::optional<std::string> destinationPath;
    std::optional<std::string> prompt;
    std::optional<std::string> filename;
    std::optional<std::string> module;
    std::optional<std::string> command;
    std::optional<AIJSONValue::Object> arguments;
    std::optional<std::string> title;
    std::optional<std::string> query;

    bool operator==(const AIWorkspaceToolCall&) const = default;

    // "action" first, then each present field in declaration order; absent fields are left out.
    nlohmann::ordered_json toJson() const;
    static Result<AIWorkspaceToolCall, JSONDecodingError> fromJson(const nlohmann::json& json);
};

// The action's name on the wire ("create_project" ...).
std::string_view rawValue(AIWorkspaceToolCall::Action action);
std::optional<AIWorkspaceToolCall::Action> workspaceToolActionFromRawValue(std::string_view raw);
// Every action, in declaration order.
const std::vector<AIWorkspaceToolCall::Action>& allWorkspaceToolActions();

// A control_app call of `command` on `module` with `arguments`.
AIWorkspaceToolCall controlAppCall(std::string module, std::string command, AIJSONValue::Object arguments = {});

// The JSON object {"halvane_tool": call} that a model writes to act.
struct AIWorkspaceToolEnvelope {
    AIWorkspaceToolCall tool;

    bool operator==(const AIWorkspaceToolEnvelope&) const = default;

    nlohmann::ordered_json toJson() const;
    // The envelope as compact JSON text.
    std::string encodedText() const;
    static Result<AIWorkspaceToolEnvelope, JSONDecodingError> fromJson(const nlohmann::json& json);

    // Finds an envelope in a model's reply: the trimmed reply itself, else the text from its first
    // "{" to its last "}". Nothing when neither decodes.
    static std::optional<AIWorkspaceToolEnvelope> parse(std::string_view reply);
};

} // namespace quillfen
