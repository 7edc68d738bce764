#include "Quillfen/AIWorkspace/AIAgentDiagnosticEvent.h"

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "core/Iso8601.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillfen {

namespace {

using json = nlohmann::json;

JSONDecodingError missingMember(const char* key)
{
    return {JSONDecodingError::Kind::keyNotFound, std::string("No value associated with key \"") + key + "\"."};
}

JSONDecodingError mistypedMember(const char* key, const char* expected)
{
    return {JSONDecodingError::Kind::typeMismatch,
        std::string("Type mismatch for key \"") + key + "\": expected " + expected + "."};
}

JSONDecodingError corruptedMember(const char* key, const char* problem)
{
    return {JSONDecodingError::Kind::dataCorrupted, std::string("Key \"") + key + "\": " + problem};
}

json argumentJson(const AIJSONValue& value)
{
    switch (value.kind()) {
    case AIJSONValue::Kind::number: {
        const double number = *value.asNumber();
        // Integers up to 2^53 are exact in a double; larger ones and fractions stay floating point.
        constexpr double exactLimit = 9007199254740992.0;
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= exactLimit) {
            return static_cast<std::int64_t>(number);
        }
        return number;
    }
    case AIJSONValue::Kind::array: {
        json out = json::array();
        for (const auto& element : *value.asArray()) {
            out.push_back(argumentJson(element));
        }
        return out;
    }
    case AIJSONValue::Kind::object:
        return diagnosticArgumentsJson(*value.asObject());
    case AIJSONValue::Kind::string:
    case AIJSONValue::Kind::boolean:
    case AIJSONValue::Kind::null:
        break;
    }
    return value.toJson();
}

// Reads members one by one; the first failure is kept and ends the reading.
class MemberReader {
public:
    explicit MemberReader(const json& object)
        : m_object(object)
    {
    }

    const std::optional<JSONDecodingError>& error() const { return m_error; }

    // The member's value; nothing when it is missing or null (a missing required member fails).
    const json* member(const char* key, bool required)
    {
        if (m_error) {
            return nullptr;
        }
        const auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null()) {
            if (required) {
                fail(it == m_object.end() ? missingMember(key)
                                          : JSONDecodingError{JSONDecodingError::Kind::valueNotFound,
                                              std::string("Expected a value for key \"") + key + "\" but found null."});
            }
            return nullptr;
        }
        return &*it;
    }

    std::optional<std::string> string(const char* key, bool required = false)
    {
        const json* value = member(key, required);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail(mistypedMember(key, "String"));
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    std::optional<QUuid> uuid(const char* key, bool required = false)
    {
        const auto text = string(key, required);
        if (!text) {
            return std::nullopt;
        }
        auto uuid = uuidFromText(*text);
        if (!uuid) {
            fail(corruptedMember(key, "Attempted to decode UUID from invalid UUID string."));
        }
        return uuid;
    }

    // A JSON number that is a whole number within the 64-bit range.
    std::optional<std::int64_t> integer(const char* key, bool required = false)
    {
        const json* value = member(key, required);
        if (!value) {
            return std::nullopt;
        }
        if (value->is_number_integer()) {
            return value->get<std::int64_t>();
        }
        if (value->is_number_unsigned()) {
            if (value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(value->get<std::uint64_t>());
            }
        } else if (value->is_number_float()) {
            const double number = value->get<double>();
            if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
                return static_cast<std::int64_t>(number);
            }
        } else {
            fail(mistypedMember(key, "Int"));
            return std::nullopt;
        }
        fail(corruptedMember(key, "Number does not fit in Int."));
        return std::nullopt;
    }

    std::optional<bool> boolean(const char* key)
    {
        const json* value = member(key, false);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_boolean()) {
            fail(mistypedMember(key, "Bool"));
            return std::nullopt;
        }
        return value->get<bool>();
    }

    std::optional<AIJSONValue::Object> object(const char* key)
    {
        const json* value = member(key, false);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_object()) {
            fail(mistypedMember(key, "Dictionary<String, AIJSONValue>"));
            return std::nullopt;
        }
        return *AIJSONValue::fromJson(*value).asObject();
    }

    void fail(JSONDecodingError error)
    {
        if (!m_error) {
            m_error = std::move(error);
        }
    }

private:
    const json& m_object;
    std::optional<JSONDecodingError> m_error;
};

void setOptional(json& out, const char* key, const std::optional<std::string>& value)
{
    if (value) {
        out[key] = *value;
    }
}

} // namespace

json diagnosticArgumentsJson(const AIJSONValue::Object& arguments)
{
    json out = json::object();
    for (const auto& [name, value] : arguments) {
        out[name] = argumentJson(value);
    }
    return out;
}

json AIAgentDiagnosticEvent::toJson() const
{
    json out = json::object();
    out["id"] = uuidText(id);
    out["schema"] = schema;
    out["timestamp"] = formatIso8601(timestamp);
    out["conversationID"] = uuidText(conversationID);
    if (turnID) {
        out["turnID"] = uuidText(*turnID);
    }
    if (messageID) {
        out["messageID"] = uuidText(*messageID);
    }
    out["source"] = source;
    out["kind"] = aiAgentDiagnosticEventKindNames.name(kind);
    setOptional(out, "provider", provider);
    setOptional(out, "model", model);
    setOptional(out, "action", action);
    setOptional(out, "module", module);
    setOptional(out, "command", command);
    if (arguments) {
        out["arguments"] = diagnosticArgumentsJson(*arguments);
    }
    setOptional(out, "detail", detail);
    if (success) {
        out["success"] = *success;
    }
    if (durationMilliseconds) {
        out["durationMilliseconds"] = *durationMilliseconds;
    }
    return out;
}

Result<AIAgentDiagnosticEvent, JSONDecodingError> AIAgentDiagnosticEvent::fromJson(const json& json)
{
    if (!json.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected a diagnostic event object."});
    }
    MemberReader reader(json);
    AIAgentDiagnosticEvent event;
    const auto id = reader.uuid("id", true);
    const auto schema = reader.integer("schema", true);
    const auto timestampText = reader.string("timestamp", true);
    std::optional<Date> timestamp;
    if (timestampText) {
        timestamp = parseIso8601(*timestampText);
        if (!timestamp) {
            reader.fail(corruptedMember("timestamp", "Expected date string to be ISO8601-formatted."));
        }
    }
    const auto conversationID = reader.uuid("conversationID", true);
    event.turnID = reader.uuid("turnID");
    event.messageID = reader.uuid("messageID");
    const auto source = reader.string("source", true);
    const auto kindText = reader.string("kind", true);
    std::optional<AIAgentDiagnosticEventKind> kind;
    if (kindText) {
        kind = aiAgentDiagnosticEventKindNames.value(*kindText);
        if (!kind) {
            reader.fail(corruptedMember("kind", "Not a diagnostic event kind."));
        }
    }
    event.provider = reader.string("provider");
    event.model = reader.string("model");
    event.action = reader.string("action");
    event.module = reader.string("module");
    event.command = reader.string("command");
    event.arguments = reader.object("arguments");
    event.detail = reader.string("detail");
    event.success = reader.boolean("success");
    event.durationMilliseconds = reader.integer("durationMilliseconds");
    if (reader.error()) {
        return Failure(*reader.error());
    }
    event.id = *id;
    event.schema = *schema;
    event.timestamp = *timestamp;
    event.conversationID = *conversationID;
    event.source = *source;
    event.kind = *kind;
    return event;
}

} // namespace quillfen
