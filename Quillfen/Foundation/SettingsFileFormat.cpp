#include "Quillfen/Foundation/SettingsFileFormat.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillfen {

namespace {

using nlohmann::json;

constexpr int maximumDepth = 100;

json encodeNumber(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<double> decodeNumber(const json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (value == "inf")
        return std::numeric_limits<double>::infinity();
    if (value == "-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

json encode(const SettingsValue& value)
{
    using Type = SettingsValue::Type;
    switch (value.type()) {
    case Type::Bool:
        return *value.asBool();
    case Type::Integer:
        return *value.asInteger();
    case Type::Double: {
        const double number = *value.asDouble();
        if (std::isfinite(number))
            return number;
        return json{{"double", encodeNumber(number)}};
    }
    case Type::String:
        return *value.asString();
    case Type::Data: {
        const SettingsData& data = *value.asData();
        const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        return json{{"data", bytes.toBase64().toStdString()}};
    }
    case Type::Date:
        return json{{"date", encodeNumber(value.asDate()->sinceReference)}};
    case Type::Array: {
        json array = json::array();
        for (const SettingsValue& element : *value.asArray())
            array.push_back(encode(element));
        return array;
    }
    case Type::Dictionary: {
        json members = json::object();
        for (const auto& [key, element] : *value.asDictionary())
            members[key] = encode(element);
        return json{{"dictionary", std::move(members)}};
    }
    }
    return nullptr;
}

struct Decoder {
    std::string error;

    std::optional<SettingsValue> fail(const std::string& path, const std::string& what)
    {
        if (error.empty())
            error = "Invalid value at " + path + ": " + what;
        return std::nullopt;
    }

    std::optional<SettingsValue> decode(const json& value, const std::string& path, int depth)
    {
        if (depth > maximumDepth)
            return fail(path, "nested too deeply");
        switch (value.type()) {
        case json::value_t::boolean:
            return SettingsValue(value.get<bool>());
        case json::value_t::number_integer:
            return SettingsValue(value.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return SettingsValue(static_cast<std::int64_t>(number));
            }
            return fail(path, "integer out of range");
        }
        case json::value_t::number_float:
            return SettingsValue(value.get<double>());
        case json::value_t::string:
            return SettingsValue(value.get<std::string>());
        case json::value_t::array: {
            SettingsArray array;
            array.reserve(value.size());
            std::size_t index = 0;
            for (const json& element : value) {
                auto decoded = decode(element, path + "[" + std::to_string(index++) + "]", depth + 1);
                if (!decoded)
                    return std::nullopt;
                array.push_back(std::move(*decoded));
            }
            return SettingsValue(std::move(array));
        }
        case json::value_t::object:
            return decodeTagged(value, path, depth);
        default:
            return fail(path, "null is not a settings value");
        }
    }

    std::optional<SettingsValue> decodeTagged(const json& value, const std::string& path, int depth)
    {
        if (value.size() != 1)
            return fail(path, "an object must have exactly one member naming its kind");
        const auto member = value.begin();
        const std::string& tag = member.key();
        const json& content = member.value();
        if (tag == "double") {
            const auto number = decodeNumber(content);
            if (!number || content.is_number())
                return fail(path, "\"double\" holds \"nan\", \"inf\" or \"-inf\"");
            return SettingsValue(*number);
        }
        if (tag == "date") {
            const auto number = decodeNumber(content);
            if (!number)
                return fail(path, "\"date\" holds a number of seconds");
            return SettingsValue(Date::fromReference(*number));
        }
        if (tag == "data") {
            if (!content.is_string())
                return fail(path, "\"data\" holds a base64 string");
            const auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromStdString(content.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(path, "\"data\" is not valid base64");
            const QByteArray& bytes = *decoded;
            return SettingsValue(SettingsData(bytes.begin(), bytes.end()));
        }
        if (tag == "dictionary") {
            if (!content.is_object())
                return fail(path, "\"dictionary\" holds an object");
            SettingsDictionary members;
            for (const auto& [key, element] : content.items()) {
                auto decoded = decode(element, path + "." + key, depth + 1);
                if (!decoded)
                    return std::nullopt;
                members.emplace(key, std::move(*decoded));
            }
            return SettingsValue(std::move(members));
        }
        return fail(path, "unknown kind \"" + tag + "\"");
    }
};

} // namespace

std::string settingsFileText(const SettingsDictionary& values)
{
    json file = json::object();
    for (const auto& [key, value] : values)
        file[key] = encode(value);
    return file.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<SettingsDictionary, std::string> parseSettingsFile(std::string_view text)
{
    const json file = json::parse(text.begin(), text.end(), nullptr, false);
    if (file.is_discarded())
        return Failure(std::string("The file is not valid JSON."));
    if (!file.is_object())
        return Failure(std::string("The file does not hold a JSON object."));
    Decoder decoder;
    SettingsDictionary values;
    for (const auto& [key, element] : file.items()) {
        auto decoded = decoder.decode(element, "\"" + key + "\"", 1);
        if (!decoded)
            return Failure(decoder.error);
        values.emplace(key, std::move(*decoded));
    }
    return values;
}

} // namespace quillfen
