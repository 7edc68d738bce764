/*
 * Turns forecasts into what the user reads: short row lists, day and hour labels, symbol names,
 * umbrella advice and a plain-text summary. The functions keep no state and take the forecast and
 * mostly the moment and zone as arguments. Where they handle both providers they branch on the
 * kind of forecast: JMA rows are assigned to days in Japan's time zone, Open-Meteo rows in a zone
 * derived from or given by the caller. The 12-hour span and the 40% umbrella threshold occur in
 * both `umbrellaAdvice` and `weatherScopeText` and must be changed together.
 */
#include "Quillfen/Weather/LocalWeatherPresentation.h"

#include "Quillfen/Foundation/Formatting.h"
#include "core/CLocaleNumbers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    // Gives the English text itself when no translation is installed, so the result can be shown
    // either way.
    return QCoreApplication::translate("Localizable", english);
}

QDateTime inZone(Date date, const std::string& zone)
{
    // Rounds down rather than toward zero, so that times before 1970 also fall in the millisecond
    // they belong to.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(date.unixTime() * 1000.0)), QTimeZone(QByteArray::fromStdString(zone)));
}

std::string celsius(double value)
{
    char buffer[48];
    formatCNumbers(buffer, sizeof buffer, "%.1f \u00B0C", value);
    return buffer;
}

int stepOf(WeatherForecastInterval interval)
{
    return interval == WeatherForecastInterval::hourly ? 1 : 3;
}

} // namespace

std::string weatherDisplayZone(const std::string& timeZoneIdentifier)
{
    // An unknown identifier falls back to the system's zone, so the callers get a zone they can
    // count days in.
    return isKnownTimeZone(timeZoneIdentifier) ? timeZoneIdentifier : systemTimeZoneIdentifier();
}

std::vector<JMAHourlyPeriod> threeHourRows(const JMAForecast& forecast, Date now)
{
    const int today = weatherCalendarDay(now, japanTimeZone);
    std::vector<JMAHourlyPeriod> rows;
    for (const auto& row : forecast.hourly) {
        // A row stays for half an hour after its time: the 09:00 row is still shown at 09:20 and
        // gone at 09:31. The rows end with today's date in Japan, whatever the user's own zone is.
        if (row.date >= now - 1800.0 && weatherCalendarDay(row.date, japanTimeZone) == today) {
            rows.push_back(row);
        }
    }
    // Six or more rows are cut to the first five, in the forecast's order; five or fewer stay as
    // they are.
    if (rows.size() >= 6) {
        rows.resize(5);
    }
    return rows;
}

std::vector<OpenMeteoForecastPeriod> hourlyRows(
    const OpenMeteoForecast& forecast, Date now, const std::string& zone, WeatherForecastInterval interval)
{
    const std::string shown = weatherDisplayZone(zone);
    const int step = stepOf(interval);
    const int today = weatherCalendarDay(now, shown);
    std::vector<OpenMeteoForecastPeriod> rows;
    for (const auto& row : forecast.hourly) {
        // The hour is tested in the displayed zone. A step of 3 keeps 0, 3, 6 and so on up to 21,
        // while a step of 1 lets each hour through.
        if (row.date >= now - 1800.0 && weatherCalendarDay(row.date, shown) == today
            && weatherHourOfDay(row.date, shown) % step == 0) {
            rows.push_back(row);
        }
    }
    // Late in the day nothing of today may be left. At 23:40 the hourly 23:00 row is past its half
    // hour, so the list starts again at 00:00 and, after the cut below, ends at 04:00. This pass
    // has no day limit and no half hour of grace.
    if (rows.empty()) {
        for (const auto& row : forecast.hourly) {
            if (row.date >= now && weatherHourOfDay(row.date, shown) % step == 0) {
                rows.push_back(row);
            }
        }
    }
    if (rows.size() >= 6) {
        rows.resize(5);
    }
    return rows;
}

const char* jmaWeatherCategorySymbolName(JMAWeatherCategory category)
{
    switch (category) {
    case JMAWeatherCategory::clear:
        return "sun.max.fill";
    case JMAWeatherCategory::partlyCloudy:
        return "cloud.sun.fill";
    case JMAWeatherCategory::overcast:
        return "cloud.fill";
    case JMAWeatherCategory::rain:
        return "cloud.rain.fill";
    case JMAWeatherCategory::snow:
        return "cloud.snow.fill";
    case JMAWeatherCategory::thunderstorms:
        return "cloud.bolt.rain.fill";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new category is not handled.
    return "cloud.fill";
}

QString weatherDayLabel(Date date, bool allowsToday, const std::string& zone, Date now, const QLocale& locale)
{
    // Both dates are compared as calendar days in `zone`, so 23:00 and 01:00 of the following
    // night are different days although two hours apart.
    if (allowsToday && weatherCalendarDay(date, zone) == weatherCalendarDay(now, zone)) {
        return localized("TODAY");
    }
    return locale.toString(inZone(date, zone), QStringLiteral("ddd")).toUpper();
}

QString weatherHourLabel(Date date, const std::string& zone, const QLocale& locale)
{
    // The locale's preferred hour: with its day-period marker where its short time format has one.
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('A'), Qt::CaseInsensitive);
    // In English, 15:00 reads "3 PM" in the first form and "15" in the second.
    return locale.toString(inZone(date, zone), twelveHour ? QStringLiteral("h AP") : QStringLiteral("HH"));
}

