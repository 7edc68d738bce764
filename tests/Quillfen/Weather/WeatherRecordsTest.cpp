/*
 * Checks the forecast records and their helper functions on hand-made values, with no network or
 * event loop. Each test builds the records it reads, so the tests do not depend on their order.
 * Instants come from `at`, and a range is a start plus a number of hours. Where nothing falls in a
 * range or on a day, the expected answer is std::nullopt, not a zero or a default category.
 */
#include "Quillfen/Weather/WeatherRecords.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace weather_records_test {

using weathertest::at;

TEST(WeatherRecordsTest, WorldwideMaximumCountsRowsFromStartUpToButNotIncludingTheEnd)
{
    const Date from = at("2026-12-12T00:00:00Z");
    OpenMeteoForecast forecast;
    // The outer rows carry the highest values, so a slip at either bound shows: 90 lies one second
    // before the start and 80 exactly at hour 12, which leaves 30 and 39.
    forecast.hourly = {{from - 1, "", "", 0, 90}, {from, "", "", 0, 30}, {from + 11 * 3600.0, "", "", 0, 39},
        {from + 12 * 3600.0, "", "", 0, 80}};
    EXPECT_EQ(forecast.maximumPrecipitationProbability(from, 12), 39);
    EXPECT_EQ(forecast.maximumPrecipitationProbability(from + 13 * 3600.0, 12), std::nullopt);
}

TEST(WeatherRecordsTest, JMAMaximumCountsWindowsThatOverlapTheRange)
{
    const Date from = at("2026-12-12T00:00:00Z");
    JMAForecast forecast;
    forecast.precipitationPeriods = {
        {from - 6 * 3600.0, from, 90}, // ends exactly at from
        {from - 3600.0, from + 3600.0, 20}, // started before, counts whole
        {from + 12 * 3600.0, from + 18 * 3600.0, 80}, // starts at the end
    };
    // Windows that only touch the range do not count, so 90 and 80 drop out and the half-covered
    // 20 is the maximum.
    EXPECT_EQ(forecast.maximumPrecipitationProbability(from, 12), 20);
    forecast.precipitationPeriods.erase(forecast.precipitationPeriods.begin() + 1);
    EXPECT_EQ(forecast.maximumPrecipitationProbability(from, 12), std::nullopt);
}

TEST(WeatherRecordsTest, MentionIsJudgedOnTheJapaneseDay)
{
    JMAForecast forecast;
    // 00:00 in Japan is 15:00 UTC of the day before.
    forecast.periods = {{at("2026-12-12T15:00:00Z"), "300", "くもり　時々　雨　所により　雷"},
        {at("2026-12-13T15:00:00Z"), "300", "Rain"}, {at("2026-12-14T15:00:00Z"), "100", "晴れ"}};
    // 15:30 UTC is 00:30 on the 13th in Japan, the first period's day. Its text names both rain
    // and thunder, and thunder wins.
    EXPECT_EQ(forecast.precipitationMention(at("2026-12-12T15:30:00Z")), JMAWeatherCategory::thunderstorms);
    EXPECT_EQ(forecast.precipitationMention(at("2026-12-12T14:59:00Z")), std::nullopt); // still the 12th in Japan
    // The code 300 alone would be rain, but a mention is looked for in the Japanese words.
    EXPECT_EQ(forecast.precipitationMention(at("2026-12-14T01:00:00Z")), std::nullopt); // weekly text "Rain"
    EXPECT_EQ(forecast.precipitationMention(at("2026-12-15T01:00:00Z")), std::nullopt);
    EXPECT_EQ(jmaWeatherCategoryMentioned("雨"), JMAWeatherCategory::rain);
}

