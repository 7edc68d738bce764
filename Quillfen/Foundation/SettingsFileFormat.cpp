#include "Quillfen/Foundation/SettingsFileFormat.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quillfen {

namespace {

using nlohmann::json;

constexpr int maximumDepth = 100;

// Whether a JSON string holds `c` as it is: printable ASCII other than the quote and the backslash.
bool isPlain(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Where the run of plain characters (`isPlain`) from `from` in `text` ends. Eight bytes are looked at
// at a time, so that a long text costs a fraction of a pass over each of its characters.
std::size_t plainRunEnd(std::string_view text, std::size_t from)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    // The high bit of each byte of `word` that is zero, for a word with no byte at 0x80 or above.
    const auto zeroBytes = [](std::uint64_t word) { return (word - ones) & ~word; };
    std::size_t end = from;
    for (; end + 8 <= text.size(); end += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end, sizeof word);
        const std::uint64_t special
            = word | ((word - 0x20 * ones) & ~word) | zeroBytes(word ^ (0x22 * ones)) | zeroBytes(word ^ (0x5C * ones));
        if ((special & highBits) != 0)
            break;
    }
    while (end < text.size() && isPlain(text[end]))
        ++end;
    return end;
}

// A JSON string's value (`quoted` with its quotes) read straight when it holds only plain characters
// and the short escapes, as nlohmann reads it; nothing for anything else (a \u escape, text beyond
// ASCII, a control character), which is left to nlohmann.
std::optional<std::string> readPlainString(std::string_view quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return std::nullopt;
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    std::string value;
    value.reserve(body.size());
    for (std::size_t from = 0;;) {
        const std::size_t end = plainRunEnd(body, from);
        value.append(body.substr(from, end - from));
        if (end == body.size())
            return value;
        if (body[end] != '\\' || end + 1 == body.size())
            return std::nullopt;
        switch (body[end + 1]) {
        case '"':
        case '\\':
        case '/':
            value += body[end + 1];
            break;
        case 'b':
            value += '\b';
            break;
        case 'f':
            value += '\f';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        default:
            return std::nullopt;
        }
        from = end + 2;
    }
}

// Whether `quoted` (a JSON string with its quotes) is as the writer writes the string it holds: plain
// characters and the short escapes the writer uses (all but `\/`), nothing else; checked without
// reading it into a string.
bool isWrittenPlainString(std::string_view quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return false;
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    for (std::size_t from = 0;;) {
        const std::size_t end = plainRunEnd(body, from);
        if (end == body.size())
            return true;
        if (body[end] != '\\' || end + 1 == body.size())
            return false;
        switch (body[end + 1]) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            break;
        default:
            return false;
        }
        from = end + 2;
    }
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

// Writes the file's text as nlohmann::json's dump(2) writes the same document, but in one pass into
// one string reserved beforehand, so that nothing is built twice and a large value is never copied
// on its way into the text.
class Writer {
public:
    explicit Writer(std::string& output)
        : text(output)
    {
    }

    // One member of the top-level object, `  "key": value`.
    void member(const std::string& key, const SettingsValue& element)
    {
        indent(1);
        string(key);
        text += ": ";
        value(element, 1);
    }

    // An upper bound of what `member` writes, give or take the few bytes of escapes and numbers.
    static std::size_t memberSize(const std::string& key, const SettingsValue& element)
    {
        return 2 + key.size() + 6 + valueSize(element, 1) + 2;
    }

private:
    std::string& text;

    // `{}` or `[]` when empty, else each element on a line of its own one level further in.
    template <typename Elements, typename WriteElement>
    void container(const Elements& elements, char open, char close, int level, WriteElement writeElement)
    {
        text += open;
        if (!elements.empty()) {
            text += '\n';
            bool first = true;
            for (const auto& element : elements) {
                if (!first)
                    text += ",\n";
                first = false;
                indent(level + 1);
                writeElement(element);
            }
            text += '\n';
            indent(level);
        }
        text += close;
    }

