/*
 * Pins down how a settings value reads back, in two families of getters. The strict `as` reads
 * succeed only when the stored kind matches, while the lenient `to` reads convert between kinds
 * and fall back to zero, false or no text. Equality follows the strict side, so kind counts as
 * well as content. The lenient number and bool reads run from one table, with out-of-range doubles
 * checked apart from it.
 */
#include "Quillfen/Foundation/SettingsValue.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen {
namespace {

TEST(SettingsValueTest, KindsStayApartAndStrictReadsRefuseOtherKinds)
{
    EXPECT_EQ(SettingsValue(true).type(), SettingsValue::Type::Bool);
    EXPECT_EQ(SettingsValue(30).type(), SettingsValue::Type::Integer);
    EXPECT_EQ(SettingsValue(30.0).type(), SettingsValue::Type::Double);
    // A string literal converts to bool more readily than to a string class in C++, so this
    // catches a constructor set that would store it as Bool.
    EXPECT_EQ(SettingsValue("30").type(), SettingsValue::Type::String);
    EXPECT_EQ(SettingsValue(settingsData("30")).type(), SettingsValue::Type::Data);
    EXPECT_EQ(SettingsValue(Date::fromReference(30)).type(), SettingsValue::Type::Date);

    EXPECT_FALSE(SettingsValue(1).asBool());
    EXPECT_FALSE(SettingsValue(1.0).asInteger());
    EXPECT_FALSE(SettingsValue("true").asBool());
    EXPECT_EQ(SettingsValue("x").asData(), nullptr);
    EXPECT_EQ(SettingsValue(settingsData("x")).asString(), nullptr);

    EXPECT_NE(SettingsValue(1), SettingsValue(1.0));
    EXPECT_NE(SettingsValue(true), SettingsValue(1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN keeps its floating-point rule: a value holding it is unequal even to an identical one.
    EXPECT_NE(SettingsValue(nan), SettingsValue(nan));
    EXPECT_EQ(SettingsValue(std::vector<std::string>{"a", "b"}), SettingsValue(SettingsArray{"a", "b"}));
}

TEST(SettingsValueTest, StringListNeedsEveryElementToBeAString)
{
    EXPECT_EQ(SettingsValue(std::vector<std::string>{"Europe/Berlin", "Asia/Tokyo"}).asStringList(),
        (std::vector<std::string>{"Europe/Berlin", "Asia/Tokyo"}));
    EXPECT_FALSE(SettingsValue(SettingsArray{"a", 1}).asStringList());
    EXPECT_FALSE(SettingsValue("a").asStringList());
    // An empty array is a valid list with no elements, distinct from the failed read above.
    EXPECT_EQ(SettingsValue(SettingsArray{}).asStringList(), std::vector<std::string>{});
}

struct LenientCase {
    SettingsValue value;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
};

TEST(SettingsValueTest, LenientReadsConvertLikeThePlatformGetters)
{
    // Doubles truncate toward zero, so -2.9 gives -2, not -3. Strings use their leading number
    // after blanks: "  72pt" gives 72. The bool read of text is separate: "YES" is true with
    // integer 0, and "0.5" is false although its double is nonzero.
    const LenientCase cases[] = {
        {true, true, 1, 1.0},
        {false, false, 0, 0.0},
        {0, false, 0, 0.0},
        {-3, true, -3, -3.0},
        {2.9, true, 2, 2.9},
        {-2.9, true, -2, -2.9},
        {0.0, false, 0, 0.0},
        {"54.5", true, 54, 54.5},
        {"  72pt", true, 72, 72.0},
        {"abc", false, 0, 0.0},
        {"", false, 0, 0.0},
        {"YES", true, 0, 0.0},
        {"true", true, 0, 0.0},
        {"false", false, 0, 0.0},
        {"0.5", false, 0, 0.5},
        {"-1e2", true, -100, -100.0},
        {".5", false, 0, 0.5},
        {settingsData("50"), false, 0, 0.0},
        {Date::fromReference(50), false, 0, 0.0},
        {SettingsArray{50}, false, 0, 0.0},
    };
    for (const auto& c : cases) {
        const std::string text = settingsFileText({{"value", c.value}});
        EXPECT_EQ(c.value.toBool(), c.asBool) << text;
        EXPECT_EQ(c.value.toInteger(), c.asInteger) << text;
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.asDouble) << text;
    }
    // Casting NaN or 1e300 straight to an integer is undefined in C++, so both need handling
    // before the cast: zero for NaN, the maximum for too large.
    EXPECT_EQ(SettingsValue(std::numeric_limits<double>::quiet_NaN()).toInteger(), 0);
    EXPECT_EQ(SettingsValue(1e300).toInteger(), std::numeric_limits<std::int64_t>::max());
}

TEST(SettingsValueTest, LenientStringReadGivesNumbersAsTextAndNothingForOtherKinds)
{
    EXPECT_EQ(SettingsValue("a").toString(), "a");
    EXPECT_EQ(SettingsValue(30).toString(), "30");
    EXPECT_EQ(SettingsValue(0.1).toString(), "0.1");
    // A whole double drops its fraction, so its text matches that of the integer 45.
    EXPECT_EQ(SettingsValue(45.0).toString(), "45");
    EXPECT_FALSE(SettingsValue(true).toString());
    EXPECT_FALSE(SettingsValue(settingsData("a")).toString());
}

} // namespace
} // namespace quillfen
