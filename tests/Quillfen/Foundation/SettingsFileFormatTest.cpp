/*
 * Pins down the text form of a settings dictionary: what the writer puts out, what the strict
 * parser accepts, and what the lenient reader saves from a partly bad file. Values travel from a
 * dictionary through settingsFileText to text and back through parseSettingsFile, which refuses
 * the whole text on one bad value. readSettingsFile goes member by member instead and hands back
 * values, their texts, dropped keys and problems together. The JSON library serves as the
 * independent reference for both directions, for reading strings and for the exact bytes written.
 */
#include "Quillfen/Foundation/SettingsFileFormat.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace quillfen {
namespace {

TEST(SettingsFileFormatTest, WritesTheDocumentedForm)
{
    // The keys are given out of order on purpose: the expected text lists them sorted, so the file
    // does not depend on the order in which values were set.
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
    // Kinds that JSON lacks are wrapped in an object with one member naming the kind. The two
    // bytes of "[]" become W10= under "data", and NaN becomes the text "nan" under "double". The
    // whole number 45.0 keeps its ".0", which tells it from an integer such as 30.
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
    // All 256 byte values go in, zero included, so a writer that stopped at a zero byte or treated
    // the data as text would be caught.
    SettingsData bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    const double inf = std::numeric_limits<double>::infinity();
    // The values sit at the edges of each kind. The integer -9007199254740993 is one past what a
    // double holds exactly, so a detour through double would bring it back ending in 2.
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

    // NaN gets a check of its own because it does not equal itself: inside the dictionary above it
    // would make the comparison fail even after a correct round trip.
    const auto nan = parseSettingsFile(settingsFileText({{"nan", std::numeric_limits<double>::quiet_NaN()}}));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan.value().at("nan").asDouble()));
}

TEST(SettingsFileFormatTest, RefusesAnythingElse)
{
    // The brackets balance, so this is well-formed JSON and the refusal can come only from its
    // depth.
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "[";
    for (int i = 0; i < 150; ++i)
        deep += "]";
    // Each text breaks one rule. A tagged object has exactly one member with a known tag and
    // content of the right type, "double" is kept for values that are not finite, and
    // 18446744073709551615 is a valid JSON number but lies beyond a signed 64-bit integer.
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
    // The error names the place by keys and zero-based indexes: the bad object is the second
    // element, hence [1]. The "dictionary" tag is part of the form and not of the path.
    const auto located = parseSettingsFile(R"({"outer": {"dictionary": {"list": [1, {"bad": 2}]}}})");
    ASSERT_FALSE(located);
    EXPECT_NE(located.error().find("\"outer\".list[1]"), std::string::npos) << located.error();
}

// Reading key by key: a bad value costs its own key and is named; only text that is no JSON object
// at all fails the file.
TEST(SettingsFileFormatTest, ABadValueCostsOnlyItsOwnKey)
{
    // Some of these are valid JSON that fits no settings value, others such as "tru" and "[1, 2,]"
    // are not JSON themselves. In both cases the reader has to find where the value ends to go on
    // with the next key.
    const char* badValues[] = {"null", "[1, null]", R"({"red": 1})", R"({"data": "***"})", R"({"double": 1.5})",
        "18446744073709551615", "1e400", "-1e400", "[1, 2,]", "tru"};
    for (const char* bad : badValues) {
        SCOPED_TRACE(bad);
        // The bad value stands between two good ones, so the check covers both what was read
        // before it and whether reading resumes behind it.
        const auto read = readSettingsFile(std::string(R"({"before": 1, "a": )") + bad + R"(, "after": [2]})");
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value().values, (SettingsDictionary{{"before", 1}, {"after", SettingsArray{2}}}));
        EXPECT_EQ(read.value().droppedKeys, std::vector<std::string>{"a"});
        ASSERT_EQ(read.value().problems.size(), 1u);
        EXPECT_NE(read.value().problems[0].find("\"a\""), std::string::npos) << read.value().problems[0];
    }
    // Here the damage lies in the object itself: a missing brace, colon or value, a comma with
    // nothing after it, or text behind the end. A stray comma inside an array, as above, costs one
    // key; the same comma in the outer object fails the file.
    const char* notAnObject[] = {"", "  ", "[1, 2]", "{\"a\": 1", "{\"a\": 1} x", "{\"a\" 1}", "{\"a\": 1,}",
        "{\"a\": [1}", "{a: 1}", "{\"a\": }"};
    for (const char* text : notAnObject) {
        EXPECT_FALSE(readSettingsFile(text)) << text;
    }
    // Strings hold brackets and escaped quotes without ending the value; a byte-order mark is skipped.
    const auto tricky = readSettingsFile("\xEF\xBB\xBF{\"a\\\"}\": \"]},\\\"\", \"b\": [\"[\"]}\n");
    ASSERT_TRUE(tricky) << tricky.error();
    EXPECT_EQ(tricky.value().values, (SettingsDictionary{{"a\"}", "]},\""}, {"b", SettingsArray{"["}}}));
    EXPECT_TRUE(tricky.value().problems.empty());
}

