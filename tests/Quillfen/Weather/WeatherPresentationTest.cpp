/*
 * Checks the functions that turn forecasts into what people and the assistant read: temperatures,
 * forecast rows, umbrella advice and the scope text, together with the stored interval setting.
 * Forecasts are built by hand and the current moment is passed in as an argument, so no result
 * depends on the clock or the network. Japanese and worldwide forecasts are wrapped in one
 * ServerlessWeatherForecast type where a function accepts both, and their rules for days and rain
 * differ.
 */
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"
#include "Quillfen/Weather/TemperatureText.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace weather_presentation_test {

using weathertest::at;

TEST(WeatherPresentationTest, TemperaturesRoundToHalfDegreesWithoutANegativeZero)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Values go to the nearest half degree with ties away from zero: 2.25 doubled is 4.5, which
    // becomes 5 and so 2.5, while 2.74 doubled is 5.48 and also gives 2.5. The pair 2.25 and -2.25
    // tells this from rounding ties to even or upwards. -0.2 rounds to zero and must lose its
    // sign; NaN is shown like a missing value.
    const std::vector<std::pair<std::optional<double>, QString>> cases{{std::nullopt, QStringLiteral("—")},
        {std::nan(""), QStringLiteral("—")}, {-0.2, QStringLiteral("0°C")}, {12.0, QStringLiteral("12°C")},
        {12.5, QStringLiteral("12.5°C")}, {12.3, QStringLiteral("12.5°C")}, {12.2, QStringLiteral("12°C")},
        {2.25, QStringLiteral("2.5°C")}, {-2.25, QStringLiteral("-2.5°C")}, {2.74, QStringLiteral("2.5°C")},
        {2.75, QStringLiteral("3°C")}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(temperatureText(value, english), text) << value.value_or(-999);
    }
    // The decimal sign follows the locale that is passed in, while the unit stays the same.
    EXPECT_EQ(temperatureText(12.5, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("12,5°C"));
}

TEST(WeatherPresentationTest, TodaysThreeHourRowsKeepHalfAnHourAndAtMostFive)
{
    JMAForecast forecast;
    for (int hour = 0; hour < 24; hour += 3) {
        forecast.hourly.push_back({at("2026-12-13T00:00:00+09:00") + hour * 3600.0, "晴れ", 5.0, 10});
    }
    // A row at the next midnight, there to show that an evening with no rows left stays empty and
    // does not borrow from tomorrow.
    forecast.hourly.push_back({at("2026-12-14T00:00:00+09:00"), "雨", 3.0, 50});
    // 23:40 in Japan: the 21:00 row is older than half an hour, tomorrow's rows do not count.
    EXPECT_TRUE(threeHourRows(forecast, at("2026-12-13T23:40:00+09:00")).empty());
    // Exactly 30 minutes old stays, a second more does not.
    EXPECT_EQ(threeHourRows(forecast, at("2026-12-13T21:30:00+09:00")).size(), 1u);
    EXPECT_TRUE(threeHourRows(forecast, at("2026-12-13T21:30:01+09:00")).empty());
    EXPECT_EQ(threeHourRows(forecast, at("2026-12-13T00:00:00+09:00")).size(), 5u); // seven qualify
    // The rows at 09, 12, 15, 18 and 21 hours fill the limit without any being cut.
    EXPECT_EQ(threeHourRows(forecast, at("2026-12-13T09:00:00+09:00")).size(), 5u); // exactly five
}

TEST(WeatherPresentationTest, WorldwideRowsFollowThePlacesHoursAndFallBackToTomorrow)
{
    OpenMeteoForecast forecast;
    for (int hour = 0; hour < 48; ++hour) {
        // Forty-eight hourly rows cover the 12th and the 13th in Paris, so tomorrow's rows are at
        // hand in both cases below.
        forecast.hourly.push_back({at("2026-12-12T00:00:00+01:00") + hour * 3600.0, "Clear", "sun.max", 5, 0});
    }
    const auto threeHourly
        = hourlyRows(forecast, at("2026-12-12T10:10:00+01:00"), "Europe/Paris", WeatherForecastInterval::threeHourly);
    // At 10:10 the 09:00 row is 70 minutes old and gone. Tomorrow's rows are left out as long as
    // today still has some.
    ASSERT_EQ(threeHourly.size(), 4u); // 12, 15, 18 and 21 of today only
    EXPECT_EQ(threeHourly[0].date, at("2026-12-12T12:00:00+01:00"));
    EXPECT_EQ(weatherHourOfDay(threeHourly[1].date, "Europe/Paris"), 15);
    const auto late
        = hourlyRows(forecast, at("2026-12-12T23:40:00+01:00"), "Europe/Paris", WeatherForecastInterval::hourly);
    ASSERT_FALSE(late.empty());
    // At 23:40 the 23:00 row is 40 minutes old and today has nothing later, so the list moves on
    // to tomorrow, starting at its midnight.
    EXPECT_EQ(late[0].date, at("2026-12-13T00:00:00+01:00"));
    // A zone that names nothing is the system's.
    EXPECT_EQ(weatherDisplayZone("Not/AZone"), systemTimeZoneIdentifier());
}