TEST(WeatherRecordsTest, WeatherCodesAndWordsFallIntoCategories)
{
    // Some codes leave their hundred's category, such as 119 and 240. The whole text must be a
    // number: "30a" is not read as 30, a leading space is refused and a leading plus accepted.
    // Unknown or overflowing codes fall back to overcast.
    const std::vector<std::pair<std::string, JMAWeatherCategory>> codes{{"100", JMAWeatherCategory::clear},
        {"101", JMAWeatherCategory::partlyCloudy}, {"200", JMAWeatherCategory::overcast},
        {"201", JMAWeatherCategory::partlyCloudy}, {"240", JMAWeatherCategory::thunderstorms},
        {"300", JMAWeatherCategory::rain}, {"350", JMAWeatherCategory::thunderstorms},
        {"400", JMAWeatherCategory::snow}, {"450", JMAWeatherCategory::thunderstorms},
        {"119", JMAWeatherCategory::thunderstorms}, {"", JMAWeatherCategory::overcast},
        {"30a", JMAWeatherCategory::overcast}, {" 300", JMAWeatherCategory::overcast},
        {"+300", JMAWeatherCategory::rain}, {"-100", JMAWeatherCategory::overcast},
        {"500", JMAWeatherCategory::overcast}, {"+", JMAWeatherCategory::overcast},
        {"99999999999999999999999", JMAWeatherCategory::overcast}};
    for (const auto& [code, category] : codes) {
        EXPECT_EQ(jmaWeatherCategory(code), category) << code;
    }
    // With several words in one text the order of precedence decides: snow before rain, rain
    // before clear, thunder before rain.
    EXPECT_EQ(jmaWeatherCategoryOfHourlyText("雨か雪"), JMAWeatherCategory::snow);
    EXPECT_EQ(jmaWeatherCategoryOfHourlyText("晴れ後雨"), JMAWeatherCategory::rain);
    EXPECT_EQ(jmaWeatherCategoryOfHourlyText("雷雨"), JMAWeatherCategory::thunderstorms);
    EXPECT_EQ(jmaWeatherCategoryOfHourlyText("晴れ"), JMAWeatherCategory::clear);
    EXPECT_EQ(jmaWeatherCategoryOfHourlyText("くもり"), JMAWeatherCategory::overcast);
    EXPECT_EQ(jmaWeatherCategoryTitle(JMAWeatherCategory::thunderstorms), "Thunderstorms");
}

TEST(WeatherRecordsTest, ForecastsOfDifferentSourcesAreNeverEqual)
{
    // Both sides hold empty forecasts, so the source alone makes them differ.
    EXPECT_NE(ServerlessWeatherForecast::jma({}), ServerlessWeatherForecast::openMeteo({}));
    EXPECT_EQ(ServerlessWeatherForecast::jma({}), ServerlessWeatherForecast::jma({}));
    WeatherLocation a{"Kyoto, Japan", 35, 135.7, "Asia/Tokyo", "JP"};
    WeatherLocation b = a;
    b.countryCode.reset();
    EXPECT_NE(a, b);
}

TEST(WeatherRecordsTest, CoordinateKeysUseTheShortestTextThatReadsBack)
{
    // A whole number keeps one decimal, so 35 and 35.0 give the same key.
    EXPECT_EQ(weatherCoordinateKey(35, 139.6917), "35.0,139.6917");
    EXPECT_EQ(weatherCoordinateKey(35.0, -0.1), "35.0,-0.1");
    EXPECT_NE(weatherCoordinateKey(35.6895, 139.6917), weatherCoordinateKey(35.6896, 139.6917));
}

TEST(WeatherRecordsTest, AreaNameFollowsTheFirstPreferredLanguage)
{
    JMAForecast forecast;
    forecast.areaName = "東京地方";
    forecast.areaEnglishName = "Tokyo";
    EXPECT_EQ(forecast.displayAreaName({"ja-JP", "en"}), "東京地方");
    // Only the first language counts: "ja" in second place does not bring the Japanese name, and
    // an empty list gives the English one.
    EXPECT_EQ(forecast.displayAreaName({"en-GB", "ja"}), "Tokyo");
    EXPECT_EQ(forecast.displayAreaName({}), "Tokyo");
    forecast.areaName.clear();
    EXPECT_EQ(forecast.displayAreaName({"ja"}), "") << "an empty chosen name is not replaced";
}

} // namespace weather_records_test
} // namespace quillfen