    void object(const SettingsDictionary& members, int level)
    {
        container(members, '{', '}', level, [&](const auto& member) {
            string(member.first);
            text += ": ";
            value(member.second, level + 1);
        });
    }

    static constexpr std::size_t scalarSize = 32;

    // An upper bound of what `object` writes, give or take the few bytes of escapes and numbers.
    static std::size_t objectSize(const SettingsDictionary& members, int level)
    {
        std::size_t size = 2 + 2 * static_cast<std::size_t>(level);
        for (const auto& [key, element] : members)
            size += 2 * static_cast<std::size_t>(level + 1) + key.size() + 6 + valueSize(element, level + 1) + 2;
        return size;
    }

    static std::size_t valueSize(const SettingsValue& value, int level)
    {
        using Type = SettingsValue::Type;
        const std::size_t tagged = 24 + 4 * static_cast<std::size_t>(level);
        switch (value.type()) {
        case Type::String:
            return value.asString()->size() + 2;
        case Type::Data:
            return tagged + (value.asData()->size() + 2) / 3 * 4;
        case Type::Array: {
            std::size_t size = 4 + 2 * static_cast<std::size_t>(level);
            for (const SettingsValue& element : *value.asArray())
                size += 2 * static_cast<std::size_t>(level + 1) + valueSize(element, level + 1) + 2;
            return size;
        }
        case Type::Dictionary:
            return tagged + objectSize(*value.asDictionary(), level + 1);
        default:
            return tagged + scalarSize;
        }
    }

    void indent(int level) { text.append(2 * static_cast<std::size_t>(level), ' '); }

    void value(const SettingsValue& value, int level)
    {
        using Type = SettingsValue::Type;
        switch (value.type()) {
        case Type::Bool:
            text += *value.asBool() ? "true" : "false";
            return;
        case Type::Integer:
            integer(*value.asInteger());
            return;
        case Type::Double: {
            const double number = *value.asDouble();
            if (std::isfinite(number)) {
                finiteNumber(number);
                return;
            }
            openTag("double", level);
            numberOrName(number);
            closeTag(level);
            return;
        }
        case Type::String:
            string(*value.asString());
            return;
        case Type::Data:
            openTag("data", level);
            base64(*value.asData());
            closeTag(level);
            return;
        case Type::Date:
            openTag("date", level);
            numberOrName(value.asDate()->sinceReference);
            closeTag(level);
            return;
        case Type::Array:
            array(*value.asArray(), level);
            return;
        case Type::Dictionary:
            openTag("dictionary", level);
            object(*value.asDictionary(), level + 1);
            closeTag(level);
            return;
        }
    }

    void array(const SettingsArray& elements, int level)
    {
        container(elements, '[', ']', level, [&](const SettingsValue& element) { value(element, level + 1); });
    }

    // The one-member object of a tagged form, up to its member's value.
    void openTag(const char* tag, int level)
    {
        text += "{\n";
        indent(level + 1);
        text += '"';
        text += tag;
        text += "\": ";
    }

    void closeTag(int level)
    {
        text += '\n';
        indent(level);
        text += '}';
    }

