#include "Quillfen/Foundation/SettingsFileFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen {
namespace {

TEST(SettingsFileFormatTest, WritesTheDocumentedForm)
{
    const SettingsDictionary values{
        {"flag", true},
        {"count", 30},
        {"threshold", 45.0},
        {"name", "Tokyo, Japan"},
        {"blob", settingsData("[]")},
        {"when", Date::fromReference(12.5)},
        {"list", SettingsArray{"a", 1}},
        {"nested", SettingsDictionary{{"x", std::numeric_limits<double>::quiet_NaN()}}},
    };
    EXPECT_EQ(settingsFileText(values), R"({
  "blob": {
    "data": "W10="
  },
  "count": 30,
  "flag": true,
  "list": [
    "a",
    1
  ],
  "name": "Tokyo, Japan",
  "nested": {
    "dictionary": {
      "x": {
        "double": "nan"
      }
    }
  },
  "threshold": 45.0,
  "when": {
    "date": 12.5
  }
}
)");
}

TEST(SettingsFileFormatTest, EveryKindReadsBackAsWritten)
{
    SettingsData bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    const double inf = std::numeric_limits<double>::infinity();
    const SettingsDictionary values{
        {"bool", false},
        {"int", std::int64_t{-9007199254740993}},
        {"intMax", std::numeric_limits<std::int64_t>::max()},
        {"double", 0.1},
        {"wholeDouble", 3.0},
        {"big", 1e300},
        {"inf", inf},
        {"minusInf", -inf},
        {"string", "\xE2\x80\x9Cquoted\xE2\x80\x9D \\ \"\n"},
        {"emptyString", ""},
        {"data", bytes},
        {"emptyData", SettingsData{}},
        {"date", Date::fromReference(-978307200.25)},
        {"farDate", Date::fromReference(inf)},
        {"array", SettingsArray{SettingsArray{}, SettingsDictionary{}, settingsData("x")}},
        // Member names that look like the tags are ordinary keys inside a dictionary.
        {"dictionary", SettingsDictionary{{"data", "plain"}, {"double", 1}, {"", true}}},
    };
    const auto parsed = parseSettingsFile(settingsFileText(values));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value(), values);

    const auto nan = parseSettingsFile(settingsFileText({{"nan", std::numeric_limits<double>::quiet_NaN()}}));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan.value().at("nan").asDouble()));
}

TEST(SettingsFileFormatTest, RefusesAnythingElse)
{
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "[";
    for (int i = 0; i < 150; ++i)
        deep += "]";
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"a\": tru"},
        {"empty", ""},
        {"array at the top", "[1, 2]"},
        {"null member", R"({"a": null})"},
        {"null in an array", R"({"a": [1, null]})"},
        {"untagged object", R"({"a": {"red": 1}})"},
        {"two members", R"({"a": {"data": "", "date": 1}})"},
        {"unknown tag", R"({"a": {"colour": 1}})"},
        {"bad base64", R"({"a": {"data": "***"}})"},
        {"data not a string", R"({"a": {"data": 1}})"},
        {"finite tagged double", R"({"a": {"double": 1.5}})"},
        {"odd double text", R"({"a": {"double": "NaN"}})"},
        {"date as text", R"({"a": {"date": "2026-01-01"}})"},
        {"dictionary not an object", R"({"a": {"dictionary": [1]}})"},
        {"integer out of range", R"({"a": 18446744073709551615})"},
        {"too deep", "{\"a\": " + deep + "}"},
    };
    for (const auto& [name, text] : cases) {
        const auto parsed = parseSettingsFile(text);
        EXPECT_FALSE(parsed) << name;
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << name;
        }
    }
    const auto located = parseSettingsFile(R"({"outer": {"dictionary": {"list": [1, {"bad": 2}]}}})");
    ASSERT_FALSE(located);
    EXPECT_NE(located.error().find("\"outer\".list[1]"), std::string::npos) << located.error();
}

} // namespace
} // namespace quillfen