// A key given more than once has its last value, as other readers of JSON take it, whatever the
// values are: a later value that does not read drops the key, a later one that does mends it, and a
// long string kept as its text gives way to a later short value and the other way round.
TEST(SettingsFileFormatTest, AKeyGivenTwiceHasItsLastValue)
{
    // The text of 300 letters exceeds the limit of 100 passed to readSettingsFile below, which is
    // what makes it a long string here.
    const std::string longText = "\"" + std::string(300, 'n') + "\"";
    const struct {
        const char* name;
        std::vector<std::string> members; // each `"key": value`
        std::optional<SettingsValue> value; // of "a", when it reads
        // When true, "a" is expected in writtenMembers as text and in neither values nor
        // valueTexts.
        bool keptAsText;
    } cases[] = {
        {"two values", {R"("a": 1)", R"("b": 2)", R"("a": "last")"}, SettingsValue("last"), false},
        {"a dictionary's own keys", {R"("a": {"dictionary": {"k": 1, "k": 2}})", R"("b": 2)"},
            SettingsValue(SettingsDictionary{{"k", 2}}), false},
        {"a value that reads, then one that does not", {R"("a": 1)", R"("b": 2)", R"("a": null)"}, std::nullopt, false},
        {"a value that does not read, then one that does", {R"("a": null)", R"("b": 2)", R"("a": [1])"},
            SettingsValue(SettingsArray{1}), false},
        {"a long string, then a short one", {"\"a\": " + longText, R"("b": 2)", R"("a": true)"}, SettingsValue(true),
            false},
        {"a short one, then a long string", {R"("a": true)", R"("b": 2)", "\"a\": " + longText}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "{";
        // The text starts as "{" with size 1, so the first member gets no comma and the later ones
        // do.
        for (const std::string& member : c.members)
            text += (text.size() > 1 ? ",\n  " : "\n  ") + member;
        text += "\n}\n";
        const auto read = readSettingsFile(text, 100);
        ASSERT_TRUE(read) << read.error();
        const SettingsFileContents& contents = read.value();
        EXPECT_EQ(contents.values.at("b"), SettingsValue(2));
        if (c.value) {
            EXPECT_EQ(contents.values.at("a"), *c.value);
            EXPECT_TRUE(contents.droppedKeys.empty());
            EXPECT_TRUE(contents.problems.empty());
        } else {
            EXPECT_FALSE(contents.values.contains("a"));
        }
        EXPECT_EQ(contents.writtenMembers.contains("a"), c.keptAsText);
        EXPECT_EQ(contents.valueTexts.contains("a"), contents.values.contains("a"));
        // A key missing from the values is a loss only if it was not kept as text, so the dropped
        // key and its problem are expected in that case alone.
        if (!c.value && !c.keptAsText) {
            EXPECT_EQ(contents.droppedKeys, std::vector<std::string>{"a"});
            EXPECT_EQ(contents.problems.size(), 1u);
        }
        // Each value's own text reads back as the value.
        for (const auto& [key, valueText] : contents.valueTexts) {
            EXPECT_EQ(readSettingsMemberValue(key, keptSettingsMemberText(key, valueText)), contents.values.at(key))
                << key;
        }
    }
}

// A string's value reads as the JSON library reads it, whatever escapes, bytes and controls it holds
// and wherever they fall: a string the library refuses costs its key.
TEST(SettingsFileFormatTest, StringsReadAsTheJsonLibraryReadsThem)
{
    // Raw literals leave the escapes for the JSON reader, while the ordinary ones put the bytes
    // themselves into the file. A raw tab is refused because JSON wants control characters below
    // 0x20 escaped, but 0x7F may stand as it is.
    const std::string bodies[] = {
        R"(plain words)",
        R"(\" \\ \/ \b \f \n \r \t)",
        R"(\u0041\u00e9\ud83d\ude00)",
        "caf\xC3\xA9 \xE2\x80\xAE",
        "\x7F",
        "tab\there",
        "bad \xC3 byte",
        R"(bad \x escape)",
        R"(lone \ud800 half)",
    };
    for (const std::string& body : bodies) {
        // Each at every offset within a word of eight bytes, and again after a long plain run.
        for (std::size_t pad = 0; pad < 10; ++pad) {
            const std::string string = std::string(pad, 'p') + body + std::string(pad, 'q') + body;
            const std::string text = "{\"a\": \"" + string + "\"}";
            SCOPED_TRACE(text);
            const auto read = readSettingsFile(text);
            ASSERT_TRUE(read) << read.error();
            // With exceptions turned off, a text that does not parse gives a discarded value. The
            // library then rejects the whole document, whereas readSettingsFile still succeeds and
            // drops "a".
            const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
            if (reference.is_discarded()) {
                EXPECT_EQ(read.value().droppedKeys, std::vector<std::string>{"a"});
                EXPECT_TRUE(read.value().values.empty());
            } else {
                EXPECT_EQ(read.value().values, (SettingsDictionary{{"a", reference["a"].get<std::string>()}}));
                EXPECT_TRUE(read.value().problems.empty());
            }
        }
    }
}

// The text is byte for byte what the JSON library writes for the same document (the files of earlier
// versions), whatever the strings and numbers hold.
TEST(SettingsFileFormatTest, TextIsWhatTheJsonLibraryWrites)
{
    using nlohmann::json;
    // The doubled braces matter: the library takes a list of pairs that start with a string as an
    // object, so this gives {tag: content} and not an array.
    const auto tagged = [](const char* tag, json content) { return json{{tag, std::move(content)}}; };
    // Shared by doubles and dates, since a date can be infinite too. JSON has no literal for such
    // numbers and the library would write null, so they become text.
    const auto number = [](double value) -> json {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "inf" : "-inf";
        return value;
    };
    // A std::function rather than auto, because the lambda calls itself for the elements of arrays
    // and dictionaries.
    std::function<json(const SettingsValue&)> reference = [&](const SettingsValue& value) -> json {
        switch (value.type()) {
        case SettingsValue::Type::Bool:
            return *value.asBool();
        case SettingsValue::Type::Integer:
            return *value.asInteger();
        case SettingsValue::Type::Double:
            return std::isfinite(*value.asDouble()) ? json(*value.asDouble())
                                                    : tagged("double", number(*value.asDouble()));
        case SettingsValue::Type::String:
            return *value.asString();
        case SettingsValue::Type::Data: {
            const SettingsData& data = *value.asData();
            const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
            return tagged("data", bytes.toBase64().toStdString());
        }
        case SettingsValue::Type::Date:
            return tagged("date", number(value.asDate()->sinceReference));
        case SettingsValue::Type::Array: {
            // Started as an explicit array, and the dictionary below as an explicit object, so
            // that empty ones are written as [] and {} and not as null.
            json array = json::array();
            for (const SettingsValue& element : *value.asArray())
                array.push_back(reference(element));
            return array;
        }
        case SettingsValue::Type::Dictionary: {
            json members = json::object();
            for (const auto& [key, element] : *value.asDictionary())
                members[key] = reference(element);
            return tagged("dictionary", members);
        }
        }
        return nullptr;
    };
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    // The data samples of 0 to 4 bytes go through each base64 padding, the doubles include
    // negative zero and the smallest and largest magnitudes, and "invalidUtf8" holds a broken
    // pair, a stray byte and a sequence cut short.
    const SettingsDictionary values{
        {"controls", controls + "\x7f\"\\/"},
        {"utf8", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xF0\x9F\x8C\x99 caf\xC3\xA9\n"},
        {"invalidUtf8", "a\xC3(b\xFF\xE2\x82"},
        {"key with \"quotes\" and \t tab", 1},
        {"caf\xC3\xA9", "key beyond ASCII"},
        {"", ""},
        {"integers",
            SettingsArray{0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}},
        {"doubles",
            SettingsArray{0.0, -0.0, 0.1, 1.0 / 3, 1e21, 1e-7, 5e-324, 1.7976931348623157e308, -45.0,
                123456789012345678.0, std::numeric_limits<double>::quiet_NaN(),
                -std::numeric_limits<double>::infinity()}},
        {"dates",
            SettingsArray{Date::fromReference(0), Date::fromReference(-1.5), Date::fromReference(1e300),
                Date::fromReference(std::numeric_limits<double>::infinity())}},
        {"data",
            SettingsArray{settingsData(""), settingsData("a"), settingsData("ab"), settingsData("abc"),
                settingsData("abcd"), settingsData(std::string("\0\xff\xfe\x80", 4))}},
        {"empty", SettingsArray{SettingsArray{}, SettingsDictionary{}, SettingsArray{SettingsArray{SettingsArray{}}}}},
        {"nested",
            SettingsDictionary{
                {"inner", SettingsDictionary{{"list", SettingsArray{true, "x", 2.5}}}}, {"", SettingsDictionary{}}}},
    };
    // The outermost dictionary is a plain object without the "dictionary" tag that nested ones
    // carry, so it is built here and not through reference.
    json expected = json::object();
    for (const auto& [key, value] : values)
        expected[key] = reference(value);
    // Two spaces of indent, text beyond ASCII left unescaped, and invalid UTF-8 replaced: with the
    // library's default handling, dump would throw on the "invalidUtf8" entry.
    EXPECT_EQ(settingsFileText(values), expected.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    EXPECT_EQ(settingsFileText({}), "{}\n");
}

} // namespace
} // namespace quillfen
