/*
 * Holds one stored settings value and reads it in two ways. The strict reads look into the variant
 * and give nothing when it holds another kind, while the lenient ones switch on type() and
 * convert. Text takes one path to a number: numberPrefix cuts out the part that reads as one,
 * parseLeadingDouble makes a double of it, and clampToInteger brings that into the integer range.
 * Arrays and dictionaries sit behind shared pointers to const, so copies of a value share one
 * container and equality has to look inside it.
 */
#include "Quillfen/Foundation/SettingsValue.h"

#include "core/CLocaleNumbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillfen {

// Takes the whole view byte for byte, zero bytes included, with no check of the encoding;
// settingsDataString gives the same bytes back.
SettingsData settingsData(std::string_view bytes)
{
    return SettingsData(bytes.begin(), bytes.end());
}

std::string settingsDataString(const SettingsData& data)
{
    return std::string(data.begin(), data.end());
}

// The container moves into a shared const object, so copying the value later copies a pointer and
// not the elements, and no copy can change what another one reads.
SettingsValue::SettingsValue(SettingsArray value)
    : m_value(std::make_shared<const SettingsArray>(std::move(value)))
{
}

SettingsValue::SettingsValue(SettingsDictionary value)
    : m_value(std::make_shared<const SettingsDictionary>(std::move(value)))
{
}

// Each string becomes a String element through the implicit std::string constructor; an empty list
// makes an empty Array.
SettingsValue::SettingsValue(const std::vector<std::string>& strings)
    : m_value(std::make_shared<const SettingsArray>(strings.begin(), strings.end()))
{
}

const char* SettingsValue::typeName(Type type)
{
    switch (type) {
    case Type::Bool:
        return "Bool";
    case Type::Integer:
        return "Integer";
    case Type::Double:
        return "Double";
    case Type::String:
        return "String";
    case Type::Data:
        return "Data";
    case Type::Date:
        return "Date";
    case Type::Array:
        return "Array";
    case Type::Dictionary:
        return "Dictionary";
    }
    return "";
}

