#include "Quillfen/Foundation/RestartStateCoding.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsValue.h"
#include "core/CLocaleNumbers.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

// Numbers that machines read keep the C form under every locale of the process, also when the C
// library's locale is set after start-up (as a library may): settings, restart records, JSON.
namespace quillfen {
namespace {

class KitNumbersUnderLocale : public testing::UnderEachNumberLocale { };

TEST_P(KitNumbersUnderLocale, SettingsValuesTurnFractionsIntoTextAndBack)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.1, "0.1"}, {2.5, "2.5"}, {-0.75, "-0.75"}, {1.0 / 3, "0.3333333333333333"}, {1e-7, "1e-07"},
        {12345.678, "12345.678"}, {1e21, "1e+21"}, {3.0, "3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsValue(c.value).toString(), c.text) << c.value;
        EXPECT_EQ(SettingsValue(std::string(c.text)).toDouble(), c.value) << c.text;
    }
    // A string setting is read up to its number: "1.5x" is 1.5, " +2.25" 2.25, a comma stops the number.
    EXPECT_EQ(SettingsValue("1.5x").toDouble(), 1.5);
    EXPECT_EQ(SettingsValue(" +2.25").toDouble(), 2.25);
    EXPECT_EQ(SettingsValue("2,75").toDouble(), 2.0);
    EXPECT_EQ(SettingsValue("1e999").toDouble(), HUGE_VAL);
}

TEST_P(KitNumbersUnderLocale, ASettingsFileKeepsFractionsAcrossWritingAndReading)
{
    const SettingsDictionary values{{"fontScale", 1.15}, {"threshold", 39.5}, {"volume", -0.001}};
    const std::string text = settingsFileText(values);
    EXPECT_NE(text.find("1.15"), std::string::npos) << text;
    const auto read = parseSettingsFile(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), values);
}

TEST_P(KitNumbersUnderLocale, RestartRecordsWriteASinglePrecisionNumberAsItsShortestDecimal)
{
    EXPECT_EQ(restartcoding::floatJsonValue(0.3F), 0.3);
    EXPECT_EQ(restartcoding::floatJsonValue(0.75F), 0.75);
    EXPECT_EQ(restartcoding::floatJsonValue(-1.25e-5F), -1.25e-5);
    EXPECT_EQ(restartcoding::floatJsonValue(16777216.0F), 16777216.0);
    // nlohmann's own number coding does not read the locale either.
    const nlohmann::json parsed = nlohmann::json::parse(R"({"gain":0.3,"peaks":[1.5e-3,0.125]})");
    EXPECT_EQ(parsed.at("gain").get<double>(), 0.3);
    EXPECT_EQ(parsed.at("peaks").at(0).get<double>(), 1.5e-3);
    EXPECT_EQ(nlohmann::json(0.125).dump(), "0.125");
}

TEST_P(KitNumbersUnderLocale, TheCFormattersKeepAFullStop)
{
    EXPECT_EQ(formatCNumbers("%.1f °C", 30.5), "30.5 °C");
    EXPECT_EQ(formatCNumbers("%+.2f°|%g|%e", -33.19, 0.25, 1500.0), "-33.19°|0.25|1.500000e+03");
    char buffer[16];
    EXPECT_EQ(formatCNumbers(buffer, sizeof buffer, "%.4f", 35.6762), 7);
    EXPECT_STREQ(buffer, "35.6762");
    char* end = nullptr;
    const char* text = "19.31 d";
    EXPECT_EQ(readCDouble(text, &end), 19.31);
    EXPECT_EQ(end, text + 5);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, KitNumbersUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

} // namespace
} // namespace quillfen
