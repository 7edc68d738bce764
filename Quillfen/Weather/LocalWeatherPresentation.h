#pragma once

#include "Quillfen/Weather/WeatherForecastInterval.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the local weather views show, worked out from a forecast and the time they are drawn at. Pure
// functions of their inputs (apart from the time-zone database and the locale), so that the views only
// lay them out.

// The zone named by the identifier, or the system's when it names none.
std::string weatherDisplayZone(const std::string& timeZoneIdentifier);

// The agency's 3-hour rows of today in Japan from half an hour ago on, at most five.
std::vector<JMAHourlyPeriod> threeHourRows(const JMAForecast& forecast, Date now);
// The worldwide rows of today in `zone` from half an hour ago on, on the interval's step; when none
// are left today, the rows from now on (any day). At most five.
std::vector<OpenMeteoForecastPeriod> hourlyRows(
    const OpenMeteoForecast& forecast, Date now, const std::string& zone, WeatherForecastInterval interval);

// The symbol and colour role of a JMA category.
const char* jmaWeatherCategorySymbolName(JMAWeatherCategory category);
// "TODAY" for a date on today's day in `zone` when allowed, else the upper-cased short weekday.
QString weatherDayLabel(
    Date date, bool allowsToday, const std::string& zone, Date now, const QLocale& locale = QLocale());
// The locale's preferred hour ("3 PM", "15").
QString weatherHourLabel(Date date, const std::string& zone, const QLocale& locale = QLocale());
// An issue time as the abbreviated month and day and the short time, in the locale's order and style and
// in `zone` (the system's when empty): "Dec 28, 4:10 PM" for en_US, "28. Dez., 16:10" for de_DE.
QString weatherIssuedTimeText(Date date, const QLocale& locale = QLocale(), const std::string& zone = {});
// The same with the abbreviated date's year: "Dec 28, 2026, 4:10 PM", "28. Dez. 2026, 16:10".
QString weatherIssuedDateTimeText(Date date, const QLocale& locale = QLocale(), const std::string& zone = {});
// "—" or "40%".
QString precipitationText(std::optional<int> probability);

// The umbrella advice of a forecast at `now`: the 12-hour maximum (0 when none), today's mention in
// Japan, whether an umbrella is recommended, and the row's detail text.
struct UmbrellaAdvice {
    int maximumProbability = 0;
    std::optional<JMAWeatherCategory> mention;
    bool isRecommended = false;
    QString sourceLabel;
};
UmbrellaAdvice umbrellaAdvice(const ServerlessWeatherForecast& forecast, Date now);
QString umbrellaDetailText(int maximumProbability, const QString& source, bool mentionsRainToday);

// One row of the day forecast.
struct WeatherDayForecastRow {
    Date date;
    std::string condition;
    std::string symbol;
    std::optional<double> temperature;
    std::optional<int> precipitation;

    bool operator==(const WeatherDayForecastRow&) const = default;
};
// The rows of the day of `date`: worldwide rows on the interval's step in `zone`, or every JMA 3-hour
// row (Japan time), sorted by time.
std::vector<WeatherDayForecastRow> weatherDayForecastRows(
    const ServerlessWeatherForecast& forecast, Date date, const std::string& zone, WeatherForecastInterval interval);
// The symbol of a JMA 3-hour word in the day view.
const char* jmaHourlySymbolName(const std::string& weatherText);

// The forecast whose rows the day view shows: nothing while the hourly worldwide rows of a JMA place
// are still loading.
std::optional<ServerlessWeatherForecast> displayedDayForecast(const ServerlessWeatherForecast& forecast,
    WeatherForecastInterval interval, const std::optional<OpenMeteoForecast>& hourlyForecast, bool hourlyFailed);

// The assistant's text of the cached forecast (captured at `capturedAt`, times in `zone`).
struct WeatherScopeInput {
    std::optional<ServerlessWeatherForecast> forecast;
    std::optional<Date> fetchedAt;
    std::string locationName;
};
// `time` prints an instant in the weather zone.
std::string weatherScopeText(
    const WeatherScopeInput& input, Date capturedAt, const std::function<std::string(Date)>& time);

} // namespace quillfen