namespace {

QTimeZone issueTimeZone(const std::string& zone)
{
    return zone.empty() ? QTimeZone::systemTimeZone() : QTimeZone(QByteArray::fromStdString(zone));
}

} // namespace

QString weatherIssuedTimeText(Date date, const QLocale& locale, const std::string& zone)
{
    // Abbreviated month, day, hour and minute, arranged and punctuated as the locale writes them.
    return formatDateFromSkeleton(date, "MMMdjm", locale, issueTimeZone(zone));
}

QString weatherIssuedDateTimeText(Date date, const QLocale& locale, const std::string& zone)
{
    return formatDateFromSkeleton(date, "yMMMdjm", locale, issueTimeZone(zone));
}

// An unknown probability shows as a dash, so that it cannot be taken for a forecast of 0%.
QString precipitationText(std::optional<int> probability)
{
    if (!probability) {
        return QStringLiteral("\u2014");
    }
    return QString::number(*probability) + QLatin1Char('%');
}

UmbrellaAdvice umbrellaAdvice(const ServerlessWeatherForecast& forecast, Date now)
{
    UmbrellaAdvice advice;
    if (const auto* jma = forecast.jmaForecast()) {
        advice.maximumProbability = jma->maximumPrecipitationProbability(now, 12).value_or(0);
        advice.mention = jma->precipitationMention(now);
        advice.sourceLabel = QStringLiteral("JMA");
    } else if (const auto* openMeteo = forecast.openMeteoForecast()) {
        advice.maximumProbability = openMeteo->maximumPrecipitationProbability(now, 12).value_or(0);
        advice.sourceLabel = localized("Weather");
    }
    // Either reason is enough: 40% without a mention recommends an umbrella, and so does 10% with
    // one, while 39% without one does not. A missing probability has been counted as 0 above.
    advice.isRecommended = advice.maximumProbability >= 40 || advice.mention.has_value();
    return advice;
}

QString umbrellaDetailText(int maximumProbability, const QString& source, bool mentionsRainToday)
{
    const QString format
        = mentionsRainToday ? localized("%1 rain in today’s forecast · %2% max") : localized("%1 next 12h · %2% max");
    // Both values go in with one call, so a "%2" inside the source name would not be replaced. The
    // last percent sign of the format is printed as it is: 40 gives "40%".
    return format.arg(source, QLocale().toString(maximumProbability));
}

const char* jmaHourlySymbolName(const std::string& weatherText)
{
    switch (jmaWeatherCategoryOfHourlyText(weatherText)) {
    case JMAWeatherCategory::thunderstorms:
        return "cloud.bolt.rain.fill";
    case JMAWeatherCategory::snow:
        return "cloud.snow.fill";
    case JMAWeatherCategory::rain:
        return "cloud.rain.fill";
    case JMAWeatherCategory::clear:
        return "sun.max.fill";
    // Partly cloudy and overcast share this symbol here, unlike in `jmaWeatherCategorySymbolName`,
    // which has a separate one for partly cloudy.
    default:
        return "cloud.fill";
    }
}

// Lists the whole day of `date`, without the cut to five rows and without dropping past hours.
// `zone` and `interval` apply to Open-Meteo alone; JMA rows go by the day in Japan and are taken
// as they come.
std::vector<WeatherDayForecastRow> weatherDayForecastRows(
    const ServerlessWeatherForecast& forecast, Date date, const std::string& zone, WeatherForecastInterval interval)
{
    std::vector<WeatherDayForecastRow> rows;
    if (const auto* openMeteo = forecast.openMeteoForecast()) {
        const int day = weatherCalendarDay(date, zone);
        const int step = stepOf(interval);
        for (const auto& row : openMeteo->hourly) {
            if (weatherHourOfDay(row.date, zone) % step == 0 && weatherCalendarDay(row.date, zone) == day) {
                rows.push_back(
                    {row.date, row.condition, row.symbolName, row.temperatureCelsius, row.precipitationProbability});
            }
        }
    } else if (const auto* jma = forecast.jmaForecast()) {
        const int day = weatherCalendarDay(date, japanTimeZone);
        for (const auto& row : jma->hourly) {
            if (weatherCalendarDay(row.date, japanTimeZone) == day) {
                rows.push_back({row.date, row.weatherText, jmaHourlySymbolName(row.weatherText), row.temperatureCelsius,
                    row.precipitationProbability});
            }
        }
    }
    // The order of the source is not relied on; rows of the same instant keep the order they had.
    std::stable_sort(rows.begin(), rows.end(),
        [](const WeatherDayForecastRow& a, const WeatherDayForecastRow& b) { return a.date < b.date; });
    return rows;
}

