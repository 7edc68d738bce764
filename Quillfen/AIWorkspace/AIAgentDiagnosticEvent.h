#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/RawValueTable.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// One step of the assistant's work on a chat turn, as the agent timeline records it.
enum class AIAgentDiagnosticEventKind {
    turnStarted, // the detail is the user's message, trimmed
    providerRequest,
    providerResponse, // carries success and the elapsed milliseconds
    assistantMessage,
    toolCall, // carries the tool action, module, command and arguments
    toolProgress,
    toolResult,
    toolError,
    permissionResult,
    cancelled,
    sessionError, // the detail is the error's description; success is false
};

// The stored names of the kinds; only these eleven read as a kind.
inline constexpr auto aiAgentDiagnosticEventKindNames
    = RawValueTable<AIAgentDiagnosticEventKind, 11>::inDeclarationOrder({
        "turn_started",
        "provider_request",
        "provider_response",
        "assistant_message",
        "tool_call",
        "tool_progress",
        "tool_result",
        "tool_error",
        "permission_result",
        "cancelled",
        "session_error",
    });

// The current version of the stored event format.
inline constexpr std::int64_t aiAgentDiagnosticSchemaVersion = 1;

// One entry of the agent timeline. Events are recorded through AIAgentDiagnosticStore, which stores
// their sanitized form (AIAgentDiagnosticRedaction.h); nothing here is redacted by itself.
struct AIAgentDiagnosticEvent {
    QUuid id = QUuid::createUuid();
    std::int64_t schema = aiAgentDiagnosticSchemaVersion;
    Date timestamp;
    QUuid conversationID;
    std::optional<QUuid> turnID;
    std::optional<QUuid> messageID;
    std::string source; // "text" for the typed chat, "voice" for the realtime voice conversation
    AIAgentDiagnosticEventKind kind = AIAgentDiagnosticEventKind::turnStarted;
    std::optional<std::string> provider; // the provider's raw value ("openAI", "anthropic", "xAI")
    std::optional<std::string> model;
    std::optional<std::string> action; // a tool action name ("read_file" ...)
    std::optional<std::string> module;
    std::optional<std::string> command;
    std::optional<AIJSONValue::Object> arguments;
    std::optional<std::string> detail;
    std::optional<bool> success;
    std::optional<std::int64_t> durationMilliseconds;

    bool operator==(const AIAgentDiagnosticEvent&) const = default;

    // The JSON object of one log line: every required member, the optional ones only when present,
    // UUIDs as upper-case text, the kind as its raw value and the timestamp as whole-second ISO 8601
    // text in UTC (the fraction of a second is dropped). Members are sorted by name at every level
    // when written (encodeJsonText); argument numbers without a fraction are integers.
    nlohmann::json toJson() const;

    // Reads a log line's object: other members are ignored and null optional members read as absent;
    // a missing or mistyped required member, or an unknown kind, fails the whole event.
    static Result<AIAgentDiagnosticEvent, JSONDecodingError> fromJson(const nlohmann::json& json);
};

// Tool arguments as JSON, the way the platform's coder writes them: a number without a fraction is
// an integer ("3", not "3.0").
nlohmann::json diagnosticArgumentsJson(const AIJSONValue::Object& arguments);

} // namespace quillfen