TEST(WeatherPresentationTest, UmbrellaAdviceFromProbabilityOrTodaysMention)
{
    const Date now = at("2026-12-13T08:00:00+09:00");
    OpenMeteoForecast openMeteo;
    openMeteo.hourly = {{now + 3600.0, "Rain", "cloud.rain", 5, 40}, {now + 12 * 3600.0, "Rain", "cloud.rain", 5, 80}};
    auto advice = umbrellaAdvice(ServerlessWeatherForecast::openMeteo(openMeteo), now);
    EXPECT_TRUE(advice.isRecommended);
    // The 80 % row lies exactly 12 hours ahead and is not counted, so the window excludes its end.
    // The remaining 40 is just enough for a recommendation.
    EXPECT_EQ(advice.maximumProbability, 40);
    openMeteo.hourly[0].precipitationProbability = 39;
    advice = umbrellaAdvice(ServerlessWeatherForecast::openMeteo(openMeteo), now);
    // At 39 % the condition "Rain" in the row does not help: for this provider the probability
    // alone decides.
    EXPECT_FALSE(advice.isRecommended);
    EXPECT_EQ(umbrellaDetailText(advice.maximumProbability, advice.sourceLabel, false),
        QStringLiteral("Weather next 12h · 39% max"));

    JMAForecast jma;
    jma.periods = {{at("2026-12-13T00:00:00+09:00"), "300", "くもり　時々　雨"}};
    jma.precipitationPeriods = {{now, now + 6 * 3600.0, 10}};
    advice = umbrellaAdvice(ServerlessWeatherForecast::jma(jma), now);
    // The highest probability is only 10 %, but 雨 in the text of today's period is enough by
    // itself.
    EXPECT_TRUE(advice.isRecommended);
    EXPECT_EQ(umbrellaDetailText(advice.maximumProbability, advice.sourceLabel, advice.mention.has_value()),
        QStringLiteral("JMA rain in today’s forecast · 10% max"));
    jma.periods[0].weatherText = "晴れ";
    jma.precipitationPeriods.clear();
    advice = umbrellaAdvice(ServerlessWeatherForecast::jma(jma), now);
    EXPECT_FALSE(advice.isRecommended);
    // With no precipitation periods at all the maximum is 0, not absent.
    EXPECT_EQ(advice.maximumProbability, 0);
}

TEST(WeatherPresentationTest, DayRowsAndTheForecastTheDayViewShows)
{
    JMAForecast jma;
    // The rows are out of order on purpose: 03:00 comes before 00:00, and the third belongs to the
    // next day.
    jma.hourly = {{at("2026-12-13T03:00:00+09:00"), "雷雨", 5.0, 60},
        {at("2026-12-13T00:00:00+09:00"), "雨か雪", {}, {}}, {at("2026-12-14T00:00:00+09:00"), "", 1.0, 0}};
    const auto forecast = ServerlessWeatherForecast::jma(jma);
    // 00:00 in Japan is still the 12th in UTC; the row belongs to the 13th.
    const auto rows
        = weatherDayForecastRows(forecast, at("2026-12-13T12:00:00+09:00"), "UTC", WeatherForecastInterval::hourly);
    ASSERT_EQ(rows.size(), 2u);
    // The midnight row now comes first, so the rows were sorted by time. Its text names both rain
    // and snow, and snow wins the symbol; in the other row thunder wins over rain.
    EXPECT_EQ(rows[0].symbol, "cloud.snow.fill");
    EXPECT_EQ(rows[1].symbol, "cloud.bolt.rain.fill");
    EXPECT_EQ(jmaHourlySymbolName(""), std::string("cloud.fill"));

    // This forecast has no rows, yet it is chosen below as soon as it is passed: its presence
    // decides, not its content.
    OpenMeteoForecast hourly;
    EXPECT_EQ(displayedDayForecast(forecast, WeatherForecastInterval::threeHourly, std::nullopt, false), forecast);
    // With the hourly interval and no hourly forecast nothing is shown, unless the last argument
    // is true and lets the first forecast stand in.
    EXPECT_FALSE(displayedDayForecast(forecast, WeatherForecastInterval::hourly, std::nullopt, false).has_value());
    EXPECT_EQ(displayedDayForecast(forecast, WeatherForecastInterval::hourly, std::nullopt, true), forecast);
    EXPECT_EQ(displayedDayForecast(forecast, WeatherForecastInterval::hourly, hourly, false),
        ServerlessWeatherForecast::openMeteo(hourly));
}