// JMA has no hourly rows, so an hourly view of it needs the separate Open-Meteo forecast, which
// wins even if `hourlyFailed` is set. If that failed, the JMA forecast is shown instead. Nothing
// is returned while neither has happened, meaning the view has to wait.
std::optional<ServerlessWeatherForecast> displayedDayForecast(const ServerlessWeatherForecast& forecast,
    WeatherForecastInterval interval, const std::optional<OpenMeteoForecast>& hourlyForecast, bool hourlyFailed)
{
    if (!forecast.isJMA() || interval == WeatherForecastInterval::threeHourly) {
        return forecast;
    }
    if (hourlyForecast) {
        return ServerlessWeatherForecast::openMeteo(*hourlyForecast);
    }
    if (hourlyFailed) {
        return forecast;
    }
    return std::nullopt;
}

std::string weatherScopeText(
    const WeatherScopeInput& input, Date capturedAt, const std::function<std::string(Date)>& time)
{
    if (!input.forecast) {
        return "No successful forecast is cached for " + input.locationName
            + ". The weather module may be disabled, loading, or unavailable.";
    }
    const std::string fetched = input.fetchedAt ? time(*input.fetchedAt) : "unknown";
    // An empty list still yields a line, so a heading in the text never stands without content.
    const auto joined = [](const std::vector<std::string>& lines) {
        if (lines.empty()) {
            return std::string("- unavailable");
        }
        std::string text;
        for (const auto& line : lines) {
            text += (text.empty() ? "" : "\n") + line;
        }
        return text;
    };
    std::string text = "Location: " + input.locationName;
    if (const auto* openMeteo = input.forecast->openMeteoForecast()) {
        const int p = openMeteo->maximumPrecipitationProbability(capturedAt, 12).value_or(0);
        text += "\nProvider: Open-Meteo\nCache fetched: " + fetched;
        text += "\nCurrent: " + openMeteo->currentCondition + ", " + celsius(openMeteo->currentTemperatureCelsius);
        text += "\nZentrova umbrella recommendation: " + std::string(p >= 40 ? "recommended" : "not needed")
            + "; next 12h maximum " + std::to_string(p) + "%";
        std::vector<std::string> hours;
        for (const auto& row : openMeteo->hourly) {
            // The half hour of grace is the same as in `hourlyRows`, but there is no day limit: at
            // 20:00 the twelve lines run on into the next morning.
            if (row.date >= capturedAt - 1800.0 && hours.size() < 12) {
                hours.push_back("- " + time(row.date) + ": " + row.condition + "; " + celsius(row.temperatureCelsius)
                    + "; precipitation " + std::to_string(row.precipitationProbability) + "%");
            }
        }
        text += "\nHourly forecast:\n" + joined(hours);
        std::vector<std::string> days;
        for (const auto& day : openMeteo->daily) {
            // Days are not compared with `capturedAt`; the first five are taken in the forecast's
            // order.
            if (days.size() < 5) {
                days.push_back("- " + time(day.date) + ": " + day.condition + "; high "
                    + celsius(day.highTemperatureCelsius) + "; low " + celsius(day.lowTemperatureCelsius));
            }
        }
        text += "\nDaily forecast:\n" + joined(days);
        return text;
    }
    // Reached only when the forecast is not an Open-Meteo one, so this relies on it holding a JMA
    // forecast.
    const JMAForecast& jma = *input.forecast->jmaForecast();
    const int p = jma.maximumPrecipitationProbability(capturedAt, 12).value_or(0);
    const bool mention = jma.precipitationMention(capturedAt).has_value();
    text += "\nProvider: Japan Meteorological Agency (" + jma.publishingOffice
        + ")\nForecast area: " + jma.areaEnglishName + " / " + jma.areaName;
    text += "\nCache fetched: " + fetched;
    text += "\nForecast issued: " + time(jma.issuedAt);
    // A mention of rain recommends an umbrella below the threshold as well: 20% with a mention
    // reads "recommended", and the text gives both facts so that the reason can be seen.
    text += "\nZentrova umbrella recommendation: " + std::string(p >= 40 || mention ? "recommended" : "not needed")
        + "; next 12h maximum " + std::to_string(p) + "%; detailed forecast mentions rain: " + (mention ? "yes" : "no");
    std::vector<std::string> periods;
    for (const auto& row : jma.hourly) {
        // Eight rows of three hours cover about one day.
        if (row.date >= capturedAt - 1800.0 && periods.size() < 8) {
            // Temperature and probability can each be unset here, since the point document may
            // lack the instant or no precipitation window may cover it.
            periods.push_back("- " + time(row.date) + ": " + row.weatherText + "; temp "
                + (row.temperatureCelsius ? celsius(*row.temperatureCelsius) : "unavailable") + "; precipitation "
                + (row.precipitationProbability ? std::to_string(*row.precipitationProbability) + "%" : "unavailable"));
        }
    }
    text += "\nUpcoming detailed periods:\n" + joined(periods);
    std::vector<std::string> days;
    for (const auto& period : jma.periods) {
        if (days.size() < 5) {
            days.push_back("- " + time(period.start) + ": " + period.weatherText);
        }
    }
    text += "\nDaily forecast:\n" + joined(days);
    return text;
}

} // namespace quillfen
