/*
 * Sorts JMA codes and texts into weather categories, finds the highest rain probability in a
 * stored forecast, and turns coordinates and dates into keys and local calendar numbers. Codes are
 * parsed as integers, while texts are searched for Japanese characters in a fixed order of
 * precedence. The calendar functions share one zone conversion, and the JMA day matching builds on
 * it with the Japanese zone. The coordinate key is what the warning client compares to see whether
 * a kept report or a running request fits a point.
 */
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillfen {

namespace {

// Compares bytes, so the text and the needle must be in the same encoding.
bool contains(const std::string& text, const char* needle)
{
    return text.find(needle) != std::string::npos;
}

constexpr const char* thunder = "\u96F7"; // 雷
constexpr const char* rainMark = "\u96E8"; // 雨
constexpr const char* snowMark = "\u96EA"; // 雪
constexpr const char* fair = "\u6674"; // 晴

// A decimal integer with an optional sign and digits only.
std::optional<long long> parseDecimal(const std::string& text)
{
    std::size_t index = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        index = 1;
    }
    // An empty text (index 0, size 0) and a lone sign (index 1, size 1) both end here.
    if (index >= text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = index; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    long long value = 0;
    const char* begin = text.data() + index;
    // from_chars takes no leading plus, so the digits are read without their sign. A number too
    // large for long long comes back as an error and yields nothing.
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return text[0] == '-' ? -value : value;
}

// An identifier that names no zone silently becomes the system zone, so a caller that must notice
// this asks isKnownTimeZone first.
QTimeZone zoneNamed(const std::string& identifier)
{
    QTimeZone zone(QByteArray::fromStdString(identifier));
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QDateTime inZone(Date date, const std::string& identifier)
{
    // Rounding down rather than toward zero keeps instants before 1970 on the right side of a
    // boundary: -0.0005 s becomes -1 ms, not 0.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(date.unixTime() * 1000.0)), zoneNamed(identifier));
}

} // namespace

JMAWeatherCategory jmaWeatherCategory(const std::string& weatherCode)
{
    const auto code = parseDecimal(weatherCode);
    if (!code) {
        return JMAWeatherCategory::overcast;
    }
    // These exact codes must be tested before the hundreds, or 119 would count as partly cloudy
    // and 350 as rain.
    switch (*code) {
    case 119:
    case 219:
    case 240:
    case 350:
    case 450:
        return JMAWeatherCategory::thunderstorms;
    default:
        break;
    }
    // Integer division leaves the hundreds: 313 gives 3, while 1000 gives 10 and a negative code
    // at most 0, so both reach the default.
    switch (*code / 100) {
    case 1:
        return *code == 100 ? JMAWeatherCategory::clear : JMAWeatherCategory::partlyCloudy;
    case 2:
        return *code == 200 ? JMAWeatherCategory::overcast : JMAWeatherCategory::partlyCloudy;
    case 3:
        return JMAWeatherCategory::rain;
    case 4:
        return JMAWeatherCategory::snow;
    default:
        return JMAWeatherCategory::overcast;
    }
}

std::optional<JMAWeatherCategory> jmaWeatherCategoryMentioned(const std::string& text)
{
    if (contains(text, thunder)) {
        return JMAWeatherCategory::thunderstorms;
    }
    // Tested after thunder, so a text with both marks counts as thunderstorms. Snow is not looked
    // for here.
    if (contains(text, rainMark)) {
        return JMAWeatherCategory::rain;
    }
    return std::nullopt;
}

JMAWeatherCategory jmaWeatherCategoryOfHourlyText(const std::string& hourlyText)
{
    if (contains(hourlyText, thunder)) {
        return JMAWeatherCategory::thunderstorms;
    }
    if (contains(hourlyText, snowMark)) {
        return JMAWeatherCategory::snow;
    }
    if (contains(hourlyText, rainMark)) {
        return JMAWeatherCategory::rain;
    }
    if (contains(hourlyText, fair)) {
        return JMAWeatherCategory::clear;
    }
    return JMAWeatherCategory::overcast;
}

// QT_TRANSLATE_NOOP marks the text for extraction and returns it unchanged;
// jmaWeatherCategoryTitle does the translating at run time.
const char* jmaWeatherCategoryEnglishTitle(JMAWeatherCategory category)
{
    switch (category) {
    case JMAWeatherCategory::clear:
        return QT_TRANSLATE_NOOP("Localizable", "Clear");
    case JMAWeatherCategory::partlyCloudy:
        return QT_TRANSLATE_NOOP("Localizable", "Partly cloudy");
    case JMAWeatherCategory::overcast:
        return QT_TRANSLATE_NOOP("Localizable", "Overcast");
    case JMAWeatherCategory::rain:
        return QT_TRANSLATE_NOOP("Localizable", "Rain");
    case JMAWeatherCategory::snow:
        return QT_TRANSLATE_NOOP("Localizable", "Snow");
    case JMAWeatherCategory::thunderstorms:
        return QT_TRANSLATE_NOOP("Localizable", "Thunderstorms");
    }
    return "Overcast";
}

std::string jmaWeatherCategoryTitle(JMAWeatherCategory category)
{
    return QCoreApplication::translate("Localizable", jmaWeatherCategoryEnglishTitle(category)).toStdString();
}

std::optional<int> OpenMeteoForecast::maximumPrecipitationProbability(Date from, int hours) const
{
    // Dates add in seconds, so 3 hours end 10800 s after the start, and zero hours leave an empty
    // range.
    const Date end = from + static_cast<double>(hours) * 3600.0;
    std::optional<int> maximum;
    for (const auto& row : hourly) {
        if (row.date >= from && row.date < end) {
            // The first row in range seeds the maximum with its own value, so a result of 0 means
            // that rows were found.
            maximum = std::max(maximum.value_or(row.precipitationProbability), row.precipitationProbability);
        }
    }
    return maximum;
}

std::optional<int> JMAForecast::maximumPrecipitationProbability(Date from, int hours) const
{
    const Date end = from + static_cast<double>(hours) * 3600.0;
    std::optional<int> maximum;
    for (const auto& window : precipitationPeriods) {
        // Overlap is enough, so a window that began before the range counts too. For 10:00 and 3
        // hours, the windows 06-12 and 12-18 both match, while one ending exactly at 10:00 does
        // not.
        if (window.end > from && window.start < end) {
            maximum = std::max(maximum.value_or(window.probability), window.probability);
        }
    }
    return maximum;
}

std::optional<JMAWeatherCategory> JMAForecast::precipitationMention(Date date) const
{
    // Both days are taken in Japan, whatever the machine's zone: 16:00 UTC is already 01:00 of the
    // next day there.
    const int day = weatherCalendarDay(date, japanTimeZone);
    for (const auto& period : periods) {
        if (weatherCalendarDay(period.start, japanTimeZone) == day) {
            return jmaWeatherCategoryMentioned(period.weatherText);
        }
    }
    return std::nullopt;
}

// The reference points into this forecast, so it must not be kept longer than the forecast itself.
const std::string& JMAForecast::displayAreaName(const std::vector<std::string>& preferredLanguages) const
{
    if (!preferredLanguages.empty() && preferredLanguages.front().rfind("ja", 0) == 0) {
        return areaName;
    }
    return areaEnglishName;
}

const std::string& JMAForecast::displayAreaName() const
{
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    return displayAreaName(languages);
}

std::string weatherCoordinateText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return "nan";
    }
    std::string text(buffer, end);
    // "35" has none of these characters and becomes "35.0". An exponent form such as "1e-05" is
    // left alone, and the "n" does the same for "nan" and "inf".
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string weatherCoordinateKey(double latitude, double longitude)
{
    return weatherCoordinateText(latitude) + "," + weatherCoordinateText(longitude);
}

int weatherCalendarDay(Date date, const std::string& timeZoneIdentifier)
{
    const QDate day = inZone(date, timeZoneIdentifier).date();
    // 5 March 2024 becomes 20240305, so the numbers sort in date order.
    return day.year() * 10000 + day.month() * 100 + day.day();
}

int weatherHourOfDay(Date date, const std::string& timeZoneIdentifier)
{
    return inZone(date, timeZoneIdentifier).time().hour();
}

bool isKnownTimeZone(const std::string& timeZoneIdentifier)
{
    // Asks QTimeZone directly, because the fallback in zoneNamed would make an unknown name look
    // valid.
    return !timeZoneIdentifier.empty() && QTimeZone(QByteArray::fromStdString(timeZoneIdentifier)).isValid();
}

std::string systemTimeZoneIdentifier()
{
    return QTimeZone::systemTimeZoneId().toStdString();
}

} // namespace quillfen
