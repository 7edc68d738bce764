#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <vector>

namespace quillfen {

AIJSONValue AIJSONValue::string(std::string value)
{
    AIJSONValue v;
    v.m_value = std::move(value);
    return v;
}

AIJSONValue AIJSONValue::number(double value)
{
    AIJSONValue v;
    v.m_value = value;
    return v;
}

AIJSONValue AIJSONValue::boolean(bool value)
{
    AIJSONValue v;
    v.m_value = value;
    return v;
}

AIJSONValue AIJSONValue::array(Array value)
{
    AIJSONValue v;
    v.m_value = std::move(value);
    return v;
}

AIJSONValue AIJSONValue::object(Object value)
{
    AIJSONValue v;
    v.m_value = std::move(value);
    return v;
}

AIJSONValue::Kind AIJSONValue::kind() const
{
    switch (m_value.index()) {
    case 1:
        return Kind::string;
    case 2:
        return Kind::number;
    case 3:
        return Kind::boolean;
    case 4:
        return Kind::array;
    case 5:
        return Kind::object;
    default:
        return Kind::null;
    }
}

bool AIJSONValue::operator==(const AIJSONValue& other) const
{
    return m_value == other.m_value;
}

nlohmann::json AIJSONValue::toJson() const
{
    switch (kind()) {
    case Kind::string:
        return *asString();
    case Kind::number:
        return *asNumber();
    case Kind::boolean:
        return *asBool();
    case Kind::array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : *asArray()) {
            out.push_back(element.toJson());
        }
        return out;
    }
    case Kind::object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, value] : *asObject()) {
            out[key] = value.toJson();
        }
        return out;
    }
    case Kind::null:
        break;
    }
    return nullptr;
}

AIJSONValue AIJSONValue::fromJson(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return boolean(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return number(json.get<double>());
    case nlohmann::json::value_t::string:
        return string(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array out;
        out.reserve(json.size());
        for (const auto& element : json) {
            out.push_back(fromJson(element));
        }
        return array(std::move(out));
    }
    case nlohmann::json::value_t::object: {
        Object out;
        for (const auto& [key, value] : json.items()) {
            out.emplace(key, fromJson(value));
        }
        return object(std::move(out));
    }
    default:
        return null();
    }
}

Result<AIJSONValue, JSONDecodingError> AIJSONValue::decode(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return null();
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
    case nlohmann::json::value_t::string:
        return fromJson(json);
    case nlohmann::json::value_t::array: {
        Array out;
        out.reserve(json.size());
        for (const auto& element : json) {
            auto value = decode(element);
            if (!value) {
                return value;
            }
            out.push_back(std::move(value).value());
        }
        return array(std::move(out));
    }
    case nlohmann::json::value_t::object: {
        Object out;
        for (const auto& [key, element] : json.items()) {
            auto value = decode(element);
            if (!value) {
                return value;
            }
            out.emplace(key, std::move(value).value());
        }
        return object(std::move(out));
    }
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return Failure(JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "Unsupported app-control JSON value."});
}

bool jsonNestingWithin(std::string_view text, std::size_t limit)
{
    return jsonShapeWithin(text, JSONReadingLimits{.depth = limit});
}

bool jsonShapeWithin(std::string_view text, const JSONReadingLimits& limits)
{
    // For each open array or object: the commas seen at its own level, or none for an object.
    constexpr std::size_t objectMark = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> open;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (open.size() >= limits.depth) {
                return false;
            }
            open.push_back(c == '[' ? 0 : objectMark);
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back() != objectMark) {
            // n commas separate n + 1 elements.
            if (++open.back() >= limits.arrayLength) {
                return false;
            }
        }
    }
    return true;
}

std::string JSONDecodingError::description() const
{
    switch (kind) {
    case Kind::keyNotFound:
    case Kind::valueNotFound:
        return "The data couldn’t be read because it is missing.";
    case Kind::typeMismatch:
    case Kind::dataCorrupted:
        break;
    }
    return "The data couldn’t be read because it isn’t in the correct format.";
}

Result<nlohmann::json, JSONDecodingError> parseJSONText(std::string_view text, const JSONReadingLimits& limits)
{
    if (!jsonNestingWithin(text, limits.depth)) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "The JSON text nests too deeply."});
    }
    if (limits.arrayLength != JSONReadingLimits{}.arrayLength && !jsonShapeWithin(text, limits)) {
        return Failure(
            JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "The JSON text has too long an array."});
    }
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "The given data was not valid JSON."});
    }
    return parsed;
}

std::vector<std::string> jsonReplyCandidates(std::string_view reply)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(reply);
    std::vector<std::string> candidates{trimmed};
    const auto first = trimmed.find('{');
    const auto last = trimmed.rfind('}');
    if (first != std::string::npos && last != std::string::npos && last >= first) {
        candidates.push_back(trimmed.substr(first, last - first + 1));
    }
    return candidates;
}

} // namespace quillfen