    void integer(std::int64_t number)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        text.append(digits, end);
    }

    // nlohmann's shortest text that reads back as the same double ("45.0", "1e+100").
    void finiteNumber(double number) { text += json(number).dump(); }

    void numberOrName(double number)
    {
        if (std::isnan(number))
            text += "\"nan\"";
        else if (std::isinf(number))
            text += number > 0 ? "\"inf\"" : "\"-inf\"";
        else
            finiteNumber(number);
    }

    void string(std::string_view value)
    {
        const std::size_t start = text.size();
        text += '"';
        for (std::size_t from = 0;;) {
            const std::size_t end = plainRunEnd(value, from);
            text.append(value.substr(from, end - from));
            if (end == value.size())
                break;
            const auto c = static_cast<unsigned char>(value[end]);
            if (c >= 0x80) {
                // Text beyond ASCII as nlohmann writes it (invalid UTF-8 replaced by U+FFFD).
                text.resize(start);
                text += json(std::string(value)).dump(-1, ' ', false, json::error_handler_t::replace);
                return;
            }
            from = end + 1;
            switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\r':
                text += "\\r";
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                text.append(escape, sizeof escape);
                break;
            }
            }
        }
        text += '"';
    }

    void base64(const SettingsData& data)
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t start = text.size() + 1;
        text.resize(start + (data.size() + 2) / 3 * 4 + 1);
        text[start - 1] = '"';
        char* out = text.data() + start;
        std::size_t i = 0;
        for (; i + 3 <= data.size(); i += 3) {
            const std::uint32_t triple = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            *out++ = alphabet[(triple >> 18) & 0x3F];
            *out++ = alphabet[(triple >> 12) & 0x3F];
            *out++ = alphabet[(triple >> 6) & 0x3F];
            *out++ = alphabet[triple & 0x3F];
        }
        if (const std::size_t rest = data.size() - i; rest > 0) {
            const std::uint32_t triple = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
            *out++ = alphabet[(triple >> 18) & 0x3F];
            *out++ = alphabet[(triple >> 12) & 0x3F];
            *out++ = rest == 2 ? alphabet[(triple >> 6) & 0x3F] : '=';
            *out++ = '=';
        }
        *out = '"';
    }
};

// Finds the members of the file's top-level object without reading their values, so that each value
// can be read (and fail) on its own: the text of each key and of each value, in order.
class MemberScanner {
public:
    explicit MemberScanner(std::string_view text)
        : m_text(text)
    {
    }

    struct Member {
        std::string_view key; // the key's JSON string, quotes included
        std::string_view value; // the value's JSON text
    };

    // The members, or nothing when the text is not one JSON object (`error` says why).
    std::optional<std::vector<Member>> scan()
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
        skipSpace();
        if (!consume('{'))
            return fail(json::accept(m_text) ? "The file does not hold a JSON object." : notJson);
        std::vector<Member> members;
        skipSpace();
        if (!consume('}')) {
            for (;;) {
                skipSpace();
                Member member;
                const std::size_t keyStart = m_position;
                if (peek() != '"' || !skipString())
                    return fail(notJson);
                member.key = m_text.substr(keyStart, m_position - keyStart);
                skipSpace();
                if (!consume(':'))
                    return fail(notJson);
                skipSpace();
                const std::size_t valueStart = m_position;
                if (!skipValue() || m_position == valueStart)
                    return fail(notJson);
                member.value = m_text.substr(valueStart, m_position - valueStart);
                members.push_back(member);
                skipSpace();
                if (consume('}'))
                    break;
                if (!consume(','))
                    return fail(notJson);
            }
        }
        skipSpace();
        if (m_position != m_text.size())
            return fail(notJson);
        return members;
    }

    std::string error;

private:
    static constexpr const char* notJson = "The file is not valid JSON.";

    std::optional<std::vector<Member>> fail(const char* message)
    {
        error = message;
        return std::nullopt;
    }

    char peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }

    bool consume(char c)
    {
        if (peek() != c || m_position >= m_text.size())
            return false;
        ++m_position;
        return true;
    }

    void skipSpace()
    {
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    // Past a string that starts at the current position; false when it does not end.
    bool skipString()
    {
        for (++m_position; m_position < m_text.size(); ++m_position) {
            m_position = plainRunEnd(m_text, m_position);
            if (m_position == m_text.size())
                break;
            const char c = m_text[m_position];
            if (c == '\\')
                ++m_position;
            else if (c == '"') {
                ++m_position;
                return true;
            }
        }
        return false;
    }

    // Past one value, matching brackets (without recursion, however deep) and skipping strings; the
    // value's own JSON is read later. False when the text ends first or a bracket does not match.
    bool skipValue()
    {
        std::vector<char> closers;
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c == '"') {
                if (!skipString())
                    return false;
            } else if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
                ++m_position;
            } else if (c == '}' || c == ']') {
                if (closers.empty())
                    return true;
                if (closers.back() != c)
                    return false;
                closers.pop_back();
                ++m_position;
            } else if (c == ',' && closers.empty()) {
                return true;
            } else {
                ++m_position;
            }
            if (closers.empty() && (c == '"' || c == '}' || c == ']'))
                return true;
        }
        return closers.empty();
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

} // namespace