std::optional<bool> SettingsValue::asBool() const
{
    if (const auto* v = std::get_if<bool>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<std::int64_t> SettingsValue::asInteger() const
{
    if (const auto* v = std::get_if<std::int64_t>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<double> SettingsValue::asDouble() const
{
    if (const auto* v = std::get_if<double>(&m_value))
        return *v;
    return std::nullopt;
}

const std::string* SettingsValue::asString() const
{
    return std::get_if<std::string>(&m_value);
}

// Lets a caller edit the stored text in place. The pointer is good only while this value lives and
// keeps its kind, since assigning another kind destroys the string.
std::string* SettingsValue::asString()
{
    return std::get_if<std::string>(&m_value);
}

const SettingsData* SettingsValue::asData() const
{
    return std::get_if<SettingsData>(&m_value);
}

std::optional<Date> SettingsValue::asDate() const
{
    if (const auto* v = std::get_if<Date>(&m_value))
        return *v;
    return std::nullopt;
}

const SettingsArray* SettingsValue::asArray() const
{
    if (const auto* v = std::get_if<std::shared_ptr<const SettingsArray>>(&m_value))
        return v->get();
    return nullptr;
}

const SettingsDictionary* SettingsValue::asDictionary() const
{
    if (const auto* v = std::get_if<std::shared_ptr<const SettingsDictionary>>(&m_value))
        return v->get();
    return nullptr;
}

// All or nothing: one element of another kind drops the whole list. An empty array gives an empty
// list, which callers can tell from a value that is no array.
std::optional<std::vector<std::string>> SettingsValue::asStringList() const
{
    const SettingsArray* array = asArray();
    if (array == nullptr)
        return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const SettingsValue& element : *array) {
        const std::string* text = element.asString();
        if (text == nullptr)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

namespace {

// The longest prefix of `text` (after leading white space) that reads as a decimal number:
// sign, digits, and, when `withFraction`, a fraction and an exponent.
std::string numberPrefix(const std::string& text, bool withFraction)
{
    std::size_t i = 0;
    // The cast matters here and below: isspace and isdigit are undefined for a negative char,
    // which is what bytes above 127 are where char is signed.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::string out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        out += text[i++];
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        out += text[i++];
        digits = true;
    }
    if (withFraction && i < text.size() && text[i] == '.') {
        std::string fraction = ".";
        std::size_t j = i + 1;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            fraction += text[j++];
        // A point counts when digits stand on at least one side of it: "5." and ".5" are kept, a
        // lone "." is not.
        if (fraction.size() > 1 || digits) {
            digits = digits || fraction.size() > 1;
            out += fraction;
            i = j;
        }
    }
    if (!digits)
        return {};
    if (withFraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        const std::size_t firstDigit = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exponent += text[j++];
        // An exponent without digits is left off, so "12e+" gives "12" and "3em" gives "3".
        if (j > firstDigit)
            out += exponent;
    }
    return out;
}

double parseLeadingDouble(const std::string& text)
{
    const std::string prefix = numberPrefix(text, true);
    if (prefix.empty())
        return 0.0;
    return readCDouble(prefix.c_str());
}

std::int64_t clampToInteger(double value)
{
    // NaN would fail both comparisons below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The literal is 2^63, one more than the largest int64 and exact as a double. The test
    // includes equality because casting 2^63 itself is undefined.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// `word` must be in lower case, since only the characters of `text` are lowered before they are
// compared.
bool equalsIgnoringCase(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    }
    // The word has run out here and the text must have too, so "yes!" does not match "yes".
    return i == text.size();
}

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

bool SettingsValue::toBool() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<std::int64_t>(m_value) != 0;
    case Type::Double:
        // NaN is unequal to zero and so reads as true, although toInteger gives 0 for it.
        return std::get<double>(m_value) != 0.0;
    case Type::String: {
        const std::string text = trimmed(std::get<std::string>(m_value));
        if (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes"))
            return true;
        // Only the leading whole number counts: "0.5" is cut to "0" and reads false, "1e-3" is cut
        // to "1" and reads true.
        return clampToInteger(parseLeadingDouble(numberPrefix(text, false))) != 0;
    }
    default:
        return false;
    }
}

std::int64_t SettingsValue::toInteger() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_value);
    case Type::Double:
        return clampToInteger(std::get<double>(m_value));
    case Type::String:
        // The fraction and exponent are read before the cut towards zero, so "1e3" gives 1000 and
        // "-2.9" gives -2.
        return clampToInteger(parseLeadingDouble(std::get<std::string>(m_value)));
    default:
        return 0;
    }
}

double SettingsValue::toDouble() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(std::get<std::int64_t>(m_value));
    case Type::Double:
        return std::get<double>(m_value);
    case Type::String:
        return parseLeadingDouble(std::get<std::string>(m_value));
    default:
        return 0.0;
    }
}

std::optional<std::string> SettingsValue::toString() const
{
    switch (type()) {
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_value));
    case Type::Double: {
        // The shortest text that reads back as the same number.
        const double value = std::get<double>(m_value);
        char buffer[40];
        char* end = buffer;
        // 0.1 reads back at 15 digits and stays "0.1"; the sum 0.1 + 0.2 needs all 17 and gives
        // "0.30000000000000004". NaN never equals what was read, so it keeps the text of the last
        // round.
        for (int precision = 15; precision <= 17; ++precision) {
            end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
            double read = 0;
            if (std::from_chars(buffer, end, read).ec == std::errc() && read == value)
                break;
        }
        return std::string(buffer, end);
    }
    default:
        return std::nullopt;
    }
}

bool SettingsValue::operator==(const SettingsValue& other) const
{
    if (type() != other.type())
        return false;
    switch (type()) {
    case Type::Array:
        // Comparing the variants would compare the shared pointers, and equal arrays built apart
        // would differ. The type check has to come first, because asArray gives null for any other
        // kind.
        return *asArray() == *other.asArray();
    case Type::Dictionary:
        return *asDictionary() == *other.asDictionary();
    default:
        return m_value == other.m_value;
    }
}

} // namespace quillfen