TEST(WeatherPresentationTest, TheAssistantsWeatherText)
{
    // Writes a time as plain Unix seconds, so the expected texts depend on no locale or zone.
    const auto time = [](Date date) { return std::to_string(static_cast<long long>(date.unixTime())); };
    const Date captured = at("2026-12-13T01:00:00+09:00");
    EXPECT_EQ(weatherScopeText({std::nullopt, std::nullopt, "Tokyo"}, captured, time),
        "No successful forecast is cached for Tokyo. The weather module may be disabled, loading, or unavailable.");

    OpenMeteoForecast openMeteo;
    openMeteo.currentCondition = "Cloudy";
    openMeteo.currentTemperatureCelsius = 4.25;
    // The rows sit on either side of the half-hour limit: the one 31 minutes old is dropped and
    // the one 29 minutes old is listed.
    openMeteo.hourly
        = {{captured - 31 * 60.0, "Rain", "cloud.rain", 3, 90}, {captured - 29 * 60.0, "Rain", "cloud.rain", 3, 40}};
    const std::string openMeteoText
        = weatherScopeText({ServerlessWeatherForecast::openMeteo(openMeteo), std::nullopt, "Paris"}, captured, time);
    // 4.25 appears as 4.2, to one decimal place, and not as the half degree that temperatureText
    // would give.
    EXPECT_NE(
        openMeteoText.find("Provider: Open-Meteo\nCache fetched: unknown\nCurrent: Cloudy, 4.2 °C"), std::string::npos)
        << openMeteoText;
    // The 40 % row started before the capture: it is listed but outside the 12-hour window.
    EXPECT_NE(openMeteoText.find("recommendation: not needed; next 12h maximum 0%"), std::string::npos);
    // The 29-minute row must follow the heading directly, which also proves that the older row is
    // missing.
    EXPECT_NE(openMeteoText.find("Hourly forecast:\n- " + time(captured - 29 * 60.0)
                  + ": Rain; 3.0 °C; precipitation 40%\n"
                    "Daily forecast:\n- unavailable"),
        std::string::npos)
        << openMeteoText;

    JMAForecast jma;
    jma.areaName = "東京地方";
    jma.areaEnglishName = "Tokyo";
    jma.publishingOffice = "気象庁";
    jma.issuedAt = captured;
    jma.periods = {{at("2026-12-13T00:00:00+09:00"), "300", "雨"}};
    jma.hourly = {{captured, "雨", std::nullopt, std::nullopt}};
    const std::string jmaText
        = weatherScopeText({ServerlessWeatherForecast::jma(jma), captured, "Tokyo, Japan"}, captured, time);
    EXPECT_NE(jmaText.find("Provider: Japan Meteorological Agency (気象庁)\nForecast area: Tokyo / 東京地方"),
        std::string::npos);
    // The maximum is 0 % because the hourly row has no probability; the recommendation rests on
    // the rain in today's period alone.
    EXPECT_NE(jmaText.find("recommendation: recommended; next 12h maximum 0%; detailed forecast mentions rain: yes"),
        std::string::npos);
    EXPECT_NE(jmaText.find(": 雨; temp unavailable; precipitation unavailable"), std::string::npos) << jmaText;
}

TEST(WeatherPresentationTest, TheIntervalSettingReadsItsStoreAndTellsEveryReader)
{
    auto store = SettingsStore::inMemory();
    // Stored before the setting is first asked for, so the setting meets the bad value when it
    // reads the store.
    store->setValue(weatherForecastIntervalKey, SettingsValue(std::int64_t{7}));
    WeatherForecastIntervalSetting& setting = WeatherForecastIntervalSetting::of(*store);
    EXPECT_EQ(setting.peek(), WeatherForecastInterval::threeHourly); // 7 is no interval
    int told = 0;
    const auto observation = setting.observable().observe([&told] { ++told; });
    WeatherForecastIntervalSetting::of(*store).set(WeatherForecastInterval::hourly);
    // The change is made through a second call of "of" and still reaches the observer registered
    // through the first, so both share one state for this store.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(store->integerValue(weatherForecastIntervalKey), 1);
    EXPECT_EQ(weatherForecastIntervalFromRawValue(3), WeatherForecastInterval::threeHourly);
    EXPECT_FALSE(weatherForecastIntervalFromRawValue(2).has_value());
    // A new store starts from its own value, even at the address of a gone one.
    store.reset();
    auto fresh = SettingsStore::inMemory();
    // The hourly choice written to the first store must not show up here; an empty store gives the
    // three-hourly default.
    EXPECT_EQ(WeatherForecastIntervalSetting::of(*fresh).peek(), WeatherForecastInterval::threeHourly);
}

} // namespace weather_presentation_test
} // namespace quillfen
