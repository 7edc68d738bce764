#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them,
// and models that include this header are moc'ed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/Date.h"

namespace quillfen {

class SettingsValue;
using SettingsArray = std::vector<SettingsValue>;
using SettingsDictionary = std::map<std::string, SettingsValue>;
// Raw bytes (for example the JSON text of a stored record). Kept apart from strings so that a
// string stored where data is expected reads as the wrong type.
using SettingsData = std::vector<std::uint8_t>;

SettingsData settingsData(std::string_view bytes);
std::string settingsDataString(const SettingsData& data);

// One value in a settings domain: Bool, integer, double, string, data, date, array or dictionary.
// Each kind stays what it was stored as; an integer never turns into a double or a Bool.
class SettingsValue {
public:
    enum class Type { Bool, Integer, Double, String, Data, Date, Array, Dictionary };

    SettingsValue(bool value)
        : m_value(value)
    {
    }
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    SettingsValue(I value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    SettingsValue(double value)
        : m_value(value)
    {
    }
    SettingsValue(std::string value)
        : m_value(std::move(value))
    {
    }
    SettingsValue(const char* value)
        : m_value(std::string(value))
    {
    }
    SettingsValue(SettingsData value)
        : m_value(std::move(value))
    {
    }
    SettingsValue(Date value)
        : m_value(value)
    {
    }
    SettingsValue(SettingsArray value);
    SettingsValue(SettingsDictionary value);
    // An array of strings.
    SettingsValue(const std::vector<std::string>& strings);

    Type type() const { return static_cast<Type>(m_value.index()); }
    // "Bool", "Integer", "Double", "String", "Data", "Date", "Array" or "Dictionary".
    static const char* typeName(Type type);

    // Strict reads: the value when it is of that kind, else nothing.
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asDouble() const;
    const std::string* asString() const;
    std::string* asString();
    const SettingsData* asData() const;
    std::optional<Date> asDate() const;
    const SettingsArray* asArray() const;
    const SettingsDictionary* asDictionary() const;
    // An array whose every element is a string; nothing for any other value.
    std::optional<std::vector<std::string>> asStringList() const;

    // Lenient reads, the conversions of the platform's typed defaults getters:
    // - toBool: a Bool as it is; a number is true when it is not zero; a string is true when it is
    //   "true" or "yes" (any letter case) or starts with an integer that is not zero (leading spaces
    //   and a sign allowed); everything else is false.
    // - toInteger: an integer as it is; a Bool gives 0 or 1; a double is cut towards zero (NaN gives 0,
    //   out-of-range values the nearest limit); a string gives the integer part of the number it
    //   starts with ("3.7" gives 3, "abc" 0); everything else 0.
    // - toDouble: a number as it is; a Bool gives 0 or 1; a string gives the decimal number it starts
    //   with (digits, a point and an exponent; "54.5 pt" gives 54.5, "abc" 0); everything else 0.
    // - toString: a string as it is; a number as its decimal text; everything else nothing.
    bool toBool() const;
    std::int64_t toInteger() const;
    double toDouble() const;
    std::optional<std::string> toString() const;

    // Kind and content equal. Doubles compare numerically (NaN equals nothing); an integer never
    // equals a double.
    bool operator==(const SettingsValue& other) const;

private:
    std::variant<bool, std::int64_t, double, std::string, SettingsData, Date, std::shared_ptr<const SettingsArray>,
        std::shared_ptr<const SettingsDictionary>>
        m_value;
};

} // namespace quillfen
