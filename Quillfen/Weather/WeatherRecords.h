#pragma once

#include "core/Date.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillfen {

// The six kinds of weather the JMA rows and texts fall into.
enum class JMAWeatherCategory { clear, partlyCloudy, overcast, rain, snow, thunderstorms };

// The category of a weather code: 100 clear, 1xx partly cloudy, 200 overcast, 2xx partly cloudy, 3xx
// rain, 4xx snow, 119/219/240/350/450 thunderstorms, anything else (or not a number) overcast.
JMAWeatherCategory jmaWeatherCategory(const std::string& weatherCode);
// Thunder (雷) or rain (雨) mentioned in a day's text; nothing otherwise.
std::optional<JMAWeatherCategory> jmaWeatherCategoryMentioned(const std::string& text);
// The category of a 3-hour weather word: 雷, 雪, 雨, 晴 in that order, else overcast.
JMAWeatherCategory jmaWeatherCategoryOfHourlyText(const std::string& hourlyText);
// "Clear", "Partly cloudy", ... (localised).
std::string jmaWeatherCategoryTitle(JMAWeatherCategory category);
// The English title, the key of the string table.
const char* jmaWeatherCategoryEnglishTitle(JMAWeatherCategory category);

struct OpenMeteoForecastPeriod {
    Date date; // start of the hour
    std::string condition;
    std::string symbolName;
    double temperatureCelsius = 0;
    int precipitationProbability = 0;

    bool operator==(const OpenMeteoForecastPeriod&) const = default;
};

struct OpenMeteoForecastDay {
    Date date;
    std::string condition;
    std::string symbolName;
    double highTemperatureCelsius = 0;
    double lowTemperatureCelsius = 0;

    bool operator==(const OpenMeteoForecastDay&) const = default;
};

// A forecast of the worldwide provider (any place outside the JMA forecast areas).
struct OpenMeteoForecast {
    double currentTemperatureCelsius = 0;
    std::string currentCondition;
    std::string currentSymbolName;
    std::vector<OpenMeteoForecastPeriod> hourly; // at most 120
    std::vector<OpenMeteoForecastDay> daily; // at most 5
    std::string attributionURL; // the provider's legal page
    std::string attributionMarkURL; // the provider's mark for light backgrounds; empty when it has none

    bool operator==(const OpenMeteoForecast&) const = default;

    // The highest probability of the rows in [from, from + hours); nothing when no row is in range.
    std::optional<int> maximumPrecipitationProbability(Date from, int hours) const;
};

struct JMAForecastPeriod {
    Date start;
    std::string weatherCode;
    std::string weatherText;

    bool operator==(const JMAForecastPeriod&) const = default;
};

struct JMAHourlyPeriod {
    Date date;
    std::string weatherText;
    std::optional<double> temperatureCelsius;
    std::optional<int> precipitationProbability;

    bool operator==(const JMAHourlyPeriod&) const = default;
};

struct JMAPrecipitationPeriod {
    Date start;
    Date end; // exclusive
    int probability = 0;

    bool operator==(const JMAPrecipitationPeriod&) const = default;
};

// A forecast of the Japan Meteorological Agency for one of its forecast areas.
struct JMAForecast {
    std::string areaName;
    std::string areaEnglishName;
    std::string publishingOffice;
    Date issuedAt;
    std::vector<JMAForecastPeriod> periods; // at most one per Japanese day, ascending
    std::vector<JMAHourlyPeriod> hourly; // document order
    std::vector<JMAPrecipitationPeriod> precipitationPeriods; // document order

    bool operator==(const JMAForecast&) const = default;

    // The highest probability of the windows overlapping [from, from + hours); nothing when none does.
    std::optional<int> maximumPrecipitationProbability(Date from, int hours) const;
    // Thunder or rain in the text of the first period on the Japanese day of `date`.
    std::optional<JMAWeatherCategory> precipitationMention(Date date) const;
    // The Japanese name when the first preferred language begins with "ja", else the English one.
    const std::string& displayAreaName(const std::vector<std::string>& preferredLanguages) const;
    const std::string& displayAreaName() const;
};

// What the forecast service answers: the agency's forecast inside its areas, the worldwide one elsewhere.
struct ServerlessWeatherForecast {
    std::variant<JMAForecast, OpenMeteoForecast> value;

    static ServerlessWeatherForecast jma(JMAForecast forecast) { return {std::move(forecast)}; }
    static ServerlessWeatherForecast openMeteo(OpenMeteoForecast forecast) { return {std::move(forecast)}; }

    bool isJMA() const { return value.index() == 0; }
    const JMAForecast* jmaForecast() const { return std::get_if<JMAForecast>(&value); }
    const OpenMeteoForecast* openMeteoForecast() const { return std::get_if<OpenMeteoForecast>(&value); }

    bool operator==(const ServerlessWeatherForecast&) const = default;
};

// A place the weather modules describe.
struct WeatherLocation {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> countryCode;

    bool operator==(const WeatherLocation&) const = default;
};

// The shortest decimal text that reads back as the same double, a whole number with ".0" ("35.0",
// "139.6917"): the form of the cache keys.
std::string weatherCoordinateText(double value);
// "<latitude>,<longitude>" in that form.
std::string weatherCoordinateKey(double latitude, double longitude);

// The calendar day of `date` in `timeZoneIdentifier` (year * 10000 + month * 100 + day); the system
// zone when the identifier names none.
int weatherCalendarDay(Date date, const std::string& timeZoneIdentifier);
// The hour of the day (0 to 23) of `date` in that zone.
int weatherHourOfDay(Date date, const std::string& timeZoneIdentifier);
// Whether the identifier names a zone of the time-zone database.
bool isKnownTimeZone(const std::string& timeZoneIdentifier);
// The system's own zone identifier.
std::string systemTimeZoneIdentifier();

inline constexpr const char* japanTimeZone = "Asia/Tokyo";

} // namespace quillfen