std::size_t SettingsFileTextBuilder::memberSize(const std::string& key, const SettingsValue& value)
{
    return Writer::memberSize(key, value) + 2;
}

SettingsFileTextBuilder::SettingsFileTextBuilder(std::string buffer)
    : m_text(std::move(buffer))
{
    m_text.clear();
}

void SettingsFileTextBuilder::reserve(std::size_t size)
{
    m_text.reserve(size + 8);
}

void SettingsFileTextBuilder::separate()
{
    m_text += m_text.empty() ? "{\n" : ",\n";
}

std::size_t SettingsFileTextBuilder::add(std::string_view memberText)
{
    separate();
    const std::size_t start = m_text.size();
    m_text += memberText;
    return start;
}

std::size_t SettingsFileTextBuilder::add(const std::string& key, const SettingsValue& value)
{
    separate();
    const std::size_t start = m_text.size();
    Writer(m_text).member(key, value);
    return start;
}

std::string SettingsFileTextBuilder::finish() &&
{
    m_text += m_text.empty() ? "{}\n" : "\n}\n";
    return std::move(m_text);
}

std::string settingsMemberText(const std::string& key, const SettingsValue& value)
{
    std::string text;
    text.reserve(Writer::memberSize(key, value));
    Writer(text).member(key, value);
    return text;
}

std::vector<std::string_view> settingsFilePieces(const std::vector<std::string_view>& memberTexts)
{
    if (memberTexts.empty())
        return {"{}\n"};
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * memberTexts.size() + 1);
    for (const std::string_view member : memberTexts) {
        pieces.push_back(pieces.empty() ? "{\n" : ",\n");
        pieces.push_back(member);
    }
    pieces.push_back("\n}\n");
    return pieces;
}

std::string settingsFileText(const SettingsDictionary& values)
{
    std::size_t size = 0;
    for (const auto& [key, value] : values)
        size += SettingsFileTextBuilder::memberSize(key, value);
    SettingsFileTextBuilder builder;
    builder.reserve(size);
    for (const auto& [key, value] : values)
        builder.add(key, value);
    return std::move(builder).finish();
}

