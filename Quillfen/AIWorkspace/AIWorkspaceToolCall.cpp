/*
 * Converts assistant tool calls between their typed form and the JSON a model reads and writes.
 * One name table serves both directions of the action mapping, and the call's own toJson and
 * fromJson are wrapped by the envelope's pair, which adds the "halvane_tool" key. A model's reply
 * enters through parse, which reads each candidate text as JSON, then passes it to the envelope's
 * fromJson and on to the call's. Decoding stops at the first problem and checks only the kinds of
 * the values, not whether the fields an action needs are present.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <array>
#include <utility>

namespace quillfen {

namespace {

using Action = AIWorkspaceToolCall::Action;

// The size must match the number of rows. Too many rows fail to compile, but a missing one leaves
// a value-initialized pair, createProject with an empty name, which an empty action string would
// then match. Rows keep the enum's order because allWorkspaceToolActions returns them as they
// stand here.
constexpr std::array<std::pair<Action, std::string_view>, 17> actionNames{{
    {Action::createProject, "create_project"},
    {Action::createFolder, "create_folder"},
    {Action::listWorkspace, "list_workspace"},
    {Action::readFile, "read_file"},
    {Action::readMarkdown, "read_markdown"},
    {Action::writeFile, "write_file"},
    {Action::writeMarkdown, "write_markdown"},
    {Action::appendFile, "append_file"},
    {Action::appendMarkdown, "append_markdown"},
    {Action::moveItem, "move_item"},
    {Action::generateImage, "generate_image"},
    {Action::compactConversation, "compact_conversation"},
    {Action::readAppData, "read_app_data"},
    {Action::controlApp, "control_app"},
    {Action::appendUserMemory, "append_user_memory"},
    {Action::listUserMemories, "list_user_memories"},
    {Action::searchUserMemories, "search_user_memories"},
}};

JSONDecodingError typeMismatch(const std::string& key, const char* expected)
{
    return {JSONDecodingError::Kind::typeMismatch, "Type mismatch for key \"" + key + "\": expected " + expected + "."};
}

// Reads an optional string member: absent or null is absent, another kind fails.
bool readOptionalString(const nlohmann::json& json, const char* key, std::optional<std::string>& out,
    std::optional<JSONDecodingError>& error)
{
    const auto it = json.find(key);
    // `out` stays empty here, so after decoding a null member and a missing one look the same, and
    // toJson writes neither.
    if (it == json.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        error = typeMismatch(key, "String");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

} // namespace

// The view points into a string literal, so it stays valid for the whole run. An action without a
// row in the table gives an empty view.
std::string_view rawValue(Action action)
{
    for (const auto& [candidate, name] : actionNames) {
        if (candidate == action) {
            return name;
        }
    }
    return {};
}

// The match is exact and case-sensitive: "create_project" is found, "Create_Project" gives
// nothing.
std::optional<Action> workspaceToolActionFromRawValue(std::string_view raw)
{
    for (const auto& [action, name] : actionNames) {
        if (name == raw) {
            return action;
        }
    }
    return std::nullopt;
}

const std::vector<Action>& allWorkspaceToolActions()
{
    // Built once, on the first call; C++ makes that initialization thread-safe, and the returned
    // reference stays valid afterwards.
    static const std::vector<Action> all = [] {
        std::vector<Action> out;
        for (const auto& entry : actionNames) {
            out.push_back(entry.first);
        }
        return out;
    }();
    return all;
}

AIWorkspaceToolCall controlAppCall(std::string module, std::string command, AIJSONValue::Object arguments)
{
    AIWorkspaceToolCall call;
    call.action = Action::controlApp;
    call.module = std::move(module);
    call.command = std::move(command);
    // Even an empty object is stored as present, so toJson writes an "arguments" member for a
    // command that takes none.
    call.arguments = std::move(arguments);
    return call;
}

nlohmann::ordered_json AIWorkspaceToolCall::toJson() const
{
    // ordered_json keeps insertion order, so the sequence of statements below is the order of the
    // output. A plain nlohmann::json would sort the keys and "action" would no longer be sure to
    // come first.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["action"] = std::string(rawValue(action));
    const auto put = [&out](const char* key, const std::optional<std::string>& value) {
        if (value) {
            out[key] = *value;
        }
    };
    put("project", project);
    put("path", path);
    put("content", content);
    put("summary", summary);
    put("scope", scope);
    // A present but empty list is written as [], which fromJson reads back as present, so it stays
    // distinct from an absent one.
    if (scopes) {
        out["scopes"] = *scopes;
    }
    put("destinationPath", destinationPath);
    put("prompt", prompt);
    put("filename", filename);
    put("module", module);
    put("command", command);
    if (arguments) {
        out["arguments"] = nlohmann::ordered_json(AIJSONValue::object(*arguments).toJson());
    }
    put("title", title);
    put("query", query);
    return out;
}

Result<AIWorkspaceToolCall, JSONDecodingError> AIWorkspaceToolCall::fromJson(const nlohmann::json& json)
{
    // find() gives end() on anything but an object, so without this check an array would be
    // reported as lacking "action" instead of having the wrong kind.
    if (!json.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected a tool call object."});
    }
    AIWorkspaceToolCall call;
    const auto actionIt = json.find("action");
    if (actionIt == json.end()) {
        return Failure(
            JSONDecodingError{JSONDecodingError::Kind::keyNotFound, "No value associated with key \"action\"."});
    }
    // Unlike the optional members, a null "action" is not taken as absent; it fails here as a type
    // mismatch.
    if (!actionIt->is_string()) {
        return Failure(typeMismatch("action", "String"));
    }
    const auto action = workspaceToolActionFromRawValue(actionIt->get<std::string>());
    if (!action) {
        return Failure(JSONDecodingError{
            JSONDecodingError::Kind::dataCorrupted, "Cannot initialize Action from an unknown raw value."});
    }
    call.action = *action;

    std::optional<JSONDecodingError> error;
    // The && chain stops at the first failure, so `error` holds the first bad member in this
    // order, not in the text's order: with {"prompt": 1, "path": 2} it names "path". A false
    // result means `error` was set, which the dereference below relies on. Keys not looked up here
    // are ignored.
    const bool ok = readOptionalString(json, "project", call.project, error)
        && readOptionalString(json, "path", call.path, error)
        && readOptionalString(json, "content", call.content, error)
        && readOptionalString(json, "summary", call.summary, error)
        && readOptionalString(json, "scope", call.scope, error)
        && readOptionalString(json, "destinationPath", call.destinationPath, error)
        && readOptionalString(json, "prompt", call.prompt, error)
        && readOptionalString(json, "filename", call.filename, error)
        && readOptionalString(json, "module", call.module, error)
        && readOptionalString(json, "command", call.command, error)
        && readOptionalString(json, "title", call.title, error) && readOptionalString(json, "query", call.query, error);
    if (!ok) {
        return Failure(*error);
    }

    if (const auto it = json.find("scopes"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            return Failure(typeMismatch("scopes", "Array<String>"));
        }
        std::vector<std::string> scopes;
        for (const auto& element : *it) {
            // One element of another kind, null included, rejects the whole call; nothing is
            // skipped or converted to text.
            if (!element.is_string()) {
                return Failure(typeMismatch("scopes", "Array<String>"));
            }
            scopes.push_back(element.get<std::string>());
        }
        call.scopes = std::move(scopes);
    }
    if (const auto it = json.find("arguments"); it != json.end() && !it->is_null()) {
        if (!it->is_object()) {
            return Failure(typeMismatch("arguments", "Dictionary<String, AIJSONValue>"));
        }
        auto arguments = AIJSONValue::decode(*it);
        if (!arguments) {
            return Failure(arguments.error());
        }
        // The result of asObject() is dereferenced without a test, which relies on the is_object()
        // check above letting only objects reach decode.
        call.arguments = *arguments.value().asObject();
    }
    return call;
}

nlohmann::ordered_json AIWorkspaceToolEnvelope::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["halvane_tool"] = tool.toJson();
    return out;
}

std::string AIWorkspaceToolEnvelope::encodedText() const
{
    return toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Members beside "halvane_tool" are ignored, and an error from the inner call is passed on
// unchanged.
Result<AIWorkspaceToolEnvelope, JSONDecodingError> AIWorkspaceToolEnvelope::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected an envelope object."});
    }
    const auto it = json.find("halvane_tool");
    if (it == json.end()) {
        return Failure(
            JSONDecodingError{JSONDecodingError::Kind::keyNotFound, "No value associated with key \"halvane_tool\"."});
    }
    auto call = AIWorkspaceToolCall::fromJson(*it);
    if (!call) {
        return Failure(call.error());
    }
    return AIWorkspaceToolEnvelope{std::move(call).value()};
}

std::optional<AIWorkspaceToolEnvelope> AIWorkspaceToolEnvelope::parse(std::string_view reply)
{
    // The first candidate that decodes fully wins. Text that is valid JSON but no envelope is
    // passed over just like text that is not JSON, and the reasons are dropped. For a reply such
    // as Sure: {"halvane_tool": {"action": "list_workspace"}} the whole text fails as JSON, and
    // the part between the braces then decodes.
    for (const auto& candidate : jsonReplyCandidates(reply)) {
        auto json = parseJSONText(candidate, JSONReadingLimits{.arrayLength = maximumEnvelopeArrayLength});
        if (!json) {
            continue;
        }
        auto envelope = fromJson(json.value());
        if (envelope) {
            return std::move(envelope).value();
        }
    }
    return std::nullopt;
}

} // namespace quillfen