namespace {

// The value of one member's JSON text, or nothing with `decoder.error` saying why.
std::optional<SettingsValue> decodeMemberValue(std::string_view value, const std::string& name, Decoder& decoder)
{
    const std::string path = "\"" + name + "\"";
    try {
        if (auto plain = readPlainString(value))
            return SettingsValue(std::move(*plain));
        return decoder.decode(json::parse(value.begin(), value.end()), path, 1);
    } catch (const json::out_of_range&) {
        return decoder.fail(path, "number out of range");
    } catch (const json::exception&) {
        return decoder.fail(path, "not valid JSON");
    }
}

// The text of `member` in `text` (`  "key": value`) when it is exactly as the writer writes it for a
// string value: the indent, a key of plain characters, the separator and a plain string.
std::optional<std::string_view> writtenStringMember(std::string_view text, const MemberScanner::Member& member)
{
    const auto keyStart = static_cast<std::size_t>(member.key.data() - text.data());
    if (keyStart < 2 || text.substr(keyStart - 2, 2) != "  " || member.key.size() < 2
        || plainRunEnd(member.key.substr(1, member.key.size() - 2), 0) != member.key.size() - 2
        || member.value.data() != member.key.data() + member.key.size() + 2
        || text.substr(keyStart + member.key.size(), 2) != ": " || !isWrittenPlainString(member.value))
        return std::nullopt;
    const auto end = static_cast<std::size_t>(member.value.data() - text.data()) + member.value.size();
    return text.substr(keyStart - 2, end - (keyStart - 2));
}

// A value's text without the spaces that may follow it before the next comma or the closing brace.
std::string_view trimmedValueText(std::string_view value)
{
    while (
        !value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n' || value.back() == '\r'))
        value.remove_suffix(1);
    return value;
}

} // namespace

Result<SettingsFileContents, std::string> readSettingsFile(std::string_view text, std::size_t keptWrittenFrom)
{
    MemberScanner scanner(text);
    const auto members = scanner.scan();
    if (!members)
        return Failure(scanner.error);
    SettingsFileContents contents;
    // A key given more than once has its last value, as other readers of JSON take it: a later value
    // replaces an earlier one, and a later value that does not read drops the key.
    struct Problem {
        std::string key;
        std::string message;
        bool replaced = false; // by a later value of the same key
    };
    std::vector<Problem> problems; // in the file's order
    std::map<std::string, std::size_t> problemOf; // the key's problem in `problems`, while it is its last
    const auto settle = [&](const std::string& name) {
        if (const auto it = problemOf.find(name); it != problemOf.end()) {
            problems[it->second].replaced = true;
            problemOf.erase(it);
        }
    };
    for (const auto& member : *members) {
        const json key = json::parse(member.key.begin(), member.key.end(), nullptr, false);
        if (!key.is_string())
            return Failure(std::string("The file is not valid JSON."));
        const std::string& name = key.get_ref<const std::string&>();
        settle(name);
        if (member.value.size() >= keptWrittenFrom) {
            if (const auto written = writtenStringMember(text, member)) {
                contents.values.erase(name);
                contents.valueTexts.erase(name);
                contents.writtenMembers.insert_or_assign(name, *written);
                continue;
            }
        }
        contents.writtenMembers.erase(name);
        Decoder decoder;
        if (auto decoded = decodeMemberValue(member.value, name, decoder)) {
            contents.values.insert_or_assign(name, std::move(*decoded));
            contents.valueTexts.insert_or_assign(name, trimmedValueText(member.value));
        } else {
            contents.values.erase(name);
            contents.valueTexts.erase(name);
            problemOf.insert_or_assign(name, problems.size());
            problems.push_back({name, decoder.error});
        }
    }
    for (Problem& problem : problems) {
        if (problem.replaced)
            continue;
        contents.problems.push_back(std::move(problem.message));
        contents.droppedKeys.push_back(std::move(problem.key));
    }
    return contents;
}

std::string keptSettingsMemberText(const std::string& key, std::string_view valueText)
{
    // The writer's key and separator, as for an empty string, and then the value's own text.
    std::string text = settingsMemberText(key, SettingsValue(std::string()));
    text.resize(text.size() - 2);
    text += valueText;
    return text;
}

std::optional<SettingsValue> readSettingsMemberValue(const std::string& key, std::string_view memberText)
{
    // The value starts where it does in the text of the key with an empty string.
    const std::size_t valueStart = settingsMemberText(key, SettingsValue(std::string())).size() - 2;
    if (memberText.size() < valueStart)
        return std::nullopt;
    Decoder decoder;
    return decodeMemberValue(memberText.substr(valueStart), key, decoder);
}

Result<SettingsDictionary, std::string> parseSettingsFile(std::string_view text)
{
    auto read = readSettingsFile(text);
    if (!read)
        return Failure(read.error());
    if (!read.value().problems.empty())
        return Failure(read.value().problems.front());
    return std::move(std::move(read).value().values);
}

} // namespace quillfen
